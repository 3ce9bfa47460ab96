// Client links: the link text grammar, nodes shared per owner, application and
// topic, the exported record, bad handles; the conversation against servers made
// here (two answering, a refused item, data of another item, a manual link's
// notices, an execute never answered) and against the program's own DDE server:
// a page copied in one presentation and pasted as a link into another follows the
// edits of that page.
#include "links/tlmlink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/tool.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/metaobj.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "pres/sorter.h"
#include "win/test_core.h"
#include "win/test_dialog.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

// Drives the client side of links headless, in one process. The text tests call the parser and
// formatter directly; the fixture tests run WinMain and do their work from its idle step, where
// windows and a message queue exist. Links are created with a callback that records into global
// vectors, TlmUpdateOwner starts or refreshes them, PumpUntilIdle lets posted messages arrive, and
// the checks then read the vectors and the link's status. The fake servers share g_servers, which
// FakeProc searches by window. The recording globals are emptied in SetUp, in With or by the tests
// themselves, so a new one needs its own clearing.
std::string Part(const char* text, int kind) {
  char *a = nullptr, *t = nullptr, *i = nullptr;
  if (TlmParseLinkString(text, &a, &t, &i) != 0) return "invalid";
  // Kind 2 picks the application, 3 the topic and anything else the item. The string is copied
  // before the three arrays, which the parser hands over to its caller, are deleted.
  const std::string out = kind == 2 ? a : kind == 3 ? t : i;
  delete[] a;
  delete[] t;
  delete[] i;
  return out;
}

