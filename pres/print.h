// File Print (command 69, dialog 532): a range of pages, one, two, four or six
// to a sheet with a header and a footer, on the program's printer or into the
// encoded file; the status box lets the user cancel. "/p" prints every page and
// ends the program (command 1320).
#pragma once

#include <cstdint>
#include <string>

#include "pres/outdev.h"

struct XfRecord;

inline constexpr uint16_t ERR_PRT_INTERNAL = 9372;   // "Internal error."
inline constexpr uint16_t ERR_PRT_NO_PORT = 9685;    // "No port selected for printer."
inline constexpr uint16_t ERR_PRT_OPEN = 9686;       // "Error opening device %s"
inline constexpr uint16_t ERR_PRT_FAILED = 9687;     // "The printer could not finish the job."

struct PrintJob {
  XfRecord* mapping;
  HDC dc;
  int16_t sheet[4];        // left, top, right, bottom in device pixels (y down)
  int16_t unprintable[4];  // tenths of a millimetre
  int32_t resolution[2];   // pixels per metre
  DevRec* device;
  RECT paper;              // (0, paper height, paper width, 0) in tenths of a millimetre
};

uint16_t PrtFilePrintCmd(PresInst* pres);
uint16_t PrtPageSetupCmd(PresInst* pres, HWND owner);
void PrtPrintAllAndExit(PresInst* pres);
// Answers 1 when every sheet went out, 0 when the job could not start, failed
// or was cancelled.
uint16_t PrtPrintJob(PresInst* pres, DevRec* device);

void PrtPageRange(PresInst* pres, const DevRec* device, uint16_t* first, uint16_t* last, uint16_t* sheets);
uint16_t PrtJobOrientation(const DevRec* device);
void PrtCellRect(const PrintJob* job, int slot, RECT* out);
void PrtMarginArea(const PrintJob* job, RECT* out);
void PrtSheetArea(const PrintJob* job, RECT* out);
// One line of a header or footer with its codes expanded for the sheet; the
// parts left, centre and right.
struct HeaderLine {
  std::string left, centre, right;
};
HeaderLine PrtExpandHeaderLine(const std::string& line, int sheet);
int PrtDrawHeaderBlock(HDC dc, const RECT* area, const char* text, int isFooter, int sheet);

BOOL PrintDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void PrintInstall();
