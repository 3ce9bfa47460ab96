// The DDE server as a client program meets it: initiates by application and topic,
// page pictures requested and advised (one update for a burst of edits, the next
// only after the last was acknowledged), execute commands, and closing a
// presentation whose client answers or never answers the terminate.
#include "links/server/ddeserver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/oogs.h"
#include "links/tlm_pres.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "win/test_core.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

// One DDE message as the client window got it. What lo and hi hold depends on the message: two
// atoms in the answer to an initiate, the data block and the item atom in a DATA, the status and
// the atom or command block in other ACKs.
struct Received {
  UINT message;
  HWND from;
  WORD lo, hi;
};
// Global because the window procedure has no access to the fixture. Initiate cuts off the answers
// it used and Take empties the rest, so each look sees only new messages.
std::vector<Received> g_got;
bool g_answerTerminate = true;

// Only records what arrives. Atoms and blocks stay alive, so the test that takes a message must
// free what came with it.
LRESULT ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_DDE_FIRST && message <= WM_DDE_LAST) {
    g_got.push_back({message, static_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam)});
    // The reply goes out even when the server's terminate was itself an answer to the client's, so
    // the server window can get another one after its own.
    if (message == WM_DDE_TERMINATE && g_answerTerminate)
      PostMessage(static_cast<HWND>(wParam), WM_DDE_TERMINATE, window, 0);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

class DdeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    g_got.clear();
    g_answerTerminate = true;
  }
  void TearDown() override { PresResetForTest(); }
  // Runs the test body from the idle script inside WinMain, so the frame window and the message
  // queue exist while it works. The client window is created there too, just before the body.
  void With(const std::function<void()>& body) {
    // Proves that the script was reached; otherwise a program that quit early would let the test
    // pass without checking anything.
    bool ran = false;
    SetIdleScript({[&] {
      ran = true;
      WNDCLASS wc{};
      wc.lpfnWndProc = ClientProc;
      wc.hInstance = GetModuleHandle(nullptr);
      wc.lpszClassName = "TestDdeClient";
      RegisterClass(&wc);
      client = CreateWindow("TestDdeClient", "client", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, wc.hInstance, nullptr);
      body();
      // A body may have turned the answers off. They are turned on again so that conversations
      // still open when the frame closes get their reply.
      g_answerTerminate = true;
      // Posted rather than sent, so the script returns before the frame starts to close.
      PostMessage(App().frame, WM_CLOSE, 0, 0);
    }});
    std::string line;
    WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
    EXPECT_TRUE(ran);
  }

  // Sends the initiate to the frame; answers the servers' windows, in order.
  std::vector<HWND> Initiate(const char* app, const char* topic) {
    // The answers arrive while SendMessage runs, so whatever lies past this index belongs to this
    // initiate and no pumping is needed.
    const size_t before = g_got.size();
    // A null name gives atom 0, which in DDE stands for any application or any topic.
    const ATOM a = app ? GlobalAddAtom(app) : 0;
    const ATOM t = topic ? GlobalAddAtom(topic) : 0;
    SendMessage(App().frame, WM_DDE_INITIATE, client, MAKELPARAM(a, t));
    if (a) GlobalDeleteAtom(a);
    if (t) GlobalDeleteAtom(t);
    std::vector<HWND> servers;
    for (size_t i = before; i < g_got.size(); ++i) {
      if (g_got[i].message != WM_DDE_ACK) continue;
      servers.push_back(g_got[i].from);
      char name[256];
      GlobalGetAtomName(g_got[i].hi, name, sizeof name);
      topics.push_back(name);
      // The atoms in an ACK are the receiver's to delete, and the topic name has to be read before
      // that.
      GlobalDeleteAtom(g_got[i].lo);
      GlobalDeleteAtom(g_got[i].hi);
    }
    g_got.resize(before);
    return servers;
  }
  // The messages the client got since the last look, after the queue ran.
  std::vector<Received> Take() {
    PumpUntilIdle();
    std::vector<Received> out;
    out.swap(g_got);
    return out;
  }
  // Builds the four-byte options block of an advise: flags at offset 0, clipboard format at offset
  // 2. Flag 0x8000 asks for an acknowledgement of each DATA. The server owns the block once it
  // accepts; after a refusal the caller frees it.
  HGLOBAL Advise(int16_t format, uint16_t flags) {
    HGLOBAL h = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, 4);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    std::memcpy(p, &flags, 2);
    std::memcpy(p + 2, &format, 2);
    GlobalUnlock(h);
    return h;
  }
  HGLOBAL Text(const char* s) {
    HGLOBAL h = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, static_cast<DWORD>(std::strlen(s) + 1));
    std::memcpy(GlobalLock(h), s, std::strlen(s) + 1);
    GlobalUnlock(h);
    return h;
  }
  // Checks a DATA block of a page picture and frees it as a client does.
  void CheckAndFreeData(HGLOBAL block, bool response, bool ackReq) {
    // The block holds the flags at 0, the format at 2 and the picture handle from 4 on. In the
    // flags 0x1000 marks the answer to a request, 0x2000 leaves the freeing to the client, and
    // 0x8000 wants an acknowledgement.
    ASSERT_NE(block, 0);
    auto* d = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(d, nullptr);
    uint16_t flags;
    int16_t format;
    HGLOBAL picture;
    std::memcpy(&flags, d, 2);
    std::memcpy(&format, d + 2, 2);
    std::memcpy(&picture, d + 4, sizeof picture);
    GlobalUnlock(block);
    EXPECT_EQ(format, CF_METAFILEPICT);
    EXPECT_TRUE(flags & 0x2000) << "fRelease";
    EXPECT_EQ((flags & 0x1000) != 0, response);
    EXPECT_EQ((flags & 0x8000) != 0, ackReq);
    auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(picture));
    ASSERT_NE(mfp, nullptr);
    EXPECT_NE(mfp->hMF, 0);
    // Freed from the inside out: the metafile handle can only be read while the picture block is
    // locked, and the picture handle came out of the outer block.
    DeleteMetaFile(mfp->hMF);
    GlobalUnlock(picture);
    GlobalFree(picture);
    GlobalFree(block);
  }

  HWND client = 0;
  // Topic names from the answers, in order. Initiate only appends, so a test clears this before it
  // looks at topics[0].
  std::vector<std::string> topics;
};

