// Clipboard: ownership and WM_DESTROYCLIPBOARD, delayed rendering, format order,
// registered formats, text conversion and the desktop bridge's text forms.
#include <cstring>
#include <string>

#include "clipboard/clipboard_internal.h"
#include "user_fixture.h"
#include "win/clipboard.h"
#include "win/codepage.h"
#include "win/memory.h"

using namespace usertest;

namespace {

// Allocates size() + 1 bytes so that the terminating zero travels with the text: "t1" takes three
// bytes. The block is unlocked before it is returned, because a handle given to the clipboard must
// not be locked. Once SetClipboardData accepts it, the block belongs to the clipboard and the test
// must not free it.
HGLOBAL Text(const std::string& s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(s.size() + 1));
  std::memcpy(GlobalLock(h), s.c_str(), s.size() + 1);
  GlobalUnlock(h);
  return h;
}

// Turns a clipboard handle into a string that can be compared. A null handle gives "<null>", so a
// format that could not be fetched shows up as a readable mismatch. The search for the zero stops
// at GlobalSize, so a block without a terminator is not read past its end. The handle is only
// borrowed: it is unlocked but not freed.
std::string Read(HANDLE h) {
  if (!h)
    return "<null>";
  const char* p = static_cast<const char*>(GlobalLock(h));
  std::string s(p, strnlen(p, GlobalSize(h)));
  GlobalUnlock(h);
  return s;
}

class ClipTest : public UserTest {
protected:
  void SetUp() override {
    UserTest::SetUp();
    plat::test::ResetClipboard();
    // TearDown in this class resets the clipboard but not the offer hook, so the one DesktopBridge
    // installs is dropped here, before the next test copies text.
    plat::clip::SetDesktopOffer(nullptr);
  }
  void TearDown() override {
    plat::test::ResetClipboard();
    UserTest::TearDown();
  }
  // Takes the clipboard for w: open, empty, set, close.
  static void Copy(HWND w, UINT format, HANDLE data) {
    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    // The result is not checked, because a delayed format (data 0) returns 0 even when it is
    // accepted.
    SetClipboardData(format, data);
    ASSERT_TRUE(CloseClipboard());
  }
};

TEST_F(ClipTest, OneWindowAtATime) {
  HWND a = Top(), b = Top(50, 50);
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_EQ(GetOpenClipboardWindow(), a);
  EXPECT_FALSE(OpenClipboard(b));
  EXPECT_TRUE(OpenClipboard(a));  // the same window again
  // Opening does not nest: after two successful opens by a, one close releases the clipboard and a
  // second close fails.
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetOpenClipboardWindow(), 0);
  EXPECT_TRUE(OpenClipboard(b));
  CloseClipboard();
  // Nothing changes while it is closed.
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, Text("x")), 0) << "set without opening";
  EXPECT_EQ(CountClipboardFormats(), 0);
  EXPECT_FALSE(OpenClipboard(0x7777)) << "not a window";
}

TEST_F(ClipTest, EmptyTellsTheOldOwnerFirstEvenItself) {
  HWND a = Top(), b = Top(50, 50);
  std::vector<std::string> order;
  Rec().on[WM_DESTROYCLIPBOARD] = [&](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
    // The old data is still there while the owner hears of it.
    order.push_back(std::string(h == a ? "a" : "b") + (IsClipboardFormatAvailable(CF_TEXT) ? "+text" : "-text"));
    return 0;
  };
  Copy(a, CF_TEXT, Text("one"));
  EXPECT_EQ(GetClipboardOwner(), a);
  EXPECT_TRUE(order.empty()) << "no owner before the first copy";
  Copy(a, CF_TEXT, Text("two"));  // the owner empties its own copy
  Copy(b, CF_TEXT, Text("three"));
  // The first copy finds no owner and adds nothing. The second is a emptying its own data, the
  // third is b emptying a's, so a is told twice and b not at all.
  EXPECT_EQ(order, (std::vector<std::string>{"a+text", "a+text"}));
  EXPECT_EQ(GetClipboardOwner(), b);
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "three");
  CloseClipboard();
}

