// The screen-show export: each page with content rendered at 640 x 480 (VGA) or
// 640 x 350 (EGA) in 16 colours, split into four bit planes whose rows are stored
// as change masks against the row before and packed into runs and literals; the
// index file lists the pictures with their effects and times. A modeless status
// box shows the progress and Esc cancels.
#include "files/showexp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/dbg.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/tavapp.h"
#include "files/export.h"
#include "files/filedlg.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "graphics/xform.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "pres/ttextblk.h"

namespace {

// Turns a presentation's pages into numbered picture files plus one index, driven by ShwExport. It
// settles the options, the limits and the questions to the user first, then takes the pages in
// order. Gx2WritePage draws a page through RenderPage and hands the pixels to Gx2EncodeBits, which
// feeds Gx2PackByte byte by byte and closes with Gx2PackEnd. ShwAppendEntry records a picture only
// after its file is complete, so the index does not name an unfinished one. The status box, the
// helpers and the page loop share one cancel flag through S(), which ShwExport clears at the start
// and turns into its result.
inline constexpr uint16_t kCantOpen = 9340;
inline constexpr uint16_t kMissing = 9386;
inline constexpr uint16_t kNoMemory = 9367;
inline constexpr int kWidth = 640;
// Within an entry the file name starts at byte 67, the two effect codes are bytes 80 and 81, and
// the display time is bytes 83 and 84, low byte first.
inline constexpr int kEntry = 85;
inline constexpr int kIndexHeader = 42;

struct ShwModule {
  // Set by Esc or the Cancel button, and also by write and copy failures, so a non-zero value
  // means "stop and answer 0", not only that the user gave up.
  int16_t cancel = 0;
  PresInst* statusPres = nullptr;
  // The total in the status text; ShwExport must set it before the first WM_SHW_PICTURE is sent.
  int pageCount = 0;
};
ShwModule& S() {
  static ShwModule s;
  return s;
}

const char* Caption() { return "File Export Vexamo (SHW)"; }

void Emit(Gx2Packer* p, const uint8_t* bytes, int n, bool run) {
  if (run) {
    p->out->push_back(static_cast<uint8_t>(0x80 | n));
    p->out->push_back(bytes[0]);
  } else {
    p->out->push_back(static_cast<uint8_t>(n));
    p->out->insert(p->out->end(), bytes, bytes + n);
  }
}

// Stores the low byte first, so 640 becomes 0x80, 0x02. The vector must already reach at + 2,
// because nothing is grown here.
void Put16(std::vector<uint8_t>* out, size_t at, int v) {
  (*out)[at] = static_cast<uint8_t>(v & 0xFF);
  (*out)[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Goes out in pieces of at most 32768 bytes: 70000 bytes take writes of 32768, 32768 and 4464. An
// empty vector writes nothing and succeeds.
bool WriteAll(uint16_t h, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at < bytes.size(); at += 32768)
    if (IOSysWrite(h, bytes.data() + at, static_cast<uint32_t>(std::min<size_t>(bytes.size() - at, 32768))) != 0)
      return false;
  return true;
}

// Esc pending for the status box or the program: the export stops.
bool EscPressed() {
  MSG msg{};
  // Window 0 takes key presses for any window of this thread. Other keys found before Esc are
  // removed and dropped, so they do not reach a window later.
  while (PeekMessage(&msg, 0, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
    if (msg.wParam == VK_ESCAPE) return true;
  return false;
}

// The page rendered into a 4-bit bottom-up DIB of 640 x height.
bool RenderPage(PresInst* pres, GPage* page, int height, std::vector<uint8_t>* bits, PageBmpHeader* header) {
  // A DC obtained here has to be released at the end, while the presentation's own must not be;
  // the comparison with hdcDraw below tells them apart.
  HDC screen = pres->hdcDraw ? pres->hdcDraw : GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, height);
  bool ok = mem && bitmap;
  if (ok) {
    HGDIOBJ old = SelectObject(mem, bitmap);
    RECT all{0, 0, kWidth, static_cast<int16_t>(height)};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(mem, &all, black);
    DeleteObject(black);
    // For 350 rows the vertical resolution shrinks in the same ratio as the paper height below, so
    // the whole page still fits the picture: 96 dpi becomes 96 * 350 / 480 = 70.
    const int16_t dpiY = static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSY) * (height == 480 ? 480 : 350) / 480);
    XfRecord* xf = XfCreate(mem, static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSX)), dpiY);
    if (xf) {
      const int16_t paperH = static_cast<int16_t>(height == 480 ? pres->pageHeight : pres->pageHeight * 350 / 480);
      const RECT paper{0, paperH, pres->pageWidth, 0};
      XfSetRectPair(xf, &pres->pageFrame, &paper);
      XfFitRect(xf, &pres->pageFrame, &all, nullptr);
      GPageLock(page);
      PageMasterImageOutput(page, 0);
      TBlkSyncPage(page, 0);
      TBlkShowGraphicPrompts(page, 0, 0);
      TBlkMarkPlaceholders(page);
      TBlkShowMasterBlocks(page, 0);
      ObjRenderToDC(pres, page, mem, 1);
      PageMasterImageOutput(page, 1);
      TBlkShowGraphicPrompts(page, 0, 1);
      TBlkShowMasterBlocks(page, 1);
      GPageUnlock(page);
      XfDestroy(xf);
    }
    // GetDIBits needs a bitmap that is not selected into a DC, so the old one goes back before the
    // pixels are read.
    SelectObject(mem, old);
    PageBmpInfo(pres, header);
    header->info.biWidth = kWidth;
    header->info.biHeight = height;
    header->info.biCompression = BI_RGB;
    // 640 pixels at 4 bits make 320 bytes, already a multiple of 4, so rows carry no padding;
    // Gx2WritePage passes the same 320 as the stride.
    header->info.biSizeImage = static_cast<DWORD>(320 * height);
    bits->assign(static_cast<size_t>(320 * height), 0);
    ok = GetDIBits(mem, bitmap, 0, static_cast<UINT>(height), bits->data(), reinterpret_cast<BITMAPINFO*>(header),
                   DIB_RGB_COLORS) != 0;
  }
  if (bitmap) DeleteObject(bitmap);
  if (mem) DeleteDC(mem);
  if (screen != pres->hdcDraw) ReleaseDC(0, screen);
  return ok;
}

