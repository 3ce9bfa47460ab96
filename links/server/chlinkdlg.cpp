// The chart link dialogs: the list of a chart's data ranges with their links
// (edit links), where the Clipboard's link goes (paste link, and the data
// sheet's import), the whole-graph split of a block of cells into X labels,
// legend labels and series, and the Link Options dialogs on one chart.
#include "links/server/chlinkdlg.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/err.h"
#include "app/loadres.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "chart/model/chart.h"
#include "chart/model/chattr.h"
#include "chart/model/chlink.h"
#include "chart/model/datawin.h"
#include "links/server/fileview.h"
#include "links/server/tlmcmd.h"
#include "links/tlmlink.h"
#include "pres/pres.h"

namespace {

// Three of these ids do double duty. LoadText loads them as strings, and SlotCaption also compares
// a slot's caption number with kStrLetters, kStrXSeries and kStrYSeries to decide how the caption
// is built.
constexpr uint16_t kStrLetters = 8201, kStrXSeries = 8281, kStrYSeries = 8282;
constexpr uint16_t kStrImportTitle = 8412, kStrPasteTitle = 8413;
constexpr uint16_t kStrXFromRow = 8373, kStrXFromColumn = 8374, kStrLegendFromRow = 8375,
                   kStrLegendFromColumn = 8376;
// Range codes of the whole-graph links.
constexpr int kCodeLegend = 2, kCodeXLabels = 8, kCodeFirstSeries = 12, kWholeSeries = 26;
// One stop for each of the three tabs in RowLine's edit format. EditProc passes the count 3 as a
// literal, so the array, the format and that number change together.
constexpr int kEditTabStops[3] = {78, 136, 215};
constexpr int kDestTabStops[1] = {78};
// An edit line is at most 22 + 14 + 12 + 10 characters and three tabs, 61 in all. A destination
// line grows with the link text, because %-85s sets a least width and no greatest one, and is cut
// at 399 characters.
constexpr int kLine = 400;  // a list line: the caption and a whole link text

// Answers 0 for a chart without a context. The link manager keeps links by this window, so links
// are made, walked and updated with the same handle.
HWND OwnerOf(const ChartRecord* chart) { return chart && chart->context ? chart->context->presWindow : 0; }

// A null text becomes the empty one, and a long text is cut to fit with its NUL. The default size
// suits only buffers of CH_LINK_TEXT bytes; a smaller buffer must pass its own size, as
// SlotCaption does.
void Copy(char* out, const char* text, size_t size = CH_LINK_TEXT) { std::snprintf(out, size, "%s", text ? text : ""); }

// Empties the buffer before loading, so callers can use it as text even when there are no
// resources or the string is not found.
void LoadText(uint16_t id, char* out, int size) {
  out[0] = 0;
  if (App().resources) LoadString(App().resources, id, out, size);
}

// The letter of a subclass in the series letters (1 = A), or the empty text.
void SeriesLetter(int subclass, char* out) {
  char letters[40];
  LoadText(kStrLetters, letters, sizeof letters);
  out[0] = 0;
  // Subclass 1 takes letters[0]. Zero, negative numbers and numbers past the end of the loaded
  // string leave the empty text set above; out needs room for two characters.
  if (subclass >= 1 && subclass <= static_cast<int>(std::strlen(letters))) {
    out[0] = letters[subclass - 1];
    out[1] = 0;
  }
}

// The row caption of a slot: the series letter, "X %s" / "Y %s" with the
// letter, or the caption string itself.
void SlotCaption(const ChTextSlot& slot, char* out, int size) {
  out[0] = 0;
  if (slot.caption <= 0) return;
  char letter[2];
  if (slot.caption == kStrLetters) {
    SeriesLetter(slot.subclass, letter);
    Copy(out, letter, static_cast<size_t>(size));
  } else if (slot.caption == kStrXSeries || slot.caption == kStrYSeries) {
    // Subclasses above 30 share the letters of the first ones: 31 becomes 1 and shows the first
    // letter, 32 the second.
    SeriesLetter(slot.subclass > 30 ? slot.subclass - 30 : slot.subclass, letter);
    char format[40];
    LoadText(static_cast<uint16_t>(slot.caption), format, sizeof format);
    // Should the format string not load, the caption is the bare letter.
    std::snprintf(out, static_cast<size_t>(size), format[0] ? format : "%s", letter);
  } else {
    LoadText(static_cast<uint16_t>(slot.caption), out, size);
  }
}

// One list line: caption, application, topic and item in the edit dialog;
// caption and link text in the destination dialog.
void RowLine(const ChLinkSlotEntry& e, bool edit, char* out) {
  char caption[80];
  SlotCaption(e.slot, caption, sizeof caption);
  // The edit columns are both padded and cut, so a 30-character application shows its first 14 and
  // cannot push the later columns out of line. The entry itself keeps the full text.
  if (edit)
    std::snprintf(out, kLine, "%-22.22s\t%-14.14s\t%-12.12s\t%-10.10s", caption, e.application, e.topic, e.item);
  else
    std::snprintf(out, kLine, "%-22s\t%-85s", caption, e.text);
}

// The chart's data ranges, each with its present link; -1 without memory.
int FillSlots(ChLinkDialogState* st, bool parts) {
  const int count = ChTextSlotCount(st->chart);
  st->slotCount = static_cast<int16_t>(count);
  // Row i of the list, entry i here and slot i of the chart are the same thing throughout both
  // dialogs. The trailing () zeroes the entries, so a slot without a link has empty texts and a
  // null link. At least one entry is allocated because ShowFields reads the selected one without
  // checking the count.
  st->slots = new (std::nothrow) ChLinkSlotEntry[count > 0 ? count : 1]();
  if (st->slots == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    ChLinkSlotEntry& e = st->slots[i];
    ChTextSlotDescribe(st->chart, i, &e.slot);
    e.link = ChLinkFindLink(st->chart, &e.slot);
    if (e.link == nullptr) continue;
    TlmQueryString(e.link, 1, e.text, CH_LINK_TEXT);
    // Only the edit dialog shows application, topic and item apart; the destination dialog needs
    // just the whole text.
    if (!parts) continue;
    TlmQueryString(e.link, 2, e.application, CH_LINK_TEXT);
    TlmQueryString(e.link, 3, e.topic, CH_LINK_TEXT);
    TlmQueryString(e.link, 4, e.item, CH_LINK_TEXT);
  }
  return 0;
}

// The row of the data sheet's cursor cell, row 0 when the sheet is not open or
// no range holds the cell.
int16_t InitialRow(const ChLinkDialogState* st) {
  const DataSheetState* sheet = DataWinStateOfChart(st->chart);
  // The cursor cell counts only if the sheet shows this very chart and its window is open.
  if (sheet == nullptr || sheet->chart != st->chart || sheet->mainWindow == 0) return 0;
  int cls = 0, subclass = 0, item = 0;
  if (!DataWinSelectionAddress(sheet->mainWindow, &cls, &subclass, &item)) return 0;
  // The sheet names a series cell by the subclass before it (the base of a run
  // over subclasses); the series' own range is the next subclass.
  if (cls == CH_CLASS_SERIES) ++subclass;
  for (int i = 0; i < st->slotCount; ++i) {
    const ChTextSlot& s = st->slots[i].slot;
    if (s.cls != cls) continue;
    // Legend ranges are told apart by item, all others by subclass. With the step above, a cursor
    // reported as series subclass 2 selects the slot of subclass 3.
    if (cls == CH_CLASS_LEGEND ? s.item == item : s.subclass == subclass) return static_cast<int16_t>(i);
  }
  return 0;
}

// Lines are added in slot order, which keeps list index and slot index equal as long as the list
// box does not sort. LB_SETCURSEL sends no LBN_SELCHANGE, so filling the list does not run the
// row-change code in EditProc.
void FillList(HWND dialog, int id, const ChLinkDialogState* st, bool edit) {
  HWND list = GetDlgItem(dialog, id);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  char line[kLine];
  for (int i = 0; i < st->slotCount; ++i) {
    RowLine(st->slots[i], edit, line);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(st->selected), 0);
}

// A list box has no message that changes a line's text, so the line is deleted and inserted again
// at the same index. Deleting can drop the selection; it is set back from st->selected, which need
// not be the rewritten row.
void RewriteRow(HWND dialog, const ChLinkDialogState* st, int row, bool edit) {
  HWND list = GetDlgItem(dialog, edit ? CH_LE_LIST : CH_LD_LIST);
  char line[kLine];
  RowLine(st->slots[row], edit, line);
  SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
  SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(line));
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(st->selected), 0);
}

