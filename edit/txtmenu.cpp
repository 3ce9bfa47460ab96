// The Text menu's commands and checks, its size and colour dialogs, and the
// reading and setting of text attributes across a selection of text objects.
#include "edit/txtmenu.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/menugray.h"
#include "app/tavapp.h"
#include "app/tavcolmn.h"
#include "app/tavdlg.h"
#include "app/utils.h"
#include "edit/attrtab.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/presedit.h"
#include "pres/ttextblk.h"
#include "text/fm.h"

namespace {

// Turns Text menu commands into attribute changes on the text being edited or, failing that, on
// the selected text objects, and shows the current settings back in the menu. Read gathers one
// setting, TxtMenuInit turns it into check marks and grayed items, and TxtMenuCommand maps a menu
// id to a value for Apply. An edited text is changed directly, while a selection goes through
// TxtSelSetAttr and its undo record. The face list depends on an order of calls: a face command
// reads the name from the menu item, so TxtMenuInit must have filled the popup before. The count
// kept here lets the next fill remove the old items.
struct Module {
  int faceItems = 0;  // face items inserted by the last fill
} g_menu;

// Tenths of a point for the nine items from TXT_SIZE_FIRST on, so the first is 8 pt and the last
// 72 pt. The order must follow the menu ids, as both the check marks and the commands index by id.
constexpr uint16_t kSizes[9] = {80, 100, 120, 140, 180, 240, 360, 480, 720};
// Emphasis masks by menu position: plain, italic, bold, underline, strikeout. The bits are not in
// id order, so this table and the one in TxtMenuInit must agree.
constexpr uint8_t kLooks[5] = {0, 1, 32, 2, 16};  // ids 442-446

// Null when no text is being edited; callers use that to choose between the edited text and the
// selection.
OogsObject* Edited(PresInst* pres) { return static_cast<OogsObject*>(pres->textEditObject); }

// Finds the face popup by its id on each call, so no menu handle is kept between calls. Gives 0
// when there is no frame, no menu bar or no such popup.
HMENU FacePopup(HMENU* parentOut = nullptr) {
  HMENU bar = App().frame ? GetMenu(App().frame) : 0;
  HMENU parent = 0;
  int position = 0;
  if (bar == 0 || !MenuGrayFindPopup(bar, TXT_FACE_POPUP, &parent, &position)) return 0;
  if (parentOut) *parentOut = parent;
  return GetSubMenu(parent, position);
}

// Running result while objects are compared. Once differ is set the gathering stops, and value or
// face then holds the entry that disagreed, not a common one.
struct Gather {
  uint16_t code;
  bool any = false, differ = false;
  uint32_t value = 0;
  std::string face;
};

// Adds one object to the comparison: a group passes on its children, and an object that is not
// text, or is a text block, adds nothing. Each of the three levels counts as a separate entry, so
// values 5, 5 and 7 in a single object already set differ at level 3.
void Contribute(Gather& g, OogsObject* o) {
  if (g.differ || o == nullptr) return;
  const uint8_t type = OogsGetType(o);
  if (type == OOGS_GROUP) {
    for (OogsObject* m = GroupLastChild(o); m && !g.differ; m = GroupPrevChild(m)) Contribute(g, m);
    return;
  }
  if (type != OOGS_TEXT || TBlkIsTextBlock(o)) return;
  for (int level = 1; level <= 3 && !g.differ; ++level) {
    OogsLong v = 0;
    // A level that yields no value is passed over and does not count as a difference.
    if (!TextObjGetLevelAttr(o, level, g.code, &v)) continue;
    if (g.code == TXA_FONTNAME2) {
      // For the face code the value is a pointer to the name, so the text is copied and compared;
      // comparing the pointers could tell equal names apart.
      const char* name = reinterpret_cast<const char*>(v);
      const std::string face = name ? name : "";
      if (g.any && face != g.face) g.differ = true;
      g.face = face;
    } else {
      if (g.any && static_cast<uint32_t>(v) != g.value) g.differ = true;
      g.value = static_cast<uint32_t>(v);
    }
    g.any = true;
  }
}

// The current value of a setting: of the edited text, or of the selection.
struct Current {
  bool exists = false, uniform = false, local = false;
  uint32_t value = 0;
  std::string face;
};

// The edited text takes precedence over the selection, and its runs are scanned for the value. For
// a selection, local stays false, and uniform needs at least one contributing object, so an empty
// selection gives neither exists nor uniform.
Current Read(PresInst* pres, uint16_t code) {
  Current c;
  if (OogsObject* o = Edited(pres)) {
    int uniform = 0, local = 0;
    const OogsLong v = TextObjScanRuns(o, code, &uniform, &local);
    c.exists = true;
    c.uniform = uniform != 0;
    c.local = local != 0;
    if (code == TXA_FONTNAME2) c.face = v ? reinterpret_cast<const char*>(v) : "";
    else c.value = static_cast<uint32_t>(v);
    return c;
  }
  Gather g{code};
  if (pres->currentContext)
    for (OogsObject* o = OogsLastSelected(pres->currentContext); o && !g.differ; o = OogsStepSelected(o, 1))
      Contribute(g, o);
  c.exists = g.any;
  c.uniform = g.any && !g.differ;
  c.value = g.value;
  c.face = g.face;
  return c;
}

void Check(HMENU menu, UINT id, bool on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }
void Enable(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }

// After a change to the selected objects: repaint them and tell their page.
void SelectionChanged(PresInst* pres) {
  if (pres->currentContext == nullptr) return;
  OogsInvalidateObject(pres->currentContext, nullptr);
  for (OogsObject* o = OogsLastSelected(pres->currentContext); o; o = OogsStepSelected(o, 1))
    GPageObjectsMoved(pres->currentPage, o, 4, 0);
}

// Sets or resets one attribute where the user works. With set false the edited text drops its own
// setting, and a selection is left alone.
void Apply(PresInst* pres, uint16_t code, uint32_t value, bool set, const char* face = nullptr) {
  if (OogsObject* o = Edited(pres)) {
    // The edited text takes the face as a pointer to its name, whereas the attribute table used
    // for a selection takes an atom.
    TextObjSetAttr(o, code, face ? reinterpret_cast<OogsLong>(face) : static_cast<OogsLong>(value), set ? 1 : 0);
    OogsMarkChanged(o, 1);
    PresEdit().rulerUpdate(pres, 1, 1);
    return;
  }
  if (!set) return;  // "Reset To Level" belongs to the edited text only
  // The attribute table keeps faces as atoms of the name (the ones it reads back with GetAtomName).
  TxtSelSetAttr(pres, code, face ? AddAtom(face) : value);
  SelectionChanged(pres);
}

// ---- dialogs ----

struct SizeDialog {
  int tenths;
};

// Edits the size as points while the caller's struct holds tenths, so 105 is shown as 10.5. The
// struct is written only on a valid OK, and the dialog result is 1 for OK and 0 for Cancel.
BOOL SizeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* d = static_cast<SizeDialog*>(DlgData(dialog));
  // Messages can arrive before the dialog has its data; they get the default handling.
  if (d == nullptr) return FALSE;
  if (message == WM_INITDIALOG) {
    char text[40];
    RealToStrFixed(d->tenths * 0.1, 5, text);
    SetDlgItemText(dialog, 138, text);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    const int id = LOWORD(wParam);
    if (id == IDOK) {
      char text[33] = {};
      GetDlgItemText(dialog, 138, text, sizeof text);
      int tenths = 0;
      // Text that is no usable size beeps and leaves the dialog open, with the stored tenths
      // untouched.
      if (!TxtParseTenths(text, &tenths)) {
        MessageBeep(0);
        return TRUE;
      }
      d->tenths = tenths;
      EndDialog(dialog, 1);
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
  }
  return FALSE;
}

// Input and result of one colour or bullet dialog. The caller fills in value and set, and reads
// them back only when the dialog returns 1.
struct ColourDialog {
  PresInst* pres;
  int control;  // 136 colours, 139 bullets
  int kind;     // colour menu kind
  uint32_t value;
  int allowReset;
  int set;      // cleared by "Reset to Level"
  int changed;
  HWND grid;
};

// Runs the colour and bullet dialogs, which differ only in the control id and the menu kind. The
// grid is created at the start and closed on each of the three ways out: OK, Cancel and the reset
// button.
BOOL ColourProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* d = static_cast<ColourDialog*>(DlgData(dialog));
  if (d == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      d->grid = CMPopup(dialog, d->kind, d->pres->palColors, App().instance);
      // Without the grid there is nothing to choose from, so the dialog ends as if cancelled.
      if (d->grid == 0) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      HWND control = GetDlgItem(dialog, d->control);
      SendMessage(control, CM_SETVALUE, static_cast<WPARAM>(d->grid),
                  d->value == TXT_VALUE_MIXED ? CM_MIXED : static_cast<LPARAM>(d->value));
      EnableWindow(GetDlgItem(dialog, 461), d->allowReset);
      // Cleared after the control has been given its value, so a notification sent while it is
      // being filled does not count as the user's change.
      d->changed = 0;
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == d->control) {
        d->changed = 1;
        return TRUE;
      }
      // Reset counts as a change and then runs on into the closing code below, so one click both
      // resets and ends the dialog.
      if (id == 461) {
        d->changed = 1;
        d->set = 0;
      }
      if (id == IDOK || id == IDCANCEL || id == 461) {
        // The choice is read while the grid is still open. A negative answer keeps the value the
        // dialog started with.
        const LRESULT v = SendMessage(GetDlgItem(dialog, d->control), CM_GETVALUE, 0, 0);
        if (v >= 0) d->value = static_cast<uint32_t>(v);
        CMClose(d->grid);
        d->grid = 0;
        // OK without a change returns 0, so confirming a dialog that showed mixed colours does not
        // force one colour on the whole selection.
        EndDialog(dialog, id != IDCANCEL && d->changed ? 1 : 0);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

// Mixed or absent values open the dialog without a preset choice, and reset is offered only where
// the edited text has a local setting.
void RunColour(PresInst* pres, uint16_t code, uint16_t templateId, int control, int kind) {
  Current c = Read(pres, code);
  ColourDialog d{pres, control, kind, c.exists && c.uniform ? c.value : TXT_VALUE_MIXED, c.local ? 1 : 0, 1, 0, 0};
  if (DlgRun(templateId, ColourProc, &d) == 1) Apply(pres, code, d.value, d.set != 0);
}

}  // namespace

// The page scale is in units per inch, and an inch has 720 tenths of a point. At a scale of 1000,
// a value of 250 gives 250 / 1000 * 720 = 180, which is 18 pt. A scale of zero or less gives 0 and
// avoids the division.
int TxtSizeToTenths(double pageScale, uint32_t value) {
  if (pageScale <= 0) return 0;
  return static_cast<int>(static_cast<double>(value) / pageScale * 10 * 72 + 0.5);
}

// The inverse, rounded to the nearest unit: at a scale of 1000, 105 tenths give 145.83, stored as
// 146, and 146 converts back to 105.12, read as 105. From 720 units per inch upwards the round
// trip returns the same tenths, which the exact comparison in TxtMenuInit relies on.
uint32_t TxtTenthsToSize(double pageScale, int tenths) {
  return static_cast<uint32_t>(pageScale * tenths * (1.0 / 720) + 0.5);
}

// The upper limit of 3276 points keeps the result at 32760 or less, within a signed 16-bit word.
// On failure the output is not written.
int TxtParseTenths(const char* text, int* tenths) {
  double points = 0;
  // Written as a negated comparison so that a value that is not a number is refused along with
  // zero and negatives.
  if (text == nullptr || !StrToReal(text, &points) || !(points > 0) || points > 3276) return 0;
  *tenths = static_cast<int>(10 * points + 0.5);
  return 1;
}

int TxtFaceItemCount() { return g_menu.faceItems; }

int16_t TxtSelAttr(PresInst* pres, uint16_t code, uint32_t* value) {
  if (pres == nullptr) return 0;
  Gather g{code};
  if (pres->currentContext)
    for (OogsObject* o = OogsLastSelected(pres->currentContext); o && !g.differ; o = OogsStepSelected(o, 1))
      Contribute(g, o);
  if (!g.any || g.differ) return 0;
  // A face is handed out as an atom, the same form TxtSelSetAttr takes; an empty name gives 0.
  if (value) *value = code == TXA_FONTNAME2 ? (g.face.empty() ? 0 : AddAtom(g.face.c_str())) : g.value;
  return 1;
}

// Gives all three outline levels the same value, their ids being code, code + 1 and code + 2. The
// record is made before the attributes are applied and is then passed to the command in
// args.object.
void TxtSelSetAttr(PresInst* pres, uint16_t code, uint32_t value) {
  if (pres == nullptr || pres->currentPage == nullptr) return;
  AttrUndoRecord* undo = AttrUndoCreate(pres, pres->currentPage);
  const uint16_t ids[3] = {code, static_cast<uint16_t>(code + 1), static_cast<uint16_t>(code + 2)};
  const uint32_t values[3] = {value, value, value};
  AttrApplyToSelection(pres->currentPage, undo, ATTR_KIND_TEXT, 3, ids, values);
  CmdArgs args;
  args.object = undo;
  CmdExecuteWith(pres, CMD_SET_ATTRIBUTES, args);
}

// The popup number is ignored: faces, sizes and appearance are all refreshed on each call.
void TxtMenuInit(PresInst* pres, uint16_t) {
  if (pres == nullptr) return;
  HMENU bar = App().frame ? GetMenu(App().frame) : 0;
  if (bar == 0) return;
  // Faces.
  const Current face = Read(pres, TXA_FONTNAME2);
  if (HMENU popup = FacePopup(); popup && face.exists) {
    // The previous fill is removed by id before the new one starts; otherwise the names would pile
    // up and two items would share an id.
    for (int i = 0; i < g_menu.faceItems; ++i) DeleteMenu(popup, TXT_FACE_FIRST + i, MF_BYCOMMAND);
    g_menu.faceItems = 0;
    for (uint16_t n = 0; pres->fontContext; ++n) {
      const char* name = FMGetFaceName(pres->fontContext, n);
      // Stops at the end of the font list or at the id limit: n = 97 would give 419, one past
      // TXT_FACE_LAST.
      if (name == nullptr || TXT_FACE_FIRST + n > TXT_FACE_LAST) break;
      UINT flags = MF_BYCOMMAND | MF_STRING;
      // The 17th face, and each 17th after it, starts a new column, so a long list spreads
      // sideways.
      if ((n + 1) % 17 == 0) flags |= MF_MENUBREAK;
      if (face.uniform && std::strncmp(name, face.face.c_str(), 32) == 0) flags |= MF_CHECKED;
      // Inserting before the reset item keeps the faces in font order and the reset item below
      // them.
      InsertMenu(popup, TXT_FACE_RESET, flags, TXT_FACE_FIRST + n, name);
      ++g_menu.faceItems;
    }
    Enable(popup, TXT_FACE_RESET, Edited(pres) && face.local);
  }
  // Sizes.
  const Current size = Read(pres, TXA_SIZE);
  for (UINT id = TXT_SIZE_FIRST; id <= TXT_SIZE_OTHER; ++id) Check(bar, id, false);
  if (size.exists && size.uniform) {
    const int tenths = TxtSizeToTenths(pres->pageScale, size.value);
    // Other is the default, so a uniform size outside the table, such as 10.5 pt, still gets a
    // check mark. Mixed sizes leave the whole group unchecked.
    UINT id = TXT_SIZE_OTHER;
    for (int i = 0; i < 9; ++i)
      if (kSizes[i] == tenths) id = TXT_SIZE_FIRST + static_cast<UINT>(i);
    Check(bar, id, true);
  }
  Enable(bar, TXT_SIZE_RESET, Edited(pres) && size.local);
  // Appearance: the last of italic, underline, strikeout, bold that is set.
  const Current look = Read(pres, TXA_EMPHASIS);
  for (UINT id = TXT_LOOK_FIRST; id <= TXT_LOOK_FIRST + 4; ++id) Check(bar, id, false);
  if (look.exists && look.uniform) {
    UINT id = 0;
    if (look.value == 0) id = 442;
    struct Bit {
      uint32_t bit;
      UINT item;
    } const order[4] = {{1, 443}, {2, 445}, {16, 446}, {32, 444}};
    // No break here: a later match overrides an earlier one, so a mask of 33 (italic and bold)
    // checks Bold.
    for (const Bit& b : order)
      if (look.value & b.bit) id = b.item;
    if (look.value != 0 && id == 0) id = TXT_LOOK_RESET;
    if (id) Check(bar, id, true);
  }
  Enable(bar, TXT_LOOK_RESET, Edited(pres) && look.local);
}

// Returns 1 for a command that belongs to this menu, even if nothing changed, and 0 for one it
// does not know. With no presentation or window it also returns 1.
int16_t TxtMenuCommand(PresInst* pres, uint16_t command) {
  if (pres == nullptr || pres->hwndPres == 0) return 1;
  if (command >= TXT_FACE_RESET && command <= TXT_FACE_LAST) {
    if (command == TXT_FACE_RESET) {
      if (Edited(pres)) Apply(pres, TXA_FONTNAME2, 0, false, "");
      return 1;
    }
    char name[33] = {};
    HMENU popup = FacePopup();
    // The name comes from the menu item itself, so the id needs no lookup in the font list, whose
    // order may have changed since the fill.
    if (popup == 0 || GetMenuString(popup, command, name, sizeof name, MF_BYCOMMAND) <= 0) return 1;
    Apply(pres, TXA_FONTNAME2, 0, true, name);
    return 1;
  }
  switch (command) {
    case 301: {
      OogsLong level = 0;
      if (OogsObject* o = Edited(pres)) OogsGetAttr(o, TXA_SCOPE, &level);
      PresEdit().attrDlgCmd(pres, 3, static_cast<int>(level), 0);
      return 1;
    }
    case 302: PresEdit().attrDlgCmd(pres, 2, 0, 0); return 1;
    case 303: RunColour(pres, TXA_BULLET, 559, 139, CM_KIND_BULLETS); return 1;
    case 305: RunColour(pres, TXA_BULLETCOLOR, 583, 136, CM_KIND_COLORS); return 1;
    case TXT_COLOR: RunColour(pres, TXA_COLOR, 558, 136, CM_KIND_COLORS); return 1;
    case TXT_SIZE_RESET:
      if (Edited(pres)) Apply(pres, TXA_SIZE, 0, false);
      return 1;
    case TXT_LOOK_RESET:
      if (Edited(pres)) Apply(pres, TXA_EMPHASIS, 0, false);
      return 1;
    default: break;
  }
  if (command >= TXT_SIZE_FIRST && command <= TXT_SIZE_OTHER) {
    int tenths = 0;
    if (command == TXT_SIZE_OTHER) {
      const Current size = Read(pres, TXA_SIZE);
      // With mixed sizes in a selection the dialog starts from the size at which the comparison
      // stopped.
      SizeDialog d{size.exists ? TxtSizeToTenths(pres->pageScale, size.value) : 0};
      if (DlgRun(551, SizeProc, &d) != 1) return 1;
      tenths = d.tenths;
    } else {
      tenths = kSizes[command - TXT_SIZE_FIRST];
    }
    Apply(pres, TXA_SIZE, TxtTenthsToSize(pres->pageScale, tenths), true);
    return 1;
  }
  if (command >= TXT_LOOK_FIRST && command <= TXT_LOOK_FIRST + 4) {
    // The item's emphasis replaces the whole mask: Italic on bold text is italic only.
    const uint8_t v = kLooks[command - TXT_LOOK_FIRST];
    if (OogsObject* o = Edited(pres)) {
      // The edited text needs two steps, clearing the emphasis and then setting the new bit; for
      // the plain item the clearing alone is enough.
      TextObjSetAttr(o, TXA_EMPHASIS, 0, 0);
      if (v) TextObjSetAttr(o, TXA_EMPHASIS, v, 1);
      OogsMarkChanged(o, 1);
    } else {
      TxtSelSetAttr(pres, TXA_EMPHASIS, v);
      SelectionChanged(pres);
    }
    return 1;
  }
  return 0;
}

namespace {
int MenuCommandSeam(PresInst* pres, UINT command) { return TxtMenuCommand(pres, static_cast<uint16_t>(command)); }
void MenuInitSeam(PresInst* pres, int group) { TxtMenuInit(pres, static_cast<uint16_t>(group)); }
}  // namespace

// Starts from a copy of the installed hooks and replaces two of them, so the hooks set by others
// stay in place.
void TxtMenuJoin() {
  CmdSeamHooks seams = CmdSeams();
  seams.txtMenuCommand = MenuCommandSeam;
  seams.txtMenuInit = MenuInitSeam;
  CmdSeamInstall(&seams);
}
