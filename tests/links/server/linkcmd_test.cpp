// Edit > Link Options on linked pictures as a user meets them (the Mode, Update,
// Delete and Edit dialogs, all or the selected objects), and starting a link's
// server: which servers can be started, one that already runs, one that is missing.
#include "links/server/tlmcmd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/oogs.h"
#include "links/tlmlink.h"
#include "pres/gpage.h"
#include "pres/metaobj.h"
#include "pres/pclip.h"
#include "pres/pres.h"
#include "pres/sorter.h"
#include "win/test_dialog.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

// Runs each test inside the real program: a test hands Run a list of steps, and WinMain's message
// loop carries them out when it goes idle. Presentation and link state are reset both before and
// after a test, so nothing carries over to the next.
class LinkCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    TlmResetForTest();
    ErrClear();
  }
  void TearDown() override {
    PresResetForTest();
    TlmResetForTest();
  }
  // Appends a last step that posts WM_CLOSE to the frame, which lets WinMain return once the
  // script is through. Run blocks until then, so steps may capture the test's locals by reference.
  void Run(std::vector<Step> steps) {
    steps.push_back([] { PostMessage(App().frame, WM_CLOSE, 0, 0); });
    SetIdleScript(std::move(steps));
    // WinMain takes a writable LPSTR, so an empty std::string supplies the command line; data() on
    // it still points to a terminating null.
    std::string line;
    WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
};

PresInst* Active() { return PresFromWindow(Frame().activePres); }

// Matches only visible top-level windows whose title equals the caption exactly. It gives 0 if
// there is none, which the steps assert against before they touch a control.
HWND Dialog(const std::string& caption) {
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.title == caption) return w.hwnd;
  return 0;
}
bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) != 0; }
bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
void Press(HWND d, int id) { SendMessage(d, WM_COMMAND, id, 0); }
std::string Field(HWND d, int id) {
  char t[256] = "";
  GetDlgItemText(d, id, t, sizeof t);
  return t;
}

// Searches from the page's last object and returns the first metafile object it meets, or null. It
// doesn't test for a link; callers check that with LinkOf.
OogsObject* LinkedPicture(GPage* page) {
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (MfIsMetafile(o)) return o;
  return nullptr;
}

// Both object pointers belong to presentation b: picture lies on its current page, onMaster on its
// first master. They are borrowed and stay null until MakeScene fills them.
struct Scene {
  PresInst* a = nullptr;
  PresInst* b = nullptr;
  OogsObject* picture = nullptr;
  OogsObject* onMaster = nullptr;
};

// Presentation a's page "Figures" pasted with a link onto b's page and onto b's
// master page.
void MakeScene(Scene* s) {
  // Must be read before PRES_CREATE_NEW below, after which Active() returns the new presentation.
  s->a = Active();
  GPage* page = GPageListNth(s->a->pages, 1);
  // The name has to be set before the page is copied, because it becomes the item that the Edit
  // dialog later shows in field 103.
  std::snprintf(page->name, GPAGE_NAME_SIZE, "Figures");
  RectStyle style{};
  OogsDefaultStyle(s->a->view, &style);
  // The top (3000) is larger than the bottom (2000), so the box is 2000 wide and 1000 high with y
  // growing upwards.
  const RECT box{1000, 3000, 3000, 2000};
  RectCreate(page->context, &box, &style);
  CmdExecute(s->a, 1295, 0, PRES_VIEW_SORTER, 0, 0);
  PumpUntilIdle();
  SorterSelectPage(s->a, 1, 0);
  SendMessage(s->a->hwndPres, WM_COMMAND, 142, 0);
  SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
  PumpUntilIdle();
  s->b = Active();
  SendMessage(s->b->hwndPres, WM_COMMAND, 147, 0);
  PumpUntilIdle();
  s->picture = LinkedPicture(s->b->currentPage);
  GPage* master = GPageListNth(s->b->masters, 1);
  // The master's picture bypasses the clipboard commands: a metafile of the page is made directly
  // and pasted with a link text built by hand, "<<VXW|", then a's window title, then ">>Figures".
  HGLOBAL h = DrawClipCopyMetafile(page, 0);
  auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(h));
  char title[256] = "";
  GetWindowText(s->a->hwndPres, title, sizeof title);
  s->onMaster = MfPasteLink(s->b, master, mfp, (std::string("<<VXW|") + title + ">>Figures").c_str());
  // The metafile handle sits in the locked block, so it is deleted before the block is unlocked
  // and freed.
  DeleteMetaFile(mfp->hMF);
  GlobalUnlock(h);
  GlobalFree(h);
  PumpUntilIdle();
}

