// Message boxes: registered answers, the unanswered-box policy, and real boxes
// answered with keys (default button, Escape rules), captions, owners and modes.
#include "dialog_fixture.h"

namespace {

using namespace dlgtest;
namespace t = plat::test;

// Drives real and pre-answered message boxes and checks both the returned button id and what was
// on screen meanwhile. MessageBox returns only when the box is answered, so a test registers an
// answer, a policy or a list of idle steps before the call. The steps run while the box waits for
// input: they look at windows, store what they see in captured locals and press the keys that end
// the box. The checks on those locals follow after the call.
class MessageBoxes : public DialogTest {};

// The box on screen: its caption, button texts in order and the focused button's text.
struct Shown {
  std::string caption;
  std::vector<std::string> buttons;
  std::string focus;
  // Holds the text of the last child that is not a BUTTON, and stays empty if there is none.
  std::string text;
};

Shown Look() {
  Shown s;
  // The box is found as the active window, so this works only from an idle step, while the box is
  // up.
  HWND box = GetActiveWindow();
  char buf[256];
  GetWindowText(box, buf, sizeof buf);
  s.caption = buf;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    GetClassName(c, buf, sizeof buf);
    std::string cls = buf;
    GetWindowText(c, buf, sizeof buf);
    if (cls == "BUTTON")
      s.buttons.push_back(buf);
    else
      s.text = buf;
  }
  GetWindowText(GetFocus(), buf, sizeof buf);
  s.focus = buf;
  return s;
}

TEST_F(MessageBoxes, RegisteredAnswersMatchCaptionOrTextAndOnceAnswersAreUsedUp) {
  t::AnswerMessageBox("File Close", IDYES);
  // The false keeps this answer registered after use; the one above is spent on its first match.
  t::AnswerMessageBox("read-only", IDNO, false);
  EXPECT_EQ(MessageBox(0, "File 'a' is open", "File Close", MB_YESNO | MB_ICONQUESTION), IDYES);
  // The caption matches "File Close" again, but that answer went to the first box, so the text
  // match on "read-only" decides.
  EXPECT_EQ(MessageBox(0, "currently open read-only", "File Close", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(0, "still read-only", "Other", MB_YESNO), IDNO);
  auto log = t::MessageBoxLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].caption, "File Close");
  EXPECT_EQ(log[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_TRUE(log[0].preAnswered);
  EXPECT_EQ(t::Events("msgbox").size(), 3u);
}

TEST_F(MessageBoxes, UnansweredBoxFailsWithAContractNoteWhenAsked) {
  t::SetUnansweredMessageBox(t::UnansweredBox::Fail);
  // Under this policy a box without an answer returns 0, which is no button's id, and does not
  // wait for a key.
  EXPECT_EQ(MessageBox(0, "Surprise", "Oops", MB_OK), 0);
  auto notes = t::Events("contract");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].text.find("Surprise"), std::string::npos);
}

TEST_F(MessageBoxes, ButtonsOfEachTypeWithTheDefaultFocused) {
  struct Case {
    UINT type;
    std::vector<std::string> buttons;
    std::string focus;
  };
  const Case cases[] = {
      {MB_OK, {"OK"}, "OK"},
      {MB_OKCANCEL | MB_DEFBUTTON2, {"OK", "Cancel"}, "Cancel"},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {"&Abort", "&Retry", "&Ignore"}, "&Ignore"},
      {MB_YESNOCANCEL, {"&Yes", "&No", "Cancel"}, "&Yes"},
      {MB_YESNO | MB_DEFBUTTON2, {"&Yes", "&No"}, "&No"},
      {MB_RETRYCANCEL, {"&Retry", "Cancel"}, "&Retry"},
      {MB_OK | MB_DEFBUTTON3, {"OK"}, "OK"},  // a default beyond the buttons falls back to the first
  };
  for (const Case& c : cases) {
    Shown seen;
    t::SetIdleScript({[&] {
      seen = Look();
      // Return presses the focused button, which ends the box's loop and lets MessageBox return.
      t::KeyPress(VK_RETURN);
    }});
    MessageBox(0, "Text", "Caption", c.type);
    EXPECT_EQ(seen.buttons, c.buttons) << c.type;
    EXPECT_EQ(seen.focus, c.focus) << c.type;
    EXPECT_EQ(seen.text, "Text");
  }
}

