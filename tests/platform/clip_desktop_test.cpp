// The clipboard and the desktop's CLIPBOARD selection on a real X server (Xvfb),
// read and written by xclip as another program: our text and picture are read
// (the text delayed until xclip asks), xclip's text and PNG become ours, and a
// PNG that names 20,000 x 20,000 pixels is refused before it is decoded; rich
// text goes both ways as RTF, and our picture stays a PNG to others. The
// picture conversions are also tried on damaged files. Skipped without Xvfb or
// xclip (scripts/setup installs both).
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "clipboard/clipboard_internal.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

using namespace plat::clip;

// Each fixture test gets a private Xvfb server and puts data on one side of the selection, with
// xclip as a child process on the other. One thread plays both parts here: while a child runs, its
// output is read in short steps with DesktopSelectionPoll between them, because that poll is what
// answers xclip. Data going out passes through SetClipboardData and a child's output pipe, and
// data coming in is waited for and then read with GetClipboardData. DISPLAY has to be set before
// the selection is started, and the selection is stopped before the server is killed.
bool Have(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a program with its output read while the selection is served; its output.
std::string RunServing(const std::vector<std::string>& argv, const std::string& input = "", bool capture = true) {
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // xclip -i stays behind to serve its selection: its output must not hold our pipe open.
    if (capture) dup2(out[1], 1);
    else dup2(open("/dev/null", O_WRONLY), 1);
    // The originals are closed after the copies are made. If the child kept in[1], it would hold
    // the writing end of its own standard input and never see the end of it.
    dup2(in[0], 0);
    close(out[0]);
    close(out[1]);
    close(in[0]);
    close(in[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit leaves without running the exit handlers or flushing the stdio buffers copied from the
    // test process by fork.
    _exit(127);
  }
  // The parent's copy of the writing end has to go, or read would never return 0 once the child is
  // done.
  close(out[1]);
  close(in[0]);
  // The input is written before any polling starts, so it is meant to be short enough for the pipe
  // to take at once. With no input the child finds the end of its standard input straight away.
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  // A blocking read would stop this thread while xclip waits for the answer that only
  // DesktopSelectionPoll can give. Without blocking, an empty pipe gives -1 and the loop comes
  // round again.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string got;
  // After ten seconds without an end of file the loop gives up and keeps what has come so far. The
  // deadline is looked at only when nothing is ready to read.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    DesktopSelectionPoll();
    char buf[4096];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<size_t>(n));
      continue;
    }
    // Without capture the child holds no copy of the pipe after its setup, so the end comes at
    // once and the wait for its exit follows.
    if (n == 0) break;
    if (std::chrono::steady_clock::now() > until) break;
    pollfd p{out[0], POLLIN, 0};
    // Sleeps until output comes, but for 10 ms at most, so that requests for the selection are
    // still answered promptly.
    poll(&p, 1, 10);
  }
  close(out[0]);
  // Reaps the direct child only; an xclip that has gone to the background to serve its selection
  // is not waited for.
  waitpid(pid, nullptr, 0);
  return got;
}

// Polls until our clipboard shows the format (another program just set the selection).
bool ArrivesAs(UINT format) {
  for (int i = 0; i < 300; ++i) {
    DesktopSelectionPoll();
    if (IsClipboardFormatAvailable(format)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Cairo hands over the PNG in pieces, and each is appended in order to the vector passed as
// closure.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<uint8_t>*>(closure)->insert(static_cast<std::vector<uint8_t>*>(closure)->end(), data,
                                                       data + length);
  return CAIRO_STATUS_SUCCESS;
}
// A solid blue picture, so a test can tell from the first colour byte whether red and blue were
// swapped.
std::vector<uint8_t> SmallPng(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::vector<uint8_t> out;
  cairo_surface_write_to_png_stream(s, Collect, &out);
  cairo_surface_destroy(s);
  return out;
}

// A packed 24-bit DIB: the header, then the rows with no colour table between. It has a single
// colour, so the bottom-up row order makes no difference to the tests.
std::vector<uint8_t> Dib(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // Rows are padded to a multiple of four bytes: 30 pixels need 90 bytes, and (90 + 3) & ~3 gives
  // 92.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  // The zero fill also sets the header fields not named below, such as biCompression (BI_RGB is
  // 0), and the row padding. The byte-for-byte comparison of the round trip depends on both.
  std::vector<uint8_t> d(sizeof(BITMAPINFOHEADER) + stride * static_cast<uint32_t>(h), 0);
  auto* info = reinterpret_cast<BITMAPINFOHEADER*>(d.data());
  info->biSize = sizeof(BITMAPINFOHEADER);
  info->biWidth = w;
  info->biHeight = h;
  info->biPlanes = 1;
  info->biBitCount = 24;
  info->biSizeImage = stride * static_cast<uint32_t>(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = d.data() + sizeof(BITMAPINFOHEADER) + y * stride + x * 3;
      // DIB pixels are stored blue, green, red.
      p[0] = b, p[1] = g, p[2] = r;
    }
  return d;
}

// Copies the bytes into a movable global block. The callers pass it to SetClipboardData, which
// takes it over, so they do not free it.
HGLOBAL Block(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size));
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

