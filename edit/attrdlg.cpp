// Style Attributes and Style Default Attributes: dialog 531 (edge, area,
// rounding, arrowheads, marker, bitmap) and dialog 552 (text, per outline level)
// edit a working copy of one kind's attributes and write the changes back into
// the defaults, or into the selection with undo through command 1282.
#include "edit/attrdlg.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/tavapp.h"
#include "app/tavcolmn.h"
#include "app/tavdlg.h"
#include "app/unitfld.h"
#include "app/utils.h"
#include "edit/attrtab.h"
#include "graphics/oogs_group.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "text/fm.h"

namespace {

// Runs two attribute dialogs over one AttrDlgState. Values come from the defaults or from a set
// gathered from the selection; a dialog copies one kind's entries into s->work, AttrWorkSet marks
// edits there, and AttrDlgCommit sends the marked ones to the set and, outside defaults mode, to
// the objects. DlgLoop changes dialogs when a type button needs the other one. One undo record
// serves the commits of a session: OK hands it to the command and Cancel restores from it. s->work
// is read through the id list of s->kind, so the two must match.
constexpr uint16_t MSG_NO_METAFILE_ATTRS = 9345;
constexpr uint16_t MSG_LOOKSHEET_TEXT = 9346;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

// Object-type buttons and the kinds they choose.
struct TypeButton {
  int control;
  int16_t kind;
};
constexpr TypeButton kTypeButtons[] = {{110, ATTR_KIND_MIXED}, {111, ATTR_KIND_RECT},    {112, ATTR_KIND_LINE},
                                       {113, ATTR_KIND_TEXT},  {114, ATTR_KIND_POLYGON}, {115, ATTR_KIND_ELLIPSE},
                                       {116, ATTR_KIND_BITMAP}};
// Titles of the kinds 0-8 (string list 2).
constexpr uint16_t kKindTitle[9] = {2, 3, 4, 5, 6, 0, 7, 9, 11};

// Colour-like controls of dialog 531: control, id, colour menu kind.
struct MenuControl {
  int control;
  uint16_t id;
  int menuKind;
};
constexpr uint16_t kFillsBitmap = 45;
constexpr MenuControl kMenus531[] = {{31, 1, CM_KIND_COLORS},       {21, 9, CM_KIND_COLORS},
                                     {23, 10, CM_KIND_COLORS},      {25, 13, CM_KIND_FILLS},
                                     {35, 5, CM_KIND_LINE_STYLES},  {33, 2, CM_KIND_LINE_WIDTHS},
                                     {60, 39, CM_KIND_MARKERS}};
// Scroll bars of the Bitmap kind.
struct ScrollRow {
  // bar is the scroll bar and field shows its number; page is the step of a page click, and the
  // value stays between minimum and maximum.
  int bar, field;
  uint16_t id;
  int page, minimum, maximum;
};
constexpr ScrollRow kScrolls[] = {{74, 77, 71, 2, -5, 5}, {76, 79, 76, 2, -5, 5}, {75, 78, 72, 2, -5, 5}};
// Text sizes with their own item in the size list, in tenths of a point.
constexpr int kSizeItems[] = {80, 100, 120, 140, 180, 240, 360, 480, 720};

AttrTable* Table(AttrDlgState* s) { return AttrTableOf(s->pres); }
// The set that values are loaded from and committed to.
AttrSet* Source(AttrDlgState* s) { return s->defaultsMode ? &Table(s)->defaults : &Table(s)->selection; }
GPage* Page(AttrDlgState* s) { return s->pres ? s->pres->currentPage : nullptr; }

std::string ListText(uint16_t item) {
  char text[256] = "";
  LoadResStringCopy(APP_STRING_LIST, item, sizeof text, text);
  return text;
}

// --- The working copy ---------------------------------------------------------------

AttrEntry* Slot(AttrDlgState* s, uint16_t id) {
  // s->work runs parallel to the kind's zero-ended id list. Null means that the kind does not have
  // the attribute, and callers use that to pass over its controls.
  const uint16_t* list = AttrKindList(s->kind);
  for (int i = 0; list && list[i]; ++i)
    if (list[i] == id) return &s->work[i];
  return nullptr;
}

// An attribute the kind lacks counts as not mixed, and Value gives 0 for it.
bool Differs(AttrDlgState* s, uint16_t id) {
  const AttrEntry* e = Slot(s, id);
  return e && (e->state & ATTR_MIXED);
}

uint32_t Value(AttrDlgState* s, uint16_t id) {
  const AttrEntry* e = Slot(s, id);
  return e ? e->value : 0;
}

}  // namespace

// Marks an entry as changed so that AttrDlgCommit picks it up. For ids 22 to 24, the emphasis
// words, the upper 16 bits of value are a mask of bits to leave alone: with 0x0022 stored,
// 0x00200001 keeps bit 0x20 and gives 0x0021.
void AttrWorkSet(AttrDlgState* s, uint16_t id, uint32_t value) {
  AttrEntry* e = Slot(s, id);
  if (e == nullptr) return;
  // Setting the value already held is no change, unless the entry is mixed: that value then does
  // not hold for the whole selection and still has to be sent.
  if (e->value == value && !(e->state & ATTR_MIXED)) return;
  if (id >= 22 && id <= 24 && (value >> 16) != 0) {
    // The bits left indeterminate keep what the stored word holds.
    const uint32_t keep = value >> 16;
    value = ((value & 0xFFFF) & ~keep) | (e->value & keep & 0xFFFF);
  }
  // The new value is meant for the whole selection, so the mixed mark goes.
  e->state = static_cast<uint8_t>((e->state | ATTR_CHANGED | ATTR_PRESENT) & ~ATTR_MIXED);
  e->value = value & (id >= 22 && id <= 24 ? 0xFFFFu : 0xFFFFFFFFu);
}

// The ids of the three levels follow one another. Level 2 with id 32 sets 33 alone; a level
// outside 1 to 3 means All and sets 32, 33 and 34.
void AttrWorkSetLevel(AttrDlgState* s, uint16_t id, uint32_t value) {
  if (s->level >= 1 && s->level <= 3) {
    AttrWorkSet(s, static_cast<uint16_t>(id + s->level - 1), value);
    return;
  }
  for (int l = 0; l < 3; ++l) AttrWorkSet(s, static_cast<uint16_t>(id + l), value);
}