PresInst* Active() { return PresFromWindow(Frame().activePres); }
// Goes through the menu command and relies on the new presentation becoming the active one.
PresInst* NewPresentation() {
  SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
  PumpUntilIdle();
  return Active();
}
std::string Title(PresInst* p) {
  char t[256];
  GetWindowText(p->hwndPres, t, sizeof t);
  return t;
}
// Names the first page, counted from 1, and draws a rectangle on it so that its picture has
// content.
GPage* NamedPage(PresInst* p, const char* name) {
  GPage* page = GPageListNth(p->pages, 1);
  std::snprintf(page->name, GPAGE_NAME_SIZE, "%s", name);
  RectStyle s{};
  OogsDefaultStyle(p->view, &s);
  const RECT box{1000, 1000, 4000, 3000};
  RectCreate(page->context, &box, &s);
  return page;
}

TEST_F(DdeServerTest, InitiateAnswersByApplicationAndTopic) {
  With([&] {
    PresInst* a = NewPresentation();
    PresInst* b = NewPresentation();
    ASSERT_TRUE(a && b && a != b);
    EXPECT_TRUE(Initiate("Other", "System").empty());
    EXPECT_TRUE(Initiate("Other", nullptr).empty());
    EXPECT_TRUE(Initiate("VXW", "No Such Talk").empty());

    topics.clear();
    const std::vector<HWND> all = Initiate(nullptr, nullptr);
    ASSERT_EQ(PresOpenCount(), 3) << "the one the program starts with, and two more";
    ASSERT_EQ(all.size(), 4u) << "System and one per open presentation";
    EXPECT_EQ(topics[0], "System");
    EXPECT_NE(std::find(topics.begin(), topics.end(), Title(a)), topics.end());
    EXPECT_NE(std::find(topics.begin(), topics.end(), Title(b)), topics.end());

    // A topic is matched without regard to case.
    std::string lower = Title(b);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    topics.clear();
    const std::vector<HWND> one = Initiate("vxw", lower.c_str());
    ASSERT_EQ(one.size(), 1u);
    // Global atoms ignore case and keep their first spelling; Initiate added the lower case name
    // before the server answered, so that spelling comes back.
    EXPECT_EQ(topics[0], lower);
    EXPECT_NE(TlmServConversations(b), nullptr);
    for (HWND s : all) PostMessage(s, WM_DDE_TERMINATE, client, 0);
    for (HWND s : one) PostMessage(s, WM_DDE_TERMINATE, client, 0);
    // Four conversations from the open initiate and one from the named one give five terminates.
    // The client's own replies to them must not bring more.
    const std::vector<Received> got = Take();
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const Received& r) { return r.message == WM_DDE_TERMINATE; }),
              5);
    EXPECT_EQ(TlmServConversations(nullptr), nullptr) << "an answered terminate frees the conversation";
    EXPECT_EQ(TlmServConversations(a), nullptr);
    EXPECT_EQ(TlmServConversations(b), nullptr);
  });
}

