// The dialog framework and the error box.
#include "app/tavdlg.h"

#include "app/dbg.h"
#include "app/err.h"
#include "app/tavapp.h"

namespace {

// Ties DialogBoxParam to TAVDLGPROC. DlgRunOwned fills pending and starts the dialog; the first
// message from a window without a slot turns pending into a slot, and from then on handler and
// data are found by window handle. WM_DESTROY empties the slot after the handler has seen it. One
// pending entry is enough because it is consumed before a handler runs, so a handler may itself
// start a nested dialog, which takes another slot.
struct DlgModule {
  DialogSlot slots[DLG_MAX_SLOTS];
  DlgPending pending;
};
DlgModule& S() {
  static DlgModule s;
  return s;
}

// Client size plus the dialog frame, centred on the display, without redrawing.
void CentreDialog(HWND dialog) {
  // With a 300 by 200 client area, a frame of 4, a caption of 20 and a 640 by 480 display, the
  // window becomes 308 by 232 and is placed at 166, 124.
  RECT rc;
  GetClientRect(dialog, &rc);
  int width = (rc.right - rc.left) + 2 * GetSystemMetrics(SM_CXDLGFRAME);
  int height = (rc.bottom - rc.top) + 3 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
  int resX = Metrics().resX ? Metrics().resX : GetSystemMetrics(SM_CXSCREEN);
  int resY = Metrics().resY ? Metrics().resY : GetSystemMetrics(SM_CYSCREEN);
  MoveWindow(dialog, (resX - width) / 2, (resY - height) / 2, width, height, FALSE);
}

int LoadTextHook(uint16_t id, char* buffer, int size) {
  if (App().resources == 0) return 0;
  return LoadString(App().resources, id, buffer, size);
}

// The data can live on this stack because the dialog is modal. ErrBoxProc ends with 1 and
// DialogBoxParam gives -1 on failure, so a true result means the box was shown.
int RunBoxHook(HWND owner, uint16_t flags, uint16_t id, const char* text) {
  ErrBoxData data{id, flags, text};
  int r = DlgRunOwned(DLG_ERROR_BOX, ErrBoxProc, &data, owner);
  return r > 0;
}

int MessageBoxHook(HWND owner, const char* text, const char* caption) {
  return MessageBox(owner, text, caption, MB_OK | MB_ICONEXCLAMATION) != 0;
}

void BeepHook() { MessageBeep(0); }
HWND FrameHook() { return App().frame; }

}  // namespace

const DialogSlot* DlgSlots() { return S().slots; }

DialogSlot* DlgFindSlot(HWND dialog) {
  // Free slots hold a zero handle, so without this test a null dialog would match a free slot.
  if (dialog == 0) return nullptr;
  for (DialogSlot& s : S().slots)
    if (s.dialog == dialog) return &s;
  return nullptr;
}

void* DlgData(HWND dialog) {
  DialogSlot* s = DlgFindSlot(dialog);
  return s ? s->data : nullptr;
}

BOOL DlgDefaultProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return 1;
  if (message == WM_COMMAND) {
    if (wParam == IDOK) EndDialog(dialog, 1);
    else if (wParam == IDCANCEL) EndDialog(dialog, 0);
  }
  return 0;
}

int DlgRun(uint16_t templateId, DlgHandler handler, void* data) {
  return DlgRunOwned(templateId, handler, data, App().frame);
}

int DlgRunOwned(uint16_t templateId, DlgHandler handler, void* data, HWND owner) {
  // Errors already waiting are shown first, since TAVDLGPROC would otherwise raise them over the
  // new dialog. This must come before pending is filled: an error box run through RunBoxHook uses
  // the same entry and clears it.
  if (ErrCount(0, nullptr, nullptr) > 0) ErrShow();
  DlgPending& p = S().pending;
  p = {1, handler, data, templateId};
  FARPROC proc = MakeProcInstance(ProcToFar(TAVDLGPROC), App().instance);
  int r = DialogBoxParam(App().resources, MAKEINTRESOURCE(templateId), owner, FarToProc<DLGPROC>(proc),
                         reinterpret_cast<LPARAM>(&p));
  FreeProcInstance(proc);
  p.flag = 0;  // a template that never produced a window leaves no registration behind
  return r;
}