// Moves the changed entries of the work copy into the source set, then applies the same list to
// the objects unless defaults are being edited. The changed marks are cleared on the way, so Apply
// followed by OK does not send the same edit twice.
void AttrDlgCommit(AttrDlgState* s) {
  AttrSet* set = Source(s);
  const uint16_t* list = AttrKindList(s->kind);
  std::vector<uint16_t> ids;
  std::vector<uint32_t> values;
  for (int i = 0; list && list[i]; ++i) {
    AttrEntry& e = s->work[i];
    if (!(e.state & ATTR_CHANGED)) continue;
    e.state = static_cast<uint8_t>(e.state & ~ATTR_CHANGED);
    ids.push_back(list[i]);
    values.push_back(e.value);
    AttrSetValue(s->kind, set->entries[s->kind], list[i], e.value, 1);
    if (s->kind != ATTR_KIND_MIXED) {
      AttrSetValue(ATTR_KIND_MIXED, set->entries[ATTR_KIND_MIXED], list[i], e.value, 0);
    } else {
      // An edit made for mixed objects is written to the single kinds as well, so that a later
      // switch by type button loads it.
      for (int16_t k = 1; k < ATTR_KIND_COUNT; ++k) AttrSetValue(k, set->entries[k], list[i], e.value, 1);
    }
  }
  if (ids.empty() || s->defaultsMode) return;
  // Tells Finish that the undo record is worth handing to the command.
  s->applied = 1;
  AttrApplyToSelection(Page(s), s->undo, s->kind, static_cast<int>(ids.size()), ids.data(), values.data());
}

