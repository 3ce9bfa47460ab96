// The Text menu: the face, size, appearance, colour and bullet of the text being
// edited, or of the selected text objects (all three outline levels at once, as
// an attribute change that can be undone). Before the popup opens the face list
// is filled and the items describing the current text are checked.
#pragma once

#include <cstdint>

#include "pres/pres.h"

inline constexpr uint16_t TXT_FACE_POPUP = 320;
inline constexpr uint16_t TXT_FACE_RESET = 321;
inline constexpr uint16_t TXT_FACE_FIRST = 322;
inline constexpr uint16_t TXT_FACE_LAST = 418;  // 97 faces at most, below the Size items
inline constexpr uint16_t TXT_SIZE_RESET = 421;
inline constexpr uint16_t TXT_SIZE_FIRST = 422;
inline constexpr uint16_t TXT_SIZE_OTHER = 431;
inline constexpr uint16_t TXT_LOOK_RESET = 441;
inline constexpr uint16_t TXT_LOOK_FIRST = 442;
inline constexpr uint16_t TXT_COLOR = 460;
inline constexpr uint16_t TXT_VALUE_MIXED = 0xFFFE;

void TxtMenuInit(PresInst* pres, uint16_t popup);
int16_t TxtMenuCommand(PresInst* pres, uint16_t command);
// 1 when the selected text objects agree on the setting on every level (value out).
int16_t TxtSelAttr(PresInst* pres, uint16_t code, uint32_t* value);
void TxtSelSetAttr(PresInst* pres, uint16_t code, uint32_t value);
// Sizes: internal units and tenths of a point.
int TxtSizeToTenths(double pageScale, uint32_t value);
uint32_t TxtTenthsToSize(double pageScale, int tenths);
// The tenths shown in and read from the Text Size Other field ("10.5" is 105).
int TxtParseTenths(const char* text, int* tenths);
// How many face items the last fill inserted (program-wide).
int TxtFaceItemCount();

void TxtMenuJoin();
