/*
 * Holds pending failures on one global stack of at most eight entries, whose string arguments are
 * copied into a shared pool, and shows the newest on request. ErrPushArgs does the work for the
 * other push functions. Showing copies the newest entry out, empties the stack, loads and formats
 * the message and hands it to the box hook, with a plain box and then a beep as fallbacks, so the
 * hooks have to be set first. Pool space is reclaimed only when a push finds the stack empty;
 * until then old argument strings stay readable.
 */
#include "app/err.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ErrState {
  ErrorStack stack{};
  ErrShowHooks hooks{};
};
ErrState g_err;

}  // namespace

// Clamps count to 0..3 and takes a null args, or a null string in it, as "". The result is just
// id, so a caller can push and return the code in one statement.
DWORD ErrPushArgs(uint32_t flags, uint16_t id, int count, const char* const* args) {
  ErrorStack& s = g_err.stack;
  if (count < 0) count = 0;
  if (count > 3) count = 3;
  if (s.count == ERR_MAX_ENTRIES) {
    // Drop the oldest; its arguments stay in the pool until the stack empties.
    std::memmove(&s.entries[0], &s.entries[1], sizeof(ErrorEntry) * (ERR_MAX_ENTRIES - 1));
    --s.count;
  }
  if (s.count == 0) {
    // Offset 0 stays an empty string that arguments without room share, so the copies start at 1.
    s.fill = 1;
    s.pool[0] = '\0';
  }
  // An argument may point into the pool itself (an entry's argument pushed again
  // after ErrClear), where the copies below are about to write: take such
  // arguments from a snapshot of the pool.
  char snapshot[ERR_POOL_SIZE];
  const char* given[3] = {"", "", ""};
  int lengths[3] = {0, 0, 0};
  bool snapped = false;
  for (int i = 0; i < count; ++i) {
    const char* a = args != nullptr && args[i] != nullptr ? args[i] : "";
    if (a >= s.pool && a < s.pool + ERR_POOL_SIZE) {
      if (!snapped) std::memcpy(snapshot, s.pool, sizeof snapshot);
      snapped = true;
      const size_t offset = static_cast<size_t>(a - s.pool);
      a = snapshot + offset;
      // The pointer may be anywhere in the pool, so the scan is bounded by the bytes left after
      // it.
      lengths[i] = static_cast<int>(strnlen(a, ERR_POOL_SIZE - offset));
    } else {
      lengths[i] = static_cast<int>(std::strlen(a));
    }
    given[i] = a;
  }
  ErrorEntry& e = s.entries[s.count++];
  e = ErrorEntry{};
  // Moves the top byte into the high byte of a 16-bit word: ERR_WARNING, 0x01000000, is stored as
  // 0x0100, the bit the caption functions test.
  e.flags = static_cast<uint16_t>(((flags >> 24) & 0xFF) << 8);
  e.messageId = id;
  e.argCount = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i) {
    const char* a = given[i];
    // One byte is held back for the terminator. With fill at 1000 the room is 23, so a
    // 40-character argument keeps 23, its NUL lands on index 1023 and fill becomes 1024; the next
    // argument then finds a room of -1 and gets the shared empty string.
    int room = (ERR_POOL_SIZE - 1) - s.fill;
    int len = lengths[i];
    int take = len < room ? len : room;
    if (take <= 0) {
      e.args[i] = &s.pool[0];
      continue;
    }
    char* dst = &s.pool[s.fill];
    std::memcpy(dst, a, static_cast<size_t>(take));
    dst[take] = '\0';
    e.args[i] = dst;
    s.fill = static_cast<uint16_t>(s.fill + take + 1);
  }
  return id;
}

DWORD ErrPush(uint32_t flags, uint16_t id) { return ErrPushArgs(flags, id, 0, nullptr); }
DWORD ErrPush1(uint32_t flags, uint16_t id, const char* s1) {
  const char* a[1] = {s1};
  return ErrPushArgs(flags, id, 1, a);
}
DWORD ErrPush2(uint32_t flags, uint16_t id, const char* s1, const char* s2) {
  const char* a[2] = {s1, s2};
  return ErrPushArgs(flags, id, 2, a);
}
DWORD ErrPush3(uint32_t flags, uint16_t id, const char* s1, const char* s2, const char* s3) {
  const char* a[3] = {s1, s2, s3};
  return ErrPushArgs(flags, id, 3, a);
}

int ErrCount(int n, uint16_t* flagsOut, DWORD* idOut) {
  const ErrorStack& s = g_err.stack;
  // An n out of range leaves both outputs untouched, so a call with -1 and null pointers is a
  // plain count.
  if (n >= 0 && n < s.count) {
    if (flagsOut != nullptr) *flagsOut = s.entries[n].flags;
    if (idOut != nullptr) *idOut = s.entries[n].messageId;
  }
  return s.count;
}

void ErrClear() { g_err.stack.count = 0; }

void ErrDropNewerThan(int count) {
  ErrorStack& s = g_err.stack;
  // A count at or above the present one changes nothing.
  if (count >= 0 && count < s.count) s.count = static_cast<uint16_t>(count);
}