TEST(TlmLinkText, GrammarOfLinkTexts) {
  ErrClear();
  // An application that is left out reads as an empty string, not as null. Blanks before the
  // opening brackets and before the item are dropped; a blank ahead of the bar stays part of the
  // name.
  const struct {
    const char* text;
    const char* app;
    const char* topic;
    const char* item;
  } ok[] = {
      {"<<Server|Sheet1>>A1..B5", "Server", "Sheet1", "A1..B5"},
      {"<<Sheet1>>A1..B5", "", "Sheet1", "A1..B5"},
      {"<<<Server|Sheet1>>>A1..B5", "Server", "Sheet1", "A1..B5"},
      {"<<Server |Sheet1>>A1", "Server ", "Sheet1", "A1"},
      {"  <<|Topic>>  item with blanks", "", "Topic", "item with blanks"},
  };
  for (const auto& c : ok) {
    EXPECT_EQ(Part(c.text, 2), c.app) << c.text;
    EXPECT_EQ(Part(c.text, 3), c.topic) << c.text;
    EXPECT_EQ(Part(c.text, 4), c.item) << c.text;
  }
  // "<<A|B>>" is 7 characters, so 247 more make 254, which is still accepted. The same text with
  // one "y" added, 255 characters, stands among the refused ones below.
  const std::string long254 = "<<A|B>>" + std::string(247, 'x');
  ASSERT_EQ(long254.size(), 254u);
  EXPECT_EQ(Part(long254.c_str(), 4), std::string(247, 'x'));
  for (const std::string& bad : {std::string("A1..B5"), std::string("<<Server|Sheet1>>"), std::string("<<A|B>>x>y"),
                                 std::string("|x"), long254 + "y", std::string("")}) {
    // Cleared for each text, so that the id read below was pushed by this refusal and not by the
    // one before.
    ErrClear();
    EXPECT_EQ(Part(bad.c_str(), 4), "invalid") << bad;
    DWORD id = 0;
    ErrCount(0, nullptr, &id);
    EXPECT_EQ(id, TLM_ERR_STRING) << bad;
  }
  char buffer[64];
  EXPECT_EQ(TlmFormatLinkString("", "Sheet1", "A1", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "<<Sheet1>>A1");
  // Three empty parts give an empty text and success, not a pair of empty brackets.
  EXPECT_EQ(TlmFormatLinkString("", "", "", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(TlmFormatLinkString("App", "Topic", "Item", buffer, 17), TLM_ERR_STRING) << "16 characters and 5 more";
  ErrClear();
}


TEST(TlmLinkText, ItemsAsRangesAndCanonicalTexts) {
  TlmCellRange r{};
  ASSERT_EQ(TlmLinkRange("<<Dbf|C:\\DATA\\SALES.WK1>>b2..d5", &r), 0);
  // Columns and rows count from 0 and the letters may be lower case: b2..d5 becomes columns 1 to 3
  // and rows 1 to 4.
  EXPECT_EQ(r.firstColumn, 1);
  EXPECT_EQ(r.lastColumn, 3);
  EXPECT_EQ(r.firstRow, 1);
  EXPECT_EQ(r.lastRow, 4);
  char buffer[64];
  ASSERT_EQ(TlmCanonicalLink("<<Dbf|C:\\DATA\\SALES.WK1>>b2..d5", &r, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "<<Dbf|C:\\DATA\\SALES.WK1>>B2..D5");
  // A sub-range of the same link: one row of it.
  r.lastRow = r.firstRow;
  // The range argument decides the item, not the range written in the text: with the last row now
  // 1, D5 comes out as D2.
  ASSERT_EQ(TlmCanonicalLink("<<Sheet>>B2..D5", &r, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "<<Sheet>>B2..D2");
  // Not a range, not a link: a quiet failure that leaves nothing on the error stack.
  for (const char* bad : {"<<App|Topic>>Sales", "no link", "<<App|Topic>>"}) {
    EXPECT_NE(TlmLinkRange(bad, &r), 0) << bad;
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0) << bad;
  }
  // A quiet failure may not be had by emptying the whole stack. The entry pushed here belongs to
  // someone else and has to outlive the failed call.
  ErrPush(ERR_ERROR, TLM_ERR_WINDOW);
  EXPECT_NE(TlmLinkRange("<<App|Topic>>Sales", &r), 0);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 1) << "an error pushed before the test stays";
  ErrClear();
  // "<<App|Topic>>" alone takes 13 characters, so 12 bytes are too few whatever range r holds
  // after the failed call above.
  EXPECT_NE(TlmCanonicalLink("<<App|Topic>>A1", &r, buffer, 12), 0) << "too long for the buffer";
  ErrClear();
}

// ---- Cell tables --------------------------------------------------------------------

struct CellSeen {
  UINT message;
  int column, row;
  // Counts from 1 down a column before going on to the next: with two rows, row 2 of the first
  // column is 2 and row 1 of the second is 3.
  uint32_t sequence;
  std::string text;
  TlmCellRange range;
};
std::vector<CellSeen> g_cells;
// Turns a cell into plain text whatever its kind, so that the tests compare strings. A message
// without a cell keeps the zeros and the empty text; a cell without a value keeps its position but
// has no text.
uint32_t RecordCells(UINT message, void*, uint16_t format, const void* data) {
  EXPECT_EQ(format, TLM_FORMAT_CELLS);
  const auto* c = static_cast<const TlmCell*>(data);
  CellSeen seen{message, 0, 0, 0, "", {}};
  if (c) {
    seen.column = c->column;
    seen.row = c->row;
    seen.sequence = c->sequence;
    seen.range = c->range;
    if (c->value && c->kind == TLM_CELL_TEXT) seen.text = static_cast<const char*>(c->value);
    // std::to_string writes six decimals, so a double 2 would read "2.000000". A test that expects
    // "2" therefore also checks that the cell did not come as a double.
    if (c->value && c->kind == TLM_CELL_DOUBLE) seen.text = std::to_string(*static_cast<const double*>(c->value));
    if (c->value && c->kind == TLM_CELL_INT) seen.text = std::to_string(*static_cast<const int16_t*>(c->value));
  }
  g_cells.push_back(seen);
  return 0;
}

// Arms EndAtDataEnd. The test sets it right before the update that delivers and clears it
// afterwards.
bool g_endAtDataEnd = false;
// Ends its own link from inside the delivery. It makes no use of the pointer it is given but looks
// through the links of the active presentation for the first whose callback is this function.
uint32_t EndAtDataEnd(UINT message, void*, uint16_t, const void*) {
  if (message == TLM_MSG_DATA_END && g_endAtDataEnd) {
    // The link that is being delivered to: the newest of the owner's.
    for (TlmLink* l = EnumLinks(Frame().activePres, nullptr); l; l = EnumLinks(Frame().activePres, l))
      if (l->callback == EndAtDataEnd) {
        // The loop has to stop here: the link may be gone after this call, and EnumLinks would be
        // asked to step on from it.
        TlmTerminateLink(l);
        break;
      }
  }
  return 0;
}

// ---- In the program ------------------------------------------------------------------

// A server made here: answers initiates for its application, acknowledges or
// refuses advises and requests, and records what it got.
struct FakeServer {
  std::string app = "Fake", topic = "Doc";
  // With refuseAdvise an ADVISE gets a status of 0 instead of 0x8000. With answerExecute off an
  // EXECUTE gets no answer at all, which leaves the client to run into its time limit.
  bool refuseAdvise = false, answerExecute = true;
  // DDE messages in order of arrival, noted before they are handled, so an INITIATE for another
  // application is in here too.
  std::vector<UINT> got;
  HWND window = 0;
  HWND client = 0;
};
// Owns the servers; TearDown deletes them.
std::vector<FakeServer*> g_servers;

// One window procedure for all fake servers. Messages that arrive while a window is being created
// find no entry in g_servers yet and go to DefWindowProc, as does anything outside the DDE range.
LRESULT FakeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  FakeServer* s = nullptr;
  for (FakeServer* f : g_servers)
    if (f->window == window) s = f;
  if (s == nullptr || message < WM_DDE_FIRST || message > WM_DDE_LAST) return DefWindowProc(window, message, wParam, lParam);
  const HWND from = static_cast<HWND>(wParam);
  s->got.push_back(message);
  switch (message) {
    case WM_DDE_INITIATE: {
      char a[64] = "", t[64] = "";
      GlobalGetAtomName(LOWORD(lParam), a, sizeof a);
      GlobalGetAtomName(HIWORD(lParam), t, sizeof t);
      // The comparison minds case, and an atom of 0 leaves its string empty, so an INITIATE that
      // names no application or topic gets no answer.
      if (s->app == a && s->topic == t) {
        s->client = from;
        // Sent, not posted, as DDE wants for the answer to an INITIATE. The atoms are added anew
        // because the receiver of the ACK deletes them, while the atoms of the INITIATE stay with
        // its sender.
        SendMessage(from, WM_DDE_ACK, window, MAKELPARAM(GlobalAddAtom(a), GlobalAddAtom(t)));
      }
      break;
    }
    case WM_DDE_ADVISE:
      // Bit 0x8000 makes the ACK a positive one. The item atom that came with the message travels
      // back in it, so it is neither deleted nor added here.
      PostMessage(from, WM_DDE_ACK, window, MAKELPARAM(s->refuseAdvise ? 0 : 0x8000, HIWORD(lParam)));
      // A server that accepts an ADVISE owns its options block and frees it. After a refusal the
      // block still belongs to the client, and freeing it here would free it twice.
      if (!s->refuseAdvise) GlobalFree(LOWORD(lParam));
      break;
    case WM_DDE_REQUEST:
    // A REQUEST is refused with status 0, so a fake server never delivers data by itself; the
    // tests post their DATA messages by hand.
    case WM_DDE_UNADVISE: PostMessage(from, WM_DDE_ACK, window, MAKELPARAM(0, HIWORD(lParam))); break;
    case WM_DDE_EXECUTE:
      // For an EXECUTE the high word is the command's memory block, not an atom. It goes back in
      // the ACK so that the client can free it.
      if (s->answerExecute) PostMessage(from, WM_DDE_ACK, window, MAKELPARAM(0x8000, HIWORD(lParam)));
      break;
    // The conversation is over when both sides have sent a TERMINATE; the client's link waits for
    // this answer.
    case WM_DDE_TERMINATE: PostMessage(from, WM_DDE_TERMINATE, window, 0); break;
    case WM_DDE_ACK:
      // This ACK answers a DATA message, and the item atom in it is now the server's to delete.
      if (HIWORD(lParam)) GlobalDeleteAtom(HIWORD(lParam));
      break;
    default: break;
  }
  return 0;
}

// A DATA block of text from a fake server.
HGLOBAL TextData(const char* text, bool ackReq, bool response) {
  // Counts the closing NUL, which goes into the block: "42" takes 3 bytes behind the 4 bytes of
  // flags and format.
  const size_t n = std::strlen(text) + 1;
  HGLOBAL h = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, static_cast<DWORD>(4 + n));
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  // 0x8000 asks for an ACK, 0x2000 tells the receiver to free the block, 0x1000 marks the answer
  // to a REQUEST. An unasked block that wants an ACK thus carries 0xA000.
  const uint16_t flags = static_cast<uint16_t>((ackReq ? 0x8000 : 0) | 0x2000 | (response ? 0x1000 : 0));
  const int16_t format = CF_TEXT;
  std::memcpy(p, &flags, 2);
  std::memcpy(p + 2, &format, 2);
  std::memcpy(p + 4, text, n);
  GlobalUnlock(h);
  return h;
}

struct Delivered {
  UINT message;
  std::string text;
};
std::vector<Delivered> g_delivered;
// Reads the data as a string, so it suits links of format 1, CF_TEXT. A message without data is
// kept with an empty text.
uint32_t Record(UINT message, void*, uint16_t, const void* data) {
  g_delivered.push_back({message, data ? static_cast<const char*>(data) : ""});
  return 0;
}

// The error boxes shown, by message number and text argument.
std::vector<std::pair<uint16_t, std::string>> g_boxes;
// The doubled percent sign writes the two characters %s. Each message text is then nothing but its
// argument.
int LoadText(uint16_t, char* buffer, int size) { return std::snprintf(buffer, static_cast<size_t>(size), "%%s"); }
// Notes the box in place of showing it and answers 1, which is IDOK, so no box holds up the run.
int RunBox(HWND, uint16_t, uint16_t id, const char* text) {
  g_boxes.emplace_back(id, text);
  return 1;
}
int PlainBox(HWND, const char*, const char*) { return 1; }
void NoBeep() {}
HWND NoFrame() { return 0; }
int Shown(uint16_t id, const std::string& text) {
  int n = 0;
  for (const auto& [i, t] : g_boxes)
    if (i == id && t == text) ++n;
  return n;
}

// Gives each test a freshly reset program, and With to run a body inside its message loop.
class TlmLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    TlmResetForTest();
    ErrClear();
    g_delivered.clear();
  }
  // The list is emptied along with the deletes, because FakeProc reads the window of every entry:
  // a pointer left behind would be read in the next test after its server was freed.
  void TearDown() override {
    for (FakeServer* s : g_servers) delete s;
    g_servers.clear();
    PresResetForTest();
    TlmResetForTest();
  }
  // Blocks until the program has ended, so the body may capture locals by reference. The flag
  // shows that the idle script was reached; without it a program that quit early would pass with
  // nothing checked.
  void With(const std::function<void()>& body) {
    bool ran = false;
    SetIdleScript({[&] {
      ran = true;
      WNDCLASS wc{};
      wc.lpfnWndProc = FakeProc;
      wc.lpszClassName = "TestFakeServer";
      RegisterClass(&wc);
      // Static, because ErrSetShowHooks is given the address and the hooks may still be called
      // after this lambda has returned, while the program closes.
      static const ErrShowHooks hooks{LoadText, RunBox, PlainBox, NoBeep, NoFrame};
      ErrSetShowHooks(&hooks);
      g_boxes.clear();
      body();
      // Posted, so the body has returned before the frame closes. A failed ASSERT leaves the body
      // alone and not this lambda, so the program ends in that case too.
      PostMessage(App().frame, WM_CLOSE, 0, 0);
    }});
    std::string line;
    WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
    EXPECT_TRUE(ran);
  }
  // To be called from a body run by With, which registers the window class first. The server joins
  // the list once its window exists, as FakeProc finds it by that window.
  FakeServer* Server(const std::string& app, const std::string& topic) {
    auto* s = new FakeServer;
    s->app = app;
    s->topic = topic;
    s->window = CreateWindow("TestFakeServer", "fake", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
    g_servers.push_back(s);
    return s;
  }
};

