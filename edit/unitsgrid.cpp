// Units and grid: the stored record, the view's grid block and dialog 523.
#include "edit/unitsgrid.h"

#include <algorithm>

#include "app/tavdlg.h"
#include "app/unitfld.h"
#include "files/ospio.h"

namespace {

// Fields of the stored record are signed words.
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(OspGet16(p)); }

constexpr uint32_t kGridDotColour = 0x04000000;  // black, as an RGB colour of the engine

// Spacings are stored with 16 fraction bits. The whole part is the upper word, so 0x00058000 gives
// 5.
int32_t Whole(uint32_t fixed) { return static_cast<int32_t>(fixed >> 16); }
// Produces a spacing with an empty fraction: 5 becomes 0x00050000, so passing a spacing through
// Whole and Fixed drops its fraction.
uint32_t Fixed(int32_t whole) { return static_cast<uint32_t>(whole) << 16; }

UnitsDlgData* Data(HWND dialog) { return static_cast<UnitsDlgData*>(DlgData(dialog)); }
// The presentation's live record, not a copy. Changes made while the dialog is open are therefore
// already in force, and Cancel has to put the old values back.
UnitsGrid* Grid(UnitsDlgData* d) { return d->pres->unitsGrid; }
uint32_t& Spacing(UnitsDlgData* d, int field) { return field == IDC_GRID_X ? Grid(d)->gridX : Grid(d)->gridY; }
// The mark says that the field has lost the focus since the marks were last cleared, so its text
// may have been edited and not yet stored.
int16_t& Mark(UnitsDlgData* d, int field) { return field == IDC_GRID_X ? d->leftX : d->leftY; }
int Other(int field) { return field == IDC_GRID_X ? IDC_GRID_Y : IDC_GRID_X; }

// The limits apply only to what is shown; a stored spacing outside them stays as it is until the
// field is stored.
void FillField(HWND dialog, UnitsDlgData* d, int field) {
  const int32_t whole = std::clamp(Whole(Spacing(d, field)), UNITS_GRID_MIN, UNITS_GRID_MAX);
  UnitFieldSetValue(d->pres, GetDlgItem(dialog, field), whole);
}

void UnitsDlgFillFields(HWND dialog, UnitsDlgData* d) {
  FillField(dialog, d, IDC_GRID_X);
  FillField(dialog, d, IDC_GRID_Y);
}

// Parses one spacing field in the current unit into the record; a value that
// still reads as the shown text keeps the stored spacing.
void UnitsDlgStoreField(HWND dialog, UnitsDlgData* d, int field) {
  double x = 0;
  UnitFactor(d->pres, &x);
  // Starts from the stored spacing, so the parser has the old value to compare with the text
  // shown.
  int32_t value = Whole(Spacing(d, field));
  if (UnitFieldGet(dialog, field, nullptr, &value, UNITS_GRID_MIN, UNITS_GRID_MAX, x))
    Spacing(d, field) = Fixed(value);
}

int FieldValid(HWND dialog, UnitsDlgData* d, int field) {
  return UnitFieldRead(d->pres, dialog, field, UNITS_GRID_MIN, UNITS_GRID_MAX, 0);
}

void ShowRangeError(HWND dialog, UnitsDlgData* d, int field) {
  double x = 0;
  UnitFactor(d->pres, &x);
  // A zero factor would divide by zero below, so no message is shown.
  if (x == 0) return;
  // The limits are turned into the current unit: with a factor of 50, a limit of 500 is checked as
  // 10.
  UnitFieldCheck(dialog, field, UNITS_GRID_MIN / x, UNITS_GRID_MAX / x, UnitDecimals(x));
}

// Relies on the unit buttons having consecutive ids in the order of the unit values; FocusRadio
// and the radio button calls use the same rule in reverse.
void UnitsSetUnit(UnitsDlgData* d, int button) { Grid(d)->unit = static_cast<int16_t>(button - IDC_UNIT_MM); }

