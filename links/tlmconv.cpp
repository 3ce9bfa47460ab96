// The update cycle of the link manager: each link's DDE conversation, its
// transactions kept in order (marked pending, sent one at a time by the pump,
// the next sent when an answer arrives), the server's answers and data handed
// to the link's callback.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/modeind.h"
#include "links/datafile.h"
#include "links/tlmlink.h"
#include "links/tlmutil.h"

HINSTANCE TlmInstanceForConversations();

namespace {

// Bits of the 16-bit DDE words. The top bit has two readings: in an ACK's status it means
// accepted, in ADVISE options and DATA flags it asks the receiver for an ACK.
constexpr uint16_t kAckPositive = 0x8000;
constexpr uint16_t kAckReqBit = 0x8000;
constexpr uint16_t kDeferUpdBit = 0x4000;
constexpr uint16_t kReleaseBit = 0x2000;
constexpr uint16_t kResponseBit = 0x1000;
// While one of these is outstanding the pump sends nothing more for the link, so that an ACK can
// be matched to the transaction it answers.
constexpr uint8_t kTransactionsOut = 0x3F;  // initiate to execute
constexpr uint8_t kTransactionsPending = TLM_PEND_TERMINATE | TLM_PEND_ADVISE | TLM_PEND_REQUEST | TLM_PEND_UNADVISE;

std::string AtomText(ATOM atom) {
  char name[256] = "";
  if (atom != 0) GlobalGetAtomName(atom, name, sizeof name);
  return name;
}

bool BeingTerminated(const TlmLink* l) {
  return (l->outstanding & TLM_OUT_TERMINATE) || (l->pending & TLM_PEND_TERMINATE);
}

// A link's application is asked over DDE when it names a program, or a data-file
// driver that is tried over DDE first; otherwise its topic is a file read directly.
bool TriedOverDde(const TlmLink* l) { return DataFileNeedsDde(l->node->application) != 0; }
constexpr uint16_t kErrNoFile = 9581;  // "Cannot find file %s"

// Pushes an error once per bit and link, so repeated update cycles do not repeat it. Clearing the
// bit, as a successful range read does with TLM_REPORTED_ITEM, lets it be reported again.
void Report(TlmLink* link, uint16_t id, const char* argument, uint32_t flags, uint8_t onceBit) {
  if (link->reported & onceBit) return;
  link->reported |= onceBit;
  ErrPush1(flags, id, argument);
}

std::string LinkText(TlmLink* link) {
  char text[256] = "";
  TlmQueryString(link, 1, text, sizeof text);
  return text;
}

TlmLink* LinkOf(HWND window) { return reinterpret_cast<TlmLink*>(GetWindowLong(window, 0)); }

bool Ready(const TlmLink* l) { return (l->pending & kTransactionsPending) && !(l->outstanding & kTransactionsOut); }

// Keeps the refusal bit: it is a result for TlmExecute to read, not a transaction waiting to be
// sent.
void ClearPending(TlmLink* l) { l->pending = static_cast<uint8_t>(l->pending & TLM_PEND_EXECUTE_REFUSED); }

void FreeBlock(HGLOBAL h) {
  if (h == 0) return;
  while (GlobalFlags(h) & GMEM_LOCKCOUNT) GlobalUnlock(h);
  GlobalFree(h);
}

// The block only holds the metafile's handle, so freeing the block alone would leak the metafile.
void FreePictureBlock(HGLOBAL picture) {
  if (picture == 0) return;
  if (auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(picture))) {
    if (mfp->hMF) DeleteMetaFile(mfp->hMF);
    GlobalUnlock(picture);
  }
  GlobalFree(picture);
}

// ---- Answers ---------------------------------------------------------------------