// A row takes a new link text: marked changed when the text differs, and
// always in an import that keeps no links (the data is fetched once again).
bool ChangeRow(HWND dialog, ChLinkDialogState* st, int row, bool edit, const char* text, const char* application,
               const char* topic, const char* item) {
  ChLinkSlotEntry& e = st->slots[row];
  if (std::strcmp(text, e.text) == 0 && !(st->import && !st->linkData)) return false;
  // This mark is what Apply looks for. Until the dialog closes with OK, only the entry and its
  // list line change, not the chart's link.
  e.changed = 1;
  // The row's text no longer describes the live link, so its server cannot be opened from here.
  // When the user moves to another row, ShowFields runs afterwards and sets the button for that
  // row.
  if (edit) EnableWindow(GetDlgItem(dialog, CH_LE_OPEN), FALSE);
  Copy(e.text, text);
  Copy(e.application, application);
  Copy(e.topic, topic);
  Copy(e.item, item);
  RewriteRow(dialog, st, row, edit);
  return true;
}

// The edit fields applied to a row.
bool RowFromFields(HWND dialog, ChLinkDialogState* st, int row) {
  // The row is a parameter because, on a change of selection, the fields still hold the old row's
  // text while st->selected already names the new one.
  if (row < 0 || row >= st->slotCount) return false;
  char application[CH_LINK_TEXT] = "", topic[CH_LINK_TEXT] = "", item[CH_LINK_TEXT] = "", text[CH_LINK_TEXT] = "";
  GetDlgItemText(dialog, CH_LE_APPLICATION, application, CH_LINK_TEXT);
  GetDlgItemText(dialog, CH_LE_TOPIC, topic, CH_LINK_TEXT);
  GetDlgItemText(dialog, CH_LE_ITEM, item, CH_LINK_TEXT);
  if (TlmFormatLinkString(application, topic, item, text, CH_LINK_TEXT) != 0) return false;  // too long: reported
  return ChangeRow(dialog, st, row, true, text, application, topic, item);
}

