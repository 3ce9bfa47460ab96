#include "ipc/client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "core/core.h"
#include "ipc/link.h"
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

// A direct link to another program (see link.h).
struct Link {
  int fd = -1;  // this program's end of the socket pair
  link::Region* r = nullptr;
  int side = 0;  // 0: this program made the link
  uint32_t peer = 0;  // the other program's client id
  uint32_t pid = 0;   // and its process (0: not known)
  bool dead = false;
  int busy = 0;  // frames that use the region now
  uint64_t synced = 0;  // the program's broker epoch at the last marked request
};

struct ClientState {
  int fd = -1;
  bool tried = false;
  uint32_t id = 0;
  uint32_t nextRequest = 1;
  std::unique_ptr<wire::Inbox> inbox;
  std::map<uint32_t, Frame> replies;   // answers that came while another wait was reading
  std::deque<Frame> sends;            // sends from other programs not served yet
  int serving = 0;
  uint32_t senderPid = 0;  // the process whose send is being served (0: not known)
  uint32_t clipSerial = 0;
  // Blocks other programs freed, dropped here at the next safe point (never in
  // the middle of a memory call that is waiting on the broker).
  std::vector<std::pair<uint16_t, uint64_t>> freed;  // handle, memfd ident
  // The global atoms: asked of the broker, or kept here while this program is
  // the broker's only one (no round trip then).
  enum class Atoms { Ask, MayKeep, Kept } atoms = Atoms::Ask;
  uint64_t requests = 0;
  // Direct links to other programs, and which link serves each block of 256
  // window handles (a block belongs to one program for its whole life).
  std::vector<std::unique_ptr<Link>> links;
  Link* byBlock[256] = {};
  std::set<uint32_t> unlinkable;  // programs whose link failed: their sends go through the broker
  uint64_t lastServed = 0;        // when a request on a link was last answered here
  uint64_t lastBrokerLook = 0;
  std::vector<pollfd> polls;
  std::vector<const Link*> spinning;
  // Counts what this program told the broker; oneWays counts what it told
  // without waiting, and taken how many of those the broker had surely read
  // when it last answered.
  uint64_t epoch = 0;
  uint64_t oneWays = 0, taken = 0;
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
void AcceptLink(Frame& f);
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
      uint64_t ident = r.U64();
      if (r.Ok())
        s.freed.emplace_back(h, ident);
      break;
    }
    case wire::kLinkNew:
      AcceptLink(f);
      break;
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

// query: a question that changes nothing in the broker.
bool Call(Writer& w, uint32_t id, Frame* reply, bool serveSends = false, int fd = -1, bool query = false);
uint32_t NextId();

// ---- direct links ----

// How long a waiting program spins on a link before it sleeps, and how long
// after answering a request it expects the next one soon enough to spin for it.
// The spin outlasts the time a busy machine takes to wake a sleeping program:
// else two programs that exchange many sends each fall asleep just before the
// other answers, and every send pays for two wake-ups.
constexpr uint64_t kSpinNs = 200'000;
constexpr uint64_t kLingerNs = 2'000'000;
// A program busy sending over links still reads the broker this often.
constexpr uint64_t kBrokerLookNs = 2'000'000;
constexpr char kLinkHello[8] = {'T', 'A', 'V', 'L', 'I', 'N', 'K', '1'};

uint64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(t.tv_nsec);
}

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// This program spins on the same processor as the program it waits for. It
// gives the processor up, and when that keeps happening it moves to another
// processor (the scheduler tends to put a program woken by another beside
// it), keeping the set of processors it may run on as it was.
void Separate(int cpu) {
  static int together = 0;
  if (++together < 8) {
    sched_yield();
    return;
  }
  together = 0;
  cpu_set_t was, away;
  if (cpu < 0 || cpu >= CPU_SETSIZE || sched_getaffinity(0, sizeof was, &was) != 0 || CPU_COUNT(&was) < 2 ||
      !CPU_ISSET(cpu, &was)) {
    sched_yield();
    return;
  }
  away = was;
  CPU_CLR(cpu, &away);
  if (sched_setaffinity(0, sizeof away, &away) == 0)
    sched_setaffinity(0, sizeof was, &was);
  else
    sched_yield();
}

