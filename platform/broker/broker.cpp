// tav-broker: the per-user broker that every program of ours in a session
// talks to. It hands out blocks of window and global-memory handles, keeps the
// registry of top-level windows, the global atom table, the shared memory
// blocks (memfds) and the clipboard's formats, and carries messages to windows of
// other programs. One thread, one poll loop; it never waits on a program, so a
// program that hangs or dies holds up only those who wait on it.
//
// Started by the first program that needs it, with the bound listening socket
// as descriptor 3: tav-broker <socket path> <lock path>. It ends when its last
// program has gone and no new one came within a short grace.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ipc/wire.h"

using namespace plat::ipc::wire;

namespace {

constexpr int kListenFd = 3;
constexpr int kGraceMs = 1500;
constexpr size_t kMaxClients = 256;
constexpr uint16_t kFirstAtom = 0xC000;
constexpr size_t kMaxAtomName = 255;

// What waits to be written to a program that is not reading just now.
struct Pending {
  std::string bytes;
  int fd = -1;  // goes with the first byte (a dup the broker owns)
};

struct Client {
  int fd = -1;
  uint32_t id = 0;
  uint32_t pid = 0;
  pid_t credPid = 0;  // as the socket's credentials tell it
  bool hello = false;
  Inbox inbox;
  std::deque<Pending> out;
  size_t outBytes = 0;
  bool dead = false;  // its socket failed; dropped at the end of the round
  ~Client() {
    for (Pending& p : out)
      if (p.fd >= 0)
        close(p.fd);
  }
};

// A program that lets this much pile up unread is stuck or hostile.
constexpr size_t kMaxOutBytes = 64u << 20;

struct Top {
  uint16_t hwnd;
  uint32_t client;
  std::string cls, title;
  bool visible, enabled;
};

struct Atom {
  std::string name, key;
  std::map<uint32_t, uint32_t> refs;  // client -> references
  uint32_t Total() const {
    uint32_t n = 0;
    for (auto& [c, r] : refs)
      n += r;
    return n;
  }
};

struct Shared {
  int fd = -1;
  uint64_t size = 0;
  std::set<uint32_t> mappers;  // programs that made or opened it
};

// One format of the clipboard: its bytes, or none when its owner renders it on demand.
struct ClipFormat {
  uint32_t format = 0;
  std::string name;  // a registered format's name
  bool hasBytes = false;
  std::string bytes;
};
constexpr size_t kMaxClipFormats = 64;

struct PendingSend {
  uint32_t sender;     // client id
  uint32_t requestId;  // the sender's request
  uint32_t target;     // client id that serves it
};

// Handle blocks of one kind: 255 blocks of 256 values, 0x0100 to 0xFFFF.
struct Blocks {
  uint32_t owner[256] = {};  // by high byte; 0 free
  std::deque<uint8_t> freed;
  unsigned nextFresh = 1;
  uint8_t Take(uint32_t client) {
    uint8_t b = 0;
    if (nextFresh <= 0xFF)
      b = static_cast<uint8_t>(nextFresh++);
    else if (!freed.empty()) {
      b = freed.front();
      freed.pop_front();
    }
    if (b)
      owner[b] = client;
    return b;
  }
};

struct Broker {
  std::string socketPath, lockPath;
  uid_t uid = getuid();
  std::map<int, std::unique_ptr<Client>> clients;  // by descriptor
  uint32_t nextClient = 1;
  Blocks windows, globals;
  std::vector<uint8_t> heldGlobalBlocks;  // of gone programs, waiting for their shared blocks to go
  std::vector<Top> tops;
  std::vector<bool> liveWindows = std::vector<bool>(0x10000);  // by handle, as their programs report
  std::vector<Atom> atoms = std::vector<Atom>(0x4000);
  std::unordered_map<std::string, uint16_t> atomByKey;
  uint32_t nextAtom = 0;
  std::deque<uint16_t> freedAtoms;
  std::map<uint16_t, Shared> shared;
  std::map<uint32_t, PendingSend> sends;
  uint32_t nextSend = 1;
  uint32_t clipSerial = 0, clipClient = 0;
  uint16_t clipOwner = 0;  // the window that renders the formats held without bytes
  std::vector<ClipFormat> clip;
  bool draining = false;
  // The atom table's keeper: while one program is alone, it keeps the table
  // and reports; when another joins, that one's atom requests wait until the
  // first has answered that it asks again (its reports are all in by then).
  uint32_t aloneClient = 0;
  uint32_t atomGate = 0;
  std::deque<std::pair<uint32_t, Frame>> deferred;
};

Broker B;

Client* ById(uint32_t id) {
  for (auto& [fd, c] : B.clients)
    if (c->id == id)
      return c.get();
  return nullptr;
}

// Writes what c's socket takes; the rest waits for it to read. Never blocks.
void Flush(Client& c) {
  while (!c.out.empty() && !c.dead) {
    Pending& p = c.out.front();
    long n = SendSome(c.fd, p.bytes.data(), p.bytes.size(), p.fd);
    if (n < 0) {
      c.dead = true;
      return;
    }
    if (n == 0)
      return;
    if (p.fd >= 0) {
      close(p.fd);
      p.fd = -1;
    }
    c.outBytes -= static_cast<size_t>(n);
    if (static_cast<size_t>(n) == p.bytes.size())
      c.out.pop_front();
    else
      p.bytes.erase(0, static_cast<size_t>(n));
  }
}

void Out(Client& c, const std::string& frame, int fd = -1) {
  if (c.dead)
    return;
  Pending p;
  p.bytes = frame;
  p.fd = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  c.outBytes += frame.size();
  c.out.push_back(std::move(p));
  if (c.outBytes > kMaxOutBytes) {
    c.dead = true;
    return;
  }
  Flush(c);
}

void Answer(Client& c, uint32_t id, Writer& w, int fd = -1) {
  (void)id;
  Out(c, w.Frame(), fd);
}

void Drop(int fd);
void Serve(Client& c, Frame& f);

size_t Greeted() {
  size_t n = 0;
  for (auto& [fd, c] : B.clients)
    n += c->hello && !c->dead;
  return n;
}

void TellAtomMode(Client& c, bool alone) {
  Writer w(kAtomMode);
  w.U8(alone ? 1 : 0);
  Out(c, w.Frame());
}

// The waiting atom requests of the others are served now.
void OpenAtomGate() {
  B.atomGate = 0;
  auto waiting = std::move(B.deferred);
  B.deferred.clear();
  for (auto& [id, f] : waiting)
    if (Client* c = ById(id))
      if (!c->dead)
        Serve(*c, f);
}

// After a program came or went: a program alone may keep the atoms itself.
void ReviewAtomMode() {
  if (Greeted() == 1 && B.atomGate == 0) {
    for (auto& [fd, c] : B.clients)
      if (c->hello && !c->dead && B.aloneClient != c->id) {
        B.aloneClient = c->id;
        TellAtomMode(*c, true);
      }
    return;
  }
  if (Greeted() > 1 && B.aloneClient) {
    uint32_t was = B.aloneClient;
    B.aloneClient = 0;
    if (Client* c = ById(was)) {
      B.atomGate = was;
      TellAtomMode(*c, false);
    }
  }
}

bool IsAtomRequest(uint16_t t) {
  return t == kAtomAdd || t == kAtomFind || t == kAtomDel || t == kAtomName || t == kAtomList;
}

// Takes in what every other program has already written, so a query sees all
// that was sent before it (a window registered just before its creator said it
// was ready, say).
void DrainOthers(const Client& except) {
  if (B.draining)
    return;
  B.draining = true;
  std::vector<int> fds;
  for (auto& [fd, c] : B.clients)
    if (c.get() != &except)
      fds.push_back(fd);
  for (int fd : fds) {
    auto it = B.clients.find(fd);
    if (it == B.clients.end())
      continue;
    Client& c = *it->second;
    bool alive = c.inbox.Fill(fd);
    Frame f;
    while (alive && B.clients.count(fd) && c.inbox.Next(f)) {
      Serve(c, f);
      if (f.fd >= 0)
        close(f.fd);
    }
    if (!alive || (B.clients.count(fd) && c.inbox.Broken()))
      Drop(fd);
  }
  B.draining = false;
}

// ---- atoms ----

uint16_t AtomAdd(uint32_t client, const std::string& name, const std::string& key) {
  if (name.empty() || name.size() > kMaxAtomName || key.size() != name.size())
    return 0;
  if (auto it = B.atomByKey.find(key); it != B.atomByKey.end()) {
    ++B.atoms[it->second - kFirstAtom].refs[client];
    return it->second;
  }
  uint16_t a = 0;
  // Values a program took while it kept the table itself are skipped.
  while (!a && B.nextAtom < B.atoms.size())
    if (B.atoms[B.nextAtom++].refs.empty())
      a = static_cast<uint16_t>(kFirstAtom + B.nextAtom - 1);
  while (!a && !B.freedAtoms.empty()) {
    uint16_t f = B.freedAtoms.front();
    B.freedAtoms.pop_front();
    if (B.atoms[f - kFirstAtom].refs.empty())
      a = f;
  }
  if (!a)
    return 0;
  Atom& at = B.atoms[a - kFirstAtom];
  at.name = name;
  at.key = key;
  at.refs.clear();
  at.refs[client] = 1;
  B.atomByKey[key] = a;
  return a;
}

// A value a program chose while it kept the table itself.
void AtomPut(uint32_t client, uint16_t a, const std::string& name, const std::string& key) {
  if (a < kFirstAtom || name.empty() || name.size() > kMaxAtomName || key.size() != name.size())
    return;
  Atom& at = B.atoms[a - kFirstAtom];
  if (!at.refs.empty()) {
    if (at.key == key)
      ++at.refs[client];
    return;
  }
  if (B.atomByKey.count(key))
    return;
  at.name = name;
  at.key = key;
  at.refs[client] = 1;
  B.atomByKey[key] = a;
}

void AtomForget(uint16_t a) {
  Atom& at = B.atoms[a - kFirstAtom];
  B.atomByKey.erase(at.key);
  at = Atom{};
  B.freedAtoms.push_back(a);
}

bool AtomDelete(uint32_t client, uint16_t a) {
  if (a < kFirstAtom)
    return a != 0;
  Atom& at = B.atoms[a - kFirstAtom];
  if (at.refs.empty())
    return false;
  // A program drops its own references first; beyond them, any program's.
  auto it = at.refs.find(client);
  if (it == at.refs.end())
    it = at.refs.begin();
  if (--it->second == 0)
    at.refs.erase(it);
  if (at.refs.empty())
    AtomForget(a);
  return true;
}

// ---- messages ----

void FailSend(uint32_t sender, uint32_t requestId) {
  if (Client* s = ById(sender)) {
    Writer w(kOk, requestId);
    w.U8(0).U64(0).Str("");
    Out(*s, w.Frame());
  }
}

uint32_t OwnerOfWindow(uint16_t hwnd) { return hwnd == 0xFFFF ? 0 : B.windows.owner[hwnd >> 8]; }

// The program that has this live window, or null.
Client* WindowHolder(uint16_t hwnd) {
  uint32_t owner = OwnerOfWindow(hwnd);
  Client* c = owner && B.liveWindows[hwnd] ? ById(owner) : nullptr;
  return c && !c->dead ? c : nullptr;
}

void ReleaseGlobalBlocks() {
  auto& held = B.heldGlobalBlocks;
  for (size_t i = 0; i < held.size();) {
    uint8_t b = held[i];
    bool inUse = false;
    for (auto& [h, s] : B.shared)
      if ((h >> 8) == b)
        inUse = true;
    if (inUse) {
      ++i;
      continue;
    }
    B.globals.owner[b] = 0;
    B.globals.freed.push_back(b);
    held.erase(held.begin() + static_cast<long>(i));
  }
}

void FreeShared(uint16_t h, uint32_t byClient) {
  auto it = B.shared.find(h);
  if (it == B.shared.end())
    return;
  for (uint32_t m : it->second.mappers)
    if (m != byClient)
      if (Client* c = ById(m)) {
        struct stat st{};
        Writer w(kShmFreed);
        w.U16(h).U64(fstat(it->second.fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0);
        Out(*c, w.Frame());
      }
  close(it->second.fd);
  B.shared.erase(it);
}

void Drop(int fd) {
  auto it = B.clients.find(fd);
  if (it == B.clients.end())
    return;
  std::unique_ptr<Client> c = std::move(it->second);
  B.clients.erase(it);
  close(fd);
  const uint32_t id = c->id;
  // Its windows leave the registry.
  B.tops.erase(std::remove_if(B.tops.begin(), B.tops.end(), [&](const Top& t) { return t.client == id; }),
               B.tops.end());
  // Its atoms lose its references.
  for (size_t i = 0; i < B.atoms.size(); ++i) {
    Atom& a = B.atoms[i];
    if (a.refs.erase(id) && a.refs.empty())
      AtomForget(static_cast<uint16_t>(kFirstAtom + i));
  }
  // Senders waiting on it get 0; what it sent is forgotten.
  for (auto s = B.sends.begin(); s != B.sends.end();) {
    if (s->second.target == id) {
      FailSend(s->second.sender, s->second.requestId);
      s = B.sends.erase(s);
    } else if (s->second.sender == id) {
      s = B.sends.erase(s);
    } else {
      ++s;
    }
  }
  // Shared blocks lose its mapping; a block nobody maps any more is gone.
  for (auto s = B.shared.begin(); s != B.shared.end();) {
    s->second.mappers.erase(id);
    if (s->second.mappers.empty()) {
      close(s->second.fd);
      s = B.shared.erase(s);
    } else {
      ++s;
    }
  }
  for (unsigned b = 1; b < 256; ++b) {
    if (B.windows.owner[b] == id) {
      for (unsigned i = 0; i < 256; ++i)
        B.liveWindows[b << 8 | i] = false;
      B.windows.owner[b] = 0;
      B.windows.freed.push_back(static_cast<uint8_t>(b));
    }
    if (B.globals.owner[b] == id) {
      B.globals.owner[b] = 0xFFFFFFFF;  // held until its shared blocks are gone
      B.heldGlobalBlocks.push_back(static_cast<uint8_t>(b));
    }
  }
  ReleaseGlobalBlocks();
  if (B.clipClient == id) {
    // What only its owner could render is gone with it; the rest stays.
    B.clip.erase(std::remove_if(B.clip.begin(), B.clip.end(), [](const ClipFormat& f) { return !f.hasBytes; }),
                 B.clip.end());
    B.clipClient = 0;
    B.clipOwner = 0;
  }
  if (B.aloneClient == id)
    B.aloneClient = 0;
  if (B.atomGate == id)
    OpenAtomGate();
  ReviewAtomMode();
}

void Serve(Client& c, Frame& f) {
  Reader r(f.payload);
  if (!c.hello && f.type != kHello) {
    Drop(c.fd);
    return;
  }
  if (B.atomGate && B.atomGate != c.id && IsAtomRequest(f.type)) {
    Frame kept = f;
    kept.fd = -1;
    B.deferred.emplace_back(c.id, std::move(kept));
    return;
  }
  switch (f.type) {
    case kHello: {
      c.pid = r.U32();
      c.hello = true;
      Writer w(kOk, f.id);
      w.U32(c.id);
      Answer(c, f.id, w);
      ReviewAtomMode();
      return;
    }
    case kWinBorn:
    case kWinGone: {
      uint16_t h = r.U16();
      if (r.Ok() && h != 0xFFFF && OwnerOfWindow(h) == c.id)
        B.liveWindows[h] = f.type == kWinBorn;
      return;
    }
    case kAtomPut: {
      uint16_t a = r.U16();
      std::string name = r.Str(), key = r.Str();
      if (r.Ok())
        AtomPut(c.id, a, name, key);
      return;
    }
    case kAtomDrop: {
      uint16_t a = r.U16();
      if (r.Ok())
        AtomDelete(c.id, a);
      return;
    }
    case kAtomModeAck:
      if (B.atomGate == c.id) {
        OpenAtomGate();
        ReviewAtomMode();  // the one that joined may have gone again meanwhile
      }
      return;
    case kAtomSnap: {
      Writer w(kOk, f.id);
      bool alone = Greeted() == 1 && B.atomGate == 0 && B.aloneClient == c.id;
      w.U8(alone ? 1 : 0);
      std::vector<uint16_t> live;
      if (alone)
        for (size_t i = 0; i < B.atoms.size(); ++i)
          if (!B.atoms[i].refs.empty())
            live.push_back(static_cast<uint16_t>(kFirstAtom + i));
      w.U32(static_cast<uint32_t>(live.size()));
      for (uint16_t a : live) {
        const Atom& at = B.atoms[a - kFirstAtom];
        w.U16(a).Str(at.name).Str(at.key).U32(at.Total());
      }
      Answer(c, f.id, w);
      return;
    }
    case kBlock: {
      uint8_t kind = r.U8();
      Blocks& b = kind == 0 ? B.windows : B.globals;
      uint8_t got = r.Ok() && kind <= 1 ? b.Take(c.id) : 0;
      Writer w(kOk, f.id);
      w.U16(static_cast<uint16_t>(got << 8));
      Answer(c, f.id, w);
      return;
    }
    case kTopSet: {
      Top t;
      t.hwnd = r.U16();
      t.visible = r.U8() != 0;
      t.enabled = r.U8() != 0;
      t.cls = r.Str();
      t.title = r.Str();
      t.client = c.id;
      if (!r.Ok() || OwnerOfWindow(t.hwnd) != c.id)
        return;  // only its own windows
      for (Top& x : B.tops)
        if (x.hwnd == t.hwnd) {
          x = t;
          return;
        }
      B.tops.push_back(t);
      return;
    }
    case kTopDel: {
      uint16_t h = r.U16();
      B.tops.erase(std::remove_if(B.tops.begin(), B.tops.end(),
                                  [&](const Top& t) { return t.hwnd == h && t.client == c.id; }),
                   B.tops.end());
      return;
    }
    case kFind: {
      bool hasCls = r.U8() != 0;
      std::string cls = r.Str();
      bool hasTitle = r.U8() != 0;
      std::string title = r.Str();
      DrainOthers(c);
      auto same = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size())
          return false;
        for (size_t i = 0; i < a.size(); ++i) {
          auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
          if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
          if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
          if (x != y)
            return false;
        }
        return true;
      };
      uint16_t found = 0;
      // The newest window first: it is the one nearest the top.
      for (auto t = B.tops.rbegin(); t != B.tops.rend() && !found; ++t)
        if (t->client != c.id && (!hasCls || same(t->cls, cls)) && (!hasTitle || same(t->title, title)))
          found = t->hwnd;
      Writer w(kOk, f.id);
      w.U16(found);
      Answer(c, f.id, w);
      return;
    }
    case kTops: {
      DrainOthers(c);
      std::vector<uint16_t> list;
      for (auto t = B.tops.rbegin(); t != B.tops.rend(); ++t)
        if (t->client != c.id)
          list.push_back(t->hwnd);
      Writer w(kOk, f.id);
      w.U32(static_cast<uint32_t>(list.size()));
      for (uint16_t h : list)
        w.U16(h);
      Answer(c, f.id, w);
      return;
    }
    case kIsWindow: {
      uint16_t h = r.U16();
      DrainOthers(c);
      Client* holder = WindowHolder(h);
      Writer w(kOk, f.id);
      w.U8(holder && holder != &c ? 1 : 0);
      Answer(c, f.id, w);
      return;
    }
    case kAtomAdd:
    case kAtomFind: {
      std::string name = r.Str(), key = r.Str();
      uint16_t a = 0;
      if (r.Ok()) {
        if (f.type == kAtomAdd)
          a = AtomAdd(c.id, name, key);
        else if (auto it = B.atomByKey.find(key); it != B.atomByKey.end())
          a = it->second;
      }
      Writer w(kOk, f.id);
      w.U16(a);
      Answer(c, f.id, w);
      return;
    }
    case kAtomDel: {
      uint16_t a = r.U16();
      Writer w(kOk, f.id);
      w.U8(r.Ok() && AtomDelete(c.id, a) ? 1 : 0);
      Answer(c, f.id, w);
      return;
    }
    case kAtomName: {
      uint16_t a = r.U16();
      Writer w(kOk, f.id);
      if (r.Ok() && a >= kFirstAtom && !B.atoms[a - kFirstAtom].refs.empty())
        w.U8(1).Str(B.atoms[a - kFirstAtom].name);
      else
        w.U8(0).Str("");
      Answer(c, f.id, w);
      return;
    }
    case kAtomList: {
      Writer w(kOk, f.id);
      std::vector<uint16_t> live;
      for (size_t i = 0; i < B.atoms.size(); ++i)
        if (!B.atoms[i].refs.empty())
          live.push_back(static_cast<uint16_t>(kFirstAtom + i));
      w.U32(static_cast<uint32_t>(live.size()));
      for (uint16_t a : live)
        w.U16(a).Str(B.atoms[a - kFirstAtom].name).U32(B.atoms[a - kFirstAtom].Total());
      Answer(c, f.id, w);
      return;
    }
    case kShmNew: {
      uint16_t h = r.U16();
      uint64_t size = r.U64();
      bool ok = false;
      struct stat st{};
      // Only a block of its own handles, of a sane size, whose memfd really
      // holds that many bytes and can never shrink under another program's
      // mapping.
      if (r.Ok() && f.fd >= 0 && h && B.globals.owner[h >> 8] == c.id && size <= kMaxShared &&
          fstat(f.fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= size &&
          (fcntl(f.fd, F_GET_SEALS) & F_SEAL_SHRINK) && !B.shared.count(h)) {
        Shared s;
        s.fd = f.fd;
        f.fd = -1;
        s.size = size;
        s.mappers.insert(c.id);
        B.shared[h] = s;
        ok = true;
      }
      Writer w(kOk, f.id);
      w.U8(ok ? 1 : 0);
      Answer(c, f.id, w);
      return;
    }
    case kShmGet: {
      uint16_t h = r.U16();
      auto it = B.shared.find(h);
      Writer w(kOk, f.id);
      if (!r.Ok() || it == B.shared.end()) {
        w.U8(0).U64(0);
        Answer(c, f.id, w);
        return;
      }
      it->second.mappers.insert(c.id);
      w.U8(1).U64(it->second.size);
      Answer(c, f.id, w, it->second.fd);
      return;
    }
    case kShmSize: {
      uint16_t h = r.U16();
      uint64_t size = r.U64();
      auto it = B.shared.find(h);
      struct stat st{};
      bool ok = r.Ok() && it != B.shared.end() && it->second.mappers.count(c.id) && size <= kMaxShared &&
                fstat(it->second.fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= size;
      if (ok)
        it->second.size = size;
      Writer w(kOk, f.id);
      w.U8(ok ? 1 : 0);
      Answer(c, f.id, w);
      return;
    }
    case kShmFree: {
      uint16_t h = r.U16();
      auto it = B.shared.find(h);
      if (r.Ok() && it != B.shared.end() && it->second.mappers.count(c.id)) {
        FreeShared(h, c.id);
        ReleaseGlobalBlocks();
      }
      return;
    }
    case kSend: {
      Message m = r.Msg();
      DrainOthers(c);  // a window made just now by its program is known
      Client* target = r.Ok() ? WindowHolder(m.hwnd) : nullptr;
      if (!target || target == &c) {
        FailSend(c.id, f.id);
        return;
      }
      uint32_t owner = target->id;
      uint32_t sid = B.nextSend++;
      B.sends[sid] = PendingSend{c.id, f.id, owner};
      Writer w(kDeliverSend, sid);
      w.Msg(m);
      Out(*target, w.Frame());
      return;
    }
    case kSendDone: {
      auto it = B.sends.find(f.id);
      if (it == B.sends.end() || it->second.target != c.id)
        return;  // the sender is gone, or not this program's to answer
      PendingSend p = it->second;
      B.sends.erase(it);
      if (Client* s = ById(p.sender)) {
        Writer w(kOk, p.requestId);
        uint64_t result = r.U64();
        std::string bytes = r.Str();
        w.U8(r.Ok() ? 1 : 0).U64(result).Str(bytes);
        Out(*s, w.Frame());
      }
      return;
    }
    case kWho: {
      uint16_t h = r.U16();
      DrainOthers(c);
      Client* holder = r.Ok() ? WindowHolder(h) : nullptr;
      bool other = holder && holder != &c;
      Writer w(kOk, f.id);
      w.U32(other ? holder->id : 0).U32(other ? static_cast<uint32_t>(holder->credPid) : 0);
      Answer(c, f.id, w);
      return;
    }
    case kLink: {
      // The end of a socket pair the asking program made goes to the program it
      // names, with the asker's client id and the pid its credentials show; the
      // receiver checks the pair's credentials against that pid.
      uint32_t peer = r.U32();
      Client* to = r.Ok() ? ById(peer) : nullptr;
      struct stat st{};
      bool ok = to && to != &c && !to->dead && to->hello && f.fd >= 0 && fstat(f.fd, &st) == 0 &&
                S_ISSOCK(st.st_mode);
      if (ok) {
        Writer w(kLinkNew);
        w.U32(c.id).U32(static_cast<uint32_t>(c.credPid));
        Out(*to, w.Frame(), f.fd);
      }
      Writer w(kOk, f.id);
      w.U8(ok ? 1 : 0);
      Answer(c, f.id, w);
      return;
    }
    case kPost: {
      Message m = r.Msg();
      DrainOthers(c);
      Client* target = r.Ok() ? WindowHolder(m.hwnd) : nullptr;
      bool ok = target && target != &c;
      if (ok) {
        Writer w(kDeliverPost);
        w.Msg(m);
        Out(*target, w.Frame());
      }
      Writer w(kOk, f.id);
      w.U8(ok ? 1 : 0);
      Answer(c, f.id, w);
      return;
    }
    case kClipPut: {
      const uint16_t owner = r.U16();
      const uint32_t updates = r.U32(), n = r.U32();
      std::vector<ClipFormat> list;
      for (uint32_t i = 0; i < n && i <= kMaxClipFormats && r.Ok(); ++i) {
        ClipFormat x;
        x.format = r.U32();
        x.name = r.Str();
        x.hasBytes = r.U8() != 0;
        x.bytes = r.Str();
        list.push_back(std::move(x));
      }
      // Only its own window renders, and an update only replaces the
      // program's own content that nobody has replaced since.
      bool ok = r.Ok() && n <= kMaxClipFormats && (owner == 0 || OwnerOfWindow(owner) == c.id) &&
                (updates == 0 || (updates == B.clipSerial && B.clipClient == c.id));
      for (const ClipFormat& x : list)
        ok = ok && x.name.size() <= kMaxAtomName && (x.hasBytes || (owner && x.bytes.empty()));
      Writer w(kOk, f.id);
      if (ok) {
        B.clip = std::move(list);
        B.clipClient = c.id;
        B.clipOwner = owner;
        ++B.clipSerial;
      }
      w.U32(ok ? B.clipSerial : 0);
      Answer(c, f.id, w);
      return;
    }
    case kClipGet: {
      uint32_t known = r.U32();
      DrainOthers(c);
      Writer w(kOk, f.id);
      bool newer = r.Ok() && B.clipSerial != known && B.clipClient != c.id && B.clipSerial != 0;
      w.U32(B.clipSerial).U8(newer ? 1 : 0).U16(newer ? B.clipOwner : 0);
      w.U32(newer ? static_cast<uint32_t>(B.clip.size()) : 0);
      if (newer)
        for (const ClipFormat& x : B.clip)
          w.U32(x.format).Str(x.name).U8(x.hasBytes ? 1 : 0).Str(x.bytes);
      Answer(c, f.id, w);
      return;
    }
    default:
      Drop(c.fd);  // a program of ours never sends this: the peer is not one
      return;
  }
}

void Accept() {
  for (;;) {
    int fd = accept4(kListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
      return;
    // Only programs of this user are served.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != B.uid ||
        B.clients.size() >= kMaxClients) {
      close(fd);
      continue;
    }
    auto c = std::make_unique<Client>();
    c->fd = fd;
    c->credPid = cred.pid;
    c->id = B.nextClient++;
    B.clients[fd] = std::move(c);
  }
}

// True when the broker may end: nobody is connected and nobody is knocking.
// Checked under the lock that starting programs also take, so a program that
// connects now is either served or starts a broker of its own.
bool EndUnderLock(int lockFd) {
  flock(lockFd, LOCK_EX);
  pollfd p{kListenFd, POLLIN, 0};
  if (poll(&p, 1, 0) > 0) {
    flock(lockFd, LOCK_UN);
    return false;
  }
  unlink(B.socketPath.c_str());
  return true;  // the lock goes with the process
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  B.socketPath = argv[1];
  B.lockPath = argv[2];
  RaiseDescriptorLimit();
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  fcntl(kListenFd, F_SETFL, fcntl(kListenFd, F_GETFL) | O_NONBLOCK);
  // Listening again makes the broker itself the peer that programs see on the
  // socket (the program that bound it listened first).
  if (listen(kListenFd, 64) != 0)
    return 2;
  int lockFd = open(B.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  auto idleSince = std::chrono::steady_clock::now();
  bool wasEmpty = true;
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({kListenFd, POLLIN, 0});
    for (auto& [fd, c] : B.clients)
      fds.push_back({fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
    int timeout = -1;
    if (B.clients.empty()) {
      auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - idleSince);
      if (idle.count() >= kGraceMs) {
        if (lockFd < 0 || EndUnderLock(lockFd))
          return 0;
        idleSince = std::chrono::steady_clock::now();
      }
      timeout = kGraceMs;
    }
    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0)
      continue;
    if (fds[0].revents & POLLIN)
      Accept();
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents)
        continue;
      int fd = fds[i].fd;
      auto it = B.clients.find(fd);
      if (it == B.clients.end())
        continue;
      Client& c = *it->second;
      if (fds[i].revents & POLLOUT)
        Flush(c);
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      bool alive = c.inbox.Fill(fd);
      Frame f;
      while (alive && B.clients.count(fd) && c.inbox.Next(f)) {
        Serve(c, f);
        if (f.fd >= 0)
          close(f.fd);
      }
      if (!alive || (B.clients.count(fd) && c.inbox.Broken()))
        Drop(fd);
    }
    // Programs whose sockets failed while others were being served.
    for (bool again = true; again;) {
      again = false;
      for (auto& [fd, c] : B.clients)
        if (c->dead) {
          Drop(fd);
          again = true;
          break;
        }
    }
    if (B.clients.empty() && !wasEmpty)
      idleSince = std::chrono::steady_clock::now();
    wasEmpty = B.clients.empty();
  }
}
