// The link manager's records and operations: link texts, server-topic nodes per
// owner, enumeration, the exported link record and the clipboard's link.
#include "links/tlmlink.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "app/err.h"
#include "app/tavclip.h"
#include "links/datafile.h"
#include "links/tlmutil.h"

namespace {

// Keeps every link in a two-level structure: a list of nodes, one per owner, application and
// topic, each heading its own chain of links. TlmCreateLink parses a text such as
// "<<App|Topic>>Item", finds or makes the node and hangs the link on it; FreeLink takes the link
// out and drops a node left empty. The enumerators rely on an owner's nodes lying side by side in
// the list, which NodeFor maintains. Public operations check a handle against the live set before
// reading it. TlmInit has to run first, since no link is made while g_instance is zero.
HINSTANCE g_instance = 0;
TlmServerTopic* g_nodes = nullptr;
constexpr char kConversationClass[] = "Vexamo.DDE_Wind";
constexpr UINT kViewerLinkFormat = 516;  // the file viewer's link text
constexpr int kMaxLinkText = 255;        // a link text of this length or more is invalid

// The caller owns the copy and releases it with delete[]; null means the allocation failed, so
// each use has to check it.
char* Dup(const char* s) {
  const size_t n = std::strlen(s);
  char* out = new (std::nothrow) char[n + 1];
  if (out) std::memcpy(out, s, n + 1);
  return out;
}

// The links made and not yet freed: a handle is looked up here before it is read,
// so a freed or made-up one is refused without touching its memory.
std::unordered_set<const TlmLink*>& Live() {
  static std::unordered_set<const TlmLink*> live;
  return live;
}

// Checks a handle; a bad one is reported with the operation's name.
bool Valid(const TlmLink* link, const char* operation) {
  if (link != nullptr && Live().count(link) && link->magic == TLM_LINK_MAGIC) return true;
  char text[96];
  std::snprintf(text, sizeof text, "TLM: bad validate %s", operation);
  TlmDebugBox(text);
  ErrPush1(ERR_ERROR, TLM_ERR_INVALID_HANDLE, operation);
  return false;
}

// A link counts as ending both while its TERMINATE waits to be sent (pending) and after it went
// out unanswered (outstanding). Such a link is still in its node and still a valid handle.
bool BeingTerminated(const TlmLink* l) {
  return (l->outstanding & TLM_OUT_TERMINATE) || (l->pending & TLM_PEND_TERMINATE);
}

void FreeNode(TlmServerTopic* n) {
  delete[] n->application;
  delete[] n->topic;
  delete n;
}

// The node of the owner with that application and topic, made when there is none:
// at the front of the owner's group (after its first node when the group begins the
// list), or at the end of the list for a new owner.
TlmServerTopic* NodeFor(HWND owner, const char* application, const char* topic) {
  // Both the first node of the group and its predecessor are noted during the search, so a miss
  // can be inserted without a second walk.
  TlmServerTopic* first = nullptr;
  TlmServerTopic* before = nullptr;  // the node ahead of the owner's group
  for (TlmServerTopic *n = g_nodes, *prev = nullptr; n; prev = n, n = n->next) {
    if (n->owner != owner) continue;
    if (first == nullptr) {
      first = n;
      before = prev;
    }
    if (TlmSameName(n->application, application) && TlmSameName(n->topic, topic)) return n;
  }
  // Value-initialised, so next and links start null and FreeNode can take a node whose strings
  // were only partly made.
  auto* node = new (std::nothrow) TlmServerTopic{};
  if (node == nullptr) return nullptr;
  node->owner = owner;
  node->application = Dup(application);
  node->topic = Dup(topic);
  if (!node->application || !node->topic) {
    FreeNode(node);
    return nullptr;
  }
  // A new owner's node goes to the tail, so it cannot split another owner's group.
  if (first == nullptr) {
    TlmServerTopic** tail = &g_nodes;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
  } else if (before == nullptr) {
    // With no predecessor to relink, the node goes second and g_nodes stays as it is. For one
    // owner, adding A1, A2, A3 gives A1, A3, A2.
    node->next = first->next;
    first->next = node;
  } else {
    // Goes between the predecessor and the group. With A1, B1 in the list, adding B2 gives A1, B2,
    // B1, and B's nodes remain contiguous.
    node->next = first;
    before->next = node;
  }
  return node;
}

size_t Len(const char* s) { return s ? std::strlen(s) : 0; }

// The size includes the terminator: a text of 4 characters needs 5 bytes. A text that does not fit
// is refused whole rather than cut, and the buffer is left untouched. Null is copied as an empty
// string.
int CopyOut(const char* s, char* buffer, int size) {
  if (static_cast<int>(Len(s)) >= size) {
    ErrPush1(ERR_ERROR, TLM_ERR_STRING, s ? s : "");
    return TLM_ERR_STRING;
  }
  std::memcpy(buffer, s ? s : "", Len(s) + 1);
  return 0;
}

void DestroyConversationWindow(TlmLink* link) {
  if (link->conversation && IsWindow(link->conversation)) {
    // The window's link slot is cleared before the window goes, because DestroyWindow sends
    // messages to the window procedure and those must not find a link that is about to be freed.
    SetWindowLong(link->conversation, 0, 0);
    DestroyWindow(link->conversation);
  }
  link->conversation = 0;
}

// Frees a link that holds no conversation; 9503 when it is not in its node.
int FreeLink(TlmLink* link) {
  TlmServerTopic* node = link->node;
  // Walks by the address of each next field, so the first link and a later one are unhooked by the
  // same assignment.
  TlmLink** p = &node->links;
  while (*p && *p != link) p = &(*p)->next;
  if (*p == nullptr) {
    ErrPush1(ERR_ERROR, TLM_ERR_INVALID_HANDLE, "TlmTerminateLink");
    return TLM_ERR_INVALID_HANDLE;
  }
  DestroyConversationWindow(link);
  *p = link->next;
  if (link->transaction) GlobalFree(link->transaction);
  delete[] link->item;
  // The magic is cleared and the handle leaves the live set before the memory is released, so a
  // later call with this handle fails the lookup instead of reading freed memory.
  link->magic = 0;
  Live().erase(link);
  delete link;
  // The last link takes its node with it. Enumeration and NodeFor then meet only nodes that have
  // links, except while TlmCreateLink is filling a new one.
  if (node->links == nullptr) {
    TlmServerTopic** q = &g_nodes;
    while (*q && *q != node) q = &(*q)->next;
    if (*q == nullptr) {
      ErrPush1(ERR_ERROR, TLM_ERR_INVALID_HANDLE, "TlmTerminateLink");
      return TLM_ERR_INVALID_HANDLE;
    }
    *q = node->next;
    FreeNode(node);
  }
  return 0;
}

}  // namespace