// One step of a spin on a link. Every 64th step tells the other side where
// this program runs and gives the processor up when the other side spins on
// the same one (it could not answer before this program's time is up).
// Returns true when the spin has lasted its time.
bool SpinStep(unsigned& spins, uint64_t start, const Link* const* links, size_t n) {
  Pause();
  if ((++spins & 63) != 0)
    return false;
  const int cpu = sched_getcpu();
  bool shared = false;
  for (size_t i = 0; i < n; ++i) {
    const Link& l = *links[i];
    if (l.dead)
      continue;
    link::Atomic(l.r->asleep[l.side].cpu).store(static_cast<uint32_t>(cpu), std::memory_order_relaxed);
    const int other = 1 - l.side;
    shared = shared || (link::Atomic(l.r->asleep[other].value).load(std::memory_order_relaxed) == 0 &&
                        link::Atomic(l.r->asleep[other].cpu).load(std::memory_order_relaxed) == static_cast<uint32_t>(cpu));
  }
  if (shared)
    Separate(cpu);
  return Now() - start > kSpinNs;
}

size_t RegionBytes() {
  long page = sysconf(_SC_PAGESIZE);
  size_t p = page > 0 ? static_cast<size_t>(page) : 4096;
  return (sizeof(link::Region) + p - 1) / p * p;
}

uint32_t Load(uint32_t& v) { return link::Atomic(v).load(std::memory_order_acquire); }
void Store(uint32_t& v, uint32_t x) { link::Atomic(v).store(x, std::memory_order_release); }

// Wakes the other side of a link when it sleeps (after this side changed a
// slot it waits on). A full socket already holds a wake.
void Wake(Link& l) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (link::Atomic(l.r->asleep[1 - l.side].value).load(std::memory_order_seq_cst) == 0)
    return;
  char b = 1;
  if (send(l.fd, &b, 1, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN && errno != EWOULDBLOCK &&
      errno != EINTR)
    l.dead = true;
}

// Unmaps and closes the links that died, once nothing uses them.
void CleanLinks() {
  ClientState& s = S();
  for (size_t i = 0; i < s.links.size();) {
    Link* l = s.links[i].get();
    if (!l->dead || l->busy > 0) {
      ++i;
      continue;
    }
    for (Link*& b : s.byBlock)
      if (b == l)
        b = nullptr;
    munmap(l->r, RegionBytes());
    close(l->fd);
    s.links.erase(s.links.begin() + static_cast<long>(i));
  }
}

bool AnyAsked() {
  for (auto& l : S().links)
    if (!l->dead && Load(l->r->slot[1 - l->side].state) == link::kAsked)
      return true;
  return false;
}

// The address here of a shared place a request named. A block freed and made
// again under the same handle shows by its ident: what the broker said about
// freed blocks is taken in first (it was sent before the new block existed).
void* Translate(uint16_t h, uint32_t offset, uint64_t ident) {
  bool stale = false;
  void* p = SharedAddress(h, offset, ident, &stale);
  if (stale) {
    ReadSome(false);
    DispatchArrived(false);
    DropFreed();
    p = SharedAddress(h, offset, ident, nullptr);
  }
  return p;
}

constexpr size_t kMaxTextBuffer = 65536;

