// Programs of one user talk through the session's broker: a second program
// (this test program started again by WinExec as "--child ...") and this one
// exchange global atoms, shared blocks, sent and posted messages and the
// clipboard's text; FindWindow and broadcasts see both; a peer of another user,
// a peer that sends garbage and a shared block past the limit are refused; a
// peer that dies in the middle of a send leaves the sender with 0; the broker
// ends with its last program and a stale socket is replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ipc/client.h"
#include "ipc/wire.h"
#include "win/entry.h"
#include "win/windows.h"

namespace {

namespace wire = plat::ipc::wire;

constexpr UINT kTwice = WM_USER + 1;      // answers 2 x wParam
constexpr UINT kPing = WM_USER + 2;       // lParam: "ping" in a shared block, answered with "pong"
constexpr UINT kCallBack = WM_USER + 3;   // sends kInner back to window wParam, answers its result + 1
constexpr UINT kAtomName = WM_USER + 4;   // wParam: a global atom; answers 1 when its name is "Shared.Name"
constexpr UINT kDie = WM_USER + 5;        // ends the program in the middle of the send
constexpr UINT kReadClip = WM_USER + 6;   // answers 1 when the clipboard holds "from the host"
constexpr UINT kCount = WM_USER + 7;      // counted (sent or posted)
constexpr UINT kCounted = WM_USER + 8;    // answers the count
constexpr UINT kMakeBlock = WM_USER + 9;  // answers a fresh shared block holding "from the peer"
constexpr UINT kInner = WM_USER + 10;     // answered by the host with 41
constexpr UINT kBlockSize = WM_USER + 11; // answers GlobalSize(wParam)
constexpr UINT kQuit = WM_USER + 12;
constexpr UINT kInSend = WM_USER + 13;    // answers InSendMessage()
constexpr UINT kData = WM_USER + 14;      // posted: lParam (block, atom); the peer reads, frees, acknowledges
constexpr UINT kAck = WM_USER + 15;       // posted back: wParam 1 when the block and atom were right
constexpr UINT kFindAlone = WM_USER + 16;   // answers GlobalFindAtom("Alone.Atom")
constexpr UINT kAddPeerAtom = WM_USER + 17; // answers GlobalAddAtom("Peer.Atom")
constexpr UINT kMakeChild = WM_USER + 18;   // answers a new child window of the peer's window
constexpr UINT kDropChild = WM_USER + 19;   // destroys child wParam
constexpr UINT kBounce = WM_USER + 20;      // wParam depth, lParam the other window: sent back and forth depth times
constexpr UINT kPutPicture = WM_USER + 21;  // the peer copies its picture, private format and text
constexpr UINT kReadPicture = WM_USER + 22; // answers which of the host's picture, private format, bitmap it read
constexpr const char* kPrivateFormat = "Tav Test Private";

// A 24-bit DIB of w x h whose pixels depend on variant, so two pictures differ everywhere.
std::string TestDib(int w, int h, int variant) {
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  std::string d(sizeof(BITMAPINFOHEADER) + stride * static_cast<uint32_t>(h), '\0');
  auto* info = reinterpret_cast<BITMAPINFOHEADER*>(d.data());
  info->biSize = sizeof(BITMAPINFOHEADER);
  info->biWidth = w;
  info->biHeight = h;
  info->biPlanes = 1;
  info->biBitCount = 24;
  info->biCompression = BI_RGB;
  info->biSizeImage = stride * static_cast<uint32_t>(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x)
      d[sizeof(BITMAPINFOHEADER) + static_cast<size_t>(y) * stride + static_cast<size_t>(x)] =
          static_cast<char>((x * 7 + y * 13 + variant * 101) & 0xFF);
  return d;
}

HGLOBAL BlockOf(const std::string& bytes) {
  HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(bytes.size()));
  std::memcpy(GlobalLock(b), bytes.data(), bytes.size());
  GlobalUnlock(b);
  return b;
}

