// The dialog framework and the error box: handlers, data, the table of open
// dialogs, centring, help queries and errors shown while a dialog is up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

// Runs modal dialogs from the resource library and answers them from idle scripts. DlgRun returns
// when the dialog has closed, so whatever a test does or looks at while it is open sits in a
// script step set beforehand. RecordingHandler notes what it receives in g_seen; the steps take
// the dialog's window from there, and the tests compare the rest after the run. Errors are queued
// with ErrPush and appear as dialogs themselves, so they need a step to close them as well. The
// last tests stack dialogs up to the limit of the slot table and one beyond it.
LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

class TavDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    ErrClear();
    ClearMessageBoxLog();
    App().instance = GetModuleHandle(nullptr);
    App().resources = LoadLibrary("TAVRES.DLL");
    // LoadLibrary reports failure with values below 32 in the 16-bit convention. TearDown runs
    // even when this check fails, so it makes the same comparison before freeing.
    ASSERT_GE(App().resources, 32);
    SysMetricsInit();
    DlgInstallErrorHooks();
    // A stand-in frame that receives the help requests.
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = App().instance;
    wc.lpszClassName = "TavDlgTestFrame";
    RegisterClass(&wc);
    App().frame = CreateWindow("TavDlgTestFrame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0, 0,
                               App().instance, nullptr);
  }
  void TearDown() override {
    if (App().resources >= 32) FreeLibrary(App().resources);
    App().resources = 0;
    App().frame = 0;
  }
};

// The top-level visible dialog with the caption, or 0.
HWND Dialog(const std::string& caption) {
  // Depth 0 leaves out child controls, which could carry the same text as a caption.
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.title == caption) return w.hwnd;
  return 0;
}

// A window that is gone gives an empty record, so callers can tell by its zero hwnd.
WindowInfo Info(HWND hwnd) {
  for (const WindowInfo& w : WindowTree())
    if (w.hwnd == hwnd) return w;
  return {};
}

// Handler state shared with the tests.
struct Seen {
  void* initParam = nullptr;
  void* dataInInit = nullptr;
  void* dataInCommand = nullptr;
  HWND dialog = 0;
  RECT rect{};
};
Seen g_seen;

BOOL RecordingHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    g_seen.dialog = dialog;
    g_seen.initParam = reinterpret_cast<void*>(lParam);
    // Read during WM_INITDIALOG to show that the data is attached before the handler sees its
    // first message.
    g_seen.dataInInit = DlgData(dialog);
    GetWindowRect(dialog, &g_seen.rect);
    return 1;
  }
  if (message == WM_COMMAND) {
    g_seen.dataInCommand = DlgData(dialog);
    // Command 99 queues a warning and leaves the dialog open, so the box has to appear over a
    // living owner.
    if (wParam == 99) {
      ErrPush(ERR_WARNING, 9362);
      return 1;
    }
    // The added 10 tells this ending from the default one: OK gives 11 here but 1 without a
    // handler.
    EndDialog(dialog, static_cast<int>(wParam) + 10);
    return 1;
  }
  return 0;
}

}  // namespace

TEST_F(TavDlg, WithoutHandlerOkGivesOneAndCancelZero) {
  SetIdleScript({[] { KeyPress(VK_RETURN); }});
  EXPECT_EQ(DlgRun(DLG_ABOUT, nullptr, nullptr), 1);
  SetIdleScript({[] { KeyPress(VK_ESCAPE); }});
  EXPECT_EQ(DlgRun(DLG_ABOUT, nullptr, nullptr), 0);
  SetIdleScript({});
  // The script is emptied first, because no dialog opens to use up a step.
  EXPECT_EQ(DlgRun(9999, nullptr, nullptr), -1);  // no such template
}

