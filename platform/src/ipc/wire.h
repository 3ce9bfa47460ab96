// The broker's wire: frames over a Unix-domain stream socket, each
//   u32 length (of what follows), u16 type, u32 request id, payload
// little-endian, with at most one descriptor (a memfd) riding along as
// SCM_RIGHTS. The same code runs in the broker and in every program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::ipc::wire {

// A frame longer than this is a broken or hostile peer: the connection is dropped.
constexpr uint32_t kMaxFrame = 16u << 20;
// The largest shared block the broker takes (the layer's own block limit).
constexpr uint64_t kMaxShared = 1u << 30;

enum Type : uint16_t {
  // program -> broker
  kHello = 1,      // u32 pid                          -> kOk(u32 client id)
  kBlock,          // u8 kind (0 windows, 1 global)     -> kOk(u16 first value, 0: none left)
  kTopSet,         // u16 hwnd, u8 visible, u8 enabled, str class, str title (no answer)
  kTopDel,         // u16 hwnd (no answer)
  kFind,           // u8 has class, str, u8 has title, str -> kOk(u16 hwnd of another program)
  kTops,           // -> kOk(u32 n, n x u16) top-level windows of the other programs
  kAtomAdd,        // str                               -> kOk(u16)
  kAtomFind,       // str                               -> kOk(u16)
  kAtomDel,        // u16                               -> kOk(u8 was there)
  kAtomName,       // u16                               -> kOk(u8 found, str)
  kAtomList,       // -> kOk(u32 n, n x (u16, str, u32 refs))
  kShmNew,         // u16 handle, u64 size + memfd       -> kOk(u8 taken)
  kShmGet,         // u16 handle                        -> kOk(u8 found, u64 size) + memfd
  kShmSize,        // u16 handle, u64 size               -> kOk(u8 taken)
  kShmFree,        // u16 handle (no answer)
  kSend,           // message (below)                   -> kOk(u8 delivered, i64 result, bytes)
  kPost,           // message                           -> kOk(u8 accepted)
  kSendDone,       // u32 send id, i64 result, bytes (answer to kDeliverSend)
  kClipPut,        // u16 owner hwnd, u32 serial it updates (0: new), formats -> kOk(u32 serial, 0: refused)
  kClipGet,        // u32 serial known -> kOk(u32 serial, u8 newer from another program, u16 owner hwnd, formats)
                   // formats: u32 n, n x (u32 format, str name, u8 has bytes, str bytes)
  kIsWindow,       // u16 hwnd                          -> kOk(u8 the owner program lives)
  // While a program is the broker's only one, it keeps the atom table itself and
  // tells the broker what it did, without waiting:
  kAtomPut,        // u16 atom, str name, str key (no answer): added here with that value
  kAtomDrop,       // u16 atom (no answer): one reference dropped here
  kAtomSnap,       // -> kOk(u8 still alone, u32 n, n x (u16, str name, str key, u32 refs))
  kAtomModeAck,    // (no answer) the program asks the broker again from now on
  kWinBorn,        // u16 hwnd (no answer): a window of the program was made
  kWinGone,        // u16 hwnd (no answer): it is gone
  // Direct links: a program that sends to another asks once who holds the
  // window, then hands the broker one end of a socket pair for that program.
  kWho,            // u16 hwnd                          -> kOk(u32 client id, 0: none; u32 pid)
  kLink,           // u32 client id + socket            -> kOk(u8 passed on)
  kOk = 100,
  // broker -> program, unasked
  kDeliverSend = 200,  // u32 send id, message
  kDeliverPost,        // message
  kShmFreed,           // u16 handle: another program freed the block
  kAtomMode,           // u8 alone: 1 the program may keep the atoms itself, 0 it must ask again (and answer kAtomModeAck)
  kLinkNew,            // u32 client id, u32 pid + socket: another program links to this one
};