// Asked anew at each call: after a new presentation is made this, and Owner with it, means the new
// one.
PresInst* Active() { return PresFromWindow(Frame().activePres); }
HWND Owner() { return Active()->hwndPres; }

TEST_F(TlmLinkTest, NodesRecordsAndBadHandles) {
  With([] {
    HWND owner = Owner();
    TlmLink* a = TlmCreateLink(owner, 1, "<<Excelsior|Book1>>R1C1", Record, nullptr);
    TlmLink* b = TlmCreateLink(owner, 1, "<<EXCELSIOR|book1>>R2C2", Record, nullptr);
    TlmLink* c = TlmCreateLink(App().frame, 1, "<<Excelsior|Book1>>R1C1", Record, nullptr);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->node, b->node) << "application and topic compared without case";
    EXPECT_NE(a->node, c->node) << "another owner has its own node";
    EXPECT_EQ(TlmQueryStatus(a) & 0xFF, 0x13) << "active, automatic, DDE source";
    EXPECT_EQ(EnumLinks(owner, nullptr), b) << "a new link goes to the front of its node";
    EXPECT_EQ(EnumLinks(owner, b), a);
    EXPECT_EQ(EnumLinks(owner, a), nullptr);

    uint8_t record[TLM_LINK_RECORD_SIZE];
    // A fill that the record would hardly hold by itself, so that a write by the refused call
    // below would show.
    std::memset(record, 0xAB, sizeof record);
    ErrClear();
    EXPECT_EQ(TlmGetLinkRecord(a, record, TLM_LINK_RECORD_SIZE - 1), TLM_ERR_RECORD);
    EXPECT_EQ(record[0], 0xAB) << "nothing written";
    TlmSetLinkAutomatic(a, 0);
    TlmSetInitialTimeDate(a, 0x12345678);
    ASSERT_EQ(TlmGetLinkRecord(a, record, sizeof record), 0);
    TlmLink* back = TlmCreateLinkFromRecord(owner, record, sizeof record, Record, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TlmQueryStatus(back) & TLM_AUTOMATIC, 0);
    EXPECT_EQ(TlmQueryTimeDate(back), 0x12345678u);
    char text[256];
    TlmQueryString(back, 1, text, sizeof text);
    EXPECT_STREQ(text, "<<Excelsior|Book1>>R1C1");
    // A record from a file whose text has no end is refused.
    std::memset(record + 8, 'x', 256);
    EXPECT_EQ(TlmCreateLinkFromRecord(owner, record, sizeof record, Record, nullptr), nullptr);

    // Inactive: the mode stays.
    TlmSetLinkActive(b, 0);
    // The call reports success although it changes nothing, so a result of 0 does not prove that
    // the mode was set.
    EXPECT_EQ(TlmSetLinkAutomatic(b, 0), 0);
    EXPECT_NE(TlmQueryStatus(b) & TLM_AUTOMATIC, 0);

    for (TlmLink* l : {a, b, c, back}) EXPECT_EQ(TlmTerminateLink(l), 0);
    EXPECT_EQ(EnumLinks(owner, nullptr), nullptr) << "a link without a conversation goes at once";
    // Has to be set up before the call below: the ended handle brings up this message box, and
    // nobody is there to press OK.
    AnswerMessageBox("TLM: bad validate TlmQueryString", IDOK);
    ErrClear();
    EXPECT_EQ(TlmQueryString(a, 1, text, sizeof text), TLM_ERR_INVALID_HANDLE);
    DWORD id = 0;
    ErrCount(0, nullptr, &id);
    EXPECT_EQ(id, TLM_ERR_INVALID_HANDLE);
    ErrClear();
  });
}