TEST_F(ClipTest, FormatsInTheOrderSetAndReplacedInPlace) {
  HWND a = Top();
  ASSERT_TRUE(OpenClipboard(a));
  EmptyClipboard();
  UINT mine = RegisterClipboardFormat("CorvaTabuloPrivate");
  SetClipboardData(0x200, 0x1234);  // a private item: the program keeps it
  SetClipboardData(mine, Text("m"));
  SetClipboardData(CF_TEXT, Text("t1"));
  SetClipboardData(CF_DIF, Text("d"));
  SetClipboardData(CF_TEXT, Text("t2"));  // stays second to last
  std::vector<UINT> seen;
  // Passing 0 starts the walk, each format returned is passed back to get the next, and 0 ends it.
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
    seen.push_back(f);
  // Five sets leave four formats, because "t2" takes over the place of "t1" instead of going to
  // the end.
  EXPECT_EQ(seen, (std::vector<UINT>{0x200u, mine, CF_TEXT, CF_DIF}));
  EXPECT_EQ(CountClipboardFormats(), 4);
  EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "t2");
  EXPECT_EQ(GetClipboardData(0x200), 0x1234);
  EXPECT_EQ(GetClipboardData(CF_BITMAP), 0);
  EXPECT_EQ(EnumClipboardFormats(CF_BITMAP), 0u) << "after a format not there";
  CloseClipboard();
  EXPECT_EQ(EnumClipboardFormats(0), 0u) << "enumeration needs the clipboard open";
  EXPECT_EQ(GetClipboardData(CF_TEXT), 0) << "reading needs the clipboard open";
  EXPECT_TRUE(IsClipboardFormatAvailable(mine));
}

TEST_F(ClipTest, DelayedRenderingAsksTheOwner) {
  HWND owner = Top(), reader = Top(50, 50);
  int asked = 0;
  // Runs inside the reader's GetClipboardData call, while the reader still has the clipboard open.
  // That is why the owner must set the data without opening it.
  Rec().on[WM_RENDERFORMAT] = [&](HWND h, UINT, WPARAM wp, LPARAM) -> LRESULT {
    EXPECT_EQ(h, owner);
    ++asked;
    if (wp == CF_TEXT)
      SetClipboardData(CF_TEXT, Text("rendered"));  // without opening, as owners do
    return 0;                                         // CF_DIF: renders nothing
  };
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  EXPECT_EQ(SetClipboardData(CF_TEXT, 0), 0);
  SetClipboardData(CF_DIF, 0);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(asked, 0) << "availability does not render";
  ASSERT_TRUE(OpenClipboard(reader));
  HANDLE t = GetClipboardData(CF_TEXT);
  EXPECT_EQ(Read(t), "rendered");
  EXPECT_EQ(GetClipboardData(CF_TEXT), t) << "rendered once";
  EXPECT_EQ(GetClipboardData(CF_DIF), 0) << "the owner set nothing";
  CloseClipboard();
  // One request for CF_TEXT and one for CF_DIF. The second read of CF_TEXT finds the rendered
  // handle and does not ask again.
  EXPECT_EQ(asked, 2);
}

