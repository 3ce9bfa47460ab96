// File Page Setup (command 71, dialog 573): header, footer, margins and
// orientation of the presentation's output; a margin change can rescale every
// page from the old margin frame to the new one.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/cmd.h"
#include "app/err.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "app/unitfld.h"
#include "app/utils.h"
#include "pres/gpage.h"
#include "pres/outdev.h"
#include "pres/pagebmp.h"
#include "pres/pageops.h"
#include "pres/presedit.h"
#include "pres/presint.h"

// Runs the page setup dialog on a copy of the device settings and writes them back only after OK.
// The dialog procedure checks the fields and fills that copy; PrtPageSetupCmd then stores margins
// and texts, applies a changed orientation, rebuilds the master images and may rescale the pages.
// The old margin frame has to be measured before the settings change. dev->rescaleFrame carries
// the frame that a later rescaling starts from over to the next run.
uint16_t PrtPageSetupCmd(PresInst* pres, HWND owner);

namespace {

constexpr int kDlgPageSetup = 573;
// The orientation buttons have adjacent ids from kIdLandscape to kIdSystem, and the id minus
// kIdLandscape is the stored choice: 11 gives 0, 12 gives 1 and 13 gives 2.
constexpr int kIdHeader = 102, kIdFooter = 104, kIdColorMap = 30, kIdLandscape = 11, kIdSystem = 13;
constexpr int kMarginFields[4] = {107, 109, 111, 113};   // left, right, top, bottom
// In the same order as kMarginFields, since one index picks both.
constexpr int kMarginLabels[4] = {106, 108, 110, 112};
constexpr uint16_t kMsgOldDriver = 9404;

struct PageSetupDlgData {
  PresInst* pres;
  uint16_t orientationChoice;
  char header[512];
  char footer[512];
  double margins[4];  // left, right, top, bottom
};

RECT MarginFrame(PresInst* pres) {
  RECT r{};
  DevPageMarginRect(pres, &r, 0);
  return r;
}

// A printer whose driver cannot set the orientation keeps the printer's own.
uint16_t CheckDriver(uint16_t choice) {
  // Choice 2 passes without a message, so a choice reset in the dialog is not reported again when
  // PrtPageSetupCmd checks it.
  if (!(PrtGetCaps() & PRT_CAP_DEVMODE) && choice != 2) {
    ErrPush(ERR_INFO, kMsgOldDriver);
    return 2;
  }
  return choice;
}

}  // namespace

void PageSetupShowMargin(HWND dialog, int field, double value) {
  char text[REAL_TEXT_SIZE];
  RealToStrDecimals(value, 3, text, sizeof text);
  uint8_t sep = PrefGetSeparator('E');
  if (sep == PREF_NO_SEPARATOR) sep = '.';
  // Trailing zeros are dropped, but one digit stays after the separator: 1.500 becomes 1.5 and
  // 2.000 becomes 2.0.
  size_t n = std::strlen(text);
  while (n >= 2 && text[n - 1] == '0' && static_cast<uint8_t>(text[n - 2]) != sep) text[--n] = 0;
  SetDlgItemText(dialog, field, text);
}

int PageSetupReadMargin(HWND dialog, int field, int label, double* value) {
  char name[64] = "";
  GetDlgItemText(dialog, label, name, sizeof name);
  double v = 0;
  // Margins from 0 to 100 are accepted. On failure *value stays untouched and the focus returns to
  // the field for correction.
  if (!DlgCheckReal(dialog, field, 0, 100, &v, name, -1)) {
    SetFocus(GetDlgItem(dialog, field));
    return 0;
  }
  *value = v;
  return 1;
}