// Serves the request waiting in l's incoming slot.
void ServeOne(Link& l) {
  ClientState& s = S();
  link::Slot& q = l.r->slot[1 - l.side];
  Store(q.state, link::kTaken);
  // Each value is read once: the other program may change the slot meanwhile.
  const uint32_t op = q.op, flags = q.flags;
  if (q.sync) {
    // The sender told the broker things before this: they are taken in first.
    ReadSome(false);
    DispatchArrived(false);
    DropFreed();
  }
  const HWND hwnd = static_cast<HWND>(q.hwnd & 0xFFFF);
  const UINT msg = q.msg;
  WPARAM wp = static_cast<WPARAM>(q.wParam);
  LPARAM lp = static_cast<LPARAM>(q.lParam);
  const size_t size = std::min<size_t>(q.size, link::kBytes - 1);
  std::string text;
  size_t buffer = 0;
  if (flags & wire::kWParamShared)
    wp = reinterpret_cast<WPARAM>(Translate(static_cast<uint16_t>(q.wShare), q.wOffset, q.wIdent));
  if (flags & wire::kLParamShared)
    lp = reinterpret_cast<LPARAM>(Translate(static_cast<uint16_t>(q.lShare), q.lOffset, q.lIdent));
  if (flags & wire::kLParamText) {
    text.assign(q.bytes, strnlen(q.bytes, size));
    lp = reinterpret_cast<LPARAM>(text.c_str());
  }
  if (flags & wire::kLParamBuffer) {
    // The window writes straight into the slot; the sender copies it out.
    buffer = std::min<size_t>(static_cast<size_t>(q.wParam), kMaxTextBuffer);
    std::memset(q.bytes, 0, buffer + 1);
    wp = buffer;
    lp = reinterpret_cast<LPARAM>(q.bytes);
  }
  const bool here = OwnsHere(hwnd);
  ++s.serving;
  ++l.busy;
  const uint32_t outerSender = s.senderPid;
  s.senderPid = l.pid;
  LRESULT result = 0;
  std::string back;
  if (flags & wire::kWindowOp)
    result = here ? DeliverOpHere(hwnd, op, wp, &back) : 0;
  else
    result = here ? DeliverHere(hwnd, msg, wp, lp) : 0;
  s.senderPid = outerSender;
  --l.busy;
  --s.serving;
  q.size = 0;
  if (flags & wire::kLParamBuffer) {
    q.bytes[buffer] = '\0';
    q.size = static_cast<uint32_t>(strnlen(q.bytes, buffer));
  } else if (flags & wire::kWindowOp) {
    q.size = static_cast<uint32_t>(std::min(back.size(), link::kBytes - 1));
    std::memcpy(q.bytes, back.data(), q.size);
  }
  q.result = static_cast<int64_t>(result);
  q.delivered = here ? 1 : 0;
  Store(q.state, link::kAnswered);
  Wake(l);
  s.lastServed = Now();
}

// Serves every request waiting on a link; true when there was one.
bool ServeLinks() {
  ClientState& s = S();
  bool any = false;
  for (size_t i = 0; i < s.links.size(); ++i) {
    Link* l = s.links[i].get();
    if (!l->dead && Load(l->r->slot[1 - l->side].state) == link::kAsked) {
      ServeOne(*l);
      any = true;
    }
  }
  return any;
}