TlmLink* LinkOf(OogsObject* o) { return static_cast<TlmLink*>(MfGetLink(o)); }

// The steps nest. A command that opens a dialog doesn't return from SendMessage until the dialog
// closes, and the dialog's own idle loop runs the next step. The first step thus uses up the two
// Mode steps, and the fourth uses the Update, both Edit and the Delete steps, in the order of its
// commands. Adding or moving a command means moving its dialog step too.
TEST_F(LinkCommands, ModeUpdateEditAndDeleteThroughTheirDialogs) {
  Scene s;
  Run({
      [&] {
        MakeScene(&s);
        // A failed ASSERT leaves only this lambda; the later steps still run, and each checks for
        // its dialog itself.
        ASSERT_NE(s.picture, nullptr);
        ASSERT_NE(s.onMaster, nullptr);
        ASSERT_NE(LinkOf(s.picture), nullptr);
        ASSERT_NE(LinkOf(s.onMaster), nullptr);
        SendMessage(s.b->hwndPres, WM_COMMAND, 206, 0);  // Mode, the picture selected
        EXPECT_EQ(TlmQueryStatus(LinkOf(s.picture)) & TLM_AUTOMATIC, 0) << "set to manual";
        EXPECT_NE(TlmQueryStatus(LinkOf(s.onMaster)) & TLM_AUTOMATIC, 0) << "not selected: unchanged";
        SendMessage(s.b->hwndPres, WM_COMMAND, 206, 0);
      },
      [&] {
        HWND d = Dialog("Edit Link Options Mode");
        ASSERT_NE(d, 0);
        EXPECT_TRUE(Checked(d, 33)) << "All to begin with";
        EXPECT_TRUE(Enabled(d, 43)) << "the selection holds a link";
        EXPECT_TRUE(Checked(d, 63)) << "the link is automatic";
        Press(d, 43);
        Press(d, 73);
        Press(d, IDOK);
      },
      [&] {
        HWND d = Dialog("Edit Link Options Mode");
        ASSERT_NE(d, 0);
        EXPECT_TRUE(Checked(d, 73)) << "one manual link selected: Manual";
        Press(d, IDCANCEL);
      },
      [&] {
        OogsDeselectAll(s.b->currentContext);
        SendMessage(s.b->hwndPres, WM_COMMAND, 202, 0);  // Update, nothing selected
        OogsSelect(s.picture);
        SendMessage(s.b->hwndPres, WM_COMMAND, 204, 0);  // Edit: Cancel after a change
        EXPECT_NE(LinkOf(s.picture), nullptr);
        char text[256] = "";
        // Still "Figures", although the dialog step typed "Elsewhere": Cancel discarded the
        // change.
        TlmQueryString(LinkOf(s.picture), 4, text, sizeof text);
        EXPECT_STREQ(text, "Figures");
        SendMessage(s.b->hwndPres, WM_COMMAND, 204, 0);  // Edit: all fields cleared
        EXPECT_EQ(LinkOf(s.picture), nullptr) << "emptied fields remove the link";
        EXPECT_EQ(MfIsLinked(s.picture), 0);
        SendMessage(s.b->hwndPres, WM_COMMAND, 205, 0);  // Delete, All
        EXPECT_EQ(LinkOf(s.onMaster), nullptr) << "links on master pages go too";
        PumpUntilIdle();  // the server answers the terminates
        EXPECT_EQ(EnumLinks(s.b->hwndPres, nullptr), nullptr);
      },
      [&] {
        HWND d = Dialog("Edit Link Options Update");
        ASSERT_NE(d, 0);
        EXPECT_FALSE(Enabled(d, 43)) << "no linked object selected";
        Press(d, IDCANCEL);
      },
      [&] {
        HWND d = Dialog("Edit Link Options Edit");
        ASSERT_NE(d, 0);
        EXPECT_EQ(Field(d, 93), "VXW");
        EXPECT_EQ(Field(d, 103), "Figures");
        SetDlgItemText(d, 103, "Elsewhere");
        // SetDlgItemText moves no focus, so the notification for leaving the field is sent by
        // hand.
        SendMessage(d, WM_COMMAND, MAKELONG(103, EN_KILLFOCUS), 0);
        Press(d, IDCANCEL);
      },
      [&] {
        HWND d = Dialog("Edit Link Options Edit");
        ASSERT_NE(d, 0);
        for (int id : {93, 98, 103}) SetDlgItemText(d, id, "");
        Press(d, IDOK);
      },
      [&] {
        HWND d = Dialog("Edit Link Options Delete");
        ASSERT_NE(d, 0);
        EXPECT_TRUE(Checked(d, 33));
        Press(d, IDOK);
      },
  });
}