TEST_F(TavDlg, HandlerGetsDataAndDialogIsCentred) {
  g_seen = {};
  int data = 7;
  void* outside = reinterpret_cast<void*>(1);
  SetIdleScript({[&] {
    // The pointer starts as 1, so the null checked below proves that this call ran and that a
    // window which is no dialog has no data.
    outside = DlgData(App().frame);
    // Posted rather than sent, so the step returns before the handler ends the dialog.
    PostMessage(g_seen.dialog, WM_COMMAND, IDOK, 0);
  }});
  EXPECT_EQ(DlgRun(DLG_ABOUT, RecordingHandler, &data), IDOK + 10);
  EXPECT_EQ(g_seen.initParam, &data);
  EXPECT_EQ(g_seen.dataInInit, &data);
  EXPECT_EQ(g_seen.dataInCommand, &data);
  EXPECT_EQ(outside, nullptr);
  // Centred on the 1024 x 768 screen.
  int w = g_seen.rect.right - g_seen.rect.left, h = g_seen.rect.bottom - g_seen.rect.top;
  // A dialog 300 wide, for example, would have to start at 362.
  EXPECT_EQ(g_seen.rect.left, (1024 - w) / 2);
  EXPECT_EQ(g_seen.rect.top, (768 - h) / 2);
  // The slot is free again.
  for (int i = 0; i < DLG_MAX_SLOTS; ++i) EXPECT_EQ(DlgSlots()[i].dialog, 0);
}

TEST_F(TavDlg, HelpQueryAnswersTemplateOrErrorId) {
  TavHelpRequest about{}, box{};
  SetIdleScript({[&] {
                   HWND d = Dialog("About Vexamo Graphics");
                   // Sent rather than posted: the answer is written into the test's own struct
                   // before Return closes the dialog.
                   SendMessage(d, WM_TAV_HELPQUERY, HELP_KIND_DIALOG, reinterpret_cast<LPARAM>(&about));
                   KeyPress(VK_RETURN);
                 }});
  DlgRun(DLG_ABOUT, nullptr, nullptr);
  EXPECT_EQ(about.context, DLG_ABOUT);
  EXPECT_EQ(about.kind, HELP_KIND_DIALOG);

  ErrPush(ERR_ERROR, 9362);
  SetIdleScript({[&] {
    HWND d = Dialog("Error");
    SendMessage(d, WM_TAV_HELPQUERY, HELP_KIND_DIALOG, reinterpret_cast<LPARAM>(&box));
    KeyPress(VK_RETURN);
  }});
  ErrShow();
  // For an error box the answer is the error's number and not the box's template.
  EXPECT_EQ(box.context, 9362);
  EXPECT_EQ(box.kind, HELP_KIND_ERROR);
}

TEST_F(TavDlg, ErrorPushedByHandlerIsShownOwnedByTheDialog) {
  g_seen = {};
  WindowInfo box;
  std::string text;
  // Three steps for two dialogs: the first makes the handler queue the warning, the second reads
  // and closes the box, and the third cancels the dialog still open beneath it.
  SetIdleScript({[] { PostMessage(g_seen.dialog, WM_COMMAND, 99, 0); },
                 [&] {
                   // Everything about the box is copied now, since the window no longer exists
                   // when the checks run.
                   box = Info(Dialog("Warning"));
                   char t[200] = {};
                   GetDlgItemText(box.hwnd, DLG_ERROR_TEXT, t, sizeof t);
                   text = t;
                   KeyPress(VK_RETURN);
                 },
                 [] { PostMessage(g_seen.dialog, WM_COMMAND, IDCANCEL, 0); }});
  DlgRun(DLG_ABOUT, RecordingHandler, nullptr);
  EXPECT_NE(box.hwnd, 0);
  EXPECT_EQ(box.owner, g_seen.dialog);
  EXPECT_EQ(text, "Startup error.");
  // Showing the error also took it off the queue.
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
}

