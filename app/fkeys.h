// The function-key bar: ten buttons along the bottom of the frame's client area,
// one per key F1-F10, each naming what the key does in the current context with
// the modifier keys now held. A click sends the frame the key strokes.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr const char* FKEY_CLASS = "TAVFUNCTIONKEY";
inline constexpr int FKEY_COUNT = 10;
inline constexpr int FKEY_STATES = 8;  // Shift 1 + Ctrl 2 + Alt 4
inline constexpr uint16_t FKEY_PAGE_VIEW = 401;
inline constexpr uint16_t FKEY_DATA_SHEET = 402;
inline constexpr uint16_t FKEY_SORTER = 403;
inline constexpr uint16_t FKEY_FILE_VIEWER = 404;
inline constexpr int FKEY_SET_SIZE = 200;  // a shown set string: 199 characters

struct FKeyLabelRes {
  void* root;
  FKeyLabelRes* next;
  char* sets[FKEY_STATES];
};

struct FKeyKey {
  RECT box;
  POINT namePos;
  char name[4];
  const char* label;
  int length;
  RECT labelBox;
};

struct FKeyBar {
  RECT box;
  int state;
  FKeyKey keys[FKEY_COUNT];
  char labels[FKEY_SET_SIZE];
  int pressed;  // -1: none
  int inverted;
};

int FKeyRegister(HINSTANCE instance);
int FKeyShow(int state);
uint16_t FKeySetContext(uint16_t resourceId);
void FKeyUseSet1();
void FKeyUseSet2();
void FKeyTrackModifiers(UINT message);
// The modifier state really held now: Shift 1, Ctrl 2, Alt 4.
int FKeyHeldModifiers();
int FKeyLayout(int move);
LRESULT FKEYCONTROLPROC(HWND bar, UINT message, WPARAM wParam, LPARAM lParam);

// The bar window (0 while there is none) and its record (tests).
HWND FKeyWindow();
const FKeyBar* FKeyBarView();
// The label-set string of a context and a state; null when not loaded.
const char* FKeySetString(uint16_t resourceId, int state);
void FKeyResetForTest();