// With a null title, MessageBox shows its standard error caption.
void NoLinkBox(HWND owner) { MessageBox(owner, "No link on clipboard!", nullptr, MB_OK | MB_ICONEXCLAMATION); }

// The Clipboard's link text and its parts; false (with the box) when there is none.
bool ClipboardLink(HWND owner, char* text, char* application, char* topic, char* item) {
  const int before = ErrCount(0, nullptr, nullptr);
  const bool found = TlmGetClipboardLink(owner, 1, text, CH_LINK_TEXT) == 0;
  // A null application means that only the whole text is wanted. When it is given, topic and item
  // must be given too, since all three are filled together.
  if (found && application) {
    TlmGetClipboardLink(owner, 2, application, CH_LINK_TEXT);
    TlmGetClipboardLink(owner, 3, topic, CH_LINK_TEXT);
    TlmGetClipboardLink(owner, 4, item, CH_LINK_TEXT);
  }
  // The box says it; the error stack need not say it again.
  ErrDropNewerThan(before);
  if (!found) NoLinkBox(owner);
  return found;
}

// Copies the Clipboard's link into the entry without making a link yet. It answers false both when
// there is no link and when the row already had that text, so EditProc refreshes its fields only
// after a real change.
bool RowFromClipboard(HWND dialog, ChLinkDialogState* st, int row, bool edit) {
  if (row < 0 || row >= st->slotCount) return false;
  char text[CH_LINK_TEXT] = "", application[CH_LINK_TEXT] = "", topic[CH_LINK_TEXT] = "", item[CH_LINK_TEXT] = "";
  if (!ClipboardLink(OwnerOf(st->chart), text, application, topic, item)) return false;
  return ChangeRow(dialog, st, row, edit, text, application, topic, item);
}

// The slot's link becomes the text: the present link is replaced (its context
// kept), or a new one made; an empty text ends the present link. A text the
// link manager refuses leaves the present link as it was.
void SetSlotLink(const ChLinkDialogState* st, const ChTextSlot& slot, const char* text) {
  ChartRecord* chart = st->chart;
  const HWND owner = OwnerOf(chart);
  TlmLink* present = ChLinkFindLink(chart, &slot);
  ChLinkContext* context = present ? ChLinkContextOf(chart, present) : nullptr;
  // There is no link to end and no text to make one from.
  if (present == nullptr && (text == nullptr || text[0] == 0)) return;
  const bool fresh = context == nullptr;
  // The context is overwritten below before the outcome is known; this copy lets a refused
  // replacement put the old values back.
  const ChLinkContext before = fresh ? ChLinkContext{} : *context;
  if (fresh) context = ChLinkNewContext(chart, &slot, CH_LINK_KEEP);
  if (context == nullptr) return;
  context->owner = owner;
  context->chart = chart;
  context->slot = slot;
  // A pasted link is kept. An import is kept only with the link data box checked; otherwise the
  // context is marked CH_LINK_IMPORT.
  context->oneShot = (!st->import || st->linkData) ? CH_LINK_KEEP : CH_LINK_IMPORT;
  // The ended link must not call back into the context the new link takes over.
  if (present) TlmSetClientContext(present, nullptr);
  // There are three outcomes. A new pointer is the new link, the old pointer means the replacement
  // was refused, and null means that no link is left, as after an empty text.
  TlmLink* made = TlmReplaceLink(present, text, owner, TLM_FORMAT_CELLS, ChLinkCallback, context);
  if (made != nullptr && made == present) {
    // Not made: the present link stays as it was.
    *context = before;
    // The client context was cleared before the call, so the surviving link needs it back to reach
    // its slot again.
    TlmSetClientContext(present, context);
    return;
  }
  // No link refers to the context any more, whether it was fresh or taken from the ended link, so
  // it is freed here.
  if (made == nullptr) {
    ChLinkFreeContext(context);
    return;
  }
  context->link = made;
}