std::string BytesOf(HANDLE h) {
  if (!h)
    return {};
  std::string out(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  GlobalUnlock(h);
  return out;
}

// A metafile picture of one rectangle, 1000 x 500 in its extents.
HGLOBAL TestPict() {
  HDC dc = CreateMetaFile(nullptr);
  Rectangle(dc, 10, 20, 300, 400);
  HMETAFILE mf = CloseMetaFile(dc);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
  auto* p = static_cast<METAFILEPICT*>(GlobalLock(h));
  *p = METAFILEPICT{MM_ANISOTROPIC, 1000, 500, mf};
  GlobalUnlock(h);
  return h;
}

int FindRectangle(HDC, HANDLETABLE*, METARECORD* r, int, LPARAM found) {
  if (r->rdFunction == META_RECTANGLE && r->rdParm[0] == 400 && r->rdParm[3] == 10)
    *reinterpret_cast<bool*>(found) = true;
  return 1;
}

// The host's picture is larger than what travels with the clipboard's list:
// the peer gets it from the host on demand.
constexpr int kHostW = 800, kHostH = 600;

int g_count = 0;
HINSTANCE g_instance = 0;

// ---- the peer program ----

LRESULT PeerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case kTwice:
      return static_cast<LRESULT>(w * 2);
    case kPing: {
      auto* p = reinterpret_cast<char*>(l);
      if (!p || std::strcmp(p, "ping") != 0)
        return 0;
      std::strcpy(p, "pong");
      return 1;
    }
    case kCallBack:
      return SendMessage(static_cast<HWND>(w), kInner, 0, 0) + 1;
    case kAtomName: {
      char name[64] = {};
      GlobalGetAtomName(static_cast<ATOM>(w), name, sizeof name);
      return std::strcmp(name, "Shared.Name") == 0 && GlobalFindAtom("SHARED.name") == w;
    }
    case kDie:
      _exit(3);
    case kReadClip: {
      LRESULT ok = 0;
      if (OpenClipboard(h)) {
        if (HANDLE t = GetClipboardData(CF_TEXT)) {
          ok = std::strcmp(static_cast<const char*>(GlobalLock(t)), "from the host") == 0;
          GlobalUnlock(t);
        }
        CloseClipboard();
      }
      return ok;
    }
    case kCount:
      ++g_count;
      return 0;
    case kCounted:
      return g_count;
    case kMakeBlock: {
      HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 100);
      std::strcpy(static_cast<char*>(GlobalLock(b)), "from the peer");
      GlobalUnlock(b);
      return b;
    }
    case kBlockSize:
      return static_cast<LRESULT>(GlobalSize(static_cast<HGLOBAL>(w)));
    case kQuit:
      PostQuitMessage(0);
      return 0;
    case kInSend:
      return InSendMessage() ? 1 : 2;
    case kFindAlone:
      return GlobalFindAtom("Alone.Atom");
    case kMakeChild:
      return CreateWindow("TavPeer", "", WS_CHILD, 0, 0, 10, 10, h, 0, g_instance, nullptr);
    case kDropChild:
      return DestroyWindow(static_cast<HWND>(w));
    case kAddPeerAtom:
      return GlobalAddAtom("Peer.Atom");
    case kBounce:
      return w == 0 ? 1 : SendMessage(static_cast<HWND>(l), kBounce, w - 1, static_cast<LPARAM>(h)) + 1;
    case kPutPicture: {
      if (!OpenClipboard(h))
        return 0;
      EmptyClipboard();
      SetClipboardData(CF_DIB, BlockOf(TestDib(5, 3, 2)));
      SetClipboardData(RegisterClipboardFormat(kPrivateFormat), BlockOf("peer's own"));
      CloseClipboard();
      return 1;
    }
    case kReadPicture: {
      LRESULT got = 0;
      if (!OpenClipboard(h))
        return -1;
      if (BytesOf(GetClipboardData(CF_DIB)) == TestDib(kHostW, kHostH, 1))
        got |= 1;
      if (BytesOf(GetClipboardData(RegisterClipboardFormat(kPrivateFormat))) == std::string("host's own", 11))
        got |= 2;
      BITMAP bm{};
      if (HANDLE b = GetClipboardData(CF_BITMAP); b && GetObject(b, sizeof bm, &bm) && bm.bmWidth == kHostW &&
                                                   bm.bmHeight == kHostH)
        got |= 4;
      if (HANDLE m = GetClipboardData(CF_METAFILEPICT); m && GlobalSize(m) >= sizeof(METAFILEPICT)) {
        const METAFILEPICT pict = *static_cast<const METAFILEPICT*>(GlobalLock(m));
        GlobalUnlock(m);
        bool found = false;
        HDC dc = CreateCompatibleDC(0);
        EnumMetaFile(dc, pict.hMF, FindRectangle, reinterpret_cast<LPARAM>(&found));
        DeleteDC(dc);
        if (pict.mm == MM_ANISOTROPIC && pict.xExt == 1000 && pict.yExt == 500 && found)
          got |= 8;
      }
      CloseClipboard();
      return got;
    }
    case kData: {
      // As a receiver of posted data does: the block is its to free.
      auto block = static_cast<HGLOBAL>(LOWORD(l));
      char item[32] = {};
      GlobalGetAtomName(HIWORD(l), item, sizeof item);
      const char* p = static_cast<const char*>(GlobalLock(block));
      bool right = p && GlobalSize(block) == 16 && std::strcmp(p, "posted data") == 0 &&
                   std::strcmp(item, "Item") == 0;
      GlobalUnlock(block);
      GlobalFree(block);
      PostMessage(static_cast<HWND>(w), kAck, right ? 1 : 0, 0);
      return 0;
    }
  }
  return DefWindowProc(h, m, w, l);
}