namespace {

void Repaint(AttrDlgState* s) {
  if (s->pres && s->pres->currentContext) OogsInvalidateObject(s->pres->currentContext, nullptr);
  if (s->pres && s->pres->hwndDraw) UpdateWindow(s->pres->hwndDraw);
}

// --- Gathering the selection -----------------------------------------------------------

void GatherObject(AttrDlgState* s, OogsObject* o) {
  // Members are gathered first, then the group itself goes through the same kind test below. A
  // chart is not entered.
  if (OogsGetType(o) == OOGS_GROUP && !ObjPropHas(o, PROP_CHART)) {
    for (OogsObject* m = GroupLastChild(o); m; m = GroupPrevChild(m)) GatherObject(s, m);
  }
  const int16_t k = AttrObjectKind(nullptr, o);
  // Such objects add no bit to kindMask, which is how GatherSelection finds out that there is
  // nothing to edit.
  if (k < 0 || k >= ATTR_KIND_NONE || k == ATTR_KIND_DEFAULT) return;
  AttrSet* set = &Table(s)->selection;
  if (k == ATTR_KIND_BITMAP) {
    uint32_t atom = 0;
    // The first image gives its own name; from the second on the field holds string 32 instead,
    // since one name no longer fits them.
    if (!s->imageName[0] && s->images == 0) {
      AttrReadFromObject(o, 70, &atom);
      s->imageName[0] = 0;
      if (atom) GetAtomName(static_cast<ATOM>(atom), s->imageName, sizeof s->imageName);
    } else {
      std::snprintf(s->imageName, sizeof s->imageName, "%s", ListText(32).c_str());
    }
    ++s->images;
  }
  const uint16_t* list = AttrKindList(k);
  for (int i = 0; list && list[i]; ++i) {
    AttrEntry& e = set->entries[k][i];
    // Once values are known to differ, further objects cannot change that.
    if (e.state & ATTR_MIXED) continue;
    uint32_t v = (e.state & ATTR_PRESENT) ? e.value : kAllBits;
    if (!AttrReadFromObject(o, list[i], &v)) continue;
    AttrSetValue(k, set->entries[k], list[i], v, 0);
    // The same value also goes into the mixed kind's entries, which cover the whole selection.
    AttrSetValue(ATTR_KIND_MIXED, set->entries[ATTR_KIND_MIXED], list[i], v, 0);
  }
  // Bit k stands for kind k. Bit 0 comes with whatever kind is found, so GatherSelection leaves it
  // out of its test.
  set->kindMask |= 1u | (1u << k);
}

// --- Showing values -------------------------------------------------------------------

bool Has(HWND dialog, int control) { return GetDlgItem(dialog, control) != 0; }

void ShowMenuValue(HWND dialog, AttrDlgState* s, int control, uint16_t id) {
  if (!Has(dialog, control)) return;
  // 0xFFFE is sent when the values differ; ordinary values are cut to 16 bits.
  const LPARAM v = Differs(s, id) ? 0xFFFE : static_cast<LPARAM>(Value(s, id) & 0xFFFF);
  SendDlgItemMessage(dialog, control, CM_SETVALUE, 0, v);
}

void ShowCheck(HWND dialog, AttrDlgState* s, int control, uint16_t id) {
  // State 2 shows the check box as indeterminate.
  if (Has(dialog, control)) CheckDlgButton(dialog, control, Differs(s, id) ? 2 : (Value(s, id) ? 1 : 0));
}

// The level id to show: the current level's, or with All the third one (mixed
// when the levels differ).
uint16_t LevelId(AttrDlgState* s, uint16_t first, bool* mixed) {
  *mixed = false;
  if (s->level >= 1 && s->level <= 3) {
    const auto id = static_cast<uint16_t>(first + s->level - 1);
    *mixed = Differs(s, id);
    return id;
  }
  // All counts as mixed when the three levels differ from one another, and also when one of them
  // differs between the objects.
  const uint32_t a = Value(s, first), b = Value(s, static_cast<uint16_t>(first + 1)),
                 c = Value(s, static_cast<uint16_t>(first + 2));
  *mixed = a != b || b != c || Differs(s, first) || Differs(s, static_cast<uint16_t>(first + 1)) ||
           Differs(s, static_cast<uint16_t>(first + 2));
  return static_cast<uint16_t>(first + 2);
}

std::string SizeText(AttrDlgState* s, uint32_t value) {
  const double scale = s->pres && s->pres->pageScale > 0 ? s->pres->pageScale : 1.0;
  // Converts page units to points, pageScale being units per inch. With a scale of 1000, a value
  // of 167 is 12.02 points, rounds to 120 tenths and shows as 12.
  const double points = value / scale * 72.0;
  const int tenths = static_cast<int>(std::trunc(points * 10 + 0.5));
  // Sizes from the list are returned in the list's own spelling, so that ShowCombo finds the item.
  for (int item : kSizeItems)
    if (tenths == item) return std::to_string(item / 10);
  char text[64] = "";
  RealToStrDecimals(tenths * 0.1, 5, text, sizeof text);
  return text;
}

std::string SpacingText(int percent) {
  // 100 and 200 percent are shown by their list names, other values as a factor, so 150 becomes
  // 1.5.
  if (percent == 100) return ListText(35);
  if (percent == 200) return ListText(37);
  char text[64] = "";
  RealToStrDecimals(percent * 0.01, 5, text, sizeof text);
  return text;
}

void ShowCombo(HWND dialog, int control, const std::string& text) {
  HWND box = GetDlgItem(dialog, control);
  if (box == 0) return;
  LRESULT at = -1;
  const LRESULT n = SendMessage(box, CB_GETCOUNT, 0, 0);
  // Looks for an exact match, case included. An item too long for the buffer is skipped, not cut.
  for (LRESULT i = 0; i < n && at < 0; ++i) {
    char item[256] = "";
    if (SendMessage(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof item)) continue;
    SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    if (text == item) at = i;
  }
  if (at >= 0) {
    SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  } else {
    // Clearing the selection comes first because it also empties the edit part, which then
    // receives the text.
    SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowText(box, text.c_str());
  }
}

// Fills dialog 552 for the current level. Where values differ, the combo boxes and unit fields
// show string 34, the emphasis boxes turn indeterminate and none of the buttons 157 to 160 is
// checked.
void ShowTextValues(HWND dialog, AttrDlgState* s) {
  bool mixed = false;
  uint16_t id = LevelId(s, 77, &mixed);
  char face[64] = "";
  if (!mixed && Value(s, id)) GetAtomName(static_cast<ATOM>(Value(s, id)), face, sizeof face);
  ShowCombo(dialog, 135, mixed ? ListText(34) : face);
  id = LevelId(s, 32, &mixed);
  ShowCombo(dialog, 138, mixed ? ListText(34) : SizeText(s, Value(s, id)));
  for (const auto& [control, first] : {std::pair<int, uint16_t>{136, 26}, {140, 97}, {139, 65}}) {
    id = LevelId(s, first, &mixed);
    if (Has(dialog, control))
      SendDlgItemMessage(dialog, control, CM_SETVALUE, 0, mixed ? 0xFFFE : static_cast<LPARAM>(Value(s, id) & 0xFFFF));
  }
  id = LevelId(s, 22, &mixed);
  const uint32_t emphasis = Value(s, id);
  const uint32_t bits[4] = {0x20, 0x01, 0x02, 0x10};
  // Buttons 143 to 146 stand for these bits in this order, and Emphasis has to use the same one.
  for (int i = 0; i < 4; ++i) CheckDlgButton(dialog, 143 + i, mixed ? 2 : ((emphasis & bits[i]) ? 1 : 0));
  // 0x33 is the four bits together, so 142 is checked when none of them is set.
  CheckDlgButton(dialog, 142, !mixed && (emphasis & 0x33) == 0 ? 1 : 0);
  for (const auto& [control, first] : {std::pair<int, uint16_t>{148, 58}, {149, 61}, {150, 83}}) {
    id = LevelId(s, first, &mixed);
    if (mixed)
      SetDlgItemText(dialog, control, ListText(34).c_str());
    else
      UnitFieldSetValue(s->pres, GetDlgItem(dialog, control), static_cast<int32_t>(Value(s, id)));
  }
  id = LevelId(s, 86, &mixed);
  // Id 86 is stored as the excess over 100 percent, so 50 shows as 1.5; id 89 below is stored as
  // the percentage itself.
  ShowCombo(dialog, 152, mixed ? ListText(34) : SpacingText(static_cast<int>(Value(s, id)) + 100));
  id = LevelId(s, 89, &mixed);
  ShowCombo(dialog, 153, mixed ? ListText(34) : SpacingText(static_cast<int>(Value(s, id))));
  id = LevelId(s, 51, &mixed);
  for (int i = 0; i < 4; ++i) CheckDlgButton(dialog, 157 + i, !mixed && Value(s, id) == static_cast<uint32_t>(i) ? 1 : 0);
  for (int i = 0; i < 3; ++i) CheckDlgButton(dialog, 166 + i, Value(s, 49) == static_cast<uint32_t>(i) ? 1 : 0);
  ShowCheck(dialog, s, 161, 57);
  ShowCheck(dialog, s, 162, 202);
  // Level 4 is the All button, control 133.
  for (int i = 0; i < 4; ++i) CheckDlgButton(dialog, 130 + i, s->level == i + 1 ? 1 : 0);
}

// The line style is available only while the width value is 0 or the widths differ.
void EnableEdgeStyle(HWND dialog, AttrDlgState* s) {
  if (!Slot(s, 2) || !Has(dialog, 35)) return;
  EnableWindow(GetDlgItem(dialog, 35), Value(s, 2) == 0 || Differs(s, 2));
}

void ShowValues(HWND dialog, AttrDlgState* s) {
  // While busy is set the scroll handler ignores its messages, so values shown here are not taken
  // for edits.
  s->busy = 1;
  for (const MenuControl& m : kMenus531)
    if (Slot(s, m.id)) ShowMenuValue(dialog, s, m.control, m.id);
  // SetKind hides these buttons in defaults mode, so they are not set there.
  if (Slot(s, 17) && !s->defaultsMode && !Differs(s, 17))
    CheckRadioButton(dialog, 51, 54, 51 + static_cast<int>(Value(s, 17) & 3));
  if (Slot(s, 200) && Has(dialog, 40)) SendDlgItemMessage(dialog, 40, CB_SETCURSEL, Value(s, 200) & 3, 0);
  if (Slot(s, 201)) ShowCheck(dialog, s, 90, 201);
  if (Slot(s, 205)) ShowCheck(dialog, s, 27, 205);
  if (Slot(s, 95)) ShowCheck(dialog, s, 183, 95);
  if (Slot(s, 96)) ShowCheck(dialog, s, 184, 96);
  for (const ScrollRow& r : kScrolls) {
    if (!Slot(s, r.id) || !Has(dialog, r.bar)) continue;
    const auto v = static_cast<int>(static_cast<int32_t>(Value(s, r.id)));
    SetScrollRange(GetDlgItem(dialog, r.bar), SB_CTL, r.minimum, r.maximum, FALSE);
    SetScrollPos(GetDlgItem(dialog, r.bar), SB_CTL, v, TRUE);
    SetDlgItemInt(dialog, r.field, static_cast<UINT>(v), TRUE);
  }
  if (s->kind == ATTR_KIND_TEXT && Has(dialog, 135)) ShowTextValues(dialog, s);
  EnableEdgeStyle(dialog, s);
  s->busy = 0;
}

void SetTitle(HWND dialog, AttrDlgState* s, uint16_t kindTitle) {
  std::string title = ListText(169) + " ";
  if (s->defaultsMode) title += ListText(0) + " ";
  title += ListText(1) + " " + ListText(kindTitle);
  SetWindowText(dialog, title.c_str());
}

// kind is -1 as the old kind on the first SetKind call, and then matches nothing.
bool DescriptorHas(const AttrDescriptor& row, int16_t kind) { return kind >= 0 && (row.kinds & (1u << kind)); }

bool MastersCurrent(AttrDlgState* s) { return s->pres && s->pres->shownList && s->pres->shownList == s->pres->masters; }

void PressTypeButton(HWND dialog, int16_t kind) {
  for (const TypeButton& b : kTypeButtons)
    if (Has(dialog, b.control)) SendDlgItemMessage(dialog, b.control, BM_SETSTATE, b.kind == kind ? 1 : 0, 0);
}

// Turns dialog 531 to another kind: it shows the controls that the descriptors list for it, hides
// those only the old kind had, then loads and shows the work copy. Edits pending in the old copy
// are overwritten, so TypeButtonCommand commits before it calls this.
void SetKind(HWND dialog, AttrDlgState* s, int16_t old, int16_t kind) {
  int count = 0;
  const AttrDescriptor* rows = AttrDescriptors(&count);
  for (int i = 0; i < count; ++i) {
    const AttrDescriptor& row = rows[i];
    HWND c = row.control ? GetDlgItem(dialog, row.control) : 0;
    if (c == 0) continue;
    const bool inOld = DescriptorHas(row, old), inNew = DescriptorHas(row, kind);
    if (inOld && !inNew) ShowWindow(c, SW_HIDE);
    if (!inNew) continue;
    bool show = true;
    // Control 90 needs the masters to be shown and no ruler window; 162 needs just the masters.
    // Neither is offered for defaults.
    if (row.control == 90) show = !s->defaultsMode && MastersCurrent(s) && s->pres->hwndRuler == 0;
    if (row.control == 162) show = !s->defaultsMode && MastersCurrent(s);
    if (s->defaultsMode && row.control >= 50 && row.control <= 54) show = false;
    ShowWindow(c, show ? SW_SHOW : SW_HIDE);
    EnableWindow(c, show);
  }
  s->kind = kind;
  PressTypeButton(dialog, kind);
  SetTitle(dialog, s, kKindTitle[kind >= 0 && kind < 9 ? kind : 0]);
  // Slot finds entries through s->kind, so the new copy has to be in place before Slot is used
  // below.
  std::memcpy(s->work, Source(s)->entries[kind], sizeof s->work);
  if (Slot(s, 205)) {
    // Id 205 is worked out here: it is on when ids 1 and 9 each hold one value and the two are
    // equal. Writing the entry directly does not set ATTR_CHANGED, so this step causes no commit.
    const bool same = Value(s, 1) == Value(s, 9) && !Differs(s, 1) && !Differs(s, 9);
    if (AttrEntry* e = Slot(s, 205)) e->value = same ? 1 : 0;
  }
  ShowValues(dialog, s);
  // Control 185 is available for at most one gathered image, and not for defaults.
  if (kind == ATTR_KIND_BITMAP && Has(dialog, 185)) EnableWindow(GetDlgItem(dialog, 185), !s->defaultsMode && s->images <= 1);
  if (kind == ATTR_KIND_BITMAP && Has(dialog, 80)) SetDlgItemText(dialog, 80, s->imageName);
}

void InitTypeButtons(HWND dialog, AttrDlgState* s) {
  for (const TypeButton& b : kTypeButtons) {
    HWND c = GetDlgItem(dialog, b.control);
    if (c == 0) continue;
    if (!s->typeButtons) {
      ShowWindow(c, SW_HIDE);
      continue;
    }
    // Kinds that the set does not contain are disabled, while the mixed button stays available.
    // AttrDlgCmd sets the whole mask for defaults, so there each button is enabled.
    const bool present = b.kind == ATTR_KIND_MIXED || (Source(s)->kindMask & (1u << b.kind)) != 0;
    EnableWindow(c, present);
  }
  if (!s->typeButtons && Has(dialog, 11)) ShowWindow(GetDlgItem(dialog, 11), SW_HIDE);
  // Control 10 commits without closing the dialog, which is not offered for defaults.
  if (s->defaultsMode && Has(dialog, 10)) {
    ShowWindow(GetDlgItem(dialog, 10), SW_HIDE);
    EnableWindow(GetDlgItem(dialog, 10), FALSE);
  }
}

// Needed before the first SetKind, which hides only controls of the old kind, and at that time
// there is none.
void HideAllDescribed(HWND dialog) {
  int count = 0;
  const AttrDescriptor* rows = AttrDescriptors(&count);
  for (int i = 0; i < count; ++i) {
    HWND c = rows[i].control ? GetDlgItem(dialog, rows[i].control) : 0;
    if (c == 0) continue;
    EnableWindow(c, FALSE);
    ShowWindow(c, SW_HIDE);
  }
}

// Opens the grids together or not at all: when one fails, those opened before it are closed and
// menuCount is left alone.
bool OpenMenus(HWND dialog, AttrDlgState* s, std::initializer_list<int> kinds) {
  int n = 0;
  for (int k : kinds) {
    HWND grid = CMPopup(dialog, k, s->pres ? s->pres->palColors : nullptr, App().instance);
    if (grid == 0) {
      for (int i = 0; i < n; ++i) CMClose(s->menus[i]);
      n = 0;
      return false;
    }
    s->menuKinds[n] = k;
    s->menus[n++] = grid;
  }
  s->menuCount = n;
  return true;
}

HWND MenuOf(AttrDlgState* s, int kind) {
  for (int i = 0; i < s->menuCount; ++i)
    if (s->menuKinds[i] == kind) return s->menus[i];
  return 0;
}

void CloseMenus(AttrDlgState* s) {
  for (int i = 0; i < s->menuCount; ++i) CMClose(s->menus[i]);
  s->menuCount = 0;
}

void Attach(HWND dialog, AttrDlgState* s, int control, int kind) {
  if (Has(dialog, control)) SendDlgItemMessage(dialog, control, CM_SETVALUE, static_cast<WPARAM>(MenuOf(s, kind)), 0);
}

// OK, Cancel and the end of a dialog shared by both.
void Finish(HWND dialog, AttrDlgState* s, bool ok) {
  // The commits have already changed the objects, so the command just receives the record for a
  // later undo. Clearing s->undo keeps AttrDlgCmd from freeing a record it no longer owns.
  if (ok && !s->defaultsMode && s->applied && s->undo) {
    CmdArgs args;
    args.object = s->undo;
    CmdExecuteWith(s->pres, CMD_SET_ATTRIBUTES, args);
    s->undo = nullptr;  // the command keeps it
  }
  // Cancel puts back the first values saved in the session, so changes already made through
  // control 10 go too. The record stays with the caller, which frees it.
  if (!ok && s->undo && Page(s)) AttrUndoRestore(Page(s), s->undo);
  s->done = 1;
  EndDialog(dialog, ok ? 1 : 0);
  Repaint(s);
  CloseMenus(s);
}

// A type button: changes so far are written back; kind 6 needs dialog 552.
bool TypeButtonCommand(HWND dialog, AttrDlgState* s, int control, bool inTextDialog) {
  for (const TypeButton& b : kTypeButtons) {
    if (b.control != control) continue;
    // The commit works with s->kind, so it has to come before the kind changes.
    AttrDlgCommit(s);
    Repaint(s);
    if (inTextDialog || b.kind == ATTR_KIND_TEXT) {
      if (inTextDialog && b.kind == ATTR_KIND_TEXT) return true;
      // With done at 0 and s->kind set, DlgLoop opens the dialog for the new kind. The grids are
      // closed with this dialog, while the undo record lives on for the next one.
      s->done = 0;
      s->kind = b.kind;
      EndDialog(dialog, 2);
      CloseMenus(s);
      return true;
    }
    SetKind(dialog, s, s->kind, b.kind);
    return true;
  }
  return false;
}

BOOL AttrDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = static_cast<AttrDlgState*>(DlgData(dialog));
  if (s == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      // Closing the dialog ends the session from here on, unless TypeButtonCommand clears done
      // again to ask for another round.
      s->done = 1;
      // A colour control opens its grid when it takes the focus, also when a
      // hidden control hands the focus on: OK holds it from the start.
      SetFocus(GetDlgItem(dialog, IDOK));
      // Without the grids the dialog ends while done is 1, so DlgLoop does not try again.
      if (!OpenMenus(dialog, s, {CM_KIND_COLORS, CM_KIND_FILLS, CM_KIND_LINE_STYLES, CM_KIND_LINE_WIDTHS,
                                 CM_KIND_MARKERS})) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      for (int c : {31, 21, 23}) Attach(dialog, s, c, CM_KIND_COLORS);
      Attach(dialog, s, 35, CM_KIND_LINE_STYLES);
      Attach(dialog, s, 33, CM_KIND_LINE_WIDTHS);
      Attach(dialog, s, 25, CM_KIND_FILLS);
      if (Has(dialog, 25)) SendDlgItemMessage(dialog, 25, CM_LOADFILLS, kFillsBitmap, 0);  // the gradients' picture
      Attach(dialog, s, 60, CM_KIND_MARKERS);
      if (HWND list = GetDlgItem(dialog, 40))
        for (uint16_t item = 165; item <= 168; ++item)
          SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ListText(item).c_str()));
      InitTypeButtons(dialog, s);
      HideAllDescribed(dialog);
      SetKind(dialog, s, -1, s->kind);
      // Showing and hiding controls may have moved the focus, so OK takes it again.
      SetFocus(GetDlgItem(dialog, IDOK));
      // FALSE tells Windows that the focus has been set here and must not be moved to the first
      // control.
      return FALSE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      if (s->busy) return TRUE;
      // In this message layout the high word of lParam is the scroll bar's handle and the low word
      // the thumb position.
      const auto bar = static_cast<HWND>(HIWORD(lParam));
      for (const ScrollRow& r : kScrolls) {
        if (GetDlgItem(dialog, r.bar) != bar) continue;
        int v = static_cast<int>(static_cast<int32_t>(Value(s, r.id)));
        switch (LOWORD(wParam)) {
          case SB_LINEUP: v -= 1; break;
          case SB_LINEDOWN: v += 1; break;
          case SB_PAGEUP: v -= r.page; break;
          case SB_PAGEDOWN: v += r.page; break;
          case SB_THUMBTRACK:
          case SB_THUMBPOSITION: v = static_cast<int16_t>(LOWORD(lParam)); break;
          default: break;
        }
        // The limits apply after the step, so a page down by 2 from 4 stops at 5.
        v = v < r.minimum ? r.minimum : v > r.maximum ? r.maximum : v;
        SetScrollPos(bar, SB_CTL, v, TRUE);
        SetDlgItemInt(dialog, r.field, static_cast<UINT>(v), TRUE);
        AttrWorkSet(s, r.id, static_cast<uint32_t>(v));
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= 51 && id <= 54) {
        // Buttons 51 to 54 stand for values 0 to 3, as in ShowValues.
        AttrWorkSet(s, 17, static_cast<uint32_t>(id - 51));
        return TRUE;
      }
      for (const MenuControl& m : kMenus531) {
        if (m.control != id || !Slot(s, m.id)) continue;
        // A grid control reports the chosen value in the low word of lParam.
        const auto v = static_cast<uint32_t>(lParam & 0xFFFF);
        AttrWorkSet(s, m.id, v);
        // While 205 is on, ids 1 and 9 move together: choosing 4 for id 1 also sets id 9 to 4 and
        // updates control 21. A partner whose values differ is left as it is.
        if ((m.id == 1 || m.id == 9) && Value(s, 205)) {
          const uint16_t partner = m.id == 1 ? 9 : 1;
          if (!Differs(s, partner)) {
            AttrWorkSet(s, partner, v);
            ShowMenuValue(dialog, s, partner == 1 ? 31 : 21, partner);
          }
        }
        // The width may just have changed, and it decides whether the line style is available.
        EnableEdgeStyle(dialog, s);
        return TRUE;
      }
      switch (id) {
        case 27: {
          const uint32_t on = IsDlgButtonChecked(dialog, 27) == 1 ? 1 : 0;
          // Written directly, as in SetKind, so the tick itself is not marked for commit; the
          // value copied from id 1 to id 9 is.
          if (AttrEntry* e = Slot(s, 205)) e->value = on;
          if (on && !Differs(s, 9)) {
            AttrWorkSet(s, 9, Value(s, 1));
            ShowMenuValue(dialog, s, 21, 9);
          }
          return TRUE;
        }
        case 40:
          if (HIWORD(lParam) == CBN_SELCHANGE || HIWORD(lParam) == 0)
            AttrWorkSet(s, 200, static_cast<uint32_t>(SendDlgItemMessage(dialog, 40, CB_GETCURSEL, 0, 0) & 3));
          return TRUE;
        case 90: AttrWorkSet(s, 201, IsDlgButtonChecked(dialog, 90) == 1 ? 1 : 0); return TRUE;
        case 183: AttrWorkSet(s, 95, IsDlgButtonChecked(dialog, 183) == 1 ? 1 : 0); return TRUE;
        case 184: AttrWorkSet(s, 96, IsDlgButtonChecked(dialog, 184) == 1 ? 1 : 0); return TRUE;
        case 10:
          AttrDlgCommit(s);
          Repaint(s);
          return TRUE;
        case IDOK:
          AttrDlgCommit(s);
          Finish(dialog, s, true);
          return TRUE;
        case IDCANCEL: Finish(dialog, s, false); return TRUE;
        default: return TypeButtonCommand(dialog, s, id, false) ? TRUE : FALSE;
      }
    }
    default: return FALSE;
  }
}