// ---- Link texts -------------------------------------------------------------------

int TlmParseLinkString(const char* text, char** application, char** topic, char** item) {
  *application = *topic = *item = nullptr;
  // Actions by state and character class (blank, "<", "|", ">", other): 0 nothing,
  // 2 the application begins, 3 and 5 end the field, 4 the topic begins, 6 the item
  // begins, 9 invalid. A non-zero action is also the next state.
  static constexpr uint8_t kTable[7][5] = {
      {0, 1, 9, 9, 6}, {0, 0, 3, 5, 2}, {0, 9, 3, 5, 0}, {0, 9, 9, 5, 4},
      {0, 9, 9, 5, 0}, {0, 9, 9, 0, 6}, {0, 9, 9, 9, 0},
  };
  // The outputs are already null here, so a caller may delete[] all three whatever the result. On
  // success the caller owns three non-null strings, the application being empty when the text
  // names none.
  const size_t n = text ? std::strlen(text) : 0;
  auto invalid = [&] {
    ErrPush1(ERR_ERROR, TLM_ERR_STRING, text ? text : "");
    return static_cast<int>(TLM_ERR_STRING);
  };
  if (text == nullptr || n >= kMaxLinkText) return invalid();
  // Fields are cut by writing terminators into this copy, so the caller's text stays unchanged and
  // the field pointers stay usable until they are duplicated below.
  char copy[kMaxLinkText + 1];
  std::memcpy(copy, text, n + 1);
  int state = 0;
  const char *app = nullptr, *top = nullptr, *itm = nullptr;
  for (size_t i = 0; i < n; ++i) {
    const char c = copy[i];
    const int cls = (c == ' ' || c == '\t') ? 0 : c == '<' ? 1 : c == '|' ? 2 : c == '>' ? 3 : 4;
    // Trace of "<<App|Top>>It": "<" gives 1, the second "<" 0, "A" 2, "|" 3, "T" 4, ">" 5, the
    // second ">" 0 and "I" 6. The remaining letters give 0 and stay in the current field.
    const int action = kTable[state][cls];
    switch (action) {
      // Action 0 leaves the state alone. That skips blanks ahead of a field but keeps blanks
      // inside or after it as part of the field.
      case 0: continue;
      case 2: app = &copy[i]; break;
      case 3:
      case 5: copy[i] = 0; break;
      case 4: top = &copy[i]; break;
      case 6: itm = &copy[i]; break;
      case 9: return invalid();
      default: break;
    }
    state = action;
  }
  // The item is required. A bare "R1C1" gets past this test, as its first letter begins the item,
  // but is refused below because it has neither topic nor application.
  if (itm == nullptr) return invalid();
  if (top == nullptr) {  // "<<" topic ">>" item: the one field is the topic
    if (app == nullptr) return invalid();
    top = app;
    app = nullptr;
  }
  *application = Dup(app ? app : "");
  *topic = Dup(top);
  *item = Dup(itm);
  // delete[] accepts null, so whichever copies succeeded are released without testing each.
  // Running out of memory is reported with the same code as a malformed text.
  if (!*application || !*topic || !*item) {
    delete[] *application;
    delete[] *topic;
    delete[] *item;
    *application = *topic = *item = nullptr;
    return invalid();
  }
  return 0;
}