// Sleeps until a link or the broker brings something, done() holds, extraFd
// is readable, or timeoutMs passes (-1: no limit). readBroker: what the broker
// brought is taken in, sends served (a waiting send does this); otherwise the
// caller pumps. Returns 1 when extraFd is readable.
template <class Done>
int SleepFor(int timeoutMs, int extraFd, bool readBroker, Done done) {
  ClientState& s = S();
  for (auto& l : s.links)
    if (!l->dead)
      link::Atomic(l->r->asleep[l->side].value).store(1, std::memory_order_seq_cst);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  int result = 0;
  if (!done() && !AnyAsked()) {
    s.polls.clear();
    s.polls.push_back({s.fd, POLLIN, 0});
    s.polls.push_back({extraFd, POLLIN, 0});
    const size_t first = s.polls.size(), count = s.links.size();
    for (auto& l : s.links)
      s.polls.push_back({l->dead ? -1 : l->fd, POLLIN, 0});
    int n = poll(s.polls.data(), s.polls.size(), timeoutMs);
    if (n > 0) {
      for (size_t i = 0; i < count && i < s.links.size(); ++i) {
        const short ev = s.polls[first + i].revents;
        Link& l = *s.links[i];
        if (!ev || l.dead)
          continue;
        char buf[64];
        for (;;) {
          ssize_t got = recv(l.fd, buf, sizeof buf, MSG_DONTWAIT);
          if (got > 0)
            continue;
          if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            l.dead = true;  // the other program is gone
          break;
        }
        if (ev & (POLLHUP | POLLERR))
          l.dead = true;
      }
      if (s.polls[1].revents)
        result = 1;
      if (readBroker && s.polls[0].revents && ReadSome(false))
        DispatchArrived(true);
    }
  }
  for (auto& l : s.links)
    if (!l->dead)
      link::Atomic(l->r->asleep[l->side].value).store(0, std::memory_order_relaxed);
  return result;
}

// Makes a link to the program with that client id: a socket pair and the
// region's memfd, which goes over the pair itself; the broker passes the other
// end on.
Link* MakeLink(uint32_t peer, uint32_t pid) {
  ClientState& s = S();
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
    return nullptr;
  const size_t bytes = RegionBytes();
  int mfd = memfd_create("tav-link", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  void* p = MAP_FAILED;
  bool ok = mfd >= 0 && ftruncate(mfd, static_cast<off_t>(bytes)) == 0 &&
            fcntl(mfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0 &&
            (p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, mfd, 0)) != MAP_FAILED;
  if (ok) {
    auto* r = static_cast<link::Region*>(p);
    r->magic = link::kMagic;
    r->version = link::kVersion;
    r->asleep[1].value = 1;  // until the other program says otherwise
    r->asleep[0].cpu = r->asleep[1].cpu = ~0u;  // no processor yet
    msghdr mh{};
    iovec iov{const_cast<char*>(kLinkHello), sizeof kLinkHello};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int))] = {};
    mh.msg_control = ctl;
    mh.msg_controllen = sizeof ctl;
    cmsghdr* c = CMSG_FIRSTHDR(&mh);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &mfd, sizeof(int));
    ok = sendmsg(sv[0], &mh, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kLinkHello);
  }
  if (ok) {
    uint32_t id = NextId();
    Writer w(wire::kLink, id);
    w.U32(peer);
    Frame f;
    ok = Call(w, id, &f, false, sv[1]);
    Reader r(f.payload);
    ok = ok && r.U8() != 0 && r.Ok();
  }
  close(sv[1]);
  if (mfd >= 0)
    close(mfd);
  if (!ok) {
    if (p != MAP_FAILED)
      munmap(p, bytes);
    close(sv[0]);
    return nullptr;
  }
  auto l = std::make_unique<Link>();
  l->fd = sv[0];
  l->r = static_cast<link::Region*>(p);
  l->side = 0;
  l->peer = peer;
  l->pid = pid;
  s.links.push_back(std::move(l));
  return s.links.back().get();
}