// --- Dialog 552 ---------------------------------------------------------------------------

bool ParseNumber(const char* text, double* out) {
  // Takes a finite number with nothing but spaces after it. 12pt, an empty text and inf are
  // refused, and out then keeps what it held.
  if (text == nullptr || !text[0]) return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v)) return false;
  while (*end == ' ') ++end;
  if (*end) return false;
  *out = v;
  return true;
}

// The working value of a level id, or with All the common value (false when the
// levels differ).
bool LevelValue(AttrDlgState* s, uint16_t first, uint32_t* out) {
  bool mixed = false;
  // out is filled even when the result is false; with All and differing levels it holds the value
  // of level 3.
  const uint16_t id = LevelId(s, first, &mixed);
  *out = Value(s, id);
  return !mixed;
}

void StoreIfDifferent(AttrDlgState* s, uint16_t first, uint32_t value) {
  uint32_t now = 0;
  // An equal value is not stored, so it is neither marked as changed nor applied. Levels that
  // differ get the new value in any case.
  if (LevelValue(s, first, &now) && now == value) return;
  AttrWorkSetLevel(s, first, value);
}

int SpacingPercent(const std::string& text, bool* ok) {
  *ok = true;
  if (text == ListText(35)) return 100;
  if (text == ListText(37)) return 200;
  double n = 0;
  // Accepts a factor above 0 and up to 100; 1.5 becomes 150 percent.
  if (!ParseNumber(text.c_str(), &n) || n <= 0 || n > 100) {
    *ok = false;
    return 0;
  }
  return static_cast<int>(std::trunc(n * 100 + 0.5));
}