std::string g_title;

int PeerMain(HINSTANCE inst, HINSTANCE, LPSTR, int) {
  g_instance = inst;
  WNDCLASS wc{};
  wc.lpfnWndProc = PeerProc;
  wc.hInstance = inst;
  wc.lpszClassName = "TavPeer";
  RegisterClass(&wc);
  HWND h = CreateWindow("TavPeer", g_title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, inst, nullptr);
  // The peer's text is on the clipboard before it says it is ready.
  if (OpenClipboard(h)) {
    EmptyClipboard();
    HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 32);
    std::strcpy(static_cast<char*>(GlobalLock(t)), "hello from the peer");
    GlobalUnlock(t);
    SetClipboardData(CF_TEXT, t);
    CloseClipboard();
  }
  MSG m;
  while (GetMessage(&m, 0, 0, 0))
    DispatchMessage(&m);
  return 0;
}

// A program that only joins the broker: exit 0 when it could.
int SoloMain(HINSTANCE, HINSTANCE, LPSTR, int) { return plat::ipc::Connected() ? 0 : 1; }

// A program that joins and stays until it is killed.
int HoldMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  for (;;)
    pause();
}

// ---- the host (this test) ----

std::string Self() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string SelfName() {
  std::string s = Self();
  return s.substr(s.rfind('/') + 1);
}

HWND g_host = 0;

int g_rendered = 0;

LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kInner)
    return 41;
  if (m == kBounce)
    return w == 0 ? 1 : SendMessage(static_cast<HWND>(l), kBounce, w - 1, static_cast<LPARAM>(h)) + 1;
  if (m == WM_RENDERFORMAT && w == CF_BITMAP) {
    // The bitmap is made only when another program asks for it.
    ++g_rendered;
    const std::string dib = TestDib(kHostW, kHostH, 1);
    HDC screen = GetDC(0);
    HBITMAP b = CreateDIBitmap(screen, reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), CBM_INIT,
                               dib.data() + sizeof(BITMAPINFOHEADER),
                               reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
    ReleaseDC(0, screen);
    SetClipboardData(CF_BITMAP, b);
    return 0;
  }
  if (m == kCount) {
    ++g_count;
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

void MakeHost() {
  if (g_host)
    return;
  WNDCLASS wc{};
  wc.lpfnWndProc = HostProc;
  wc.lpszClassName = "TavHost";
  RegisterClass(&wc);
  g_host = CreateWindow("TavHost", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
}

std::vector<HWND> g_peers;  // asked to quit after each test, so a failed one leaves none behind

// Starts a peer with WinExec; its window (found by class and caption), or 0.
HWND StartPeer(const std::string& title) {
  UINT rc = WinExec((SelfName() + " --child peer " + title).c_str(), SW_HIDE);
  if (rc < 33)
    return 0;
  HWND h = FindWindow("TavPeer", title.c_str());
  if (h)
    g_peers.push_back(h);
  return h;
}

void Pump() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
    DispatchMessage(&m);
}

// Polls until cond holds, at most ms.
template <class F>
bool Eventually(F cond, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond())
      return true;
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

class Broker : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::ipc::Connected()) << "this test program did not reach the broker";
    MakeHost();
    ASSERT_NE(g_host, 0);
  }
  void TearDown() override {
    for (HWND p : g_peers)
      if (IsWindow(p))
        PostMessage(p, kQuit, 0, 0);
    g_peers.clear();
  }
};

