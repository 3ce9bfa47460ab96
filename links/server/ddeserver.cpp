/*
 * Serves presentation pages as metafile pictures to DDE clients and runs the commands those
 * clients send. An initiate makes one conversation per matching topic, each with its own child
 * window. DDESERVERPROC finds the conversation through that window and passes its messages to the
 * On... handlers. Conversations hang in a list on their presentation, or in g_system for the
 * System topic, and each holds its list of advises. An edit marks the advises of the page as
 * changed and posts one message, and SendPending later turns the marks into DATA. TlmServJoin
 * hands these entry points, and the link functions for metafile objects, to the other modules.
 */
#include "links/server/ddeserver.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/loadres.h"
#include "app/tavapp.h"
#include "files/filecmd.h"
#include "files/tool.h"
#include "links/tlm.h"
#include "links/tlm_pres.h"
#include "links/tlmlink.h"
#include "links/tlmutil.h"
#include "pres/metaobj.h"
#include "pres/gpage.h"
#include "pres/pclip.h"
#include "pres/pres.h"

namespace {

constexpr char kClassName[] = "Vexamo.DDE_SWind";
constexpr uint16_t kAppNameString = 237;
// The one format served: advises, unadvises and requests in another format are refused with a zero
// ACK status.
constexpr int16_t kPictureFormat = CF_METAFILEPICT;
constexpr uint16_t kAckPositive = 0x8000;
// The waiting time in Flush for all conversations together, not for each.
constexpr uint32_t kFlushWaitMs = 3000;

// The client's options of an ADVISE and the header of a DATA block.
constexpr uint16_t kAckReqBit = 0x8000;
// The client wants only the notice of a change; PostData then posts DATA with a null block.
constexpr uint16_t kDeferUpdBit = 0x4000;
// Set in each DATA block: the client frees the block and picture once it has taken them. After a
// refusal OnAck frees them instead.
constexpr uint16_t kReleaseBit = 0x2000;
// Marks DATA that answers a REQUEST, as opposed to DATA sent for an advise.
constexpr uint16_t kResponseBit = 0x1000;
constexpr DWORD kDataBlockSize = 11;  // flags, format, the picture's handle

HINSTANCE g_instance = 0;
// First conversation on the System topic; these belong to no presentation, so they need a list
// head of their own.
TlmServConv* g_system = nullptr;

// Returns the list head by reference, so callers can append to and unlink from either kind of list
// without telling them apart. A null presentation means the System list.
TlmServConv*& Head(PresInst* pres) {
  if (pres == nullptr) return g_system;
  return reinterpret_cast<TlmServConv*&>(pres->ddeConversations);
}

// Atom 0 and an unknown atom both give an empty string.
std::string AtomText(ATOM atom) {
  char name[256] = "";
  if (atom != 0) GlobalGetAtomName(atom, name, sizeof name);
  return name;
}

// The name clients must ask for and the one sent back in the initiate's ACK. "VXW" stands in when
// the resource string comes back empty.
std::string AppName() {
  char app[32] = "";
  LoadResStringCopy(APP_STRING_LIST, kAppNameString, sizeof app, app);
  if (app[0] == 0) std::snprintf(app, sizeof app, "VXW");
  return app;
}

// The pointer WM_CREATE put into the window's extra bytes; null once DestroyConv or WM_DESTROY has
// cleared it.
TlmServConv* ConvOf(HWND window) { return reinterpret_cast<TlmServConv*>(GetWindowLong(window, 0)); }

void FreeAdvise(TlmServAdvise* a) {
  delete[] a->itemName;
  delete a;
}

// Walks the links rather than the nodes, so removing the first conversation updates the list head
// without a special case. A conversation that is not in the list changes nothing.
void Unlink(TlmServConv* conv) {
  for (TlmServConv** p = &Head(conv->pres); *p; p = &(*p)->next) {
    if (*p == conv) {
      *p = conv->next;
      return;
    }
  }
}

// Frees a conversation: its advises, its window, its place in the list.
void DestroyConv(TlmServConv* conv) {
  while (TlmServAdvise* a = conv->advises) {
    conv->advises = a->next;
    FreeAdvise(a);
  }
  if (conv->own && IsWindow(conv->own)) {
    SetWindowLong(conv->own, 0, 0);  // its WM_DESTROY finds no conversation any more
    DestroyWindow(conv->own);
  }
  // Needs conv->pres and conv->next, so it has to come before the delete.
  Unlink(conv);
  conv->signature = 0;
  delete conv;
}

// A picture block handed over in a DATA: the metafile, its picture block, the DATA block.
void FreeDataBlock(HGLOBAL block) {
  if (block == 0) return;
  if (auto* data = static_cast<uint8_t*>(GlobalLock(block))) {
    // The picture handle lies at offset 4, after two bytes of flags and two of format, just as
    // PostData writes it.
    HGLOBAL picture = 0;
    std::memcpy(&picture, data + 4, sizeof picture);
    GlobalUnlock(block);
    // Freed from the inside out: the metafile's handle is known only from the picture block, and
    // the picture's only from the DATA block.
    if (picture != 0) {
      if (auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(picture))) {
        if (mfp->hMF) DeleteMetaFile(mfp->hMF);
        GlobalUnlock(picture);
      }
      GlobalFree(picture);
    }
  }
  GlobalFree(block);
}

