// The palette dialogs as a user works them: Choose Palette lists the palette
// files and the chosen one colours every page, undone in one step; Preview then
// Cancel gives the old palette back; Edit Palette changes the library colour a
// palette colour uses, and Edit Library edits a library colour (its fields kept
// within 0 to 255) and its name; a palette saved under a name without extension
// becomes a PAL file.
#include "edit/paldlg.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/tavcolmn.h"
#include "edit/palette.h"
#include "files/drwfile.h"
#include "files/iofile.h"
#include "pres/pagebmp.h"
#include "pres/presfile.h"
#include "tests/edit/edit_fixture.h"

namespace {

using namespace edit_test;

class PalDlgTest : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/paldlg";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  std::string dir;
};

// The newest of the palette dialogs open (a colour control's open grid may be the active window).
HWND Dialog() {
  for (const char* caption : {"Style Edit Palette Save", "Style Edit Palette Edit Library", "Style Edit Palette",
                              "Style Choose Palette"})
    if (HWND w = FindWindow(nullptr, caption); w != 0) return w;
  return GetActiveWindow();
}
void Press(int id) {
  SendMessage(Dialog(), WM_COMMAND, static_cast<WPARAM>(id), 0);
}
void Choose(int control, int value) {
  SendMessage(Dialog(), WM_COMMAND, static_cast<WPARAM>(control), MAKELPARAM(value, 0));
}

// A palette file whose first colour is pure red, in the current folder.
void WriteRedPalette(const std::string& path) {
  PresInst* p = Pres();
  PaletteInfo* info = PalInfo(p);
  const uint16_t kept = info->set.colourIndex[0];
  info->set.colourIndex[0] = 113;
  PalUpdateColours(p, info);
  ASSERT_EQ(DrwWriteNamedFile(p, path.c_str(), DRW_PALETTE), 1);
  info->set.colourIndex[0] = kept;
  PalUpdateColours(p, info);
}

TEST_F(PalDlgTest, ChoosePaletteColoursThePagesAndUndoes) {
  COLORREF chosen = 0, undone = 0;
  int listed = 0;
  Run({[&] {
         WriteRedPalette(Dos("red.pal"));
         IOSetCurDir(Dos("").c_str());
         GPage* page = Page();
         Rect(1000, 6000, 3000, 4000, 0, 0);
         PageBmpUpdate(page, 0);
         PostMessage(Frame().activePres, WM_COMMAND, CMD_CHOOSE_PALETTE, 0);
       },
       [&] {
         HWND list = GetDlgItem(Dialog(), 7);
         listed = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
         const LRESULT at = SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("red.pal"));
         SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
         SendMessage(Dialog(), WM_COMMAND, 7, MAKELPARAM(list, LBN_SELCHANGE));
         Press(IDOK);
       },
       [&] {
         chosen = PalColor(Pres(), 0);
         int16_t has = 1;
         PageBmpQuery(Page(), &has, nullptr);
         EXPECT_EQ(has, 0) << "every page image is made again";
         Undo();
         undone = PalColor(Pres(), 0);
         PostMessage(App().frame, WM_CLOSE, 0, 0);
       }});
  EXPECT_GE(listed, 1);
  EXPECT_EQ(chosen, RGB(255, 0, 0));
  EXPECT_EQ(undone, RGB(96, 49, 129));
}

TEST_F(PalDlgTest, PreviewThenCancelGivesTheOldPaletteBack) {
  COLORREF previewed = 0, after = 0;
  uint16_t undoTop = 1;
  Run({[&] { PostMessage(Frame().activePres, WM_COMMAND, CMD_EDIT_PALETTE, 0); },
       [&] {
         Choose(33, 3);               // palette colour 3 ("red")
         Choose(11, 18 + 88);          // becomes flag blue
         Press(13);                    // Preview
         previewed = PalColor(Pres(), 3);
         Press(IDCANCEL);
       },
       [&] {
         after = PalColor(Pres(), 3);
         undoTop = UndoPeekCommand(Pres());
         PostMessage(App().frame, WM_CLOSE, 0, 0);
       }});
  EXPECT_EQ(previewed, RGB(0, 0, 255));
  EXPECT_EQ(after, RGB(255, 0, 0));
  EXPECT_NE(undoTop, CMD_CHOOSE_PALETTE) << "a cancelled dialog leaves no undo step";
}