TEST_F(ClipTest, DelayedFormatNeedsAnOwner) {
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();  // no window: no owner
  // The 0 returned here proves nothing, since an accepted delayed format returns it too; the
  // availability check below tells the two apart.
  EXPECT_EQ(SetClipboardData(CF_TEXT, 0), 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  CloseClipboard();
}

TEST_F(ClipTest, DestroyedOwnerRendersAllThenLetsGo) {
  HWND owner = Top();
  HWND reader = Top(50, 50);
  // Here, unlike for WM_RENDERFORMAT, the owner opens the clipboard itself. It must not empty it,
  // or the CF_SYLK data already there would be lost.
  Rec().on[WM_RENDERALLFORMATS] = [&](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
    EXPECT_TRUE(OpenClipboard(h));
    SetClipboardData(CF_TEXT, Text("kept"));
    CloseClipboard();
    return 0;
  };
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, 0);
  SetClipboardData(CF_DIF, 0);       // stays unrendered: gone
  SetClipboardData(0x201, 0x55);     // private: leaves with its owner
  SetClipboardData(CF_SYLK, Text("s"));
  CloseClipboard();
  // Forgets the messages of the setup, so that the sequence below holds only what the destruction
  // sends.
  Rec().seen.clear();
  DestroyWindow(owner);
  auto seq = MessagesOf(owner, {WM_RENDERALLFORMATS, WM_DESTROYCLIPBOARD, WM_DESTROY});
  EXPECT_EQ(seq, (std::vector<UINT>{WM_RENDERALLFORMATS, WM_DESTROYCLIPBOARD, WM_DESTROY}));
  EXPECT_EQ(GetClipboardOwner(), 0);
  ASSERT_TRUE(OpenClipboard(reader));
  std::vector<UINT> left;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
    left.push_back(f);
  EXPECT_EQ(left, (std::vector<UINT>{CF_TEXT, CF_SYLK}));
  EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "kept");
  EmptyClipboard();  // no owner left to tell
  CloseClipboard();
}

TEST_F(ClipTest, OwnerWithNothingDelayedGetsOnlyDestroyClipboard) {
  HWND owner = Top();
  Copy(owner, CF_TEXT, Text("x"));
  Rec().seen.clear();
  DestroyWindow(owner);
  EXPECT_EQ(MessagesOf(owner, {WM_RENDERALLFORMATS, WM_DESTROYCLIPBOARD}),
            (std::vector<UINT>{WM_DESTROYCLIPBOARD}));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(ClipTest, ChildOwnerAndOpenerGoWithTheirParent) {
  HWND top = Top();
  HWND child = Child(top, 5, 5, 50, 20);
  ASSERT_TRUE(OpenClipboard(child));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, Text("c"));
  // Destroying the parent destroys the child too, which must end both its ownership and its hold
  // on the clipboard; otherwise no other window could open it again.
  DestroyWindow(top);  // still open by the child
  EXPECT_EQ(GetOpenClipboardWindow(), 0);
  EXPECT_EQ(GetClipboardOwner(), 0);
  EXPECT_TRUE(OpenClipboard(0));
  CloseClipboard();
}

TEST_F(ClipTest, TextAndOemTextMadeFromEachOther) {
  HWND a = Top();
  Copy(a, CF_TEXT, Text("Caf\xE9"));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_OEMTEXT));
  ASSERT_TRUE(OpenClipboard(a));
  char oem[8] = {};
  AnsiToOem("Caf\xE9", oem);
  EXPECT_EQ(Read(GetClipboardData(CF_OEMTEXT)), oem);
  EXPECT_EQ(CountClipboardFormats(), 1) << "a converted twin is not a format of its own";
  auto info = plat::test::Clipboard();
  ASSERT_EQ(info.formats.size(), 1u);
  EXPECT_EQ(info.formats[0].format, static_cast<UINT>(CF_TEXT));
  EXPECT_EQ(info.formats[0].bytes, (std::vector<uint8_t>{'C', 'a', 'f', 0xE9, 0}));
  EXPECT_EQ(info.owner, a);
  EXPECT_EQ(info.openBy, a);
  // Set without emptying first, after the OEM twin has already been read. A twin kept from that
  // read would still give the old text.
  SetClipboardData(CF_TEXT, Text("new"));  // the twin follows the new text
  char oem2[8] = {};
  AnsiToOem("new", oem2);
  EXPECT_EQ(Read(GetClipboardData(CF_OEMTEXT)), oem2);
  CloseClipboard();
  Copy(a, CF_OEMTEXT, Text(oem));
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "Caf\xE9");
  CloseClipboard();
}