// One picture file; 1 written.
int Gx2WritePage(PresInst* pres, GPage* page, const char* path, int height, HWND status) {
  uint16_t h = 0;
  if (IOSysCreate(path, &h) != 0) {
    ErrPush1(0, kCantOpen, path);
    ErrShow();
    return 0;
  }
  std::vector<uint8_t> bits;
  PageBmpHeader header{};
  bool ok = RenderPage(pres, page, height, &bits, &header);
  // Must follow RenderPage, which fills the colour table that goes into the file's header.
  std::vector<uint8_t> out = Gx2Header(height, header.colours);
  if (ok) {
    // Esc is looked for every 20 rows of the encoder's walk; one look per plane
    // pass here covers the same time for a picture this size.
    if (status && EscPressed()) S().cancel = 1;
    if (!S().cancel) {
      const std::vector<uint8_t> data = Gx2EncodeBits(bits.data(), kWidth, height, 320);
      out.insert(out.end(), data.begin(), data.end());
    }
  }
  if (ok && !S().cancel && !WriteAll(h, out)) ok = false;
  IOSysClose(h);
  if (ok && !S().cancel) return 1;
  // From here on the half-made file is deleted, and the flag ends the page loop in ShwExport as
  // well.
  S().cancel = 1;
  IOSysDelete(path);
  return 0;
}