int TlmFormatLinkString(const char* application, const char* topic, const char* item, char* buffer, int size) {
  const size_t a = Len(application), t = Len(topic), i = Len(item);
  // The 5 counts "<<", "|" and ">>"; the comparison leaves room for the terminator. Lengths 3, 5
  // and 4 make 17 characters and need a size of at least 18. The form without an application is
  // one character shorter but is held to the same limit.
  if (a + t + i + 5 >= static_cast<size_t>(size)) {
    ErrPush1(ERR_ERROR, TLM_ERR_STRING, application ? application : "");
    return TLM_ERR_STRING;
  }
  // Three empty parts give an empty text rather than "<<>>".
  if (a + t + i == 0) {
    buffer[0] = 0;
    return 0;
  }
  if (a == 0)
    std::snprintf(buffer, static_cast<size_t>(size), "<<%s>>%s", topic ? topic : "", item ? item : "");
  else
    std::snprintf(buffer, static_cast<size_t>(size), "<<%s|%s>>%s", application, topic ? topic : "", item ? item : "");
  return 0;
}

int TlmLinkRange(const char* text, TlmCellRange* range) {
  // A quiet test: what it pushes is dropped, what others left on the stack stays.
  const int pending = ErrCount(0, nullptr, nullptr);
  char *app = nullptr, *topic = nullptr, *item = nullptr;
  int r = TlmParseLinkString(text, &app, &topic, &item);
  if (r == 0) {
    TlmCellRange found{};
    r = DataFileLookupRange(nullptr, item, &found);
    // The caller's range is written only on success, and may be null when only the answer matters.
    if (r == 0 && range != nullptr) *range = found;
  }
  delete[] app;
  delete[] topic;
  delete[] item;
  ErrDropNewerThan(pending);
  return r;
}