// Another program made a link to this one. Taken only when the socket pair
// was made by the program the broker names (its credentials: this user, that
// pid) and the region is a sealed memfd of the right size.
void AcceptLink(Frame& f) {
  ClientState& s = S();
  Reader r(f.payload);
  const uint32_t peer = r.U32(), pid = r.U32();
  int fd = f.fd;
  f.fd = -1;
  if (fd < 0)
    return;
  int type = 0;
  socklen_t len = sizeof type;
  ucred cred{};
  socklen_t clen = sizeof cred;
  bool ok = r.Ok() && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_SEQPACKET &&
            getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &clen) == 0 && cred.uid == getuid() &&
            pid != 0 && static_cast<uint32_t>(cred.pid) == pid;
  int mfd = -1;
  if (ok) {
    char hello[sizeof kLinkHello] = {};
    msghdr mh{};
    iovec iov{hello, sizeof hello};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int))];
    mh.msg_control = ctl;
    mh.msg_controllen = sizeof ctl;
    ssize_t n = recvmsg(fd, &mh, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    cmsghdr* c = n > 0 ? CMSG_FIRSTHDR(&mh) : nullptr;
    if (c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(&mfd, CMSG_DATA(c), sizeof(int));
    ok = n == static_cast<ssize_t>(sizeof hello) && std::memcmp(hello, kLinkHello, sizeof hello) == 0 &&
         !(mh.msg_flags & MSG_CTRUNC) && mfd >= 0;
  }
  const size_t bytes = RegionBytes();
  void* p = MAP_FAILED;
  if (ok) {
    struct stat st{};
    int seals = fcntl(mfd, F_GET_SEALS);
    ok = fstat(mfd, &st) == 0 && static_cast<uint64_t>(st.st_size) == bytes && seals >= 0 &&
         (seals & F_SEAL_SHRINK) && (p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, mfd, 0)) != MAP_FAILED;
  }
  if (mfd >= 0)
    close(mfd);
  auto* region = static_cast<link::Region*>(p);
  if (ok && (region->magic != link::kMagic || region->version != link::kVersion))
    ok = false;
  if (!ok) {
    if (p != MAP_FAILED)
      munmap(p, bytes);
    close(fd);
    LogEvent("broker", "a link from another program was refused");
    return;
  }
  auto l = std::make_unique<Link>();
  l->fd = fd;
  l->r = region;
  l->side = 1;
  l->peer = peer;
  l->pid = pid;
  s.links.push_back(std::move(l));
}

// The link that reaches hwnd's program; nullptr when sends to it go through
// the broker. gone: no program holds such a window.
Link* LinkFor(HWND hwnd, bool* gone) {
  ClientState& s = S();
  *gone = false;
  if (s.fd < 0)
    return nullptr;
  const unsigned block = (hwnd >> 8) & 0xFF;
  if (Link* l = s.byBlock[block]; l && !l->dead)
    return l;
  s.byBlock[block] = nullptr;
  CleanLinks();
  uint32_t id = NextId();
  Writer w(wire::kWho, id);
  w.U16(hwnd);
  Frame f;
  if (!Call(w, id, &f, false, -1, true))
    return nullptr;
  Reader r(f.payload);
  const uint32_t peer = r.U32(), pid = r.U32();
  if (!r.Ok() || peer == 0) {
    *gone = true;
    return nullptr;
  }
  if (s.unlinkable.count(peer))
    return nullptr;
  for (auto& l : s.links)
    if (!l->dead && l->peer == peer)
      return s.byBlock[block] = l.get();
  Link* l = MakeLink(peer, pid);
  if (!l) {
    s.unlinkable.insert(peer);
    return nullptr;
  }
  return s.byBlock[block] = l;
}

// The program a link reached died: the broker hears of it a moment later
// than the link does. Waits (at most 200 ms) until the broker no longer sees
// that program behind hwnd, so that IsWindow and FindWindow agree at once.
// False when the program still runs: it closed the link itself (refused it),
// and its sends go through the broker from now on.
bool AwaitGone(HWND hwnd, uint32_t peer) {
  for (int i = 0; i < 200 && S().fd >= 0; ++i) {
    uint32_t id = NextId();
    Writer w(wire::kWho, id);
    w.U16(hwnd);
    Frame f;
    if (!Call(w, id, &f, false, -1, true))
      return true;
    Reader r(f.payload);
    if (r.U32() != peer)
      return true;
    usleep(1000);
  }
  S().unlinkable.insert(peer);
  return false;
}

enum class Sent { Done, Busy, Failed, Untaken };