void OnInitiateAck(TlmLink* link, HWND from, ATOM application, ATOM topic) {
  // The first answer that matches in both names becomes the link's server. Any other, a second
  // match or a wrong name, gets a TERMINATE, since by answering it has opened a conversation.
  const bool matches = TlmSameName(AtomText(application).c_str(), link->node->application) &&
                       TlmSameName(AtomText(topic).c_str(), link->node->topic);
  if (link->server == 0 && matches) {
    link->server = from;
    link->state |= TLM_CONNECTED;
  } else if (!PostMessage(from, WM_DDE_TERMINATE, link->conversation, 0)) {
    TlmDebugBox("TLM: can't TERM spurious conv");  // a second server answered: it is ended at once
  }
  // The answering server made these atoms for its ACK, so they are deleted on either path;
  // TlmInitiate deletes its own pair.
  if (application) GlobalDeleteAtom(application);
  if (topic) GlobalDeleteAtom(topic);
}

// An ACK does not name its transaction, so the outstanding bits tell which one it answers. The
// high word is the item atom for ADVISE, REQUEST and UNADVISE, but the command block for EXECUTE.
void OnAck(TlmLink* link, uint16_t status, WORD hi) {
  const bool positive = (status & kAckPositive) != 0;
  if (link->outstanding & TLM_OUT_ADVISE) {
    if (hi) GlobalDeleteAtom(static_cast<ATOM>(hi));
    link->outstanding = static_cast<uint8_t>(link->outstanding & ~TLM_OUT_ADVISE);
    if (!positive) {
      link->outstanding |= TLM_OUT_ADVISE_REFUSED;
      if (!(link->reported & TLM_REPORTED_ITEM)) {
        Report(link, TLM_ERR_ITEM, link->item, ERR_ERROR, TLM_REPORTED_ITEM);
        ErrShow();
      }
      FreeBlock(link->transaction);  // a refused ADVISE leaves its options with us
    }
    // After a positive ACK the options belong to the server, so only the handle is forgotten.
    link->transaction = 0;
    TlmPump(link->owner, link);
    return;
  }
  if (link->outstanding & TLM_OUT_REQUEST) {
    if (hi) GlobalDeleteAtom(static_cast<ATOM>(hi));
    link->outstanding = static_cast<uint8_t>(link->outstanding & ~TLM_OUT_REQUEST);
    if (!positive) link->outstanding |= TLM_OUT_REQUEST_REFUSED;
    TlmPump(link->owner, link);
    return;
  }
  if (link->outstanding & TLM_OUT_UNADVISE) {
    if (hi) GlobalDeleteAtom(static_cast<ATOM>(hi));
    link->outstanding = static_cast<uint8_t>(link->outstanding & ~TLM_OUT_UNADVISE);
    TlmPump(link->owner, link);
    return;
  }
  if (link->outstanding & TLM_OUT_EXECUTE) {
    // The command block comes back with the ACK, accepted or not, and is the client's to free.
    // TlmExecute is waiting for the outstanding bit to go and then reads the refusal bit.
    FreeBlock(static_cast<HGLOBAL>(hi));
    if (link->transaction == static_cast<HGLOBAL>(hi)) link->transaction = 0;
    link->outstanding = static_cast<uint8_t>(link->outstanding & ~TLM_OUT_EXECUTE);
    if (!positive) link->pending |= TLM_PEND_EXECUTE_REFUSED;
  }
}