int TlmCanonicalLink(const char* text, const TlmCellRange* range, char* buffer, int size) {
  if (buffer == nullptr || size <= 0 || range == nullptr) return TLM_ERR_STRING;
  // Emptied first, so a text that fails to parse or a result that does not fit leaves an empty
  // string.
  buffer[0] = 0;
  char *app = nullptr, *topic = nullptr, *item = nullptr;
  int r = TlmParseLinkString(text, &app, &topic, &item);
  if (r == 0) {
    // Only the item is replaced, by the range written out as text; application and topic pass
    // through as parsed.
    char rangeText[48];
    r = DataFileRangeText(nullptr, 4, range, rangeText, sizeof rangeText);
    if (r == 0) r = TlmFormatLinkString(app, topic, rangeText, buffer, size);
  }
  delete[] app;
  delete[] topic;
  delete[] item;
  return r;
}

int TlmLinkStringPart(const char* application, const char* topic, const char* item, int kind, char* buffer,
                      int size) {
  // Kind 1 is the whole link text, 2 the application, 3 the topic and 4 the item. TlmQueryString
  // and the clipboard reader share this numbering.
  switch (kind) {
    case 1: return TlmFormatLinkString(application, topic, item, buffer, size);
    case 2: return CopyOut(application, buffer, size);
    case 3: return CopyOut(topic, buffer, size);
    case 4: return CopyOut(item, buffer, size);
    default: ErrPush1(ERR_ERROR, TLM_ERR_STRING, application ? application : ""); return TLM_ERR_STRING;
  }
}

// ---- Links --------------------------------------------------------------------------

int TlmInit(HINSTANCE instance) {
  // Once per program; the class is made again only when the screen was started anew.
  if (g_instance == 0) g_instance = instance ? instance : GetModuleHandle(nullptr);
  WNDCLASS existing{};
  if (!GetClassInfo(g_instance, kConversationClass, &existing)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DDEPROC;
    // Room for one long at offset 0, the slot that DestroyConversationWindow clears.
    wc.cbWndExtra = 4;
    wc.hInstance = g_instance;
    wc.lpszClassName = kConversationClass;
    RegisterClass(&wc);
  }
  DataFileInitDrivers();
  return 0;
}

HINSTANCE TlmInstanceForConversations() { return g_instance; }

int TlmValidate(const TlmLink* link, const char* operation) { return Valid(link, operation) ? 1 : 0; }

// The quiet counterpart of TlmValidate: a bad handle gives 0 with no debug box and nothing pushed
// on the error stack.
int TlmIsLink(const TlmLink* link) { return link && Live().count(link) && link->magic == TLM_LINK_MAGIC ? 1 : 0; }

TlmLink* TlmCreateLink(HWND owner, uint16_t format, const char* text, TlmLinkProc callback, void* context) {
  if (g_instance == 0) return nullptr;
  char *app = nullptr, *topic = nullptr, *item = nullptr;
  if (TlmParseLinkString(text, &app, &topic, &item) != 0) return nullptr;
  // The node makes its own copies of application and topic, so both are released right after. The
  // item is not copied: it passes to the link, or is freed when no link can be made.
  TlmServerTopic* node = NodeFor(owner, app, topic);
  delete[] app;
  delete[] topic;
  auto* link = node ? new (std::nothrow) TlmLink{} : nullptr;
  if (link == nullptr) {
    delete[] item;
    // NodeFor may have just made this node. It is removed if it has no links, so a failed creation
    // leaves no empty node behind; a node that other links use stays.
    if (node && node->links == nullptr) {
      TlmServerTopic** q = &g_nodes;
      while (*q && *q != node) q = &(*q)->next;
      if (*q) *q = node->next;
      FreeNode(node);
    }
    return nullptr;
  }
  link->node = node;
  link->magic = TLM_LINK_MAGIC;
  link->state = TLM_ACTIVE | TLM_AUTOMATIC | TLM_DDE_SOURCE;
  link->item = item;
  link->format = format;
  // Cells travel as plain text, while link->format still records what was asked for and is what
  // the queries return.
  link->clipFormat = format == TLM_FORMAT_CELLS ? CF_TEXT : format;
  link->owner = owner;
  link->callback = callback;
  link->context = context;
  link->next = node->links;
  node->links = link;
  // Entered last, when the link is complete and in its node, so a handle that passes Valid has
  // both its fields and its node set.
  Live().insert(link);
  return link;
}

