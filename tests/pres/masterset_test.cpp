// Style Choose Looksheet Set: the chooser lists the set files of the template
// folder, previews their Looksheets two at a time and switches the set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/cmd.h"
#include "app/err.h"
#include "app/prefs.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "files/drwfile.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/masterset.h"
#include "pres/outdev.h"
#include "pres/pres.h"
#include "pres/presfile.h"
#include "win/test_dialog.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

// Gives the id of the error logged last, or 0 when there is none. The first ErrCount call only
// asks for the count n; the entry is then read at index n - 1.
DWORD NewestError() {
  const int n = ErrCount(0, nullptr, nullptr);
  DWORD id = 0;
  if (n > 0) ErrCount(n - 1, nullptr, &id);
  return id;
}

// Each test starts headless with an empty "sets" folder and an empty message box log.
// WithPresentation supplies a live presentation, MakeSet writes set files from it, and Dialog,
// Pick and Chooser work on the open chooser, so they are of use only from an idle step that runs
// while it is up.
class MasterSet : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/sets";
    // The folder is the same for each test, so files left by an earlier one would be listed too
    // and upset the exact count of names.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ClearMessageBoxLog();
  }
  void TearDown() override {
    PresResetForTest();
    ClearMessageBoxAnswers();
  }
  // Runs body from an idle step inside WinMain, where the presentation window exists. A failed
  // ASSERT in the lambda leaves only the lambda, so the ran flag is what shows afterwards that
  // body was reached.
  void WithPresentation(const std::function<void(PresInst*)>& body) {
    bool ran = false;
    SetIdleScript({[&] {
      PresInst* p = PresFromWindow(Frame().activePres);
      ASSERT_NE(p, nullptr);
      ran = true;
      body(p);
    }});
    std::string line;
    EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
    EXPECT_TRUE(ran);
  }
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + (name.empty() ? "" : "/" + name);
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  // Saves a set of `count` Looksheets named L1..Ln, each with one rectangle.
  void MakeSet(PresInst* p, const std::string& name, int count) {
    while (GPageListCount(p->masters) > 1) GPageListUnlink(GPageListNth(p->masters, 2));
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    for (int i = 1; i <= count; ++i) {
      // The list was cut down to one Looksheet above, so the first is reused and only the later
      // ones are created and inserted at their 1-based place.
      GPage* m = i == 1 ? GPageListNth(p->masters, 1) : GPageCreate(p, "x");
      if (i > 1) ASSERT_TRUE(GPageListInsert(p->masters, i, m));
      std::snprintf(m->name, sizeof m->name, "L%d", i);
      // The rectangle moves right by 500 for each Looksheet, so L3 has one from 1500 to 3500. Top
      // is the larger number because y runs up the page.
      RECT r{static_cast<int16_t>(500 * i), 5000, static_cast<int16_t>(500 * i + 2000), 2000};
      ASSERT_NE(RectCreate(m->context, &r, &style), nullptr);
    }
    ASSERT_EQ(DrwWriteNamedFile(p, Dos(name).c_str(), DrwSaveFlags(DRW_KIND_MAS)), 1) << name;
  }
  HWND Dialog() {
    for (const WindowInfo& w : WindowTree())
      if (w.title == "Style Choose Looksheet Set") return w.hwnd;
    return 0;
  }
  // Selects by the start of the name, ignoring case, searching from the top of the list. A missing
  // name fails the test but returns only from Pick, so the caller's step goes on.
  void Pick(const char* name) {
    HWND d = Dialog();
    LRESULT i = SendDlgItemMessage(d, 7, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    ASSERT_GE(i, 0) << name;
    SendDlgItemMessage(d, 7, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    // LB_SETCURSEL does not notify the parent, so the selection change is sent by hand; the dialog
    // would otherwise not hear of the new choice.
    SendMessage(d, WM_COMMAND, 7, MAKELONG(GetDlgItem(d, 7), LBN_SELCHANGE));
  }
  MasterSetChooser* Chooser() { return static_cast<MasterSetChooser*>(DlgData(Dialog())); }
  std::string dir;
};

TEST_F(MasterSet, ListsTheSetsPagesThroughTheirLooksheetsAndSwitches) {
  WithPresentation([&](PresInst* p) {
    MakeSet(p, "two.mas", 2);
    MakeSet(p, "five.mas", 5);
    while (GPageListCount(p->masters) > 1) GPageListUnlink(GPageListNth(p->masters, 2));
    PrefSetString(PREF_TEMPLATE_DIR, Dos("").c_str());
    char before[IO_PATH_SIZE] = {};
    IOGetCurDir(before, sizeof before);

    // The starting values here and on the next line are the opposite of what is expected, so a
    // step that never ran cannot pass.
    int names = -1;
    bool twoScroll = true, fiveScroll = false;
    std::vector<int> firsts;
    uint32_t previewPixel = 0;
    // The script has to be in place before MasterSetChooseCmd, because its steps run while that
    // call has the dialog open. The second step ends the dialog with OK.
    SetIdleScript({
        [&] {
          HWND d = Dialog();
          ASSERT_NE(d, 0);
          names = static_cast<int>(SendDlgItemMessage(d, 7, LB_GETCOUNT, 0, 0));
          Pick("TWO.MAS");
          twoScroll = IsWindowEnabled(GetDlgItem(d, 19)) != 0;
          Pick("FIVE.MAS");
          fiveScroll = IsWindowEnabled(GetDlgItem(d, 19)) != 0;
          for (int i = 0; i < 3; ++i) {
            // Each page down moves by two: 2, then 4, and the third stays at 4 because L5 is alone
            // on the last page.
            SendMessage(d, WM_VSCROLL, SB_PAGEDOWN, MAKELONG(0, GetDlgItem(d, 19)));
            firsts.push_back(Chooser()->first);
          }
          // Position 3 falls inside a pair and is expected to come back as 2, the even start of
          // that pair.
          SendMessage(d, WM_VSCROLL, SB_THUMBPOSITION, MAKELONG(3, GetDlgItem(d, 19)));
          firsts.push_back(Chooser()->first);
          UpdateWindow(d);
        },
        [&] {
          HWND d = Dialog();
          // The left preview shows Looksheet 3's thumbnail: some pixel differs from the button face.
          RECT r{};
          GetClientRect(GetDlgItem(d, 5), &r);
          for (int y = 2; y < r.bottom - 14 && !previewPixel; y += 3)
            for (int x = 2; x < r.right - 2 && !previewPixel; x += 3) {
              uint32_t px = WindowPixel(GetDlgItem(d, 5), x, y);
              // Zero also means that nothing has been found yet, so black cannot count as a hit;
              // the first other colour that is not the button face ends both loops.
              if (px != 0xC0C0C0u && px != 0x000000u) previewPixel = px;
            }
          SendMessage(d, WM_COMMAND, IDOK, 0);
        },
    });
    MasterSetChooseCmd(p);
    // The steps hold references to locals of this body, so the script is emptied before they go
    // out of scope.
    SetIdleScript({});
    EXPECT_EQ(names, 2);
    EXPECT_FALSE(twoScroll) << "two Looksheets need no scrolling";
    EXPECT_TRUE(fiveScroll);
    EXPECT_EQ(firsts, (std::vector<int>{2, 4, 4, 2}));
    EXPECT_NE(previewPixel, 0u) << "a thumbnail is drawn";
    // The list was cut to one Looksheet before the dialog opened, so five can only come from the
    // chosen file.
    ASSERT_EQ(GPageListCount(p->masters), 5) << NewestError();
    EXPECT_STREQ(GPageListNth(p->masters, 5)->name, "L5");
    EXPECT_STRCASEEQ(p->lookSheetPath, "five.mas");
    char after[IO_PATH_SIZE] = {};
    IOGetCurDir(after, sizeof after);
    EXPECT_STREQ(after, before) << "the folder is given back";
  });
}

TEST_F(MasterSet, EditedLooksheetsAskAndNoKeepsThem) {
  WithPresentation([&](PresInst* p) {
    MakeSet(p, "five.mas", 5);
    while (GPageListCount(p->masters) > 1) GPageListUnlink(GPageListNth(p->masters, 2));
    PrefSetString(PREF_TEMPLATE_DIR, Dos("").c_str());
    PrefSetBits(PREF_SAVE_MODE, 0);
    UndoMasterEditCount(p, 3);
    // The pointer is kept as well as the count: a Looksheet replaced by another would still leave
    // a count of one.
    GPage* kept = GPageListNth(p->masters, 1);
    AnswerMessageBox("Switch Looksheet Set", IDNO);
    SetIdleScript({[&] {
      Pick("FIVE.MAS");
      SendMessage(Dialog(), WM_COMMAND, IDOK, 0);
    }});
    MasterSetChooseCmd(p);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_NE(MessageBoxLog()[0].text.find("The Looksheet pages have been edited"), std::string::npos);
    EXPECT_EQ(GPageListCount(p->masters), 1);
    EXPECT_EQ(GPageListNth(p->masters, 1), kept);
    EXPECT_TRUE(UndoMasterEdited(p));

    // Cancel changes nothing either; a file that is no set shows no previews.
    FILE* f = std::fopen((dir + "/junk.mas").c_str(), "wb");
    std::fputs("not a set", f);
    std::fclose(f);
    // Starts at -1 so that the 0 checked below must have been read from the chooser.
    int count = -1;
    SetIdleScript({[&] {
      Pick("JUNK.MAS");
      count = Chooser()->count;
      SendMessage(Dialog(), WM_COMMAND, IDCANCEL, 0);
    }});
    MasterSetChooseCmd(p);
    SetIdleScript({});
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GPageListCount(p->masters), 1);
  });
}

}  // namespace