void OnData(TlmLink* link, HWND from, HGLOBAL block, ATOM item) {
  if (block == 0) {  // a manual link's notice: the source changed
    link->state |= TLM_UPDATE_AVAILABLE;
    // The item atom goes back with the ACK and is then the server's to delete; only a failed post
    // leaves it to be deleted here.
    if (!PostMessage(from, WM_DDE_ACK, link->conversation, MAKELPARAM(kAckPositive, item))) {
      GlobalDeleteAtom(item);
      TlmDebugBox("TLM: can't ACK DATA");
    }
    return;
  }
  uint16_t flags = 0;
  int16_t format = 0;
  bool accepted = false;
  HGLOBAL picture = 0;
  auto* d = static_cast<uint8_t*>(GlobalLock(block));
  const DWORD size = d ? GlobalSize(block) : 0;
  if (d != nullptr && size >= 4) {
    std::memcpy(&flags, d, 2);
    std::memcpy(&format, d + 2, 2);
    const void* data = nullptr;
    std::string text;
    if (format == CF_METAFILEPICT) {
      if (size >= 4 + sizeof(HGLOBAL)) std::memcpy(&picture, d + 4, sizeof picture);
      data = picture ? GlobalLock(picture) : nullptr;
    } else {
      // The end of the text is sought only within the block, so a block without a NUL gives at
      // most size - 4 characters.
      text.assign(reinterpret_cast<const char*>(d + 4), strnlen(reinterpret_cast<const char*>(d + 4), size - 4));
      data = text.c_str();
    }
    // Format and item must both be the link's own, else the data is refused. A link being
    // terminated still accepts it, so the server gets a positive ACK, but the callback is not
    // called.
    if (data != nullptr && static_cast<uint16_t>(format) == link->clipFormat &&
        TlmSameName(AtomText(item).c_str(), link->item)) {
      accepted = true;
      if (!BeingTerminated(link) && link->callback) {
        if (link->format == TLM_FORMAT_CELLS)
          TlmDeliverTable(link, static_cast<const char*>(data));
        else
          link->callback(TLM_MSG_DATA_CELL, link->context, link->clipFormat, data);
      }
      link->state = static_cast<uint8_t>(link->state & ~TLM_UPDATE_AVAILABLE);
      link->stamp = 0;
    }
    if (format == CF_METAFILEPICT && picture && data) GlobalUnlock(picture);
  }
  // Decides who frees the block. With the release bit set the receiver does, unless it answered
  // with a negative ACK, which leaves the block to the server.
  bool ackPositiveOrNone = true;
  if (flags & kAckReqBit) {
    ackPositiveOrNone = accepted;
    if (!PostMessage(from, WM_DDE_ACK, link->conversation, MAKELPARAM(accepted ? kAckPositive : 0, item))) {
      GlobalDeleteAtom(item);
      if (d) GlobalUnlock(block);
      if (format == CF_METAFILEPICT) FreePictureBlock(picture);
      GlobalFree(block);
      TlmDebugBox("TLM: can't ACK DATA");
      return;
    }
  } else {
    GlobalDeleteAtom(item);
  }
  // The response bit marks data that answers a REQUEST and stands in for its positive ACK, so the
  // next transaction can go out. Data sent because of an ADVISE leaves an outstanding REQUEST
  // waiting.
  if (flags & kResponseBit) {
    link->outstanding = static_cast<uint8_t>(link->outstanding & ~TLM_OUT_REQUEST);
    TlmPump(link->owner, link);
  }
  if (d) GlobalUnlock(block);
  if ((flags & kReleaseBit) && ackPositiveOrNone) {
    if (format == CF_METAFILEPICT) FreePictureBlock(picture);
    GlobalFree(block);
  }
}

void OnTerminate(TlmLink* link, HWND from) {
  // A TERMINATE from another window, such as a spurious server answering the one OnInitiateAck
  // sent it, must not end this conversation.
  if (from != link->server) return;
  if (link->outstanding & TLM_OUT_TERMINATE) {
    // This answers our own TERMINATE. The pump needs the link as the start of its search, so it
    // runs before the link is freed; nothing may use the link afterwards.
    ClearPending(link);
    link->server = 0;
    TlmPump(link->owner, link);
    link->outstanding = 0;
    TlmTerminateLink(link);  // frees it now
    return;
  }
  // The server ends the conversation: the next update cycle starts another one.
  // What was outstanding will never be answered, so it is forgotten too.
  ClearPending(link);
  link->outstanding = 0;
  link->state = static_cast<uint8_t>(link->state & ~TLM_CONNECTED);
  // The DDE protocol wants a TERMINATE answered by one from the other side.
  if (PostMessage(link->server, WM_DDE_TERMINATE, link->conversation, 0))
    link->server = 0;
  else
    TlmDebugBox("TLM: can't TERM");
}

}  // namespace

// ---- Text delivered to a cell-table link ---------------------------------------------