// Adds an entry to the index, creating it with its header first.
int ShwAppendEntry(uint8_t entry[kEntry], const char* shwPath) {
  DbgPrint("SHW rec: .GX2 path: %s\n", reinterpret_cast<const char*>(entry + 1));
  DbgPrint("         .GX2 file: %s\n", reinterpret_cast<const char*>(entry + 67));
  int isDir = 0;
  // Not finding the index is normal for the first picture of an export, so whatever the check left
  // on the error stack is cleared.
  const bool exists = IOCheckPath(shwPath, &isDir) == 0;
  ErrClear();
  uint16_t h = 0;
  uint16_t count = 0;
  std::vector<uint8_t> head(kIndexHeader, 0);
  head[0] = 0x7B;
  head[1] = 3;
  if (!exists) {
    if (IOSysCreate(shwPath, &h) != 0) {
      ErrPush1(0, kCantOpen, shwPath);
      ErrShow();
      return 0;
    }
  } else {
    if (IOSysOpenWrite(shwPath, &h) != 0) {
      ErrPush1(0, kCantOpen, shwPath);
      ErrShow();
      return 0;
    }
    uint16_t got = 0;
    IOSysSeek(h, 0);
    if (IOSysReadCount(h, head.data(), kIndexHeader, &got) != 0 || got != kIndexHeader) {
      IOSysClose(h);
      return 0;
    }
    // The stored number is the position of the last entry, not the number of entries: it is 0
    // after the first and 1 after the second. The third entry therefore goes to 42 + 2 * 85 = 212.
    count = static_cast<uint16_t>(head[2] | head[3] << 8);
    count = static_cast<uint16_t>(count + 1);
    Put16(&head, 2, count);
  }
  // Reading the header moved the file position, so the seek back to 0 is needed before the header
  // is written over.
  bool ok = IOSysSeek(h, 0) == 0 && IOSysWrite(h, head.data(), kIndexHeader) == 0;
  entry[0] = 0;
  ok = ok && IOSysSeek(h, kIndexHeader + uint32_t{count} * kEntry) == 0 && IOSysWrite(h, entry, kEntry) == 0 &&
       IOSysCommit(h) == 0;
  IOSysClose(h);
  if (ok) return 1;
  S().cancel = 1;
  IOSysDelete(shwPath);
  return 0;
}

// A missing player only brings a message and the export still counts as done, whereas a failure to
// open, create or copy sets the cancel flag.
void ShwCopyPlayer(const char* target, const char* source) {
  int isDir = 0;
  if (IOCheckPath(source, &isDir) != 0 || isDir) {
    ErrClear();
    ErrPush1(0, kMissing, source);
    ErrShow();
    return;
  }
  uint16_t in = 0, out = 0;
  if (IOSysOpenRead(source, &in) != 0) {
    S().cancel = 1;
    return;
  }
  if (IOSysCreate(target, &out) != 0) {
    IOSysClose(in);
    S().cancel = 1;
    return;
  }
  std::vector<uint8_t> buffer(20000);
  for (;;) {
    uint16_t got = 0;
    if (IOSysReadCount(in, buffer.data(), 20000, &got) != 0) {
      S().cancel = 1;
      break;
    }
    if (got == 0) break;
    if (IOSysWrite(out, buffer.data(), got) != 0) {
      S().cancel = 1;
      break;
    }
  }
  IOSysClose(in);
  IOSysClose(out);
  // Relies on the flag being clear on entry, which ShwExport checks before calling; otherwise a
  // good copy would be deleted.
  if (S().cancel) IOSysDelete(target);
}

}  // namespace

// ---------------------------------------------------------------------------
void Gx2PackByte(Gx2Packer* p, uint16_t equalsPrevious, uint8_t byte) {
  // Between calls, a non-empty buffer holds L literal bytes followed by R + 1 equal bytes, so P =
  // L + R + 1. The first byte into an empty buffer has nothing to be compared with, and
  // equalsPrevious is ignored for it.
  p->pending[p->P++] = byte;
  if (p->P == 1) return;
  if (equalsPrevious) {
    ++p->R;
    // A fourth equal byte makes a run worthwhile. For A B B B B, L is 1 and R reaches 3: A goes
    // out as a literal and the four Bs move to the front as the start of a run.
    if (p->R == 3 && p->L > 0) {
      Emit(p, p->pending, p->L, false);
      std::memmove(p->pending, p->pending + p->L, 4);
      p->P = 4;
      p->L = 0;
    } else if (p->R == 126) {
      Emit(p, p->pending, 127, true);
      p->P = p->R = 0;
    }
    return;
  }
  ++p->L;
  // The run ends at this byte, which starts the next record. Shorter repeats fall through to the
  // next branch and join the literals: A A B leaves L = 2, R = 0.
  if (p->R >= 3) {
    Emit(p, p->pending, p->R + 1, true);
    p->pending[0] = byte;
    p->P = 1;
    p->R = p->L = 0;
  } else if (p->R > 0) {
    p->L += p->R;
    p->R = 0;
    // Folding in one or two repeats can take L past 126, up to 128, so as many as two bytes stay
    // behind after the 127 are written.
    if (p->L >= 126) {
      Emit(p, p->pending, 127, false);
      p->P -= 127;
      std::memmove(p->pending, p->pending + 127, static_cast<size_t>(p->P));
      p->L = p->P > 0 ? p->P - 1 : 0;
    }
  } else if (p->L == 126) {
    Emit(p, p->pending, 127, false);
    p->P = p->L = 0;
  }
}