// ---- Whole graph

// Sets the link of the slot of a range code to the Clipboard's link limited to
// the sub-range; false when that text cannot be built.
bool SetCodeLink(const ChLinkDialogState* st, int code, const char* clipText, const DataFileRange& part) {
  ChTextSlot slot{};
  int level = 0;
  // Only the slot is used; the level is asked for because the call returns both.
  ChTextSlotByCode(st->chart, code, &slot, &level);
  char text[CH_LINK_TEXT];
  const int before = ErrCount(0, nullptr, nullptr);
  if (TlmCanonicalLink(clipText, &part, text, CH_LINK_TEXT) != 0) {
    ErrDropNewerThan(before);
    return false;
  }
  // The outcome of SetSlotLink is not reported: true means that the text was built, not that the
  // link manager accepted it.
  SetSlotLink(st, slot, text);
  return true;
}

// Reads the Clipboard again after the dialog has closed and, with no link there, does nothing and
// shows no box. For A1:D4 taken by rows with both labels on, the X labels come from B1:D1, the
// legend from A2:A4 and the series from B2:D2, B3:D3 and B4:D4; the fourth series finds no row and
// ends the loop.
void WholeGraphLinks(const ChLinkDialogState* st) {
  char text[CH_LINK_TEXT];
  const int before = ErrCount(0, nullptr, nullptr);
  const bool found = TlmGetClipboardLink(OwnerOf(st->chart), 1, text, CH_LINK_TEXT) == 0;
  ErrDropNewerThan(before);
  DataFileRange range{};
  if (!found || TlmLinkRange(text, &range) != 0) return;
  DataFileRange part{};
  // An unchecked label choice leaves that slot's present link as it is.
  if (st->xLabels && ChLinkSubRange(st, &range, 'X', 0, &part)) SetCodeLink(st, kCodeXLabels, text, part);
  if (st->legendLabels && ChLinkSubRange(st, &range, 'L', 0, &part)) SetCodeLink(st, kCodeLegend, text, part);
  // Slots of series beyond the end of the block are not visited, so links they already have stay.
  for (int k = 0; k < kWholeSeries; ++k) {
    if (!ChLinkSubRange(st, &range, 'S', k, &part)) break;
    if (!SetCodeLink(st, kCodeFirstSeries + k, text, part)) break;
  }
}

// Runs only after OK and while the entries still exist. All links are set first, then the owner is
// updated once.
void Apply(const ChLinkDialogState* st) {
  if (st->import && st->destination == CH_DEST_CLIPBOARD) return;  // the user pastes the data in the sheet
  if (st->destination == CH_DEST_WHOLE) {
    WholeGraphLinks(st);
  } else {
    for (int i = 0; i < st->slotCount; ++i)
      if (st->slots[i].changed) SetSlotLink(st, st->slots[i].slot, st->slots[i].text);
  }
  TlmUpdateOwner(OwnerOf(st->chart));
}

// ---- Edit dialog

ChLinkDialogState* State(HWND dialog) { return static_cast<ChLinkDialogState*>(DlgData(dialog)); }

void ShowFields(HWND dialog, const ChLinkDialogState* st) {
  const ChLinkSlotEntry& e = st->slots[st->selected];
  SetDlgItemText(dialog, CH_LE_APPLICATION, e.application);
  SetDlgItemText(dialog, CH_LE_TOPIC, e.topic);
  SetDlgItemText(dialog, CH_LE_ITEM, e.item);
  // Opening the server makes sense only while the row still stands for its live link: it has one,
  // and its text has not been edited.
  EnableWindow(GetDlgItem(dialog, CH_LE_OPEN), e.link && !e.changed ? TRUE : FALSE);
}