void TlmMeasureText(const char* text, TlmCellRange* range) {
  *range = TlmCellRange{};
  // The widest row gives the columns: "a", tab, "b", CR LF, "c" makes 2 columns and 2 rows. These
  // counts go into lastColumn and lastRow, which suits the delivery's numbering of cells from 1.
  // Empty text gives 0 and 0.
  int rows = 0, columns = 0, cells = 1;
  for (const char* p = text; *p; ++p) {
    if (*p == '\t') {
      ++cells;
    } else if (p[0] == '\r' && p[1] == '\n') {
      ++rows;
      if (cells > columns) columns = cells;
      cells = 1;
      ++p;
    }
  }
  // A last row without its CR LF still counts.
  const size_t n = std::strlen(text);
  if (n > 0 && !(n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n')) {
    ++rows;
    if (cells > columns) columns = cells;
  }
  range->lastColumn = static_cast<uint16_t>(columns);
  range->lastRow = static_cast<uint16_t>(rows);
}

void TlmDeliverText(const char* text, TlmLink* link, TlmCell* cell) {
  const uint32_t rows = cell->range.lastRow;
  char buffer[100];
  int row = 1, column = 0;
  uint32_t sequence = 0;
  const char* p = text;
  while (*p) {
    size_t n = 0;
    while (p[n] && p[n] != '\t' && p[n] != '\r') ++n;
    const size_t kept = n < sizeof buffer - 1 ? n : sizeof buffer - 1;  // a longer cell is cut
    std::memcpy(buffer, p, kept);
    buffer[kept] = 0;
    ++column;
    // Text comes row by row, but the sequence counts down the columns, so each step to the right
    // adds the row count: with 3 rows, the cells of row 2 get 2, 5 and 8.
    sequence = column == 1 ? static_cast<uint32_t>(row) : sequence + rows;
    cell->column = static_cast<int16_t>(column);
    cell->row = static_cast<int16_t>(row);
    cell->sheet = 0;
    cell->sequence = sequence;
    cell->kind = TLM_CELL_TEXT;
    cell->value = buffer;
    link->callback(TLM_MSG_DATA_CELL, link->context, link->format, cell);
    // Moves on by the full length, not the kept one, or the rest of a cut cell would be delivered
    // as further cells.
    p += n;
    if (*p == '\t') {
      ++p;
    } else if (*p == '\r') {
      ++p;
      if (*p == '\n') ++p;
      ++row;
      column = 0;
      sequence = 0;
    }
  }
}

void TlmDeliverTable(TlmLink* link, const char* text) {
  // The receiver learns the table's size before the first cell. Empty text gives the begin and end
  // messages with no cell between them.
  TlmCell cell{};
  TlmMeasureText(text, &cell.range);
  cell.kind = TLM_CELL_TEXT;
  cell.value = nullptr;
  link->callback(TLM_MSG_DATA_BEGIN, link->context, link->format, &cell);
  TlmDeliverText(text, link, &cell);
  link->callback(TLM_MSG_DATA_END, link->context, link->format, nullptr);
}

// ---- File sources -----------------------------------------------------------------

namespace {

// A file delivery hands each range's cells to the link it was queued for.
uint32_t DeliverToLink(UINT message, void* context, uint16_t format, const void* data) {
  // The link may have been ended since its range was queued, even by an earlier callback of the
  // same delivery, so the pointer is checked before it is used.
  auto* link = static_cast<TlmLink*>(context);
  if (!TlmIsLink(link) || link->callback == nullptr) return 0;
  return link->callback(message, link->context, format, data);
}

}  // namespace

// Works on all the links that share the given link's topic. With all set each active cell link is
// read, otherwise the queued ones. Answers 1 when a server is connected or the application is no
// driver, 0 when done or the file is missing, else the error of opening or delivering.
int TlmUpdateFileLinks(TlmLink* link, int all) {
  const char* app = link->node->application;
  const char* file = link->node->topic;
  if (link->server || !DataFileIsDriverName(app)) return 1;
  int16_t exists = 0;
  const int changed = DataFileChanged(app, file, link->stamp, &exists);
  TlmServerTopic* node = link->node;
  if (exists) {
    for (TlmLink* l = node->links; l; l = l->next)
      l->state = static_cast<uint8_t>((l->state | TLM_CONNECT_TRIED | TLM_FILE_SOURCE | TLM_CONNECTED) &
                                      ~TLM_DDE_SOURCE);
  } else {
    if (!(link->reported & TLM_REPORTED_SERVER)) {
      Report(link, kErrNoFile, file, ERR_ERROR, TLM_REPORTED_SERVER);
      ErrShow();
    }
    for (TlmLink* l = node->links; l; l = l->next) {
      l->state = static_cast<uint8_t>((l->state | TLM_CONNECT_TRIED | TLM_FILE_SOURCE) &
                                      ~(TLM_CONNECTED | TLM_UPDATE_AVAILABLE | TLM_DDE_SOURCE));
      l->reported = static_cast<uint8_t>((l->reported | TLM_REPORTED_SERVER) & ~TLM_QUEUED);
    }
    return 0;
  }
  DataFileSource* source = nullptr;
  for (TlmLink* l = node->links; l; l = l->next) {
    if (!(l->state & TLM_ACTIVE) || l->format != TLM_FORMAT_CELLS) continue;
    if (!all && !(l->reported & TLM_QUEUED) && !(l->state & TLM_UPDATE_AVAILABLE) && changed) {
      if (l->state & TLM_AUTOMATIC)
        TlmQueueLinkUpdate(l);
      else
        l->state |= TLM_UPDATE_AVAILABLE;
    }
    if (!all && !(l->reported & TLM_QUEUED)) continue;
    if (source == nullptr) {
      if (int e = DataFileOpen(app, file, &source)) return e;
    }
    // Errors the reader pushes are dropped back to this count before Report adds a single one
    // naming the item; in the other order that one would be dropped too.
    const int before = ErrCount(0, nullptr, nullptr);
    if (DataFileReadRangeText(source, l->item, l) != 0) {
      if (!(l->reported & TLM_REPORTED_ITEM)) {
        ErrDropNewerThan(before);
        Report(l, TLM_ERR_ITEM, l->item, ERR_ERROR, TLM_REPORTED_ITEM);
        ErrShow();
      } else {
        ErrDropNewerThan(before);
      }
    } else {
      l->reported = static_cast<uint8_t>(l->reported & ~TLM_REPORTED_ITEM);
    }
  }
  if (source == nullptr) return 0;
  // A client may end its link inside the delivery (an import takes the data once),
  // and the node goes with its last link: the links are taken beforehand and each
  // is looked at afterwards only while it still is one.
  std::vector<TlmLink*> updated;
  for (TlmLink* l = node->links; l; l = l->next) updated.push_back(l);
  uint32_t stamp = 0;
  // So far the ranges were only queued; now their cells reach the callbacks. The node and the
  // given link may be gone afterwards, so neither is used below.
  const int e = DataFileDeliver(source, DeliverToLink, &stamp);
  DataFileClose(source);
  // After a failed delivery queued links stay queued and keep their old stamps, so the next update
  // reads them again.
  if (e) return e;
  for (TlmLink* l : updated) {
    if (!TlmIsLink(l)) continue;
    if (!(l->state & TLM_ACTIVE) || !(all || (l->reported & TLM_QUEUED))) continue;
    l->reported = static_cast<uint8_t>(l->reported & ~TLM_QUEUED);
    if (!(l->reported & TLM_REPORTED_ITEM)) l->stamp = stamp;
  }
  return 0;
}

// ---- The cycle ----------------------------------------------------------------------

int TlmInitiate(TlmLink* link) {
  // Later calls return here until the flag is cleared, as TlmConnectServer does. An inactive link
  // is marked as tried too, though nothing is sent for it.
  if (link->state & TLM_CONNECT_TRIED) return 0;
  link->state |= TLM_CONNECT_TRIED;
  if (!(link->state & TLM_ACTIVE)) return 0;
  if (TriedOverDde(link)) {
    if (link->conversation == 0) {
      link->conversation = CreateWindow("Vexamo.DDE_Wind", "", WS_CHILD, 0, 0, 0, 0, link->owner, 0,
                                        TlmInstanceForConversations(), link);
      if (link->conversation == 0) {
        ErrPush(ERR_ERROR, TLM_ERR_WINDOW);
        return TLM_ERR_WINDOW;
      }
    }
    const ATOM application = GlobalAddAtom(link->node->application);
    const ATOM topic = GlobalAddAtom(link->node->topic);
    // SendMessage returns once the receivers have handled the message, so the servers' ACKs arrive
    // within this call. The bit makes DDEPROC pass them to OnInitiateAck, and the link's server is
    // then settled, or still 0.
    link->outstanding |= TLM_OUT_INITIATE;
    SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, link->conversation, MAKELPARAM(application, topic));
    link->outstanding = static_cast<uint8_t>(link->outstanding & ~TLM_OUT_INITIATE);
    if (application) GlobalDeleteAtom(application);
    if (topic) GlobalDeleteAtom(topic);
  }
  if (link->server != 0) {
    link->state = static_cast<uint8_t>((link->state | TLM_DDE_SOURCE) & ~TLM_FILE_SOURCE);
    link->clipFormat = link->format == TLM_FORMAT_CELLS ? CF_TEXT : link->format;
    // Transactions are only marked here; the pump sends them, ADVISE first. An ADVISE brings data
    // at the next change, so an automatic link also requests the present data, while a manual one
    // shows an update as available.
    link->pending |= TLM_PEND_ADVISE;
    if (link->state & TLM_AUTOMATIC) {
      link->pending |= TLM_PEND_REQUEST;
      link->reported = static_cast<uint8_t>(link->reported & ~TLM_QUEUED);
    } else {
      link->state |= TLM_UPDATE_AVAILABLE;
    }
    return 0;
  }
  if (link->conversation) {
    // The window is parted from the link first, so that a message still reaching it does not lead
    // back to the link.
    SetWindowLong(link->conversation, 0, 0);
    DestroyWindow(link->conversation);
    link->conversation = 0;
  }
  if (DataFileIsDriverName(link->node->application)) return 0;  // the file is read instead
  Report(link, TLM_ERR_SERVER, LinkText(link).c_str(), ERR_WARNING, TLM_REPORTED_SERVER);
  return TLM_ERR_SERVER;
}

