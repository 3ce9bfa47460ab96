// The prerelease options dialog: check boxes set from the presentation's option
// words on opening, read back on OK only, and only for controls that exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/prefs.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// Low byte first, whatever the host's byte order: 200 becomes C8 00. Negative values keep their
// low 16 bits.
void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
// Low word first, so the four bytes are little-endian as a whole.
void Put32(std::vector<uint8_t>& b, DWORD v) {
  Put16(b, static_cast<int>(v & 0xFFFF));
  Put16(b, static_cast<int>(v >> 16));
}
// The terminator is part of the format: an empty string still takes one zero byte.
void PutStr(std::vector<uint8_t>& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// Dialog 524 as the resource library lays it out: check boxes 7-10 and 27-34, OK, Cancel.
std::vector<uint8_t> PrereleaseTemplate() {
  struct Box {
    int id;
    const char* text;
  };
  const Box boxes[] = {{7, "Show coordinates in pixels"},   {8, "Save with OS/2 Charts"},
                       {9, "(Unused)"},                     {10, "(Unused)"},
                       {27, "Paste Tavenor object format"}, {28, "Paste Tavenor text format"},
                       {29, "Paste metafile format"},       {30, "Paste bitmap format"},
                       {31, "Paste text format"},           {32, "Copy metafile format"},
                       {33, "Copy bitmap format"},          {34, "Copy text format"}};
  std::vector<uint8_t> b;
  // Fields are appended without padding in the order a 16-bit dialog template has them. A field
  // left out or of the wrong size would shift what is read after it.
  Put32(b, WS_POPUP | WS_CAPTION | DS_MODALFRAME);
  // Twelve boxes and two buttons, 14 in all; the count has to match the items appended below.
  b.push_back(static_cast<uint8_t>(std::size(boxes) + 2));
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 200);
  Put16(b, 200);
  // No menu and no class of its own, so both strings are empty; the caption follows.
  PutStr(b, "");
  PutStr(b, "");
  PutStr(b, "Prerelease Options");
  int y = 4;
  // Appends one control of 150 by 10 dialog units. The position comes before the size, and the id
  // before the style.
  auto item = [&b](int x, int yy, int id, DWORD style, const char* text) {
    Put16(b, x);
    Put16(b, yy);
    Put16(b, 150);
    Put16(b, 10);
    Put16(b, id);
    Put32(b, WS_CHILD | WS_VISIBLE | style);
    b.push_back(0x80);  // BUTTON
    PutStr(b, text);
    // No creation data follows the text.
    b.push_back(0);
  };
  for (const Box& box : boxes) {
    // Not an automatic check box, so a click alone does not change its state. With 12 units for
    // each row the buttons land at 4 + 12 * 12 = 148, inside the height of 200.
    item(4, y, box.id, BS_CHECKBOX, box.text);
    y += 12;
  }
  item(4, y, IDOK, BS_DEFPUSHBUTTON, "OK");
  item(60, y, IDCANCEL, BS_PUSHBUTTON, "Cancel");
  return b;
}

// Word i belongs to the check box with id i + 7, so box 7 is word 0 and box 34 is word 27. Boxes
// 11 to 26 do not exist, yet their words 4 to 19 do.
struct Pres {
  int16_t options[PRERELEASE_WORDS];
};

