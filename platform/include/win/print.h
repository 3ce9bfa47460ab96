// Printing: the printer escapes, the device-mode block and the layer's printer
// driver "PDF". Every printer of the machine's print system is listed in WIN.INI
// [devices] with that driver; its jobs are PDF documents handed to `lp`. A job
// whose output is a path is written to that file instead.
#pragma once

#include "win/gdi.h"

// Printer escapes.
#define NEWFRAME 1
#define ABORTDOC 2
#define NEXTBAND 3
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define SETCOPYCOUNT 17
#define BANDINFO 24
#define SET_BOUNDS 4109

// Escape errors.
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)

typedef BOOL (*ABORTPROC)(HDC dc, int code);

// BANDINFO's record.
struct BANDINFOSTRUCT {
  BOOL fGraphics;
  BOOL fText;
  RECT rcGraphics;
};

// The device-mode block of the driver.
#define DM_ORIENTATION 0x0001
#define DM_PAPERSIZE 0x0002
#define DM_PAPERLENGTH 0x0004
#define DM_PAPERWIDTH 0x0008
#define DM_COPIES 0x0100
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
struct DEVMODE {
  char dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;  // tenths of a millimetre
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
};

// ExtDeviceMode modes.
#define DM_UPDATE 1
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
#define DM_OUT_BUFFER DM_COPY
#define DM_IN_PROMPT DM_PROMPT

// The driver's entry points. ExtDeviceMode with mode 0 answers the block's size;
// DM_COPY fills out; DM_MODIFY takes in's fields first; DM_PROMPT shows the
// driver's setup dialog (paper, orientation) and answers IDOK or IDCANCEL;
// DM_UPDATE keeps the result as the printer's setting for the rest of the run.
typedef int (*EXTDEVICEMODEPROC)(HWND owner, HANDLE module, DEVMODE* out, LPCSTR device, LPCSTR port,
                                 const DEVMODE* in, LPCSTR profile, WORD mode);
typedef int (*DEVICEMODEPROC)(HWND owner, HANDLE module, LPCSTR device, LPCSTR port);
// The entry of a driver by name ("EXTDEVICEMODE" or "DEVICEMODE"); null for a
// driver the layer does not have.
void* PrinterDriverEntry(LPCSTR driver, LPCSTR entry);

// Writes WIN.INI [devices] (one "queue=PDF,CUPS" entry per queue of the print
// system, or "PDF File=PDF,FILE:" when there is none) and [windows] "Device"
// (the print system's default) afresh. Answers the number of printers listed.
int PrinterRefreshList();

// Paper sizes the driver accepts, tenths of a millimetre on each side.
#define PRINT_PAPER_MIN 100
#define PRINT_PAPER_MAX 20000