void TlmConnectServer(TlmLink* link, int all) {
  // The given link looks for the server first and the outcome is marked on all links of the topic,
  // so a missing server is sought and reported once, not link by link.
  if (link->server == 0) {
    link->state = static_cast<uint8_t>(link->state & ~TLM_CONNECT_TRIED);
    TlmInitiate(link);
  }
  const bool connected = link->server != 0;
  if (!connected && DataFileIsDriverName(link->node->application)) return;  // the file update takes over
  for (TlmLink* l = link->node->links; l; l = l->next) {
    if (connected) {
      l->state = static_cast<uint8_t>((l->state & ~TLM_FILE_SOURCE) | TLM_CONNECT_TRIED | TLM_DDE_SOURCE |
                                      TLM_CONNECTED);
    } else {
      l->state = static_cast<uint8_t>((l->state & ~(TLM_CONNECTED | TLM_UPDATE_AVAILABLE | TLM_FILE_SOURCE)) |
                                      TLM_CONNECT_TRIED | TLM_DDE_SOURCE);
      l->reported = static_cast<uint8_t>((l->reported & ~TLM_QUEUED) | TLM_REPORTED_SERVER);
    }
  }
  if (!connected) return;
  for (TlmLink* l = link->node->links; l; l = l->next) {
    if (!(l->state & TLM_ACTIVE)) continue;
    if (l->server == 0) {
      // The loop above marked this link as tried, which would make TlmInitiate return at once.
      l->state = static_cast<uint8_t>(l->state & ~TLM_CONNECT_TRIED);
      TlmInitiate(l);  // every link holds its own conversation
    } else if (!BeingTerminated(l) && (all || (l->reported & TLM_QUEUED))) {
      l->pending |= TLM_PEND_REQUEST;
      l->reported = static_cast<uint8_t>(l->reported & ~TLM_QUEUED);
    }
  }
}