void ReadTextFields(HWND dialog, AttrDlgState* s) {
  // Typing in these fields stores nothing by itself, so this runs before the level changes and
  // before Apply or OK commits. A field that still shows string 34 stands for differing values and
  // is left alone.
  const std::string mixed = ListText(34);
  char text[256] = "";
  GetDlgItemText(dialog, 135, text, sizeof text);
  // AddAtom gives the same atom for a name that is already in the table, so an unchanged face
  // compares equal and is not stored.
  if (text[0] && mixed != text) StoreIfDifferent(s, 77, AddAtom(text));
  GetDlgItemText(dialog, 138, text, sizeof text);
  double points = 0;
  uint32_t shownSize = 0;
  // A field that still shows what it was given keeps the stored value exactly.
  const bool sizeKept = LevelValue(s, 32, &shownSize) && SizeText(s, shownSize) == text;
  if (!sizeKept && mixed != text && ParseNumber(text, &points) && points > 0 && points < 10000) {
    const double scale = s->pres && s->pres->pageScale > 0 ? s->pres->pageScale : 1.0;
    // The reverse of SizeText: with 1000 units per inch, 12 points give 166.67, and adding 0.5
    // before the cut makes 167.
    StoreIfDifferent(s, 32, static_cast<uint32_t>(std::trunc(scale * (1.0 / 72.0) * points + 0.5)));
  }
  for (const auto& [control, first] : {std::pair<int, uint16_t>{148, 58}, {149, 61}, {150, 83}}) {
    GetDlgItemText(dialog, control, text, sizeof text);
    double v = 0;
    if (mixed == text || !ParseNumber(text, &v)) continue;
    uint32_t now = 0;
    LevelValue(s, first, &now);
    auto value = static_cast<int32_t>(now);
    double x = 0;
    UnitFactor(s->pres, &x);
    // Without a unit factor the field is not read, and the stored value stays.
    if (x != 0 && UnitFieldGet(dialog, control, nullptr, &value, -32000, 32000, x))
      StoreIfDifferent(s, first, static_cast<uint32_t>(value));
  }
  for (const auto& [control, first] : {std::pair<int, uint16_t>{152, 86}, {153, 89}}) {
    GetDlgItemText(dialog, control, text, sizeof text);
    bool ok = false;
    const int percent = SpacingPercent(text, &ok);
    if (!ok || mixed == text) continue;
    uint32_t now = 0;
    // As with the size, a field that still shows the stored value is not read back, so the shown
    // text cannot alter it.
    if (LevelValue(s, first, &now) &&
        SpacingText(first == 86 ? static_cast<int>(now) + 100 : static_cast<int>(now)) == text)
      continue;
    // 1.5 is stored as 50 for id 86 and as 150 for id 89, matching ShowTextValues.
    StoreIfDifferent(s, first, static_cast<uint32_t>(first == 86 ? percent - 100 : percent));
  }
}