void DeleteRowLink(HWND dialog, ChLinkDialogState* st) {
  ChLinkSlotEntry& e = st->slots[st->selected];
  if (e.link) {
    // The link ends now, whatever becomes of the dialog.
    if (TlmIsLink(e.link)) {
      ChLinkContext* context = ChLinkContextOf(st->chart, e.link);
      // Detaching the context before ending the link keeps a callback during termination from
      // reaching memory that is about to be freed. Since this happens at once, Cancel does not
      // bring the link back.
      TlmSetClientContext(e.link, nullptr);
      TlmTerminateLink(e.link);
      ChLinkFreeContext(context);
    }
    e.link = nullptr;
  }
  // e.text keeps the old link text on purpose of the comparison in ChangeRow, which must see a
  // difference to mark the row and rewrite its line. ShowFields comes first because RowFromFields
  // reads the dialog's controls, not the entry.
  e.application[0] = e.topic[0] = e.item[0] = 0;
  ShowFields(dialog, st);
  RowFromFields(dialog, st, st->selected);
}

void ImportForRow(HWND dialog, ChLinkDialogState* st) {
  // Takes over what was typed, so the viewer gets the current topic and item. If the parts make
  // too long a text, the entry keeps its former ones.
  RowFromFields(dialog, st, st->selected);
  const ChLinkSlotEntry& e = st->slots[st->selected];
  // The row's own file is shown only if the row has a link and its application names a data-file
  // driver; otherwise the viewer opens without a file.
  if (e.link && DataFileIsDriverName(e.application))
    FVShowFile(e.topic, e.item);
  else
    FVShow(App().frame);
}

BOOL EditProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ChLinkDialogState* st = State(dialog);
  // Messages that arrive before the state is attached to the window get the default handling.
  if (st == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      HWND list = GetDlgItem(dialog, CH_LE_LIST);
      SendMessage(list, LB_SETTABSTOPS, 3, reinterpret_cast<LPARAM>(kEditTabStops));
      FillList(dialog, CH_LE_LIST, st, true);
      ShowFields(dialog, st);
      SetFocus(list);
      // FALSE tells the dialog manager that the focus has been set here and must not be moved to
      // the first control.
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case CH_LE_LIST:
          // The notification code sits in the high word of lParam, as in 16-bit Windows messages.
          if (HIWORD(lParam) == LBN_SELCHANGE) {
            const int row = static_cast<int>(SendMessage(GetDlgItem(dialog, CH_LE_LIST), LB_GETCURSEL, 0, 0));
            if (row < 0 || row >= st->slotCount || row == st->selected) return TRUE;
            const int16_t previous = st->selected;
            // The selection must move before the old row is stored: RewriteRow selects
            // st->selected again and would otherwise throw the user back to the row just left.
            st->selected = static_cast<int16_t>(row);
            RowFromFields(dialog, st, previous);
            ShowFields(dialog, st);
          }
          return TRUE;
        case CH_LE_DELETE: DeleteRowLink(dialog, st); return TRUE;
        case CH_LE_OPEN: {
          TlmLink* link = st->slots[st->selected].link;
          // The link may have ended while the dialog was open, so the stored pointer is checked
          // before use.
          if (link && TlmIsLink(link)) TlmActivateServer(link);
          return TRUE;
        }
        case CH_LE_IMPORT: ImportForRow(dialog, st); return TRUE;
        case CH_LE_PASTE:
          if (RowFromClipboard(dialog, st, st->selected, true)) ShowFields(dialog, st);
          return TRUE;
        case IDOK:
          // Typed text reaches its entry only on a row change, an import or OK, so the row being
          // edited is collected here. EndDialog's 0 makes ChLinkCommand apply the changes; 1 drops
          // them.
          RowFromFields(dialog, st, st->selected);
          EndDialog(dialog, 0);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, 1); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// ---- Destination dialog

void ShowDestination(HWND dialog, int destination) {
  // The loop relies on the whole-graph controls having consecutive ids from CH_LD_OPTIONS to
  // CH_LD_PICTURE, with no other control's id among them.
  for (int id = CH_LD_OPTIONS; id <= CH_LD_PICTURE; ++id)
    ShowWindow(GetDlgItem(dialog, id), destination == CH_DEST_WHOLE ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, CH_LD_LIST), destination == CH_DEST_PART ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, CH_LD_HELP), destination == CH_DEST_CLIPBOARD ? SW_SHOW : SW_HIDE);
}