void TlmUpdateLinks(HWND owner, int all) {
  BusyBegin();
  // A client may end its links inside a delivery (an import takes its data once),
  // and a server-topic goes with its last link: each server is found afresh among
  // the owner's remaining ones, past those already updated.
  std::vector<const TlmServerTopic*> done;
  for (;;) {
    TlmLink* l = TlmEnumServers(owner, nullptr);
    while (l && std::find(done.begin(), done.end(), l->node) != done.end()) l = TlmEnumServers(owner, l);
    if (l == nullptr) break;
    // The node is remembered by its address only and not read through later, as it may be freed
    // during the update.
    done.push_back(l->node);
    if (TriedOverDde(l)) {
      TlmConnectServer(l, all);
      ErrShow();
      if (!TlmIsLink(l)) continue;
    }
    if (l->server == 0 && DataFileIsDriverName(l->node->application)) TlmUpdateFileLinks(l, all);
  }
  TlmPump(owner, nullptr);
  BusyEnd();
}

void TlmPump(HWND owner, TlmLink* link) {
  // Sends at most one transaction per call. The search runs from the given link to the last and
  // then from the owner's first, so a link just answered sends its next transaction before others
  // get a turn.
  if (link && owner == 0) owner = link->owner;
  TlmLink* found = nullptr;
  for (TlmLink* l = link ? link : EnumLinks(owner, nullptr); l && !found; l = EnumLinks(owner, l))
    if (Ready(l)) found = l;
  for (TlmLink* l = EnumLinks(owner, nullptr); l && !found; l = EnumLinks(owner, l))
    if (Ready(l)) found = l;
  if (found == nullptr) return;
  // Nothing can be sent without a server. The marks are dropped, or the pump would keep choosing
  // this link and hold up the others.
  if (found->server == 0) {
    ClearPending(found);
    ErrPush(ERR_ERROR, TLM_ERR_WINDOW);
    return;
  }
  // TERMINATE goes before all else and carries no item atom. A failed post leaves the bit pending,
  // here and below, for a later pump.
  if (found->pending & TLM_PEND_TERMINATE) {
    if (PostMessage(found->server, WM_DDE_TERMINATE, found->conversation, 0)) {
      found->outstanding |= TLM_OUT_TERMINATE;
      found->pending = static_cast<uint8_t>(found->pending & ~TLM_PEND_TERMINATE);
    }
    return;
  }
  // Once posted, the atom comes back with the server's ACK or data and is dealt with there; after
  // a failed post it is deleted here.
  const ATOM item = GlobalAddAtom(found->item);
  if (found->pending & TLM_PEND_UNADVISE) {
    if (PostMessage(found->server, WM_DDE_UNADVISE, found->conversation, MAKELPARAM(found->clipFormat, item))) {
      found->outstanding |= TLM_OUT_UNADVISE;
      found->pending = static_cast<uint8_t>(found->pending & ~TLM_PEND_UNADVISE);
    } else {
      GlobalDeleteAtom(item);
    }
    return;
  }
  if (found->pending & TLM_PEND_ADVISE) {
    HGLOBAL options = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
    auto* o = options ? static_cast<uint8_t*>(GlobalLock(options)) : nullptr;
    if (o == nullptr) {
      if (options) GlobalFree(options);
      GlobalDeleteAtom(item);
      return;
    }
    // An automatic link sends 0x8000 and gets data with each change. A manual one sends 0xC000:
    // the added bit makes the server send a notice without data, the null block that OnData
    // handles.
    const uint16_t flags = static_cast<uint16_t>(kAckReqBit | ((found->state & TLM_AUTOMATIC) ? 0 : kDeferUpdBit));
    std::memcpy(o, &flags, 2);
    std::memcpy(o + 2, &found->clipFormat, 2);
    GlobalUnlock(options);
    if (PostMessage(found->server, WM_DDE_ADVISE, found->conversation, MAKELPARAM(options, item))) {
      found->outstanding |= TLM_OUT_ADVISE;
      found->pending = static_cast<uint8_t>(found->pending & ~TLM_PEND_ADVISE);
      // Kept for OnAck, which frees the block when the server refuses.
      found->transaction = options;
    } else {
      GlobalFree(options);
      GlobalDeleteAtom(item);
    }
    return;
  }
  if (found->pending & TLM_PEND_REQUEST) {
    if (PostMessage(found->server, WM_DDE_REQUEST, found->conversation, MAKELPARAM(found->clipFormat, item))) {
      found->outstanding |= TLM_OUT_REQUEST;
      found->pending = static_cast<uint8_t>(found->pending & ~TLM_PEND_REQUEST);
    } else {
      GlobalDeleteAtom(item);
    }
    return;
  }
  GlobalDeleteAtom(item);
}

