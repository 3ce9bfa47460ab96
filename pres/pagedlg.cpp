// The page dialogs and the layout preview control.
#include "pres/pagedlg.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/cmd.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/tavapp.h"
#include "app/tavcolmn.h"
#include "app/tavdlg.h"
#include "app/utils.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/pagecmd.h"

namespace {

constexpr uint16_t ERR_NAME_BLANK = 9397;
constexpr uint16_t ERR_NAME_NOT_UNIQUE = 9398;
constexpr uint16_t kPatternBitmap = 45;

// Works only for the New and Layout dialogs, which pass the presentation itself as dialog data.
// The Background dialog passes a BackgroundData instead, so this cast would be wrong there.
PresInst* PresOfDialog(HWND dialog) { return static_cast<PresInst*>(DlgData(dialog)); }

void NoLooksheet(char* out, int size) {
  LoadResStringCopy(APP_STRING_LIST, PAGEDLG_NO_LOOKSHEET, static_cast<uint16_t>(size - 1), out);
  // An empty string from the resources falls back to fixed English text, so the name field is not
  // left blank.
  if (out[0] == 0) std::snprintf(out, static_cast<size_t>(size), "%s", "No Looksheet");
}

// The chosen layout's name in the name field, or "No Looksheet".
void ShowChosenName(HWND dialog, PresInst* pres, int field) {
  char text[GPAGE_NAME_SIZE] = "";
  const int n = PageDlgChosenLayout(dialog);
  GPage* master = n > 0 ? GPageListNth(pres->masters, n) : nullptr;
  if (master)
    std::snprintf(text, sizeof text, "%s", master->name);
  else
    NoLooksheet(text, sizeof text);
  SetDlgItemText(dialog, field, text);
}

// The preview control keeps no layout number and asks the dialog for the choice each time it
// paints, so invalidating it is enough. The TRUE erases the background first; without it the old
// thumbnail would stay when no layout is chosen, because painting then draws only the frame.
void RepaintPreview(HWND dialog, int id) {
  if (HWND preview = GetDlgItem(dialog, id)) InvalidateRect(preview, nullptr, TRUE);
}

// Opens the list on the page's layout with the check box and name matching.
void OpenOnPage(HWND dialog, PresInst* pres, GPage* page, int nameField) {
  // The order matters: the list must have its rows before one can be selected, and the name is
  // worked out last because it is read back from the check box and the selection.
  PageDlgFillLayouts(dialog, pres);
  PageDlgSelectLayout(dialog, page);
  CheckDlgButton(dialog, PAGEDLG_USE_LAYOUT, page && page->master ? 1 : 0);
  ShowChosenName(dialog, pres, nameField);
}

}  // namespace

// ---------------------------------------------------------------------------

void PageDlgFillLayouts(HWND dialog, PresInst* pres) {
  HWND list = GetDlgItem(dialog, PAGEDLG_LAYOUTS);
  if (list == 0 || pres == nullptr) return;
  // Rows are added in master list order, so row i - 1 stands for layout number i. The other
  // functions here rely on that, so the list box must not sort its entries.
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  const int n = GPageListCount(pres->masters);
  for (int i = 1; i <= n; ++i)
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GPageListNth(pres->masters, i)->name));
}

void PageDlgSelectLayout(HWND dialog, GPage* page) {
  const int n = page ? PageLayoutNumber(page->pres, page) : 0;
  // Layout 3 selects row 2. A page without a layout still gets row 0 selected, which does no harm
  // because the check box decides whether the selection counts.
  SendDlgItemMessage(dialog, PAGEDLG_LAYOUTS, LB_SETCURSEL, n > 0 ? n - 1 : 0, 0);
}