TEST_F(TavDlg, ErrorBoxCaptionByFlag) {
  // A memory error has no caption of its own and shows as "Error".
  struct Case {
    uint32_t flags;
    const char* caption;
  } cases[] = {{ERR_ERROR, "Error"}, {ERR_WARNING, "Warning"}, {ERR_INFO, "Info"}, {ERR_MEMORY, "Error"}};
  for (const Case& c : cases) {
    ErrPush(c.flags, 9362);
    std::string caption;
    SetIdleScript({[&] {
      // The box is found by leaving out the frame, because its caption is the thing under test.
      for (const WindowInfo& w : WindowTree())
        if (w.depth == 0 && w.visible && w.hwnd != App().frame) caption = w.title;
      KeyPress(VK_RETURN);
    }});
    ErrShow();
    EXPECT_EQ(caption, c.caption) << c.flags;
  }
}

TEST_F(TavDlg, HelpButtonPostsTheErrorTopicBeforeClosing) {
  ErrPush(ERR_ERROR, 9362);
  // The log must be on before the button is pressed, or the posted help request would be missed.
  EnableMessageLog(true);
  bool postedWhileOpen = false;
  SetIdleScript({[&] {
                   HWND d = Dialog("Error");
                   // The send returns when the button has been handled, so the log can be read in
                   // the same step. The request holds the error number in the low word and the
                   // kind in the high word.
                   SendMessage(d, WM_COMMAND, DLG_ERROR_HELP, 0);
                   for (const LoggedMessage& m : MessageLog(App().frame, WM_TAV_HELP, WM_TAV_HELP))
                     if (m.kind == LoggedMessage::Posted && m.lParam == MAKELONG(9362, HELP_KIND_ERROR))
                       postedWhileOpen = true;
                 }});
  ErrShow();
  EXPECT_TRUE(postedWhileOpen);
  EXPECT_EQ(Dialog("Error"), 0);
}

// Each dialog opens the next, owned by itself, until g_nestLimit are open.
int g_nestLimit = 0;
int g_nestDeepest = 0;
BOOL NestingHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    int depth = *static_cast<int*>(reinterpret_cast<void*>(lParam));
    if (depth > g_nestDeepest) g_nestDeepest = depth;
    // Posted, so this dialog finishes its own initialisation before the next one opens on top.
    if (depth < g_nestLimit) PostMessage(dialog, WM_COMMAND, 50, 0);
    return 1;
  }
  if (message == WM_COMMAND && wParam == 50) {
    // The number lives on this handler's stack. That is enough because DlgRunOwned returns after
    // the nested dialog has closed, so the pointer stays valid for its whole life.
    int next = *static_cast<int*>(DlgData(dialog)) + 1;
    DlgRunOwned(DLG_ABOUT, NestingHandler, &next, dialog);
    return 1;
  }
  return DlgDefaultProc(dialog, message, wParam, lParam);
}

TEST_F(TavDlg, TenNestedDialogsRun) {
  g_nestLimit = DLG_MAX_SLOTS;
  g_nestDeepest = 0;
  // One Return for each open dialog; they close from the innermost outwards, and the outermost
  // gives the result 1.
  std::vector<Step> closeAll(DLG_MAX_SLOTS, [] { KeyPress(VK_RETURN); });
  SetIdleScript(closeAll);
  int first = 1;
  EXPECT_EQ(DlgRun(DLG_ABOUT, NestingHandler, &first), 1);
  EXPECT_EQ(g_nestDeepest, DLG_MAX_SLOTS);
  for (int i = 0; i < DLG_MAX_SLOTS; ++i) EXPECT_EQ(DlgSlots()[i].dialog, 0);
}

TEST_F(TavDlg, EleventhNestedDialogStopsTheProgram) {
  // The threadsafe style starts the test program afresh for the dying statement instead of going
  // on in a forked copy.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No step answers a message box here, so an unanswered one has to count as a failure instead of
  // waiting for input.
  SetUnansweredMessageBox(UnansweredBox::Fail);
  // With the limit raised by one, the chain asks for a slot more than the table has. The program
  // must end there, with "tavdlg" in its error output.
  EXPECT_DEATH(
      {
        g_nestLimit = DLG_MAX_SLOTS + 1;
        int first = 1;
        DlgRun(DLG_ABOUT, NestingHandler, &first);
      },
      "tavdlg");
}
