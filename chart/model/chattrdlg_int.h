// Helpers shared by the chart attribute dialogs' files.
#pragma once

#include <string>

#include "chart/model/chattrdlg.h"

namespace chdlg {

std::string Str(uint16_t id);
bool Has(HWND dialog, int id);
void FillCombo(HWND dialog, int id, uint16_t first, uint16_t last);
void SelectCombo(HWND dialog, int id, int index);
int ComboSelection(HWND dialog, int id);
void SetCheck(HWND dialog, int id, bool on);
bool Checked(HWND dialog, int id);
void Show(HWND dialog, int id, bool shown);
void Enable(HWND dialog, int id, bool on);
void NotifySheet(ChartRecord* chart, WPARAM code);
bool OpenMenus(HWND dialog, ChAttrDlgState* s);
void CloseMenus(ChAttrDlgState* s);
HWND MenuOf(const ChAttrDlgState* s, int kind);
void FillFaces(HWND dialog, ChartRecord* chart);
// Shows the face of an atom, or the text `mixed` when given.
void ShowFace(HWND dialog, int atom, const char* mixed);
int SelectedFaceAtom(HWND dialog);
void ShowStyleBits(HWND dialog, int bits);
// The style bits after a click on one of the style boxes 97-101.
int StyleClick(HWND dialog, int control, int bits);

}  // namespace chdlg