// Returns 1 as soon as one page selected in the sorter has no layout, and 0 when the selection is
// empty or each page in it has one. The buffer has room for the whole shown list, so the selection
// is not cut short.
int PageSelectionHasFree(PresInst* pres) {
  if (pres == nullptr) return 0;
  std::vector<uint16_t> numbers(static_cast<size_t>(GPageListCount(pres->shownList)));
  const int k = PageSorterSelection(pres, numbers.data(), static_cast<int>(numbers.size()));
  for (int i = 0; i < k; ++i)
    if (GPage* p = GPageListNth(pres->shownList, numbers[static_cast<size_t>(i)]); p && p->master == nullptr) return 1;
  return 0;
}

// Gives the 1-based layout number, or 0 for none. A cleared check box wins over any selected row,
// and a list without a selection answers with a negative value that also becomes 0. With the box
// checked, row 2 gives layout 3.
int PageDlgChosenLayout(HWND dialog) {
  if (!IsDlgButtonChecked(dialog, PAGEDLG_USE_LAYOUT)) return 0;
  const LRESULT sel = SendDlgItemMessage(dialog, PAGEDLG_LAYOUTS, LB_GETCURSEL, 0, 0);
  return sel >= 0 ? static_cast<int>(sel) + 1 : 0;
}

// Centres a w by h picture in a cw by ch area, each axis on its own. A width of 120 in 200 gives x
// = 40; a width of 120 in 100 gives 0, so an oversized picture keeps its left or top edge visible
// and is cut at the other side.
POINT PageDlgPreviewOrigin(int cw, int ch, int w, int h) {
  return POINT{static_cast<int16_t>(w < cw ? (cw - w) / 2 : 0), static_cast<int16_t>(h < ch ? (ch - h) / 2 : 0)};
}

// ---------------------------------------------------------------------------
// Page New.