namespace {

// Sets the choice and the orientation in force together, then refreshes so that the page sizes
// follow. 1 is portrait and 0 landscape.
void TurnPaper(PresInst* p, uint16_t portrait) {
  DevRec* d = Dev(p);
  d->orientationChoice = portrait;
  d->orientation = portrait;
  DevRefreshRepaint(p);
}

// The place of v between lo and hi as a fraction: 2500 between 0 and 10000 is 0.25. The cast
// prevents integer division, and hi must differ from lo.
double Across(int v, int lo, int hi) { return (v - lo) / static_cast<double>(hi - lo); }

// A set drawn on portrait paper, chosen for a landscape presentation: the
// presentation takes the set's page, and its own pages are fitted into it keeping
// each object's place on the page. Answering No to the question about pages that
// lose their Looksheet keeps the paper and the pages as they were.
TEST_F(MasterSet, ASetOfAnotherPageSizeRescalesThePages) {
  WithPresentation([&](PresInst* p) {
    ASSERT_NE(Dev(p), nullptr);
    TurnPaper(p, 1);
    ASSERT_LT(p->pageWidth, p->pageHeight) << "the printer turns";
    MakeSet(p, "tall.mas", 2);
    TurnPaper(p, 0);
    // A copy, because the switch changes p->pageFrame and the old frame is needed for the
    // comparison afterwards.
    const RECT wide = p->pageFrame;
    ASSERT_GT(wide.right - wide.left, wide.top - wide.bottom);
    // The presentation's Looksheets are named as the set's, so nothing is asked.
    GPage* page = GPageListNth(p->pages, 1);
    GPageSetMaster(page, GPageListNth(p->masters, 1));
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    RECT r{1000, 6000, 4000, 2000};
    OogsObject* rect = RectCreate(page->context, &r, &style);
    ASSERT_NE(rect, nullptr);
    RECT before{};
    OogsGetBox(rect, &before);

    std::string path = Dos("tall.mas");
    CmdArgs args;
    // args points into path, which must stay alive and unchanged for both commands below.
    args.object = path.data();
    ASSERT_NE(CmdExecuteWith(p, 1303, args), 0);
    EXPECT_EQ(Dev(p)->orientation, 1);
    EXPECT_LT(p->pageWidth, p->pageHeight);
    const RECT tall = p->pageFrame;
    EXPECT_EQ(tall.top - tall.bottom, 10000) << "the set's page space";
    EXPECT_LT(tall.right - tall.left, tall.top - tall.bottom);
    EXPECT_TRUE(OogsBoxEqual(&p->pageRect, &tall));
    RECT after{};
    OogsGetBox(rect, &after);
    // The wide frame fits the tall one across its whole width, centred.
    const double scale = (tall.right - tall.left) / static_cast<double>(wide.right - wide.left);
    // With a wide frame of 10000 by 7500 and a tall one of 7500 by 10000 starting at 0, the scale
    // is 0.75 and the fitted height 5625. The band then runs from 2187 to 7812.
    const int fittedBottom = tall.bottom + ((tall.top - tall.bottom) - static_cast<int>((wide.top - wide.bottom) * scale)) / 2;
    const int fittedTop = fittedBottom + static_cast<int>((wide.top - wide.bottom) * scale);
    EXPECT_NEAR(Across(after.left, tall.left, tall.right), Across(before.left, wide.left, wide.right), 0.01);
    EXPECT_NEAR(Across(after.right, tall.left, tall.right), Across(before.right, wide.left, wide.right), 0.01);
    // Heights are measured within the fitted band, not the whole tall page, which has empty strips
    // above and below it. The tolerance of 0.01 leaves room for rounding to whole units.
    EXPECT_NEAR(Across(after.top, fittedBottom, fittedTop), Across(before.top, wide.bottom, wide.top), 0.01);
    EXPECT_NEAR(Across(after.bottom, fittedBottom, fittedTop), Across(before.bottom, wide.bottom, wide.top), 0.01);

    // Back on wide paper with a Looksheet the set does not have: No keeps it all.
    TurnPaper(p, 0);
    // The set holds only L1 and L2, so a page using "Other" would lose its Looksheet, which brings
    // up the question.
    std::snprintf(GPageListNth(p->masters, 1)->name, GPAGE_NAME_SIZE, "%s", "Other");
    GPageSetMaster(page, GPageListNth(p->masters, 1));
    const RECT wideAgain = p->pageFrame;
    // Measured again, since the first switch has already rescaled the rectangle.
    OogsGetBox(rect, &before);
    AnswerMessageBox("Switch Looksheet Set", IDNO);
    EXPECT_EQ(CmdExecuteWith(p, 1303, args), 0);
    EXPECT_EQ(Dev(p)->orientation, 0);
    EXPECT_GT(p->pageWidth, p->pageHeight);
    EXPECT_TRUE(OogsBoxEqual(&p->pageFrame, &wideAgain));
    OogsGetBox(rect, &after);
    // Compared exactly this time: after No the rectangle may not have been rescaled at all, not
    // even by a rounding step.
    EXPECT_TRUE(OogsBoxEqual(&after, &before));
  });
}

}  // namespace