TEST_F(DdeServerTest, RequestGivesThePagePictureAndRefusesOtherFormatsAndNames) {
  With([&] {
    PresInst* p = NewPresentation();
    NamedPage(p, "Results");
    const std::vector<HWND> s = Initiate("VXW", Title(p).c_str());
    ASSERT_EQ(s.size(), 1u);
    // Lower case on purpose: the page is called "Results", so the item must be found without
    // regard to case.
    const ATOM item = GlobalAddAtom("results");
    PostMessage(s[0], WM_DDE_REQUEST, client, MAKELPARAM(CF_METAFILEPICT, item));
    std::vector<Received> got = Take();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].message, WM_DDE_DATA);
    char name[64];
    GlobalGetAtomName(got[0].hi, name, sizeof name);
    EXPECT_STRCASEEQ(name, "Results") << "an atom keeps the spelling it was first added with";
    GlobalDeleteAtom(got[0].hi);
    // A requested picture has the response flag set and asks for no acknowledgement, so none is
    // posted here.
    CheckAndFreeData(got[0].lo, true, false);

    // One pair has a known page in a wrong format, the other the right format with an unknown
    // page; each fails for a single reason.
    for (auto [format, text] : {std::pair<int16_t, const char*>{CF_TEXT, "Results"}, {CF_METAFILEPICT, "Nowhere"}}) {
      const ATOM a = GlobalAddAtom(text);
      PostMessage(s[0], WM_DDE_REQUEST, client, MAKELPARAM(format, a));
      got = Take();
      ASSERT_EQ(got.size(), 1u) << text;
      EXPECT_EQ(got[0].message, WM_DDE_ACK);
      EXPECT_EQ(got[0].lo, 0) << "a negative answer";
      EXPECT_EQ(got[0].hi, a);
      GlobalDeleteAtom(a);
    }
    PostMessage(s[0], WM_DDE_TERMINATE, client, 0);
    Take();
  });
}