BOOL PageNewDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  PresInst* pres = PresOfDialog(dialog);
  switch (message) {
    case WM_INITDIALOG: {
      if (pres == nullptr) return TRUE;
      OpenOnPage(dialog, pres, pres->currentPage, PAGEDLG_NEW_NAME);
      char name[GPAGE_NAME_SIZE];
      PageMakeName(pres, pres->shownList, name);
      SendDlgItemMessage(dialog, PAGEDLG_NEW_TITLE, EM_LIMITTEXT, GPAGE_NAME_SIZE - 1, 0);
      SetDlgItemText(dialog, PAGEDLG_NEW_TITLE, name);
      // Selects the whole proposed name so that typing replaces it.
      SendDlgItemMessage(dialog, PAGEDLG_NEW_TITLE, EM_SETSEL, 0, -1);
      SetFocus(GetDlgItem(dialog, PAGEDLG_NEW_TITLE));
      // FALSE tells the dialog manager that the focus has been set here; TRUE would let it move
      // the focus to its own default control.
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // The control id comes from the low word of wParam and the notification code from the high
      // word of lParam. Any notification from the list refreshes the name and preview, while the
      // check box does so only on a click.
      if (id == PAGEDLG_LAYOUTS || (id == PAGEDLG_USE_LAYOUT && HIWORD(lParam) == BN_CLICKED)) {
        ShowChosenName(dialog, pres, PAGEDLG_NEW_NAME);
        RepaintPreview(dialog, PAGEDLG_NEW_PREVIEW);
        return TRUE;
      }
      if (id == IDOK && pres) {
        char name[GPAGE_NAME_SIZE] = "";
        GetDlgItemText(dialog, PAGEDLG_NEW_TITLE, name, GPAGE_NAME_SIZE);
        name[GPAGE_NAME_SIZE - 1] = 0;
        // Trimming comes before the tests, so a name of spaces counts as blank and trailing spaces
        // cannot make a duplicate look unique.
        StrTrimRight(name);
        const bool blank = name[0] == 0;
        if (blank || !PageNameIsUnique(pres, pres->shownList, name, nullptr, 0)) {
          if (blank)
            ErrPush(ERR_ERROR, ERR_NAME_BLANK);
          else
            ErrPush1(ERR_ERROR, ERR_NAME_NOT_UNIQUE, name);
          ErrShow();
          // The dialog stays open after an error, with the rejected name selected for retyping.
          HWND edit = GetDlgItem(dialog, PAGEDLG_NEW_TITLE);
          SetFocus(edit);
          SendMessage(edit, EM_SETSEL, 0, -1);
          return TRUE;
        }
        const int layout = PageDlgChosenLayout(dialog);
        CmdArgs args;
        // The layout number travels as two 16-bit halves, high half first: layout 3 gives w3 = 0
        // and w4 = 3.
        args.w3 = static_cast<uint16_t>(layout >> 16);
        args.w4 = static_cast<uint16_t>(layout);
        // The pointer refers to this handler's local buffer, so it is valid only until the handler
        // returns; whatever must outlive the command needs its own copy.
        args.object = name;
        EndDialog(dialog, 1);
        CmdExecuteWith(pres, CMD_PAGE_NEW, args);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

int PageNewDialog(PresInst* pres) {
  if (pres == nullptr) return 0;
  // A result of 1 means that OK was accepted and the command was issued, not that it succeeded,
  // since its outcome is not checked here.
  return DlgRun(PAGE_NEW_DIALOG, PageNewDlgProc, pres) == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Page Change Page Layout.

namespace {

// Picks the page whose layout the dialog opens on. In the sorter that is the lowest-numbered
// selected page, as the selection comes in ascending order and only one number is asked for. With
// nothing selected, or in another view, it is the current page.
GPage* LayoutDialogPage(PresInst* pres) {
  if (pres->viewMode == PRES_VIEW_SORTER) {
    uint16_t first = 0;
    if (PageSorterSelection(pres, &first, 1) == 1) return GPageListNth(pres->shownList, first);
  }
  return pres->currentPage;
}

}  // namespace

BOOL PageLayoutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  PresInst* pres = PresOfDialog(dialog);
  switch (message) {
    case WM_INITDIALOG:
      if (pres) OpenOnPage(dialog, pres, LayoutDialogPage(pres), PAGEDLG_LAYOUT_NAME);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(lParam);
      if (id == PAGEDLG_LAYOUTS && code == LBN_DBLCLK) {
        // A double-click means "use this layout", so the box is checked first; otherwise the
        // choice would read as 0. OK is posted rather than handled at once, so it runs after the
        // list has finished with its notification.
        CheckDlgButton(dialog, PAGEDLG_USE_LAYOUT, 1);
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
        return TRUE;
      }
      if ((id == PAGEDLG_LAYOUTS && code == LBN_SELCHANGE) || (id == PAGEDLG_USE_LAYOUT && code == BN_CLICKED)) {
        ShowChosenName(dialog, pres, PAGEDLG_LAYOUT_NAME);
        RepaintPreview(dialog, PAGEDLG_LAYOUT_PREVIEW);
        return TRUE;
      }
      if (id == IDOK && pres) {
        // The choice is read from the controls before the dialog is ended. A cleared check box
        // passes 0, which stands for no layout.
        const int layout = PageDlgChosenLayout(dialog);
        EndDialog(dialog, 1);
        PageCmdAssignLayout(pres, layout);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

int PageLayoutDialog(PresInst* pres) {
  if (pres == nullptr) return 0;
  return DlgRun(PAGE_LAYOUT_DIALOG, PageLayoutDlgProc, pres) == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Page Background.

namespace {

// State of one run of the Background dialog, held on the stack of PageBackgroundDialog. changed
// records that a colour or pattern control was touched, applied that the values have been written
// to pages since the last touch, and previewed that pages were written at all. The two popups
// belong to the dialog and are closed on each way out; result may be null.
struct BackgroundData {
  PresInst* pres;
  PageBackgroundResult* result;
  uint32_t colour1, colour2, pattern;
  HWND colours, patterns;
  int changed, previewed, applied;
};

// Also runs when setup fails halfway, so one or both handles may be 0 when they reach CMClose.
void DestroyMenus(BackgroundData* d) {
  CMClose(d->colours);
  CMClose(d->patterns);
  d->colours = d->patterns = 0;
}

uint32_t ValueOf(HWND dialog, int id) {
  // Keeps the low 16 bits of the reply and extends their sign: 5 stays 5, while 0xFFFF becomes
  // 0xFFFFFFFF.
  return static_cast<uint32_t>(static_cast<int16_t>(SendDlgItemMessage(dialog, id, CM_GETVALUE, 0, 0)));
}

// Writes the control values straight into the pages in scope, without running a table command, so
// no undo record is made here. The previewed flag in the result tells the caller that pages were
// touched, even if the user then cancels.
void Apply(HWND dialog, BackgroundData* d) {
  PresInst* pres = d->pres;
  d->previewed = d->applied = 1;
  if (d->result) d->result->previewed = 1;
  d->colour1 = ValueOf(dialog, PAGEDLG_COLOUR1);
  d->colour2 = ValueOf(dialog, PAGEDLG_COLOUR2);
  d->pattern = ValueOf(dialog, PAGEDLG_PATTERN);
  auto set = [&](GPage* p) {
    if (p == nullptr) return;
    PageSetBackground(p, d->colour1, d->colour2, d->pattern);
    // The page's bitmap was drawn with the old background, so it is dropped after the change.
    PageBmpDrop(p);
  };
  if (IsDlgButtonChecked(dialog, PAGEDLG_SCOPE_ALL)) {
    // This scope takes in both lists, pages and masters, whichever of them is shown.
    for (GPageList* list : {pres->pages, pres->masters})
      for (int i = 1; i <= GPageListCount(list); ++i) set(GPageListNth(list, i));
  } else if (pres->viewMode == PRES_VIEW_SORTER) {
    std::vector<uint16_t> numbers(static_cast<size_t>(GPageListCount(pres->shownList)));
    const int k = PageSorterSelection(pres, numbers.data(), static_cast<int>(numbers.size()));
    for (int i = 0; i < k; ++i) set(GPageListNth(pres->shownList, numbers[static_cast<size_t>(i)]));
  } else {
    set(pres->currentPage);
  }
  PresInvalidatePage(pres);
}

}  // namespace

BOOL PageBackgroundDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = static_cast<BackgroundData*>(DlgData(dialog));
  if (d == nullptr) return FALSE;
  PresInst* pres = d->pres;
  switch (message) {
    case WM_INITDIALOG: {
      d->changed = d->previewed = d->applied = 0;
      d->colours = CMPopup(dialog, CM_KIND_COLORS, pres->palColors, App().resources);
      // The fills popup is tried only if the colours popup was made. If either is missing, the
      // dialog closes with 0, the same result as Cancel.
      d->patterns = d->colours ? CMPopup(dialog, CM_KIND_FILLS, pres->palColors, App().resources) : 0;
      if (d->colours == 0 || d->patterns == 0) {
        DestroyMenus(d);
        EndDialog(dialog, 0);
        return TRUE;
      }
      GPage* page = pres->currentPage;
      const uint32_t c1 = page ? page->colour1 : GPAGE_DEFAULT_COLOUR;
      const uint32_t c2 = page ? page->colour2 : GPAGE_DEFAULT_COLOUR;
      const uint32_t pat = page ? page->pattern : GPAGE_DEFAULT_PATTERN;
      SendDlgItemMessage(dialog, PAGEDLG_COLOUR1, CM_SETVALUE, static_cast<WPARAM>(d->colours), c1);
      SendDlgItemMessage(dialog, PAGEDLG_COLOUR2, CM_SETVALUE, static_cast<WPARAM>(d->colours), c2);
      SendDlgItemMessage(dialog, PAGEDLG_PATTERN, CM_SETVALUE, static_cast<WPARAM>(d->patterns), pat);
      SendDlgItemMessage(dialog, PAGEDLG_PATTERN, CM_LOADFILLS, kPatternBitmap, 0);
      // Applying to pages alone is offered only if a page without a layout is there to take it: at
      // least one in the sorter's selection, or the current page in other views. Otherwise that
      // choice is disabled and the entire presentation is preselected.
      const bool free = pres->viewMode == PRES_VIEW_SORTER ? PageSelectionHasFree(pres) != 0
                                                          : page != nullptr && page->master == nullptr;
      if (free) {
        CheckRadioButton(dialog, PAGEDLG_SCOPE_ALL, PAGEDLG_SCOPE_PAGES, PAGEDLG_SCOPE_PAGES);
      } else {
        EnableWindow(GetDlgItem(dialog, PAGEDLG_SCOPE_PAGES), FALSE);
        EnableWindow(GetDlgItem(dialog, PAGEDLG_SCOPE_NOTE), FALSE);
        CheckRadioButton(dialog, PAGEDLG_SCOPE_ALL, PAGEDLG_SCOPE_PAGES, PAGEDLG_SCOPE_ALL);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case PAGEDLG_COLOUR1:
        case PAGEDLG_COLOUR2:
        case PAGEDLG_PATTERN:
          // Clearing applied makes a later OK write the new values even if older ones were
          // previewed.
          d->changed = 1;
          d->applied = 0;
          return TRUE;
        case PAGEDLG_SCOPE_ALL:
        case PAGEDLG_SCOPE_PAGES:
          CheckRadioButton(dialog, PAGEDLG_SCOPE_ALL, PAGEDLG_SCOPE_PAGES, id);
          return TRUE;
        case PAGEDLG_PREVIEW_BUTTON: Apply(dialog, d); return TRUE;
        case IDOK: {
          // For the pages scope, OK without touching a control writes nothing. Preview followed by
          // OK does not write again, but preview, another edit and then OK does.
          const bool all = IsDlgButtonChecked(dialog, PAGEDLG_SCOPE_ALL) != 0;
          // Entire presentation spreads the current page's background even unchanged.
          if (all ? !d->applied : (d->changed && !d->applied)) Apply(dialog, d);
          d->changed = 0;
          DestroyMenus(d);
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
          DestroyMenus(d);
          EndDialog(dialog, 0);
          return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

int PageBackgroundDialog(PresInst* pres, PageBackgroundResult* result) {
  if (pres == nullptr) return 0;
  // The dialog works on this local through a pointer, which holds because DlgRun returns only once
  // the dialog has ended.
  BackgroundData d{};
  d.pres = pres;
  d.result = result;
  return DlgRun(PAGE_BACKGROUND_DIALOG, PageBackgroundDlgProc, &d) == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The preview control.

LRESULT MASTERSAMPLEPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(window, message, wParam, lParam, Dbg().otherWindowLog);
  // The presentation is cached in the window's extra bytes at offset 0, so the window class must
  // reserve room for a pointer. While it is null, each message tries again to fetch it from the
  // parent, whose dialog data must be a PresInst; the control therefore cannot be placed on the
  // Background dialog.
  auto* pres = reinterpret_cast<PresInst*>(GetWindowLong(window, 0));
  if (pres == nullptr) {
    pres = static_cast<PresInst*>(DlgData(GetParent(window)));
    if (pres) SetWindowLong(window, 0, reinterpret_cast<LONG_PTR>(pres));
  }
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even without a presentation, because an update region left
      // unvalidated would bring WM_PAINT back endlessly.
      HDC dc = BeginPaint(window, &ps);
      RECT client{};
      GetClientRect(window, &client);
      if (pres == nullptr) {
        // An internal error that must not end the program in the middle of a dialog.
        DbgReport("pagedlg.c: Line %d", static_cast<int>(__LINE__));
      } else {
        const int n = PageDlgChosenLayout(GetParent(window));
        if (GPage* master = n > 0 ? GPageListNth(pres->masters, n) : nullptr) {
          const POINT at = PageDlgPreviewOrigin(client.right - client.left, client.bottom - client.top,
                                                pres->thumbWidth, pres->thumbHeight);
          PageBmpDraw(master, dc, at.x, at.y);
        }
      }
      // The frame is drawn last so that a thumbnail filling the control does not cover it.
      FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(window, &ps);
      return 0;
    }
    case WM_DESTROY: return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}