TEST_F(TlmLinkTest, TheFirstMatchingServerWinsAndDataGoesToTheCallback) {
  With([&] {
    FakeServer* first = Server("Fake", "Doc");
    FakeServer* second = Server("Fake", "Doc");
    TlmLink* link = TlmCreateLink(Owner(), 1, "<<Fake|Doc>>Total", Record, nullptr);
    ASSERT_NE(link, nullptr);
    TlmUpdateOwner(Owner());
    // The ADVISE, its ACK and the REQUEST that follows are posted messages; before this call the
    // lists of the servers are not complete.
    PumpUntilIdle();
    // Both answer the broadcast; the one that answered first is the link's server.
    ASSERT_TRUE(link->server == first->window || link->server == second->window);
    // Which of the two windows the broadcast reaches first is left open, so the roles are taken
    // from the link itself.
    FakeServer* winner = link->server == first->window ? first : second;
    FakeServer* loser = winner == first ? second : first;
    const std::vector<UINT> ended = {WM_DDE_INITIATE, WM_DDE_TERMINATE};
    EXPECT_EQ(loser->got, ended) << "the second answer is ended at once";
    // ADVISE, then REQUEST: one transaction at a time.
    const std::vector<UINT> expected = {WM_DDE_INITIATE, WM_DDE_ADVISE, WM_DDE_REQUEST};
    EXPECT_EQ(winner->got, expected);
    first = winner;
    EXPECT_NE(TlmQueryStatus(link) & TLM_CONNECTED, 0);

    // Data of the link's item is delivered; another item or format is refused.
    PostMessage(link->conversation, WM_DDE_DATA, first->window, MAKELPARAM(TextData("42", true, false), GlobalAddAtom("total")));
    PostMessage(link->conversation, WM_DDE_DATA, first->window, MAKELPARAM(TextData("7", true, false), GlobalAddAtom("Other")));
    PumpUntilIdle();
    // One of the two blocks arrived: "total" matches the link's "Total" without regard to case,
    // while "Other" is not its item.
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].message, TLM_MSG_DATA_CELL);
    EXPECT_EQ(g_delivered[0].text, "42");

    // A pending terminate: data still acknowledged, not delivered; the server's answer frees the link.
    TlmTerminateLink(link);
    PostMessage(link->conversation, WM_DDE_DATA, first->window, MAKELPARAM(TextData("9", false, false), GlobalAddAtom("Total")));
    PumpUntilIdle();
    // Still the one delivery from before; the "9" came after the link was ended.
    EXPECT_EQ(g_delivered.size(), 1u);
    TlmUpdateOwner(Owner());
    PumpUntilIdle();
    EXPECT_EQ(EnumLinks(Owner(), nullptr), nullptr);
  });
}

