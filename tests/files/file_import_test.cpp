// File Import as a user meets it: the probes decide a file's kind by its content
// whatever its name says; pictures of other programs chosen in the File Import
// dialog land on the page, are saved with the presentation and show the same
// pixels when a fresh program opens the file; text files and drawings come in
// through the same dialog; the Export and List Files dialogs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/filedlg.h"
#include "files/filters/dosdrw.h"
#include "files/filters/imprt.h"
#include "files/imptab.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "graphics/oogs_text.h"
#include "graphics/xform.h"
#include "links/tlmlink.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"
#include "files_fixture.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

// Tests drive the whole program without a screen: Run queues a list of steps with SetIdleScript
// and enters WinMain, and the steps then run from inside the message loop until one of them posts
// WM_CLOSE to the frame. A step posts a command and ends, and the next step finds the opened
// dialog by its caption and answers it. Results are read from the objects on the current page,
// from the error list and from pixels drawn by Render. Steps run long after they are built, so
// they keep their results in locals of the test, captured by reference and checked once Run
// returns.
HWND DialogTitled(const std::string& caption) {
  // Only visible top-level windows count, and a window of class VXWApp is passed over even when
  // its title matches. The first match wins; 0 means no such dialog is up, which DismissError
  // relies on.
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.title == caption && w.className != "VXWApp") return w.hwnd;
  return 0;
}

// Looked up at each call, so a step gets the presentation that is active when it runs, not the one
// from when the steps were built.
PresInst* Active() { return PresFromWindow(Frame().activePres); }

// Walks the page's objects and leaves out its background. The tests rely on back() being the
// object added last.
std::vector<OogsObject*> Objects(GPage* page) {
  std::vector<OogsObject*> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) out.push_back(o);
  return out;
}

// The current page drawn into a 320 x 240 picture, one 32-bit pixel each.
std::vector<uint32_t> Render(PresInst* p) {
  constexpr int kW = 320, kH = 240;
  HDC screen = GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  // The bitmap is made from the screen's context, not from mem: a new memory context holds a
  // one-pixel monochrome bitmap, and a bitmap compatible with that would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kW, kH);
  HGDIOBJ old = SelectObject(mem, bitmap);
  RECT all{0, 0, kW, kH};
  // A new bitmap's contents are undefined, so it is painted white first. That makes two renderings
  // comparable and lets a test count every pixel that is not white as ink.
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(mem, &all, white);
  DeleteObject(white);
  XfRecord* xf = XfCreate(mem, 96, 96);
  // Page coordinates grow upwards, so the top of this rectangle is the page height and its bottom
  // is 0.
  const RECT paper{0, p->pageHeight, p->pageWidth, 0};
  XfSetRectPair(xf, &p->pageFrame, &paper);
  XfFitRect(xf, &p->pageFrame, &all, nullptr);
  ObjRenderToDCEx(p, p->currentPage, 2, mem, 0);
  // GetDIBits requires that the bitmap is not selected into a device context, and DeleteObject
  // fails on one that is, so the old bitmap goes back in first.
  SelectObject(mem, old);
  std::vector<uint32_t> pixels(kW * kH);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kW;
  // A positive height gives the rows bottom-up. The tests only compare pictures read this same
  // way, so the order does not matter to them. Rows of 32-bit pixels need no padding, so 320 * 240
  // values are filled exactly.
  info.bmiHeader.biHeight = kH;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  GetDIBits(mem, bitmap, 0, kH, pixels.data(), &info, DIB_RGB_COLORS);
  XfDestroy(xf);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(0, screen);
  return pixels;
}