void FillTextLists(HWND dialog, AttrDlgState* s) {
  if (HWND sizes = GetDlgItem(dialog, 138))
    for (int i = 0; i < 9; ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", kSizeItems[i] / 10);
      SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
  for (int control : {152, 153})
    if (HWND list = GetDlgItem(dialog, control))
      for (uint16_t item = 175; item <= 179; ++item)
        SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ListText(item).c_str()));
  // The faces of the presentation's font context, as the font manager lists them.
  if (HWND faces = GetDlgItem(dialog, 135); faces && s->pres && s->pres->fontContext)
    for (uint16_t n = 0; n < 1024; ++n) {
      const char* name = FMGetFaceName(s->pres->fontContext, n);
      // A null name ends the list; the bound of 1024 ends the loop in any case.
      if (name == nullptr) break;
      SendMessage(faces, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
}

// Turns a button press into one word for AttrWorkSetLevel: the low half holds the emphasis bits,
// the high half marks bits that each level keeps as its own.
void Emphasis(HWND dialog, AttrDlgState* s, int control) {
  const uint32_t bits[4] = {0x20, 0x01, 0x02, 0x10};
  if (control == 142) {
    // Checking 142 clears the four bits; unchecking it changes nothing.
    if (IsDlgButtonChecked(dialog, 142) != 1) return;
    for (int i = 0; i < 4; ++i) CheckDlgButton(dialog, 143 + i, 0);
    AttrWorkSetLevel(s, 22, 0);
    return;
  }
  uint32_t low = 0, differ = 0;
  if (s->level >= 1 && s->level <= 3) {
    low = Value(s, static_cast<uint16_t>(21 + s->level)) & 0xFFFF;
  } else {
    // Comparing neighbours from id 24 down to 22 collects the bits that differ somewhere. Words
    // 0x20, 0x20 and 0x01 for ids 22 to 24 give differ 0x21 and low 0x20.
    for (uint16_t id = 24; id >= 22; --id) {
      const uint32_t v = Value(s, id) & 0xFFFF;
      if (id != 24) differ |= v ^ low;
      low = v;
    }
  }
  const uint32_t bit = bits[control - 143];
  const UINT state = IsDlgButtonChecked(dialog, control);
  // A definite state applies to the levels alike, so the bit leaves differ; the indeterminate
  // state keeps each level's own bit. Checking bit 0x02 in the example above sends 0x00210022, and
  // the three words become 0x22, 0x22 and 0x03.
  if (state == 1) {
    low |= bit;
    differ &= ~bit;
  } else if (state == 0) {
    low &= ~bit;
    differ &= ~bit;
  } else {
    differ |= bit;
  }
  AttrWorkSetLevel(s, 22, (differ << 16) | low);
  CheckDlgButton(dialog, 142, ((differ << 16) | low) == 0 ? 1 : 0);
}

BOOL AttrTextDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = static_cast<AttrDlgState*>(DlgData(dialog));
  if (s == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      s->done = 1;
      SetFocus(GetDlgItem(dialog, IDOK));
      if (!OpenMenus(dialog, s, {CM_KIND_COLORS, CM_KIND_BULLETS})) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      Attach(dialog, s, 136, CM_KIND_COLORS);
      Attach(dialog, s, 140, CM_KIND_COLORS);
      Attach(dialog, s, 139, CM_KIND_BULLETS);
      FillTextLists(dialog, s);
      InitTypeButtons(dialog, s);
      // The same condition that SetKind uses for 162.
      if (HWND c = GetDlgItem(dialog, 162); c && (s->defaultsMode || !MastersCurrent(s))) {
        ShowWindow(c, SW_HIDE);
        EnableWindow(c, FALSE);
      }
      s->kind = ATTR_KIND_TEXT;
      PressTypeButton(dialog, ATTR_KIND_TEXT);
      SetTitle(dialog, s, 10);  // "Text"
      // This dialog does not go through SetKind, so the work copy is loaded here, after s->kind is
      // set.
      std::memcpy(s->work, Source(s)->entries[ATTR_KIND_TEXT], sizeof s->work);
      ShowValues(dialog, s);
      SetFocus(GetDlgItem(dialog, IDOK));
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        // The frame dialog works on a copy of s with an undo record of its own, so its OK or
        // Cancel does not end this dialog.
        case 169: AttrFrameDlg(s->pres, s); return TRUE;
        case 130: case 131: case 132: case 133:
          // The fields still show the old level, so they are read before s->level changes;
          // ShowValues then fills them for the new one.
          ReadTextFields(dialog, s);
          // Controls 130 to 133 give levels 1 to 4.
          s->level = static_cast<int16_t>(id - 129);
          ShowValues(dialog, s);
          return TRUE;
        case 136: AttrWorkSetLevel(s, 26, static_cast<uint32_t>(lParam & 0xFFFF)); return TRUE;
        case 139: AttrWorkSetLevel(s, 65, static_cast<uint32_t>(lParam & 0xFFFF)); return TRUE;
        case 140: AttrWorkSetLevel(s, 97, static_cast<uint32_t>(lParam & 0xFFFF)); return TRUE;
        case 142: case 143: case 144: case 145: case 146: Emphasis(dialog, s, id); return TRUE;
        case 157: case 158: case 159: case 160:
          // The code sets the four buttons itself, so that only the pressed one is on.
          for (int i = 157; i <= 160; ++i) CheckDlgButton(dialog, i, i == id ? 1 : 0);
          AttrWorkSetLevel(s, 51, static_cast<uint32_t>(id - 157));
          return TRUE;
        case 161: AttrWorkSet(s, 57, IsDlgButtonChecked(dialog, 161) == 1 ? 1 : 0); return TRUE;
        case 162: AttrWorkSet(s, 202, IsDlgButtonChecked(dialog, 162) == 1 ? 1 : 0); return TRUE;
        case 166: case 167: case 168:
          for (int i = 166; i <= 168; ++i) CheckDlgButton(dialog, i, i == id ? 1 : 0);
          AttrWorkSet(s, 49, static_cast<uint32_t>(id - 166));
          return TRUE;
        case 10:
          ReadTextFields(dialog, s);
          AttrDlgCommit(s);
          Repaint(s);
          if (s->pres && s->pres->hwndRuler) SendMessage(s->pres->hwndRuler, 1051, 0, 0);
          return TRUE;
        case IDOK:
          ReadTextFields(dialog, s);
          AttrDlgCommit(s);
          Finish(dialog, s, true);
          return TRUE;
        case IDCANCEL: Finish(dialog, s, false); return TRUE;
        default: return TypeButtonCommand(dialog, s, id, true) ? TRUE : FALSE;
      }
    }
    default: return FALSE;
  }
}