TEST_F(MessageBoxes, KeysAnswerTheBox) {
  struct Case {
    UINT type;
    std::vector<int> keys;
    int answer;
  };
  const Case cases[] = {
      {MB_YESNO | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
      {MB_YESNO, {VK_ESCAPE, 'Y'}, IDYES},  // no Cancel: Escape does nothing
      {MB_OK, {VK_ESCAPE}, IDOK},
      {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
      {MB_YESNOCANCEL, {'N'}, IDNO},
      {MB_ABORTRETRYIGNORE, {VK_TAB, VK_RETURN}, IDRETRY},
      {MB_ABORTRETRYIGNORE, {VK_ESCAPE, 'I'}, IDIGNORE},
      {MB_RETRYCANCEL, {VK_TAB, VK_SPACE}, IDCANCEL},
  };
  for (const Case& c : cases) {
    // One step for each key, so the box handles a key before the next one is pressed.
    std::vector<std::function<void()>> steps;
    for (int k : c.keys)
      steps.push_back(Key(k));
    t::SetIdleScript(steps);
    EXPECT_EQ(MessageBox(0, "Choose", "Keys", c.type), c.answer) << c.type;
  }
  EXPECT_TRUE(t::Events("contract").empty());
}

TEST_F(MessageBoxes, NullCaptionShowsErrorAndAnEmptyCaptionStaysEmpty) {
  Shown a, b;
  t::SetIdleScript({[&] { a = Look(); t::KeyPress(VK_RETURN); }});
  MessageBox(0, "x", nullptr, MB_OK);
  t::SetIdleScript({[&] { b = Look(); t::KeyPress(VK_RETURN); }});
  MessageBox(0, "x", "", MB_OK);
  EXPECT_EQ(a.caption, "Error");
  EXPECT_EQ(b.caption, "");
  // The log records the substituted caption, not the null that was passed.
  EXPECT_EQ(t::MessageBoxLog()[0].caption, "Error");
}

TEST_F(MessageBoxes, OwnerIsDisabledAndGetsEnterIdleSystemModalDisablesEveryWindow) {
  HWND owner = Top();
  HWND other = Top(300, 10);
  std::vector<bool> enabled;
  t::SetIdleScript({[&] {
    enabled = {IsWindowEnabled(owner) != 0, IsWindowEnabled(other) != 0};
    t::KeyPress(VK_RETURN);
  }});
  EXPECT_EQ(MessageBox(owner, "Applied", "Mode", MB_OK), IDOK);
  // A plain box disables its owner alone; the unrelated top-level window stays usable.
  EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(usertest::MessagesOf(owner, {WM_ENTERIDLE}).empty());

  t::SetIdleScript({[&] {
    enabled = {IsWindowEnabled(owner) != 0, IsWindowEnabled(other) != 0};
    t::KeyPress(VK_RETURN);
  }});
  EXPECT_EQ(MessageBox(owner, "System", "Mode", MB_OK | MB_SYSTEMMODAL), IDOK);
  // The system-modal box disables the second window too, though it is not the owner, and both must
  // be enabled again afterwards.
  EXPECT_EQ(enabled, (std::vector<bool>{false, false}));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_TRUE(IsWindowEnabled(other));
}

// Global because a hook procedure gets no context pointer; the test clears it before use.
std::vector<int> g_codes;
LRESULT CodeFilter(int code, WPARAM, LPARAM) {
  g_codes.push_back(code);
  // Zero passes the message on. A nonzero result would swallow the Return key and leave the box
  // unanswered.
  return 0;
}

TEST_F(MessageBoxes, WorksBeforeAnyWindowAndRunsTheFilterWithTheMessageBoxCode) {
  g_codes.clear();
  HHOOK hook = SetWindowsHookEx(WH_MSGFILTER, CodeFilter, 0, 0);
  t::SetIdleScript({Key(VK_RETURN)});
  EXPECT_EQ(MessageBox(0, "Start-up error", "Start", MB_OK | MB_ICONSTOP), IDOK);
  UnhookWindowsHookEx(hook);
  // Without this check the loop below would pass even if the filter never ran.
  ASSERT_FALSE(g_codes.empty());
  for (int c : g_codes)
    EXPECT_EQ(c, MSGF_MESSAGEBOX);
  // The box is gone.
  for (const auto& w : t::WindowTree())
    EXPECT_NE(w.title, "Start");
}

TEST_F(MessageBoxes, LongTextWrapsInsideTheScreen) {
  std::string text;
  // Builds 10 words of 6 characters and 50 of 7, spaces included: 410 characters, far too many for
  // one line.
  for (int i = 0; i < 60; ++i)
    text += "word" + std::to_string(i) + " ";
  RECT box{};
  t::SetIdleScript({[&] {
    GetWindowRect(GetActiveWindow(), &box);
    t::KeyPress(VK_RETURN);
  }});
  MessageBox(0, text.c_str(), "Long", MB_OK | MB_ICONEXCLAMATION);
  EXPECT_GE(box.left, 0);
  EXPECT_LE(box.right, 640);
  EXPECT_GT(box.bottom - box.top, 80);  // several lines
}

TEST_F(MessageBoxes, BoxInsideADialogDisablesItAndGivesActivationBack) {
  auto tmpl = Template(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 120, 60, "Outer",
                       {{8, 8, 40, 14, 20, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, "BUTTON", "Ask"}});
  int answer = 0;
  // Starts as true so that the final check fails if the step never ran.
  bool outerEnabledInside = true;
  HWND outer = 0;
  DRec().endOnCommand = false;
  DRec().on[WM_COMMAND] = [&](HWND h, UINT, WPARAM w, LPARAM) {
    if (w == 20) {
      outer = h;
      // Runs a second modal loop inside the outer dialog's command, so the script's second step
      // happens while this call waits.
      answer = MessageBox(h, "Sure?", "Inner", MB_YESNO);
      // Enabling and activation must be back as soon as MessageBox returns, before the outer loop
      // goes on.
      EXPECT_TRUE(IsWindowEnabled(h));
      EXPECT_EQ(GetActiveWindow(), h);
    } else if (w == IDCANCEL) {
      EndDialog(h, IDCANCEL);
    }
    return TRUE;
  };
  t::SetIdleScript({
      Key(VK_RETURN),  // Ask: the inner box comes up
      [&] {
        outerEnabledInside = IsWindowEnabled(outer);
        t::KeyPress('N');
      },
      Key(VK_ESCAPE),
  });
  EXPECT_EQ(DialogBoxIndirectSized(kModule, tmpl.data(), tmpl.size(), 0, RecordingDlgProc, 0), IDCANCEL);
  EXPECT_EQ(answer, IDNO);
  EXPECT_FALSE(outerEnabledInside);
}

}  // namespace