TEST_F(Broker, TwoProgramsExchangeMessagesAtomsBlocksAndText) {
  HWND peer = StartPeer("Peer-One");
  ASSERT_NE(peer, 0) << "FindWindow did not find the other program's window";
  EXPECT_NE(peer, g_host);
  EXPECT_EQ(FindWindow("tavpeer", nullptr), peer);  // class alone, any case
  EXPECT_EQ(FindWindow(nullptr, "PEER-ONE"), peer);
  EXPECT_EQ(FindWindow("TavPeer", "Peer-Two"), 0);
  EXPECT_TRUE(IsWindow(peer));

  // A send waits for the answer; a nested send back is served while it waits.
  EXPECT_EQ(SendMessage(peer, kTwice, 21, 0), 42);
  EXPECT_EQ(SendMessage(peer, kCallBack, g_host, 0), 42);
  EXPECT_EQ(SendMessage(peer, kInSend, 0, 0), 1);

  // Global atoms are the same in both programs.
  ATOM a = GlobalAddAtom("Shared.Name");
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(SendMessage(peer, kAtomName, a, 0), 1);
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtom("Shared.Name"), 0);

  // A pointer into a shared block reaches the peer as its own address of the same place.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 70);
  auto* p = static_cast<char*>(GlobalLock(block));
  std::strcpy(p, "ping");
  std::strcpy(p + 10, "ping");
  EXPECT_EQ(SendMessage(peer, kPing, 0, reinterpret_cast<LPARAM>(p)), 1);
  EXPECT_STREQ(p, "pong");
  EXPECT_EQ(SendMessage(peer, kPing, 0, reinterpret_cast<LPARAM>(p + 10)), 1);
  EXPECT_STREQ(p + 10, "pong");
  GlobalUnlock(block);
  GlobalFree(block);

  // A block made by the peer is locked here by its handle; freed here, it is gone there too.
  auto theirs = static_cast<HGLOBAL>(SendMessage(peer, kMakeBlock, 0, 0));
  ASSERT_NE(theirs, 0);
  EXPECT_EQ(GlobalSize(theirs), 100u);
  if (const char* t = static_cast<const char*>(GlobalLock(theirs))) {
    EXPECT_STREQ(t, "from the peer");
    GlobalUnlock(theirs);
  } else {
    ADD_FAILURE() << "the peer's block did not map here";
  }
  EXPECT_EQ(SendMessage(peer, kBlockSize, theirs, 0), 100);
  EXPECT_EQ(GlobalFree(theirs), 0);
  EXPECT_EQ(SendMessage(peer, kBlockSize, theirs, 0), 0);

  // The text of WM_SETTEXT and WM_GETTEXT is copied both ways; the registry follows.
  char title[64] = {};
  EXPECT_EQ(SendMessage(peer, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title)), 8);
  EXPECT_STREQ(title, "Peer-One");
  SendMessage(peer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Renamed peer"));
  EXPECT_EQ(FindWindow("TavPeer", "Renamed peer"), peer);
  char small[4] = {};
  SendMessage(peer, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small));
  EXPECT_STREQ(small, "Ren");

  // The clipboard's text: the peer's is read here, this one's there.
  ASSERT_TRUE(OpenClipboard(g_host));
  HANDLE text = GetClipboardData(CF_TEXT);
  ASSERT_NE(text, 0);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "hello from the peer");
  GlobalUnlock(text);
  EmptyClipboard();
  HGLOBAL mine = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 32);
  std::strcpy(static_cast<char*>(GlobalLock(mine)), "from the host");
  GlobalUnlock(mine);
  SetClipboardData(CF_TEXT, mine);
  CloseClipboard();
  EXPECT_EQ(SendMessage(peer, kReadClip, 0, 0), 1);

  // Posts arrive in the peer's queue; a broadcast reaches both programs.
  g_count = 0;
  EXPECT_TRUE(PostMessage(peer, kCount, 0, 0));
  SendMessage(HWND_BROADCAST, kCount, 0, 0);
  EXPECT_EQ(g_count, 1);
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, kCount, 0, 0));
  EXPECT_TRUE(Eventually([&] { return g_count == 2; }));
  EXPECT_TRUE(Eventually([&] { return SendMessage(peer, kCounted, 0, 0) == 3; }));

  // A child window of the other program: messages reach it while it lives, a post to it fails once it is gone.
  auto child = static_cast<HWND>(SendMessage(peer, kMakeChild, 0, 0));
  ASSERT_NE(child, 0);
  EXPECT_TRUE(IsWindow(child));
  EXPECT_EQ(SendMessage(child, kTwice, 4, 0), 8);
  EXPECT_TRUE(PostMessage(child, kCount, 0, 0));
  EXPECT_TRUE(SendMessage(peer, kDropChild, child, 0));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(PostMessage(child, kCount, 0, 0));
  EXPECT_EQ(SendMessage(child, kTwice, 4, 0), 0);

  PostMessage(peer, kQuit, 0, 0);
  EXPECT_TRUE(Eventually([&] { return !IsWindow(peer); }));
  EXPECT_EQ(SendMessage(peer, kTwice, 1, 0), 0);
  EXPECT_FALSE(PostMessage(peer, kTwice, 1, 0));
}

// Takes the next atom call as the moment to take the table over, as a program does.
bool KeptHere() {
  GlobalFindAtom("Any");
  return plat::ipc::AtomsKeptHere();
}

