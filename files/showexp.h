// The screen-show export for the DOS player: one run-length packed 16-colour
// picture (GX2) per page that holds anything, and an index (SHW) naming each
// picture with its page's transition effect and display time.
#pragma once

#include <cstdint>
#include <vector>

#include "win/windows.h"

struct PresInst;
struct GPage;

inline constexpr uint16_t ERR_SHW_NO_DATA = 9400;
inline constexpr uint16_t SHW_STATUS_DIALOG = 561;
inline constexpr UINT WM_SHW_PICTURE = 1234;
inline constexpr int SHW_MAX_PICTURES = 100;

struct ShwExportOptions {
  uint16_t vga = 1;         // 640 x 480, else 640 x 350 (EGA)
  uint16_t runFromDos = 0;  // copy the player "SHOW.EXE" beside the pictures
  uint16_t tenths = 30;     // display time of each page, in tenths of a second
};

// The run-length packer: records of a count byte (bit 7 a run of the next byte,
// else that many literal bytes).
struct Gx2Packer {
  std::vector<uint8_t>* out = nullptr;
  uint8_t pending[130] = {};
  int P = 0, R = 0, L = 0;
};
void Gx2PackByte(Gx2Packer* packer, uint16_t equalsPrevious, uint8_t byte);
void Gx2PackEnd(Gx2Packer* packer);

// The packed picture data of a 4-bit bottom-up DIB (rows of `stride` bytes, the
// high nibble the left pixel): four planes of change-masked rows.
std::vector<uint8_t> Gx2EncodeBits(const uint8_t* bits, int width, int height, int stride);
// The 28-byte header and the 48-byte colour table of a picture.
std::vector<uint8_t> Gx2Header(int height, const RGBQUAD colours[16]);

// 1 when the page and every page of its master chain hold nothing but their backgrounds.
uint16_t PageIsBlank(GPage* page);
// The effect codes of a page's transition effect (0-12; others count as 0).
void ShwEffectCodes(int effect, uint8_t* code1, uint8_t* code2);

// The export: 1 done, 0 failed or cancelled (after a message where one is due).
// Without options, the presentation's stored screen-show export options apply.
uint16_t ShwExport(PresInst* pres, const char* path, const ShwExportOptions* options = nullptr);
BOOL EXPSTATDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