// Matches by atom when one is given, otherwise by name. GlobalFindAtom adds no reference, so
// nothing needs deleting, and it gives 0 for a page name that has no atom, which cannot equal the
// nonzero atom sought.
GPage* FindInList(GPageList* list, const char* name, ATOM atom) {
  const int n = GPageListCount(list);
  for (int i = 1; i <= n; ++i) {
    GPage* p = GPageListNth(list, i);
    if (p == nullptr) continue;
    if (atom != 0 ? GlobalFindAtom(p->name) == atom : TlmSameName(p->name, name)) return p;
  }
  return nullptr;
}

// Pages are searched before masters, so a page wins over a master of the same name.
GPage* FindPage(PresInst* pres, const char* name, ATOM atom) {
  if (pres == nullptr) return nullptr;  // the System topic has no pages
  if (GPage* p = FindInList(pres->pages, name, atom)) return p;
  return FindInList(pres->masters, name, atom);
}

// Atom 0 must stop here: FindPage would take it as a request to compare names, and the name passed
// is null.
GPage* FindPageByAtom(PresInst* pres, ATOM atom) {
  return atom != 0 ? FindPage(pres, nullptr, atom) : nullptr;
}

HWND FrameOf(HWND mdiClient) { return GetParent(mdiClient); }

// A System conversation has the MDI client itself as owner; a presentation's has the presentation
// window, whose parent is the MDI client.
HWND MdiClientOf(TlmServConv* conv) {
  return conv->pres == nullptr ? conv->owner : GetParent(conv->owner);
}

// Opens a conversation and acknowledges the initiate. The new window is a child of the parent, so
// closing a presentation window destroys it too, and its WM_DESTROY frees the conversation.
// Without memory or a window the client gets no ACK.
TlmServConv* CreateConv(PresInst* pres, HWND parent, HWND owner, HWND client, const char* topic) {
  auto* conv = new (std::nothrow) TlmServConv{};
  if (conv == nullptr) return nullptr;
  // The conversation travels as the creation parameter, and WM_CREATE stores it in the window
  // before CreateWindow returns.
  HWND own = CreateWindow(kClassName, "", WS_CHILD, 0, 0, 0, 0, parent, 0, g_instance, conv);
  if (own == 0) {
    delete conv;
    return nullptr;
  }
  conv->signature = kTlmServSignature;
  conv->pres = pres;
  conv->client = client;
  conv->own = own;
  conv->owner = owner;
  // Appended at the tail, so SendPending serves conversations in the order they were opened.
  TlmServConv** tail = &Head(pres);
  while (*tail) tail = &(*tail)->next;
  *tail = conv;
  // Sent, not posted: DDE expects the ACK to an initiate while the client is still inside its own
  // SendMessage. The two atoms are added for the client, which deletes them.
  SendMessage(client, WM_DDE_ACK, own, MAKELPARAM(GlobalAddAtom(AppName().c_str()), GlobalAddAtom(topic)));
  return conv;
}

PresInst* PresOfWindow(HWND window) { return window ? PresFromWindow(window) : nullptr; }

// The presentation among the MDI client's children whose topic is the name.
PresInst* FindPresByTopic(HWND mdiClient, const char* name) {
  for (HWND w = PresFirstWindow(mdiClient); w; w = PresNextWindow(w)) {
    PresInst* p = PresOfWindow(w);
    if (p == nullptr) continue;
    char topic[256];
    TlmServTopicName(p, topic, sizeof topic);
    if (TlmSameName(topic, name)) return p;
  }
  return nullptr;
}

// ---- Sending data ---------------------------------------------------------------

