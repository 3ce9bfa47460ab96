// The chart attribute dialogs: the selection of the template, the run with its
// snapshot and undo record, and the one dialog procedure that binds every
// control of every template to its chart attribute.
#include "chart/model/chattrdlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/tavapp.h"
#include "app/tavcolmn.h"
#include "app/tavdlg.h"
#include "app/unitfld.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "chart/model/chattrdlg_int.h"
#include "chart/model/chdb.h"
#include "chart/model/chundo.h"
#include "graphics/marker.h"
#include "graphics/pbc.h"
#include "text/fm.h"

namespace chdlg {

// The buffer starts empty and stays so when the program has no resource module, so callers get an
// empty text rather than an error. A text longer than 255 characters is cut.
std::string Str(uint16_t id) {
  char buffer[256] = "";
  if (App().resources) LoadString(App().resources, id, buffer, sizeof buffer);
  return buffer;
}

bool Has(HWND dialog, int id) { return GetDlgItem(dialog, id) != 0; }

// Fills the box with the strings first to last, both included. An entry's position is its id minus
// first, and that position is what gets stored as the attribute: with 8202 to 8206 the third entry
// is index 2. The strings must therefore follow the order of the attribute's values.
void FillCombo(HWND dialog, int id, uint16_t first, uint16_t last) {
  HWND box = GetDlgItem(dialog, id);
  if (box == 0) return;
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  for (uint16_t n = first; n <= last; ++n) {
    const std::string text = Str(n);
    SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void SelectCombo(HWND dialog, int id, int index) {
  if (HWND box = GetDlgItem(dialog, id)) SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Gives -1 both for a control the template lacks and for a box without a selection (CB_ERR is -1
// too), so a caller has one test for "nothing to store".
int ComboSelection(HWND dialog, int id) {
  HWND box = GetDlgItem(dialog, id);
  return box ? static_cast<int>(SendMessage(box, CB_GETCURSEL, 0, 0)) : -1;
}

void SetCheck(HWND dialog, int id, bool on) {
  if (Has(dialog, id)) CheckDlgButton(dialog, id, on ? 1 : 0);
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == 1; }

void Show(HWND dialog, int id, bool shown) {
  if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, shown ? SW_SHOW : SW_HIDE);
}

void Enable(HWND dialog, int id, bool on) {
  if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, on ? TRUE : FALSE);
}

// The chart's address travels in lParam, so the sheet can tell which chart the code concerns.
// Without a chart, a context or an open sheet nothing is sent.
void NotifySheet(ChartRecord* chart, WPARAM code) {
  if (chart && chart->context && chart->context->dataSheet)
    SendMessage(chart->context->dataSheet, WM_CHART_SHEET_CODE, code, reinterpret_cast<LPARAM>(chart));
}

// Opens one grid of each kind, all or none: if one fails, those already open are closed again, so
// the caller has no menus to clean up after false. MenuOf later finds a grid by its kind.
bool OpenMenus(HWND dialog, ChAttrDlgState* s) {
  static const int kinds[] = {CM_KIND_COLORS, CM_KIND_PATTERNS, CM_KIND_LINE_STYLES, CM_KIND_LINE_WIDTHS,
                              CM_KIND_MARKERS};
  const COLORREF* palette = s->chart->context ? s->chart->context->paletteColours : nullptr;
  for (int k : kinds) {
    if (s->menuCount >= CH_DLG_MAX_MENUS) break;
    HWND grid = CMPopup(dialog, k, palette, App().instance);
    if (grid == 0) {
      CloseMenus(s);
      return false;
    }
    s->menuKinds[s->menuCount] = k;
    s->menus[s->menuCount++] = grid;
  }
  return true;
}

// May run several times for one dialog (on ending it, on WM_DESTROY and after the run), so the
// count and both pointers are cleared. The marker port was created on the swatch PBC and has to go
// before it.
void CloseMenus(ChAttrDlgState* s) {
  for (int i = 0; i < s->menuCount; ++i) CMClose(s->menus[i]);
  s->menuCount = 0;
  if (s->swatchMarkers) MarkerPortDestroy(s->swatchMarkers);
  if (s->swatchPbc) PBCDestroy(s->swatchPbc);
  s->swatchMarkers = nullptr;
  s->swatchPbc = nullptr;
}

HWND MenuOf(const ChAttrDlgState* s, int kind) {
  for (int i = 0; i < s->menuCount; ++i)
    if (s->menuKinds[i] == kind) return s->menus[i];
  return 0;
}

// Takes the font manager's names from index 0 until it returns none; 1024 merely bounds the loop.
// The names are added to what the box holds, so this belongs to the opening of a dialog and not to
// a reload.
void FillFaces(HWND dialog, ChartRecord* chart) {
  HWND box = GetDlgItem(dialog, 48);
  if (box == 0 || chart->context == nullptr || chart->context->fonts == nullptr) return;
  for (uint16_t n = 0; n < 1024; ++n) {
    const char* name = FMGetFaceName(chart->context->fonts, n);
    if (name == nullptr) break;
    SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
}

// A text in mixed wins over the atom. With neither, or with an empty name, the selection is
// cleared. Names are compared without regard to case, and a name missing from the list is added,
// so that a chart's face still shows when the font manager did not offer it.
void ShowFace(HWND dialog, int atom, const char* mixed) {
  HWND box = GetDlgItem(dialog, 48);
  if (box == 0) return;
  const char* name = mixed ? mixed : (atom > 0 ? AtomString(static_cast<uint16_t>(atom)) : nullptr);
  if (name == nullptr || *name == 0) {
    SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }
  LRESULT at = CB_ERR;
  const int n = static_cast<int>(SendMessage(box, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n && at == CB_ERR; ++i) {
    char text[64] = "";
    // CB_GETLBTEXT takes no buffer size, so the length is checked first. The length excludes the
    // closing zero: 63 characters fit, 64 are skipped.
    if (SendMessage(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof text)) continue;
    SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (lstrcmpi(text, name) == 0) at = i;
  }
  if (at == CB_ERR) at = SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// Returns 0 when there is no box, no selection, or a name that is empty or too long for the
// buffer. StoreCombo takes 0 as "leave the face alone".
int SelectedFaceAtom(HWND dialog) {
  HWND box = GetDlgItem(dialog, 48);
  if (box == 0) return 0;
  const LRESULT at = SendMessage(box, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return 0;
  char name[64] = "";
  if (SendMessage(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) >= static_cast<LRESULT>(sizeof name)) return 0;
  SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name));
  return name[0] ? AtomAdd(name) : 0;
}

void ShowStyleBits(HWND dialog, int bits) {
  SetCheck(dialog, 97, bits == 0);
  SetCheck(dialog, 98, (bits & 0x20) != 0);
  SetCheck(dialog, 99, (bits & 0x01) != 0);
  SetCheck(dialog, 100, (bits & 0x02) != 0);
  SetCheck(dialog, 101, (bits & 0x10) != 0);
}

int StyleBitOf(int control) {
  switch (control) {
    case 98: return 0x20;
    case 99: return 0x01;
    case 100: return 0x02;
    case 101: return 0x10;
    default: return 0;
  }
}

// Expects the clicked box to show its new state already. Clicking 97 on drops all the bits;
// clicking it off while no bit is set puts the check back, since no style and box 97 mean the
// same. The other boxes set or clear their own bit: with bits 0x21, clearing box 99 leaves 0x20.
int StyleClick(HWND dialog, int control, int bits) {
  if (control == 97) {
    if (!Checked(dialog, 97)) {
      SetCheck(dialog, 97, bits == 0);
      return bits;
    }
    bits = 0;
  } else {
    const int bit = StyleBitOf(control);
    bits = Checked(dialog, control) ? (bits | bit) : (bits & ~bit);
  }
  ShowStyleBits(dialog, bits);
  return bits;
}

}  // namespace chdlg

using namespace chdlg;

// ---- Selection ------------------------------------------------------------------------

namespace {

// One way into a dialog. A row with command 0 can be reached by its class alone, and a row with
// class -1 by its command alone.
struct SelectRow {
  int command;
  int cls;
  int subclass;  // fixed initial subclass, -1 for the caller's
  int templ;
  uint16_t title;
};

// The axis titles and labels rows carry each other's undo names in the table of
// the templates they grew from; each names its own action here.
constexpr SelectRow kSelect[] = {
    {5004, 0, -1, 256, 8377},  {5005, 4, -1, 269, 8386},  {5006, 9, 5, 285, 8388},   {5007, 8, -1, 294, 8389},
    {5008, 1, -1, 277, 8390},  {5042, 6, -1, 303, 8411},  {5041, 5, -1, 275, 8391},  {5009, 2, -1, 280, 8392},
    {0, 3, -1, 280, 8392},     {5010, 7, -1, 270, 8394},  {0, 7, -1, 271, 8393},     {5011, 0, -1, 281, 8395},
    {5013, 9, 4, 276, 8400},   {5014, 4, -1, 279, 8401},  {5061, -1, -1, 296, 8402}, {5062, -1, -1, 304, 8402},
};

bool TableShown(ChartRecord* chart) {
  return (chart->typeFlags & CHF_TABLE_UNDER) && ChFamily(chart) != CH_FAMILY_TABLE &&
         ChGetOption(chart, 0, 0, 17) == 1;
}

}  // namespace

// The first matching row wins, so the order of kSelect matters: class 4 without a command finds
// the 5005 row (template 269), not the later 5014 row (279). The row's template is then adjusted
// to the chart type, and out is written only on success.
bool ChSelectAttrDialog(ChartRecord* chart, int command, int cls, int initialSubclass, ChAttrChoice* out) {
  if (chart == nullptr || out == nullptr) return false;
  const SelectRow* row = nullptr;
  for (const SelectRow& r : kSelect) {
    if (command != 0 ? r.command == command : (r.cls == cls && r.cls >= 0)) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) return false;
  const int type = ChGetType(chart);
  const uint32_t f = chart->typeFlags;
  // A double-click arrives with command 0. In the legend, axis title and axis label cases below,
  // just that route leads to the table dialog 289; the menu commands keep their own dialog.
  const bool fromElement = command == 0;
  ChAttrChoice c{row->templ, row->templ, row->cls < 0 ? 0 : row->cls,
                 row->subclass >= 0 ? row->subclass : initialSubclass, row->title};
  switch (row->templ) {
    case 256:
      switch (type) {
        case 1: case 2: case 3: case 4: c.templ = 257, c.title = 8378; break;
        case 5: c.templ = 258, c.title = 8379; break;
        case 6: case 13: c.templ = 260, c.title = 8380; break;
        case 7: c.templ = 264, c.title = 8381; break;
        case 8: c.templ = 259, c.title = 8382; break;
        case 9: c.templ = 262, c.title = 8383; break;
        case 10: c.templ = 263, c.title = 8384; break;
        case 11: c.templ = 282; break;
        case 12: c.templ = 261, c.title = 8385; break;
        default: break;
      }
      // The key stays 256 for every style template but 282, so they share one snapshot row and one
      // set-up. Type 5, for example, gives template 258, title 8379 and key 256. This case returns
      // early because the common ending would set the key to the template.
      c.key = c.templ == 282 ? 282 : 256;
      out[0] = c;
      return true;
    case 269:
      if (TableShown(chart) && fromElement) c.templ = 289, c.title = 8396, c.cls = 0;
      else if (type == 13) c.templ = 272;
      else if (type == 11) c.templ = 283;
      else if (type == 12 || (f & CHF_TABLE_UNDER) || ChFamily(chart) == CH_FAMILY_TABLE) c.templ = 305;
      break;
    case 270:
      if (ChFamily(chart) == CH_FAMILY_PIE) c.templ = 271, c.cls = 7, c.title = 8393;
      break;
    case 275:
      if (type == 12) {
        c.templ = 308;
        break;
      }
      [[fallthrough]];
    case 303:
      if (TableShown(chart) && fromElement && initialSubclass == 1) c.templ = 289, c.title = 8396, c.cls = 0;
      else if (type == 11) c.templ = 283, c.cls = 4;
      else if (type == 12) c.templ = row->templ == 275 ? 308 : 307;
      break;
    case 279:
      // The row carries class 4, but a caller that names a positive class opens the dialog on that
      // one; the set-up checks the matching radio button.
      if (cls > 0) c.cls = cls;
      break;
    case 281:
      if (type != 11) c.templ = 289, c.title = 8396;
      break;
    // The row fixes the chosen subclass at 5, so the test for 6 has to look at the caller's
    // initialSubclass and not at c.subclass.
    case 285:
      if (type == 11) c.templ = 284;
      else if (type == 12) c.templ = 286, c.title = 8387;
      else if (initialSubclass == 6) c.templ = 289, c.title = 8396, c.cls = 0;
      break;
    case 294:
      if (type == 11) c.templ = 295;
      else if (initialSubclass == 5 || initialSubclass == 6) c.templ = 289, c.title = 8396, c.cls = 0;
      break;
    default:
      break;
  }
  c.key = c.templ;
  *out = c;
  return true;
}

// ---- Running --------------------------------------------------------------------------

int ChRunAttributeDialog(ChartRecord* chart, int command, int cls, int initialSubclass, int item) {
  if (chart == nullptr) return 0;
  // All Text has its own procedure and undo handling, so it branches off before the selection. Its
  // results 0 and 1 both count as "a dialog belonged to this request".
  if (command == 5016) return ChRunAllTextDialog(chart) >= 0 ? 1 : 0;
  ChAttrChoice choice{};
  if (!ChSelectAttrDialog(chart, command, cls, initialSubclass, &choice)) return 0;
  // The state lives on this stack frame, which is enough because DlgRun returns only when the
  // dialog is over.
  ChAttrDlgState s;
  s.chart = chart;
  s.cls = choice.cls;
  s.key = choice.key;
  s.templ = choice.templ;
  s.title = choice.title;
  s.initialSubclass = choice.subclass;
  s.subclass = choice.subclass;
  s.item = item;
  s.series = choice.subclass;
  // The lock and the open edit span the whole run and are released in reverse order below, after
  // the undo record has been dealt with.
  ChDbLock(chart->database);
  ChBeginEdit(chart);
  const int r = DlgRun(static_cast<uint16_t>(choice.templ), ChAttrDlgProc, &s);
  CloseMenus(&s);
  // Cancel clears the pointer when it restores, so a snapshot still here means that the changes
  // stand. It is handed to the undo record or, when undo is not recorded, destroyed; either way
  // this function lets go of it.
  if (s.snapshot) {
    if (chart->context && chart->context->undoRecording)
      ChRecordUndo(chart, CH_UNDO_SNAPSHOT, s.snapshot, s.title);
    else
      ChDbDestroy(s.snapshot);
    s.snapshot = nullptr;
  }
  ChEndEdit(chart);
  // Result 1 comes from Edit Data alone, since OK ends with 0. The command is posted rather than
  // sent, so it runs after this call has finished with the chart.
  ChDbUnlock(chart->database);
  if (r == 1 && (chart->context == nullptr || chart->context->dataSheet == 0) && App().frame)
    PostMessage(App().frame, WM_COMMAND, 5002, 0);
  return 1;
}
