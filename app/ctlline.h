// The control line: a one-line child across the top of the frame's client area,
// shared by whoever is active. Field 0 is a blue text on the left, field 1 an
// edit field in the middle, field 2 a black text on the right. While field 1 is
// edited, accept and cancel buttons appear beside it and field 1's owner hears
// what happened through three private messages.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr const char* CTRLLINE_CLASS = "TAVCTRLLINE";
inline constexpr int CTRLLINE_FIELDS = 3;
inline constexpr int CTRLLINE_TEXT_MAX = 79;  // characters of a field's text
inline constexpr int CTRLLINE_EDIT_WIDTH = 186;
inline constexpr int CTRLLINE_EDIT_ID = 1;
inline constexpr UINT CTRLLINE_ACCEPT = 2;
inline constexpr UINT CTRLLINE_CANCEL = 3;
inline constexpr uint16_t CTRLLINE_BMP_ACCEPT = 402;
inline constexpr uint16_t CTRLLINE_BMP_CANCEL = 403;

// Messages to the owner of field 1.
inline constexpr UINT WM_CTRLLINE_ENTERED = 1329;    // lParam -> field 1's buffer with the entered text
inline constexpr UINT WM_CTRLLINE_CANCELLED = 1330;
inline constexpr UINT WM_CTRLLINE_EDITBEGIN = 1333;

struct CtrlLineField {
  char text[CTRLLINE_TEXT_MAX + 1];
  int16_t x;
  HWND owner;
};

int CtrlLineRegister(HINSTANCE instance);
HWND CtrlLineCreate(HWND frame, HINSTANCE instance);
// Moves the line to its place along the top of the frame's client area.
void CtrlLinePlace(HWND frame);
HWND CtrlLineWindow();
void CtrlLineSetField(int field, const char* text, HWND owner);
void CtrlLineClearField(int field);
void CtrlLineClearAll();
void CtrlLineSetRepaint(int flag);
void CtrlLineInitLayout();
HWND CtrlLineEdit();
char* CtrlLineFieldText(int field);
void CtrlLineDrawField2(HDC dc, const char* text, int erase);
// Non-zero while field 1 is being edited.
int CtrlLineEditing();
const CtrlLineField& CtrlLineFieldView(int field);
LRESULT CTRLLINEWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EDITSUBCLASSPROC(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
