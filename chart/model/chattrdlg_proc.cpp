// The shared procedure of the chart attribute dialogs: opening set-up by
// template, the binding of every control to its attribute, the numeric fields
// stored on OK, Preview, Edit Data and element changes, the enabling rules, the
// sub-dialogs, and Cancel through the snapshot.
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
#include "chart/model/chattrdlg.h"
#include "chart/model/chattrdlg_int.h"
#include "chart/model/chdb.h"
#include "chart/model/datawin_swatch.h"
#include "chart/model/chundo.h"
#include "graphics/marker.h"
#include "graphics/pbc.h"

using namespace chdlg;

namespace {

// Stays null until ChDlgSetFitHook installs a function; the command that opens Regression Data
// tests it before calling.
ChDlgFitFn g_fit = nullptr;

using St = ChAttrDlgState;

// The option value that stands for "no number": LoadFields shows it as an empty field, and
// StoreFields writes it for fields 115 and 116 when they are left empty.
constexpr int kNone = -32768;

uint32_t Flags(const St* s) { return s->chart->typeFlags; }
bool Pie(const St* s) { return ChFamily(s->chart) == CH_FAMILY_PIE; }
// The keys whose dialogs have the element list, so class 0 is addressed by the list's selection
// instead of subclass 0.
bool StyleKey(const St* s) { return s->key == 256 || s->key == 282 || s->key == 288; }
bool OptionsKey(const St* s) { return s->key >= 265 && s->key <= 268; }
bool True3D(const St* s) { return (Flags(s) & CHF_TRUE_3D) != 0; }
// False while fields are being loaded or stored. Filling an edit field sends EN_CHANGE like typing
// does, and without this test a reload would check the paired boxes and store options by itself.
bool Ready(const St* s) { return (s->flags & CH_DLG_READY) && !(s->flags & CH_DLG_BUSY); }

// The subclass the controls address now.
int Sub(const St* s) {
  // Together with Item this turns the selections into an address. In a style dialog, element 3 of
  // a bar chart gives class 0, subclass 3, item -1; on a pie chart, pie 2 with slice 3 selected
  // gives subclass 2, item 3. The axis classes follow the axis buttons.
  switch (s->cls) {
    case 0:
      if (StyleKey(s)) return Pie(s) ? s->pie : s->element;
      return 0;
    case 1:
    case 5:
    case 6: return s->axis;
    // Template 295 has no axis buttons; its radio group sets the subclass to 5 or 6 directly.
    case 8: return s->key == 295 ? s->subclass : s->axis;
    case 7: return Pie(s) ? s->pie : 0;
    case 4: return 0;
    case 9: return s->key == 286 ? s->axis : s->subclass;
    default: return s->subclass;
  }
}

// The item: the selected slice in a pie's style dialog, else the whole element.
int Item(const St* s) { return (s->cls == 0 && StyleKey(s) && Pie(s)) ? s->element : -1; }

// The series the element list names (for series-wide options and the sheet).
int Series(const St* s) { return Pie(s) ? s->pie : s->element; }

// ---- Control bindings ------------------------------------------------------------------

struct Bind {
  // Picks the accessor pair in Get and Put. The variant is used by colours and patterns and
  // ignored by the other kinds.
  int functype;
  int cls, sub, item, variant;
};

// Built anew from the current state at each call, so one control id addresses another attribute as
// soon as the class, element or axis changes. Nothing is cached, and switching needs no more than
// a reload. False, with b untouched, for a control that has no binding.
bool BindOf(const St* s, int id, Bind* b) {
  const int c = s->cls, sub = Sub(s), item = Item(s);
  auto set = [&](int ft, int cc, int ss, int ii, int vv) {
    *b = Bind{ft, cc, ss, ii, vv};
    return true;
  };
  switch (id) {
    case 34: return set(CH_FT_COLOR, c, sub, item, CH_VAR_FACE);
    case 40: return set(CH_FT_COLOR, c, sub, item, CH_VAR_SIDE);
    case 42: return set(CH_FT_COLOR, c, sub, item, CH_VAR_TOP);
    case 35: return set(CH_FT_COLOR, c, sub, item, CH_VAR_EDGE);
    // In the options dialogs the controls 44 to 47 and 57 belong to the fixed subclasses 27 and 29
    // of class 0, whichever series the opener named. Elsewhere the same ids follow the current
    // element.
    case 44: return OptionsKey(s) ? set(CH_FT_COLOR, 0, 27, -1, CH_VAR_EDGE) : set(CH_FT_COLOR, c, sub, item, CH_VAR_EDGE);
    case 36: return set(CH_FT_PATTERN, c, sub, item, 0);
    case 41: return set(CH_FT_PATTERN, c, sub, item, 30);
    case 43: return set(CH_FT_PATTERN, c, sub, item, 60);
    case 37: return set(CH_FT_LINE_STYLE, c, sub, item, 0);
    case 38: return set(CH_FT_LINE_WIDTH, c, sub, item, 0);
    case 45: return OptionsKey(s) ? set(CH_FT_LINE_STYLE, 0, 29, -1, 0) : set(CH_FT_LINE_STYLE, c, sub, item, 0);
    case 46: return OptionsKey(s) ? set(CH_FT_LINE_WIDTH, 0, 29, -1, 0) : set(CH_FT_LINE_WIDTH, c, sub, item, 0);
    case 57: return OptionsKey(s) ? set(CH_FT_LINE_STYLE, 0, 27, -1, 0) : set(CH_FT_LINE_STYLE, c, sub, item, 0);
    case 47: return OptionsKey(s) ? set(CH_FT_LINE_WIDTH, 0, 27, -1, 0) : set(CH_FT_LINE_WIDTH, c, sub, item, 0);
    case 39: return set(CH_FT_MARKER, c, sub, -1, 0);
    // The grid controls address class 8 even when the dialog's own class differs; gridItem decides
    // whether ticks (0) or grid (1) are meant.
    case 54: return set(CH_FT_COLOR, 8, sub, s->gridItem, CH_VAR_FACE);
    case 55: return set(CH_FT_LINE_WIDTH, 8, sub, s->gridItem, 0);
    case 56: return set(CH_FT_LINE_STYLE, 8, sub, s->gridItem, 0);
    case 50: return set(CH_FT_COLOR, c, sub, -1, CH_VAR_TEXT);
    case 51: return set(CH_FT_COLOR, c, sub, -1, 1);
    case 53: return set(CH_FT_COLOR, c, sub, -1, 2);
    case 52: return set(CH_FT_PATTERN, c, sub, -1, 3);
    case 48: return set(CH_FT_TEXT_ATTR, c, sub, CH_TA_FACE, 0);
    case 49: return set(CH_FT_TEXT_ATTR, c, sub, CH_TA_SIZE, 0);
    case 140:
    case 155: return set(CH_FT_TEXT_ATTR, c, sub, CH_TA_ALIGN, 0);
    case 144: return set(CH_FT_TEXT_ATTR, c, sub, CH_TA_DECIMALS, 0);
    case 145: return set(CH_FT_TEXT_ATTR, c, sub, CH_TA_FORMAT, 0);
    case 163: return set(CH_FT_TEXT_ATTR, c, sub, CH_TA_ROWS, 0);
    case 158: return set(CH_FT_OPTION, 8, sub, 0, 0);
    case 159: return set(CH_FT_OPTION, 9, 0, 1, 0);
    default: return false;
  }
}

// Get and Put have to cover the same kinds: one missing here reads as 0, one missing in Put is
// silently not stored. Flags do not pass through here; they have tables of their own.
int Get(St* s, const Bind& b) {
  ChartRecord* ch = s->chart;
  switch (b.functype) {
    case CH_FT_COLOR: return ChGetColor(ch, b.cls, b.sub, b.item, b.variant);
    case CH_FT_PATTERN: return ChGetPattern(ch, b.cls, b.sub, b.item, b.variant);
    case CH_FT_LINE_STYLE: return ChGetLineStyle(ch, b.cls, b.sub, b.item);
    case CH_FT_LINE_WIDTH: return ChGetLineWidth(ch, b.cls, b.sub, b.item);
    case CH_FT_MARKER: return ChGetMarker(ch, b.cls, b.sub, b.item);
    case CH_FT_TEXT_ATTR: return ChGetTextAttr(ch, b.cls, b.sub, b.item);
    case CH_FT_OPTION: return ChGetOption(ch, b.cls, b.sub, b.item);
    default: return 0;
  }
}

void Put(St* s, const Bind& b, int v) {
  ChartRecord* ch = s->chart;
  switch (b.functype) {
    case CH_FT_COLOR: ChSetColor(ch, b.cls, b.sub, b.item, b.variant, v); break;
    case CH_FT_PATTERN: ChSetPattern(ch, b.cls, b.sub, b.item, b.variant, v); break;
    case CH_FT_LINE_STYLE: ChSetLineStyle(ch, b.cls, b.sub, b.item, v); break;
    case CH_FT_LINE_WIDTH: ChSetLineWidth(ch, b.cls, b.sub, b.item, v); break;
    case CH_FT_MARKER: ChSetMarker(ch, b.cls, b.sub, b.item, v); break;
    case CH_FT_TEXT_ATTR: ChSetTextAttr(ch, b.cls, b.sub, b.item, v); break;
    case CH_FT_OPTION: ChSetOption(ch, b.cls, b.sub, b.item, v); break;
    default: break;
  }
}

// Colour-menu controls and the grid kind each opens.
struct MenuControl {
  int id;
  int kind;
};
// One table serves three uses: Init gives each control its grid, LoadChoices loads its value, and
// Command recognises its messages. A new menu control needs a row here as well as a case in
// BindOf.
constexpr MenuControl kMenuControls[] = {
    {34, CM_KIND_COLORS},      {35, CM_KIND_COLORS},      {50, CM_KIND_COLORS},      {51, CM_KIND_COLORS},
    {53, CM_KIND_COLORS},      {44, CM_KIND_COLORS},      {40, CM_KIND_COLORS},      {42, CM_KIND_COLORS},
    {54, CM_KIND_COLORS},      {36, CM_KIND_PATTERNS},    {52, CM_KIND_PATTERNS},    {41, CM_KIND_PATTERNS},
    {43, CM_KIND_PATTERNS},    {37, CM_KIND_LINE_STYLES}, {45, CM_KIND_LINE_STYLES}, {57, CM_KIND_LINE_STYLES},
    {56, CM_KIND_LINE_STYLES}, {38, CM_KIND_LINE_WIDTHS}, {46, CM_KIND_LINE_WIDTHS}, {47, CM_KIND_LINE_WIDTHS},
    {55, CM_KIND_LINE_WIDTHS}, {39, CM_KIND_MARKERS},
};
bool IsMenuControl(int id) {
  for (const MenuControl& m : kMenuControls)
    if (m.id == id) return true;
  return false;
}

// Check boxes of flags: flag (class, current subclass, item) := checked.
struct FlagBox {
  int id;
  int item;
  bool inverted;
};
constexpr FlagBox kFlagBoxes[] = {{68, 0, true},  {119, 32, false}, {124, 0, false}, {125, 1, false},
                                  {126, 2, false}, {127, 3, false},  {154, 2, false}, {156, 0, false},
                                  {157, 1, false}};
const FlagBox* FlagBoxOf(int id) {
  for (const FlagBox& f : kFlagBoxes)
    if (f.id == id) return &f;
  return nullptr;
}
// Box 119 is kept at subclass 0 whatever axis or element is selected; the other boxes follow the
// selection.
int FlagSub(const St* s, int id) { return id == 119 ? 0 : Sub(s); }

// Check boxes whose option stores 1 when the box is clear: (class, item).
struct AutoBox {
  int id;
  int cls;
  int item;
};
// The subclass is the current axis in each case. Any stored value other than 1 shows as a checked
// box, so an option without a value does too.
constexpr AutoBox kAutoBoxes[] = {{194, 5, 0}, {198, 1, 3}, {200, 1, 2}, {203, 6, 1},
                                  {204, 1, 4}, {205, 1, 5}, {206, 1, 6}, {207, 1, 7}};
const AutoBox* AutoBoxOf(int id) {
  for (const AutoBox& a : kAutoBoxes)
    if (a.id == id) return &a;
  return nullptr;
}

// Check boxes of chart-wide options: option (0, 0, item) := checked.
struct OptionBox {
  int id;
  int item;
};
constexpr OptionBox kOptionBoxes[] = {{85, 2}, {153, 14}, {161, 18}, {162, 19}, {178, 15}, {179, 16}};

// Edit fields and the check box that their typing checks.
struct FieldPair {
  int field;
  int box;
};
constexpr FieldPair kFieldPairs[] = {{148, 203}, {191, 204}, {192, 205}, {195, 194},
                                     {196, 206}, {197, 207}, {201, 200}};
// Returns 0 for a field without a box. The twenty fields 214 to 233 share box 198; the others are
// paired one to one.
int PairedBox(int field) {
  if (field >= 214 && field <= 233) return 198;
  for (const FieldPair& p : kFieldPairs)
    if (p.field == field) return p.box;
  return 0;
}

// ---- Numeric fields --------------------------------------------------------------------

struct IntField {
  int id;
  uint16_t label;
  int low, high;
};
// The order of the rows is the order of checking, so it decides which of several bad fields is
// reported first.
constexpr IntField kIntFields[] = {{71, 8243, 1, 100},  {66, 8249, 1, 100},    {132, 8249, 1, 100}, {67, 8250, 0, 360},
                                   {133, 8250, 0, 89},  {87, 8242, 0, 360},    {141, 8256, 10, 80}, {201, 8259, -99, 99},
                                   {176, 8257, 1, 100}, {177, 8258, 1, 100},   {115, 8244, 0, 4000},
                                   {116, 8245, 0, 4000}, {148, 8248, 1, 999}};

// Where an integer field's option lives: (class, subclass, item).
void IntFieldOption(const St* s, int id, int* cls, int* sub, int* item) {
  *cls = 0, *sub = 0;
  // A true 3D chart keeps the numbers of fields 71 and 66 in items 20 and 21, other charts in 0
  // and 7, so the two views do not overwrite each other. LoadFields and StoreFields both ask here,
  // which keeps reading and writing on the same address.
  switch (id) {
    case 71: *item = True3D(s) ? 20 : 0; break;
    case 66: *item = True3D(s) ? 21 : 7; break;
    case 132: *item = 10; break;
    case 67: *item = 8; break;
    case 133: *item = 9; break;
    case 87: *sub = s->pie, *item = 7; break;
    case 141: *item = 6; break;
    case 201: *cls = 1, *sub = s->axis, *item = 8; break;
    case 176: *item = 12; break;
    case 177: *item = 13; break;
    case 115: *sub = s->series, *item = 4; break;
    case 116: *sub = s->series, *item = 5; break;
    case 148: *cls = 6, *sub = s->axis, *item = 0; break;
    default: *item = 0; break;
  }
}

// Real fields: the label of the range message, the lowest value and the value's address.
struct RealField {
  int id;
  uint16_t label;
  // The highest value is kRealLimit for every field. Fields 214 to 233 have no row and take the
  // defaults set in StoreFields.
  double low;
};
constexpr double kRealLimit = 1e15;
constexpr RealField kRealFields[] = {{117, 8246, -kRealLimit}, {118, 8247, -kRealLimit}, {191, 8246, -kRealLimit},
                                     {192, 8247, -kRealLimit}, {196, 8251, 0.0},         {197, 8252, 0.0}};

void RealFieldValue(const St* s, int id, int* cls, int* sub, int* item) {
  // The twenty fields map to items 4 (field 214) to 23 (field 233) of the axis; items 0 to 3
  // belong to fields 191, 192, 196 and 197.
  if (id >= 214 && id <= 233) {
    *cls = 1, *sub = s->axis, *item = id - 210;
    return;
  }
  switch (id) {
    case 117: *cls = 0, *sub = 57, *item = s->series; break;
    case 118: *cls = 0, *sub = 58, *item = s->series; break;
    case 191: *cls = 1, *sub = s->axis, *item = 0; break;
    case 192: *cls = 1, *sub = s->axis, *item = 1; break;
    case 196: *cls = 1, *sub = s->axis, *item = 2; break;
    case 197: *cls = 1, *sub = s->axis, *item = 3; break;
    default: *cls = 0, *sub = 0, *item = 0; break;
  }
}

// A field of nothing but blanks counts as empty, so it is stored as a missing value instead of
// being reported as a bad number.
bool FieldEmpty(HWND dialog, int id) {
  char text[64] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  for (const char* p = text; *p; ++p)
    if (*p != ' ') return false;
  return true;
}

// A missing value shows as an empty field and StoreFields turns an empty field back into
// CH_MISSING, so opening a dialog and pressing OK does not invent a zero.
void ShowReal(HWND dialog, int id, double v) {
  char text[REAL_TEXT_SIZE] = "";
  if (v != CH_MISSING) RealToStrFixed(v, 7, text);
  SetDlgItemText(dialog, id, text);
}

bool IsRealField(int id) {
  if (id >= 214 && id <= 233) return true;
  for (const RealField& r : kRealFields)
    if (r.id == id) return true;
  return false;
}

void LoadFields(HWND dialog, St* s) {
  ChartRecord* ch = s->chart;
  for (const IntField& f : kIntFields) {
    if (!Has(dialog, f.id)) continue;
    int c, sub, item;
    IntFieldOption(s, f.id, &c, &sub, &item);
    const int v = ChGetOption(ch, c, sub, item);
    if (v == kNone) SetDlgItemText(dialog, f.id, "");
    else SetDlgItemInt(dialog, f.id, static_cast<UINT>(v), TRUE);
  }
  // Walks the whole id range and lets IsRealField pick out the table's fields and 214 to 233, so
  // both groups are handled by one loop; StoreFields does the same.
  for (int id = 117; id <= 233; ++id) {
    if (!IsRealField(id) || !Has(dialog, id)) continue;
    int c, sub, item;
    RealFieldValue(s, id, &c, &sub, &item);
    double v = CH_MISSING;
    ChGetValue(ch, c, sub, item, &v);
    ShowReal(dialog, id, v);
  }
  if (Has(dialog, 195)) {
    char text[64] = "";
    ChCopyText(ch, 5, s->axis, 2, text, sizeof text);
    SetDlgItemText(dialog, 195, text);
  }
  if (Has(dialog, 286)) {
    char text[64] = "";
    ChCopyText(ch, 6, 1, 0, text, sizeof text);
    SetDlgItemText(dialog, 286, text);
  }
  // The regression results are shown only.
  for (int k = 0; k < 3; ++k)
    if (Has(dialog, 90 + k)) {
      // Fields 90 to 92 show subclasses 59 to 61 of class 0 for the series. StoreFields has no
      // counterpart, so typing there would change nothing.
      double v = CH_MISSING;
      ChGetValue(ch, 0, 59 + k, s->series, &v);
      ShowReal(dialog, 90 + k, v);
    }
  if (Has(dialog, 93)) {
    const int v = ChGetOption(ch, 0, s->series, 6);
    if (v == kNone) SetDlgItemText(dialog, 93, "");
    else SetDlgItemInt(dialog, 93, static_cast<UINT>(v), TRUE);
  }
}

// Reads, checks and stores every numeric field of the template; false (the
// field reported, the focus on it) at the first bad one.
bool StoreFields(HWND dialog, St* s) {
  // Fields are stored as they pass, so those before a bad one are already in the chart when false
  // comes back; Cancel takes them out again through the snapshot. Callers must stop on false and
  // keep the current element, axis and class, because the bad field still belongs to them.
  ChartRecord* ch = s->chart;
  s->flags |= CH_DLG_BUSY;
  bool ok = true;
  for (const IntField& f : kIntFields) {
    HWND control = GetDlgItem(dialog, f.id);
    // A disabled field is neither checked nor stored, so a number that does not apply now cannot
    // hold up OK and its stored value survives.
    if (control == 0 || !IsWindowEnabled(control)) continue;
    int c, sub, item;
    IntFieldOption(s, f.id, &c, &sub, &item);
    int v = kNone;
    // These two may be left empty, which stores kNone. Any other integer field has to pass
    // DlgCheckInt.
    if ((f.id == 115 || f.id == 116) && FieldEmpty(dialog, f.id)) {
      v = kNone;
    } else {
      const std::string label = Str(f.label);
      if (!DlgCheckInt(dialog, f.id, f.low, f.high, &v, label.c_str())) {
        ok = false;
        break;
      }
    }
    // Each successful put marks the chart for rebuilding, so an unchanged option is not written.
    if (ChGetOption(ch, c, sub, item) != v) ChSetOption(ch, c, sub, item, v);
  }
  for (int id = 117; ok && id <= 233; ++id) {
    if (!IsRealField(id)) continue;
    HWND control = GetDlgItem(dialog, id);
    if (control == 0 || !IsWindowEnabled(control)) continue;
    int c, sub, item;
    RealFieldValue(s, id, &c, &sub, &item);
    double v = CH_MISSING;
    if (!FieldEmpty(dialog, id)) {
      // Label and lowest value for fields 214 to 233; a row of kRealFields replaces both.
      uint16_t label = 8330;
      double low = -kRealLimit;
      for (const RealField& r : kRealFields)
        if (r.id == id) label = r.label, low = r.low;
      const std::string name = Str(label);
      if (!DlgCheckReal(dialog, id, low, kRealLimit, &v, name.c_str(), -1)) {
        ok = false;
        break;
      }
    }
    ChSetValue(ch, c, sub, item, v);
  }
  if (ok && Has(dialog, 195)) {
    char text[64] = "";
    GetDlgItemText(dialog, 195, text, sizeof text);
    ChSetText(text, ch, 5, s->axis, 2);
  }
  if (ok && Has(dialog, 286)) {
    char text[64] = "";
    GetDlgItemText(dialog, 286, text, sizeof text);
    ChSetText(text, ch, 6, 1, 0);
  }
  // Reached after a bad field too, since the loops break instead of returning. Left set, the flag
  // would make Ready false and the dialog deaf to its controls.
  s->flags &= static_cast<uint8_t>(~CH_DLG_BUSY);
  return ok;
}

// ---- Loading the bound controls ------------------------------------------------------

int OptionOf(St* s, int c, int sub, int item) { return ChGetOption(s->chart, c, sub, item); }

// Radio buttons 284 and 285 are stored in item 17 on table charts and charts with a table under
// them, in item 22 otherwise. Loading and storing both ask here.
int TableOptionItem(const St* s) {
  return ((Flags(s) & CHF_TABLE_UNDER) || ChFamily(s->chart) == CH_FAMILY_TABLE) ? 17 : 22;
}

// Serves all templates: a control the template lacks is skipped, so no list of controls per
// template is needed. Run it with CH_DLG_BUSY set, as Init and Reload do, because setting the
// controls can send notifications back to the dialog.
void LoadChoices(HWND dialog, St* s) {
  ChartRecord* ch = s->chart;
  // Colour-menu controls and text controls.
  for (const MenuControl& m : kMenuControls) {
    if (!Has(dialog, m.id)) continue;
    Bind b{};
    if (!BindOf(s, m.id, &b)) continue;
    // The value travels in the low word, so -1 goes out as 0xFFFF. Command widens the word with
    // its sign when the control reports a choice, which gives -1 again.
    SendDlgItemMessage(dialog, m.id, CM_SETVALUE, 0, static_cast<LPARAM>(Get(s, b) & 0xFFFF));
  }
  Bind b{};
  if (Has(dialog, 48) && BindOf(s, 48, &b)) ShowFace(dialog, Get(s, b), nullptr);
  for (int id : {49, 140, 155, 144, 145, 163, 158, 159})
    if (Has(dialog, id) && BindOf(s, id, &b)) SelectCombo(dialog, id, Get(s, b));
  if (Has(dialog, 97)) ShowStyleBits(dialog, ChGetTextAttr(ch, s->cls, Sub(s), CH_TA_STYLE));
  // Flags.
  for (const FlagBox& f : kFlagBoxes)
    if (Has(dialog, f.id)) {
      const bool on = ChGetFlag(ch, s->cls, FlagSub(s, f.id), f.item) != 0;
      SetCheck(dialog, f.id, f.inverted ? !on : on);
    }
  SetCheck(dialog, 188, ChGetFlag(ch, 0, Sub(s), 0) == 0);
  SetCheck(dialog, 65, ChGetFlag(ch, 0, 0, 31) != 0);
  if (Has(dialog, 88) || Has(dialog, 89)) {
    SetCheck(dialog, 88, ChGetSliceFlag(ch, 0, s->pie, s->element, 0) != 0);
    SetCheck(dialog, 89, ChGetSliceFlag(ch, 0, s->pie, s->element, 64) == 0);
  }
  for (const AutoBox& a : kAutoBoxes)
    if (Has(dialog, a.id)) SetCheck(dialog, a.id, OptionOf(s, a.cls, s->axis, a.item) != 1);
  for (const OptionBox& o : kOptionBoxes)
    if (Has(dialog, o.id)) SetCheck(dialog, o.id, OptionOf(s, 0, 0, o.item) == 1);
  // Radio groups and option check boxes.
  auto radio = [&](int first, int last, int checked) {
    if (Has(dialog, first) || Has(dialog, last)) CheckRadioButton(dialog, first, last, checked);
  };
  radio(69, 70, OptionOf(s, 0, 0, 1) == 1 ? 69 : 70);
  SetCheck(dialog, 72, OptionOf(s, 0, 0, 11) == 0);
  SetCheck(dialog, 80, OptionOf(s, 1, 2, 11) == 1);
  // The clamp keeps the id inside the group: an option without a value (kNone) becomes 0 and
  // checks 134.
  const int placement = std::clamp(OptionOf(s, 4, 0, 6), 0, 3);
  radio(134, 137, 134 + placement);
  radio(138, 139, OptionOf(s, 4, 0, 7) == 1 ? 139 : 138);
  if (Has(dialog, 142)) SelectCombo(dialog, 142, OptionOf(s, 8, 5, s->gridItem));
  radio(146, 147, OptionOf(s, 5, 0, 1) == 1 ? 146 : 147);
  if (Has(dialog, 149)) SelectCombo(dialog, 149, OptionOf(s, 6, 1, 2));
  if (Has(dialog, 180)) SelectCombo(dialog, 180, OptionOf(s, 1, s->axis, 10));
  radio(181, 182, OptionOf(s, 1, s->axis, 0) == 2 ? 182 : 181);
  radio(189, 190, OptionOf(s, 0, Series(s), 2) == 1 ? 190 : 189);
  SetCheck(dialog, 193, OptionOf(s, 1, s->axis, 1) == 1);
  radio(210, 211, OptionOf(s, 9, 0, 2) == 1 ? 211 : 210);
  radio(268, 269, OptionOf(s, 0, 0, 4) == 1 ? 268 : 269);
  radio(270, 271, OptionOf(s, 0, 0, 3) == 1 ? 271 : 270);
  radio(81, 82, OptionOf(s, 0, 0, 5) == 1 ? 81 : 82);
  radio(284, 285, OptionOf(s, 0, 0, TableOptionItem(s)) == 1 ? 285 : 284);
  // The option counts from 1 to 20 and the box from 0 to 19; StoreCombo adds the one back. A
  // missing or too small value shows the first entry.
  if (Has(dialog, 212)) SelectCombo(dialog, 212, std::clamp(OptionOf(s, 1, s->axis, 9), 1, 20) - 1);
  if (Has(dialog, 74) || Has(dialog, 76)) {
    const int kind = ChSeriesKind(ch, Series(s));
    // A kind without a button gives id 0, which leaves none of the four checked rather than
    // claiming a kind the series does not have.
    const int id = kind == 1 ? 74 : kind == 2 ? 75 : kind == 5 ? 76 : kind == 6 ? 77 : 0;
    radio(74, 77, id);
  }
  LoadFields(dialog, s);
}

// ---- Enabling -------------------------------------------------------------------------

void EnableSet(HWND dialog, std::initializer_list<int> ids, bool on) {
  for (int id : ids) Enable(dialog, id, on);
}

// The series kind decides which style controls apply: 1 bar, 2 line, else other.
void EnableForKind(HWND dialog, int kind) {
  const bool bar = kind == 1, line = kind == 2;
  EnableSet(dialog, {8, 38}, !bar);
  EnableSet(dialog, {9, 39, 7, 37}, line);
  EnableSet(dialog, {6, 36}, bar);
  // In templates with box 65 these further controls need both a bar series and the checked box, so
  // the box must be loaded before this runs.
  if (Has(dialog, 65)) EnableSet(dialog, {10, 40, 12, 42, 11, 41, 43, 13}, bar && Checked(dialog, 65));
}

// Applies the rule of the control just changed. Some cases read the dialog and others the stored
// option (69 and 70), so a caller has to store the choice before calling; StoreChoice keeps that
// order.
void EnableFor(HWND dialog, St* s, int control) {
  switch (control) {
    case 69:
    case 70:
      EnableSet(dialog, {272, 119, 45, 15, 16, 46}, (Flags(s) & CHF_STACKED) && OptionOf(s, 0, 0, 1) == 1);
      break;
    case 72: Enable(dialog, 44, Checked(dialog, 72)); break;
    case 74: EnableForKind(dialog, 1); break;
    case 75: EnableForKind(dialog, 2); break;
    case 78: EnableForKind(dialog, 0); break;
    case 76:
    case 77: EnableSet(dialog, {144, 163, 145}, control == 76); break;
    case 80: EnableSet(dialog, {189, 190}, Checked(dialog, 80)); break;
    case 153: EnableSet(dialog, {176, 177}, Checked(dialog, 153)); break;
    case 181:
    case 182: {
      HWND log = GetDlgItem(dialog, 182);
      // 182 counts as chosen only while it is itself enabled. A checked but disabled button leaves
      // the fields 196 and 197 and their boxes available.
      const bool logChosen = log && Checked(dialog, 182) && IsWindowEnabled(log);
      Enable(dialog, 199, Checked(dialog, 182));
      EnableSet(dialog, {196, 197, 206, 207}, !logChosen);
      break;
    }
    default: break;
  }
}

// The enabling that follows the loaded state.
void EnableAll(HWND dialog, St* s) {
  // Runs after LoadChoices, since most of the rules look at the boxes just loaded. Each group is
  // represented by one of its controls.
  if (Has(dialog, 69)) EnableFor(dialog, s, 69);
  if (Has(dialog, 72)) EnableFor(dialog, s, 72);
  if (StyleKey(s) && s->key == 256) {
    const int kind = ChSeriesKind(s->chart, Series(s));
    // Kind 7 takes the same style controls as bars, so it is passed as kind 1.
    EnableForKind(dialog, kind == 1 || kind == 7 ? 1 : kind);
  }
  if (Has(dialog, 76)) EnableFor(dialog, s, Checked(dialog, 77) ? 77 : 76);
  if (Has(dialog, 80)) EnableFor(dialog, s, 80);
  if (Has(dialog, 153)) EnableFor(dialog, s, 153);
  if (Has(dialog, 181)) EnableFor(dialog, s, 181);
  // The scale kind applies only to axes that can take it, and not to stacked series.
  if (s->key == 277 && (!(Flags(s) & CHF_SCALE_KIND) || ((Flags(s) & CHF_STACKED) && OptionOf(s, 0, 0, 1) == 1)))
    EnableSet(dialog, {181, 182, 199}, false);
}

// ---- Element list -------------------------------------------------------------------

std::string ElementName(St* s, int element) {
  // A slice shows its label text, or its number when it has none. A series shows its letter from
  // string 8201 and, after two blanks, its name if it has one. Elements above 26, such as 28, have
  // no letter and show just the name.
  char name[64] = "";
  if (Pie(s)) {
    ChCopyText(s->chart, 6, 1, element, name, sizeof name);
    if (name[0] == 0) std::snprintf(name, sizeof name, "%d", element);
    return name;
  }
  ChCopyText(s->chart, 4, element, 1, name, sizeof name);
  if (element >= 1 && element <= 26) {
    const std::string letters = Str(8201);
    const char letter = element <= static_cast<int>(letters.size()) ? letters[element - 1] : '?';
    std::string out(1, letter);
    if (name[0]) out += std::string("  ") + name;
    return out;
  }
  return name;
}

void FillElementList(HWND dialog, St* s) {
  HWND list = GetDlgItem(dialog, 64);
  if (list == 0) return;
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  ChartRecord* ch = s->chart;
  const int count = Pie(s) ? ChMaxPoints(ch) : ChMaxSeries(ch);
  auto add = [&](int element) {
    const std::string text = ElementName(s, element);
    const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The element number is kept as item data because the position does not tell it: when element
    // 28 is added first, series 1 stands at index 1.
    SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), element);
  };
  if (!Pie(s) && ChSeriesKind(ch, 28) == 20) add(28);
  for (int e = 1; e <= count; ++e) add(e);
  // The opener's slice or series is selected. If it is not in the list, index stays 0, and the
  // element is read back from the selected row so that list and state agree.
  const int wanted = Pie(s) ? s->item : s->initialSubclass;
  int index = 0;
  const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i)
    if (static_cast<int>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == wanted) index = i;
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  s->element = static_cast<int>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