TEST_F(LinkCommands, WhichServersCanBeStartedAndOneThatIsMissing) {
  Run({[&] {
    HWND owner = Active()->hwndPres;
    // Entries are comma-separated with the command in the third field. TwoFields has none, Painter
    // names nosuchpainter.exe, and LongLine's has 300 characters against the 64-byte buffer below.
    WriteProfileString("Embedding", "TwoFields", "A picture,Picture");
    WriteProfileString("Embedding", "Painter", "Paint picture,Paint picture,nosuchpainter.exe,picture");
    WriteProfileString("Embedding", "LongLine", ("x,y," + std::string(300, 'p')).c_str());
    char buffer[64] = "junk";
    struct Case {
      const char* text;
      int expect;
      const char* command;
    } cases[] = {
        {"<<vXw|Talk>>Page 1", 1, ""},
        {"<<TwoFields|Doc>>A", 0, ""},
        {"<<Painter|Doc>>A", 1, "nosuchpainter.exe"},
        {"<<LongLine|Doc>>A", 0, ""},
        {"<<Unknown|Doc>>A", 0, ""},
    };
    for (const Case& c : cases) {
      TlmLink* l = TlmCreateLink(owner, 3, c.text, nullptr, nullptr);
      ASSERT_NE(l, nullptr) << c.text;
      // Refilled for every case, so an expected "" proves that the call cleared the buffer even
      // when it returns 0.
      std::strcpy(buffer, "junk");
      EXPECT_EQ(TlmSupportsOLE(l, buffer, sizeof buffer), c.expect) << c.text;
      EXPECT_STREQ(buffer, c.command) << c.text;
      TlmTerminateLink(l);
    }

    // The program itself answers its own topic: connected without any execute.
    char title[256] = "";
    GetWindowText(owner, title, sizeof title);
    TlmLink* own = TlmCreateLink(owner, 3, (std::string("<<VXW|") + title + ">>Page 1").c_str(), nullptr, nullptr);
    const int opened = TlmOpenServer(own);
    EXPECT_EQ(opened, 0);
    EXPECT_NE(own->server, 0);

    // A server whose program is missing: "Cannot find file" with its command line.
    ErrClear();
    TlmLink* painter = TlmCreateLink(owner, 3, "<<Painter|Doc>>A", nullptr, nullptr);
    EXPECT_EQ(TlmOpenServer(painter), 9581);
    DWORD id = 0;
    // The inner call gives the number of recorded errors and the outer one reads the last: with
    // one error, index 0.
    ErrCount(ErrCount(0, nullptr, nullptr) - 1, nullptr, &id);
    EXPECT_EQ(id, 9581u);
    // A topic that would add commands of its own to what the server runs is refused.
    ErrClear();
    TlmLink* hostile = TlmCreateLink(owner, 3, "<<Painter|Doc\")][StdExit][(\">>A", nullptr, nullptr);
    ASSERT_NE(hostile, nullptr);
    EXPECT_EQ(TlmOpenServer(hostile), TLM_ERR_STRING);
    ErrClear();
    for (TlmLink* l : {own, painter, hostile}) TlmTerminateLink(l);
    TlmUpdateOwner(owner);
    PumpUntilIdle();
  }});
}

}  // namespace