void TlmRefreshOwner(HWND owner, int all) {
  for (TlmLink* l = EnumLinks(owner, nullptr); l; l = EnumLinks(owner, l)) {
    if (!(l->state & TLM_ACTIVE) || BeingTerminated(l)) continue;
    // With all zero, only queued links lose their reported marks. The marks are cleared for the
    // whole owner before TlmUpdateLinks runs once over it.
    if (all || (l->reported & TLM_QUEUED))
      l->reported = static_cast<uint8_t>(l->reported & ~(TLM_REPORTED_SERVER | TLM_REPORTED_ITEM));
  }
  TlmUpdateLinks(owner, all);
}

void TlmUpdateOwner(HWND owner) { TlmUpdateLinks(owner, 0); }

int TlmQueueLinkUpdate(TlmLink* link) {
  if (!Valid(link, "TlmQueueLinkUpdate")) return TLM_ERR_INVALID_HANDLE;
  // The queued mark lives in the reported byte, not in state, so TlmQueryStatus shows it in the
  // high byte.
  link->reported |= TLM_QUEUED;
  link->state = static_cast<uint8_t>(link->state & ~TLM_UPDATE_AVAILABLE);
  return 0;
}

int TlmTerminateLink(TlmLink* link) {
  if (!Valid(link, "TlmTerminateLink")) return TLM_ERR_INVALID_HANDLE;
  // A live conversation cannot simply be dropped, so the link outlasts this call and its handle
  // stays valid. A result of 0 therefore does not tell whether the link is already freed.
  if ((link->state & TLM_DDE_SOURCE) && link->server && !(link->outstanding & TLM_OUT_TERMINATE)) {
    // The TERMINATE goes out with the next pump; the server's answer frees the link.
    link->pending = static_cast<uint8_t>((link->pending & ~(TLM_PEND_ADVISE | TLM_PEND_REQUEST | TLM_PEND_UNADVISE)) |
                                         TLM_PEND_TERMINATE);
    return 0;
  }
  if (link->outstanding & TLM_OUT_TERMINATE) return 0;  // the answer frees it
  return FreeLink(link);
}

TlmLink* TlmCopyLink(HWND owner, TlmLink* link) {
  if (!Valid(link, "TlmCopyLink")) return nullptr;
  // Nodes belong to one owner, so a copy for another owner is rebuilt from its text. It gets the
  // starting state of a new link; the stamp and the automatic setting are not carried over.
  if (owner != link->owner) {
    char text[kMaxLinkText + 1];
    if (TlmQueryString(link, 1, text, sizeof text) != 0) return nullptr;
    return TlmCreateLink(owner, link->format, text, link->callback, link->context);
  }
  // A member-wise copy still points at the original's item, so the item is duplicated before
  // anything else. If that fails, only the structure is deleted and the original keeps its string.
  auto* copy = new (std::nothrow) TlmLink(*link);
  char* item = copy ? Dup(link->item) : nullptr;
  if (item == nullptr) {
    delete copy;
    return nullptr;
  }
  copy->item = item;
  // Window, server and transaction memory belong to the original. Were they kept, freeing either
  // link would destroy the other's window or free the same block twice.
  copy->conversation = copy->server = 0;
  copy->transaction = 0;
  copy->outstanding = copy->pending = 0;
  copy->state = static_cast<uint8_t>(copy->state & ~TLM_CONNECT_TRIED);
  copy->next = link->node->links;
  link->node->links = copy;
  Live().insert(copy);
  return copy;
}

void TlmSetOwnerActive(HWND owner, int on) {
  for (TlmLink* l = EnumLinks(owner, nullptr); l; l = EnumLinks(owner, l)) {
    // Switching off also sets TLM_CONNECT_TRIED, so a later call passes such a link over while
    // that bit stands.
    if (BeingTerminated(l) || (l->state & TLM_CONNECT_TRIED)) continue;
    if (on)
      l->state |= TLM_ACTIVE;
    else
      l->state = static_cast<uint8_t>((l->state & ~TLM_ACTIVE) | TLM_CONNECT_TRIED);
  }
}