TEST_F(Broker, AProgramAloneKeepsTheAtomsItselfUntilAnotherJoins) {
  ASSERT_TRUE(Eventually(KeptHere, 10000)) << "alone, the program still asks the broker";
  const uint64_t before = plat::ipc::RequestsMade();
  ATOM a = GlobalAddAtom("Alone.Atom");
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(GlobalFindAtom("ALONE.atom"), a);
  char name[32] = {};
  EXPECT_EQ(GlobalGetAtomName(a, name, sizeof name), 10u);
  EXPECT_EQ(plat::ipc::RequestsMade(), before) << "an atom call waited for the broker";

  // Another program joins: it sees this one's atom, and this one sees its own.
  HWND peer = StartPeer("Peer-Atoms");
  ASSERT_NE(peer, 0);
  EXPECT_EQ(SendMessage(peer, kFindAlone, 0, 0), a);
  auto theirs = static_cast<ATOM>(SendMessage(peer, kAddPeerAtom, 0, 0));
  ASSERT_GE(theirs, 0xC000);
  EXPECT_NE(theirs, a);
  EXPECT_FALSE(plat::ipc::AtomsKeptHere());
  EXPECT_EQ(GlobalFindAtom("Peer.Atom"), theirs);
  SendMessage(peer, kQuit, 0, 0);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(peer); }));

  // Alone again: the other program's atom left with it; a deletion made alone reaches the next one.
  ASSERT_TRUE(Eventually(KeptHere, 10000));
  EXPECT_EQ(GlobalFindAtom("Peer.Atom"), 0);
  EXPECT_EQ(GlobalFindAtom("Alone.Atom"), a);
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  HWND next = StartPeer("Peer-Atoms-Next");
  ASSERT_NE(next, 0);
  EXPECT_EQ(SendMessage(next, kFindAlone, 0, 0), 0);
  SendMessage(next, kQuit, 0, 0);
}

TEST_F(Broker, PostedDataBlocksChangeHandsAsDataExchangeHandsThemOver) {
  HWND peer = StartPeer("Peer-Data");
  ASSERT_NE(peer, 0);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 16);
  std::strcpy(static_cast<char*>(GlobalLock(block)), "posted data");
  GlobalUnlock(block);
  ATOM item = GlobalAddAtom("Item");
  ASSERT_TRUE(PostMessage(peer, kData, g_host, MAKELPARAM(block, item)));
  // The answer comes while this program looks at its queue, as a waiting loop does.
  MSG m{};
  bool acked = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!acked && std::chrono::steady_clock::now() < end) {
    if (PeekMessage(&m, 0, kAck, kAck, PM_REMOVE))
      acked = true;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(acked);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(GlobalSize(block), 0u) << "the receiver freed the block: it is gone here too";
  GlobalDeleteAtom(item);
  SendMessage(peer, kQuit, 0, 0);
}

TEST_F(Broker, SendsGoStraightToTheOtherProgramOnceItIsKnown) {
  HWND peer = StartPeer("Peer-Link");
  ASSERT_NE(peer, 0);
  EXPECT_EQ(SendMessage(peer, kTwice, 1, 0), 2);
  // Once the two programs are linked, sends (with shared places or not) ask nothing of the broker.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 70);
  auto* p = static_cast<char*>(GlobalLock(block));
  std::strcpy(p, "ping");
  EXPECT_EQ(SendMessage(peer, kPing, 0, reinterpret_cast<LPARAM>(p)), 1);
  const uint64_t before = plat::ipc::RequestsMade();
  for (WPARAM i = 0; i < 500; ++i)
    ASSERT_EQ(SendMessage(peer, kTwice, i, 0), static_cast<LRESULT>(2 * i));
  std::strcpy(p, "ping");
  EXPECT_EQ(SendMessage(peer, kPing, 0, reinterpret_cast<LPARAM>(p)), 1);
  EXPECT_STREQ(p, "pong");
  EXPECT_EQ(plat::ipc::RequestsMade(), before);
  GlobalUnlock(block);
  GlobalFree(block);

  // Blocks freed and made again (their handles reused) are the new blocks over there.
  for (int i = 0; i < 6; ++i) {
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 70 + 4096 * i);
    auto* q = static_cast<char*>(GlobalLock(b));
    std::strcpy(q, "ping");
    EXPECT_EQ(SendMessage(peer, kPing, 0, reinterpret_cast<LPARAM>(q)), 1) << "block " << i;
    EXPECT_STREQ(q, "pong");
    GlobalUnlock(b);
    GlobalFree(b);
  }

  // Sends back and forth nested deeper than one each way are served as well.
  EXPECT_EQ(SendMessage(peer, kBounce, 7, static_cast<LPARAM>(g_host)), 8);
  SendMessage(peer, kQuit, 0, 0);
}