TEST_F(TlmLinkTest, ManualLinksRefusedItemsAndUnansweredExecutes) {
  With([&] {
    FakeServer* s = Server("Fake", "Doc");
    // Set before TlmUpdateOwner, which opens the conversation and brings the ADVISE that is to be
    // refused.
    s->refuseAdvise = true;
    TlmLink* link = TlmCreateLink(Owner(), 1, "<<Fake|Doc>>Nope", Record, nullptr);
    TlmSetLinkAutomatic(link, 0);
    TlmUpdateOwner(Owner());
    PumpUntilIdle();
    EXPECT_NE(link->outstanding & TLM_OUT_ADVISE_REFUSED, 0);
    EXPECT_EQ(Shown(TLM_ERR_ITEM, "Nope"), 1) << "a refused item is shown at once";
    EXPECT_NE(TlmQueryStatus(link) & TLM_UPDATE_AVAILABLE, 0) << "a manual link waits for the user";

    // A manual link's notice: update available, nothing delivered.
    link->state = static_cast<uint8_t>(link->state & ~TLM_UPDATE_AVAILABLE);
    // A DATA message whose block handle is 0 is the DDE notice that an item has changed, without
    // the data itself.
    PostMessage(link->conversation, WM_DDE_DATA, s->window, MAKELPARAM(0, GlobalAddAtom("Nope")));
    PumpUntilIdle();
    EXPECT_NE(TlmQueryStatus(link) & TLM_UPDATE_AVAILABLE, 0);
    EXPECT_TRUE(g_delivered.empty());

    EXPECT_EQ(TlmExecute(link, "[Go]", 10000), 0) << "answered";
    s->answerExecute = false;
    const DWORD start = GetCurrentTime();
    // TlmExecute does not return while it waits, so the clock has to be moved from inside its
    // polling. The first step reaches 6000, short of the limit of 10000; the second reaches 12000
    // and ends the wait.
    ScheduleAfterEmptyPolls(5, [] { AdvanceClock(6000); });
    ScheduleAfterEmptyPolls(10, [] { AdvanceClock(6000); });
    EXPECT_EQ(TlmExecute(link, "[Go]", 10000), 1);
    EXPECT_GE(GetCurrentTime() - start, 10000u);

    // A server that was never started: reported once, as a warning.
    TlmLink* gone = TlmCreateLink(Owner(), 1, "<<Absent|Doc>>X", Record, nullptr);
    TlmUpdateOwner(Owner());
    // With 0 the refresh does not make the failure new again, so the two updates and this call
    // show one box between them. The same call with 1 below brings the second.
    TlmRefreshOwner(Owner(), 0);
    TlmUpdateOwner(Owner());
    EXPECT_EQ(Shown(TLM_ERR_SERVER, "<<Absent|Doc>>X"), 1) << "once, until the user refreshes all";
    TlmRefreshOwner(Owner(), 1);
    EXPECT_EQ(Shown(TLM_ERR_SERVER, "<<Absent|Doc>>X"), 2);
    TlmTerminateLink(gone);
    ErrSetShowHooks(nullptr);
  });
}