// A send over a link. Busy: the slot holds an outer send still (a send back
// inside a send back); Untaken: the other program died before it read the
// request, so it may go another way.
Sent SendLink(Link& l, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, uint32_t op, LRESULT* result,
              std::string* back) {
  ClientState& s = S();
  link::Slot& q = l.r->slot[l.side];
  if (Load(q.state) != link::kFree)
    return Sent::Busy;
  q.sync = 0;
  if (l.synced != s.epoch) {
    if (s.oneWays != s.taken) {
      // The broker takes in what this program told it without waiting.
      uint32_t id = NextId();
      Writer w(wire::kWho, id);
      w.U16(hwnd);
      Frame f;
      Call(w, id, &f, false, -1, true);
    }
    q.sync = 1;
    l.synced = s.epoch;
  }
  uint32_t flags = 0;
  q.op = op;
  q.hwnd = hwnd;
  q.msg = msg;
  q.wParam = static_cast<uint64_t>(wp);
  q.lParam = static_cast<uint64_t>(lp);
  q.size = 0;
  if (op) {
    flags |= wire::kWindowOp;
  } else if (msg == WM_SETTEXT && lp) {
    const char* t = reinterpret_cast<const char*>(lp);
    size_t n = strnlen(t, 65535);
    std::memcpy(q.bytes, t, n);
    q.bytes[n] = '\0';
    q.size = static_cast<uint32_t>(n);
    flags |= wire::kLParamText;
  } else if (msg == WM_GETTEXT && lp) {
    flags |= wire::kLParamBuffer;
  } else {
    uint16_t h = 0;
    uint32_t off = 0;
    uint64_t ident = 0;
    if (wp && SharedPlace(reinterpret_cast<const void*>(wp), &h, &off, &ident)) {
      flags |= wire::kWParamShared;
      q.wShare = h;
      q.wOffset = off;
      q.wIdent = ident;
    }
    if (lp && SharedPlace(reinterpret_cast<const void*>(lp), &h, &off, &ident)) {
      flags |= wire::kLParamShared;
      q.lShare = h;
      q.lOffset = off;
      q.lIdent = ident;
    }
  }
  q.flags = flags;
  Store(q.state, link::kAsked);
  Wake(l);
  ++l.busy;
  uint64_t start = Now();
  const Link* self[1] = {&l};
  for (unsigned spins = 0;;) {
    if (Load(q.state) == link::kAnswered || l.dead)
      break;
    if (ServeLinks()) {
      start = Now();
      continue;
    }
    if (!SpinStep(spins, start, self, 1))
      continue;
    SleepFor(-1, -1, true, [&] { return Load(q.state) == link::kAnswered || l.dead; });
    start = Now();
  }
  --l.busy;
  const uint32_t state = Load(q.state);
  if (state != link::kAnswered) {
    l.dead = true;
    return state == link::kAsked ? Sent::Untaken : Sent::Failed;
  }
  *result = static_cast<LRESULT>(q.result);
  const bool delivered = q.delivered != 0;
  const size_t n = std::min<size_t>(q.size, link::kBytes - 1);
  if ((flags & wire::kLParamBuffer) && wp > 0) {
    const size_t m = std::min(n, static_cast<size_t>(wp) - 1);
    char* dst = reinterpret_cast<char*>(lp);
    std::memcpy(dst, q.bytes, m);
    dst[m] = '\0';
  } else if ((flags & wire::kWindowOp) && back) {
    back->assign(q.bytes, n);
  }
  Store(q.state, link::kFree);
  return delivered ? Sent::Done : Sent::Failed;
}