const ErrorStack& ErrStackView() { return g_err.stack; }

void ErrSetShowHooks(const ErrShowHooks* hooks) { g_err.hooks = hooks != nullptr ? *hooks : ErrShowHooks{}; }

const char* ErrBoxCaption(uint16_t flags) {
  // Warning wins when both bits are set; ERR_MEMORY (0x0200) matches neither test and reads as an
  // error.
  if (flags & 0x0100) return "Warning";
  if (flags & 0x0400) return "Info";
  return "Error";
}

int ErrFormat(char* out, int size, const char* text, int argCount, const char* const* args) {
  if (out == nullptr || size <= 0) return 0;
  int n = 0;
  int next = 0;
  // Characters past size - 1 are dropped while parsing goes on, so the result is the stored length
  // and the final NUL has its place.
  auto put = [&](char c) {
    if (n < size - 1) out[n++] = c;
  };
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    const char* q = p + 1;
    if (*q == '%') {
      put('%');
      p = q;
      continue;
    }
    bool left = false;
    if (*q == '-') {
      left = true;
      ++q;
    }
    int width = 0;
    while (*q >= '0' && *q <= '9') width = width * 10 + (*q++ - '0');
    int precision = -1;
    if (*q == '.') {
      ++q;
      precision = 0;
      while (*q >= '0' && *q <= '9') precision = precision * 10 + (*q++ - '0');
    }
    if (*q != 's') {  // not a conversion of ours: copy the '%' as it stands
      put('%');
      continue;
    }
    const char* a = next < argCount && args != nullptr && args[next] != nullptr ? args[next] : "";
    ++next;
    int len = static_cast<int>(std::strlen(a));
    // Precision cuts before width pads: "%-6.3s" with "abcdef" gives "abc" and three spaces.
    if (precision >= 0 && len > precision) len = precision;
    if (!left)
      for (int i = len; i < width; ++i) put(' ');
    for (int i = 0; i < len; ++i) put(a[i]);
    if (left)
      for (int i = len; i < width; ++i) put(' ');
    p = q;
  }
  out[n] = '\0';
  return n;
}

int ErrDlgRun(HWND owner, uint16_t flags, uint16_t id, const char* text) {
  if (g_err.hooks.runBox == nullptr) return 0;
  return g_err.hooks.runBox(owner, flags, id, text);
}

namespace {

// Caption of the plain message boxes: by flag byte, an empty one for information.
const char* ErrPlainCaption(uint16_t flags) {
  if (flags & 0x0100) return "Warning";
  if (flags & 0x0400) return "";
  return "Error";
}

void ErrPlainBox(HWND owner, const char* text, uint16_t flags) {
  int shown = 0;
  if (g_err.hooks.messageBox != nullptr) shown = g_err.hooks.messageBox(owner, text, ErrPlainCaption(flags));
  if (!shown && g_err.hooks.beep != nullptr) g_err.hooks.beep();
}

}  // namespace

int ErrShowOwned(HWND owner) {
  ErrorStack& s = g_err.stack;
  if (s.count == 0) return 0;
  // Copy the newest entry and its arguments before the stack is emptied, so a push
  // made while the box is up cannot overwrite them.
  ErrorEntry e = s.entries[s.count - 1];
  char argCopy[3][ERR_POOL_SIZE];
  const char* args[3] = {"", "", ""};
  for (int i = 0; i < e.argCount && i < 3; ++i) {
    std::snprintf(argCopy[i], sizeof argCopy[i], "%s", e.args[i] != nullptr ? e.args[i] : "");
    args[i] = argCopy[i];
  }
  // The older entries are discarded along with the newest, unshown.
  s.count = 0;

  char* raw = static_cast<char*>(std::calloc(ERR_MAX_TEXT, 1));
  char* text = static_cast<char*>(std::calloc(ERR_MAX_TEXT, 1));
  int found = 0;
  if (raw != nullptr && g_err.hooks.loadText != nullptr) found = g_err.hooks.loadText(e.messageId, raw, ERR_MAX_TEXT);
  if (raw == nullptr || text == nullptr) {
    ErrPlainBox(0, "Out of memory", e.flags);
  } else if (found <= 0) {
    char unknown[64];
    std::snprintf(unknown, sizeof unknown, "Unknown error code: %u", static_cast<unsigned>(e.messageId));
    HWND frame = g_err.hooks.frame != nullptr ? g_err.hooks.frame() : HWND{0};
    ErrPlainBox(frame, unknown, e.flags);
  } else {
    ErrFormat(text, ERR_MAX_TEXT, raw, e.argCount, args);
    if (!ErrDlgRun(owner, e.flags, e.messageId, text)) ErrPlainBox(owner, "Out of memory", e.flags);
  }
  std::free(raw);
  std::free(text);
  // Says that there was an entry, even if no hook could show it.
  return 1;
}

int ErrShow() {
  HWND frame = g_err.hooks.frame != nullptr ? g_err.hooks.frame() : HWND{0};
  return ErrShowOwned(frame);
}