// The user's way: a page copied in the sorter of one presentation and pasted as a
// link on a page of another follows that page through the program's own server.
TEST_F(TlmLinkTest, APastedLinkFollowsTheCopiedPage) {
  With([] {
    PresInst* a = Active();
    GPage* page = GPageListNth(a->pages, 1);
    std::snprintf(page->name, GPAGE_NAME_SIZE, "Figures");
    RectStyle style{};
    OogsDefaultStyle(a->view, &style);
    const RECT box{1000, 3000, 3000, 2000};
    RectCreate(page->context, &box, &style);
    // The copy is to take a whole page, so the presentation goes to the sorter, where pages are
    // what is selected.
    ASSERT_EQ(CmdExecute(a, 1295, 0, PRES_VIEW_SORTER, 0, 0), 1);
    PumpUntilIdle();
    SorterSelectPage(a, 1, 0);
    SendMessage(a->hwndPres, WM_COMMAND, 142, 0);  // Copy
    PumpUntilIdle();

    // The new presentation becomes the active one, while the first stays open: its page is the
    // source of the link and is edited further down.
    SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
    PumpUntilIdle();
    PresInst* b = Active();
    ASSERT_NE(a, b);
    SendMessage(b->hwndPres, WM_COMMAND, 147, 0);  // Paste Link
    PumpUntilIdle();
    OogsObject* picture = nullptr;
    for (OogsObject* o = OogsLastObject(b->currentPage->context); o; o = OogsStepObject(o, 1))
      if (MfIsMetafile(o)) picture = o;
    ASSERT_NE(picture, nullptr);
    MetafileAttr* attr = MfAttrOf(picture);
    ASSERT_NE(attr->link, nullptr);
    auto* link = static_cast<TlmLink*>(attr->link);
    EXPECT_NE(TlmQueryStatus(link) & TLM_CONNECTED, 0) << "the program's own server answered";
    // A copy of the bytes, since the update replaces the picture's data and the old size is needed
    // for the comparison.
    const std::vector<uint8_t> before(attr->bits, attr->bits + attr->size);

    // Two more rectangles on the copied page: the linked picture follows.
    for (int i = 0; i < 2; ++i) {
      // The casts are needed because braces allow no narrowing from int. The rectangles span 4000
      // to 5000 and 5500 to 6500, clear of each other and of the first one.
      const RECT more{static_cast<int16_t>(4000 + 1500 * i), 5000, static_cast<int16_t>(5000 + 1500 * i), 4000};
      RectCreate(page->context, &more, &style);
    }
    // The rectangles were put straight into the page's context and not drawn by a user's command,
    // so the page's bitmap is dropped by hand before the messages run.
    PageBmpDrop(page);
    PumpUntilIdle();
    attr = MfAttrOf(picture);
    ASSERT_NE(attr->bits, nullptr);
    const std::vector<uint8_t> after(attr->bits, attr->bits + attr->size);
    EXPECT_GT(after.size(), before.size()) << "the new picture holds the two rectangles more";

    // Saved and read again, the picture's link is taken up as soon as the file is read.
    const char* home = std::getenv("HOME");
    const std::string dir = std::string(home ? home : "/tmp") + "/tlmlink";
    std::filesystem::create_directories(dir);
    // The program takes DOS paths: /tmp/tlmlink/linked.pre is passed as C:\tmp\tlmlink\linked.pre.
    std::string path = "C:" + dir + "/linked.pre";
    for (char& c : path)
      if (c == '/') c = '\\';
    PresDocFile* f = nullptr;
    ASSERT_EQ(ToolNewFile(path.c_str(), &f, nullptr), 0);
    // The presentation's own file is set aside and put back after the save, so that it is not left
    // pointing to the file closed here.
    PresDocFile* kept = b->file;
    b->file = f;
    ASSERT_EQ(ToolSaveFile(nullptr, 0, f, nullptr), 0);
    EXPECT_NE(CmdExecute(b, 1294, 0, 0, 0, 0), 0);
    // The order counts: ToolSaveFile begins the save, the command writes the presentation into it,
    // ToolSaveEnd finishes it, and the file is closed after that.
    EXPECT_EQ(ToolSaveEnd(f, 1, nullptr), 0);
    ToolCloseFile(f);
    b->file = kept;
    SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
    PumpUntilIdle();
    PresInst* c = Active();
    ASSERT_EQ(ToolOpenFile(path.c_str(), &f, 0, nullptr), 0);
    kept = c->file;
    c->file = f;
    EXPECT_NE(CmdExecute(c, 1293, 0, 62, 0, 0), 0);
    ToolCloseFile(f);
    c->file = kept;
    PumpUntilIdle();
    OogsObject* read = nullptr;
    for (OogsObject* o = OogsLastObject(c->currentPage->context); o; o = OogsStepObject(o, 1))
      if (MfIsMetafile(o)) read = o;
    ASSERT_NE(read, nullptr);
    ASSERT_NE(MfAttrOf(read)->link, nullptr);
    EXPECT_NE(TlmQueryStatus(static_cast<TlmLink*>(MfAttrOf(read)->link)) & TLM_CONNECTED, 0);
    const size_t readSize = MfAttrOf(read)->size;
    const RECT last{1000, 6000, 2000, 5000};
    // The edit is again made on the page of the first presentation, so a larger picture here shows
    // that the link read from the file leads back to it.
    RectCreate(page->context, &last, &style);
    PageBmpDrop(page);
    PumpUntilIdle();
    EXPECT_GT(MfAttrOf(read)->size, readSize) << "the picture read from the file follows the page too";
  });
}