// Sends a request and waits for its answer. serveSends: sends from other
// programs that come meanwhile are served at once (a waiting SendMessage);
// otherwise they wait for the next look at the queue.
bool Call(Writer& w, uint32_t id, Frame* reply, bool serveSends, int fd, bool query) {
  ClientState& s = S();
  if (s.fd < 0)
    return false;
  ++s.requests;
  if (!query)
    ++s.epoch;
  const uint64_t before = s.oneWays;
  if (!wire::SendFrame(s.fd, w.Frame(), fd)) {
    Disconnect();
    return false;
  }
  for (;;) {
    if (auto it = s.replies.find(id); it != s.replies.end()) {
      *reply = std::move(it->second);
      s.replies.erase(it);
      s.taken = std::max(s.taken, before);  // the broker read those before it answered
      return true;
    }
    if (!DispatchArrived(serveSends))
      return false;
    if (s.replies.count(id))
      continue;
    if (!serveSends) {
      if (!ReadSome(true))
        return false;
      continue;
    }
    // A waiting send serves sends to this program's windows, over links too.
    if (ServeLinks())
      continue;
    SleepFor(-1, -1, true, [&] { return s.replies.count(id) > 0 || s.fd < 0; });
    if (s.fd < 0)
      return false;
  }
}

uint32_t NextId() { return S().nextRequest++; }

