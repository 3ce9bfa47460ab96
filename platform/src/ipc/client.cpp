#include "ipc/client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

#include "core/core.h"
#include "ipc/router.h"
#include "kernel/atom_table.h"
#include "kernel/mem_blocks.h"
#include "kernel/module.h"
#include "kernel/str_ansi.h"
#include "win/messages.h"

namespace plat::ipc {
namespace {

using wire::Frame;
using wire::Message;
using wire::Reader;
using wire::Writer;

struct ClientState {
  int fd = -1;
  bool tried = false;
  uint32_t id = 0;
  uint32_t nextRequest = 1;
  std::unique_ptr<wire::Inbox> inbox;
  std::map<uint32_t, Frame> replies;   // answers that came while another wait was reading
  std::deque<Frame> sends;            // sends from other programs not served yet
  int serving = 0;
  uint32_t clipSerial = 0;
  // Blocks other programs freed, dropped here at the next safe point (never in
  // the middle of a memory call that is waiting on the broker).
  std::vector<uint16_t> freed;
  // The global atoms: asked of the broker, or kept here while this program is
  // the broker's only one (no round trip then).
  enum class Atoms { Ask, MayKeep, Kept } atoms = Atoms::Ask;
  uint64_t requests = 0;
};

ClientState& S() {
  static ClientState s;
  return s;
}

void CloseFrame(Frame& f) {
  if (f.fd >= 0)
    close(f.fd);
  f.fd = -1;
}

void ServeSend(Frame& f);
void DropFreed();
void Dispatch(Frame& f, bool serveSends) {
  ClientState& s = S();
  switch (f.type) {
    case wire::kOk:
      s.replies[f.id] = std::move(f);
      f.fd = -1;
      return;
    case wire::kDeliverSend:
      if (serveSends)
        ServeSend(f);
      else {
        s.sends.push_back(std::move(f));
        f.fd = -1;
      }
      return;
    case wire::kDeliverPost: {
      Reader r(f.payload);
      Message m = r.Msg();
      if (r.Ok()) {
        WPARAM wp = static_cast<WPARAM>(m.wParam);
        LPARAM lp = static_cast<LPARAM>(m.lParam);
        if (m.flags & wire::kWParamShared)
          wp = reinterpret_cast<WPARAM>(SharedAddress(m.wShare, m.wOffset));
        if (m.flags & wire::kLParamShared)
          lp = reinterpret_cast<LPARAM>(SharedAddress(m.lShare, m.lOffset));
        PostHere(m.hwnd, m.msg, wp, lp);
      }
      break;
    }
    case wire::kAtomMode: {
      Reader r(f.payload);
      bool alone = r.U8() != 0;
      if (!r.Ok())
        break;
      if (alone) {
        if (s.atoms == ClientState::Atoms::Ask)
          s.atoms = ClientState::Atoms::MayKeep;  // taken over at the next atom call
      } else {
        // Every report of ours is on the socket already: the broker may go on.
        s.atoms = ClientState::Atoms::Ask;
        Writer w(wire::kAtomModeAck);
        if (!wire::SendFrame(s.fd, w.Frame()))
          Disconnect();
      }
      break;
    }
    case wire::kShmFreed: {
      Reader r(f.payload);
      uint16_t h = r.U16();
      if (r.Ok())
        s.freed.push_back(h);
      break;
    }
    default:
      break;
  }
  CloseFrame(f);
}

// Reads what arrived; waits for it when wait is set. False when the broker is gone.
bool ReadSome(bool wait) {
  ClientState& s = S();
  if (s.fd < 0)
    return false;
  if (wait) {
    pollfd p{s.fd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
  }
  if (!s.inbox->Fill(s.fd) || s.inbox->Broken()) {
    Disconnect();
    return false;
  }
  return true;
}

bool DispatchArrived(bool serveSends) {
  ClientState& s = S();
  Frame f;
  while (s.fd >= 0 && s.inbox->Next(f))
    Dispatch(f, serveSends);
  return s.fd >= 0;
}

// Sends a request and waits for its answer. serveSends: sends from other
// programs that come meanwhile are served at once (a waiting SendMessage);
// otherwise they wait for the next look at the queue.
bool Call(Writer& w, uint32_t id, Frame* reply, bool serveSends = false, int fd = -1) {
  ClientState& s = S();
  if (s.fd < 0)
    return false;
  ++s.requests;
  if (!wire::SendFrame(s.fd, w.Frame(), fd)) {
    Disconnect();
    return false;
  }
  for (;;) {
    if (auto it = s.replies.find(id); it != s.replies.end()) {
      *reply = std::move(it->second);
      s.replies.erase(it);
      return true;
    }
    if (!DispatchArrived(serveSends))
      return false;
    if (s.replies.count(id))
      continue;
    if (!ReadSome(true))
      return false;
  }
}

uint32_t NextId() { return S().nextRequest++; }

void OneWay(Writer& w) {
  ClientState& s = S();
  if (s.fd >= 0 && !wire::SendFrame(s.fd, w.Frame()))
    Disconnect();
}

// Fills a message's parameters for the other side: places in shared blocks go
// as (handle, offset), the text of WM_SETTEXT and WM_GETTEXT is copied.
Message Outgoing(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool send) {
  Message m;
  m.hwnd = hwnd;
  m.msg = msg;
  m.wParam = static_cast<uint64_t>(wp);
  m.lParam = static_cast<uint64_t>(lp);
  if (send && msg == WM_SETTEXT && lp) {
    m.flags |= wire::kLParamText;
    const char* t = reinterpret_cast<const char*>(lp);
    m.bytes.assign(t, strnlen(t, 65535));
    return m;
  }
  if (send && msg == WM_GETTEXT && lp) {
    m.flags |= wire::kLParamBuffer;
    return m;
  }
  if (wp && SharedPlace(reinterpret_cast<const void*>(wp), &m.wShare, &m.wOffset))
    m.flags |= wire::kWParamShared;
  if (lp && SharedPlace(reinterpret_cast<const void*>(lp), &m.lShare, &m.lOffset))
    m.flags |= wire::kLParamShared;
  return m;
}

constexpr size_t kMaxTextBuffer = 65536;

void DropFreed() {
  std::vector<uint16_t> freed;
  freed.swap(S().freed);
  for (uint16_t h : freed)
    SharedFreedElsewhere(h);
}

void ServeSend(Frame& f) {
  ClientState& s = S();
  DropFreed();
  Reader r(f.payload);
  Message m = r.Msg();
  uint32_t sendId = f.id;
  CloseFrame(f);
  LRESULT result = 0;
  std::string back;
  if (r.Ok()) {
    WPARAM wp = static_cast<WPARAM>(m.wParam);
    LPARAM lp = static_cast<LPARAM>(m.lParam);
    std::string text;
    std::vector<char> buffer;
    if (m.flags & wire::kWParamShared)
      wp = reinterpret_cast<WPARAM>(SharedAddress(m.wShare, m.wOffset));
    if (m.flags & wire::kLParamShared)
      lp = reinterpret_cast<LPARAM>(SharedAddress(m.lShare, m.lOffset));
    if (m.flags & wire::kLParamText) {
      text = m.bytes;
      lp = reinterpret_cast<LPARAM>(text.c_str());
    }
    if (m.flags & wire::kLParamBuffer) {
      size_t n = std::min<size_t>(static_cast<size_t>(m.wParam), kMaxTextBuffer);
      buffer.assign(n + 1, '\0');
      wp = n;
      lp = reinterpret_cast<LPARAM>(buffer.data());
    }
    ++s.serving;
    result = DeliverHere(m.hwnd, m.msg, wp, lp);
    --s.serving;
    if (m.flags & wire::kLParamBuffer)
      back.assign(buffer.data(), strnlen(buffer.data(), buffer.size() - 1));
  }
  Writer w(wire::kSendDone, sendId);
  w.U64(static_cast<uint64_t>(result)).Str(back);
  OneWay(w);
}

int ConnectTo(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Binds the socket (a stale one left by a broker that was killed is replaced)
// and starts the broker on it, detached from this program. Runs under the lock.
int StartBroker(const std::string& path, const std::string& lockPath) {
  const std::string program = ProgramFolder() + "/tav-broker";
  if (access(program.c_str(), X_OK) != 0) {
    LogEvent("broker", "no broker program at " + program);
    return -1;
  }
  unlink(path.c_str());
  int l = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l < 0)
    return -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 64) != 0) {
    close(l);
    return -1;
  }
  // Everything the new process needs is made before fork: between fork and exec
  // only async-signal-safe calls run.
  std::string p0 = program, p1 = path, p2 = lockPath;
  char* argv[] = {p0.data(), p1.data(), p2.data(), nullptr};
  pid_t child = fork();
  if (child == 0) {
    setsid();
    if (fork() != 0)
      _exit(0);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    dup2(l, 3);
    close_range(4, ~0u, 0);
    execv(argv[0], argv);
    _exit(127);
  }
  close(l);
  if (child < 0)
    return -1;
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return ConnectTo(path);
}

bool SameUser(int fd) {
  ucred c{};
  socklen_t len = sizeof c;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &len) == 0 && c.uid == getuid();
}

