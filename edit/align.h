// Arrange Align and its dialog 539.
#pragma once

#include <cstdint>

#include "pres/pres.h"

inline constexpr uint16_t DLG_ALIGN = 539;
inline constexpr int IDC_ALIGN_PREVIEW = 14;
inline constexpr int IDC_ALIGN_LEFT = 15;
inline constexpr int IDC_ALIGN_RIGHT = 16;
inline constexpr int IDC_ALIGN_TOP = 17;
inline constexpr int IDC_ALIGN_BOTTOM = 18;
inline constexpr int IDC_ALIGN_COLUMN = 19;
inline constexpr int IDC_ALIGN_ROW = 20;
inline constexpr int IDC_ALIGN_POINT = 21;
inline constexpr int IDC_ALIGN_CENTRE_PAGE = 22;

// The object engine's alignment flags: 1 tops, 2 bottoms, 4 right edges, 8 left
// edges; 12 the vertical centre line, 3 the horizontal one, 15 both.
struct AlignChoice {
  uint8_t flags;
  int16_t centreOnPage;
};

// Dialog 539; 1 on OK with the choice filled in, 0 on Cancel.
int AlignRunDialog(PresInst* pres, AlignChoice* out);
void ArrRegisterAlign();