// A window that renders CF_TEXT only when asked for it.
int g_rendered = 0;
LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_RENDERFORMAT && wp == CF_TEXT) {
    ++g_rendered;
    // The literal is split because a hex escape would take the following "e" as another digit. The
    // size passed on includes the final NUL that CF_TEXT needs.
    const char text[] = "Gr\xFC\xDF" "e from a page\r\nsecond line";
    SetClipboardData(CF_TEXT, Block(text, sizeof text));
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

class DesktopClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown still runs after a skip, with server left at -1 and no selection started.
    if (!Have("Xvfb") || !Have("xclip")) GTEST_SKIP() << "Xvfb or xclip is not installed (scripts/setup installs them)";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server = fork();
    if (server == 0) {
      // The child keeps fds[1] open across exec and passes its number to -displayfd. Xvfb picks a
      // free display itself and writes its number there, so parallel runs do not clash.
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // With the parent's copy closed, a server that dies early ends the read below instead of using
    // up the whole wait.
    close(fds[1]);
    char buf[32] = {};
    size_t n = 0;
    // The number may come in pieces, so reading goes on until the newline. One byte of buf stays
    // zero, which keeps it a valid string for atoi: "7\n" becomes ":7".
    while (n < sizeof buf - 1 && std::memchr(buf, '\n', n) == nullptr) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 20000) != 1) break;
      const ssize_t got = read(fds[0], buf + n, sizeof buf - 1 - n);
      if (got <= 0) break;
      n += static_cast<size_t>(got);
    }
    close(fds[0]);
    ASSERT_NE(std::memchr(buf, '\n', n), nullptr) << "Xvfb did not start";
    setenv("DISPLAY", (":" + std::to_string(std::atoi(buf))).c_str(), 1);
    plat::test::StartHeadless(640, 480);
    bool up = false;
    // Up to 250 tries with 20 ms between, about five seconds, for the server to accept a
    // connection.
    for (int i = 0; i < 250 && !up; ++i) {
      up = DesktopSelectionStart();
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(up) << "no connection to Xvfb";
  }
  void TearDown() override {
    DesktopSelectionStop();
    plat::test::ResetClipboard();
    // The test matters when no server was started: kill with -1 would signal every process the
    // user may signal.
    if (server > 0) {
      kill(server, SIGKILL);
      waitpid(server, nullptr, 0);
    }
    unsetenv("DISPLAY");
  }
  pid_t server = -1;
};