TEST_F(ClipTest, RegisteredFormatsShareTheGlobalAtoms) {
  UINT link = RegisterClipboardFormat("Link");
  EXPECT_GE(link, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormat("LINK"), link) << "case does not matter";
  EXPECT_NE(RegisterClipboardFormat("ObjectLink"), link);
  EXPECT_EQ(GlobalFindAtom("link"), link);
  char name[32];
  EXPECT_EQ(GetClipboardFormatName(link, name, sizeof name), 4);
  EXPECT_STREQ(name, "Link");
  // The size counts the terminating zero, so 3 bytes hold two characters, and the result is the
  // length actually copied.
  EXPECT_EQ(GetClipboardFormatName(link, name, 3), 2);
  EXPECT_STREQ(name, "Li");
  struct Bad {
    UINT format;
  } bad[] = {{CF_TEXT}, {0x200}, {0xBFFF}, {0}};
  // A predefined format, a private one, the value just below the registered range, and zero: none
  // has a registered name.
  for (Bad b : bad)
    EXPECT_EQ(GetClipboardFormatName(b.format, name, sizeof name), 0) << b.format;
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
  EXPECT_EQ(RegisterClipboardFormat("#12"), 0u) << "an integer atom is not a registered format";
}

TEST_F(ClipTest, DesktopTextForms) {
  struct Case {
    std::string ansi, utf8;
  } cases[] = {
      {"plain", "plain"},
      {"two\r\nlines\r\n", "two\nlines\n"},
      {"caf\xE9 \x80 \x93", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::clip::AnsiToUtf8(c.ansi), c.utf8);
    EXPECT_EQ(plat::clip::Utf8ToAnsi(c.utf8), c.ansi);
  }
  // From the desktop: outside ANSI, damaged sequences and lone CRs.
  EXPECT_EQ(plat::clip::Utf8ToAnsi("\xE4\xB8\xAD|\xC3|\xFF|a\rb"), "?|?|?|a\r\nb");
  // The explicit length keeps the embedded zero in the input; the conversion itself has to stop
  // there.
  EXPECT_EQ(plat::clip::Utf8ToAnsi(std::string("ab\0cd", 5)), "ab");
}

std::string g_offered;
// Keeps only the latest offer. The test clears g_offered before each step, so an old text cannot
// pass for a new call.
void Offered(const std::string& s) { g_offered = s; }

TEST_F(ClipTest, DesktopBridge) {
  HWND a = Top();
  plat::clip::SetDesktopOffer(Offered);
  g_offered.clear();
  Copy(a, CF_TEXT, Text("to\r\ndesk"));
  EXPECT_EQ(g_offered, "to\ndesk") << "text is offered when the clipboard closes";
  // Delayed text is offered when the program loses the desktop focus.
  g_offered.clear();
  Rec().on[WM_RENDERFORMAT] = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    SetClipboardData(CF_TEXT, Text("late"));
    return 0;
  };
  // Closing with only a delayed format neither offers text nor asks the owner to render it.
  Copy(a, CF_TEXT, 0);
  EXPECT_EQ(g_offered, "");
  // Makes the owner render through WM_RENDERFORMAT while the clipboard is closed, then passes the
  // result to the hook.
  plat::clip::OfferToDesktop();
  EXPECT_EQ(g_offered, "late");
  // Another desktop program's text replaces ours; our owner is told.
  Rec().seen.clear();
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_FALSE(plat::clip::DesktopTextArrived("not while open"));
  CloseClipboard();
  EXPECT_TRUE(plat::clip::DesktopTextArrived("from \xC3\xA9lsewhere\n"));
  EXPECT_EQ(MessagesOf(a, {WM_DESTROYCLIPBOARD}), (std::vector<UINT>{WM_DESTROYCLIPBOARD}));
  EXPECT_EQ(GetClipboardOwner(), 0);
  ASSERT_TRUE(OpenClipboard(a));
  // The two UTF-8 bytes C3 A9 become the single ANSI byte E9, and the bare line feed becomes CR
  // LF.
  EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "from \xE9lsewhere\r\n");
  CloseClipboard();
  g_offered.clear();
  plat::clip::OfferToDesktop();
  EXPECT_EQ(g_offered, "") << "the desktop's own text is not offered back";
}

}  // namespace