int PostData(TlmServConv* conv, GPage* page, int deferUpd, int ackReq, int response) {
  // Posts the page's picture, or just a notice when deferUpd is set, and returns 1 once the
  // message is posted. From then on the item atom belongs to the client; on each failure path it
  // is deleted here.
  const ATOM item = GlobalAddAtom(page->name);
  if (item == 0) return 0;
  HGLOBAL block = 0;
  // A client that asked for the notice only gets no picture: none is made.
  if (!deferUpd) {
    HGLOBAL picture = DrawClipCopyMetafile(page, 1);
    if (picture == 0) {
      GlobalDeleteAtom(item);
      return 0;
    }
    block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, kDataBlockSize);
    auto* data = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    // Without a DATA block nobody would take over the picture, so the metafile, its block and the
    // atom are released before giving up.
    if (data == nullptr) {
      if (block) GlobalFree(block);
      if (auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(picture))) {
        if (mfp->hMF) DeleteMetaFile(mfp->hMF);
        GlobalUnlock(picture);
      }
      GlobalFree(picture);
      GlobalDeleteAtom(item);
      return 0;
    }
    // An advise that asks for an ACK gets 0x2000 | 0x8000 = 0xA000; the answer to a request gets
    // 0x2000 | 0x1000 = 0x3000.
    const uint16_t flags =
        static_cast<uint16_t>(kReleaseBit | (response ? kResponseBit : 0) | (ackReq ? kAckReqBit : 0));
    std::memcpy(data, &flags, 2);
    std::memcpy(data + 2, &kPictureFormat, 2);
    std::memcpy(data + 4, &picture, sizeof picture);
    GlobalUnlock(block);
  }
  // Remembered so that OnAck can free the block if the client refuses it.
  conv->dataBlock = block;
  if (!PostMessage(conv->client, WM_DDE_DATA, conv->own, MAKELPARAM(block, item))) {
    TlmDebugBox("TlmServ: can't post DATA");
    FreeDataBlock(block);
    conv->dataBlock = 0;
    GlobalDeleteAtom(item);
    return 0;
  }
  return 1;
}

// Sends what is due until something must be answered. Returns 1 after posting a TERMINATE or a
// DATA that wants an ACK; OnTerminate and OnAck call it again when the answer comes, which keeps
// the chain going. 0 means nothing was posted that needs waiting for.
int SendPending(PresInst* pres) {
  for (TlmServConv* conv = Head(pres); conv; conv = conv->next) {
    // A conversation that still owes an answer gets nothing more; its marks stay set for a later
    // call.
    if (conv->state & (kServTerminateOut | kServAckOut)) continue;
    // Closing goes before data: a conversation due to close sends no more pictures.
    if (conv->state & kServToClose) {
      if (PostMessage(conv->client, WM_DDE_TERMINATE, conv->own, 0)) {
        // The close request becomes a TERMINATE under way, so it is not posted twice. If the post
        // fails, the request stays set.
        conv->state = static_cast<uint8_t>((conv->state | kServTerminateOut) & ~kServToClose);
        return 1;
      }
      continue;
    }
    for (TlmServAdvise* a = conv->advises; a; a = a->next) {
      if (!a->changed || a->page == nullptr) continue;
      // A failed post leaves the changed mark, so the next call tries this advise again.
      if (!PostData(conv, a->page, a->deferUpd, a->ackReq, 0)) continue;
      a->changed = 0;
      if (a->ackReq) {
        conv->state |= kServAckOut;
        return 1;  // the rest waits for the client's ACK
      }
    }
  }
  return 0;
}

// ---- Execute commands ------------------------------------------------------------

struct ExecCommand {
  std::string name;
  std::vector<std::string> args;
};