BOOL PageSetupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* d = static_cast<PageSetupDlgData*>(DlgData(dialog));
  if (!d) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      // 511 characters and the closing zero just fill the 512-byte buffers.
      SendDlgItemMessage(dialog, kIdHeader, EM_LIMITTEXT, 511, 0);
      SendDlgItemMessage(dialog, kIdFooter, EM_LIMITTEXT, 511, 0);
      SetDlgItemText(dialog, kIdHeader, d->header);
      SetDlgItemText(dialog, kIdFooter, d->footer);
      for (int i = 0; i < 4; ++i) PageSetupShowMargin(dialog, kMarginFields[i], d->margins[i]);
      CheckRadioButton(dialog, kIdLandscape, kIdSystem, kIdLandscape + d->orientationChoice);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= kIdLandscape && id <= kIdSystem) {
        CheckRadioButton(dialog, kIdLandscape, kIdSystem, id);
        d->orientationChoice = static_cast<uint16_t>(id - kIdLandscape);
        return TRUE;
      }
      if (id == kIdColorMap) {
        PresPalette().colourMapDialog(d->pres, dialog);
        return TRUE;
      }
      if (id == IDOK) {
        uint16_t choice = IsDlgButtonChecked(dialog, kIdLandscape) ? 0 : IsDlgButtonChecked(dialog, kIdLandscape + 1) ? 1 : 2;
        d->orientationChoice = CheckDriver(choice);
        GetDlgItemText(dialog, kIdHeader, d->header, 512);
        GetDlgItemText(dialog, kIdFooter, d->footer, 512);
        // The four margins are read into m first, so a bad field leaves d->margins as it was and
        // the dialog open.
        double m[4];
        for (int i = 0; i < 4; ++i)
          if (!PageSetupReadMargin(dialog, kMarginFields[i], kMarginLabels[i], &m[i])) return TRUE;
        for (int i = 0; i < 4; ++i) d->margins[i] = m[i];
        EndDialog(dialog, 1);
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

uint16_t PrtPageSetupCmd(PresInst* pres, HWND owner) {
  DevRec* dev = Dev(pres);
  if (!dev) return 0;
  const RECT current = MarginFrame(pres);
  // The first run has no remembered frame yet and takes the present one.
  if (!dev->rescaleFrameValid) {
    dev->rescaleFrame[0] = current.left;
    dev->rescaleFrame[1] = current.top;
    dev->rescaleFrame[2] = current.right;
    dev->rescaleFrame[3] = current.bottom;
  }
  dev->rescaleFrameValid = 1;
  const RECT oldFrame{dev->rescaleFrame[0], dev->rescaleFrame[1], dev->rescaleFrame[2], dev->rescaleFrame[3]};
  PageSetupDlgData d{};
  d.pres = pres;
  d.orientationChoice = dev->orientationChoice;
  std::snprintf(d.header, sizeof d.header, "%s", dev->header);
  std::snprintf(d.footer, sizeof d.footer, "%s", dev->footer);
  d.margins[0] = dev->marginLeft;
  d.margins[1] = dev->marginRight;
  d.margins[2] = dev->marginTop;
  d.margins[3] = dev->marginBottom;
  if (DlgRunOwned(kDlgPageSetup, PageSetupDlgProc, &d, owner ? owner : App().frame) != 1) return 0;
  // The comparison must come before the new margins are stored below, as the difference is gone
  // afterwards.
  const bool marginsChanged = d.margins[0] != dev->marginLeft || d.margins[1] != dev->marginRight ||
                              d.margins[2] != dev->marginTop || d.margins[3] != dev->marginBottom;
  dev->marginLeft = d.margins[0];
  dev->marginRight = d.margins[1];
  dev->marginTop = d.margins[2];
  dev->marginBottom = d.margins[3];
  std::snprintf(dev->header, sizeof dev->header, "%s", d.header);
  std::snprintf(dev->footer, sizeof dev->footer, "%s", d.footer);
  if (d.orientationChoice != dev->orientationChoice) {
    UndoDataChanged(pres, 1, 0);
    const uint16_t choice = CheckDriver(d.orientationChoice);
    dev->orientationChoice = choice;
    // Choice 2 is resolved to the printer's present orientation; 0 and 1 are stored as they are.
    dev->orientation = choice == 2 ? PrtIsPortrait() : choice;
    DevRefreshRepaint(pres);
  }
  GPageRebuildMasterImages(pres);
  const RECT newFrame = MarginFrame(pres);
  // If the new frame is 50 units or less either way, no rescaling is offered and dev->rescaleFrame
  // keeps the earlier frame. Left 100 and right 150 give exactly 50, which is not enough.
  if (marginsChanged && newFrame.right - newFrame.left > 50 && newFrame.top - newFrame.bottom > 50) {
    const int answer = MessageBox(App().frame,
                                  "Your margins have changed. Do you want to rescale all the objects on all your "
                                  "pages according to the new margins also?",
                                  "Change Margins", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION);
    // Starts as the new frame, which holds for the answer No. After Yes it receives the fitted
    // rectangle, the same from both calls since they pass the same frames.
    RECT made = newFrame;
    if (answer == IDYES) {
      PageRescaleAll(pres->masters, &oldFrame, &newFrame, &made);
      PageRescaleAll(pres->pages, &oldFrame, &newFrame, &made);
    }
    // The next margin change rescales from this frame: the fitted one after Yes, because the
    // objects now lie by it, otherwise the new margin frame.
    dev->rescaleFrame[0] = made.left;
    dev->rescaleFrame[1] = made.top;
    dev->rescaleFrame[2] = made.right;
    dev->rescaleFrame[3] = made.bottom;
    GPageBackgroundChanged(pres);
  }
  UndoDataChanged(pres, 1, 0);
  return 1;
}
