// The printer driver "PDF": each printer of the machine's print system (CUPS,
// asked through lpstat and lpoptions) is one device of this driver. A print DC
// draws each sheet into a page raster at the driver's resolution and keeps it as
// shapes, text and images too (gdi/sheet.h); at NEWFRAME or at the end of its
// bands the kept sheet is played into a PDF document (Cairo's PDF surface), so
// shapes and text stay vectors and only what was drawn as pixels is an image. ENDDOC hands the document to `lp` (output "CUPS") or moves it to
// the file named as the output; a job that fails or is aborted leaves no file.
// Programs run with argument vectors (posix_spawnp), never through a shell.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "dialog/dialog_internal.h"
#include "gdi/dc.h"
#include "gdi/sheet.h"
#include "print/sheetplay.h"
#include "kernel/dospath.h"
#include "win/print.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/profile.h"

extern char** environ;

namespace plat::print {

namespace {

constexpr int kDpi = 150;
constexpr const char* kDriver = "PDF";
constexpr const char* kCupsPort = "CUPS";

// Runs a program found on PATH with its arguments, its output read into out
// (when given); answers its exit status, or -1 when it could not run.
int Run(const std::vector<std::string>& args, std::string* out) {
  int pipefd[2] = {-1, -1};
  if (out && pipe2(pipefd, O_CLOEXEC) != 0)
    return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull >= 0) {
    posix_spawn_file_actions_adddup2(&fa, devnull, 0);
    if (!out)
      posix_spawn_file_actions_adddup2(&fa, devnull, 1);
    posix_spawn_file_actions_adddup2(&fa, devnull, 2);
  }
  if (out)
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (devnull >= 0)
    close(devnull);
  if (out)
    close(pipefd[1]);
  if (rc != 0) {
    if (out)
      close(pipefd[0]);
    return -1;
  }
  if (out) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(pipefd[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      if (out->size() < (1u << 20))
        out->append(buf, static_cast<size_t>(n));
    }
    close(pipefd[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> v;
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find('\n', at);
    if (end == std::string::npos)
      end = s.size();
    v.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return v;
}

// A queue name that WIN.INI and the device fields can carry: printable, no
// comma, '=' or brackets, at most 31 characters.
bool UsableName(const std::string& n) {
  if (n.empty() || n.size() > 31)
    return false;
  for (unsigned char c : n)
    if (c < 0x21 || c > 0x7E || c == ',' || c == '=' || c == '[' || c == ']' || c == ';')
      return false;
  return true;
}

struct Paper {
  int width = 2159, height = 2794;  // tenths of a millimetre, portrait
};

// Where a queue's printer cannot print on one of its papers, from the queue's
// description (PPD): the paper and its unprintable edges, tenths of a millimetre,
// portrait.
struct PaperMargins {
  std::string key;
  int width = 0, height = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

bool PaperByName(std::string name, Paper& p) {
  for (char& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* name;
    int w, h;
  } kSizes[] = {{"letter", 2159, 2794},    {"legal", 2159, 3556}, {"a4", 2100, 2970},      {"a3", 2970, 4200},
                {"a5", 1480, 2100},        {"b5", 1760, 2500},    {"executive", 1842, 2667}, {"tabloid", 2794, 4318},
                {"na_letter_8.5x11in", 2159, 2794}, {"iso_a4_210x297mm", 2100, 2970}};
  for (const auto& s : kSizes)
    if (name == s.name) {
      p.width = s.w;
      p.height = s.h;
      return true;
    }
  return false;
}

// The default paper of a queue: the starred PageSize of lpoptions -l, else its
// media option (key: the option's value as written).
Paper QueuePaper(const std::string& queue, std::string* key = nullptr) {
  Paper p;
  if (queue.empty())
    return p;
  std::string out;
  if (Run({"lpoptions", "-p", queue, "-l"}, &out) == 0)
    for (const std::string& line : Lines(out)) {
      if (line.rfind("PageSize", 0) != 0 && line.rfind("media", 0) != 0)
        continue;
      size_t star = line.find('*');
      if (star == std::string::npos)
        continue;
      size_t end = line.find(' ', star);
      const std::string value = line.substr(star + 1, end == std::string::npos ? std::string::npos : end - star - 1);
      if (key && key->empty())
        *key = value;
      if (PaperByName(value, p))
        return p;
    }
  return p;
}

// Points to tenths of a millimetre.
int Tenths(double points) { return static_cast<int>(std::lround(points * 254.0 / 72.0)); }

// The papers of a queue's description, $CUPS_SERVERROOT/ppd/QUEUE.ppd (the print
// system's own folder, /etc/cups by default): each *PaperDimension with its
// *ImageableArea. A queue name that is not a plain file name names no file.
std::vector<PaperMargins> QueueMargins(const std::string& queue) {
  std::vector<PaperMargins> out;
  if (!UsableName(queue) || queue.find('/') != std::string::npos || queue == "." || queue == "..")
    return out;
  const char* root = std::getenv("CUPS_SERVERROOT");
  const std::string path = std::string(root && *root ? root : "/etc/cups") + "/ppd/" + queue + ".ppd";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f)
    return out;
  std::map<std::string, PaperMargins> byKey;
  char line[512];
  int lines = 0;
  while (std::fgets(line, sizeof line, f) && ++lines < 200000) {
    const std::string l(line);
    const bool dim = l.rfind("*PaperDimension ", 0) == 0, area = l.rfind("*ImageableArea ", 0) == 0;
    if (!dim && !area)
      continue;
    const size_t start = l.find(' ') + 1;
    const size_t stop = l.find_first_of("/:", start);
    const size_t quote = l.find('"', start);
    if (stop == std::string::npos || quote == std::string::npos)
      continue;
    std::string key = l.substr(start, stop - start);
    for (char& c : key)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    double v[4] = {0, 0, 0, 0};
    const int n = std::sscanf(l.c_str() + quote + 1, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
    PaperMargins& m = byKey[key];
    m.key = key;
    if (dim && n == 2 && v[0] > 0 && v[1] > 0) {
      m.width = Tenths(v[0]);
      m.height = Tenths(v[1]);
    } else if (area && n == 4) {
      // Lower-left and upper-right corners of the printable area, in points from
      // the paper's lower-left corner; the right and top edges wait for the size.
      m.left = Tenths(v[0]);
      m.bottom = Tenths(v[1]);
      m.right = -Tenths(v[2]);
      m.top = -Tenths(v[3]);
    }
  }
  std::fclose(f);
  for (auto& [key, m] : byKey) {
    if (m.width <= 0 || m.height <= 0)
      continue;
    m.right = m.right < 0 ? m.width + m.right : 0;
    m.top = m.top < 0 ? m.height + m.top : 0;
    // Nonsense (an area outside the paper, or margins eating it) counts as none.
    if (m.left < 0 || m.bottom < 0 || m.right < 0 || m.top < 0 || m.left + m.right >= m.width ||
        m.top + m.bottom >= m.height)
      m.left = m.top = m.right = m.bottom = 0;
    out.push_back(m);
  }
  return out;
}

struct DriverState {
  std::map<std::string, DEVMODE> settings;  // DM_UPDATE results per device
  std::map<std::string, Paper> papers;      // queue defaults, asked once
  std::map<std::string, std::vector<PaperMargins>> margins;  // from the queues' descriptions, read once
};
DriverState& S() {
  static DriverState s;
  return s;
}

const std::vector<PaperMargins>& MarginsOf(const std::string& device) {
  auto it = S().margins.find(device);
  if (it == S().margins.end())
    it = S().margins.emplace(device, device == "PDF File" ? std::vector<PaperMargins>() : QueueMargins(device)).first;
  return it->second;
}

// The unprintable edges of a paper size on the device (portrait), none when its
// description does not list that size.
PaperMargins MarginsFor(const std::string& device, int width, int height) {
  for (const PaperMargins& m : MarginsOf(device))
    if (std::abs(m.width - width) <= 3 && std::abs(m.height - height) <= 3)
      return m;
  return PaperMargins{};
}

DEVMODE DefaultMode(const std::string& device) {
  DEVMODE m{};
  std::snprintf(m.dmDeviceName, sizeof m.dmDeviceName, "%s", device.c_str());
  m.dmSpecVersion = 0x300;
  m.dmDriverVersion = 0x100;
  m.dmSize = sizeof(DEVMODE);
  m.dmFields = DM_ORIENTATION | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES;
  auto it = S().papers.find(device);
  if (it == S().papers.end()) {
    // The file printer's sheet is the presentation's own: 10 by 7.5 inches.
    std::string key;
    Paper paper = device == "PDF File" ? Paper{1905, 2540} : QueuePaper(device, &key);
    if (device != "PDF File") {
      // A paper the table does not know takes its size from the description.
      std::string lower = key;
      for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      Paper known;
      if (!key.empty() && !PaperByName(key, known))
        for (const PaperMargins& m : MarginsOf(device))
          if (m.key == lower) paper = Paper{m.width, m.height};
    }
    it = S().papers.emplace(device, paper).first;
  }
  m.dmOrientation = DMORIENT_PORTRAIT;
  m.dmPaperWidth = static_cast<short>(it->second.width);
  m.dmPaperLength = static_cast<short>(it->second.height);
  m.dmScale = 100;
  m.dmCopies = 1;
  return m;
}

bool PaperInRange(int v) { return v >= PRINT_PAPER_MIN && v <= PRINT_PAPER_MAX; }

// The settings a DC of the device takes: the run's setting, with the fields of a
// given block over it (a paper size out of range is not taken).
DEVMODE EffectiveMode(const std::string& device, const DEVMODE* in) {
  auto it = S().settings.find(device);
  DEVMODE m = it != S().settings.end() ? it->second : DefaultMode(device);
  if (in) {
    if ((in->dmFields & DM_ORIENTATION) &&
        (in->dmOrientation == DMORIENT_PORTRAIT || in->dmOrientation == DMORIENT_LANDSCAPE))
      m.dmOrientation = in->dmOrientation;
    if ((in->dmFields & DM_PAPERWIDTH) && (in->dmFields & DM_PAPERLENGTH) && PaperInRange(in->dmPaperWidth) &&
        PaperInRange(in->dmPaperLength)) {
      m.dmPaperWidth = in->dmPaperWidth;
      m.dmPaperLength = in->dmPaperLength;
    }
    if ((in->dmFields & DM_COPIES) && in->dmCopies >= 1)
      m.dmCopies = in->dmCopies;
  }
  return m;
}

// PDF bytes go to a file descriptor; a failed write is remembered so that the
// job reports it at its end instead of leaving a half document.
struct Sink {
  int fd = -1;
  bool failed = false;
  int error = 0;
};
cairo_status_t WriteSink(void* closure, const unsigned char* data, unsigned int length) {
  auto* s = static_cast<Sink*>(closure);
  while (length > 0 && !s->failed) {
    const ssize_t n = write(s->fd, data, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      s->failed = true;
      s->error = n < 0 ? errno : ENOSPC;
      break;
    }
    data += n;
    length -= static_cast<unsigned>(n);
  }
  return s->failed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

class PdfPrinter : public gdi::PrinterDevice {
public:
  PdfPrinter(std::string device, std::string output, const DEVMODE& mode, bool info)
      : device_(std::move(device)), output_(std::move(output)), mode_(mode), info_(info) {
    int w = mode.dmPaperWidth, h = mode.dmPaperLength;
    const PaperMargins m = MarginsFor(device_, w, h);
    int ml = m.left, mt = m.top, mr = m.right, mb = m.bottom;
    if (mode.dmOrientation == DMORIENT_LANDSCAPE) {
      // The portrait sheet turned a quarter left: its top edge is now at the left.
      std::swap(w, h);
      const int l = mt, t = mr, r = mb, b = ml;
      ml = l;
      mt = t;
      mr = r;
      mb = b;
    }
    paperW_ = w;
    paperH_ = h;
    pxW_ = static_cast<int>(static_cast<long long>(w) * kDpi / 254);
    pxH_ = static_cast<int>(static_cast<long long>(h) * kDpi / 254);
    offX_ = static_cast<int>(static_cast<long long>(ml) * kDpi / 254);
    offY_ = static_cast<int>(static_cast<long long>(mt) * kDpi / 254);
    // The printable area is what the printer can reach, trimmed to whole
    // millimetres at its right and bottom edges, so that its size in millimetres
    // is exact.
    areaW_ = (w - ml - mr) / 10;
    areaH_ = (h - mt - mb) / 10;
    prW_ = static_cast<int>(static_cast<long long>(areaW_) * kDpi * 10 / 254);
    prH_ = static_cast<int>(static_cast<long long>(areaH_) * kDpi * 10 / 254);
    if (!info_) {
      pixels_.assign(static_cast<size_t>(prW_) * prH_, 0xFFFFFF);
      raster_.pixels = pixels_.data();
      raster_.width = prW_;
      raster_.height = prH_;
      raster_.stride = prW_ * 4;
      sheet_.raster = &raster_;
    }
  }
  ~PdfPrinter() override { Discard(); }

  Raster* Page() override { return info_ ? nullptr : &raster_; }
  void Changed(const gdi::IRect& r) override { sheet_.Changed(r); }
  gdi::Sheet* Kept() override { return info_ ? nullptr : &sheet_; }
  bool Mono() const override { return false; }
  int Caps(int index) const override {
    switch (index) {
      case DRIVERVERSION: return 0x300;
      case TECHNOLOGY: return DT_RASPRINTER;
      case HORZSIZE: return areaW_;
      case VERTSIZE: return areaH_;
      case HORZRES: return prW_;
      case VERTRES: return prH_;
      case BITSPIXEL: return 24;
      case PLANES: return 1;
      case NUMCOLORS: return 256;
      case NUMBRUSHES:
      case NUMPENS: return -1;
      case ASPECTX:
      case ASPECTY: return kDpi;
      case ASPECTXY: return kDpi * 1414 / 1000;
      case LOGPIXELSX:
      case LOGPIXELSY: return kDpi;
      case RASTERCAPS:
        return RC_BITBLT | RC_BANDING | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
               RC_STRETCHBLT | RC_STRETCHDIB;
      case CURVECAPS: return 0x01BF;
      case LINECAPS: return 0x00B2;
      case POLYGONALCAPS: return 0x00BF;
      case TEXTCAPS: return 0x1FFF;
      case CLIPCAPS: return CP_RECTANGLE;
      case COLORRES: return 24;
      default: return 0;
    }
  }

  int Escape(HDC dc, int escape, int inSize, const void* in, void* out) override {
    switch (escape) {
      case QUERYESCSUPPORT: {
        const int asked = static_cast<int16_t>(static_cast<const uint8_t*>(in)[0] |
                                               (static_cast<const uint8_t*>(in)[1] << 8));
        switch (asked) {
          case NEWFRAME: case ABORTDOC: case NEXTBAND: case SETABORTPROC: case STARTDOC: case ENDDOC:
          case GETPHYSPAGESIZE: case GETPRINTINGOFFSET: case BANDINFO: case SET_BOUNDS: return 1;
          case SETCOPYCOUNT: return output_ == kCupsPort ? 1 : 0;
          default: return 0;
        }
      }
      case GETPHYSPAGESIZE:
        if (out) *static_cast<POINT*>(out) = POINT{static_cast<int16_t>(pxW_), static_cast<int16_t>(pxH_)};
        return 1;
      case GETPRINTINGOFFSET:
        if (out) *static_cast<POINT*>(out) = POINT{static_cast<int16_t>(offX_), static_cast<int16_t>(offY_)};
        return 1;
      case SET_BOUNDS: return 1;
      case SETABORTPROC:
        abort_ = reinterpret_cast<ABORTPROC>(const_cast<void*>(in));
        return 1;
      case SETCOPYCOUNT: {
        if (output_ != kCupsPort || !in || inSize < 2) return 0;
        int n = static_cast<const uint8_t*>(in)[0] | (static_cast<const uint8_t*>(in)[1] << 8);
        n = std::clamp(n, 1, 999);
        copies_ = n;
        if (out) {
          static_cast<uint8_t*>(out)[0] = static_cast<uint8_t>(n);
          static_cast<uint8_t*>(out)[1] = static_cast<uint8_t>(n >> 8);
        }
        return 1;
      }
      case STARTDOC: return StartDoc(in, inSize);
      case NEWFRAME: {
        if (!surface_) return SP_ERROR;
        if (abort_ && !abort_(dc, 0)) return SP_APPABORT;
        const int r = EmitPage(dc);
        return r;
      }
      case NEXTBAND: {
        if (!surface_ || !out) return SP_ERROR;
        RECT* band = static_cast<RECT*>(out);
        if (!bandGiven_) {
          bandGiven_ = true;
          *band = RECT{0, 0, static_cast<int16_t>(prW_), static_cast<int16_t>(prH_)};
          return 1;
        }
        bandGiven_ = false;
        *band = RECT{0, 0, 0, 0};
        if (abort_ && !abort_(dc, 0)) return SP_APPABORT;
        return EmitPage(dc);
      }
      case BANDINFO: {
        if (out) {
          auto* b = static_cast<BANDINFOSTRUCT*>(out);
          b->fGraphics = TRUE;
          b->fText = TRUE;
          b->rcGraphics = RECT{0, 0, static_cast<int16_t>(prW_), static_cast<int16_t>(prH_)};
        }
        return 1;
      }
      case ENDDOC: return EndDoc();
      case ABORTDOC:
        Discard();
        return 1;
      default: return 0;
    }
  }

private:
  int StartDoc(const void* in, int inSize) {
    if (info_ || surface_) return SP_ERROR;
    title_ = in && inSize > 0 ? std::string(static_cast<const char*>(in), strnlen(static_cast<const char*>(in),
                                                                                   static_cast<size_t>(inSize)))
                              : std::string();
    if (output_ == kCupsPort) {
      char tmpl[] = "/tmp/tav-print-XXXXXX";
      sink_.fd = mkstemp(tmpl);
      if (sink_.fd < 0) return SP_OUTOFDISK;
      fcntl(sink_.fd, F_SETFD, FD_CLOEXEC);
      temp_ = tmpl;
    } else {
      // A file: written beside its final name and moved there whole at the end.
      std::string target;
      if (output_.empty() || output_.back() == ':' || dos::ToLinux(output_, target, true) != 0) return SP_ERROR;
      target_ = target;
      std::string dir = target.substr(0, target.find_last_of('/') + 1);
      std::string tmpl = (dir.empty() ? std::string("./") : dir) + ".tav-print-XXXXXX";
      std::vector<char> buf(tmpl.begin(), tmpl.end());
      buf.push_back(0);
      sink_.fd = mkstemp(buf.data());
      if (sink_.fd < 0) return SP_OUTOFDISK;
      fcntl(sink_.fd, F_SETFD, FD_CLOEXEC);
      temp_ = buf.data();
    }
    sink_.failed = false;
    surface_ = cairo_pdf_surface_create_for_stream(WriteSink, &sink_, paperW_ * 72.0 / 254, paperH_ * 72.0 / 254);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      Discard();
      return SP_OUTOFMEMORY;
    }
    if (!title_.empty()) cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title_.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "TAV");
    return 1;
  }

  int EmitPage(HDC dc) {
    cairo_t* cr = cairo_create(surface_);
    // User space is the printable area's pixels, placed at the printing offset.
    cairo_scale(cr, 72.0 / kDpi, 72.0 / kDpi);
    cairo_translate(cr, offX_, offY_);
    cairo_rectangle(cr, 0, 0, prW_, prH_);
    cairo_clip(cr);
    sheet_.Flush();
    PlaySheet(cr, sheet_);
    cairo_show_page(cr);
    cairo_destroy(cr);
    sheet_.Clear();
    std::fill(pixels_.begin(), pixels_.end(), 0xFFFFFF);
    gdi::ResetDCState(dc);
    ++pages_;
    if (sink_.failed || cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return SP_OUTOFDISK;
    return 1;
  }

  int EndDoc() {
    if (!surface_) return SP_ERROR;
    cairo_surface_finish(surface_);
    const bool ok = !sink_.failed && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    bool done = ok && fsync(sink_.fd) == 0;
    done = close(sink_.fd) == 0 && done;
    sink_.fd = -1;
    if (done) {
      if (output_ == kCupsPort) {
        std::vector<std::string> args{"lp", "-d", device_, "-n", std::to_string(copies_)};
        if (!title_.empty()) {
          args.push_back("-t");
          args.push_back(title_);
        }
        args.push_back("--");
        args.push_back(temp_);
        done = Run(args, nullptr) == 0;
        if (!done) LogEvent("print", "lp refused the job for " + device_);
      } else {
        struct stat st{};
        if (stat(target_.c_str(), &st) == 0) fchmodat(AT_FDCWD, temp_.c_str(), st.st_mode & 07777, 0);
        else fchmodat(AT_FDCWD, temp_.c_str(), 0644 & ~CurrentUmask(), 0);
        done = rename(temp_.c_str(), target_.c_str()) == 0;
      }
    }
    unlink(temp_.c_str());
    temp_.clear();
    return done ? 1 : SP_OUTOFDISK;
  }

  static mode_t CurrentUmask() {
    const mode_t m = umask(022);
    umask(m);
    return m;
  }

  void Discard() {
    if (surface_) {
      cairo_surface_finish(surface_);
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
    }
    if (sink_.fd >= 0) close(sink_.fd);
    sink_.fd = -1;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
  }

  std::string device_, output_, title_, temp_, target_;
  DEVMODE mode_;
  bool info_;
  int paperW_ = 0, paperH_ = 0, pxW_ = 0, pxH_ = 0, prW_ = 0, prH_ = 0;
  int offX_ = 0, offY_ = 0;    // the printing offset in pixels
  int areaW_ = 0, areaH_ = 0;  // the printable area in whole millimetres
  std::vector<uint32_t> pixels_;
  Raster raster_{};
  gdi::Sheet sheet_;
  cairo_surface_t* surface_ = nullptr;
  Sink sink_;
  ABORTPROC abort_ = nullptr;
  bool bandGiven_ = false;
  int copies_ = 1;
  int pages_ = 0;
};

std::unique_ptr<gdi::PrinterDevice> MakePrinter(const char* driver, const char* device, const char* output,
                                                const void* devmode, bool infoOnly) {
  if (!driver || strcasecmp(driver, kDriver) != 0 || !device || (!UsableName(device) && std::string(device) != "PDF File"))
    return nullptr;
  const DEVMODE m = EffectiveMode(device, static_cast<const DEVMODE*>(devmode));
  return std::make_unique<PdfPrinter>(device, output ? output : "", m, infoOnly);
}

// ---- The driver's own setup dialog: paper, orientation and copies ---------------------

constexpr int kIdPaper = 10, kIdPortrait = 20, kIdLandscape = 21, kIdCopies = 30;

struct SetupPaper {
  const char* label;
  int width, height;  // tenths of a millimetre, portrait
};
const SetupPaper kSetupPapers[] = {
    {"Letter 8 1/2 x 11 in", 2159, 2794}, {"Legal 8 1/2 x 14 in", 2159, 3556},
    {"Executive 7 1/4 x 10 1/2 in", 1842, 2667}, {"Tabloid 11 x 17 in", 2794, 4318},
    {"A3 297 x 420 mm", 2970, 4200}, {"A4 210 x 297 mm", 2100, 2970},
    {"A5 148 x 210 mm", 1480, 2100}, {"B5 176 x 250 mm", 1760, 2500},
    {"Screen 7 1/2 x 10 in", 1905, 2540},
};

struct SetupRun {
  DEVMODE* mode;
  std::vector<std::pair<int, int>> sizes;  // the list's papers in order
};
SetupRun* g_setup = nullptr;  // the dialog is modal: one runs at a time

BOOL SetupDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  SetupRun* run = g_setup;
  if (!run) return FALSE;
  DEVMODE& m = *run->mode;
  switch (message) {
    case WM_INITDIALOG: {
      int current = -1;
      auto add = [&](const std::string& label, int w, int h) {
        SendDlgItemMessage(dlg, kIdPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
        run->sizes.emplace_back(w, h);
        if (std::abs(w - m.dmPaperWidth) <= 3 && std::abs(h - m.dmPaperLength) <= 3 && current < 0)
          current = static_cast<int>(run->sizes.size()) - 1;
      };
      for (const SetupPaper& p : kSetupPapers) add(p.label, p.width, p.height);
      if (current < 0) {
        // The printer's own paper, when the list does not have it.
        char label[64];
        std::snprintf(label, sizeof label, "%.1f x %.1f mm", m.dmPaperWidth / 10.0, m.dmPaperLength / 10.0);
        add(label, m.dmPaperWidth, m.dmPaperLength);
      }
      SendDlgItemMessage(dlg, kIdPaper, CB_SETCURSEL, static_cast<WPARAM>(current), 0);
      CheckRadioButton(dlg, kIdPortrait, kIdLandscape,
                       m.dmOrientation == DMORIENT_LANDSCAPE ? kIdLandscape : kIdPortrait);
      SetDlgItemInt(dlg, kIdCopies, static_cast<UINT>(std::max<int>(m.dmCopies, 1)), FALSE);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kIdPortrait || id == kIdLandscape) {
        CheckRadioButton(dlg, kIdPortrait, kIdLandscape, id);
        return TRUE;
      }
      if (id == IDOK) {
        BOOL ok = FALSE;
        const UINT copies = GetDlgItemInt(dlg, kIdCopies, &ok, FALSE);
        if (!ok || copies < 1 || copies > 999) {
          // The copies must be a number the printer takes: the field is given back.
          MessageBeep(0);
          SetFocus(GetDlgItem(dlg, kIdCopies));
          return TRUE;
        }
        const LRESULT at = SendDlgItemMessage(dlg, kIdPaper, CB_GETCURSEL, 0, 0);
        if (at >= 0 && static_cast<size_t>(at) < run->sizes.size()) {
          m.dmPaperWidth = static_cast<short>(run->sizes[static_cast<size_t>(at)].first);
          m.dmPaperLength = static_cast<short>(run->sizes[static_cast<size_t>(at)].second);
        }
        m.dmOrientation = IsDlgButtonChecked(dlg, kIdLandscape) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        m.dmCopies = static_cast<short>(copies);
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

res::DialogItemTemplate Item(const char* cls, int id, const char* text, int x, int y, int w, int h, DWORD style) {
  res::DialogItemTemplate it;
  it.className = cls;
  it.id = static_cast<uint16_t>(id);
  it.text = text;
  it.x = static_cast<int16_t>(x);
  it.y = static_cast<int16_t>(y);
  it.cx = static_cast<int16_t>(w);
  it.cy = static_cast<int16_t>(h);
  it.style = WS_CHILD | WS_VISIBLE | style;
  return it;
}

// Runs the setup dialog of a device over m, owned by owner; IDOK when confirmed.
int RunSetupDialog(HWND owner, const std::string& device, DEVMODE& m) {
  res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.x = 40;
  t.y = 30;
  t.cx = 200;
  t.cy = 112;
  t.caption = device + " Setup";
  t.pointSize = 8;
  t.faceName = "Helv";
  t.items.push_back(Item("STATIC", 0xFFFF, "&Paper:", 8, 10, 40, 10, SS_LEFT));
  t.items.push_back(Item("COMBOBOX", kIdPaper, "", 50, 8, 142, 90, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP));
  t.items.push_back(Item("BUTTON", 0xFFFF, "Orientation", 8, 28, 90, 40, BS_GROUPBOX | WS_GROUP));
  t.items.push_back(Item("BUTTON", kIdPortrait, "P&ortrait", 16, 40, 70, 10, BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP));
  t.items.push_back(Item("BUTTON", kIdLandscape, "&Landscape", 16, 52, 70, 10, BS_RADIOBUTTON));
  t.items.push_back(Item("STATIC", 0xFFFF, "&Copies:", 110, 40, 36, 10, SS_LEFT));
  t.items.push_back(Item("EDIT", kIdCopies, "", 148, 38, 30, 12, WS_BORDER | WS_TABSTOP | WS_GROUP));
  t.items.push_back(Item("BUTTON", IDOK, "OK", 92, 90, 46, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP));
  t.items.push_back(Item("BUTTON", IDCANCEL, "Cancel", 146, 90, 46, 14, BS_PUSHBUTTON | WS_TABSTOP));
  SetupRun run{&m, {}};
  SetupRun* outer = g_setup;
  g_setup = &run;
  HWND dlg = dialog::CreateFromTemplate(0, t, owner, SetupDlgProc, 0, true);
  const int r = dlg ? dialog::RunModal(dlg, owner, false) : -1;
  g_setup = outer;
  return r == IDOK ? IDOK : IDCANCEL;
}

// The top-level window a window belongs to, through parents and owners.
HWND TopOf(HWND h) {
  for (int guard = 0; h && guard < 64; ++guard) {
    HWND up = GetParent(h);
    if (!up) up = GetWindow(h, GW_OWNER);
    if (!up) break;
    h = up;
  }
  return h;
}

int ExtDeviceModeEntry(HWND owner, HANDLE, DEVMODE* out, LPCSTR device, LPCSTR, const DEVMODE* in, LPCSTR, WORD mode) {
  if (!device) return -1;
  if (mode == 0) return sizeof(DEVMODE);
  DEVMODE m = EffectiveMode(device, (mode & DM_MODIFY) ? in : nullptr);
  if ((mode & DM_PROMPT) && RunSetupDialog(owner, device, m) != IDOK) return IDCANCEL;
  if (mode & DM_UPDATE) {
    S().settings[device] = m;
    // The device's settings changed: its windows hear it, as from any driver.
    if (mode & DM_PROMPT)
      if (HWND top = TopOf(owner)) SendMessage(top, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>(device));
  }
  if (mode & DM_COPY) {
    if (!out) return -1;
    *out = m;
  }
  return IDOK;
}

int DeviceModeEntry(HWND, HANDLE, LPCSTR, LPCSTR) { return 1; }

struct Registrar {
  Registrar() { gdi::RegisterPrinterDriver(&MakePrinter); }
} g_registrar;

}  // namespace

}  // namespace plat::print

void* PrinterDriverEntry(LPCSTR driver, LPCSTR entry) {
  if (!driver || !entry || strcasecmp(driver, plat::print::kDriver) != 0) return nullptr;
  if (std::strcmp(entry, "EXTDEVICEMODE") == 0) return reinterpret_cast<void*>(&plat::print::ExtDeviceModeEntry);
  if (std::strcmp(entry, "DEVICEMODE") == 0) return reinterpret_cast<void*>(&plat::print::DeviceModeEntry);
  return nullptr;
}

int PrinterRefreshList() {
  using namespace plat::print;
  // Queues are asked afresh: their papers and descriptions may have changed.
  S().papers.clear();
  S().margins.clear();
  std::string out;
  std::vector<std::string> queues;
  if (Run({"lpstat", "-e"}, &out) == 0)
    for (const std::string& q : Lines(out))
      if (UsableName(q)) queues.push_back(q);
  std::string def;
  std::string dout;
  if (!queues.empty() && Run({"lpstat", "-d"}, &dout) == 0) {
    // "system default destination: NAME"
    size_t colon = dout.find(": ");
    if (colon != std::string::npos) {
      std::string n = dout.substr(colon + 2);
      while (!n.empty() && (n.back() == '\n' || n.back() == ' ')) n.pop_back();
      if (UsableName(n)) def = n;
    }
  }
  // The section is brought up to date: entries of printers that went are removed.
  // Entries of printers still there are left in place and written only when they
  // change, so a start with the same printers as the last one rewrites no file.
  const std::vector<std::string> names = queues.empty() ? std::vector<std::string>{"PDF File"} : queues;
  char keys[8192];
  const int n = GetProfileString("devices", nullptr, "", keys, sizeof keys);
  for (int at = 0; at < n && keys[at];) {
    std::string k(keys + at);
    at += static_cast<int>(k.size()) + 1;
    char v[160];
    GetProfileString("devices", k.c_str(), "", v, sizeof v);
    const bool stays = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& q) { return strcasecmp(q.c_str(), k.c_str()) == 0; });
    if (strncasecmp(v, "PDF,", 4) == 0 && !stays) WriteProfileString("devices", k.c_str(), nullptr);
  }
  if (queues.empty()) {
    WriteProfileString("devices", "PDF File", "PDF,FILE:");
    WriteProfileString("windows", "Device", "PDF File,PDF,FILE:");
    return 1;
  }
  for (const std::string& q : queues) WriteProfileString("devices", q.c_str(), "PDF,CUPS");
  if (def.empty()) def = queues.front();
  WriteProfileString("windows", "Device", (def + ",PDF,CUPS").c_str());
  return static_cast<int>(queues.size());
}
