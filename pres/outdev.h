// The output device: the program's printer (PrtState), each presentation's
// device record (DevRec) with its paper, margins, page setup and print options,
// the page space derived from the paper, File Printer Setup (command 70,
// dialog 500) and the printer-setup record of native files (tag 23).
#pragma once

#include <cstdint>

#include "pres/pres.h"
#include "win/windows.h"

struct IOFile;
struct GPage;
struct DEVMODE;

inline constexpr uint16_t ERR_PRT_INIT = 9319;        // "Error initializing printer."
inline constexpr uint16_t ERR_PRT_NOMEM = 9367;       // "Insufficient memory."
inline constexpr uint16_t DEV_SETUP_RECORD_SIZE = 1088;
inline constexpr uint16_t DEV_SETUP_VERSION = 3;

// Capability bits of the printer.
inline constexpr uint16_t PRT_CAP_DEVMODE = 0x01;
inline constexpr uint16_t PRT_CAP_COPYCOUNT = 0x02;
inline constexpr uint16_t PRT_CAP_BANDING = 0x04;
inline constexpr uint16_t PRT_CAP_SETBOUNDS = 0x08;
inline constexpr uint16_t PRT_CAP_BANDINFO = 0x10;

struct PrtState {
  char deviceName[32];
  char driverName[32];
  char portName[32];
  char driverFile[36];
  uint16_t useDefault;
  uint16_t resolved;
  uint16_t jobPageCount;
  char jobTitle[81];
  char jobOutput[255];
  uint16_t driverModule;
  DEVMODE* devMode;
  uint16_t devModeSize;
  uint16_t driverOrientation;
  uint16_t status;
  uint16_t caps;
  uint16_t abortFlag;
  HDC portraitIC;
  HDC landscapeIC;
  HDC jobDC;
};

struct DevRec {
  HDC ic;
  uint16_t currentPageOnly;
  uint16_t pagesPerSheet;
  uint16_t orientationChoice;  // 0 landscape, 1 portrait, 2 the printer's setting
  uint16_t orientation;        // 0 landscape, 1 portrait
  int16_t unprintable[4];      // left, top, right, bottom, tenths of a millimetre
  int16_t devicePage[4];       // left, top, right, bottom, device pixels (y down)
  int32_t pixelsPerMetreX, pixelsPerMetreY;
  int16_t rescaleFrame[4];     // left, top, right, bottom, page units
  uint16_t rescaleFrameValid;
  char header[512];
  char footer[512];
  double marginLeft, marginRight, marginTop, marginBottom;  // inches
  uint16_t copies;
  uint16_t fromPage;
  uint16_t toPage;
  uint16_t printToFile;
  char encodedFileName[255];
};

// Program-wide printer.
PrtState* Prt();
uint16_t PrtResolveDevice();
DEVMODE* PrtGetDevMode(uint16_t* loaded, uint16_t* extended, void** entry);
HDC PrtGetIC(uint16_t orientation);
uint16_t PrtGetCaps();
uint16_t PrtIsPortrait();
uint16_t PrtDriverSetup(HWND dialog);
void PrtResetDevice();
void PrtDescribe(char* out, int size);
// Copies a device, driver or port name into its 32-byte field; 0 (and nothing
// copied) when it does not fit.
int PrtCopyName(char* field, const char* name);

// Per-presentation device.
DevRec* Dev(PresInst* pres);
int DevCreate(PresInst* pres);
void DevFree(PresInst* pres);
void DevRefresh(PresInst* pres, uint16_t repaint);
inline void DevRefreshRepaint(PresInst* pres) { DevRefresh(pres, 1); }
HDC DevGetIC(PresInst* pres);
void DevQueryPage(HDC dc, int16_t* paper, int16_t* unprintable, int32_t* resolutions, int16_t* devicePage);
int GetFDevTransform(PresInst* pres, XfMapping* out);
void DevPageMarginRect(PresInst* pres, RECT* out, uint16_t unprintable);
void DevPageUsableRect(PresInst* pres, RECT* out, uint16_t unprintable);
void DevReadSetup(PresInst* pres, uint16_t length, const uint8_t* record, uint16_t orientationOnly);
uint32_t DevWriteSetup(PresInst* pres, IOFile* file);
// The 1088 bytes of record 23 from the presentation (tests and the writer).
void DevBuildSetup(PresInst* pres, uint8_t* record);

// The encoded file's name proposed afresh: the presentation's name with "ENC".
void DevProposeEncodedName(PresInst* pres);
void PageBackgroundOutput(GPage* page, uint16_t restore, COLORREF paper);

// File Printer Setup (command 70) and the printer change at the frame.
void PrtPrinterSetupCmd(PresInst* pres, int showDialog);
BOOL PrtSetupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the record-23 reader and writer and the page-border hook.
void OutDevInstall();
void OutDevResetForTest();