void Gx2PackEnd(Gx2Packer* p) {
  // Three or more repeats imply that the literals before them have already gone out, so the whole
  // buffer is one run.
  if (p->R >= 3) Emit(p, p->pending, p->P, true);
  else Emit(p, p->pending, p->P, false);
  p->P = p->R = p->L = 0;
}

std::vector<uint8_t> Gx2EncodeBits(const uint8_t* bits, int width, int height, int stride) {
  std::vector<uint8_t> out;
  if (bits == nullptr || width <= 0 || width > kWidth || height <= 0) return out;
  const int rowBytes = (width + 7) / 8, maskBytes = (rowBytes + 7) / 8;
  Gx2Packer packer;
  packer.out = &out;
  std::vector<uint8_t> previous(static_cast<size_t>(rowBytes), 0), row(static_cast<size_t>(rowBytes));
  bool first = true;
  int last = -1;
  // The last byte is remembered across rows and planes, so a run may span them: 13 unchanged rows
  // of 640 pixels give 130 zero mask bytes, which begin as the single record FF 00.
  auto feed = [&](uint8_t b) {
    Gx2PackByte(&packer, static_cast<uint16_t>(last < 0 || b == last), b);
    last = b;
  };
  for (int plane = 0; plane < 4; ++plane) {
    // In a bottom-up DIB the last stored row is the top of the picture, so rows are packed from
    // the top down.
    for (int y = height - 1; y >= 0; --y) {
      const uint8_t* src = bits + static_cast<size_t>(y) * stride;
      std::fill(row.begin(), row.end(), 0);
      for (int x = 0; x < width; ++x) {
        const int index = (x % 2 == 0) ? src[x / 2] >> 4 : src[x / 2] & 0x0F;
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Colour 5 (binary
        // 0101) sets its bit in planes 0 and 2 only.
        if (index & (1 << plane)) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      if (first) {
        for (uint8_t b : row) feed(b);
        first = false;
      } else {
        // One mask bit stands for one row byte, and only changed bytes follow. If bytes 0 and 9
        // differ, the mask starts 80 40 and two data bytes come after its ten.
        std::vector<uint8_t> mask(static_cast<size_t>(maskBytes), 0);
        for (int i = 0; i < rowBytes; ++i)
          if (row[static_cast<size_t>(i)] != previous[static_cast<size_t>(i)])
            mask[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(0x80 >> (i % 8));
        for (uint8_t b : mask) feed(b);
        for (int i = 0; i < rowBytes; ++i)
          if (row[static_cast<size_t>(i)] != previous[static_cast<size_t>(i)]) feed(row[static_cast<size_t>(i)]);
      }
      // Not reset between planes: the top row of planes 1 to 3 is compared with the bottom row of
      // the plane before. Only the very first row is stored whole.
      previous = row;
    }
  }
  Gx2PackEnd(&packer);
  return out;
}

std::vector<uint8_t> Gx2Header(int height, const RGBQUAD colours[16]) {
  std::vector<uint8_t> h(28 + 48, 0);
  const uint8_t fixed[28] = {'G', 'X', '2', 1, 0x1A, 0, 4, 0x80, 0x02, 0, 0, 4, 0, 3, 0, 0,
                             10, 0, 'S', 'P', 'F', 'X', 14, 0, 0, 0, 0x82, 0};
  std::memcpy(h.data(), fixed, 28);
  Put16(&h, 7, kWidth);
  Put16(&h, 9, height);
  h[22] = height == 480 ? 14 : 13;
  for (int i = 0; i < 16; ++i) {
    // Colours are stored red, green, blue, unlike the blue-first RGBQUAD. Colour 15 fills bytes 73
    // to 75, the last of the 76; a null table gives black.
    h[static_cast<size_t>(28 + 3 * i)] = colours ? colours[i].rgbRed : 0;
    h[static_cast<size_t>(29 + 3 * i)] = colours ? colours[i].rgbGreen : 0;
    h[static_cast<size_t>(30 + 3 * i)] = colours ? colours[i].rgbBlue : 0;
  }
  return h;
}

uint16_t PageIsBlank(GPage* page) {
  // The first object of a page is not counted as content; a second one on any page of the chain
  // settles the answer. The guard ends the walk if the masters form a loop.
  for (int guard = 0; page != nullptr && guard < 64; page = page->master, ++guard) {
    int n = 0;
    for (OogsObject* o = OogsFirstObject(page->context); o; o = OogsStepObject(o, 0))
      if (++n > 1) return 0;
  }
  return 1;
}

void ShwEffectCodes(int effect, uint8_t* c1, uint8_t* c2) {
  // Effects 6, 7 and 9 share one pair, so an effect cannot be recovered from its codes.
  static constexpr uint8_t codes[13][2] = {{1, 1}, {1, 0}, {1, 2}, {1, 3}, {4, 0},  {4, 1}, {11, 0},
                                           {11, 0}, {6, 1}, {11, 0}, {2, 0}, {3, 0}, {5, 0}};
  if (effect < 0 || effect > 12) effect = 0;
  *c1 = codes[effect][0];
  *c2 = codes[effect][1];
}

BOOL EXPSTATDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      S().statusPres = reinterpret_cast<PresInst*>(lParam);
      SetFocus(GetDlgItem(dialog, 10));
      // FALSE tells Windows that the focus has already been set here.
      return FALSE;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) S().cancel = 1;
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) S().cancel = 1;
      return TRUE;
    case WM_SHW_PICTURE: {
      char format[96] = "Exporting page %d of %d";
      LoadResStringCopy(2, 48, sizeof format, format);
      char text[96];
      std::snprintf(text, sizeof text, format, static_cast<int>(wParam), S().pageCount);
      text[80] = 0;
      SetDlgItemText(dialog, 10, text);
      SetDlgItemText(dialog, 11, reinterpret_cast<const char*>(lParam));
      SetFocus(GetDlgItem(dialog, 10));
      return TRUE;
    }
    default: return FALSE;
  }
}

