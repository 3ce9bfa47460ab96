/*
 * Turns broker calls into framed bytes, moves them over a Unix socket and turns them back into
 * values. A Writer builds one frame, which SendFrame or SendSome hands to the kernel. On the other
 * side Inbox::Fill gathers raw bytes and descriptors, Inbox::Next cuts them into Frames, and a
 * Reader takes each payload apart in the order it was written. The wire carries no field tags, so
 * both sides must agree on order and width. Two process helpers, for the socket folder and the
 * descriptor limit, stand apart from that path.
 */
#include "ipc/wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat::ipc::wire {

// The first four bytes are held open for the length that Frame() fills in. With type and id the
// header takes 10 bytes.
Writer::Writer(uint16_t type, uint32_t id) {
  m_buf.assign(4, '\0');
  U16(type);
  U32(id);
}

Writer& Writer::U8(uint8_t v) {
  m_buf.push_back(static_cast<char>(v));
  return *this;
}
// Low byte first, whatever the host's own byte order: 0x1234 goes out as 34 12. The wider writers
// split into halves and end up here.
Writer& Writer::U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
Writer& Writer::U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
Writer& Writer::U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
Writer& Writer::Str(const std::string& s) {
  U32(static_cast<uint32_t>(s.size()));
  m_buf += s;
  return *this;
}
// The order must stay the same as in Reader::Msg. The fixed part is 35 bytes, followed by the
// length and content of bytes.
Writer& Writer::Msg(const Message& m) {
  U16(m.hwnd).U32(m.msg).U64(m.wParam).U64(m.lParam).U8(m.flags);
  U16(m.wShare).U32(m.wOffset).U16(m.lShare).U32(m.lOffset);
  return Str(m.bytes);
}

// The length leaves out its own four bytes: a frame with one U16 as payload is 12 bytes long and
// says 8. It is computed anew on each call, and the reference lives only as long as the Writer.
const std::string& Writer::Frame() {
  const uint32_t n = static_cast<uint32_t>(m_buf.size() - 4);
  for (int i = 0; i < 4; ++i)
    m_buf[static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
  return m_buf;
}

// m_at never passes the end, so the subtraction cannot wrap. One failure sticks: later reads yield
// zeros too, which lets a caller read all fields and ask Ok() once.
bool Reader::Take(void* out, size_t n) {
  if (!m_ok || m_p.size() - m_at < n) {
    m_ok = false;
    std::memset(out, 0, n);
    return false;
  }
  std::memcpy(out, m_p.data() + m_at, n);
  m_at += n;
  return true;
}

uint8_t Reader::U8() {
  uint8_t b = 0;
  Take(&b, 1);
  return b;
}
uint16_t Reader::U16() {
  uint8_t b[2];
  Take(b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}
uint32_t Reader::U32() {
  // The low half gets its own statement because the operands of | have no fixed order of
  // evaluation.
  uint32_t lo = U16();
  return lo | static_cast<uint32_t>(U16()) << 16;
}
uint64_t Reader::U64() {
  uint64_t lo = U32();
  return lo | static_cast<uint64_t>(U32()) << 32;
}
std::string Reader::Str() {
  uint32_t n = U32();
  // The length comes from the peer, so it is held against the bytes left before anything is
  // copied.
  if (!m_ok || m_p.size() - m_at < n) {
    m_ok = false;
    return {};
  }
  std::string s = m_p.substr(m_at, n);
  m_at += n;
  return s;
}
Message Reader::Msg() {
  Message m;
  m.hwnd = U16();
  m.msg = U32();
  m.wParam = U64();
  m.lParam = U64();
  m.flags = U8();
  m.wShare = U16();
  m.wOffset = U32();
  m.lShare = U16();
  m.lOffset = U32();
  m.bytes = Str();
  return m;
}

bool SendFrame(int sock, const std::string& frame, int fd) {
  size_t sent = 0;
  while (sent < frame.size()) {
    msghdr mh{};
    iovec iov{const_cast<char*>(frame.data() + sent), frame.size() - sent};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int))];
    // The descriptor goes with the first bytes only. After a retry with nothing sent it is
    // attached again; after a partial write it is not, or the peer would get it twice.
    if (fd >= 0 && sent == 0) {
      std::memset(ctl, 0, sizeof ctl);
      mh.msg_control = ctl;
      mh.msg_controllen = sizeof ctl;
      cmsghdr* c = CMSG_FIRSTHDR(&mh);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
    // process.
    ssize_t n = sendmsg(sock, &mh, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A full socket: wait until the peer takes some.
        pollfd p{sock, POLLOUT, 0};
        poll(&p, 1, -1);
        continue;
      }
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

// A result above 0 means fd went along, so the rest of the frame must be sent without it. After 0
// nothing has left and fd must be given again.
long SendSome(int sock, const char* data, size_t n, int fd) {
  msghdr mh{};
  iovec iov{const_cast<char*>(data), n};
  mh.msg_iov = &iov;
  mh.msg_iovlen = 1;
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int))];
  if (fd >= 0) {
    std::memset(ctl, 0, sizeof ctl);
    mh.msg_control = ctl;
    mh.msg_controllen = sizeof ctl;
    cmsghdr* c = CMSG_FIRSTHDR(&mh);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
  }
  for (;;) {
    ssize_t r = sendmsg(sock, &mh, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r >= 0)
      return static_cast<long>(r);
    if (errno == EINTR)
      continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

// Descriptors that Next never handed out still belong to the inbox.
Inbox::~Inbox() {
  for (int fd : m_fds)
    close(fd);
}

bool Inbox::Fill(int sock) {
  for (;;) {
    char buf[65536];
    msghdr mh{};
    iovec iov{buf, sizeof buf};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    // Room for more than the one descriptor allowed, so that surplus ones arrive here and can be
    // closed.
    alignas(cmsghdr) char ctl[CMSG_SPACE(4 * sizeof(int))];
    mh.msg_control = ctl;
    mh.msg_controllen = sizeof ctl;
    ssize_t n = recvmsg(sock, &mh, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    bool bad = (mh.msg_flags & MSG_CTRUNC) != 0;
    int got = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
        continue;
      size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        if (++got > 1) {
          close(fd);
          bad = true;
          continue;
        }
        m_fds.push_back(fd);
        // Records the stream range of this read, so it must run before m_received moves on. m_fds
        // and m_fdAt stay in step, entry for entry.
        m_fdAt.emplace_back(m_received, m_received + static_cast<uint64_t>(n > 0 ? n : 0));
      }
    }
    if (bad)
      return false;
    if (n == 0)
      return false;  // the peer closed
    m_bytes.append(buf, static_cast<size_t>(n));
    m_received += static_cast<uint64_t>(n);
    // m_bytes starts at a frame boundary, since Next removes whole frames. A bad length is caught
    // here before more data piles up behind it; 6 is the size of type and id alone.
    if (m_bytes.size() >= 4) {
      uint32_t len = 0;
      for (int i = 0; i < 4; ++i)
        len |= static_cast<uint32_t>(static_cast<uint8_t>(m_bytes[static_cast<size_t>(i)])) << (8 * i);
      if (len < 6 || len > kMaxFrame)
        return false;
    }
    if (static_cast<size_t>(n) < sizeof buf)
      return true;
  }
}