TEST_F(DdeServerTest, AdviseSendsOneUpdateForABurstAndWaitsForTheAck) {
  With([&] {
    PresInst* p = NewPresentation();
    GPage* page = NamedPage(p, "Chart");
    const std::vector<HWND> s = Initiate("VXW", Title(p).c_str());
    ASSERT_EQ(s.size(), 1u);

    // Text is refused, and so is a name that is no page; the client keeps its block.
    for (auto [format, text] : {std::pair<int16_t, const char*>{CF_TEXT, "Chart"}, {CF_METAFILEPICT, "Nope"}}) {
      HGLOBAL options = Advise(format, 0);
      const ATOM a = GlobalAddAtom(text);
      PostMessage(s[0], WM_DDE_ADVISE, client, MAKELPARAM(options, a));
      const std::vector<Received> got = Take();
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].message, WM_DDE_ACK);
      EXPECT_EQ(got[0].lo, 0);
      EXPECT_NE(GlobalLock(options), nullptr) << "the refused block is still the client's";
      GlobalUnlock(options);
      GlobalFree(options);
      GlobalDeleteAtom(a);
    }
    EXPECT_EQ(TlmServIsPageAdvised(p, page), 0);

    const ATOM item = GlobalAddAtom("Chart");
    // The block is not freed here because the accepted advise hands it to the server.
    PostMessage(s[0], WM_DDE_ADVISE, client, MAKELPARAM(Advise(CF_METAFILEPICT, 0x8000), item));
    std::vector<Received> got = Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].lo, 0x8000);
    GlobalDeleteAtom(got[0].hi);
    EXPECT_EQ(TlmServIsPageAdvised(p, page), 1);

    // Two edits before the queue runs: one DATA.
    PageBmpDrop(page);
    PageBmpDrop(page);
    got = Take();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].message, WM_DDE_DATA);
    // Kept because the acknowledgement further down must name the same item.
    const ATOM dataItem = got[0].hi;
    // An advised update is no response to a request, and it wants an acknowledgement because the
    // advise set 0x8000.
    CheckAndFreeData(got[0].lo, false, true);

    // The next change waits for the acknowledgement of this DATA.
    PageBmpDrop(page);
    EXPECT_TRUE(Take().empty());
    // The positive answer releases the change that was held back, so one DATA follows without a
    // further edit.
    PostMessage(s[0], WM_DDE_ACK, client, MAKELPARAM(0x8000, dataItem));
    got = Take();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].message, WM_DDE_DATA);
    CheckAndFreeData(got[0].lo, false, true);
    PostMessage(s[0], WM_DDE_ACK, client, MAKELPARAM(0x8000, got[0].hi));
    Take();

    // A removed page is no longer advised until a page of that name changes again.
    TlmServPageRemoved(p, page);
    std::snprintf(page->name, GPAGE_NAME_SIZE, "Renamed");
    // The advise goes by the page's name, not by the page object: the same page gives 0 as
    // "Renamed" and 1 again as "Chart".
    EXPECT_EQ(TlmServIsPageAdvised(p, page), 0);
    std::snprintf(page->name, GPAGE_NAME_SIZE, "Chart");
    EXPECT_EQ(TlmServIsPageAdvised(p, page), 1);

    const ATOM again = GlobalAddAtom("CHART");
    PostMessage(s[0], WM_DDE_UNADVISE, client, MAKELPARAM(CF_METAFILEPICT, again));
    got = Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].lo, 0x8000);
    GlobalDeleteAtom(got[0].hi);
    EXPECT_EQ(TlmServIsPageAdvised(p, page), 0);
    PageBmpDrop(page);
    EXPECT_TRUE(Take().empty());
    PostMessage(s[0], WM_DDE_TERMINATE, client, 0);
    Take();
  });
}