BOOL TAVDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(dialog, message, wParam, lParam, Dbg().dialogLog);
  DlgModule& m = S();
  DialogSlot* slot = DlgFindSlot(dialog);
  // Windows can send messages such as WM_SETFONT before WM_INITDIALOG, so the slot is claimed on
  // the first message of any kind.
  if (slot == nullptr && m.pending.flag) {
    for (DialogSlot& s : m.slots)
      if (s.dialog == 0) {
        slot = &s;
        break;
      }
    if (slot == nullptr) DbgAssert("tavdlg", 214);
    slot->dialog = dialog;
    slot->handler = m.pending.handler;
    slot->data = m.pending.data;
    slot->templateId = m.pending.templateId;
    m.pending.flag = 0;
  }
  if (message == WM_INITDIALOG) {
    CentreDialog(dialog);
    if (slot != nullptr) {
      // lParam is the pending entry given to DialogBoxParam. Only its flag has been cleared by
      // now, so it must still match the slot; the handler then receives its own data in lParam
      // instead.
      auto* reg = reinterpret_cast<DlgPending*>(lParam);
      if (reg == nullptr || reg->handler != slot->handler || reg->data != slot->data) DbgAssert("tavdlg", 260);
      lParam = reinterpret_cast<LPARAM>(slot->data);
    }
  } else if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX && MainWndHelpKeyPressed()) {
    TavHelpRequest req{0, HELP_KIND_DIALOG};
    SendMessage(static_cast<HWND>(lParam), WM_TAV_HELPQUERY, HELP_KIND_DIALOG, reinterpret_cast<LPARAM>(&req));
    PostMessage(App().frame, WM_TAV_HELP, 0, MAKELONG(req.context, req.kind));
  } else if (message == WM_TAV_HELPQUERY && slot != nullptr && lParam != 0) {
    // The template number is only a default: the handler runs afterwards and may replace it, as
    // ErrBoxProc does with its message id.
    auto* req = reinterpret_cast<TavHelpRequest*>(lParam);
    req->context = slot->templateId;
    req->kind = HELP_KIND_DIALOG;
  }
  DlgHandler handler = (slot != nullptr && slot->handler != nullptr) ? slot->handler : DlgDefaultProc;
  BOOL result = handler(dialog, message, wParam, lParam);
  if (ErrCount(0, nullptr, nullptr) > 0 && IsWindow(dialog)) ErrShowOwned(dialog);
  if (message == WM_DESTROY) {
    // The slot is emptied only after the handler has returned, so DlgData still works while a
    // handler deals with WM_DESTROY.
    slot = DlgFindSlot(dialog);
    if (slot != nullptr) *slot = DialogSlot{};
  }
  return result;
}

BOOL ErrBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = static_cast<ErrBoxData*>(DlgData(dialog));
  switch (message) {
    case WM_INITDIALOG:
      if (data != nullptr) {
        SetWindowText(dialog, ErrBoxCaption(data->flags));
        SetDlgItemText(dialog, DLG_ERROR_TEXT, data->text);
      }
      return 1;
    // Every command closes the box with 1. The Help button first posts its request to the frame,
    // with the message id in the low word and the kind in the high word.
    case WM_COMMAND:
      if (wParam == DLG_ERROR_HELP && data != nullptr)
        PostMessage(App().frame, WM_TAV_HELP, 0, MAKELONG(data->messageId, HELP_KIND_ERROR));
      EndDialog(dialog, 1);
      return 1;
    case WM_TAV_HELPQUERY:
      if (data != nullptr && lParam != 0) {
        auto* req = reinterpret_cast<TavHelpRequest*>(lParam);
        req->context = data->messageId;
        req->kind = HELP_KIND_ERROR;
      }
      return 1;
    default:
      return 0;
  }
}

void DlgInstallErrorHooks() {
  // Only the address is handed over, so the table is static to outlive this call.
  static const ErrShowHooks hooks{LoadTextHook, RunBoxHook, MessageBoxHook, BeepHook, FrameHook};
  ErrSetShowHooks(&hooks);
}