TEST_F(Broker, ShowingAndAskingAboutAnotherProgramsWindowReachIt) {
  HWND peer = StartPeer("Peer-Shown");
  ASSERT_NE(peer, 0);
  char name[32] = {};
  EXPECT_EQ(GetClassName(peer, name, sizeof name), 7);
  EXPECT_STREQ(name, "TavPeer");
  EXPECT_EQ(GetClassName(peer, name, 4), 3);  // cut to the buffer
  EXPECT_STREQ(name, "Tav");
  EXPECT_FALSE(IsWindowVisible(peer));
  EXPECT_FALSE(ShowWindow(peer, SW_SHOWNORMAL));  // it was hidden
  EXPECT_TRUE(IsWindowVisible(peer));
  EXPECT_FALSE(IsIconic(peer));
  EXPECT_TRUE(ShowWindow(peer, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(peer));
  ShowWindow(peer, SW_RESTORE);
  EXPECT_FALSE(IsIconic(peer));
  EXPECT_TRUE(BringWindowToTop(peer));
  EXPECT_TRUE(ShowWindow(peer, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(peer));

  SendMessage(peer, kQuit, 0, 0);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(peer); }));
  EXPECT_EQ(GetClassName(peer, name, sizeof name), 0);
  EXPECT_FALSE(ShowWindow(peer, SW_SHOWNORMAL));
  EXPECT_FALSE(BringWindowToTop(peer));
  EXPECT_FALSE(IsWindowVisible(peer));
  EXPECT_FALSE(IsIconic(peer));
}

TEST_F(Broker, PicturesAndPrivateFormatsCrossTheClipboard) {
  HWND peer = StartPeer("Peer-Picture");
  ASSERT_NE(peer, 0);
  // The host copies a large picture, a registered format of its own, a
  // metafile picture and a bitmap it renders only when asked.
  g_rendered = 0;
  ASSERT_TRUE(OpenClipboard(g_host));
  EmptyClipboard();
  SetClipboardData(CF_DIB, BlockOf(TestDib(kHostW, kHostH, 1)));
  SetClipboardData(RegisterClipboardFormat(kPrivateFormat), BlockOf(std::string("host's own", 11)));
  SetClipboardData(CF_METAFILEPICT, TestPict());
  SetClipboardData(CF_BITMAP, 0);
  CloseClipboard();
  EXPECT_EQ(SendMessage(peer, kReadPicture, 0, 0), 15);
  EXPECT_EQ(g_rendered, 1);

  // And back: the peer's copy replaces the host's, whose owner hears so.
  EXPECT_EQ(SendMessage(peer, kPutPicture, 0, 0), 1);
  ASSERT_TRUE(OpenClipboard(g_host));
  EXPECT_EQ(BytesOf(GetClipboardData(CF_DIB)), TestDib(5, 3, 2));
  EXPECT_EQ(BytesOf(GetClipboardData(RegisterClipboardFormat(kPrivateFormat))), "peer's own");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_EQ(GetClipboardOwner(), 0);
  CloseClipboard();
  SendMessage(peer, kQuit, 0, 0);
}

TEST_F(Broker, APeerThatDiesInTheMiddleOfASendGivesZero) {
  HWND peer = StartPeer("Peer-Dies");
  ASSERT_NE(peer, 0);
  EXPECT_EQ(SendMessage(peer, kDie, 0, 0), 0);
  EXPECT_FALSE(IsWindow(peer));
  EXPECT_EQ(FindWindow("TavPeer", "Peer-Dies"), 0);
  // The broker goes on for the others.
  HWND next = StartPeer("Peer-After");
  ASSERT_NE(next, 0);
  EXPECT_EQ(SendMessage(next, kTwice, 5, 0), 10);
  SendMessage(next, kQuit, 0, 0);
}

// ---- raw peers on the socket ----

// The kernel may hand frames without a descriptor and the next frame with one
// over in a single read: the descriptor still goes with its own frame.
TEST(Wire, ADescriptorGoesWithItsFrameWhenFramesShareARead) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int memfd = memfd_create("wire-test", 0);
  ASSERT_GE(memfd, 0);
  wire::Writer a(wire::kShmFree), b(wire::kShmNew, 7), c(wire::kShmFree);
  a.U16(1);
  b.U16(2).U64(0);
  c.U16(3);
  ASSERT_TRUE(wire::SendFrame(sv[0], a.Frame()));
  ASSERT_TRUE(wire::SendFrame(sv[0], b.Frame(), memfd));
  ASSERT_TRUE(wire::SendFrame(sv[0], c.Frame()));
  wire::Inbox in;
  std::vector<wire::Frame> got;
  for (int i = 0; i < 4 && got.size() < 3; ++i) {
    ASSERT_TRUE(in.Fill(sv[1]));
    wire::Frame f;
    while (in.Next(f))
      got.push_back(f);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].fd, -1);
  EXPECT_EQ(got[1].type, wire::kShmNew);
  EXPECT_GE(got[1].fd, 0);
  EXPECT_EQ(got[2].fd, -1);
  for (auto& f : got)
    if (f.fd >= 0)
      close(f.fd);
  close(memfd);
  close(sv[0]);
  close(sv[1]);
}