void RepaintElement(HWND dialog, St* s) {
  if (HWND list = GetDlgItem(dialog, 64)) InvalidateRect(list, nullptr, FALSE);
  // The element goes into the high byte and the code 2 into the low one: element 3 gives 0x0302.
  // Outside the style dialogs 0xFF takes the element's place.
  NotifySheet(s->chart, static_cast<WPARAM>((StyleKey(s) ? (s->element & 0xFF) : 0xFF) << 8 | 2));
}

// The element list's items: a swatch of the element's colours and its name.
void DrawElement(St* s, const DRAWITEMSTRUCT* di) {
  // An empty list box asks for item -1 to show its focus; there is no element to draw then.
  if (di == nullptr || static_cast<int>(di->itemID) < 0) return;
  HDC dc = di->hDC;
  const RECT& r = di->rcItem;
  const bool selected = (di->itemState & ODS_SELECTED) != 0;
  HBRUSH back = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  FillRect(dc, &r, back);
  DeleteObject(back);
  const int element = static_cast<int>(di->itemData);
  ChartRecord* ch = s->chart;
  // In a pie chart the rows are slices of the current pie, in other charts whole series, hence the
  // exchange of subclass and item.
  const int sub = Pie(s) ? s->pie : element, item = Pie(s) ? element : -1;
  RECT box = r;
  box.left = static_cast<int16_t>(r.left + 2), box.right = static_cast<int16_t>(r.left + 52);
  // Made on the first row drawn, because a device context is needed, and then reused for later
  // rows. CloseMenus frees both. If creation fails the row is drawn with its text alone.
  if (s->swatchPbc == nullptr && ch->context) {
    const COLORREF* palette = ch->context->paletteColours;
    s->swatchPbc = PBCCreate(ch->context->heap, dc, palette, palette ? 290 : 0);
    if (s->swatchPbc) s->swatchMarkers = MarkerPortCreate(ch->context->heap, dc, s->swatchPbc);
  }
  if (s->swatchPbc) {
    ChPaintSeriesSwatch(ch, s->swatchPbc, s->swatchMarkers, sub, item, dc, box.left, box.top, box.right, box.bottom);
    PBCReset(s->swatchPbc);
  }
  char text[64] = "";
  SendMessage(di->hwndItem, LB_GETTEXT, di->itemID, reinterpret_cast<LPARAM>(text));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT tr = r;
  tr.left = static_cast<int16_t>(r.left + 56);
  DrawText(dc, text, -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (di->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
}

// ---- Axis buttons ---------------------------------------------------------------------

void SetUpAxisButtons(HWND dialog, St* s) {
  // Besides showing and naming the buttons, this fills s->axes, which SwitchElement uses to turn a
  // button into an axis, and sets s->axis. It has to run before LoadChoices, which reads the axis.
  if (!Has(dialog, 164) && !Has(dialog, 165) && !Has(dialog, 166)) return;
  int axes[4];
  ChDlgAxisChoices(s->chart, s->templ, s->cls, axes);
  const uint32_t f = Flags(s);
  for (int b = 0; b < 3; ++b) {
    s->axes[b] = axes[b];
    const int id = 164 + b;
    Show(dialog, id, axes[b] != 0);
    Show(dialog, 167 + b, axes[b] != 0);
    if (axes[b] == 0) continue;
    uint16_t caption = 0;
    if (s->templ == 286) caption = static_cast<uint16_t>(8305 + b);
    else if (s->templ == 294 && (f & CHF_TRUE_3D) && axes[b] <= 2) caption = axes[b] == 1 ? 8309 : 8308;
    else if (axes[b] == 1) caption = 8300;
    else if (axes[b] == 2) caption = 8301;
    else if (axes[b] == 3) caption = (f & CHF_VOLUME) ? 8303 : 8302;
    else caption = 8304;
    SetDlgItemText(dialog, id, Str(caption).c_str());
  }
  // Subclasses 1, 2 and 3 ask for button 0, 1 and 2; smaller ones count as 1 and larger ones as 3.
  // If that button is not offered the first offered one is taken: template 277 without a numeric X
  // opened on axis 1 moves on to button 1, axis 2.
  int wanted = std::min(std::max(s->initialSubclass, 1) + 163, 166) - 164;
  if (axes[wanted] == 0)
    for (wanted = 0; wanted < 2 && axes[wanted] == 0; ++wanted) {
    }
  s->axis = axes[wanted] ? axes[wanted] : 2;
  CheckRadioButton(dialog, 164, 166, 164 + wanted);
}

// ---- Opening ---------------------------------------------------------------------------

void FillCombos(HWND dialog, St* s) {
  // Entries go in by ascending value, because LoadChoices selects by the stored number and
  // StoreCombo stores the position.
  FillFaces(dialog, s->chart);
  FillCombo(dialog, 49, 8202, 8206);
  FillCombo(dialog, 114, 8222, 8226);
  FillCombo(dialog, 144, 8207, 8213);
  FillCombo(dialog, 155, 8207, 8213);
  FillCombo(dialog, 145, 8214, 8220);
  FillCombo(dialog, 149, 8227, 8229);
  FillCombo(dialog, 140, 8230, 8232);
  FillCombo(dialog, 163, 8253, 8255);
  FillCombo(dialog, 158, 8233, 8235);
  FillCombo(dialog, 142, 8335, 8337);
  FillCombo(dialog, 180, 8327, 8329);
  if (HWND box = GetDlgItem(dialog, 159)) {
    // Just the captions of the second and third entries trade places with the chart's direction;
    // the stored option remains the position in the box.
    const bool xFirst = (Flags(s) & CHF_CATEGORY_HORIZONTAL) != 0;
    for (uint16_t n : {uint16_t{8236}, uint16_t(xFirst ? 8237 : 8238), uint16_t(xFirst ? 8238 : 8237),
                       uint16_t{8239}, uint16_t{8240}}) {
      const std::string text = Str(n);
      SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
  }
  if (HWND box = GetDlgItem(dialog, 212))
    for (int n = 1; n <= 20; ++n) {
      char text[8];
      std::snprintf(text, sizeof text, "%d", n);
      SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
}

bool HasVolume(const St* s) { return ChFamily(s->chart) == CH_FAMILY_HLCO && ChItemCount(s->chart, 0, 5) > 0; }

void SetUpByKey(HWND dialog, St* s) {
  const uint32_t f = Flags(s);
  // Goes by the key and not the template, so the style templates that share key 256 share this
  // set-up. It runs before LoadChoices because the element list and the axis buttons settle what
  // the controls address.
  switch (s->key) {
    case 256:
    case 282:
    case 288:
      FillElementList(dialog, s);
      break;
    case 265:
    case 266:
    case 267:
    case 268:
      if (!Has(dialog, 69) && !(f & CHF_STACKED))
        for (int id : {272, 119, 45, 15, 46, 16}) Show(dialog, id, false);
      break;
    case 269:
    case 272:
    case 305:
      if (Pie(s)) {
        Show(dialog, 138, false);
        Show(dialog, 139, false);
      }
      if (s->key == 305 && !(f & CHF_TABLE_UNDER) && ChFamily(s->chart) != CH_FAMILY_TABLE)
        SetDlgItemText(dialog, 285, Str(8314).c_str());
      break;
    case 275:
    case 303:
    case 307:
    case 308:
    case 294:
    case 286:
      SetUpAxisButtons(dialog, s);
      break;
    case 277: {
      Show(dialog, 80, (f & CHF_SECOND_Y) != 0);
      Show(dialog, 193, (f & CHF_AXIS_REVERSIBLE) != 0);
      Show(dialog, 273, !(f & CHF_TRUE_3D));
      Show(dialog, 180, !(f & CHF_TRUE_3D));
      SetUpAxisButtons(dialog, s);
      break;
    }
    case 279: {
      const bool single = ChGetType(s->chart) == CH_TYPE_SINGLE_PIE;
      Show(dialog, 81, single);
      Show(dialog, 82, single);
      if (Has(dialog, 264)) CheckRadioButton(dialog, 264, 265, s->cls == 6 ? 265 : 264);
      break;
    }
    case 280: {
      const int line = std::clamp(s->subclass, 1, 3);
      s->subclass = line;
      CheckRadioButton(dialog, 108, 113, (s->cls == 3 ? 110 : 107) + line);
      break;
    }
    case 283:
      if (Has(dialog, 174)) CheckRadioButton(dialog, 174, 175, s->cls == 6 ? 175 : 174);
      break;
    case 285: {
      const bool volume = HasVolume(s);
      for (int id : {143, 141, 202}) Show(dialog, id, volume);
      break;
    }
    case 295:
      // 184 and 185 stand for subclass 5, 186 and 187 for subclass 6; the second of each pair is
      // gridItem 0. SwitchElement reads the same scheme backwards.
      CheckRadioButton(dialog, 184, 187, (s->subclass == 6 ? 186 : 184) + (s->gridItem == 0 ? 1 : 0));
      break;
    default: break;
  }
  // The pie buttons offer the pies of the chart.
  if (Has(dialog, 104)) {
    // In these dialogs the chart's series limit is its number of pies. With one pie there is
    // nothing to choose, so the whole group is hidden.
    const int pies = ChMaxSeries(s->chart);
    for (int p = 1; p <= 4; ++p) Show(dialog, 103 + p, p <= pies && pies > 1);
    Show(dialog, 103, pies > 1);
    CheckRadioButton(dialog, 104, 107, 103 + std::clamp(s->pie, 1, 4));
  }
}

// To be called after each change of class, subclass, element, pie, axis or grid item, since the
// controls still show the previous one until then. It does not store anything: call StoreFields
// first where typed numbers should be kept.
void Reload(HWND dialog, St* s) {
  s->flags |= CH_DLG_BUSY;
  LoadChoices(dialog, s);
  EnableAll(dialog, s);
  s->flags &= static_cast<uint8_t>(~CH_DLG_BUSY);
}

bool Init(HWND dialog, St* s) {
  // The snapshot comes before any change, so that Cancel can return to the state on opening.
  // Template 274 just shows regression results and takes none.
  if (s->key != 274 && !ChUndoSnapshot(s->chart, &s->snapshot, s->key)) return false;
  s->flags = CH_DLG_INIT;
  ChFlagToggleA(s->chart);
  if (!OpenMenus(dialog, s)) {
    // With the snapshot gone and the pointer cleared, the code that ran the dialog finds nothing
    // to record as undo.
    if (s->snapshot) ChDbDestroy(s->snapshot);
    s->snapshot = nullptr;
    return false;
  }
  // Each control needs the window of its grid, passed in wParam, apart from its value, which
  // LoadChoices sends later with wParam 0.
  for (const MenuControl& m : kMenuControls)
    if (Has(dialog, m.id)) SendDlgItemMessage(dialog, m.id, CM_SETVALUE, static_cast<WPARAM>(MenuOf(s, m.kind)), 0);
  FillCombos(dialog, s);
  if (s->key == 280) s->subclass = std::clamp(s->initialSubclass, 1, 3);
  if (s->key == 295) {
    s->subclass = s->initialSubclass == 6 ? 6 : 5;
    s->gridItem = s->item == 0 ? 0 : 1;
  }
  // The inner maximum keeps the upper bound at 1 or more, since std::clamp requires a low bound
  // not above the high one.
  if (Pie(s)) s->pie = std::clamp(s->initialSubclass, 1, std::max(1, ChMaxSeries(s->chart)));
  SetUpByKey(dialog, s);
  s->flags |= CH_DLG_BUSY;
  LoadChoices(dialog, s);
  EnableAll(dialog, s);
  // An assignment and not an OR: it drops CH_DLG_INIT and CH_DLG_BUSY together, and from here on
  // Ready lets the controls store.
  s->flags = CH_DLG_READY;
  return true;
}

// ---- Commands -------------------------------------------------------------------------

void Restore(St* s) {
  // The cleared pointer tells ChRunAttributeDialog and RunSub that this dialog was cancelled, so
  // no undo is recorded and no snapshot is destroyed there.
  if (s->snapshot) ChUndoRestore(s->chart, s->snapshot);
  s->snapshot = nullptr;
}

void End(HWND dialog, St* s, int result) {
  // Set first, so that commands still arriving while the menus and the dialog close are swallowed
  // by Command.
  s->flags |= CH_DLG_ENDED;
  CloseMenus(s);
  EndDialog(dialog, result);
}

void Cancel(HWND dialog, St* s) {
  Restore(s);
  // After Preview or an accepted sub-dialog the chart may be drawn with values that have just been
  // taken back, so it is flagged to be rebuilt from the restored ones.
  if (s->flags & CH_DLG_APPLIED) ChFlagRebuild(s->chart);
  else ChFlagTakeRebuild(s->chart);
  if (s->key == 256 || s->key == 282) NotifySheet(s->chart, 0xFF02);
  End(dialog, s, 0);
}

void RunSub(HWND dialog, St* s, int templ, int cls) {
  // The parent's typed numbers are stored first, because Reload at the end refills its fields from
  // the chart; a bad field keeps the sub-dialog from opening.
  if (!StoreFields(dialog, s)) return;
  St sub;
  sub.chart = s->chart;
  sub.cls = cls;
  sub.key = templ;
  sub.templ = templ;
  sub.title = s->title;
  sub.element = s->element;
  sub.axis = s->axis;
  sub.pie = s->pie;
  sub.series = Series(s);
  // A sub-dialog on the parent's class keeps its subclass, except 302, which starts at 0. One on
  // class 9 starts at 5 and others at 0; template 295 sets its own from initialSubclass in Init.
  sub.subclass = cls == s->cls ? (templ == 302 ? 0 : s->subclass) : (cls == 9 ? 5 : 0);
  sub.initialSubclass = cls == 8 ? 5 : sub.series;
  sub.item = s->item;
  sub.parent = s;
  DlgRunOwned(static_cast<uint16_t>(templ), ChAttrDlgProc, &sub, dialog);
  CloseMenus(&sub);
  // A cancelled sub-dialog has restored and cleared its snapshot, so a snapshot left over means
  // that it was accepted.
  const bool applied = sub.snapshot != nullptr || (sub.flags & CH_DLG_APPLIED);
  if (sub.snapshot) {
    // Sets the parent's snapshot lacks come along, so that its Cancel and its
    // undo also cover what the sub-dialog changed.
    if (s->snapshot) {
      ChDbLock(sub.snapshot);
      ChDbLock(s->snapshot);
      // A set the parent already holds is older than the sub-dialog's copy and must stay:
      // overwriting it would make the parent's Cancel stop at a half-edited state.
      ChartSetDesc desc{};
      for (ChartSet* set = ChDbFirstSet(sub.snapshot, &desc); set; set = ChDbNextSet(set, &desc))
        if (!ChDbHasSet(s->snapshot, desc.id)) ChDbCopySet(sub.snapshot, desc.id, s->snapshot, desc.id);
      ChDbUnlock(s->snapshot);
      ChDbUnlock(sub.snapshot);
    }
    ChDbDestroy(sub.snapshot);
  }
  if (applied) s->flags |= CH_DLG_APPLIED;
  Reload(dialog, s);
}

void StoreMenu(HWND dialog, St* s, int id, int value) {
  Bind b{};
  if (!BindOf(s, id, &b)) return;
  Put(s, b, value);
  RepaintElement(dialog, s);
}

void StoreCombo(HWND dialog, St* s, int id) {
  const int sel = ComboSelection(dialog, id);
  if (sel < 0) return;
  ChartRecord* ch = s->chart;
  Bind b{};
  switch (id) {
    case 48: {
      const int atom = SelectedFaceAtom(dialog);
      // Atom 0 means that no usable face is selected; the chart keeps the one it has.
      if (atom && BindOf(s, 48, &b)) Put(s, b, atom);
      return;
    }
    case 142: ChSetOption(ch, 8, 5, s->gridItem, sel); return;
    case 149: ChSetOption(ch, 6, 1, 2, sel); return;
    case 180: ChSetOption(ch, 1, s->axis, 10, sel); return;
    case 212: ChSetOption(ch, 1, s->axis, 9, sel + 1); return;
    case 114: ChSetOption(ch, 0, Series(s), 3, sel); return;
    default:
      if (BindOf(s, id, &b)) Put(s, b, sel);
      return;
  }
}

void Option(St* s, int c, int sub, int item, int v) { ChSetOption(s->chart, c, sub, item, v); }

// Radio groups and check boxes that store at once; true when the control is one.
bool StoreChoice(HWND dialog, St* s, int id) {
  // Choices go into the chart at once, not on OK; Cancel relies on the snapshot to take them back.
  // The tables are searched first and the switch handles the controls that need more than one
  // plain store.
  ChartRecord* ch = s->chart;
  if (const FlagBox* f = FlagBoxOf(id)) {
    const bool on = Checked(dialog, id);
    ChSetFlag(ch, s->cls, FlagSub(s, id), f->item, f->inverted ? !on : on);
    // Boxes 124 and 125 belong to the ticks, 126 and 127 to the grid. A click also makes that part
    // the current one, and the reload lets the controls 54 to 56 show its colour, width and style.
    if (id >= 124 && id <= 127) {
      s->gridItem = id <= 125 ? 0 : 1;
      Reload(dialog, s);
    }
    return true;
  }
  if (const AutoBox* a = AutoBoxOf(id)) {
    // The reverse of the box: checking 204 stores 0 in option (1, axis, 4), clearing it stores 1.
    Option(s, a->cls, s->axis, a->item, Checked(dialog, id) ? 0 : 1);
    return true;
  }
  for (const OptionBox& o : kOptionBoxes)
    if (o.id == id) {
      Option(s, 0, 0, o.item, Checked(dialog, id) ? 1 : 0);
      EnableFor(dialog, s, id);
      return true;
    }
  switch (id) {
    case 65: ChSetFlag(ch, 0, 0, 31, Checked(dialog, 65)); EnableAll(dialog, s); return true;
    case 188: ChSetFlag(ch, 0, Sub(s), 0, !Checked(dialog, 188)); RepaintElement(dialog, s); return true;
    case 88: ChSetSliceFlag(ch, 0, s->pie, s->element, 0, Checked(dialog, 88)); RepaintElement(dialog, s); return true;
    case 89: ChSetSliceFlag(ch, 0, s->pie, s->element, 64, !Checked(dialog, 89)); RepaintElement(dialog, s); return true;
    case 69: case 70: Option(s, 0, 0, 1, id == 69 ? 1 : 0); EnableFor(dialog, s, id); return true;
    case 72: Option(s, 0, 0, 11, Checked(dialog, 72) ? 0 : 1); EnableFor(dialog, s, id); return true;
    case 80: Option(s, 1, 2, 11, Checked(dialog, 80) ? 1 : 0); EnableFor(dialog, s, id); return true;
    case 134: case 135: case 136: case 137: Option(s, 4, 0, 6, id - 134); return true;
    case 138: case 139: Option(s, 4, 0, 7, id - 138); return true;
    case 146: case 147: Option(s, 5, 0, 1, id == 146 ? 1 : 0); return true;
    case 181: case 182: Option(s, 1, s->axis, 0, id == 181 ? 1 : 2); EnableFor(dialog, s, id); return true;
    case 189: case 190: Option(s, 0, Series(s), 2, id - 189); return true;
    case 193: Option(s, 1, s->axis, 1, Checked(dialog, 193) ? 1 : 0); return true;
    case 210: case 211: Option(s, 9, 0, 2, id - 210); return true;
    case 268: case 269: Option(s, 0, 0, 4, id == 268 ? 1 : 0); return true;
    case 270: case 271: Option(s, 0, 0, 3, id - 270); return true;
    case 284: case 285: Option(s, 0, 0, TableOptionItem(s), id - 284); return true;
    case 81: case 82: Option(s, 0, 0, 5, id == 81 ? 1 : 0); return true;
    case 74: case 75: case 76: case 77: {
      static const int kinds[] = {1, 2, 5, 6};
      const int kind = kinds[id - 74];
      SetSeriesType(ch, Series(s), kind);
      // Kinds 5 and 6 are also reported to the data sheet with code 5 and the series in the high
      // byte: series 2 gives 0x0205.
      if (kind == 5 || kind == 6) NotifySheet(ch, static_cast<WPARAM>((Series(s) & 0xFF) << 8 | 5));
      EnableFor(dialog, s, id);
      RepaintElement(dialog, s);
      return true;
    }
    default: return false;
  }
}

// Radio groups that change what the controls address.
bool SwitchElement(HWND dialog, St* s, int id) {
  // True means that the button belonged here, even when a bad field stopped the switch. The fields
  // are stored before the state changes, because they still belong to the old class, pie or axis.
  int cls = -1, sub = -1;
  if (id >= 108 && id <= 110) cls = 2, sub = id - 107;
  else if (id >= 111 && id <= 113) cls = 3, sub = id - 110;
  else if (id == 174 || id == 264) cls = 4, sub = 0;
  else if (id == 175 || id == 265) cls = 6, sub = 1;
  if (cls >= 0) {
    if (!StoreFields(dialog, s)) return true;
    s->cls = cls;
    s->subclass = sub;
    // Sub takes the subclass of class 6 from the axis and not from s->subclass, so the axis has to
    // be set as well.
    if (cls == 6) s->axis = 1;
    Reload(dialog, s);
    return true;
  }
  if (id >= 104 && id <= 107) {
    if (!StoreFields(dialog, s)) return true;
    s->pie = id - 103;
    Reload(dialog, s);
    return true;
  }
  // A button without an axis has 0 in s->axes and is not acted on.
  if (id >= 164 && id <= 166 && s->axes[id - 164]) {
    if (!StoreFields(dialog, s)) return true;
    s->axis = s->axes[id - 164];
    Reload(dialog, s);
    return true;
  }
  if (id >= 184 && id <= 187) {
    s->subclass = id <= 185 ? 5 : 6;
    s->gridItem = (id == 185 || id == 187) ? 0 : 1;
    Reload(dialog, s);
    return true;
  }
  return false;
}

void Finish(HWND dialog, St* s, bool editData) {
  if (!StoreFields(dialog, s)) return;
  if (s->key == 296 || s->key == 304) NotifySheet(s->chart, 3);
  if (editData && s->chart->context && (s->cls == 2 || s->cls == 3 || s->cls == 5))
    s->chart->context->titlesPageRequest = 1;
  // The result tells the two apart: 0 for OK, 1 for Edit Data, on which ChRunAttributeDialog posts
  // the data command.
  End(dialog, s, editData ? 1 : 0);
}

BOOL Command(HWND dialog, St* s, int id, LPARAM lParam) {
  const int code = HIWORD(lParam);
  if (s->flags & CH_DLG_ENDED) return TRUE;
  // The buttons come before the Ready test below; everything after that test is a control that
  // stores or switches and must keep still while fields are loaded.
  switch (id) {
    case IDOK: Finish(dialog, s, false); return TRUE;
    case 259: Finish(dialog, s, true); return TRUE;
    case IDCANCEL: Cancel(dialog, s); return TRUE;
    case 79:
      if (StoreFields(dialog, s)) {
        s->flags |= CH_DLG_APPLIED;
        ChRedrawAfterEdit(s->chart);
      }
      return TRUE;
    case 83:
      // The fit has to run before the sub-dialog opens, because template 274 reads the results
      // from the chart as it loads its fields.
      if (g_fit) g_fit(s->chart, Series(s));
      RunSub(dialog, s, 274, 0);
      return TRUE;
    case 84: RunSub(dialog, s, 268, 0); return TRUE;
    case 120: RunSub(dialog, s, 265, 0); return TRUE;
    case 121: RunSub(dialog, s, 266, 0); return TRUE;
    case 122: RunSub(dialog, s, 267, 0); return TRUE;
    case 123: RunSub(dialog, s, 302, s->cls); return TRUE;
    case 150: RunSub(dialog, s, 284, 9); return TRUE;
    case 151: RunSub(dialog, s, 283, 4); return TRUE;
    case 152: RunSub(dialog, s, s->key == 281 ? 282 : 288, 0); return TRUE;
    case 260: RunSub(dialog, s, 295, 8); return TRUE;
    case 199: RunSub(dialog, s, 278, 1); return TRUE;
    default: break;
  }
  if (!Ready(s)) return TRUE;
  if (IsMenuControl(id)) {
    // The control reports its value in the low word; the cast brings the sign back, so 0xFFFF is
    // stored as -1.
    StoreMenu(dialog, s, id, static_cast<int16_t>(lParam & 0xFFFF));
    return TRUE;
  }
  if (id == 64) {
    if (code != LBN_SELCHANGE) return TRUE;
    HWND list = GetDlgItem(dialog, 64);
    // The list already shows the new row while s->element still names the old one, so StoreFields
    // writes the typed numbers to the element they were typed for. The element changes only
    // afterwards.
    const LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
    if (!StoreFields(dialog, s)) {
      // The bad field keeps the element it belongs to.
      const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i)
        if (static_cast<int>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == s->element)
          SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return TRUE;
    }
    if (at != LB_ERR) s->element = static_cast<int>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    // The fields 115 to 118 and the regression results go by s->series, so it has to follow the
    // list. In a pie chart the list selects slices and the series is left alone.
    if (!Pie(s)) s->series = s->element;
    Reload(dialog, s);
    return TRUE;
  }
  if (const int box = PairedBox(id)) {
    if (code == EN_CHANGE && Has(dialog, box) && !Checked(dialog, box)) {
      CheckDlgButton(dialog, box, 1);
      // CheckDlgButton sends no click of its own. The message sent here brings the box through
      // StoreChoice, which stores its option; without it the box would look checked and the chart
      // would not know.
      SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(box), MAKELONG(GetDlgItem(dialog, box), BN_CLICKED));
    }
    return TRUE;
  }
  if (id >= 97 && id <= 101) {
    const int bits = StyleClick(dialog, id, ChGetTextAttr(s->chart, s->cls, Sub(s), CH_TA_STYLE));
    ChSetTextAttr(s->chart, s->cls, Sub(s), CH_TA_STYLE, bits);
    return TRUE;
  }
  if (id == 48 || id == 49 || id == 114 || id == 140 || id == 142 || id == 144 || id == 145 || id == 149 ||
      id == 155 || id == 158 || id == 159 || id == 163 || id == 180 || id == 212) {
    // Other notifications of these boxes, such as opening the list, end here without storing.
    if (code == CBN_SELCHANGE) StoreCombo(dialog, s, id);
    return TRUE;
  }
  if (SwitchElement(dialog, s, id)) return TRUE;
  StoreChoice(dialog, s, id);
  return TRUE;
}

}  // namespace

void ChDlgSetFitHook(ChDlgFitFn fit) { g_fit = fit; }

void ChDlgAxisChoices(ChartRecord* chart, int templ, int cls, int out[4]) {
  // Each entry is the axis behind one button, and 0 hides the button. Axis 2 is offered for any
  // chart; the fourth entry stays 0.
  out[0] = out[1] = out[2] = out[3] = 0;
  if (chart == nullptr) return;
  const uint32_t f = chart->typeFlags;
  if (templ == 286) {
    out[0] = 1, out[1] = 2, out[2] = 3;
    return;
  }
  // Template 277 offers X only on charts with a numeric X; the other templates offer it always.
  if (!(templ == 277 && !(f & CHF_NUMERIC_X))) out[0] = 1;
  out[1] = 2;
  bool secondY = (f & CHF_SECOND_Y) != 0;
  if (ChFamily(chart) == CH_FAMILY_HLCO && ChItemCount(chart, 0, 5) > 0) secondY = true;
  // With option (1, 2, 11) set on a chart that has a second Y, item 10 of axis 2 is not consulted.
  // Otherwise the value 2 there adds the second Y for classes other than 1 and 5.
  const bool separate = (f & CHF_SECOND_Y) && ChGetOption(chart, 1, 2, 11) == 1;
  if (!separate && cls != 1 && cls != 5 && ChGetOption(chart, 1, 2, 10) == 2) secondY = true;
  // The third button is shared: on a true 3D chart the templates 307 and 308 use it for axis 4,
  // ahead of a second Y.
  if ((f & CHF_TRUE_3D) && (templ == 307 || templ == 308)) out[2] = 4;
  else if (secondY) out[2] = 3;
}

BOOL ChAttrDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = static_cast<St*>(DlgData(dialog));
  // Messages can arrive before the state is attached to the window; they get the default handling.
  if (s == nullptr || s->chart == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      // A colour control opens its grid when it takes the focus: OK holds it
      // from the start.
      SetFocus(GetDlgItem(dialog, IDOK));
      if (!Init(dialog, s)) {
        s->flags = CH_DLG_ENDED;
        EndDialog(dialog, 0);
        return TRUE;
      }
      SetFocus(GetDlgItem(dialog, IDOK));
      // FALSE tells the dialog manager that the focus has been set here; with TRUE it would move
      // it to the first control.
      return FALSE;
    case WM_COMMAND: return Command(dialog, s, static_cast<int>(wParam), lParam);
    case WM_MEASUREITEM:
      if (wParam == 64 && lParam) reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
      return TRUE;
    case WM_DRAWITEM:
      if (wParam == 64) DrawElement(s, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    // Covers a window destroyed without passing through End. After End it finds nothing left to
    // close.
    case WM_DESTROY: CloseMenus(s); return FALSE;
    default: return FALSE;
  }
}