// The atom table as this program keeps it while it is alone (and after the
// broker went away): the same rules as the broker's, values given by it.
class AtomCopy {
public:
  struct Slot {
    std::string name, key;
    uint32_t refs = 0;
  };
  void Load(std::vector<std::pair<uint16_t, Slot>> entries) {
    m_slots.assign(0x4000, Slot{});
    m_byKey.clear();
    m_freed.clear();
    m_nextFresh = 0;
    for (auto& [a, slot] : entries) {
      if (a < 0xC000 || slot.refs == 0)
        continue;
      m_byKey[slot.key] = a;
      m_nextFresh = std::max<uint32_t>(m_nextFresh, a - 0xC000u + 1);
      m_slots[a - 0xC000] = std::move(slot);
    }
    for (uint32_t i = 0; i < m_nextFresh; ++i)
      if (m_slots[i].refs == 0)
        m_freed.push_back(static_cast<uint16_t>(0xC000 + i));
  }
  // The atom, and whether it is new; 0 when the table is full.
  uint16_t Add(const std::string& name, const std::string& key) {
    if (auto it = m_byKey.find(key); it != m_byKey.end()) {
      ++m_slots[it->second - 0xC000].refs;
      return it->second;
    }
    uint16_t a = 0;
    if (m_nextFresh < m_slots.size())
      a = static_cast<uint16_t>(0xC000 + m_nextFresh++);
    else if (!m_freed.empty()) {
      a = m_freed.front();
      m_freed.pop_front();
    } else
      return 0;
    m_slots[a - 0xC000] = Slot{name, key, 1};
    m_byKey[key] = a;
    return a;
  }
  uint16_t Find(const std::string& key) const {
    auto it = m_byKey.find(key);
    return it == m_byKey.end() ? 0 : it->second;
  }
  bool Delete(uint16_t a) {
    if (a < 0xC000)
      return a != 0;
    Slot& s = m_slots[a - 0xC000];
    if (s.refs == 0)
      return false;
    if (--s.refs == 0) {
      m_byKey.erase(s.key);
      s = Slot{};
      m_freed.push_back(a);
    }
    return true;
  }
  bool Name(uint16_t a, std::string& out) const {
    if (a == 0)
      return false;
    if (a < 0xC000) {
      out = "#" + std::to_string(a);
      return true;
    }
    const Slot& s = m_slots[a - 0xC000];
    if (s.refs == 0)
      return false;
    out = s.name;
    return true;
  }
  std::vector<AtomTable::Entry> Entries() const {
    std::vector<AtomTable::Entry> out;
    for (size_t i = 0; i < m_slots.size(); ++i)
      if (m_slots[i].refs)
        out.push_back({static_cast<uint16_t>(0xC000 + i), m_slots[i].name, m_slots[i].refs});
    return out;
  }

private:
  std::vector<Slot> m_slots = std::vector<Slot>(0x4000);
  std::unordered_map<std::string, uint16_t> m_byKey;
  uint32_t m_nextFresh = 0;
  std::deque<uint16_t> m_freed;
};