// A message to a window of another program:
//   u16 hwnd, u32 msg, u64 wParam, u64 lParam, u8 flags, [u16 handle, u32 offset] x (wParam, lParam), bytes
enum MsgFlags : uint8_t {
  kWParamShared = 1,  // wParam points into a shared block
  kLParamShared = 2,  // lParam points into a shared block
  kLParamText = 4,    // lParam points to the text in bytes (WM_SETTEXT)
  kLParamBuffer = 8,  // lParam points to a buffer of wParam bytes, sent back in the answer (WM_GETTEXT)
  kWindowOp = 16,     // not a message: msg is a WindowOp on the window, bytes come back in the answer
};

// What a program may ask of another program's window besides messages.
enum WindowOp : uint32_t {
  kOpShow = 1,     // ShowWindow(hwnd, wParam)
  kOpToTop,        // BringWindowToTop
  kOpIsIconic,
  kOpClassName,    // the class name comes back as bytes
  kOpIsVisible,
  kOpClipRender,   // the clipboard's format wParam rendered by its owner, as bytes
};

struct Message {
  uint16_t hwnd = 0;
  uint32_t msg = 0;
  uint64_t wParam = 0, lParam = 0;
  uint8_t flags = 0;
  uint16_t wShare = 0, lShare = 0;
  uint32_t wOffset = 0, lOffset = 0;
  std::string bytes;
};

class Writer {
public:
  explicit Writer(uint16_t type, uint32_t id = 0);
  Writer& U8(uint8_t v);
  Writer& U16(uint16_t v);
  Writer& U32(uint32_t v);
  Writer& U64(uint64_t v);
  Writer& Str(const std::string& s);  // u32 length, bytes
  Writer& Msg(const Message& m);
  // The whole frame, its length filled in.
  const std::string& Frame();

private:
  std::string m_buf;
};

class Reader {
public:
  explicit Reader(const std::string& payload) : m_p(payload) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  std::string Str();
  Message Msg();
  // False once any read ran past the end; every value read after that is 0.
  bool Ok() const { return m_ok; }

private:
  bool Take(void* out, size_t n);
  const std::string& m_p;
  size_t m_at = 0;
  bool m_ok = true;
};

struct Frame {
  uint16_t type = 0;
  uint32_t id = 0;
  std::string payload;
  int fd = -1;  // a descriptor that came with the frame (the receiver closes it)
};

// Writes the whole frame (with fd when >= 0), waiting while the socket is
// full; false when the peer is gone.
bool SendFrame(int sock, const std::string& frame, int fd = -1);
// Writes what the socket takes now, without waiting (fd goes with the first
// byte): the count written (0 when full), or -1 when the peer is gone.
long SendSome(int sock, const char* data, size_t n, int fd = -1);

// Collects bytes of one connection into frames.
class Inbox {
public:
  // Reads what the socket has (without waiting when the socket is non-blocking).
  // False when the peer closed, the read failed, or a frame was malformed (too
  // long, too short, more than one descriptor): the connection is to be dropped.
  bool Fill(int sock);
  // The next complete frame, if any.
  bool Next(Frame& out);
  // A frame header with an impossible length is waiting: the connection is to be dropped.
  bool Broken() const { return m_broken; }
  ~Inbox();

private:
  std::string m_bytes;
  std::vector<int> m_fds;  // descriptors in arrival order, one per frame that carried one
  // The stream bytes of the read each descriptor came with. The kernel ends a
  // read right after the first piece that carries a descriptor, which began
  // with the first byte of its frame: so the descriptor belongs to the last
  // frame that starts among those bytes (earlier pieces without one may share
  // the read).
  std::vector<std::pair<uint64_t, uint64_t>> m_fdAt;
  uint64_t m_consumed = 0;   // stream bytes already taken out as frames
  uint64_t m_received = 0;
  bool m_broken = false;
};

// The folder for the broker's socket: $XDG_RUNTIME_DIR/tav, or /tmp/tav-<uid>
// without one; made with mode 0700 and refused when it is not a folder of this
// user that only this user can enter. Empty on refusal.
std::string RuntimeFolder();

// Lets the process hold as many descriptors as the system allows it (at most
// 65536): every shared block is a memfd that stays open.
void RaiseDescriptorLimit();

}  // namespace plat::ipc::wire