void OneWay(Writer& w) {
  ClientState& s = S();
  ++s.epoch;
  ++s.oneWays;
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

void DropFreed() {
  std::vector<std::pair<uint16_t, uint64_t>> freed;
  freed.swap(S().freed);
  for (auto [h, ident] : freed)
    SharedFreedElsewhere(h, ident);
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
    const uint32_t outerSender = s.senderPid;
    s.senderPid = 0;  // the broker does not say who sent it
    if (m.flags & wire::kWindowOp)
      result = OwnsHere(m.hwnd) ? DeliverOpHere(m.hwnd, m.msg, wp, &back) : 0;
    else
      result = DeliverHere(m.hwnd, m.msg, wp, lp);
    s.senderPid = outerSender;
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
  for (auto& l : s.links)
    l->dead = true;
  CleanLinks();
  s.unlinkable.clear();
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

namespace {

// A send (op 0) or a window operation on a window of another program: over
// the link to its program when there is one, else through the broker.
LRESULT SendTo(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, uint32_t op, std::string* back, bool* ok) {
  ClientState& s = S();
  if (ok)
    *ok = false;
  if (s.fd >= 0 && Now() - s.lastBrokerLook > kBrokerLookNs) {
    // A program that only sends over links still hears the broker now and then.
    s.lastBrokerLook = Now();
    if (ReadSome(false))
      DispatchArrived(true);
  }
  // The clipboard's pictures may be larger than a slot: those go through the broker.
  for (int attempt = 0; attempt < 2 && op != wire::kOpClipRender; ++attempt) {
    bool gone = false;
    Link* l = LinkFor(hwnd, &gone);
    if (gone)
      return 0;
    if (!l)
      break;
    LRESULT result = 0;
    const Sent sent = SendLink(*l, hwnd, msg, wp, lp, op, &result, back);
    if (l->dead)
      AwaitGone(hwnd, l->peer);
    switch (sent) {
      case Sent::Done:
        if (ok)
          *ok = true;
        return result;
      case Sent::Failed:
        return 0;
      case Sent::Busy:
        attempt = 2;
        break;
      case Sent::Untaken:
        break;  // the handle may belong to another program by now: asked again
    }
  }
  uint32_t id = NextId();
  Message m = op ? Message{} : Outgoing(hwnd, msg, wp, lp, true);
  if (op) {
    m.hwnd = hwnd;
    m.msg = op;
    m.wParam = static_cast<uint64_t>(wp);
    m.flags = wire::kWindowOp;
  }
  Writer w(wire::kSend, id);
  w.Msg(m);
  Frame f;
  if (!Call(w, id, &f, true))
    return 0;
  Reader r(f.payload);
  bool delivered = r.U8() != 0;
  uint64_t result = r.U64();
  std::string bytes = r.Str();
  if (!r.Ok() || !delivered)
    return 0;
  if ((m.flags & wire::kLParamBuffer) && wp > 0) {
    size_t n = std::min<size_t>(bytes.size(), static_cast<size_t>(wp) - 1);
    char* dst = reinterpret_cast<char*>(lp);
    std::memcpy(dst, bytes.data(), n);
    dst[n] = '\0';
  }
  if (op && back)
    *back = std::move(bytes);
  if (ok)
    *ok = true;
  return static_cast<LRESULT>(result);
}

}  // namespace

LRESULT SendOther(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* ok) {
  return SendTo(hwnd, msg, wp, lp, 0, nullptr, ok);
}

LRESULT WindowOpOther(HWND hwnd, uint32_t op, WPARAM wp, std::string* back, bool* ok) {
  return SendTo(hwnd, 0, wp, 0, op, back, ok);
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
  // A program answering a quick run of requests over a link reads the broker
  // only now and then; a wait that found nothing on a link reads it at once.
  if (ServeLinks() && Now() - s.lastBrokerLook < kBrokerLookNs)
    return;
  s.lastBrokerLook = Now();
  CleanLinks();
  ReadSome(false);
  DispatchArrived(false);  // in order: what was freed before a send is gone when it is served
  DropFreed();
  while (!s.sends.empty()) {
    Frame f = std::move(s.sends.front());
    s.sends.pop_front();
    ServeSend(f);
  }
  DispatchArrived(true);
  ServeLinks();
}

int Wait(uint32_t ms, int extraFd) {
  ClientState& s = S();
  if (s.fd < 0)
    return 0;
  // Just after answering over a link the next request is likely a moment away.
  if (!s.links.empty() && Now() - s.lastServed < kLingerNs) {
    const uint64_t start = Now();
    s.spinning.clear();
    for (auto& l : s.links)
      s.spinning.push_back(l.get());
    for (unsigned spins = 0; !AnyAsked();)
      if (SpinStep(spins, start, s.spinning.data(), s.spinning.size()))
        break;
    if (AnyAsked())
      return 0;
  }
  const int timeout = ms == UINT32_MAX ? -1 : static_cast<int>(std::min<uint32_t>(ms, INT_MAX));
  return SleepFor(timeout, extraFd, false, [] { return false; });
}

bool InSendFromOther() { return S().serving > 0; }
uint32_t SenderPid() { return S().serving > 0 ? S().senderPid : 0; }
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

uint32_t ClipPublish(HWND owner, uint32_t updates, const std::vector<ClipFormat>& formats) {
  uint32_t id = NextId();
  Writer w(wire::kClipPut, id);
  w.U16(owner).U32(updates).U32(static_cast<uint32_t>(formats.size()));
  for (const ClipFormat& f : formats)
    w.U32(f.format).Str(f.name).U8(f.hasBytes ? 1 : 0).Str(f.bytes);
  Frame f;
  if (!Call(w, id, &f))
    return 0;
  Reader r(f.payload);
  uint32_t serial = r.U32();
  return r.Ok() ? serial : 0;
}

bool ClipTake(std::vector<ClipFormat>* formats, HWND* owner, uint32_t* serial) {
  ClientState& s = S();
  uint32_t id = NextId();
  Writer w(wire::kClipGet, id);
  w.U32(s.clipSerial);
  Frame f;
  if (!Call(w, id, &f))
    return false;
  Reader r(f.payload);
  const uint32_t now = r.U32();
  const bool newer = r.U8() != 0;
  const HWND from = r.U16();
  const uint32_t n = r.U32();
  std::vector<ClipFormat> list;
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    ClipFormat c;
    c.format = r.U32();
    c.name = r.Str();
    c.hasBytes = r.U8() != 0;
    c.bytes = r.Str();
    if (r.Ok())
      list.push_back(std::move(c));
  }
  if (!r.Ok())
    return false;
  s.clipSerial = now;
  if (!newer)
    return false;
  *formats = std::move(list);
  *owner = from;
  *serial = now;
  return true;
}

}  // namespace plat::ipc