uint16_t ShwExport(PresInst* pres, const char* path, const ShwExportOptions* given) {
  if (pres == nullptr || path == nullptr || pres->pages == nullptr) return 0;
  ShwExportOptions options = given ? *given : ShwExportOptions{};
  auto* stored = static_cast<ShowExportOptions*>(pres->showExport);
  if (given == nullptr && stored != nullptr) {
    options.vga = stored->vga;
    options.runFromDos = stored->runFromDos;
    // A stored delay of 0 means unset and keeps the default of 30, three seconds.
    if (stored->delay) options.tenths = stored->delay;
  }
  // The state outlives an export, so a cancelled one would otherwise stop the next before its
  // first page.
  S().cancel = 0;
  const int total = GPageListCount(pres->pages);
  int pageCount = 0;
  for (int i = 1; i <= total; ++i) pageCount += PageIsBlank(GPageListNth(pres->pages, i)) ? 0 : 1;
  if (pageCount == 0) {
    ErrPush(0, ERR_SHW_NO_DATA);
    ErrShow();
    return 0;
  }
  if (pageCount < total &&
      MessageBox(pres->hwndPres,
                 "Some of your presentation pages are blank, they will not be exported.  Continue?", Caption(),
                 MB_YESNO) != IDYES)
    return 0;
  if (pageCount > SHW_MAX_PICTURES) {
    if (MessageBox(pres->hwndPres,
                   "SHW files may contain up to 100 GX2 files.  Only your first 100 pages will be exported.  Continue?",
                   Caption(), MB_YESNO) != IDYES)
      return 0;
    pageCount = SHW_MAX_PICTURES;
  }
  S().pageCount = pageCount;
  if (stored) stored->pageCount = static_cast<uint16_t>(pageCount);
  // Every export starts a new index.
  uint16_t h = 0;
  // Shows that the path can be written before any work is done; deleting the file again makes
  // ShwAppendEntry start with a fresh header.
  if (IOSysCreate(path, &h) != 0) {
    ErrShow();
    return 0;
  }
  IOSysClose(h);
  IOSysDelete(path);
  char name[IO_PATH_SIZE];
  for (int n = 1; n <= pageCount; ++n)
    if (!DrwExportName(path, "GX2", name, 1, static_cast<uint16_t>(n))) {
      ErrShow();
      return 0;
    }
  // Replacement is asked for every name before anything is rendered, so no question interrupts the
  // page loop.
  for (int n = 1; n <= pageCount; ++n) {
    DrwExportName(path, "GX2", name, 1, static_cast<uint16_t>(n));
    if (FileDlgSaveReplace("File Export", nullptr, name) != 0) return 0;
  }
  char directory[IO_PATH_SIZE] = "", file[IO_PATH_SIZE] = "";
  IOSplitName(path, directory, file);
  const int height = options.vga ? 480 : 350;
  if (pres->hwndPres) UpdateWindow(pres->hwndPres);
  HWND status = CreateDialogParam(App().resources, MAKEINTRESOURCE(SHW_STATUS_DIALOG), App().frame, EXPSTATDLGPROC,
                                  reinterpret_cast<LPARAM>(pres));
  // The code from here to the matching EnableWindow has no early return; one added there would
  // leave the presentation window disabled.
  if (pres->hwndPres) EnableWindow(pres->hwndPres, FALSE);
  if (status) SetFocus(status);
  int written = 0;
  for (int i = 1; i <= total && written < SHW_MAX_PICTURES && written < pageCount && !S().cancel; ++i) {
    GPage* page = GPageListNth(pres->pages, i);
    uint8_t entry[kEntry] = {};
    ShwEffectCodes(page->effect, &entry[80], &entry[81]);
    entry[82] = 2;
    const int tenths = options.tenths;
    entry[83] = static_cast<uint8_t>(tenths & 0xFF);
    entry[84] = static_cast<uint8_t>((tenths >> 8) & 0xFF);
    if (PageIsBlank(page)) continue;
    // Numbered by pictures written, not by page: with page 2 blank, page 3 becomes picture 2.
    const int n = written + 1;
    DrwExportName(path, "GX2", name, 1, static_cast<uint16_t>(n));
    if (status) SendMessage(status, WM_SHW_PICTURE, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(name));
    if (!Gx2WritePage(pres, page, name, height, status)) continue;
    char gx2Dir[IO_PATH_SIZE] = "", gx2File[IO_PATH_SIZE] = "";
    IOSplitName(name, gx2Dir, gx2File);
    std::snprintf(reinterpret_cast<char*>(entry), 67, "%s", directory);
    // 13 bytes hold an 8.3 name and its NUL, ending just before the effect codes at byte 80.
    std::snprintf(reinterpret_cast<char*>(entry + 67), 13, "%s", gx2File);
    if (ShwAppendEntry(entry, path)) ++written;
  }
  if (written > 0 && options.runFromDos && !S().cancel) {
    char target[IO_PATH_SIZE], source[IO_PATH_SIZE] = "";
    std::snprintf(target, sizeof target, "%s%sSHOW.EXE", directory,
                  directory[0] && directory[std::strlen(directory) - 1] != '\\' ? "\\" : "");
    // The program's folder comes without its closing separator.
    if (ModulePath(source) == 0) IOAppendPath(source, "SHOW.EXE");
    int isDir = 0;
    // A player already in the folder is kept, not overwritten.
    if (IOCheckPath(target, &isDir) != 0) {
      ErrClear();
      ShwCopyPlayer(target, source);
    }
  }
  if (pres->currentPage) TBlkRefreshGraphicPrompts(pres->currentPage);
  // Enabled before the status box is destroyed, since Windows cannot give activation back to a
  // disabled window.
  if (pres->hwndPres) EnableWindow(pres->hwndPres, TRUE);
  if (status) DestroyWindow(status);
  return S().cancel ? 0 : 1;
}