int TlmLinkRecordSize() { return TLM_LINK_RECORD_SIZE; }

int TlmGetLinkRecord(TlmLink* link, void* record, int size) {
  if (!Valid(link, "TlmGetLinkRecord")) return TLM_ERR_INVALID_HANDLE;
  if (size < TLM_LINK_RECORD_SIZE) {
    ErrPush(ERR_ERROR, TLM_ERR_RECORD);
    return TLM_ERR_RECORD;
  }
  auto* r = static_cast<uint8_t*>(record);
  // Zeroed first, so the bytes behind the text are defined and the record holds no stray memory.
  std::memset(r, 0, TLM_LINK_RECORD_SIZE);
  const uint16_t automatic = (link->state & TLM_AUTOMATIC) ? 1 : 0;
  // Layout: stamp in bytes 0 to 3, format in 4 and 5, the automatic flag in 6 and 7, the text from
  // byte 8. TlmCreateLinkFromRecord reads the same offsets, so both must change together.
  std::memcpy(r, &link->stamp, 4);
  std::memcpy(r + 4, &link->format, 2);
  std::memcpy(r + 6, &automatic, 2);
  return TlmQueryString(link, 1, reinterpret_cast<char*>(r + 8), kMaxLinkText);
}

TlmLink* TlmCreateLinkFromRecord(HWND owner, const void* record, int size, TlmLinkProc callback, void* context) {
  if (size < TLM_LINK_RECORD_SIZE) {
    ErrPush(ERR_ERROR, TLM_ERR_RECORD);
    return nullptr;
  }
  const auto* r = static_cast<const uint8_t*>(record);
  uint32_t stamp;
  uint16_t format, automatic;
  // Copied byte by byte because the record may start at any address, where a direct read of a
  // wider type could be misaligned.
  std::memcpy(&stamp, r, 4);
  std::memcpy(&format, r + 4, 2);
  std::memcpy(&automatic, r + 6, 2);
  // The text comes from a file: it is taken only with its terminator inside the record.
  char text[256];
  std::memcpy(text, r + 8, sizeof text);
  if (std::memchr(text, 0, sizeof text) == nullptr) {
    // Terminated by force only so that the refused text can be passed to the error stack as a
    // string.
    text[sizeof text - 1] = 0;
    ErrPush1(ERR_ERROR, TLM_ERR_STRING, text);
    return nullptr;
  }
  TlmLink* link = TlmCreateLink(owner, format, text, callback, context);
  if (link) {
    // A new link starts automatic, so a flag of 1 changes nothing and 0 switches it off. It has no
    // server yet, so no advise is put in line.
    TlmSetLinkAutomatic(link, automatic ? 1 : 0);
    TlmSetInitialTimeDate(link, stamp);
  }
  return link;
}

int TlmSetClientContext(TlmLink* link, void* context) {
  if (!Valid(link, "TlmSetClientContext")) return TLM_ERR_INVALID_HANDLE;
  link->context = context;
  return 0;
}

void* TlmQueryClientContext(TlmLink* link) {
  return Valid(link, "TlmQueryClientContext") ? link->context : nullptr;
}

int TlmSetLinkActive(TlmLink* link, int on) {
  if (!Valid(link, "TlmSetLinkActive")) return TLM_ERR_INVALID_HANDLE;
  link->state = static_cast<uint8_t>(on ? link->state | TLM_ACTIVE : link->state & ~TLM_ACTIVE);
  return 0;
}