std::string AtomKey(const char* name) {
  std::string key(name);
  for (char& c : key)
    c = static_cast<char>(ansi::ToUpper(static_cast<unsigned char>(c)));
  return key;
}

// Global atoms of the session. The broker holds them; while this program is
// its only one, the program keeps them here and reports each change without
// waiting, so atoms cost no round trip until another program joins. Integer
// atoms need no one; should the broker go away, the copy here goes on alone.
class BrokerAtoms final : public GlobalAtomService {
public:
  uint16_t Add(const char* name) override {
    int integer = AtomIntegerOf(name);
    if (integer != 0)
      return integer > 0 ? static_cast<uint16_t>(integer) : 0;
    if (Here()) {
      std::string key = AtomKey(name);
      uint16_t a = m_copy.Add(name, key);
      if (a && Connected()) {
        Writer w(wire::kAtomPut);
        w.U16(a).Str(name).Str(key);
        OneWay(w);
      }
      return a;
    }
    return Named(wire::kAtomAdd, name);
  }
  uint16_t Find(const char* name) override {
    int integer = AtomIntegerOf(name);
    if (integer != 0)
      return integer > 0 ? static_cast<uint16_t>(integer) : 0;
    return Here() ? m_copy.Find(AtomKey(name)) : Named(wire::kAtomFind, name);
  }
  bool Delete(uint16_t atom) override {
    if (atom < 0xC000)
      return atom != 0;
    if (Here()) {
      bool was = m_copy.Delete(atom);
      if (was && Connected()) {
        Writer w(wire::kAtomDrop);
        w.U16(atom);
        OneWay(w);
      }
      return was;
    }
    uint32_t id = NextId();
    Writer w(wire::kAtomDel, id);
    w.U16(atom);
    Frame f;
    if (!Call(w, id, &f))
      return false;
    Reader r(f.payload);
    return r.U8() != 0;
  }
  bool Name(uint16_t atom, std::string& out) override {
    if (atom < 0xC000 || Here())
      return m_copy.Name(atom, out);
    uint32_t id = NextId();
    Writer w(wire::kAtomName, id);
    w.U16(atom);
    Frame f;
    if (!Call(w, id, &f))
      return false;
    Reader r(f.payload);
    bool found = r.U8() != 0;
    std::string n = r.Str();
    if (!found || !r.Ok())
      return false;
    out = n;
    return true;
  }
  std::vector<AtomTable::Entry> Entries() override {
    if (Here())
      return m_copy.Entries();
    std::vector<AtomTable::Entry> out;
    uint32_t id = NextId();
    Writer w(wire::kAtomList, id);
    Frame f;
    if (!Call(w, id, &f))
      return out;
    Reader r(f.payload);
    uint32_t n = r.U32();
    for (uint32_t i = 0; i < n && r.Ok(); ++i) {
      AtomTable::Entry e;
      e.atom = r.U16();
      e.name = r.Str();
      e.refs = r.U32();
      if (r.Ok())
        out.push_back(e);
    }
    return out;
  }

private:
  // True when the table here is the one to use: this program is alone (taking
  // the table over from the broker when it was just told so), or the broker is gone.
  bool Here() {
    ClientState& s = S();
    if (!Connected())
      return true;
    if (s.atoms == ClientState::Atoms::MayKeep) {
      uint32_t id = NextId();
      Writer w(wire::kAtomSnap, id);
      Frame f;
      if (!Call(w, id, &f))
        return true;
      Reader r(f.payload);
      bool alone = r.U8() != 0;
      uint32_t n = r.U32();
      std::vector<std::pair<uint16_t, AtomCopy::Slot>> entries;
      for (uint32_t i = 0; i < n && r.Ok(); ++i) {
        uint16_t a = r.U16();
        AtomCopy::Slot slot;
        slot.name = r.Str();
        slot.key = r.Str();
        slot.refs = r.U32();
        entries.emplace_back(a, std::move(slot));
      }
      // Another program may have joined while the answer came: then ask.
      if (r.Ok() && alone && s.atoms == ClientState::Atoms::MayKeep) {
        m_copy.Load(std::move(entries));
        s.atoms = ClientState::Atoms::Kept;
      } else if (s.atoms == ClientState::Atoms::MayKeep) {
        s.atoms = ClientState::Atoms::Ask;
      }
    }
    return s.atoms == ClientState::Atoms::Kept;
  }