TEST_F(DesktopClipboard, OurTextAndPictureAreReadByAnotherProgram) {
  WNDCLASS wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "ClipOwnerTest";
  RegisterClass(&wc);
  HWND owner = CreateWindow("ClipOwnerTest", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_TRUE(OpenClipboard(owner));
  // Emptying makes the window that opened the clipboard its owner, and the owner is who gets
  // WM_RENDERFORMAT for the null handle set next.
  EmptyClipboard();
  SetClipboardData(CF_TEXT, 0);  // delayed
  const std::vector<uint8_t> dib = Dib(30, 20, 255, 0, 0);
  SetClipboardData(CF_DIB, Block(dib.data(), dib.size()));
  CloseClipboard();
  EXPECT_TRUE(DesktopSelectionOwned());
  EXPECT_EQ(g_rendered, 0) << "nothing is rendered before a program asks";

  // Asking for TARGETS only lists the formats on offer; the text itself is first asked for in the
  // next run.
  const std::string targets = RunServing({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"});
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
  const std::string text = RunServing({"xclip", "-selection", "clipboard", "-o"});
  // The one-byte FC and DF become the UTF-8 pairs C3 BC and C3 9F, CR LF becomes LF, and the final
  // NUL is not sent.
  EXPECT_EQ(text, "Gr\xC3\xBC\xC3\x9F" "e from a page\nsecond line");
  EXPECT_EQ(g_rendered, 1);
  const std::string png = RunServing({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
  const std::vector<uint8_t> back = PngToDib(std::vector<uint8_t>(png.begin(), png.end()));
  ASSERT_FALSE(back.empty()) << png.size();
  const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(back.data());
  EXPECT_EQ(info->biWidth, 30);
  EXPECT_EQ(info->biHeight, 20);
  // The third byte of the first pixel is red.
  EXPECT_EQ(back[sizeof(BITMAPINFOHEADER) + 2], 255) << "red";
  const std::string bmp = RunServing({"xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"});
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  DestroyWindow(owner);
}

TEST_F(DesktopClipboard, AnotherProgramsTextAndPictureBecomeOurs) {
  // The three UTF-8 bytes are the euro sign, which is the single byte 80 in the Windows code page
  // expected below.
  RunServing({"xclip", "-selection", "clipboard", "-i"}, "from xclip \xE2\x82\xAC", false);
  ASSERT_TRUE(ArrivesAs(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(0));
  const char* t = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "from xclip \x80");
  GlobalUnlock(GetClipboardData(CF_TEXT));
  CloseClipboard();

  const std::vector<uint8_t> png = SmallPng(40, 30);
  const std::string path = ::testing::TempDir() + "clip_desktop_" + std::to_string(getpid()) + ".png";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
  RunServing({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", path}, "", false);
  ASSERT_TRUE(ArrivesAs(CF_DIB));
  ASSERT_TRUE(OpenClipboard(0));
  HANDLE h = GetClipboardData(CF_DIB);
  const auto* info = static_cast<const BITMAPINFOHEADER*>(GlobalLock(h));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->biWidth, 40);
  EXPECT_EQ(info->biHeight, 30);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(info)[sizeof(BITMAPINFOHEADER)], 255) << "blue";
  GlobalUnlock(h);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "the older text went with the new content";
  CloseClipboard();

  // A PNG whose header names 20,000 x 20,000 pixels is refused, and the program goes on.
  std::vector<uint8_t> huge = png;
  // In a PNG the width is at byte 16 and the height at byte 20, after the 8-byte signature and the
  // chunk's length and type. Both are big-endian: 0x4E20 is 20,000.
  const uint8_t side[4] = {0, 0, 0x4E, 0x20};
  std::memcpy(huge.data() + 16, side, 4);
  std::memcpy(huge.data() + 20, side, 4);
  f = std::fopen(path.c_str(), "wb");
  std::fwrite(huge.data(), 1, huge.size(), f);
  std::fclose(f);
  RunServing({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", path}, "", false);
  // An absence cannot be waited for, so the picture gets a full second of polling to arrive. The
  // 40 x 30 picture from before must be gone as well.
  for (int i = 0; i < 100; ++i) {
    DesktopSelectionPoll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  std::remove(path.c_str());
}

// Rich text another program put there (as a word processor does, under text/rtf)
// becomes our "Rich Text Format" block; ours is offered under the same name.
TEST_F(DesktopClipboard, RichTextGoesBothWays) {
  // The accented letter is an RTF escape in plain ASCII, and the text is expected to arrive byte
  // for byte.
  const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\outlinelevel0 Caf\\'e9\\par\\outlinelevel1 Body\\par}";
  const std::string path = ::testing::TempDir() + "clip_desktop_" + std::to_string(getpid()) + ".rtf";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(rtf.data(), 1, rtf.size(), f);
  std::fclose(f);
  const UINT format = RegisterClipboardFormat("Rich Text Format");
  ASSERT_NE(format, 0u);
  RunServing({"xclip", "-selection", "clipboard", "-t", "text/rtf", "-i", path}, "", false);
  ASSERT_TRUE(ArrivesAs(format));
  ASSERT_TRUE(OpenClipboard(0));
  HANDLE h = GetClipboardData(format);
  ASSERT_NE(h, 0);
  ASSERT_EQ(GlobalSize(h), rtf.size() + 1);
  const char* p = static_cast<const char*>(GlobalLock(h));
  EXPECT_EQ(std::string(p, rtf.size()), rtf);
  EXPECT_EQ(p[rtf.size()], 0) << "the block ends with a NUL";
  GlobalUnlock(h);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "xclip offered rich text only";
  CloseClipboard();
  std::remove(path.c_str());

  // Ours: text, a picture and rich text; the picture still reads as a PNG.
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  const char plain[] = "Cafe";
  SetClipboardData(CF_TEXT, Block(plain, sizeof plain));
  const std::vector<uint8_t> dib = Dib(12, 8, 0, 255, 0);
  SetClipboardData(CF_DIB, Block(dib.data(), dib.size()));
  // The string holds the NUL as a real character, so size() counts it into the block. The read
  // through xclip below expects it left out.
  const std::string ours = rtf + '\0';
  SetClipboardData(format, Block(ours.data(), ours.size()));
  CloseClipboard();
  ASSERT_TRUE(DesktopSelectionOwned());
  const std::string targets = RunServing({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"});
  EXPECT_NE(targets.find("text/rtf"), std::string::npos) << targets;
  EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
  EXPECT_EQ(RunServing({"xclip", "-selection", "clipboard", "-t", "text/rtf", "-o"}), rtf);
  const std::string png = RunServing({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
  const std::vector<uint8_t> back = PngToDib(std::vector<uint8_t>(png.begin(), png.end()));
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(back.data())->biWidth, 12);
}

}  // namespace

// The conversions alone, on whole and damaged files (no X server needed).
TEST(DesktopPictures, DamagedFilesGiveNothing) {
  const std::vector<uint8_t> png = SmallPng(8, 6);
  // The whole file must convert first, or the empty results below would prove nothing about the
  // damage.
  ASSERT_FALSE(PngToDib(png).empty());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  std::vector<uint8_t> wide = png;
  wide[16] = 0x7F;  // 2 billion pixels wide
  const std::vector<uint8_t> dib = Dib(8, 6, 1, 2, 3);
  std::vector<uint8_t> bmp = DibToBmp(dib.data(), dib.size());
  ASSERT_FALSE(BmpToDib(bmp).empty());
  // A row here is 8 x 3 = 24 bytes, so losing 10 leaves the last row incomplete.
  std::vector<uint8_t> shortBmp(bmp.begin(), bmp.end() - 10);
  std::vector<uint8_t> bigBmp = bmp;
  // The info header follows the 14-byte file header, with the width 4 bytes in and the height 8.
  // BMP numbers are little-endian, so 20 4E is 20,000, while the pixel data stays that of 8 x 6.
  bigBmp[14 + 4] = 0x20, bigBmp[14 + 5] = 0x4E, bigBmp[14 + 8] = 0x20, bigBmp[14 + 9] = 0x4E;
  for (const Case& c : {Case{"empty", {}}, Case{"cut PNG", cut}, Case{"too wide PNG", wide}}) {
    EXPECT_TRUE(PngToDib(c.bytes).empty()) << c.what;
  }
  for (const Case& c : {Case{"empty", {}}, Case{"cut BMP", shortBmp}, Case{"20000 x 20000 BMP", bigBmp},
                        Case{"PNG as BMP", png}}) {
    EXPECT_TRUE(BmpToDib(c.bytes).empty()) << c.what;
  }
  const std::vector<uint8_t> round = BmpToDib(bmp);
  // The whole DIB is compared, so the header fields have to survive the round trip as well as the
  // pixels.
  EXPECT_EQ(round, dib);
}