TEST_F(TlmLinkTest, TextDataForACellTableIsDeliveredColumnByColumn) {
  With([] {
    g_cells.clear();
    TlmLink* link = TlmCreateLink(Owner(), TLM_FORMAT_CELLS, "<<Fake|Doc>>R1C1:R2C3", RecordCells, nullptr);
    ASSERT_NE(link, nullptr);
    // Handed to the link directly, so neither a server nor an update is needed.
    TlmDeliverTable(link, "a\tb\tc\r\nd\te\r\n");
    // A begin, five cells and an end. The second row has no third cell, and no message stands in
    // for it.
    ASSERT_EQ(g_cells.size(), 7u);
    EXPECT_EQ(g_cells[0].message, TLM_MSG_DATA_BEGIN);
    EXPECT_EQ(g_cells[0].range.lastColumn, 3);
    EXPECT_EQ(g_cells[0].range.lastRow, 2);
    // Listed in order of arrival, row by row. With two rows the number is (column - 1) * 2 + row:
    // "c" in column 3 of row 1 gets 5, "d" in column 1 of row 2 gets 2.
    const uint32_t sequences[] = {1, 3, 5, 2, 4};
    const char* texts[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(g_cells[1 + i].message, TLM_MSG_DATA_CELL);
      EXPECT_EQ(g_cells[1 + i].sequence, sequences[i]) << texts[i];
      EXPECT_EQ(g_cells[1 + i].text, texts[i]);
    }
    EXPECT_EQ(g_cells[6].message, TLM_MSG_DATA_END);
    // A last row without its line end still counts; a long cell is cut to the buffer.
    g_cells.clear();
    TlmDeliverTable(link, ("x\r\n" + std::string(150, 'y')).c_str());
    ASSERT_EQ(g_cells.size(), 4u);
    EXPECT_EQ(g_cells[0].range.lastRow, 2);
    // The 150 characters come out as 99.
    EXPECT_EQ(g_cells[2].text, std::string(99, 'y'));
    TlmTerminateLink(link);
  });
}