// OK while the "Modify color" grid is open (its own loop running inside the
// dialog's) closes the grid and ends the dialog as OK: the edit is kept, in one
// undo step.
TEST_F(PalDlgTest, OkWhileTheModifyGridIsOpenKeepsTheEdit) {
  COLORREF kept = 0;
  uint16_t undoTop = 0;
  bool gridWasOpen = false;
  Run({[&] { PostMessage(Frame().activePres, WM_COMMAND, CMD_EDIT_PALETTE, 0); },
       [&] {
         Choose(33, 3);        // palette colour 3 ("red")
         Choose(11, 18 + 88);  // becomes flag blue
         PostMessage(GetDlgItem(Dialog(), 11), CM_OPEN, 0, 0);
       },
       [&] {
         gridWasOpen = GetCapture() != 0 && GetCapture() != GetDlgItem(Dialog(), 11);
         Press(IDOK);
       },
       [&] {
         kept = PalColor(Pres(), 3);
         undoTop = UndoPeekCommand(Pres());
         PostMessage(App().frame, WM_CLOSE, 0, 0);
       }});
  EXPECT_TRUE(gridWasOpen);
  EXPECT_EQ(kept, RGB(0, 0, 255));
  EXPECT_EQ(undoTop, CMD_EDIT_PALETTE);
}

TEST_F(PalDlgTest, EditLibraryColourAndNameThenSave) {
  COLORREF edited = 0;
  std::string name;
  COLORREF undone = 0;
  bool saved = false;
  Run({[&] {
         IOSetCurDir(Dos("").c_str());
         PostMessage(Frame().activePres, WM_COMMAND, CMD_EDIT_PALETTE, 0);
       },
       [&] { PostMessage(Dialog(), WM_COMMAND, 22, 0); },  // Edit Library...
       [&] {
         HWND lib = Dialog();
         SendMessage(lib, WM_COMMAND, 34, MAKELPARAM(113, 0));  // library colour 113, the palette's red
         SetDlgItemText(lib, 15, "my red");
         SetDlgItemText(lib, 16, "300");  // kept within 0 to 255
         SetDlgItemText(lib, 17, "10");
         SetDlgItemText(lib, 18, "20");
         // As typing does, the field tells its dialog it changed.
         SendMessage(lib, WM_COMMAND, 18, MAKELPARAM(GetDlgItem(lib, 18), EN_CHANGE));
         SendMessage(lib, WM_COMMAND, IDOK, 0);
       },
       [&] { PostMessage(Dialog(), WM_COMMAND, 24, 0); },  // Save...
       [&] {
         SetDlgItemText(Dialog(), 7, "mine");
         SendMessage(Dialog(), WM_COMMAND, IDOK, 0);
       },
       [&] {
         saved = std::filesystem::exists(dir + "/MINE.PAL") || std::filesystem::exists(dir + "/mine.PAL") ||
                 std::filesystem::exists(dir + "/mine.pal");
         Press(IDOK);
       },
       [&] {
         edited = PalColor(Pres(), 3);
         name = PalInfo(Pres())->colourNames[3];
         Undo();
         undone = PalColor(Pres(), 3);
         PostMessage(App().frame, WM_CLOSE, 0, 0);
       }});
  EXPECT_EQ(edited, RGB(255, 10, 20));
  EXPECT_EQ(name, "my red");
  EXPECT_EQ(undone, RGB(255, 0, 0));
  EXPECT_TRUE(saved);
}

}  // namespace