void FocusRadio(HWND dialog, UnitsDlgData* d) { SetFocus(GetDlgItem(dialog, IDC_UNIT_MM + Grid(d)->unit)); }

// Checks and stores a field; on failure sends the focus back to it.
bool StoreChecked(HWND dialog, UnitsDlgData* d, int field) {
  if (!FieldValid(dialog, d, field)) {
    // Posted, so it runs after the current message is finished. Its zero notification code takes
    // the branch in UnitsDlgProc that checks the button of the current unit again and puts the
    // focus in the field.
    PostMessage(dialog, WM_COMMAND, field, 0);
    return false;
  }
  UnitsDlgStoreField(dialog, d, field);
  return true;
}

// A unit button was clicked: fields keep the lengths they showed, in the new unit.
void UnitsDlgChangeUnit(HWND dialog, UnitsDlgData* d, int button) {
  // The position of the focus decides the order of work, because a field is read in whatever unit
  // is set at that moment. Storing before UnitsSetUnit uses the old unit, and filling after it
  // shows the new one.
  HWND focus = GetFocus();
  int inField = 0;
  if (focus == GetDlgItem(dialog, IDC_GRID_X)) inField = IDC_GRID_X;
  if (focus == GetDlgItem(dialog, IDC_GRID_Y)) inField = IDC_GRID_Y;

  if (inField == 0) {
    // The focus has already left both fields. Those marked as left are stored while the old unit
    // still applies; an unmarked one still shows its stored spacing.
    for (int field : {IDC_GRID_X, IDC_GRID_Y})
      if (Mark(d, field)) UnitsDlgStoreField(dialog, d, field);
    const bool xOk = FieldValid(dialog, d, IDC_GRID_X) != 0;
    const bool yOk = FieldValid(dialog, d, IDC_GRID_Y) != 0;
    UnitsSetUnit(d, button);
    if (xOk && yOk) {
      UnitsDlgFillFields(dialog, d);
      d->leftX = d->leftY = 0;
      FocusRadio(dialog, d);
      return;
    }
    // If both fields are bad, X is reported first. The unit has already been switched, so the
    // range shown is in the new unit, and the marks stay set for the next attempt.
    const int bad = xOk ? IDC_GRID_Y : IDC_GRID_X;
    ShowRangeError(dialog, d, bad);
    SetFocus(GetDlgItem(dialog, bad));
    return;
  }

  const int other = Other(inField);
  if (Mark(d, other)) {
    UnitsSetUnit(d, button);
    if (!StoreChecked(dialog, d, IDC_GRID_X) || !StoreChecked(dialog, d, IDC_GRID_Y)) return;
    UnitsDlgFillFields(dialog, d);
  } else {
    // The other field is stored under the old unit and shown again under the new one. The field
    // with the focus is read only after the switch, so its number counts in the new unit.
    if (!StoreChecked(dialog, d, other)) return;
    UnitsSetUnit(d, button);
    FillField(dialog, d, other);
    if (!StoreChecked(dialog, d, inField)) return;
    FillField(dialog, d, inField);
  }
  // Reached only when both fields are stored and filled again, so there is no pending edit left to
  // mark.
  d->leftX = d->leftY = 0;
  FocusRadio(dialog, d);
}