  uint16_t Named(uint16_t type, const char* name) {
    uint32_t id = NextId();
    Writer w(type, id);
    w.Str(name).Str(AtomKey(name));
    Frame f;
    if (!Call(w, id, &f))
      return 0;
    Reader r(f.payload);
    return r.U16();
  }

  AtomCopy m_copy;
};

}  // namespace

bool Connect() {
  ClientState& s = S();
  if (s.fd >= 0)
    return true;
  if (s.tried)
    return false;
  s.tried = true;
  const std::string dir = wire::RuntimeFolder();
  if (dir.empty()) {
    ContractNote("broker: the runtime folder is missing or open to other users; running alone");
    return false;
  }
  const std::string path = dir + "/broker.sock", lockPath = dir + "/broker.lock";
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    ContractNote("broker: the runtime folder's path is too long for a socket; running alone");
    return false;
  }
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0)
    return false;
  flock(lock, LOCK_EX);
  int fd = ConnectTo(path);
  if (fd < 0)
    fd = StartBroker(path, lockPath);
  flock(lock, LOCK_UN);
  close(lock);
  if (fd < 0)
    return false;
  if (!SameUser(fd)) {
    close(fd);
    ContractNote("broker: the socket's peer is another user; running alone");
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  wire::RaiseDescriptorLimit();  // each shared block keeps its memfd open
  s.fd = fd;
  s.inbox = std::make_unique<wire::Inbox>();
  uint32_t id = NextId();
  Writer w(wire::kHello, id);
  w.U32(static_cast<uint32_t>(getpid()));
  Frame f;
  if (!Call(w, id, &f))
    return false;
  Reader r(f.payload);
  s.id = r.U32();
  SetGlobalAtomService(std::make_unique<BrokerAtoms>());
  SetGlobalHandleBlockSource([] { return RequestBlock(1); });
  return true;
}