void ShowLabelChoices(HWND dialog, const ChLinkDialogState* st) {
  char text[80];
  // The two captions are opposites: by rows, the X labels come from a row and the legend from a
  // column. The picture is invalidated so that WM_DRAWITEM draws it anew for the present choices.
  LoadText(st->rowwise ? kStrXFromRow : kStrXFromColumn, text, sizeof text);
  SetDlgItemText(dialog, CH_LD_XLABELS, text);
  LoadText(st->rowwise ? kStrLegendFromColumn : kStrLegendFromRow, text, sizeof text);
  SetDlgItemText(dialog, CH_LD_LEGEND, text);
  InvalidateRect(GetDlgItem(dialog, CH_LD_PICTURE), nullptr, TRUE);
}

void DrawPicture(const ChLinkDialogState* st, const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  const RECT rc = item->rcItem;
  HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
  // The ground is painted before the bitmap is loaded, so the area is filled even when there is no
  // bitmap.
  FillRect(dc, &rc, grey);
  DeleteObject(grey);
  HBITMAP bitmap = LoadResBitmap(App().resources, ChLinkPictureBitmap(st->rowwise, st->xLabels, st->legendLabels));
  if (bitmap == 0) return;
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  // Centres the bitmap in the control.
  const int x = rc.left + (rc.right - rc.left - bm.bmWidth) / 2, y = rc.top + (rc.bottom - rc.top - bm.bmHeight) / 2;
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  // A bitmap must be selected out of its device context before it can be deleted, hence the order
  // of these three calls.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
}

BOOL DestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ChLinkDialogState* st = State(dialog);
  if (st == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      char title[80];
      LoadText(st->import ? kStrImportTitle : kStrPasteTitle, title, sizeof title);
      SetWindowText(dialog, title);
      // A paste always makes kept links in the chart, so the Clipboard destination and the link
      // data choice are offered only for an import.
      if (!st->import) {
        ShowWindow(GetDlgItem(dialog, CH_LD_CLIPBOARD), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, CH_LD_LINK_DATA), SW_HIDE);
      }
      HWND list = GetDlgItem(dialog, CH_LD_LIST);
      SendMessage(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(kDestTabStops));
      FillList(dialog, CH_LD_LIST, st, false);
      // Set by ChLinkRangeDefaults before the dialog runs. It stays 0 for a single row or column
      // and for a link text without a range, and then only a single part can be chosen.
      if (st->wholePossible) {
        st->destination = CH_DEST_WHOLE;
        CheckRadioButton(dialog, CH_LD_WHOLE, CH_LD_CLIPBOARD, CH_LD_WHOLE);
        CheckRadioButton(dialog, CH_LD_ROWWISE, CH_LD_COLUMNWISE, st->rowwise ? CH_LD_ROWWISE : CH_LD_COLUMNWISE);
        CheckDlgButton(dialog, CH_LD_XLABELS, st->xLabels ? 1 : 0);
        CheckDlgButton(dialog, CH_LD_LEGEND, st->legendLabels ? 1 : 0);
        ShowLabelChoices(dialog, st);
      } else {
        st->destination = CH_DEST_PART;
        EnableWindow(GetDlgItem(dialog, CH_LD_WHOLE), FALSE);
        CheckRadioButton(dialog, CH_LD_WHOLE, CH_LD_CLIPBOARD, CH_LD_PART);
      }
      ShowDestination(dialog, st->destination);
      // An import starts without kept links; the user has to check the box to get them.
      st->linkData = 0;
      CheckDlgButton(dialog, CH_LD_LINK_DATA, 0);
      SetFocus(st->destination == CH_DEST_PART ? list : GetDlgItem(dialog, CH_LD_WHOLE));
      return FALSE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item == nullptr || item->CtlID != CH_LD_PICTURE) return FALSE;
      DrawPicture(st, item);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case CH_LD_WHOLE:
        case CH_LD_PART:
        case CH_LD_CLIPBOARD:
          // Turns the button id into a destination by its distance from CH_LD_WHOLE, so the three
          // ids and the CH_DEST values must be consecutive and in the same order.
          st->destination = static_cast<int16_t>(id - CH_LD_WHOLE + CH_DEST_WHOLE);
          CheckRadioButton(dialog, CH_LD_WHOLE, CH_LD_CLIPBOARD, id);
          ShowDestination(dialog, st->destination);
          // With the Clipboard as destination Apply sets no links, so there is nothing to keep.
          EnableWindow(GetDlgItem(dialog, CH_LD_LINK_DATA), st->destination != CH_DEST_CLIPBOARD ? TRUE : FALSE);
          return TRUE;
        case CH_LD_LINK_DATA: st->linkData = IsDlgButtonChecked(dialog, CH_LD_LINK_DATA) ? 1 : 0; return TRUE;
        case CH_LD_ROWWISE:
        case CH_LD_COLUMNWISE:
        case CH_LD_XLABELS:
        case CH_LD_LEGEND:
          // The radio pair is set first, because the lines below read all choices back from the
          // controls.
          if (id == CH_LD_ROWWISE || id == CH_LD_COLUMNWISE) CheckRadioButton(dialog, CH_LD_ROWWISE, CH_LD_COLUMNWISE, id);
          st->rowwise = IsDlgButtonChecked(dialog, CH_LD_ROWWISE) ? 1 : 0;
          st->xLabels = IsDlgButtonChecked(dialog, CH_LD_XLABELS) ? 1 : 0;
          st->legendLabels = IsDlgButtonChecked(dialog, CH_LD_LEGEND) ? 1 : 0;
          ShowLabelChoices(dialog, st);
          return TRUE;
        case CH_LD_LIST:
          // A double-click on a row acts as OK; other list notifications need no work, since the
          // selection is read when the dialog closes.
          if (HIWORD(lParam) != LBN_DBLCLK) return TRUE;
          [[fallthrough]];
        case IDOK: {
          const int row = static_cast<int>(SendMessage(GetDlgItem(dialog, CH_LD_LIST), LB_GETCURSEL, 0, 0));
          if (row >= 0 && row < st->slotCount) st->selected = static_cast<int16_t>(row);
          // The row is filled whatever the destination is. Apply looks at the destination first
          // and ignores the rows for a whole graph.
          RowFromClipboard(dialog, st, st->selected, false);
          EndDialog(dialog, 0);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 1); return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