// Each test gets the program's subsystems joined, an empty error list and an empty scratch folder.
// The child process started by PicturesSurviveSaveAndAFreshOpen goes through this same fixture and
// shares the folder with its parent.
class FileImport : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/fileimport";
    // With TAV_IMPORT_CHILD set this is the child process, and the folder holds the presentation
    // it has to open; clearing it here would delete the parent's files.
    if (std::getenv("TAV_IMPORT_CHILD") == nullptr) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
    }
    dos = filetest::DosPath(dir);
  }
  void TearDown() override {
    // The dialog tests make the scratch folder current, and the next SetUp deletes that folder, so
    // the current directory is moved back to the root.
    IOSetCurDir("C:\\");
    PresResetForTest();
  }
  // Returns WinMain's exit code. One of the steps has to post WM_CLOSE, or the message loop goes
  // on. The command line is taken by value because WinMain wants a writable buffer.
  int Run(std::vector<Step> steps, std::string line = "") {
    SetIdleScript(std::move(steps));
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
  // Posted, not sent: the step returns at once and the command is carried out from the message
  // loop, so a later step can find the dialog it opens.
  void Command(UINT id) { PostMessage(App().frame, WM_COMMAND, id, 0); }
  // Types the name into control 204 and presses OK. The ASSERT leaves only this function when the
  // dialog is missing; the steps after it still run.
  void Answer(const std::string& caption, const std::string& name) {
    HWND box = DialogTitled(caption);
    ASSERT_NE(box, 0) << caption;
    SetDlgItemText(box, 204, name.c_str());
    SendMessage(box, WM_COMMAND, IDOK, 0);
  }
  void DismissError() {
    if (HWND box = DialogTitled("Error")) SendMessage(box, WM_COMMAND, IDOK, 0);
  }
  // Writes through the Linux path and returns the DOS path as IOParsePath normalises it, in
  // capitals. The file on disk keeps its own case, so opening the result depends on the file layer
  // finding names whatever their case.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    filetest::WriteAll(dir + "/" + name, bytes);
    char full[IO_PATH_SIZE];
    IOParsePath((dos + "\\" + name).c_str(), full);
    return full;
  }
  // One folder spelled twice: dir for the C++ library and the shell, dos with drive and
  // backslashes for the program's own calls.
  std::string dir, dos;
};