bool Connected() { return S().fd >= 0; }
int BrokerFd() { return S().fd; }

void Disconnect() {
  ClientState& s = S();
  if (s.fd < 0)
    return;
  close(s.fd);
  s.fd = -1;
  for (auto& [id, f] : s.replies)
    CloseFrame(f);
  s.replies.clear();
  for (Frame& f : s.sends)
    CloseFrame(f);
  s.sends.clear();
  // The program goes on alone: its own handle blocks again, and the atom
  // service falls back to a table of its own.
  SetGlobalHandleBlockSource(nullptr);
  LogEvent("broker", "the connection to the broker ended");
}

uint16_t RequestBlock(uint8_t kind) {
  uint32_t id = NextId();
  Writer w(wire::kBlock, id);
  w.U8(kind);
  Frame f;
  if (!Call(w, id, &f))
    return 0;
  Reader r(f.payload);
  return r.U16();
}

void TopSet(HWND hwnd, const std::string& cls, const std::string& title, bool visible, bool enabled) {
  Writer w(wire::kTopSet);
  w.U16(hwnd).U8(visible).U8(enabled).Str(cls).Str(title);
  OneWay(w);
}

void WindowLives(HWND hwnd, bool alive) {
  Writer w(alive ? wire::kWinBorn : wire::kWinGone);
  w.U16(hwnd);
  OneWay(w);
}

void TopDel(HWND hwnd) {
  Writer w(wire::kTopDel);
  w.U16(hwnd);
  OneWay(w);
}

HWND FindOther(const char* cls, const char* title) {
  uint32_t id = NextId();
  Writer w(wire::kFind, id);
  w.U8(cls != nullptr).Str(cls ? cls : "").U8(title != nullptr).Str(title ? title : "");
  Frame f;
  if (!Call(w, id, &f))
    return 0;
  Reader r(f.payload);
  return r.U16();
}

std::vector<HWND> OtherTops() {
  std::vector<HWND> out;
  uint32_t id = NextId();
  Writer w(wire::kTops, id);
  Frame f;
  if (!Call(w, id, &f))
    return out;
  Reader r(f.payload);
  uint32_t n = r.U32();
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    HWND h = r.U16();
    if (r.Ok())
      out.push_back(h);
  }
  return out;
}