// ---- Link Options on one chart

int ChartLinkOptions(ChartRecord* chart, int command) {
  const HWND owner = OwnerOf(chart);
  int16_t selected = 1;  // the chart is the selection
  int16_t automatic = 1;
  // The mode dialog starts from the state of the first link that belongs to this chart, or from
  // automatic if the chart has none. Links of the same owner window without a context in this
  // chart are passed over.
  for (TlmLink* l = TlmNextLink(owner, nullptr); l; l = TlmNextLink(owner, l))
    if (ChLinkContextOf(chart, l)) {
      automatic = (TlmQueryStatus(l) & TLM_AUTOMATIC) ? 1 : 0;
      break;
    }
  int result = 0;
  int action = CH_LINK_TERMINATE;
  switch (command) {
    case CH_LINK_CMD_DELETE: result = TlmDeleteDialog(owner, &selected); break;
    case CH_LINK_CMD_UPDATE:
      action = CH_LINK_UPDATE;
      result = TlmUpdateDialog(owner, &selected);
      break;
    default:
      action = CH_LINK_MODE;
      result = TlmModeDialog(owner, &selected, &automatic);
      break;
  }
  // A non-zero answer from the dialog goes back to the caller before any link is touched.
  if (result != 0) return result;
  // The dialog may clear the flag, and the action then goes to the links of the whole presentation
  // instead of this chart.
  if (selected) {
    ChLinkApply(chart, action, automatic);
    if (action != CH_LINK_TERMINATE) TlmUpdateOwner(owner);
  } else if (PresInst* pres = PresFromWindow(owner)) {
    CmdLinkApplyAll(pres, action, automatic);
  }
  return 0;
}

}  // namespace

// Delete, update and mode go to the Link Options dialogs. Paste and edit build the entries, run
// their dialog on them, and apply the changes only after OK. The answer is -1 without a chart,
// memory or a Clipboard link to paste, 0 on success or for an unknown command, and non-zero when
// the dialog was not confirmed.
int ChLinkCommand(ChartRecord* chart, int command, int import) {
  if (chart == nullptr) return -1;
  if (command == CH_LINK_CMD_DELETE || command == CH_LINK_CMD_UPDATE || command == CH_LINK_CMD_MODE)
    return ChartLinkOptions(chart, command);
  if (command != CH_LINK_CMD_PASTE && command != CH_LINK_CMD_EDIT) return 0;
  const HWND owner = OwnerOf(chart);
  char text[CH_LINK_TEXT] = "";
  if (command == CH_LINK_CMD_PASTE && !ClipboardLink(owner, text, nullptr, nullptr, nullptr)) return -1;
  ChLinkDialogState st{};
  st.chart = chart;
  st.import = static_cast<int16_t>(import ? 1 : 0);
  if (FillSlots(&st, command == CH_LINK_CMD_EDIT) != 0) return -1;
  // Needs the entries, because it looks the cursor cell up among their slots.
  st.selected = InitialRow(&st);
  int result = 0;
  if (command == CH_LINK_CMD_PASTE) {
    DataFileRange range{};
    // The defaults must be in place before the dialog starts, as DestProc sets its buttons from
    // them.
    if (TlmLinkRange(text, &range) == 0) ChLinkRangeDefaults(&st, &range);
    result = DlgRunOwned(CH_LINK_DEST_DIALOG, DestProc, &st, owner) == 0 ? 0 : 1;
  } else {
    result = DlgRunOwned(CH_LINK_EDIT_DIALOG, EditProc, &st, owner) == 0 ? 0 : 1;
  }
  // Apply reads the entries, so they are deleted only after it.
  if (result == 0) Apply(&st);
  delete[] st.slots;
  return result;
}