std::string SocketPath() { return wire::RuntimeFolder() + "/broker.sock"; }

int RawConnect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the broker closed the connection within 5 s (anything it sent before is skipped).
bool ClosedByBroker(int fd) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 100};
    if (poll(&p, 1, 100) > 0) {
      char buf[256];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0)
        return true;
    }
  }
  return false;
}

// One request and its answer frame on a raw connection.
bool RawCall(int fd, wire::Writer& w, wire::Frame* answer, int sendFd = -1) {
  if (!wire::SendFrame(fd, w.Frame(), sendFd))
    return false;
  wire::Inbox in;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0 && !in.Fill(fd))
      return false;
    if (in.Next(*answer))
      return true;
  }
  return false;
}

TEST_F(Broker, APeerThatSendsGarbageIsDroppedAndTheBrokerGoesOn) {
  const std::string path = SocketPath();
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a huge length", std::string("\xff\xff\xff\x7f\x01\x00", 6)},
      {"a length too short for a frame", std::string("\x02\x00\x00\x00\x01\x00", 6)},
      {"a request before the greeting", wire::Writer(wire::kAtomAdd, 1).Str("X").Str("X").Frame()},
      {"an unknown request", [] {
         std::string hello = wire::Writer(wire::kHello, 1).U32(1).Frame();
         return hello + wire::Writer(999, 2).Frame();
       }()},
  };
  for (const Case& c : cases) {
    int fd = RawConnect(path);
    ASSERT_GE(fd, 0) << c.what;
    ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    EXPECT_TRUE(ClosedByBroker(fd)) << c.what;
    close(fd);
  }
  ATOM a = GlobalAddAtom("Still served");
  EXPECT_GE(a, 0xC000);
  GlobalDeleteAtom(a);
}

TEST_F(Broker, SharedBlocksPastTheLimitOrUnsealedAreRefused) {
  int fd = RawConnect(SocketPath());
  ASSERT_GE(fd, 0);
  wire::Frame f;
  wire::Writer hello(wire::kHello, 1);
  hello.U32(static_cast<uint32_t>(getpid()));
  ASSERT_TRUE(RawCall(fd, hello, &f));
  wire::Writer block(wire::kBlock, 2);
  block.U8(1);
  ASSERT_TRUE(RawCall(fd, block, &f));
  wire::Reader br(f.payload);
  const uint16_t base = br.U16();
  ASSERT_NE(base, 0);

  struct Case {
    const char* what;
    uint64_t size;     // declared
    off_t real;        // the memfd's length
    bool sealed;
    uint16_t handle;
    bool taken;
  } cases[] = {
      {"a sound block", 4096, 4096, true, static_cast<uint16_t>(base + 1), true},
      {"past the limit", wire::kMaxShared + 1, 4096, true, static_cast<uint16_t>(base + 2), false},
      {"longer than its memfd", 8192, 4096, true, static_cast<uint16_t>(base + 3), false},
      {"not sealed against shrinking", 4096, 4096, false, static_cast<uint16_t>(base + 4), false},
      {"a handle of another program", 4096, 4096, true, static_cast<uint16_t>(base ^ 0x8000), false},
      {"a handle taken twice", 4096, 4096, true, static_cast<uint16_t>(base + 1), false},
  };
  uint32_t id = 10;
  for (const Case& c : cases) {
    int m = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_EQ(ftruncate(m, c.real), 0);
    if (c.sealed)
      fcntl(m, F_ADD_SEALS, F_SEAL_SHRINK);
    wire::Writer w(wire::kShmNew, ++id);
    w.U16(c.handle).U64(c.size);
    ASSERT_TRUE(RawCall(fd, w, &f, m)) << c.what;
    close(m);
    wire::Reader r(f.payload);
    EXPECT_EQ(r.U8() != 0, c.taken) << c.what;
  }
  close(fd);
}

