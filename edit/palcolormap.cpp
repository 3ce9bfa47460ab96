// File Page Setup's Color Map (dialog 554): which fill pattern each of the 18
// palette colours prints as on a printer without colour, and whether that map
// or the system's is used.
#include <algorithm>

#include "app/tavapp.h"
#include "app/tavcolmn.h"
#include "app/tavdlg.h"
#include "app/cmd.h"
#include "edit/palette.h"
#include "graphics/pbc.h"
#include "pres/pagebmp.h"
#include "pres/sorter.h"

namespace {

constexpr int kDlgColourMap = 554;
constexpr int kIdWindowsMap = 12, kIdCustomMap = 13, kIdColour = 50, kIdPattern = 70;
// Stored patterns lie between 0 and 16. An answer outside that range becomes 15, so -1 and 17 are
// both kept as 15.
constexpr int kPatternLast = 16, kPatternNone = 15;

// Sits on the stack of PalColorMapDlg while the dialog runs, and ColourMapProc gets it back
// through DlgData.
struct ColourMapRun {
  PresInst* pres;
  PaletteInfo* info;
};

// Copes with one popup or none, because WM_INITDIALOG calls it after a partial failure. Zeroing
// each slot keeps a closed window from being closed again.
void CloseMenus(PaletteInfo* info) {
  for (int slot = 0; slot < 2; ++slot)
    if (info->dialogWindows[slot]) {
      CMClose(info->dialogWindows[slot]);
      info->dialogWindows[slot] = 0;
    }
}

BOOL ColourMapProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* r = static_cast<ColourMapRun*>(DlgData(dialog));
  if (r == nullptr) return FALSE;
  PaletteInfo* info = r->info;
  PresInst* pres = r->pres;
  switch (message) {
    case WM_INITDIALOG: {
      info->dialogWindows[0] = CMPopup(dialog, CM_KIND_COLORS, info->deviceColours, App().resources);
      // The second popup is tried only if the first opened. If either is missing the dialog ends
      // with 0, which PalColorMapDlg treats like Cancel.
      info->dialogWindows[1] = info->dialogWindows[0]
                                   ? CMPopup(dialog, CM_KIND_PATTERNS, info->deviceColours, App().resources)
                                   : 0;
      if (info->dialogWindows[0] == 0 || info->dialogWindows[1] == 0) {
        CloseMenus(info);
        EndDialog(dialog, 0);
        return TRUE;
      }
      CheckRadioButton(dialog, kIdWindowsMap, kIdCustomMap, pres->customColourMap ? kIdCustomMap : kIdWindowsMap);
      for (int i = 0; i < PAL_COLOURS; ++i) {
        // Colour and pattern controls are paired by index: palette colour 3 uses controls 53 and
        // 73.
        SendDlgItemMessage(dialog, kIdColour + i, CM_SETVALUE, static_cast<WPARAM>(info->dialogWindows[0]), i);
        SendDlgItemMessage(dialog, kIdPattern + i, CM_SETVALUE, static_cast<WPARAM>(info->dialogWindows[1]),
                           pres->colourMap[i]);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kIdWindowsMap || id == kIdCustomMap) {
        // A click only moves the radio mark. The choice reaches the presentation on OK, so Cancel
        // has nothing to restore.
        CheckRadioButton(dialog, kIdWindowsMap, kIdCustomMap, id);
        return TRUE;
      }
      if (id == IDOK) {
        pres->customColourMap = IsDlgButtonChecked(dialog, kIdCustomMap) ? 1 : 0;
        for (int i = 0; i < PAL_COLOURS; ++i) {
          const LRESULT v = SendDlgItemMessage(dialog, kIdPattern + i, CM_GETVALUE, 0, 0);
          pres->colourMap[i] = static_cast<uint8_t>(v < 0 || v > kPatternLast ? kPatternNone : v);
        }
        CloseMenus(info);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        CloseMenus(info);
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

}  // namespace

int PalColorMapDlg(PresInst* pres, HWND owner) {
  PaletteInfo* info = PalInfo(pres);
  if (pres == nullptr || info == nullptr) return 0;
  ColourMapRun run{pres, info};
  // Any result but 1 returns before the drawing options and the view are touched.
  if (DlgRunOwned(kDlgColourMap, ColourMapProc, &run, owner) != 1) return 0;
  // A printer without colour draws the map's patterns while output colours are on.
  if (pres->pbc)
    PBCSetOption(pres->pbc, 3, pres->customColourMap && !pres->colourDevice && PalGetOutputMode(pres) ? 1 : 0);
  // The refresh does not compare the old and new maps, so it also runs when OK is pressed without
  // a change.
  if (pres->hwndDraw) InvalidateRect(pres->hwndDraw, nullptr, TRUE);
  PageBmpDropAll(pres);
  if (pres->viewMode == 2) SorterRelayout(pres);
  UndoDataChanged(pres, 1, 1);
  return 1;
}