bool Inbox::Next(Frame& out) {
  if (m_bytes.size() < 4)
    return false;
  uint32_t len = 0;
  for (int i = 0; i < 4; ++i)
    len |= static_cast<uint32_t>(static_cast<uint8_t>(m_bytes[static_cast<size_t>(i)])) << (8 * i);
  if (len < 6 || len > kMaxFrame) {
    m_broken = true;
    return false;
  }
  if (m_bytes.size() - 4 < len)
    return false;
  // The Reader refers to m_bytes itself, so it must be finished before the erase below.
  Reader r(m_bytes);
  r.U32();
  out.type = r.U16();
  out.id = r.U32();
  out.payload = m_bytes.substr(10, len - 6);
  out.fd = -1;
  // A descriptor belongs to the last frame that starts in the read it came with.
  const uint64_t next = m_consumed + 4 + len;
  // Example: one read brings bytes 0 to 29, holding frames of 12 and 18 bytes. The first ends at
  // 12, short of 30, and gets nothing; the second starts at 12, ends at 30 and takes the
  // descriptor.
  if (!m_fdAt.empty() && m_fdAt.front().first <= m_consumed && m_consumed < m_fdAt.front().second &&
      next >= m_fdAt.front().second) {
    out.fd = m_fds.front();
    m_fds.erase(m_fds.begin());
    m_fdAt.erase(m_fdAt.begin());
  }
  m_bytes.erase(0, 4 + static_cast<size_t>(len));
  m_consumed += 4 + len;
  // A descriptor left behind a frame start is out of place: drop it.
  while (!m_fdAt.empty() && m_fdAt.front().second <= m_consumed) {
    close(m_fds.front());
    m_fds.erase(m_fds.begin());
    m_fdAt.erase(m_fdAt.begin());
  }
  return true;
}

std::string RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string base;
  std::string dir;
  if (xdg && *xdg == '/') {
    base = xdg;
    dir = base + "/tav";
    // The runtime folder (and its parents) may not exist yet in a fresh home.
    for (size_t at = base.find('/', 1); ; at = base.find('/', at + 1)) {
      // Results are ignored because existing parents fail here as a matter of course; the check at
      // the end decides. For /run/user/7 this tries /run, /run/user and then the whole path.
      mkdir(base.substr(0, at).c_str(), 0700);
      if (at == std::string::npos)
        break;
    }
  } else {
    dir = "/tmp/tav-" + std::to_string(getuid());
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return {};
  // An existing folder was accepted above, so its owner and mode are checked here. lstat does not
  // follow a symbolic link, so a link is refused as not being a folder.
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077) != 0)
    return {};
  return dir;
}

void RaiseDescriptorLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0)
    return;
  // Only the soft limit moves, up to the hard one: with a hard limit of 4096 the result is 4096. A
  // higher soft limit is left alone.
  rlim_t want = r.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(r.rlim_max, 65536);
  if (r.rlim_cur < want) {
    r.rlim_cur = want;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

}  // namespace plat::ipc::wire