TEST_F(Broker, AProgramOfAnotherUserIsRefused) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a peer under another user id";
  const std::string dir = wire::RuntimeFolder(), path = SocketPath();
  // Let the other user reach the socket at all, so the broker's own check is what refuses it.
  chmod(dir.c_str(), 0755);
  chmod(path.c_str(), 0777);
  pid_t pid = fork();
  if (pid == 0) {
    // The folders above the runtime folder stay closed: the peer reaches the
    // socket through a descriptor of its folder taken before it changed user.
    int folder = open(dir.c_str(), O_PATH | O_DIRECTORY);
    if (folder < 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(10);
    prctl(PR_SET_DUMPABLE, 1);  // its own /proc entries stay its own
    int fd = RawConnect("/proc/self/fd/" + std::to_string(folder) + "/broker.sock");
    if (fd < 0)
      _exit(11);
    wire::Writer hello(wire::kHello, 1);
    hello.U32(static_cast<uint32_t>(getpid()));
    wire::Frame f;
    _exit(RawCall(fd, hello, &f) ? 1 : 0);  // any answer is a failure
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(dir.c_str(), 0700);
  chmod(path.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's program was answered (or could not run: 10, 11)";
}

// ---- the broker's own life, in a runtime folder of its own ----

class OwnRuntime : public testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir() + "ipc_broker_run_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    sock = dir + "/tav/broker.sock";
  }
  void TearDown() override {
    for (pid_t p : kids) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!std::system(cmd.c_str());
  }
  pid_t Start(const char* mode) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      const std::string self = Self();
      execl(self.c_str(), self.c_str(), "--child", mode, static_cast<char*>(nullptr));
      _exit(127);
    }
    kids.push_back(pid);
    return pid;
  }
  int Wait(pid_t pid) {
    int status = -1;
    waitpid(pid, &status, 0);
    kids.erase(std::remove(kids.begin(), kids.end(), pid), kids.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The broker's process id, from a connection it answers (closed again at once);
  // the program that started it shows until the broker has taken the socket over.
  pid_t BrokerPid(pid_t starter) {
    pid_t pid = -1;
    Eventually([&] {
      pid = BrokerPid();
      return pid > 0 && pid != starter;
    });
    return pid;
  }
  pid_t BrokerPid() {
    int fd = RawConnect(sock);
    if (fd < 0)
      return -1;
    ucred c{};
    socklen_t len = sizeof c;
    getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &len);
    close(fd);
    return c.pid;
  }
  static bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
      return false;
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
  }
  std::string dir, sock;
  std::vector<pid_t> kids;
};

TEST_F(OwnRuntime, TheBrokerEndsWithItsLastProgram) {
  pid_t hold = Start("hold");
  ASSERT_TRUE(Eventually([&] { return access(sock.c_str(), F_OK) == 0; }));
  struct stat st{};
  ASSERT_EQ(stat((dir + "/tav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  pid_t broker = BrokerPid(hold);
  ASSERT_GT(broker, 0);
  EXPECT_EQ(Wait(Start("solo")), 0);  // a second program joins the same broker
  EXPECT_EQ(BrokerPid(), broker);
  EXPECT_TRUE(Running(broker));
  kill(hold, SIGKILL);
  Wait(hold);
  EXPECT_TRUE(Eventually([&] { return !Running(broker); }, 10000)) << "the broker outlived its programs";
  EXPECT_NE(access(sock.c_str(), F_OK), 0);
}

TEST_F(OwnRuntime, AStaleSocketOfAKilledBrokerIsReplaced) {
  pid_t hold = Start("hold");
  ASSERT_TRUE(Eventually([&] { return access(sock.c_str(), F_OK) == 0; }));
  pid_t broker = BrokerPid(hold);
  ASSERT_GT(broker, 0);
  kill(broker, SIGKILL);
  kill(hold, SIGKILL);
  Wait(hold);
  ASSERT_TRUE(Eventually([&] { return !Running(broker); }));
  ASSERT_EQ(access(sock.c_str(), F_OK), 0) << "the killed broker's socket should still be there";
  EXPECT_EQ(Wait(Start("solo")), 0) << "a program could not join past the stale socket";
  pid_t hold2 = Start("hold");
  EXPECT_TRUE(Eventually([&] {
    pid_t next = BrokerPid();
    return next > 0 && next != broker && next != hold2 && Running(next);
  }));
}

}  // namespace

int main(int argc, char** argv) {
  // WinExec hands the child its command line as one word list in argv[1].
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::istringstream words(argv[i]);
    for (std::string w; words >> w;)
      args.push_back(w);
  }
  if (args.size() >= 2 && args[0] == "--child") {
    if (args[1] == "peer")
      g_title = args.size() > 2 ? args[2] : "Peer";
    WINMAINPROC proc = args[1] == "peer" ? PeerMain : args[1] == "hold" ? HoldMain : SoloMain;
    char* none[] = {argv[0], nullptr};
    return PlatRunWinMain(1, none, proc);
  }
  // The test program is a program of the session too.
  plat::ipc::Connect();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