void ChLinkRangeDefaults(ChLinkDialogState* st, const DataFileRange* r) {
  st->rowwise = 1;
  st->xLabels = 0;
  st->legendLabels = 0;
  // A block over several sheets gets no label defaults, and its row and column counts are not
  // looked at.
  if (r->firstSheet != r->lastSheet) {
    st->wholePossible = 1;
    return;
  }
  const int rows = r->lastRow - r->firstRow + 1, columns = r->lastColumn - r->firstColumn + 1;
  st->wholePossible = rows > 1 && columns > 1 ? 1 : 0;
  // Series run along the longer side, and a square block stays by rows. Four rows by three columns
  // go by columns with both labels on; two rows by five columns go by rows with the legend on and
  // no X labels. A label line is taken only where at least two lines are left for data.
  if (rows > columns) st->rowwise = 0;
  if (st->rowwise) {
    st->xLabels = rows >= 3 ? 1 : 0;
    st->legendLabels = columns >= 3 ? 1 : 0;
  } else {
    st->legendLabels = rows >= 3 ? 1 : 0;
    st->xLabels = columns >= 3 ? 1 : 0;
  }
}

int ChLinkSubRange(const ChLinkDialogState* st, const DataFileRange* r, char kind, int series, DataFileRange* out) {
  DataFileRange p = *r;
  // Only the first sheet of a block is used.
  p.lastSheet = p.firstSheet;
  const int skipX = st->xLabels ? 1 : 0, skipLegend = st->legendLabels ? 1 : 0;
  // Rowwise the X labels are the first row and the legend labels the first
  // column; columnwise the other way round.
  auto firstOnlyRow = [&](int from) {
    p.lastRow = p.firstRow;
    p.firstColumn = static_cast<uint16_t>(p.firstColumn + from);
  };
  auto firstOnlyColumn = [&](int from) {
    p.lastColumn = p.firstColumn;
    p.firstRow = static_cast<uint16_t>(p.firstRow + from);
  };
  switch (kind) {
    case 'X': st->rowwise ? firstOnlyRow(skipLegend) : firstOnlyColumn(skipLegend); break;
    case 'L': st->rowwise ? firstOnlyColumn(skipX) : firstOnlyRow(skipX); break;
    case 'S': {
      // Series are counted after the X label line. For A1:C4 by columns with both labels on,
      // series 0 is B2:B4, series 1 is C2:C4 and series 2 falls past column C and answers 0; the X
      // labels are A2:A4 and the legend is B1:C1.
      const int at = series + skipX;
      if (st->rowwise) {
        // Compared as int before the cast, so a position past the range is caught before it is
        // narrowed to 16 bits.
        if (r->firstRow + at > r->lastRow) return 0;
        p.firstRow = p.lastRow = static_cast<uint16_t>(r->firstRow + at);
        p.firstColumn = static_cast<uint16_t>(p.firstColumn + skipLegend);
      } else {
        if (r->firstColumn + at > r->lastColumn) return 0;
        p.firstColumn = p.lastColumn = static_cast<uint16_t>(r->firstColumn + at);
        p.firstRow = static_cast<uint16_t>(p.firstRow + skipLegend);
      }
      break;
    }
    default: return 0;
  }
  // A label row or column that leaves no cells names nothing.
  if (p.firstColumn > p.lastColumn || p.firstRow > p.lastRow) return 0;
  *out = p;
  // *out is written only on success; a 0 answer leaves it untouched.
  return 1;
}

uint16_t ChLinkPictureBitmap(int rowwise, int xLabels, int legendLabels) {
  // The bitmaps are numbered in two runs of four, 675-678 by columns and 679-682 by rows. By rows
  // with both labels gives 679 + 1 + 2 = 682.
  return static_cast<uint16_t>((rowwise ? 679 : 675) + (xLabels ? 1 : 0) + (legendLabels ? 2 : 0));
}

// Hands the command over as a function pointer, so the chart model can call it without depending
// on the dialogs.
void ChLinkDlgJoin() { ChSetLinkCommand(ChLinkCommand); }