// -1 stands for a tool without a kind here, and AttrDlgCmd then opens nothing.
int16_t KindOfTool(int tool) {
  switch (tool) {
    case 3: return ATTR_KIND_TEXT;
    case 5: return ATTR_KIND_POLYGON;
    case 6: return ATTR_KIND_RECT;
    case 7: case 8: case 9: case 10: case 12: return ATTR_KIND_LINE;
    case 11: return ATTR_KIND_ELLIPSE;
    case 14: return ATTR_KIND_BITMAP;
    default: return -1;
  }
}

// Gathers the selected objects of the current page into the selection set; 0
// (with its message) when none takes attributes.
bool GatherSelection(AttrDlgState* s) {
  GPage* page = Page(s);
  AttrSet* set = &Table(s)->selection;
  // Emptied first, because GatherObject merges into what is there and takes an entry without
  // ATTR_PRESENT as not yet seen.
  std::memset(set, 0, sizeof *set);
  s->objectCount = 0;
  for (OogsObject* o = OogsLastSelected(page->context); o; o = OogsStepSelected(o, 1)) {
    if (o == page->background) continue;
    GatherObject(s, o);
    ++s->objectCount;
  }
  s->pageCount = 1;
  // 0x1FE is bits 1 to 8, the single kinds; bit 0 alone would not mean that something can be
  // edited.
  if ((set->kindMask & 0x1FEu) != 0) return true;
  // Nothing can be edited: the first text block or metafile in the selection decides which message
  // is given.
  for (OogsObject* o = OogsLastSelected(page->context); o; o = OogsStepSelected(o, 1)) {
    if (ObjPropHas(o, PROP_TEXT_BLOCK)) {
      ErrPush(ERR_ERROR, MSG_LOOKSHEET_TEXT);
      return false;
    }
    if (ObjPropHas(o, PROP_METAFILE)) {
      ErrPush(ERR_ERROR, MSG_NO_METAFILE_ATTRS);
      return false;
    }
  }
  return false;
}