int TlmSetLinkAutomatic(TlmLink* link, int on) {
  if (!Valid(link, "TlmSetLinkAutomatic")) return TLM_ERR_INVALID_HANDLE;
  // Both sides are reduced to true or false, since the masked bit need not equal the caller's
  // value. An inactive link or an unchanged mode returns 0 with nothing queued.
  if (!(link->state & TLM_ACTIVE) || ((link->state & TLM_AUTOMATIC) != 0) == (on != 0)) return 0;
  if (on) {
    link->state |= TLM_AUTOMATIC;
    TlmQueueLinkUpdate(link);
  } else {
    link->state = static_cast<uint8_t>(link->state & ~TLM_AUTOMATIC);
  }
  if (link->server) link->pending |= TLM_PEND_UNADVISE | TLM_PEND_ADVISE;  // renew the advise in the new mode
  return 0;
}

int TlmSetInitialTimeDate(TlmLink* link, uint32_t stamp) {
  if (!Valid(link, "TlmSetInitialTimeDate")) return TLM_ERR_INVALID_HANDLE;
  // Zero stands for no stamp and leaves the present one in place.
  if (stamp != 0) link->stamp = stamp;
  return 0;
}

uint32_t TlmQueryTimeDate(TlmLink* link) { return Valid(link, "TlmQueryTimeDate") ? link->stamp : 0; }

TlmLink* EnumLinks(HWND owner, TlmLink* previous) {
  if (previous == nullptr) {
    for (TlmServerTopic* n = g_nodes; n; n = n->next)
      if (n->owner == owner) {
        // The owner's nodes are contiguous; an empty node is never kept.
        for (; n && n->owner == owner; n = n->next)
          if (n->links) return n->links;
        return nullptr;
      }
    return nullptr;
  }
  // The previous link must still be alive. A caller that frees links while walking has to fetch
  // the next one first, or the walk ends here with an error.
  if (!Valid(previous, "EnumLinks")) return nullptr;
  if (previous->next) return previous->next;
  // The first node of another owner ends the walk, which is why each owner's nodes must stay
  // together.
  for (TlmServerTopic* n = previous->node->next; n && n->owner == owner; n = n->next)
    if (n->links) return n->links;
  return nullptr;
}

// EnumLinks without the links being terminated, for callers that should see only links with a
// future.
TlmLink* TlmNextLink(HWND owner, TlmLink* previous) {
  TlmLink* l = EnumLinks(owner, previous);
  while (l && BeingTerminated(l)) l = EnumLinks(owner, l);
  return l;
}

TlmLink* TlmEnumServers(HWND owner, TlmLink* previous) {
  TlmServerTopic* n = nullptr;
  if (previous == nullptr) {
    for (n = g_nodes; n && n->owner != owner; n = n->next) {
    }
  } else {
    if (!Valid(previous, "TlmEnumServers")) return nullptr;
    // The rest of the previous link's node is skipped, so each application and topic pair yields
    // at most one link. With active links L1 and L2 in one node and L3 in the next, the walk gives
    // L1, then L3.
    n = previous->node->next;
  }
  for (; n && n->owner == owner; n = n->next)
    for (TlmLink* l = n->links; l; l = l->next)
      if (l->state & TLM_ACTIVE) return l;
  return nullptr;
}

int TlmCountLinksOfFormat(HWND owner, uint16_t format) {
  int count = 0;
  for (TlmLink* l = TlmNextLink(owner, nullptr); l; l = TlmNextLink(owner, l))
    if (l->format == format) ++count;
  return count;
}

int TlmQueryString(TlmLink* link, int kind, char* buffer, int size) {
  if (!Valid(link, "TlmQueryString")) return TLM_ERR_INVALID_HANDLE;
  return TlmLinkStringPart(link->node->application, link->node->topic, link->item, kind, buffer, size);
}