void UnitsDlgOk(HWND dialog, UnitsDlgData* d) {
  // Both fields are checked before either is stored, so a bad Y value cannot leave a new X behind.
  // The first bad field gets the focus and the dialog stays open.
  for (int field : {IDC_GRID_X, IDC_GRID_Y}) {
    if (!UnitFieldRead(d->pres, dialog, field, UNITS_GRID_MIN, UNITS_GRID_MAX, 1)) {
      SetFocus(GetDlgItem(dialog, field));
      return;
    }
  }
  UnitsDlgStoreField(dialog, d, IDC_GRID_X);
  UnitsDlgStoreField(dialog, d, IDC_GRID_Y);
  UnitsGrid* g = Grid(d);
  g->snapToGrid = IsDlgButtonChecked(dialog, IDC_GRID_SNAP) ? 1 : 0;
  g->displayGrid = IsDlgButtonChecked(dialog, IDC_GRID_DISPLAY) ? 1 : 0;
  // The view works from its own grid settings, so they must be rebuilt from the record before the
  // window is repainted.
  UnitsGridApplyView(d->pres);
  if (d->pres->hwndDraw) InvalidateRect(d->pres->hwndDraw, nullptr, TRUE);
  EndDialog(dialog, 1);
}

}  // namespace

// Fixed layout: six words at offsets 0 to 10, the two spacings as 32-bit values at 12 and 16, then
// words at 20, 22 and 24, ending at byte 26.
void UnitsGridToBytes(const UnitsGrid* g, uint8_t out[UNITS_GRID_BYTES]) {
  const int16_t words[6] = {g->showRuler, g->bigCrosshair, g->pageBorders, g->showCoordinates, g->displayGrid,
                            g->snapToGrid};
  for (int i = 0; i < 6; ++i) OspPut16(out + 2 * i, static_cast<uint16_t>(words[i]));
  OspPut32(out + 12, g->gridX);
  OspPut32(out + 16, g->gridY);
  OspPut16(out + 20, static_cast<uint16_t>(g->unit));
  OspPut16(out + 22, static_cast<uint16_t>(g->replicateOffset));
  OspPut16(out + 24, 0);
}

// A record that is too short is refused before anything is written to the target; a longer one is
// accepted and its tail ignored. The words at 2, 4, 6 and 22 are not read, so the target keeps its
// own values for those settings.
int UnitsGridFromBytes(UnitsGrid* g, const uint8_t* in, uint32_t length) {
  if (g == nullptr || in == nullptr || length < UNITS_GRID_BYTES) return 0;
  g->showRuler = Get16(in);
  g->displayGrid = Get16(in + 8);
  g->snapToGrid = Get16(in + 10);
  g->gridX = OspGet32(in + 12);
  g->gridY = OspGet32(in + 16);
  const int16_t unit = Get16(in + 20);
  // A unit outside the known range becomes millimetres, which keeps the radio button id computed
  // from it within the group.
  g->unit = unit >= UNIT_MM && unit <= UNIT_PICA ? unit : UNIT_MM;
  return 1;
}

void UnitsGridBlock(const UnitsGrid* g, OogsGridSettings* out) {
  *out = OogsGridSettings{};
  out->snap = static_cast<uint16_t>(g->snapToGrid);
  out->visible = static_cast<uint16_t>(g->displayGrid);
  out->stored13 = 1;
  out->layer = 2;  // on the page, behind its objects
  // The view steps in whole units; a fraction in the stored spacing is not passed on.
  out->stepX = Whole(g->gridX);
  out->stepY = Whole(g->gridY);
  out->intervalX = 1;
  out->intervalY = 1;
  out->color = kGridDotColour;
}

void UnitsGridApplyView(PresInst* pres) {
  if (pres == nullptr || pres->unitsGrid == nullptr || pres->view == nullptr) return;
  OogsGridSettings block;
  UnitsGridBlock(pres->unitsGrid, &block);
  OogsSetViewAttr(pres->view, VA_GRID, reinterpret_cast<OogsLong>(&block));
}

int UnitsGridCrosshair(const UnitsGrid* g, int16_t tool) {
  // Only the exact value 1 turns the crosshair on; another nonzero value counts as off.
  if (g == nullptr || g->bigCrosshair != 1) return 0;
  switch (tool) {
    case 0: case 1: case 2: case 4: case 13: case 16: return 0;
    default: return 1;
  }
}