// A literal turned into a std::string ends at its first NUL, so tests that need NUL bytes append
// them to the result.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST_F(FileImport, TheContentDecidesTheKind) {
  const std::vector<uint8_t> bmp = filetest::ReadAll("/work/shared/corpus/images/good/pal1.bmp");
  std::vector<uint8_t> drw = {7, 0, 'p', 'w', 't', 'r', 'e', 'e', 0, 0, 0};
  std::vector<uint8_t> pfl = {0x00, 0x01, 14, 0, 2, 2, 'B', 'A', 'T', 'C', 'H', 'A', 'R', 'T', 0, 0, 25, 0};
  // The copy differs from pfl in byte 5 alone, so that byte must be what turns the portfolio into
  // an unknown file.
  std::vector<uint8_t> old = pfl;
  old[5] = 1;
  const std::vector<uint8_t> pic = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                    0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06, 0};
  const std::vector<uint8_t> wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 1, 2, 3};
  const std::vector<uint8_t> native = {0x00, 0x01, 0x40, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> fiveNul = Bytes("text with five controls");
  fiveNul.insert(fiveNul.end(), 5, 0);
  // The two texts differ by a single NUL and lie on either side of the limit: five are still text,
  // six are not.
  std::vector<uint8_t> sixNul = fiveNul;
  sixNul.push_back(0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // The expected IMPORT_ kind, or -1 when the probe recognises nothing.
    int kind;
  } cases[] = {
      {"drawing.cgm", drw, IMPORT_DRW},          // the extension lies: the content holds
      {"book.pfl", pfl, IMPORT_PORTFOLIO},
      {"book21.pfl", old, -1},                    // version 2.1 is no portfolio
      {"graph.pic", pic, IMPORT_PIC},
      {"picture.wmf", wmf, IMPORT_WMF},
      {"picture.bmp", bmp, IMPORT_IMAGE},
      {"picture.dat", bmp, -1},                   // pictures go by their extension
      {"notes.txt", Bytes("Title\r\n\tpoint\r\n"), IMPORT_TEXT},
      {"five.txt", fiveNul, IMPORT_TEXT},
      {"six.txt", sixNul, -1},
      {"empty.txt", {}, -1},
      {"empty.wk1", {}, IMPORT_WORKSHEET},
      {"sales.wr1", {0, 0, 2, 0, 6, 4, 0, 0, 1, 1}, IMPORT_WORKSHEET},
      {"talk.pre", native, IMPORT_CHARTFILE},
  };
  int rc = Run({[&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = Write(c.name, c.bytes);
      IOFile* f = nullptr;
      ASSERT_EQ(IOOpen(path.c_str(), IO_STREAM_READ, &f), 0u);
      // The probe gets the open file for the content and the path for the extension; closing the
      // file stays with the caller.
      EXPECT_EQ(ImportProbeFile(Active(), f, path.c_str()), c.kind);
      IOClose(f, 0);
    }
    // No kind: the message.
    ErrClear();
    EXPECT_EQ(ImportFile(Active(), Write("six.txt", sixNul).c_str(), ""), -1);
    EXPECT_EQ(filetest::NewestError(), ERR_IMPORT_UNKNOWN);
    ErrClear();
    // A worksheet by its name that holds no worksheet: the graph reader cannot read it.
    EXPECT_EQ(ImportFile(Active(), Write("empty.wk1", {}).c_str(), ""), IMPORT_WORKSHEET);
    // The kind is returned although the reader failed, so a caller learns of the failure only from
    // the error list.
    EXPECT_EQ(filetest::NewestError(), 9341u);
    ErrClear();
    // This file was never written, so the import fails at opening, before any probe, and reports
    // that instead of an unknown kind.
    EXPECT_EQ(ImportFile(Active(), (dos + "\\MISSING.DRW").c_str(), ""), -1);
    EXPECT_EQ(filetest::NewestError(), ERR_CANT_OPEN);
    ErrClear();
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
}

TEST_F(FileImport, TextBeyondTenThousandBytesIsCut) {
  // Each line is 14 bytes with its CR LF, so the loop stops after 1429 lines at 20006 bytes, about
  // twice the limit.
  std::string big;
  while (big.size() < 20000) big += "line of text\r\n";
  Run({[&] {
    PresInst* p = Active();
    // A new presentation may already have objects on its page, so the import is measured against a
    // count taken before it.
    const size_t before = Objects(p->currentPage).size();
    EXPECT_EQ(ImportFile(p, Write("big.txt", Bytes(big)).c_str(), ""), IMPORT_TEXT);
    const std::vector<OogsObject*> now = Objects(p->currentPage);
    ASSERT_EQ(now.size(), before + 1);
    // The stored text marks its line ends in its own way, so its size need not match the bytes
    // read; the bounds leave room around 10000 but would show both an uncut and a lost text.
    const OogsLong size = TextObjTextSize(now.back(), 0);
    EXPECT_GT(size, 9000);
    EXPECT_LE(size, 10100);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
}

// A text file written on Linux ends its lines with LF alone: in the page view
// each line stays a line of its own, as those of a CR LF file do.
TEST_F(FileImport, LinuxTextKeepsItsLines) {
  Run({[&] {
    PresInst* p = Active();
    std::vector<std::string> texts;
    for (const char* name : {"unix.txt", "dos.txt"}) {
      const std::string body = name[0] == 'u' ? "First line\nSecond line\nThird\n" : "First line\r\nSecond line\r\nThird\r\n";
      EXPECT_EQ(ImportFile(p, Write(name, Bytes(body)).c_str(), ""), IMPORT_TEXT);
      std::vector<char> text(256);
      // The object just imported is the last one; the buffer of 256 is ample for these three short
      // lines.
      TextObjGetText(Objects(p->currentPage).back(), text.data(), 0);
      texts.emplace_back(text.data());
    }
    EXPECT_EQ(texts[0], texts[1]);
    // Equality alone would also hold if both texts had lost their line ends, so the mark stored
    // right after the first line is looked for too.
    EXPECT_NE(texts[0].find("First line<"), std::string::npos) << texts[0];
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
}

// The child: opens the presentation named on its command line and writes its
// first page's pixels where the parent said.
TEST_F(FileImport, ChildRendersTheFileItOpened) {
  // In an ordinary run of all tests the variable is not set and this test skips itself; only the
  // parent's command line sets it.
  const char* out = std::getenv("TAV_IMPORT_CHILD");
  if (out == nullptr) GTEST_SKIP() << "run by PicturesSurviveSaveAndAFreshOpen";
  const char* file = std::getenv("TAV_IMPORT_FILE");
  ASSERT_NE(file, nullptr);
  Run({[&] {
         PresInst* p = Active();
         ASSERT_NE(p, nullptr);
         const std::vector<uint32_t> pixels = Render(p);
         // Raw pixels in the machine's own byte order, 320 * 240 * 4 = 307200 bytes. The temporary
         // stream is closed at the end of the statement, so the file is complete before the
         // program quits.
         std::ofstream(out, std::ios::binary)
             .write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 4));
         PostMessage(App().frame, WM_CLOSE, 0, 0);
       }},
      file);
}

// Works in two passes: a single run of the program imports, renders and saves every picture, and
// then a fresh process per saved file renders it again for a comparison pixel by pixel.
TEST_F(FileImport, PicturesSurviveSaveAndAFreshOpen) {
  const std::string corpus = "/work/shared/corpus/images/good";
  std::vector<std::string> pictures;
  for (const auto& e : std::filesystem::directory_iterator(corpus)) {
    const std::string name = e.path().filename().string();
    // The length test keeps substr within the name. PNG files in the folder are left out.
    if (name.size() > 4 && name.substr(name.size() - 4) != ".png") pictures.push_back(name);
  }
  // The directory iterator promises no order; sorting makes every run take the pictures in the
  // same one.
  std::sort(pictures.begin(), pictures.end());
  ASSERT_FALSE(pictures.empty());
  struct Picture {
    std::string name, saved;
    bool importable = false;
    // Stays -1 when the step that counts was never reached, which fails the checks below; 0 means
    // that nothing landed on the page.
    int images = -1;
    bool refused = false;
    std::vector<uint32_t> before;
  };
  std::vector<Picture> all;
  for (const std::string& name : pictures) {
    std::filesystem::copy_file(corpus + "/" + name, dir + "/" + name, std::filesystem::copy_options::overwrite_existing);
    std::string ext = name.substr(name.rfind('.') + 1);
    for (char& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    Picture pic;
    pic.name = name;
    pic.importable = ext == "BMP" || ext == "TIF" || ext == "PCX";
    // The old extension becomes part of the saved name, so pictures that differ only in their
    // extension do not overwrite each other: pal1.bmp is saved as pal1_BMP.pre.
    pic.saved = dir + "/" + name.substr(0, name.rfind('.')) + "_" + ext + ".pre";
    all.push_back(pic);
  }
  // Each picture imported into a new presentation, which is saved and closed.
  std::vector<Step> steps;
  // The steps keep references to the elements of this vector and run later, so it was filled in a
  // loop of its own and must not grow from here on.
  for (Picture& pic : all) {
    steps.push_back([&] { Command(CMD_FILE_IMPORT); });
    steps.push_back([&] { Answer("File Import", dos + "\\" + pic.name); });
    steps.push_back([&] {
      // A refused picture leaves its message on the screen; it is noted and closed here so that
      // the following steps can go on.
      if (HWND box = DialogTitled("Error")) {
        pic.refused = true;
        SendMessage(box, WM_COMMAND, IDOK, 0);
      }
      PresInst* p = Active();
      ASSERT_NE(p, nullptr);
      pic.images = 0;
      for (OogsObject* o : Objects(p->currentPage)) pic.images += OogsGetType(o) == OOGS_IMAGE;
      // Drawn before the save, as the picture that the fresh process has to reproduce.
      pic.before = Render(p);
      // Brings up File Save As, which the next step answers. A refused picture is saved as well,
      // so the list of steps needs no branch.
      Command(66);
    });
    steps.push_back([&] { Answer("File Save As", filetest::DosPath(pic.saved)); });
    steps.push_back([&] { Command(64); });
    steps.push_back([&] { Command(61); });
  }
  steps.push_back([&] { PostMessage(App().frame, WM_CLOSE, 0, 0); });
  Run(steps);
  int landed = 0;
  // Without a minimum the loop below could pass with every picture refused, since a refusal is
  // accepted there.
  for (const Picture& pic : all) landed += pic.images == 1;
  EXPECT_GE(landed, 8);  // BMP, TIF and PCX pictures of 1, 4 and 8 bits
  for (Picture& pic : all) {
    SCOPED_TRACE(pic.name);
    if (!pic.importable) {
      // Targa pictures are no kind File Import takes: refused with its message.
      EXPECT_EQ(pic.images, 0);
      EXPECT_TRUE(pic.refused);
      continue;
    }
    if (pic.images == 0) {
      // The readers refuse some depths (24-bit) with their message; nothing lands.
      EXPECT_TRUE(pic.refused);
      continue;
    }
    EXPECT_EQ(pic.images, 1);
    ASSERT_TRUE(std::filesystem::exists(pic.saved));
    const std::string pixelsFile = dir + "/pixels.raw";
    // Removes the pixels of the picture before; if the child writes nothing, ReadAll gives an
    // empty vector and the size check fails instead of comparing old pixels.
    std::filesystem::remove(pixelsFile);
    // Starts this same test binary again with only the child test selected and its output dropped.
    // The process id is spelled out because /proc/self would name the program that the shell is
    // running.
    const std::string command = "TAV_IMPORT_CHILD='" + pixelsFile + "' TAV_IMPORT_FILE='" +
                                filetest::DosPath(pic.saved) + "' '/proc/" + std::to_string(getpid()) +
                                "/exe' --gtest_filter=FileImport.ChildRendersTheFileItOpened > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<uint8_t> raw = filetest::ReadAll(pixelsFile);
    ASSERT_EQ(raw.size(), pic.before.size() * 4);
    std::vector<uint32_t> after(pic.before.size());
    std::memcpy(after.data(), raw.data(), raw.size());
    // Two blank pages would also be equal, so ink is counted besides differences. The mask drops
    // the top byte, which holds no colour.
    size_t differ = 0, inked = 0;
    for (size_t i = 0; i < after.size(); ++i) {
      differ += pic.before[i] != after[i];
      inked += (pic.before[i] & 0xFFFFFF) != 0xFFFFFF;
    }
    EXPECT_GT(inked, 100u);  // the picture shows
    EXPECT_EQ(differ, 0u);
  }
}

TEST_F(FileImport, TextAndDrawingsThroughTheDialog) {
  const std::string text = Write("notes.txt", Bytes("First line\r\nSecond line\r\n"));
  // Object counts noted by the steps and compared after Run, so each import is seen to add exactly
  // one object.
  size_t afterText = 0, afterDrawing = 0, start = 0;
  uint8_t lastType = 0;
  Run({
      [&] {
        PresInst* p = Active();
        start = Objects(p->currentPage).size();
        // A drawing made here, to import back.
        RectStyle s{};
        OogsDefaultStyle(p->view, &s);
        // Top 5000 lies above bottom 2000 because page coordinates grow upwards; the rectangle is
        // 3000 units each way.
        RECT r{1000, 5000, 4000, 2000};
        RectCreate(p->currentContext, &r, &s);
        ASSERT_EQ(DosDrwExport(p, (dos + "\\BOX.DRW").c_str(), p->currentPage), 1);
        // The exported rectangle is taken off the page again, so the one found at the end can only
        // come from the file, and the count is back at start.
        GPageRemoveObject(p->currentPage, Objects(p->currentPage).back());
        Command(CMD_FILE_IMPORT);
      },
      [&] { Answer("File Import", text); },
      [&] {
        afterText = Objects(Active()->currentPage).size();
        Command(CMD_FILE_IMPORT);
      },
      [&] { Answer("File Import", dos + "\\box.drw"); },
      [&] {
        // An error box would stay open in front of the closing program; the test judges the import
        // by the objects on the page.
        DismissError();
        const std::vector<OogsObject*> now = Objects(Active()->currentPage);
        afterDrawing = now.size();
        if (!now.empty()) lastType = OogsGetType(now.back());
        // The dialog starts from the file last imported.
        EXPECT_NE(std::string(Active()->importFileName).find("BOX.DRW"), std::string::npos);
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  EXPECT_EQ(afterText, start + 1);
  EXPECT_EQ(afterDrawing, start + 2);
  EXPECT_EQ(lastType, OOGS_RECT);
}

// Error boxes recorded by message number instead of shown.
std::vector<uint16_t> g_shown;
int ShownText(uint16_t, char* buffer, int size) { return std::snprintf(buffer, static_cast<size_t>(size), "box"); }
// Notes the message number and returns at once, so no box waits for an answer while the import is
// running.
int ShownBox(HWND, uint16_t, uint16_t id, const char*) {
  g_shown.push_back(id);
  return 1;
}
int ShownPlain(HWND, const char*, const char*) { return 1; }
void ShownBeep() {}
HWND ShownFrame() { return 0; }
uint32_t IgnoreLink(UINT, void*, uint16_t, const void*) { return 0; }

TEST_F(FileImport, TheReadersErrorWaitsForTheImportPastTheLinkUpdate) {
  Run({[&] {
    PresInst* p = Active();
    // Only a pointer to the hooks is handed over, so they are static and stay valid until they are
    // taken out again.
    static const ErrShowHooks hooks{ShownText, ShownBox, ShownPlain, ShownBeep, ShownFrame};
    ErrSetShowHooks(&hooks);
    g_shown.clear();
    // A link to a server that is not running: the update after the import reports it.
    TlmLink* link = TlmCreateLink(p->hwndPres, 1, "<<Absent|Doc>>X", IgnoreLink, nullptr);
    ASSERT_NE(link, nullptr);
    ErrClear();
    EXPECT_EQ(ImportFile(p, Write("empty.wk1", {}).c_str(), ""), IMPORT_WORKSHEET);
    // Exactly one entry: the update has neither shown the reader's error nor, as the next check
    // proves, removed it from the list.
    EXPECT_EQ(g_shown, std::vector<uint16_t>{TLM_ERR_SERVER}) << "the link update shows only its own";
    EXPECT_EQ(filetest::NewestError(), 9341u) << "the reader's error is left for the command";
    ErrShow();
    EXPECT_EQ(g_shown, (std::vector<uint16_t>{TLM_ERR_SERVER, 9341}));
    TlmTerminateLink(link);
    // Left in place, the hooks would swallow the error boxes that other tests look for by caption.
    ErrSetShowHooks(nullptr);
    ErrClear();
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
}

TEST_F(FileImport, ExportDialogTakesANameAndAKind) {
  FileTypeList types{};
  // The position in this list is the kind the dialog returns, so PFL is 2.
  const char* exts[] = {"CGM", "DRW", "PFL"};
  for (int i = 0; i < 3; ++i) {
    std::snprintf(types.ext[i], sizeof types.ext[i], "%s", exts[i]);
    std::snprintf(types.desc[i], sizeof types.desc[i], "%s file", exts[i]);
  }
  std::string chosen;
  uint16_t kind = 0;
  // Both start as the opposite of what is expected, so the test fails if the dialog step never
  // runs.
  bool optionsOn = true, optionsOnForPfl = false;
  Run({[&] {
         IOSetCurDir(dos.c_str());
         char path[IO_PATH_SIZE] = "";
         // FileDlgExport does not return until its dialog is closed, so the step that answers it
         // has to be queued before the call.
         SetIdleScript({[&] {
                          HWND box = DialogTitled("File Export");
                          ASSERT_NE(box, 0);
                          optionsOn = IsWindowEnabled(GetDlgItem(box, 394));
                          SendDlgItemMessage(box, 398, CB_SETCURSEL, 2, 0);
                          // CB_SETCURSEL does not notify the parent, so the selection change is
                          // sent by hand, in the 16-bit layout: control id in wParam, window
                          // handle and notification code in lParam.
                          SendMessage(box, WM_COMMAND, 398, MAKELPARAM(GetDlgItem(box, 398), CBN_SELCHANGE));
                          optionsOnForPfl = IsWindowEnabled(GetDlgItem(box, 394));
                          SetDlgItemText(box, 204, "REPORT");
                          SendMessage(box, WM_COMMAND, IDOK, 0);
                        }});
         kind = 0;
         if (FileDlgExport(3, &types, 2, [](HWND, uintptr_t) {}, 0, path, &kind) == 0) chosen = path;
         PostMessage(App().frame, WM_CLOSE, 0, 0);
       }});
  EXPECT_FALSE(optionsOn);
  EXPECT_TRUE(optionsOnForPfl);
  EXPECT_EQ(kind, 2);
  // A name without extension takes the kind's.
  EXPECT_NE(chosen.find("REPORT.PFL"), std::string::npos) << chosen;
}

TEST_F(FileImport, ListFilesPicksAFileOrAFolder) {
  Write("a.sym", Bytes("x"));
  Write("b.sym", Bytes("y"));
  Write("c.pre", Bytes("z"));
  std::filesystem::create_directories(dir + "/sub");
  std::vector<std::string> listed;
  std::string file, folder, current;
  int pickedFile = 0, pickedFolder = 0;
  Run({[&] {
    IOSetCurDir(dos.c_str());
    char path[IO_PATH_SIZE] = "";
    SetIdleScript({[&] {
      HWND box = DialogTitled("Pick a library");
      ASSERT_NE(box, 0);
      // Control 214 lists the files; c.pre and the folder sub must not turn up in it.
      const LRESULT n = SendDlgItemMessage(box, 214, LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < n; ++i) {
        char item[64] = "";
        SendDlgItemMessage(box, 214, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        listed.push_back(item);
      }
      SetDlgItemText(box, 204, "b.sym");
      SendMessage(box, WM_COMMAND, IDOK, 0);
    }});
    // The fourth argument is 1 to pick a file and 0, in the second call, to pick a folder.
    pickedFile = DrwFileDialog("SYM", "Symbol Library (SYM)", "Pick a library", 1, 0, path);
    file = path;
    SetIdleScript({[&] {
      HWND box = DialogTitled("Pick a folder");
      ASSERT_NE(box, 0);
      SetDlgItemText(box, 204, "sub");
      SendMessage(box, WM_COMMAND, IDOK, 0);
    }});
    // The buffer still holds the file chosen first, which would otherwise be the second dialog's
    // starting text or be mistaken for its result.
    path[0] = 0;
    pickedFolder = DrwFileDialog("SYM", "Symbol Library (SYM)", "Pick a folder", 0, 0, path);
    folder = path;
    char now[IO_PATH_SIZE] = "";
    IOGetCurDir(now, 255);
    current = IOUpperCase(now);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(listed, (std::vector<std::string>{"a.sym", "b.sym"}));
  EXPECT_EQ(pickedFile, 1);
  EXPECT_NE(file.find("B.SYM"), std::string::npos) << file;
  EXPECT_EQ(pickedFolder, 1);
  EXPECT_NE(folder.find("SUB"), std::string::npos) << folder;
  EXPECT_NE(current.find("SUB"), std::string::npos) << current;  // the chosen folder became the current one
}

}  // namespace