bool IsOtherWindow(HWND hwnd) {
  uint32_t id = NextId();
  Writer w(wire::kIsWindow, id);
  w.U16(hwnd);
  Frame f;
  if (!Call(w, id, &f))
    return false;
  Reader r(f.payload);
  return r.U8() != 0;
}

LRESULT SendOther(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* ok) {
  if (ok)
    *ok = false;
  uint32_t id = NextId();
  Message m = Outgoing(hwnd, msg, wp, lp, true);
  Writer w(wire::kSend, id);
  w.Msg(m);
  Frame f;
  if (!Call(w, id, &f, true))
    return 0;
  Reader r(f.payload);
  bool delivered = r.U8() != 0;
  uint64_t result = r.U64();
  std::string back = r.Str();
  if (!r.Ok() || !delivered)
    return 0;
  if ((m.flags & wire::kLParamBuffer) && wp > 0) {
    size_t n = std::min<size_t>(back.size(), static_cast<size_t>(wp) - 1);
    char* dst = reinterpret_cast<char*>(lp);
    std::memcpy(dst, back.data(), n);
    dst[n] = '\0';
  }
  if (ok)
    *ok = true;
  return static_cast<LRESULT>(result);
}

bool PostOther(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  uint32_t id = NextId();
  Writer w(wire::kPost, id);
  w.Msg(Outgoing(hwnd, msg, wp, lp, false));
  Frame f;
  if (!Call(w, id, &f))
    return false;
  Reader r(f.payload);
  return r.U8() != 0;
}

void Pump() {
  ClientState& s = S();
  if (s.fd < 0)
    return;
  ReadSome(false);
  DispatchArrived(false);  // in order: what was freed before a send is gone when it is served
  DropFreed();
  while (!s.sends.empty()) {
    Frame f = std::move(s.sends.front());
    s.sends.pop_front();
    ServeSend(f);
  }
  DispatchArrived(true);
}

bool InSendFromOther() { return S().serving > 0; }
uint64_t RequestsMade() { return S().requests; }
bool AtomsKeptHere() { return S().atoms == ClientState::Atoms::Kept; }

bool ShmNew(uint16_t handle, int memfd, uint64_t size) {
  uint32_t id = NextId();
  Writer w(wire::kShmNew, id);
  w.U16(handle).U64(size);
  Frame f;
  if (!Call(w, id, &f, false, memfd))
    return false;
  Reader r(f.payload);
  return r.U8() != 0;
}

bool ShmGet(uint16_t handle, int* memfd, uint64_t* size) {
  uint32_t id = NextId();
  Writer w(wire::kShmGet, id);
  w.U16(handle);
  Frame f;
  if (!Call(w, id, &f))
    return false;
  Reader r(f.payload);
  bool found = r.U8() != 0;
  uint64_t n = r.U64();
  if (!found || !r.Ok() || f.fd < 0) {
    CloseFrame(f);
    return false;
  }
  *memfd = f.fd;
  *size = n;
  return true;
}

bool ShmSize(uint16_t handle, uint64_t size) {
  uint32_t id = NextId();
  Writer w(wire::kShmSize, id);
  w.U16(handle).U64(size);
  Frame f;
  if (!Call(w, id, &f))
    return false;
  Reader r(f.payload);
  return r.U8() != 0;
}

void ShmFree(uint16_t handle) {
  Writer w(wire::kShmFree);
  w.U16(handle);
  OneWay(w);
}

void ClipPut(const std::string& text) {
  Writer w(wire::kClipPut);
  w.Str(text);
  OneWay(w);
}

bool ClipTake(std::string* text) {
  ClientState& s = S();
  uint32_t id = NextId();
  Writer w(wire::kClipGet, id);
  w.U32(s.clipSerial);
  Frame f;
  if (!Call(w, id, &f))
    return false;
  Reader r(f.payload);
  uint32_t serial = r.U32();
  bool newer = r.U8() != 0;
  std::string t = r.Str();
  if (!r.Ok())
    return false;
  s.clipSerial = serial;
  if (!newer)
    return false;
  *text = t;
  return true;
}

}  // namespace plat::ipc
