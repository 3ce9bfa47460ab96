// View Screen Show (command 231): the pages full screen, one at a time, each
// coming in through its transition effect, advanced by key, mouse or timer.
#pragma once

#include <cstdint>
#include <vector>

#include "pres/pres.h"

inline constexpr int SS_EFFECT_COUNT = 13;
inline constexpr uint16_t SS_TIMER = 1;

struct SSState {
  PresInst* pres;
  uint16_t savedViewMode;
  uint16_t currentPage;
  uint16_t renderedPage;  // 0xFFFF when none
  XfRecord* mapping;
  HDC memoryDC;
  int16_t direction;
  uint16_t paused;
  uint16_t pointerVisible;
  uint16_t pointerShown;
  uint16_t continuous;
  uint16_t automatic;
  uint16_t applyToAll;
  uint16_t seconds;
  uint16_t fromPage;
  uint16_t toPage;
  HBITMAP savedBitmap;
  HBITMAP bitmap;
  int16_t width, height;  // of the bitmap
};

// One blit of a transition: a rectangle copied from the rendered page to the
// same place on the screen.
struct SSBlitRect {
  int x, y, w, h;
};
// The blits of an effect on a W x H screen, in order (an invalid effect is "Top").
std::vector<SSBlitRect> SSEffectBlits(int effect, int width, int height);
const char* SSEffectName(int effect);

SSState* SSOf(PresInst* pres);
int SSCreate(PresInst* pres);
void SSFree(PresInst* pres);
void SSFreeExportOptions(PresInst* pres);
uint16_t SSStart(PresInst* pres, uint16_t skipDialog, uint16_t unused);
void SSGetSettings(PresInst* pres, uint8_t* block);
void SSSetSettings(PresInst* pres, const uint8_t* block);
void SSAdvance(SSState* state, int step);
void SSEnd(SSState* state);
void SSTransition(HDC memoryDC, HDC windowDC, int width, int height, int effect);

BOOL SSDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SSEffectsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Tests: called after every frame a transition shows (frame counted from 1).
void SSSetFrameObserver(void (*observer)(int frame, void* data), void* data);