TEST_F(DdeServerTest, ExecuteRunsBracketedCommands) {
  With([&] {
    PresInst* a = NewPresentation();
    NamedPage(a, "Opening");
    PresInst* b = NewPresentation();
    GPage* second = GPageListNth(b->pages, 1);
    std::snprintf(second->name, GPAGE_NAME_SIZE, "First");
    ASSERT_EQ(Active(), b);
    const std::vector<HWND> sys = Initiate("VXW", "System");
    ASSERT_EQ(sys.size(), 1u);
    // Posts one command text and gives 1 for a positive answer, 0 for a refusal and -1 when
    // nothing came back, which matches neither expected result.
    auto run = [&](HWND server, const std::string& text) {
      HGLOBAL h = Text(text.c_str());
      PostMessage(server, WM_DDE_EXECUTE, client, MAKELPARAM(0, h));
      const std::vector<Received> got = Take();
      EXPECT_EQ(got.size(), 1u) << text;
      if (got.empty()) return -1;
      EXPECT_EQ(got[0].message, WM_DDE_ACK);
      EXPECT_EQ(got[0].hi, h) << "the commands come back with the answer";
      GlobalFree(h);
      return got[0].lo == 0x8000 ? 1 : 0;
    };
    // Without brackets nothing runs, and that is a success.
    EXPECT_EQ(run(sys[0], "StdShowItem(\"" + Title(a) + "\",\"Opening\")"), 1);
    EXPECT_EQ(Active(), b);
    // Spaces around the brackets and arguments are accepted, and the page name matches in another
    // case. The switch from b to a shows that the command ran.
    EXPECT_EQ(run(sys[0], " [ StdShowItem( \"" + Title(a) + "\", \"opening\")]"), 1);
    EXPECT_EQ(Active(), a);
    EXPECT_EQ(run(sys[0], "[StdShowItem(\"" + Title(a) + "\",\"Missing\")]"), 0);
    EXPECT_EQ(run(sys[0], "[NoSuchCommand]"), 0);
    EXPECT_EQ(run(sys[0], "[Maximize(\"No Talk\")]"), 0);

    const std::vector<HWND> topic = Initiate("VXW", Title(b).c_str());
    ASSERT_EQ(topic.size(), 1u);
    EXPECT_EQ(run(topic[0], "[StdExit]"), 0) << "a presentation topic cannot end the program";
    // On a presentation's own topic the command names just the page, and the quotes may be left
    // out.
    EXPECT_EQ(run(topic[0], "[StdShowItem(First)]"), 1);
    EXPECT_EQ(Active(), b);
    EXPECT_EQ(run(topic[0], "[StdShowItem(First)][StdExit]"), 0) << "the first failure ends the text";
    // Ends the conversation on b before b is closed below, so that close has no client to wait
    // for.
    PostMessage(topic[0], WM_DDE_TERMINATE, client, 0);
    Take();

    // Closing goes the user's way: the unchanged presentation closes.
    const int open = PresOpenCount();
    EXPECT_EQ(run(sys[0], "[StdCloseDocument(\"" + Title(b) + "\")]"), 1);
    PumpUntilIdle();
    EXPECT_EQ(PresOpenCount(), open - 1);
    EXPECT_EQ(run(sys[0], "[StdSaveDocument(\"" + Title(a) + "\")]"), 0) << "a presentation never saved has no file";
    PostMessage(sys[0], WM_DDE_TERMINATE, client, 0);
    Take();
  });
}

TEST_F(DdeServerTest, ClosingAPresentationTerminatesItsConversations) {
  With([&] {
    PresInst* p = NewPresentation();
    ASSERT_EQ(Initiate("VXW", Title(p).c_str()).size(), 1u);
    DWORD start = GetCurrentTime();
    // Sent, not posted, so the wait for the client happens inside this call and the time can be
    // compared afterwards.
    SendMessage(p->hwndPres, WM_CLOSE, 0, 0);
    std::vector<Received> got = Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].message, WM_DDE_TERMINATE);
    EXPECT_LT(GetCurrentTime() - start, 3000u) << "a client that answers is not waited for";

    // A client that never answers is waited for 3 seconds.
    g_answerTerminate = false;
    PresInst* q = NewPresentation();
    ASSERT_EQ(Initiate("VXW", Title(q).c_str()).size(), 1u);
    start = GetCurrentTime();
    // The wait runs on the test clock and blocks the call below, so the steps are set up first.
    // They add 1000, 1000 and 1500 ms: 2000 is still under the limit of 3000, and 3500 passes it.
    ScheduleAfterEmptyPolls(5, [] { AdvanceClock(1000); });
    ScheduleAfterEmptyPolls(10, [] { AdvanceClock(1000); });
    ScheduleAfterEmptyPolls(15, [] { AdvanceClock(1500); });
    SendMessage(q->hwndPres, WM_CLOSE, 0, 0);
    got = Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].message, WM_DDE_TERMINATE);
    EXPECT_GE(GetCurrentTime() - start, 3000u);
  });
}

}  // namespace