TEST_F(TlmLinkTest, AFileLinkReadsItsRangeAndAMissingFileIsReportedOnce) {
  With([] {
    const std::filesystem::path dir = std::filesystem::path(std::getenv("HOME")) / "filelinks";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "nums.txt";
    std::ofstream(file) << "1 2 3\r\n4 5 6\r\n";
    std::string dos = "C:" + file.string();
    for (char& c : dos)
      if (c == '/') c = '\\';
    g_cells.clear();
    TlmLink* link = TlmCreateLink(Owner(), TLM_FORMAT_CELLS, ("<<AsciiNum|" + dos + ">>B1..C2").c_str(), RecordCells,
                                  nullptr);
    ASSERT_NE(link, nullptr);
    TlmUpdateOwner(Owner());
    EXPECT_NE(TlmQueryStatus(link) & TLM_FILE_SOURCE, 0);
    EXPECT_NE(TlmQueryStatus(link) & TLM_CONNECTED, 0);
    // The cells come in file order; their sequence numbers count column by column.
    std::vector<std::string> bySequence(5);
    // Slot 0 stays empty because the numbers start at 1; the bounds keep an unexpected number from
    // writing outside the five slots.
    for (const CellSeen& c : g_cells)
      if (c.message == TLM_MSG_DATA_CELL && c.sequence >= 1 && c.sequence <= 4) bySequence[c.sequence] = c.text;
    // B1 and B2 hold 2 and 5, C1 and C2 hold 3 and 6. Column A, with 1 and 4, lies outside the
    // range and must not turn up.
    const std::vector<std::string> expected = {"", "2", "5", "3", "6"};
    EXPECT_EQ(bySequence, expected);
    EXPECT_NE(TlmQueryTimeDate(link), 0u) << "the file's stamp is kept";

    // Unchanged: nothing is read again.
    g_cells.clear();
    TlmUpdateOwner(Owner());
    EXPECT_TRUE(g_cells.empty());

    // A client that takes the data once ends its link at the end of the delivery.
    // Alone on its file, so its node goes with it.
    std::ofstream(dir / "once.txt") << "7 8 9\r\n";
    std::string onceDos = dos.substr(0, dos.size() - std::strlen("nums.txt")) + "once.txt";
    g_endAtDataEnd = true;
    TlmLink* once = TlmCreateLink(Owner(), TLM_FORMAT_CELLS, ("<<AsciiNum|" + onceDos + ">>A1..A2").c_str(),
                                  EndAtDataEnd, nullptr);
    ASSERT_NE(once, nullptr);
    TlmUpdateOwner(Owner());
    // The handle may be dead by now, so it is passed to TlmIsLink and not read. The other link has
    // to survive the update during which this one and its node went away.
    EXPECT_FALSE(TlmIsLink(once));
    EXPECT_TRUE(TlmIsLink(link));
    g_endAtDataEnd = false;

    std::filesystem::remove(file);
    // Three cycles against a file that is gone: each finds the same failure, and one box is
    // expected for all of them.
    for (int i = 0; i < 3; ++i) TlmUpdateOwner(Owner());
    EXPECT_EQ(Shown(9581, dos), 1) << "reported once over any number of cycles";
    EXPECT_EQ(TlmQueryStatus(link) & TLM_CONNECTED, 0);
    TlmRefreshOwner(Owner(), 1);
    EXPECT_EQ(Shown(9581, dos), 2) << "until the user refreshes the links";
    TlmTerminateLink(link);
  });
}

}  // namespace