int TlmGetClipboardLink(HWND, int kind, char* buffer, int size) {
  // Once the clipboard is open, no path returns before ClipClose below.
  if (ClipOpen() != 0) return TLM_ERR_CLIPBOARD;
  int result = TLM_ERR_CLIPBOARD;
  auto take = [](HANDLE h, std::string* out) {
    const auto* p = static_cast<const char*>(h ? GlobalLock(h) : nullptr);
    if (p == nullptr) return false;
    // The whole block is copied, embedded and trailing NULs included, because GlobalSize gives the
    // size of the memory and not the length of the text. After that the block can be unlocked at
    // once.
    out->assign(p, GlobalSize(h));
    GlobalUnlock(h);
    return true;
  };
  std::string data;
  const UINT objectLink = RegisterClipboardFormat("ObjectLink");
  const UINT plainLink = RegisterClipboardFormat("Link");
  // The viewer's own format comes first. If it is offered but cannot be read, the other two are
  // still tried.
  if (ClipIsAvailable(kViewerLinkFormat) && take(ClipGetData(kViewerLinkFormat), &data)) {
    // Going through c_str() cuts the data at its first NUL and drops the rest of the block.
    const std::string text = data.c_str();
    // The whole text is handed over as it stands, without a parse; the other kinds need the text
    // split first.
    if (kind == 1) {
      result = CopyOut(text.c_str(), buffer, size);
    } else {
      char *a = nullptr, *t = nullptr, *i = nullptr;
      result = TlmParseLinkString(text.c_str(), &a, &t, &i);
      if (result == 0) result = TlmLinkStringPart(a, t, i, kind, buffer, size);
      delete[] a;
      delete[] t;
      delete[] i;
    }
  } else {
    const UINT format = ClipIsAvailable(objectLink) ? objectLink : ClipIsAvailable(plainLink) ? plainLink : 0;
    if (format != 0 && take(ClipGetData(format), &data)) {
      // Three NUL-terminated strings: application, topic, item.
      data.push_back(0);
      data.push_back(0);
      data.push_back(0);
      const char* app = data.c_str();
      const char* topic = app + std::strlen(app) + 1;
      const char* item = topic + std::strlen(topic) + 1;
      result = TlmLinkStringPart(app, topic, item, kind, buffer, size);
    } else {
      ErrPush(ERR_ERROR, TLM_ERR_CLIPBOARD);
    }
  }
  ClipClose();
  return result;
}

uint16_t TlmQueryFormat(TlmLink* link) { return Valid(link, "TlmQueryFormat") ? link->format : 0; }
TlmLinkProc TlmQueryCallback(TlmLink* link) { return Valid(link, "TlmQueryCallback") ? link->callback : nullptr; }
uint16_t TlmQueryStatus(TlmLink* link) {
  if (!Valid(link, "TlmQueryStatus")) return 0;
  // State fills the low byte and the reported bits the high one: state 0x03 with reported 0x10
  // gives 0x1003.
  return static_cast<uint16_t>(link->state | (link->reported << 8));
}

TlmLink* TlmReplaceLink(TlmLink* old, const char* text, HWND owner, uint16_t format, TlmLinkProc callback,
                        void* context) {
  // Zero or null arguments inherit from the old link, so a null context cannot be used to clear
  // one. The handle is tested quietly here; a bad one is reported when TlmTerminateLink gets it.
  if (old && Live().count(old) && old->magic == TLM_LINK_MAGIC) {
    if (format == 0) format = old->format;
    if (callback == nullptr) callback = old->callback;
    if (context == nullptr) context = old->context;
  }
  if (text == nullptr || text[0] == 0) {
    if (old) TlmTerminateLink(old);
    return nullptr;
  }
  // The new link is made before the old one is given up, so a failure returns the old link still
  // in use. It also keeps a shared node from being freed and made again.
  TlmLink* made = TlmCreateLink(owner, format, text, callback, context);
  if (made == nullptr) return old;
  if (old) TlmTerminateLink(old);
  return made;
}

void TlmResetForTest() {
  while (TlmServerTopic* n = g_nodes) {
    while (TlmLink* l = n->links) {
      // The chain moves on before the link is deleted, as its next field is gone afterwards. Links
      // are freed at once, without waiting for a server's answer to a TERMINATE.
      n->links = l->next;
      DestroyConversationWindow(l);
      if (l->transaction) GlobalFree(l->transaction);
      delete[] l->item;
      l->magic = 0;
      Live().erase(l);
      delete l;
    }
    g_nodes = n->next;
    FreeNode(n);
  }
  // Creation is refused again until the next TlmInit.
  g_instance = 0;
}