int TlmExecute(TlmLink* link, const char* command, uint32_t timeoutMs) {
  // Sends one command past the pump and handles messages until it is answered. Answers 1 for no
  // link or server, no memory, a failed post, a refusal or no answer in time.
  if (!TlmIsLink(link) || link->server == 0) return 1;
  const size_t n = std::strlen(command) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(n));
  void* p = block ? GlobalLock(block) : nullptr;
  if (p == nullptr) {
    if (block) GlobalFree(block);
    return 1;
  }
  std::memcpy(p, command, n);
  GlobalUnlock(block);
  if (!PostMessage(link->server, WM_DDE_EXECUTE, link->conversation, MAKELPARAM(0, block))) {
    GlobalFree(block);
    return 1;
  }
  // A refusal left by an earlier command would be taken for the answer to this one.
  link->pending = static_cast<uint8_t>(link->pending & ~TLM_PEND_EXECUTE_REFUSED);
  link->outstanding |= TLM_OUT_EXECUTE;
  link->transaction = block;
  const DWORD start = GetCurrentTime();
  const HWND server = link->server;
  // The unsigned difference holds when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms. A server
  // window that has gone also ends the wait.
  while ((link->outstanding & TLM_OUT_EXECUTE) && IsWindow(server) && GetCurrentTime() - start < timeoutMs) {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      DispatchMessage(&msg);
      if (!(link->outstanding & TLM_OUT_EXECUTE)) break;
    }
  }
  // After a timeout the block is not freed, as the server may still be reading it; a late ACK
  // frees it in OnAck.
  if (link->outstanding & TLM_OUT_EXECUTE) return 1;
  return (link->pending & TLM_PEND_EXECUTE_REFUSED) ? 1 : 0;
}

