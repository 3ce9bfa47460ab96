// The colour palette of a presentation: 18 colours chosen from a library of 256
// named colours. Colour index 0-17 is a palette colour, 18-273 library colour
// index - 18. The palette is stored as record 6 in every presentation file and
// alone in palette files (PAL); files of the older version carry a 120-colour
// library, whose colour numbers are renumbered through a remap table while such a
// file is read or written.
#pragma once

#include <cstdint>

#include "pres/pres.h"
#include "win/windows.h"

inline constexpr int PAL_COLOURS = 18;
inline constexpr int PAL_LIBRARY = 256;
inline constexpr int PAL_OLD_LIBRARY = 120;
inline constexpr int PAL_ALL = 290;
inline constexpr int PAL_NAME_SIZE = 21;
inline constexpr uint16_t PAL_RECORD_SIZE = 6725;
inline constexpr uint16_t PAL_OLD_RECORD_SIZE = 3325;
inline constexpr uint16_t CMD_PAL_OUTPUT = 957;

// The palette's choice of colours and its name (the first 291 bytes of a record).
struct PaletteSet {
  uint16_t colourIndex[PAL_COLOURS];  // library index 0-255 of each palette colour
  char name[254];                     // NUL-terminated; "Bright.PAL" by default
  uint8_t extra;
};

struct PaletteInfo {
  PaletteSet set;
  uint16_t setNumber;
  PaletteSet* currentSet;
  COLORREF* library;  // &colours[18]
  COLORREF deviceColours[PAL_ALL];
  COLORREF colours[PAL_ALL];
  uint16_t outputMode;
  uint16_t storedWord;
  HWND dialogWindows[4];
  PresInst* owner;
  // Colour menus are given colourNames and find library colour k at entry 18 + k.
  char colourNames[PAL_COLOURS][PAL_NAME_SIZE];
  char libraryNames[PAL_LIBRARY][PAL_NAME_SIZE];
};

// The default library and the older 120-colour library (COLORREF, red low).
const COLORREF* PalDefaultLibrary();
const COLORREF* PalOldLibrary();

// Lifetime (called by the presentation's set-up and teardown).
int PalCreate(HWND window, PresInst* pres);
void PalFree(PresInst* pres);
PaletteInfo* PalInfo(PresInst* pres);

// Records.
uint16_t PalRecordSize(uint16_t oldForm);
void PalFillRecord(PresInst* pres, uint8_t* record, uint16_t oldForm);
uint16_t PalReadRecord(PresInst* pres, uint16_t length, const uint8_t* record, uint16_t intoCurrent);
uint16_t PalSetRecord(PresInst* pres, uint32_t size, const PaletteInfo* source);
void PalCopy(PaletteInfo* target, const PaletteInfo* source);
void PalInitDefaults(PaletteInfo* info);
void PalUpdateColours(PresInst* pres, PaletteInfo* info);

// Colours.
COLORREF PalColor(PresInst* pres, uint32_t index);
COLORREF PalDeviceColor(PresInst* pres, uint32_t index);
inline int PalMaxIndex() { return PAL_ALL - 1; }
uint32_t PalNearestIndex(PresInst* pres, COLORREF rgb);
const char* PalName(PresInst* pres);
// The nearest of `count` colours: the largest channel difference is the distance,
// an exact match wins.
int PalNearest(const COLORREF* colours, int count, COLORREF rgb);

// The output-colours mode.
uint16_t PalGetOutputMode(PresInst* pres);
void PalSetOutputMode(PresInst* pres, uint16_t on);
void PalApply(PresInst* pres);

// Palette files.
uint16_t PalReadFile(PresInst* pres, const char* path, PaletteInfo* target);
uint16_t PalLoadFile(PresInst* pres, const char* path, int check);

// The older version's colour numbers.
uint32_t PalMapIndexIn(PresInst* pres, uint32_t index);
uint32_t PalMapIndexOut(PresInst* pres, uint32_t index);
void PalBuildOldMap(PresInst* pres);

// File Page Setup's Color Map dialog owned by owner: 1 on OK, 0 cancelled.
int PalColorMapDlg(PresInst* pres, HWND owner);

// Joins the palette to the presentation, the file records and the commands.
void PalRegister();
