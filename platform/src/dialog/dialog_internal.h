// Dialog manager internals shared by the dialog sources and the controls.
#pragma once

#include <string>
#include <vector>

#include "resource/templates.h"
#include "win/dialog.h"

namespace plat::dialog {

// One record per dialog window.
struct DialogData {
  DLGPROC proc = nullptr;
  HFONT font = 0;        // the template's font (0: the system font)
  bool ownFont = false;  // created from the template, deleted with the dialog
  int baseX = 8;         // pixels per 4 horizontal dialog units
  int baseY = 16;        // pixels per 8 vertical dialog units
  int result = 0;
  bool ended = false;
  bool modal = false;  // run by RunModal
  WORD defId = IDOK;
  HWND focusSave = 0;
  int filterCode = MSGF_DIALOGBOX;  // MSGF_MESSAGEBOX for message boxes
  int ctlColorType = CTLCOLOR_DLG;  // what the background asks WM_CTLCOLOR for
  // Windows a modal run disabled, enabled again (last first) when it ends or
  // when the dialog goes. A modal dialog disables them before WM_INITDIALOG,
  // so a dialog opened from there finds its owners already disabled.
  std::vector<HWND> disabled;
  bool ownerDisabled = false;  // the owner rule was applied
  bool allDisabled = false;    // every top-level window of the program was
};

// Base units of a font: bx pixels per 4 horizontal dialog units (the rounded
// average width of "A"-"Z" and "a"-"z"), by pixels per 8 vertical ones (the height).
void FontBaseUnits(HFONT font, int& bx, int& by);

// The record of a dialog window, or nullptr when the window is not a dialog.
DialogData* Find(HWND dlg);

// Creates a dialog from a parsed template: the window, its font, each control
// in template order (which is the tab order), WM_SETFONT, then WM_INITDIALOG.
// The dialog is shown afterwards when the template has WS_VISIBLE (or show is
// forced by a modal run). 0 on failure (nothing is left behind).
HWND CreateFromTemplate(HINSTANCE instance, const res::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                        bool modal, int ctlColorType = CTLCOLOR_DLG, int filterCode = MSGF_DIALOGBOX);

// Runs the modal loop of a dialog made by CreateFromTemplate and returns its
// EndDialog result; the dialog is destroyed afterwards. systemModal disables
// every top-level window of the program while it runs (else only the owner).
int RunModal(HWND dlg, HWND owner, bool systemModal);
// A program started as a program (not a test calling its entry point) on the
// headless screen has nobody to answer its modal dialogs and message boxes:
// each writes what it says to stderr and ends at once with its cancelling
// answer. The program's entry marks itself started.
void MarkProgramStarted();
bool Unattended();

// The top-level window a window belongs to (itself when it is one).
HWND TopLevelOwner(HWND h);

// The direct child of dlg that holds or contains hwnd (0: none).
HWND ControlOf(HWND dlg, HWND hwnd);

// Moves the focus to a control as the keyboard does: the default push-button
// look follows it, and an edit control's text is selected.
void FocusControl(HWND dlg, HWND ctl);

// A push button of the dialog got or is losing the focus: give the default look
// to the push button that now has the focus, or back to the dialog's default.
void DefaultLookFollowsFocus(HWND dlg, HWND newFocus);

}  // namespace plat::dialog