class Prerelease : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless(640, 480);
    UserSetupHooks h{};
    h.prereleaseWords = [](void* p) { return static_cast<Pres*>(p)->options; };
    UserSetupSetHooks(&h);
    tpl_ = PrereleaseTemplate();
    // Sets words 0, 3, 6 and so on, which turns on boxes 7, 10, 28, 31 and 34. Words without a
    // box, such as 6 and 9, are also 1, so a dialog that stored 0 for a missing box would be
    // noticed.
    for (int i = 0; i < PRERELEASE_WORDS; ++i) pres_.options[i] = static_cast<int16_t>(i % 3 == 0 ? 1 : 0);
  }
  void TearDown() override { UserSetupSetHooks(nullptr); }

  // Opens the dialog without a modal loop, so a test can set boxes and send commands directly. The
  // words reach the dialog procedure through the creation parameter; the caller destroys the
  // window.
  HWND Open() {
    HWND dlg = CreateDialogIndirectSized(0, tpl_.data(), tpl_.size(), 0, PrereleaseDlgProc,
                                         reinterpret_cast<LPARAM>(&pres_));
    EXPECT_NE(dlg, 0);
    return dlg;
  }

  std::vector<uint8_t> tpl_;
  Pres pres_{};
};

TEST_F(Prerelease, OpeningSetsTheBoxesFromTheWords) {
  HWND dlg = Open();
  for (int id : {7, 8, 9, 10, 27, 28, 29, 30, 31, 32, 33, 34})
    EXPECT_EQ(IsDlgButtonChecked(dlg, id), pres_.options[id - 7] != 0 ? 1u : 0u) << id;
  DestroyWindow(dlg);
}

TEST_F(Prerelease, OkStoresTheExistingBoxesOnly) {
  HWND dlg = Open();
  Pres before = pres_;
  CheckDlgButton(dlg, 7, BST_UNCHECKED);  // was 1
  CheckDlgButton(dlg, 8, BST_CHECKED);    // was 0
  // Word 27 is already 1, so this box is stored with the value it had.
  CheckDlgButton(dlg, 34, BST_CHECKED);
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  Pres expect = before;
  expect.options[0] = 0;
  expect.options[1] = 1;
  expect.options[27] = 1;
  // Compares the whole array, so the words without a box are checked for being left alone too.
  for (int i = 0; i < PRERELEASE_WORDS; ++i) EXPECT_EQ(pres_.options[i], expect.options[i]) << "word " << i;
  DestroyWindow(dlg);
}

TEST_F(Prerelease, CancelStoresNothing) {
  HWND dlg = Open();
  Pres before = pres_;
  // Also runs over ids 11 to 26, for which the dialog has no control.
  for (int id = 7; id <= 34; ++id) CheckDlgButton(dlg, id, BST_CHECKED);
  SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  for (int i = 0; i < PRERELEASE_WORDS; ++i) EXPECT_EQ(pres_.options[i], before.options[i]) << "word " << i;
  DestroyWindow(dlg);
}

TEST_F(Prerelease, ModalRunEndsWithOneForOk) {
  // Lets the real procedure set up the dialog and then queues the OK. The command is posted, not
  // sent, so it is handled by the modal loop once WM_INITDIALOG is over.
  struct Answer {
    static BOOL Proc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
      BOOL r = PrereleaseDlgProc(dlg, msg, w, l);
      if (msg == WM_INITDIALOG) PostMessage(dlg, WM_COMMAND, IDOK, 0);
      return r;
    }
  };
  int result = DialogBoxIndirectSized(0, tpl_.data(), tpl_.size(), 0, Answer::Proc, reinterpret_cast<LPARAM>(&pres_));
  EXPECT_EQ(result, 1);
  // The same with Cancel, which has to end the run with 0.
  struct Cancel {
    static BOOL Proc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
      BOOL r = PrereleaseDlgProc(dlg, msg, w, l);
      if (msg == WM_INITDIALOG) PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
      return r;
    }
  };
  EXPECT_EQ(DialogBoxIndirectSized(0, tpl_.data(), tpl_.size(), 0, Cancel::Proc, reinterpret_cast<LPARAM>(&pres_)), 0);
}

TEST_F(Prerelease, WithoutPresentationWordsTheDialogStillRuns) {
  // Now no hook can supply the words, so opening has nothing to show and OK nowhere to store; both
  // must get by without them.
  UserSetupSetHooks(nullptr);
  HWND dlg = Open();
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  DestroyWindow(dlg);
}

}  // namespace