LRESULT DDEPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    SetWindowLong(window, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return 0;
  }
  if (message != WM_DDE_ACK && message != WM_DDE_DATA && message != WM_DDE_TERMINATE)
    return DefWindowProc(window, message, wParam, lParam);
  TlmLink* link = LinkOf(window);
  // Messages can still reach the window when its link is gone, so the stored pointer is checked
  // before use.
  if (!TlmIsLink(link)) {
    TlmDebugBox("TLM: bad validate");
    return 0;
  }
  const HWND from = static_cast<HWND>(wParam);
  const WORD lo = LOWORD(lParam), hi = HIWORD(lParam);
  switch (message) {
    case WM_DDE_ACK:
      // The answer to an INITIATE carries the application and topic atoms, a later ACK a status
      // word and an atom or block, so the outstanding bit decides how lParam is read.
      if (link->outstanding & TLM_OUT_INITIATE)
        OnInitiateAck(link, from, static_cast<ATOM>(lo), static_cast<ATOM>(hi));
      else
        OnAck(link, lo, hi);
      break;
    case WM_DDE_DATA: OnData(link, from, static_cast<HGLOBAL>(lo), static_cast<ATOM>(hi)); break;
    case WM_DDE_TERMINATE: OnTerminate(link, from); break;
    default: break;
  }
  return 0;
}