void UnitsGridApplyCrosshair(PresInst* pres) {
  if (pres == nullptr || pres->view == nullptr) return;
  // A presentation without a grid record is allowed here, since UnitsGridCrosshair answers 0 for
  // null.
  OogsSetViewAttr(pres->view, VA_CROSSHAIR, UnitsGridCrosshair(pres->unitsGrid, pres->currentTool));
}

void UnitsGridToggleSnap(PresInst* pres) {
  if (pres == nullptr || pres->unitsGrid == nullptr) return;
  // Any nonzero value counts as on and becomes 0, so the record holds exactly 0 or 1 afterwards.
  // It changes even when there is no view to tell.
  pres->unitsGrid->snapToGrid = pres->unitsGrid->snapToGrid ? 0 : 1;
  if (pres->view) OogsSetViewAttr(pres->view, VA_GRIDSNAP, pres->unitsGrid->snapToGrid);
}

void UnitsGridCmd(PresInst* pres, int command) {
  if (pres == nullptr || pres->unitsGrid == nullptr || command != CMD_UNITS_GRID) return;
  // The unit and both spacings are saved here for Cancel; the two zeros are the marks of the
  // fields.
  UnitsDlgData data{pres, pres->unitsGrid->unit, pres->unitsGrid->gridX, pres->unitsGrid->gridY, 0, 0};
  DlgRun(DLG_UNITS_GRID, UnitsDlgProc, &data);
}

BOOL UnitsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  UnitsDlgData* d = Data(dialog);
  if (d == nullptr) return FALSE;
  UnitsGrid* g = Grid(d);
  switch (message) {
    case WM_INITDIALOG:
      d->leftX = d->leftY = 0;
      CheckRadioButton(dialog, IDC_UNIT_MM, IDC_UNIT_PICA, IDC_UNIT_MM + g->unit);
      CheckDlgButton(dialog, IDC_GRID_DISPLAY, g->displayGrid ? 1 : 0);
      CheckDlgButton(dialog, IDC_GRID_SNAP, g->snapToGrid ? 1 : 0);
      UnitsDlgFillFields(dialog, d);
      FocusRadio(dialog, d);
      // FALSE tells the system that the focus has been set already; with TRUE it would move it to
      // the default control.
      return FALSE;
    case WM_COMMAND: {
      const int id = static_cast<int>(wParam);
      if (id == IDC_GRID_X || id == IDC_GRID_Y) {
        // Leaving a field only marks it. Its text is parsed later, by a unit button or OK, so a
        // half-typed value raises no message here.
        if (HIWORD(lParam) == EN_KILLFOCUS) {
          Mark(d, id) = 1;
          SendDlgItemMessage(dialog, id, EM_SETSEL, 0, MAKELONG(0, 32));
        } else if (HIWORD(lParam) != EN_CHANGE && HIWORD(lParam) != EN_UPDATE && HIWORD(lParam) != EN_SETFOCUS) {
          // Typing and the field's own focus leave the focus where it is; the
          // command a failed check posts brings it back into the field.
          CheckRadioButton(dialog, IDC_UNIT_MM, IDC_UNIT_PICA, IDC_UNIT_MM + g->unit);
          SetFocus(GetDlgItem(dialog, id));
        }
        return TRUE;
      }
      if (id >= IDC_UNIT_MM && id <= IDC_UNIT_PICA) {
        // The button is shown as checked before the change is tried; if a field fails, the command
        // posted by StoreChecked sets it again from the record.
        CheckRadioButton(dialog, IDC_UNIT_MM, IDC_UNIT_PICA, id);
        UnitsDlgChangeUnit(dialog, d, id);
        return TRUE;
      }
      if (id == IDOK) {
        UnitsDlgOk(dialog, d);
        return TRUE;
      }
      if (id == IDCANCEL) {
        // Unit clicks may have written to the live record, so all three values are put back. The
        // check boxes need no such step, as they are read only on OK.
        g->unit = d->unit;
        g->gridX = d->gridX;
        g->gridY = d->gridY;
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}