// The commands of an execute text: each between "[" and the next "]"; a name and
// up to three arguments in brackets, separated by commas. An argument that begins
// with a double quote runs to the next one.
std::vector<ExecCommand> ParseCommands(const std::string& text) {
  // For example, [StdShowItem("Budget", "Page 2")] gives the name StdShowItem and the arguments
  // Budget and Page 2. Blanks before an argument are skipped, while those inside or after an
  // unquoted one are kept.
  std::vector<ExecCommand> out;
  size_t i = 0;
  while ((i = text.find('[', i)) != std::string::npos) {
    const size_t end = text.find(']', i + 1);
    // A command without its closing bracket is dropped; the ones before it still run.
    if (end == std::string::npos) break;
    const std::string body = text.substr(i + 1, end - i - 1);
    i = end + 1;
    ExecCommand c;
    size_t k = 0;
    while (k < body.size() && (body[k] == ' ' || body[k] == '\t')) ++k;
    while (k < body.size() && body[k] != '(') c.name += body[k++];
    while (!c.name.empty() && (c.name.back() == ' ' || c.name.back() == '\t')) c.name.pop_back();
    if (k < body.size() && body[k] == '(') {
      ++k;
      // Empty brackets "()" yield one empty argument, not none. A fourth argument and those after
      // it are ignored.
      while (k < body.size() && c.args.size() < 3) {
        while (k < body.size() && (body[k] == ' ' || body[k] == '\t')) ++k;
        std::string arg;
        if (k < body.size() && body[k] == '"') {
          const size_t q = body.find('"', k + 1);
          // A quote that is never closed takes the rest of the command as the argument.
          const size_t stop = q == std::string::npos ? body.size() : q;
          arg = body.substr(k + 1, stop - k - 1);
          k = stop == body.size() ? stop : stop + 1;
          while (k < body.size() && body[k] != ',' && body[k] != ')') ++k;
        } else {
          while (k < body.size() && body[k] != ',' && body[k] != ')') arg += body[k++];
        }
        c.args.push_back(arg);
        if (k >= body.size() || body[k] == ')') break;
        ++k;  // the comma
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

// The presentation a command means: the conversation's own, or on System the one
// whose topic name is the document argument.
PresInst* CommandPres(TlmServConv* conv, const ExecCommand& c, size_t documentArg) {
  // In a presentation's own conversation the document argument is not looked at.
  if (conv->pres) return conv->pres;
  if (c.args.size() <= documentArg) return nullptr;
  return FindPresByTopic(MdiClientOf(conv), c.args[documentArg].c_str());
}

int OpenDocument(TlmServConv* conv, const ExecCommand& c) {
  if (c.args.empty()) return 0;
  const std::string& file = c.args[0];
  HWND mdiClient = MdiClientOf(conv);
  // A document that is already open counts as success, and no second window is made.
  if (FindPresByTopic(mdiClient, file.c_str())) return 1;
  char path[IO_PATH_SIZE];
  std::snprintf(path, sizeof path, "%s", file.c_str());
  char title[IO_PATH_SIZE] = "";
  PresDocFile* binding = nullptr;
  if (ToolOpenFile(path, &binding, 1, title) != 0) return 0;
  HWND w = PresCreateWindow(path, title, binding, 62, 0);
  if (w == 0) return 0;
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  return 1;
}

// Brings the named page into view. On a presentation's own conversation the item is the first
// argument; on System the document comes first and the item second.
int ShowItem(TlmServConv* conv, const ExecCommand& c) {
  PresInst* pres = CommandPres(conv, c, 0);
  const size_t itemArg = conv->pres ? 0 : 1;
  if (pres == nullptr || c.args.size() <= itemArg) return 0;
  GPage* page = TlmServFindPageByName(pres, c.args[itemArg].c_str());
  if (page == nullptr) return 0;
  // The steps go from the view to the page list to the page, and each runs only if needed. The
  // current page is read again after each step, since a command may have changed it.
  if (pres->viewMode != 0) CmdExecute(pres, 1295, 0, 0, 0, 0);
  const bool inMasters = page->list == pres->masters;
  const bool showingMasters = pres->currentPage && pres->currentPage->list == pres->masters;
  if (inMasters != showingMasters) CmdExecute(pres, 226, 0, 0, 0, 0);
  if (pres->currentPage != page) {
    const int n = GPageListIndexOf(page->list, page);
    // The index goes as two 16-bit halves, high half first: 5 becomes 0 and 5, 70000 becomes 1 and
    // 4464.
    CmdExecute(pres, 1287, static_cast<uint16_t>(n >> 16), static_cast<uint16_t>(n & 0xFFFF), 0, 0);
  }
  HWND mdiClient = GetParent(pres->hwndPres);
  if (IsIconic(pres->hwndPres)) SendMessage(mdiClient, WM_MDIRESTORE, pres->hwndPres, 0);
  if (static_cast<HWND>(SendMessage(mdiClient, WM_MDIGETACTIVE, 0, 0)) != pres->hwndPres)
    SendMessage(mdiClient, WM_MDIACTIVATE, pres->hwndPres, 0);
  return 1;
}

// Runs one command and returns 1 on success; a name not listed here returns 0, which ends the
// whole text in TlmServExecute.
int RunCommand(TlmServConv* conv, const ExecCommand& c, bool* stop) {
  const char* n = c.name.c_str();
  if (TlmSameName(n, "StdOpenDocument")) return OpenDocument(conv, c);
  if (TlmSameName(n, "StdShowItem")) return ShowItem(conv, c);
  if (TlmSameName(n, "StdSaveDocument")) {
    PresInst* pres = CommandPres(conv, c, 0);
    *stop = true;  // the text ends with the save
    // A document never saved has no file to save into; the peer cannot name one.
    if (pres == nullptr || pres->file == nullptr) return 0;
    return FileCmdSave(pres->hwndPres, 65, 0) ? 1 : 0;
  }
  if (TlmSameName(n, "StdCloseDocument")) {
    PresInst* pres = CommandPres(conv, c, 0);
    if (pres == nullptr) return 0;
    // Closed the way the user closes it, so unsaved edits are asked about.
    return PostMessage(pres->hwndPres, WM_CLOSE, 0, 0) ? 1 : 0;
  }
  if (TlmSameName(n, "Maximize")) {
    PresInst* pres = CommandPres(conv, c, 0);
    if (pres == nullptr) return 0;
    return PostMessage(GetParent(pres->hwndPres), WM_MDIMAXIMIZE, pres->hwndPres, 0) ? 1 : 0;
  }
  if (TlmSameName(n, "StdExit")) {
    // Leaving the program is accepted only on the System topic, whose owner is the MDI client, so
    // FrameOf finds the main window.
    if (conv->pres != nullptr) return 0;
    return PostMessage(FrameOf(conv->owner), WM_CLOSE, 0, 0) ? 1 : 0;
  }
  return 0;
}

// ---- The conversation window -----------------------------------------------------

void OnAdvise(TlmServConv* conv, HGLOBAL options, ATOM item) {
  bool taken = false;
  if (auto* o = static_cast<const uint8_t*>(options ? GlobalLock(options) : nullptr)) {
    uint16_t flags = 0;
    int16_t format = 0;
    // A block too short for flags and format leaves the format 0, which is refused below.
    if (GlobalSize(options) >= 4) {
      std::memcpy(&flags, o, 2);
      std::memcpy(&format, o + 2, 2);
    }
    GlobalUnlock(options);
    GPage* page = format == kPictureFormat ? FindPageByAtom(conv->pres, item) : nullptr;
    if (page != nullptr) {
      auto* a = new (std::nothrow) TlmServAdvise{};
      const size_t len = std::strlen(page->name);
      char* name = a ? new (std::nothrow) char[len + 1] : nullptr;
      if (name != nullptr) {
        // The advise keeps its own copy of the name: OnUnadvise and BindByName match by it even
        // when the page has been removed.
        std::memcpy(name, page->name, len + 1);
        a->conv = conv;
        a->page = page;
        a->itemName = name;
        a->ackReq = (flags & kAckReqBit) ? 1 : 0;
        a->deferUpd = (flags & kDeferUpdBit) ? 1 : 0;
        TlmServAdvise** tail = &conv->advises;
        while (*tail) tail = &(*tail)->next;
        *tail = a;
        taken = true;
      } else {
        delete a;
      }
    }
  }
  // The ACK hands the item atom back to the client, so it is deleted here only if the post fails.
  if (!PostMessage(conv->client, WM_DDE_ACK, conv->own, MAKELPARAM(taken ? kAckPositive : 0, item))) {
    GlobalDeleteAtom(item);
    if (options) GlobalFree(options);
    TlmDebugBox("TlmServ: can't post ADVISE ACK");
    return;
  }
  if (taken) GlobalFree(options);  // a refused client keeps its block
}

void OnUnadvise(TlmServConv* conv, int16_t format, ATOM item) {
  bool removed = false;
  if (format == kPictureFormat) {
    const std::string name = AtomText(item);
    // Removes the first advise of that name only; the walk has to stop there, as p no longer
    // points into the entry it was testing.
    for (TlmServAdvise** p = &conv->advises; *p; p = &(*p)->next) {
      if (TlmSameName((*p)->itemName, name.c_str())) {
        TlmServAdvise* a = *p;
        *p = a->next;
        FreeAdvise(a);
        removed = true;
        break;
      }
    }
  }
  if (!PostMessage(conv->client, WM_DDE_ACK, conv->own, MAKELPARAM(removed ? kAckPositive : 0, item))) {
    TlmDebugBox("TlmServ: can't post UNADVISE ACK");
    GlobalDeleteAtom(item);
  }
}

// Answers with one picture at once, without an advise. If the page is unknown or the picture can't
// be made, the client gets a negative ACK that carries its own atom back.
void OnRequest(TlmServConv* conv, int16_t format, ATOM item) {
  GPage* page = format == kPictureFormat ? FindPageByAtom(conv->pres, item) : nullptr;
  if (page != nullptr && PostData(conv, page, 0, 0, 1)) {
    GlobalDeleteAtom(item);  // the DATA carries an atom of its own
    return;
  }
  if (!PostMessage(conv->client, WM_DDE_ACK, conv->own, MAKELPARAM(0, item))) {
    TlmDebugBox("TlmServ: can't post REQ NACK");
    GlobalDeleteAtom(item);
  }
}

void OnAck(TlmServConv* conv, uint16_t status, ATOM item) {
  // Only while a DATA waits for its answer does an ACK count as that answer; otherwise just its
  // atom is deleted.
  if (conv->state & kServAckOut) {
    conv->state = static_cast<uint8_t>(conv->state & ~kServAckOut);
    if (item) GlobalDeleteAtom(item);
    // A client that refuses the DATA does not free it, so the block and its picture are freed
    // here.
    if (!(status & kAckPositive)) {
      const HGLOBAL block = conv->dataBlock;
      conv->dataBlock = 0;
      FreeDataBlock(block);
    }
    // The answer unblocks this conversation, so the changes held back meanwhile go out now.
    SendPending(conv->pres);
    return;
  }
  if (item) GlobalDeleteAtom(item);
}

void OnExecute(TlmServConv* conv, HGLOBAL commands) {
  int ok = 0;
  if (auto* text = static_cast<const char*>(commands ? GlobalLock(commands) : nullptr)) {
    // The length is bounded by the block's size, so a text without a NUL ends with the block. The
    // copy lets the block be unlocked before commands run.
    const std::string copy(text, ::strnlen(text, GlobalSize(commands)));
    GlobalUnlock(commands);
    ok = TlmServExecute(conv, copy.c_str());
  }
  // The conversation may be gone after the commands (its presentation closed).
  if (!IsWindow(conv->own) || conv->signature != kTlmServSignature) return;
  // The command block goes back with the ACK for the client to free; it is freed here only when
  // the post fails.
  if (!PostMessage(conv->client, WM_DDE_ACK, conv->own, MAKELPARAM(ok ? kAckPositive : 0, commands))) {
    TlmDebugBox("TlmServ: can't post EXE NACK");
    if (commands) GlobalFree(commands);
  }
}

// Handles both directions of closing. If the server asked first, this is the client's answer and
// the conversation ends, then the next pending one gets its turn. If the client asked, a TERMINATE
// goes back before the conversation is freed.
void OnTerminate(TlmServConv* conv, HWND from) {
  if (from != conv->client) return;
  if (conv->state & kServTerminateOut) {
    // Read before DestroyConv frees the conversation, since SendPending still needs it.
    PresInst* pres = conv->pres;
    DestroyConv(conv);
    SendPending(pres);
    return;
  }
  if (PostMessage(conv->client, WM_DDE_TERMINATE, conv->own, 0))
    DestroyConv(conv);
  else
    TlmDebugBox("TlmServ: can't post TERM ACK");
}

}  // namespace

LRESULT DDESERVERPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    SetWindowLong(window, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return 0;
  }
  if (message == WM_DESTROY) {
    // The window goes with its presentation: the conversation goes with it.
    if (TlmServConv* conv = ConvOf(window); conv && conv->signature == kTlmServSignature) {
      // The window is already being destroyed; with the handle at 0 DestroyConv does not destroy
      // it a second time.
      conv->own = 0;
      DestroyConv(conv);
    }
    SetWindowLong(window, 0, 0);
    return 0;
  }
  if (message < WM_DDE_FIRST || message > WM_DDE_LAST) return DefWindowProc(window, message, wParam, lParam);
  TlmServConv* conv = ConvOf(window);
  if (conv == nullptr || conv->signature != kTlmServSignature) {
    TlmDebugBox("TlmServ: bad validate");
    return 0;
  }
  // The halves of lParam differ by message: options, format or status in the low word, and the
  // item atom or, for EXECUTE, the command block in the high word.
  const auto lo = LOWORD(lParam);
  const auto hi = HIWORD(lParam);
  switch (message) {
    case WM_DDE_ADVISE: OnAdvise(conv, static_cast<HGLOBAL>(lo), static_cast<ATOM>(hi)); break;
    case WM_DDE_UNADVISE: OnUnadvise(conv, static_cast<int16_t>(lo), static_cast<ATOM>(hi)); break;
    case WM_DDE_REQUEST: OnRequest(conv, static_cast<int16_t>(lo), static_cast<ATOM>(hi)); break;
    case WM_DDE_ACK: OnAck(conv, lo, static_cast<ATOM>(hi)); break;
    case WM_DDE_EXECUTE: OnExecute(conv, static_cast<HGLOBAL>(hi)); break;
    case WM_DDE_TERMINATE: OnTerminate(conv, static_cast<HWND>(wParam)); break;
    default: break;
  }
  return 0;
}

// Stops at the first command that fails, but does not undo those before it: in
// [Maximize][Foo][StdExit] the window is maximized, Foo fails and StdExit is not run. A text
// without commands returns 1.
int TlmServExecute(TlmServConv* conv, const char* commands) {
  for (const ExecCommand& c : ParseCommands(commands ? commands : "")) {
    bool stop = false;
    const int ok = RunCommand(conv, c, &stop);
    if (!ok) return 0;
    if (stop) return 1;
  }
  return 1;
}

// The file name, or the window's title for a presentation without one. It is cut to 255
// characters, the longest a global atom can hold.
void TlmServTopicName(PresInst* pres, char* out, int size) {
  char name[IO_PATH_SIZE] = "";
  if (pres->file) ToolFileName(pres->file, name);
  if (name[0] == 0 && pres->hwndPres) GetWindowText(pres->hwndPres, name, 256);
  name[255] = 0;
  std::snprintf(out, static_cast<size_t>(size), "%s", name);
}

GPage* TlmServFindPageByName(PresInst* pres, const char* name) { return FindPage(pres, name, 0); }

TlmServConv* TlmServConversations(PresInst* pres) { return Head(pres); }

namespace {

int ServInit(HINSTANCE instance) {
  g_instance = instance;
  WNDCLASS existing{};
  // Registering a class twice fails, so an existing registration is kept.
  if (!GetClassInfo(instance, kClassName, &existing)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DDESERVERPROC;
    // Room for the conversation pointer that ConvOf reads at offset 0.
    wc.cbWndExtra = 4;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    if (!RegisterClass(&wc)) return 0;
  }
  TlmInit(instance);  // and the client links' conversations
  return 1;
}

// Answers an initiate that reaches the main window. Application 0 or topic 0 matches any: with
// topic 0 the System topic and each open presentation open a conversation of their own. The result
// is 0 either way, as the answers are the ACKs CreateConv sends.
LRESULT Initiate(HWND mdiClient, HWND client, ATOM application, ATOM topic) {
  if (application != 0 && !TlmSameName(AtomText(application).c_str(), AppName().c_str())) return 0;
  const std::string topicName = AtomText(topic);
  if (topic == 0 || TlmSameName(topicName.c_str(), "System"))
    CreateConv(nullptr, FrameOf(mdiClient), mdiClient, client, "System");
  if (topic == 0) {
    for (HWND w = PresFirstWindow(mdiClient); w; w = PresNextWindow(w)) {
      PresInst* p = PresOfWindow(w);
      // Windows with an owner are skipped: the MDI client also has the titles of minimized
      // documents among its children.
      if (p == nullptr || GetWindow(w, GW_OWNER) != 0) continue;
      char name[256];
      TlmServTopicName(p, name, sizeof name);
      CreateConv(p, w, w, client, name);
    }
    return 0;
  }
  if (TlmSameName(topicName.c_str(), "System")) return 0;
  if (PresInst* p = FindPresByTopic(mdiClient, topicName.c_str()))
    CreateConv(p, p->hwndPres, p->hwndPres, client, topicName.c_str());
  return 0;
}

// An initiate that reaches a presentation window: that presentation alone answers.
LRESULT PresInitiate(PresInst* pres, HWND client, ATOM application, ATOM topic) {
  if (application != 0 && !TlmSameName(AtomText(application).c_str(), AppName().c_str())) return 0;
  char name[256];
  TlmServTopicName(pres, name, sizeof name);
  if (topic != 0 && !TlmSameName(AtomText(topic).c_str(), name)) return 0;
  CreateConv(pres, pres->hwndPres, pres->hwndPres, client, name);
  return 0;
}

// Takes only DDE messages from the queue, so posted keys and mouse clicks wait until Flush is
// done.
void PumpDde() {
  MSG msg;
  while (PeekMessage(&msg, 0, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE)) DispatchMessage(&msg);
}

// Closes all conversations of the presentation, or of System for null. With two clients, the first
// TERMINATE goes out here; its answer makes OnTerminate free that conversation and post the
// second, until the list is empty.
void Flush(PresInst* pres) {
  if (pres) TlmUpdateOwner(pres->hwndPres);
  PumpDde();
  for (TlmServConv* c = Head(pres); c; c = c->next) c->state |= kServToClose;
  const DWORD start = GetCurrentTime();
  // Once the time is up the inner loop no longer waits, but the outer one still posts a TERMINATE
  // to the conversations that have had none.
  while (SendPending(pres)) {
    while (Head(pres) != nullptr && GetCurrentTime() - start < kFlushWaitMs) PumpDde();
  }
}

// Reattaches advises that lost their page: after the page "Sales" is removed, a client still
// advised on "Sales" gets the next page of that name. Advises that have a page keep it.
void BindByName(PresInst* pres, GPage* page) {
  for (TlmServConv* c = Head(pres); c; c = c->next)
    for (TlmServAdvise* a = c->advises; a; a = a->next)
      if (a->page == nullptr && TlmSameName(a->itemName, page->name)) a->page = page;
}

void PageChanged(PresInst* pres, GPage* page) {
  if (page == nullptr) return;
  BindByName(pres, page);
  bool marked = false;
  for (TlmServConv* c = Head(pres); c; c = c->next)
    for (TlmServAdvise* a = c->advises; a; a = a->next)
      if (a->page == page) {
        a->changed = 1;
        marked = true;
      }
  // Without a window there is nowhere to post, but the marks stay set for the next SendPending.
  if (!marked || pres->hwndPres == 0) return;
  // One message 1239 at a time: a burst of edits sends one update.
  MSG msg;
  while (PeekMessage(&msg, pres->hwndPres, WM_PRES_SERVER_SLOW, WM_PRES_SERVER_SLOW, PM_REMOVE | PM_NOYIELD)) {
  }
  if (!PostMessage(pres->hwndPres, WM_PRES_SERVER_SLOW, 0, 0)) TlmDebugBox("TlmServ: can't post slow");
}

int IsPageAdvised(PresInst* pres, GPage* page) {
  if (page == nullptr) return 0;
  BindByName(pres, page);
  for (TlmServConv* c = Head(pres); c; c = c->next)
    for (TlmServAdvise* a = c->advises; a; a = a->next)
      if (a->page == page) return 1;
  return 0;
}

// Clears the pointers to a page that is going away but keeps the advises. SendPending skips them
// until BindByName finds a page with their name.
void PageRemoved(PresInst* pres, GPage* page) {
  for (TlmServConv* c = Head(pres); c; c = c->next)
    for (TlmServAdvise* a = c->advises; a; a = a->next)
      if (a->page == page) a->page = nullptr;
}

void SendPendingEntry(PresInst* pres) { SendPending(pres); }

// The link manager as metafile objects call it.
void* MfCreate(HWND owner, uint16_t format, const char* text, MfLinkProc callback, void* context) {
  return TlmCreateLink(owner, format, text, callback, context);
}
void* MfReplace(void* old, const char* text, HWND owner, uint16_t format, MfLinkProc callback, void* context) {
  return TlmReplaceLink(static_cast<TlmLink*>(old), text, owner, format, callback, context);
}
// The link manager takes the owner first, so the arguments change places.
void* MfCopy(void* link, HWND owner) { return TlmCopyLink(owner, static_cast<TlmLink*>(link)); }
void MfTerminate(void* link) { TlmTerminateLink(static_cast<TlmLink*>(link)); }
uint32_t MfQueryString(void* link, int kind, char* buffer, uint16_t size) {
  return static_cast<uint32_t>(TlmQueryString(static_cast<TlmLink*>(link), kind, buffer, size));
}
// Only the low eight bits of the status reach the caller.
uint8_t MfQueryStatus(void* link) { return static_cast<uint8_t>(TlmQueryStatus(static_cast<TlmLink*>(link))); }
void MfSetAutomatic(void* link, uint16_t automatic) { TlmSetLinkAutomatic(static_cast<TlmLink*>(link), automatic); }
void MfSetContext(void* link, void* context) { TlmSetClientContext(static_cast<TlmLink*>(link), context); }

}  // namespace

// Fills the metafile objects' link hooks in place, then passes the server's own entries to the
// link manager.
void TlmServJoin() {
  MfLinkHooks& mf = MfLinks();
  mf.create = MfCreate;
  mf.replace = MfReplace;
  mf.copy = MfCopy;
  mf.terminate = MfTerminate;
  mf.queryString = MfQueryString;
  mf.queryStatus = MfQueryStatus;
  mf.setAutomatic = MfSetAutomatic;
  mf.setClientContext = MfSetContext;
  mf.updateOwner = TlmUpdateOwner;
  TlmServerEntries e;
  e.init = ServInit;
  e.initiate = Initiate;
  e.flush = Flush;
  e.pageChanged = PageChanged;
  e.pageRemoved = PageRemoved;
  e.isPageAdvised = IsPageAdvised;
  e.sendPending = SendPendingEntry;
  e.presInitiate = PresInitiate;
  TlmSetServerEntries(e);
}