// One bit among 1 to 8 gives that kind: 0x009 gives 3, because bit 0 is not looked at. Several, as
// in 0x00A, give the mixed kind, and so does none.
int16_t OnlyKind(uint32_t mask) {
  int16_t found = -1;
  for (int16_t k = 1; k <= 8; ++k) {
    if (!(mask & (1u << k))) continue;
    if (found >= 0) return ATTR_KIND_MIXED;
    found = k;
  }
  return found < 0 ? ATTR_KIND_MIXED : found;
}

void DlgLoop(AttrDlgState* s) {
  s->done = 0;
  // Each round runs the dialog that fits s->kind. The limit of 32 ends the loop even if done is
  // not set.
  for (int rounds = 0; !s->done && rounds < 32; ++rounds) {
    int16_t levelBefore = s->level;
    int r = 0;
    if (s->kind == ATTR_KIND_TEXT) {
      // Level 0 means that no level was asked for, so the dialog starts on All.
      if (s->level == 0) s->level = 4;
      r = DlgRunOwned(DLG_ATTR_TEXT, AttrTextDlgProc, s, CmdSeams().frame());
    } else {
      r = DlgRunOwned(DLG_ATTR_STYLE, AttrDlgProc, s, CmdSeams().frame());
    }
    (void)levelBefore;
    if (r == -1) break;  // the dialog could not be made
  }
}

}  // namespace

void AttrDlgCmd(PresInst* pres, int defaultsFlag, int tool, int level) {
  if (pres == nullptr || pres->currentPage == nullptr || AttrTableOf(pres) == nullptr) return;
  AttrDlgState s{};
  s.pres = pres;
  // Without a selection the defaults are edited even when the flag is not set.
  s.defaultsMode = static_cast<int16_t>(defaultsFlag || OogsCountSelected(pres->currentPage->context) == 0);
  if (s.defaultsMode) {
    // The tool decides the first kind only when defaults were asked for; otherwise rectangles come
    // first.
    const int16_t kind = defaultsFlag == 0 ? ATTR_KIND_RECT : KindOfTool(tool);
    if (kind < 0) return;
    s.kind = kind;
    Source(&s)->kindMask = 0xFFFFFFFFu;
  } else {
    if (!GatherSelection(&s)) return;
    // Created before the first dialog opens, so that its entries are counted on the selection that
    // the commits will walk.
    s.undo = AttrUndoCreate(pres, pres->currentPage);
    if (s.undo == nullptr) {
      ErrPush(ERR_ERROR, ERR_NOMEMORY);
      return;
    }
    s.kind = OnlyKind(Table(&s)->selection.kindMask);
  }
  s.typeButtons = static_cast<int16_t>(s.kind == ATTR_KIND_MIXED || s.defaultsMode);
  s.level = static_cast<int16_t>(level);
  DlgLoop(&s);
  // Still set after Cancel, and after OK when nothing was applied; once the command has taken the
  // record, s.undo is null.
  if (s.undo) AttrUndoFree(s.undo);
}

int AttrFrameDlg(PresInst* pres, AttrDlgState* parent) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  AttrDlgState s{};
  if (parent) {
    // The copy carries over the mode and level, but the parent's undo record and open grids stay
    // with the parent, hence the two resets.
    s = *parent;
    s.undo = nullptr;
    s.menuCount = 0;
  } else {
    s.pres = pres;
    if (OogsCountSelected(pres->currentPage->context) == 0 || !GatherSelection(&s)) return 0;
  }
  s.kind = ATTR_KIND_TEXT;
  // The frame stays on one kind, so the type buttons are hidden.
  s.typeButtons = 0;
  if (!s.defaultsMode) s.undo = AttrUndoCreate(pres, pres->currentPage);
  // The frame's edge and area are kind 6's first ids: dialog 531 shows them.
  const int r = DlgRunOwned(DLG_ATTR_STYLE, AttrDlgProc, &s, CmdSeams().frame());
  if (s.undo) AttrUndoFree(s.undo);
  return r;
}

void AttrFrameCmd(PresInst* pres) { AttrFrameDlg(pres, nullptr); }

int AttrMenuCommand(PresInst* pres, int command) {
  switch (command) {
    // 261 starts from the selection, 262 from the defaults, beginning with the kind of tool 6.
    case 261: AttrDlgCmd(pres, 0, 3, 0); return 1;
    case 262: AttrDlgCmd(pres, 1, 6, 1); return 1;
    default: return 0;
  }
}
