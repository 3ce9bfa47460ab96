// Printing a presentation: the File Print dialog, the job with its status box
// and abort procedure, sheets of one to six pages, bands, headers and footers.
#include "pres/print.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "app/cmd.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "app/unitfld.h"
#include "files/iofile.h"
#include "files/tool.h"
#include "graphics/pbc.h"
#include "graphics/xform.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/presedit.h"
#include "pres/presint.h"
#include "pres/show.h"
#include "pres/ttextblk.h"
#include "text/fm.h"
#include "win/print.h"

uint16_t PrtPageSetupCmd(PresInst* pres, HWND owner);  // pagesetup.cpp

namespace {

constexpr int kDlgPrint = 532, kDlgStatus = 1;
// The code leans on the spacing of these ids: each handout picture sits three above its radio
// button (21 to 23 beside 18 to 20), and the bitmap number is worked out from kBitmapTwoUp.
// Renumbering one id means checking the arithmetic in DrawPictureButton and PrintDlgProc.
constexpr int kIdPrinter = 31, kIdCopies = 115, kIdFrom = 118, kIdTo = 120, kIdCurrentOnly = 24, kIdFull = 15,
              kIdHandouts = 16, kId2 = 18, kId4 = 19, kId6 = 20, kIdPic2 = 21, kIdPic6 = 23, kBitmapTwoUp = 46, kIdBlackWhite = 32,
              kIdPageSetup = 28;
constexpr int kIdStatusDevice = 601, kIdStatusPort = 602, kIdStatusTitle = 603, kIdStatusSheet = 604,
              kIdStatusCount = 605;

// State of the one job that can run at a time. It is static because the abort procedure and the
// status box procedure are called by Windows with no pointer of ours to carry it.
struct PrintModule {
  bool replaceFile = false;  // printing with "/p" replaces the encoded file without asking
  // Zero whenever no box is up; the abort procedure, PrtEndSheet and PrtEndJob test it before
  // touching the window.
  HWND statusBox = 0;
  // Number of the sheet now printing, counted from 1. It feeds the status box and the page numbers
  // in headers and footers.
  uint16_t sheetCounter = 1;
  uint16_t endMode = 0;  // 0 ENDDOC, 1 cancelled (ABORTDOC), 2 the device failed
  char countText[8] = "";
};
PrintModule& M() {
  static PrintModule m;
  return m;
}

// Working copy of the settings while the dialog is open. PrtFilePrintCmd fills it from the device
// record and copies the page range, copies and format back afterwards.
struct PrintDlgData {
  PresInst* pres;
  uint16_t currentPageOnly, pagesPerSheet, blackWhite, optimizeForShow, copies, fromPage, toPage;
};

}  // namespace

// ---- Ranges and areas --------------------------------------------------------------------

void PrtPageRange(PresInst* pres, const DevRec* d, uint16_t* first, uint16_t* last, uint16_t* sheets) {
  // Page numbers here count from 1 and both ends are included. With 10 pages, a range of 3 to 0
  // and 4 pages per sheet, first is 3, last is 10 and sheets is (10 - 3 + 1 + 3) / 4 = 2. An empty
  // presentation with a page range gives first 0 and no sheets, which the print loop tests for.
  const uint16_t count = static_cast<uint16_t>(GPageListCount(pres->pages));
  uint16_t f, l;
  if (d->currentPageOnly) {
    // An index below 1 is raised to page 1.
    f = l = static_cast<uint16_t>(std::max(1, GPageListIndexOf(pres->pages, pres->pages->current)));
  } else {
    // A start beyond the last page falls back to the last page.
    f = std::min(d->fromPage, count);
    // An end of 0 means up to the last page; PrtPrintAllAndExit relies on it.
    l = d->toPage == 0 || d->toPage > count ? count : d->toPage;
    // A reversed range shrinks to its start: 8 to 5 prints page 8 alone. This also keeps the
    // unsigned subtraction below from going negative.
    l = std::max(l, f);
    if (f == 0) f = l;
  }
  // Keeps the division below from dividing by zero.
  const uint16_t per = std::max<uint16_t>(1, d->pagesPerSheet);
  *first = f;
  *last = l;
  *sheets = f == 0 ? 0 : static_cast<uint16_t>((l - f + 1 + per - 1) / per);
}

// Answers 1 for a portrait sheet and 0 for landscape. Two or six pages fill a sheet better when it
// is turned against the pages, so two portrait pages lie side by side on a landscape sheet.
// PrtCellRect chooses its columns and rows to match, so the two must change together.
uint16_t PrtJobOrientation(const DevRec* d) {
  const uint16_t o = d->orientation ? 1 : 0;
  return d->pagesPerSheet == 2 || d->pagesPerSheet == 6 ? static_cast<uint16_t>(1 - o) : o;
}

// Gives the full paper in device dots, with the origin at the corner of the printable area; left
// and top therefore come out negative. Resolution is in dots per metre and the unprintable edges
// in tenths of a millimetre: at 11811 dots per metre an edge of 50 is 59 dots, so left is -59.
void PrtSheetArea(const PrintJob* job, RECT* out) {
  const double sx = job->resolution[0] * 0.0001, sy = job->resolution[1] * 0.0001;
  const int hres = GetDeviceCaps(job->dc, HORZRES), vres = GetDeviceCaps(job->dc, VERTRES);
  out->left = static_cast<int16_t>(-static_cast<int>(job->unprintable[0] * sx));
  out->top = static_cast<int16_t>(-static_cast<int>(job->unprintable[1] * sy));
  out->right = static_cast<int16_t>(hres + static_cast<int>(job->unprintable[2] * sx));
  out->bottom = static_cast<int16_t>(vres + static_cast<int>(job->unprintable[3] * sy));
}

// Takes the margins off the full paper, not off the printable area, so they are measured from the
// paper's edge. The factor 1/39.4 turns dots per metre into dots per inch: at 11811, a left margin
// of 1 inch is 299 dots, and with an unprintable edge of 59 dots the area starts at 240.
void PrtMarginArea(const PrintJob* job, RECT* out) {
  PrtSheetArea(job, out);
  const double dx = job->resolution[0] * (1 / 39.4), dy = job->resolution[1] * (1 / 39.4);
  const DevRec* d = job->device;
  out->left = static_cast<int16_t>(out->left + static_cast<int>(d->marginLeft * dx));
  out->right = static_cast<int16_t>(out->right - static_cast<int>(d->marginRight * dx));
  out->top = static_cast<int16_t>(out->top + static_cast<int>(d->marginTop * dy));
  out->bottom = static_cast<int16_t>(out->bottom - static_cast<int>(d->marginBottom * dy));
}

// Finds the cell for a slot counted from 0, going left to right and then down. With six pages,
// orientation 1 and a sheet of 3000 by 2000 dots at 10000 dots per metre, slot 4 falls in column
// 1, row 1 of a 3 by 2 grid. With the inset of 63 dots the cell runs from 1063 to 1937 both across
// and down.
void PrtCellRect(const PrintJob* job, int slot, RECT* out) {
  const DevRec* d = job->device;
  // Two by two stands for four pages per sheet, and for a value not handled below.
  int cols = 2, rows = 2;
  if (d->pagesPerSheet == 2) {
    cols = d->orientation == 1 ? 2 : 1;
    rows = d->orientation == 1 ? 1 : 2;
  } else if (d->pagesPerSheet == 6) {
    cols = d->orientation == 1 ? 3 : 2;
    rows = d->orientation == 1 ? 2 : 3;
  }
  const auto width = static_cast<uint16_t>(job->sheet[2] - job->sheet[0]) / cols;
  const auto height = static_cast<uint16_t>(job->sheet[3] - job->sheet[1]) / rows;
  // 0.00635 metre is a quarter of an inch, left free on each side of a cell, so neighbouring pages
  // stand half an inch apart.
  const int insetX = static_cast<int>(job->resolution[0] * 0.00635);
  const int insetY = static_cast<int>(job->resolution[1] * 0.00635);
  const int col = slot % cols, row = slot / cols;
  const int left = job->sheet[0] + col * width + insetX;
  const int top = job->sheet[1] + row * height + insetY;
  *out = RECT{static_cast<int16_t>(left), static_cast<int16_t>(top),
              static_cast<int16_t>(left + width - 2 * insetX), static_cast<int16_t>(top + height - 2 * insetY)};
}

// ---- Headers and footers -------------------------------------------------------------------

HeaderLine PrtExpandHeaderLine(const std::string& line, int sheet) {
  // Reads the line once from left to right, adding to the part that is current. A bar moves on to
  // the next part, a backslash takes the following character as it is, @ or ##@ gives the date,
  // and ## with digits gives a running number. A backslash at the very end has nothing to protect
  // and prints as itself.
  HeaderLine out;
  std::string* part = &out.left;
  int bars = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '|') {
      part = ++bars == 1 ? &out.centre : &out.right;
      // Bars beyond the second start the right part again, so "a|b|c|d" ends with "d" on the
      // right.
      if (bars > 1) out.right.clear();
    } else if (c == '\\' && i + 1 < line.size()) {
      *part += line[++i];
    } else if (c == '@' || (c == '#' && i + 2 < line.size() + 0 && line[i + 1] == '#' && i + 2 < line.size() &&
                            line[i + 2] == '@')) {
      // Moves on to the @ of ##@, so the loop's own step then passes the whole mark.
      if (c == '#') i += 2;
      char date[64] = "";
      const std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      // %x writes the date in the form of the current C locale.
      std::strftime(date, sizeof date, "%x", &tm);
      *part += date;
    } else if (c == '#' && i + 1 < line.size() && line[i + 1] == '#') {
      // The digits give the number for the first sheet: "##5" prints 5 on sheet 1 and 7 on sheet
      // 3.
      i += 2;
      // The limit stops the number from overflowing. After nine significant digits the second loop
      // skips the rest, so they don't print as text.
      long long n = 0;
      while (i < line.size() && line[i] >= '0' && line[i] <= '9' && n < 100000000) n = n * 10 + (line[i++] - '0');
      while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
      // Both loops stop one past the last digit, and the for loop is about to step again; without
      // this the character after the number would be lost.
      --i;
      *part += std::to_string(n + sheet - 1);
    } else {
      *part += c;  // a lone '#' prints as itself
    }
  }
  return out;
}

namespace {

int DrawHeaderLine(HDC dc, const RECT* area, const RECT& lineRect, const std::string& text, int sheet) {
  const HeaderLine parts = PrtExpandHeaderLine(text, sheet);
  // The text stands with its baseline on the bottom of its line rectangle.
  const int y = lineRect.bottom;
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  // The left part starts at the area's edge, the centre part at its middle and the right part 100
  // units before its right edge.
  if (!parts.left.empty()) TextOut(dc, area->left, y, parts.left.c_str(), static_cast<int>(parts.left.size()));
  if (!parts.centre.empty())
    TextOut(dc, (area->left + area->right) / 2, y, parts.centre.c_str(), static_cast<int>(parts.centre.size()));
  if (!parts.right.empty())
    TextOut(dc, area->right - 100, y, parts.right.c_str(), static_cast<int>(parts.right.size()));
  return 0;
}

}  // namespace

int PrtDrawHeaderBlock(HDC dc, const RECT* area, const char* text, int isFooter, int sheet) {
  if (!text || !*text) return 0;
  std::vector<std::string> lines(1);
  for (const char* p = text; *p; ++p) {
    // A tilde starts a new line unless a backslash stands before it. The backslash stays in the
    // text, and PrtExpandHeaderLine drops it later: "a~b\~c" gives the lines "a" and "b~c".
    if (*p == '~' && (p == text || p[-1] != '\\')) {
      lines.emplace_back();
      continue;
    }
    lines.back() += *p;
  }
  int tildes = 0;
  for (const char* p = text; *p; ++p) tildes += *p == '~';
  const int32_t height = 16 * (1 + tildes);
  const int32_t top = isFooter ? area->bottom - height : area->top;
  const int32_t bottom = isFooter ? area->bottom : area->top + height;
  (void)top;
  // Dividing by one more than the number of lines keeps the baselines off both edges of the block.
  // A single line has height 16 and step 8, so a header block starting at 240 has its baseline at
  // 248.
  const int32_t step = height / (static_cast<int32_t>(lines.size()) + 1);
  for (size_t k = 1; k <= lines.size(); ++k) {
    RECT line = *area;
    line.bottom = static_cast<int16_t>(bottom - static_cast<int32_t>(k) * step);
    line.top = static_cast<int16_t>(line.bottom - step);
    if (int e = DrawHeaderLine(dc, area, line, lines[k - 1], sheet); e != 0) return e;
  }
  return 0;
}

// ---- The job --------------------------------------------------------------------------

namespace {

// GDI calls this while the job is being output. It empties the message queue so that the status
// box repaints and its Cancel button works although the program is busy printing. Answering FALSE
// tells GDI to stop the job.
BOOL PrtAbortProc(HDC, int) {
  PrtState* s = Prt();
  MSG msg;
  // The flag is tested before each message because dispatching one may be what sets it, when
  // Cancel is pressed. By then StatusBoxProc has also destroyed the box and cleared its handle.
  while (s && !s->abortFlag && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    // Gives the box its keyboard handling, such as Esc and Tab, which a modeless dialog doesn't
    // get by itself.
    if (M().statusBox && IsDialogMessage(M().statusBox, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return s && !s->abortFlag ? TRUE : FALSE;
}

BOOL StatusBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  PrtState* s = Prt();
  switch (message) {
    case WM_INITDIALOG: {
      RECT r{};
      GetWindowRect(dialog, &r);
      const int w = r.right - r.left, h = r.bottom - r.top;
      MoveWindow(dialog, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, FALSE);
      if (s) {
        SetDlgItemText(dialog, kIdStatusDevice, s->deviceName);
        SetDlgItemText(dialog, kIdStatusPort, s->jobOutput);
        SetDlgItemText(dialog, kIdStatusTitle, s->jobTitle);
      }
      SetDlgItemText(dialog, kIdStatusSheet, "1");
      // CreateDialog sends WM_INITDIALOG before it returns, so PrtStartJob must have filled the
      // count, the title and the output before it creates the box.
      SetDlgItemText(dialog, kIdStatusCount, M().countText);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        // The two marks do different work: endMode makes PrtEndJob send ABORTDOC, while abortFlag
        // stops the abort procedure and the sheet loops.
        M().endMode = 1;
        if (s) s->abortFlag = 1;
        // The frame is enabled before the box goes; otherwise Windows would find the owner
        // disabled and could activate another program's window.
        EnableWindow(App().frame, TRUE);
        DestroyWindow(dialog);
        // Cleared so that PrtEndJob doesn't destroy the same window again.
        M().statusBox = 0;
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// Opens the printer's DC, puts up the status box and installs the abort procedure; STARTDOC is
// left to PrtPrintJob. On failure it answers 0 with no DC or box left behind and the frame
// enabled. An error is pushed on each of these ways out but one: when the user declines to replace
// a file, it ends quietly.
HDC PrtStartJob(uint16_t portrait, uint16_t sheets, const char* title, uint16_t toFile, const char* fileName) {
  PrtState* s = Prt();
  if (!s || !PrtResolveDevice()) {
    ErrPush1(ERR_ERROR, ERR_PRT_OPEN, s ? s->deviceName : "");
    return 0;
  }
  DEVMODE* mode = PrtGetDevMode(nullptr, nullptr, nullptr);
  s->status = mode ? 2 : 0;
  if (mode) {
    mode->dmOrientation = portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    // A driver heeds only the DEVMODE members whose bits are set in dmFields.
    mode->dmFields |= DM_ORIENTATION;
  }
  char output[IO_PATH_SIZE] = "";
  // A printer without a print system writes its jobs to the encoded file too.
  if (toFile || strcasecmp(s->portName, "FILE:") == 0) {
    char full[IO_PATH_SIZE] = "";
    if (!fileName || !*fileName || IOParsePathAsTyped(fileName, full) != 0) {
      ErrPush1(ERR_ERROR, ERR_PRT_OPEN, s->deviceName);
      return 0;
    }
    char caption[33] = "";
    LoadString(App().resources, 8910, caption, sizeof caption);
    // Keeps a usable caption when the resources have no such string.
    if (caption[0] == 0) std::snprintf(caption, sizeof caption, "Print To File");
    OFSTRUCT of{};
    // OF_EXIST merely tests for the file and leaves it closed. PrtPrintAllAndExit sets replaceFile
    // so that this question can't hold up a run without a user.
    if (!M().replaceFile && OpenFile(full, &of, OF_EXIST) != HFILE_ERROR) {
      char question[IO_PATH_SIZE + 64];
      std::snprintf(question, sizeof question, "This file already exists:\n%s\nReplace it?", full);
      if (MessageBox(App().frame, question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
    }
    std::snprintf(output, sizeof output, "%s", full);
  } else {
    char none[32] = "";
    LoadString(App().resources, 8909, none, sizeof none);
    if (none[0] == 0) std::snprintf(none, sizeof none, "None");
    // A port that carries the resource's word for "none", or no name, has nowhere to send the job.
    if (strcasecmp(s->portName, none) == 0 || s->portName[0] == 0) {
      ErrPush(ERR_ERROR, ERR_PRT_NO_PORT);
      return 0;
    }
    std::snprintf(output, sizeof output, "%s", s->portName);
  }
  std::snprintf(s->jobOutput, sizeof s->jobOutput, "%s", output);
  // The third argument is the port or the full path of the file; with a path there, the driver's
  // output goes to that file.
  HDC dc = CreateDC(s->driverName, s->deviceName, output, mode);
  s->jobDC = dc;
  // Must be cleared before the abort procedure is installed, or a cancel left from the previous
  // job would stop this one at once.
  s->abortFlag = 0;
  if (!dc) {
    ErrPush1(ERR_ERROR, ERR_PRT_OPEN, s->deviceName);
    return 0;
  }
  // From here to the title, this sets up what the status box shows and what PrtEndSheet counts
  // with, so it has to come before CreateDialog.
  M().endMode = 0;
  std::snprintf(M().countText, sizeof M().countText, "%u", unsigned{sheets});
  s->jobPageCount = sheets;
  M().sheetCounter = 1;
  std::snprintf(s->jobTitle, sizeof s->jobTitle, "%.80s", title);
  // With the frame disabled the modeless box acts as a modal one. The abort procedure dispatches
  // messages during the job, and these must not let the user edit the presentation or start a
  // second job.
  EnableWindow(App().frame, FALSE);
  M().statusBox = CreateDialog(App().resources, MAKEINTRESOURCE(kDlgStatus), App().frame,
                               reinterpret_cast<DLGPROC>(StatusBoxProc));
  // The abort procedure has to be in place before STARTDOC. If either step fails, what was done so
  // far is undone here, since the caller gets 0 and won't call PrtEndJob.
  if (!M().statusBox || Escape(dc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&PrtAbortProc), nullptr) <= 0) {
    EnableWindow(App().frame, TRUE);
    if (M().statusBox) DestroyWindow(M().statusBox);
    M().statusBox = 0;
    DeleteDC(dc);
    s->jobDC = 0;
    ErrPush1(ERR_ERROR, ERR_PRT_OPEN, s->deviceName);
    return 0;
  }
  ShowWindow(M().statusBox, SW_SHOW);
  // Paints the box now; the next messages aren't handled until GDI calls the abort procedure.
  UpdateWindow(M().statusBox);
  return dc;
}

// Finishes a sheet and moves the counter on. Banding jobs pass 0, because for them NEXTBAND has
// already ended the page, and a NEWFRAME would add another.
int PrtEndSheet(HDC dc, uint16_t newFrame) {
  const int r = newFrame ? Escape(dc, NEWFRAME, 0, nullptr, nullptr) : 1;
  PrtState* s = Prt();
  // After the last sheet the count starts again for the next copy: two copies of three sheets show
  // 1, 2, 3, 1, 2, 3.
  if (++M().sheetCounter > (s ? s->jobPageCount : 0)) M().sheetCounter = 1;
  if (M().statusBox) SetDlgItemInt(M().statusBox, kIdStatusSheet, M().sheetCounter, FALSE);
  return r;
}

// Ends the job; answers whether the printer took it whole.
bool PrtEndJob(HDC dc) {
  // Closes what PrtStartJob opened, whatever the outcome. The answer is true only when the job was
  // neither cancelled nor dropped and the driver accepted ENDDOC.
  if (!dc) return false;
  bool ok = true;
  if (M().endMode == 0) ok = Escape(dc, ENDDOC, 0, nullptr, nullptr) > 0;
  else if (M().endMode == 1) Escape(dc, ABORTDOC, 0, nullptr, nullptr);
  else Escape(dc, ABORTDOC, 0, nullptr, nullptr);  // the device dropped the job: nothing half-written stays
  EnableWindow(App().frame, TRUE);
  // After a cancel the box is already gone and its handle is zero.
  if (M().statusBox) DestroyWindow(M().statusBox);
  M().statusBox = 0;
  DeleteDC(dc);
  if (Prt()) Prt()->jobDC = 0;
  return ok && M().endMode == 0;
}

// Without the print state there is no job to go on with, so that counts as aborted.
uint16_t PrtAborted() { return Prt() ? Prt()->abortFlag : 1; }

struct Bindings {
  HDC viewDC, pbcDC, markerDC;
  int viewFlag;
  uint16_t pbcFlag, markerFlag;
};

// One page into its cell of the sheet.
uint16_t PrtPrintPage(PresInst* pres, PrintJob* job, GPage* page, int slot, bool lastOnSheet, const RECT& band,
                      bool graphics, int sheetNumber) {
  RECT cell{};
  if (job->device->pagesPerSheet <= 1)
    cell = RECT{job->sheet[0], job->sheet[1], job->sheet[2], job->sheet[3]};
  else
    PrtCellRect(job, slot, &cell);
  // Margins and insets can use up a small cell; answering 0 then ends the job.
  if (cell.right <= cell.left || cell.bottom <= cell.top) {
    OutputDebugString("Invalid page\r\n");
    return 0;
  }
  // The cell doesn't touch this band, so there is nothing to draw. That counts as success, and the
  // next page gets its turn.
  if (cell.right <= band.left || cell.left >= band.right || cell.bottom <= band.top || cell.top >= band.bottom)
    return 1;
  // Paired with the unlock at the end; no path between the two may return early.
  GPageLock(page);
  XfSetRectPair(job->mapping, &pres->pageFrame, &job->paper);
  XfFitRect(job->mapping, &pres->pageFrame, &cell, nullptr);
  // The record keeps the mapping it made last; a new sheet and the header put the DC back to MM_TEXT.
  XfMapping m{};
  XfGetMapping(job->mapping, &m);
  // Window and viewport extents take effect only in a scalable mode, so the mode is set before the
  // mapping is applied.
  SetMapMode(job->dc, MM_ANISOTROPIC);
  XfApplyMapping(job->dc, &m);
  if (pres->pbc) PBCReset(pres->pbc);
  const int saved = SaveDC(job->dc);
  const RECT& f = pres->pageFrame;
  // The clip is given in page coordinates, so it has to follow the mapping. It keeps objects that
  // hang over the page's edge out of the neighbouring cells, and the RestoreDC below removes it.
  IntersectClipRect(job->dc, f.left, f.top, f.right, f.bottom);
  // The page is switched to its printing state. The background, master block and graphic prompt
  // calls have counterparts with 1 at the end of the function, which must stay in step with these.
  PageBackgroundOutput(page, 0, RGB(255, 255, 255));
  TBlkSyncPage(page, 0);
  TBlkMarkPlaceholders(page);
  TBlkShowMasterBlocks(page, 0);
  TBlkShowGraphicPrompts(page, 0, 0);
  if (graphics) ObjRenderToDCEx(pres, page, 0, job->dc, 0);
  if (pres->fontContext) FMReleaseDC(pres->fontContext, job->dc);
  if (pres->pbc) PBCReset(pres->pbc);
  RestoreDC(job->dc, saved);
  // Header and footer belong to the sheet, so they go with its last page rather than with each
  // page on it.
  if (lastOnSheet) {
    // PrtMarginArea works in device dots, so the page mapping is taken off first.
    SetMapMode(job->dc, MM_TEXT);
    SetWindowOrg(job->dc, 0, 0);
    SetViewportOrg(job->dc, 0, 0);
    // Eight points in device dots: at 11811 dots per metre this is 33. The minus sign below asks
    // for that character height without the internal leading.
    const int height = static_cast<int>(job->resolution[1] * 0.0254 * 8 / 72);
    HFONT font = CreateFont(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | VARIABLE_PITCH, "Helv");
    HGDIOBJ old = SelectObject(job->dc, font);
    SetTextColor(job->dc, RGB(0, 0, 0));
    SetBkMode(job->dc, TRANSPARENT);
    RECT area{};
    PrtMarginArea(job, &area);
    PrtDrawHeaderBlock(job->dc, &area, job->device->footer, 1, sheetNumber);
    PrtDrawHeaderBlock(job->dc, &area, job->device->header, 0, sheetNumber);
    // GDI won't reliably delete a font that is still selected, so the old one goes back first.
    SelectObject(job->dc, old);
    DeleteObject(font);
    SetMapMode(job->dc, MM_ANISOTROPIC);
  }
  PageBackgroundOutput(page, 1, RGB(255, 255, 255));
  TBlkShowGraphicPrompts(page, 0, 1);
  TBlkShowMasterBlocks(page, 1);
  GPageUnlock(page);
  return 1;
}

// Prints pages first to last on one sheet, in one pass or band by band. It answers 0 when the
// sheet was not finished; where the device failed, endMode is set to 2 first, which makes
// PrtEndJob abort the document.
uint16_t PrtPrintSheet(PresInst* pres, PrintJob* job, uint16_t first, uint16_t last) {
  if (GPageListCount(pres->pages) < last) {
    ErrPush(ERR_ERROR, ERR_PRT_INTERNAL);
    return 0;
  }
  const int hres = GetDeviceCaps(job->dc, HORZRES), vres = GetDeviceCaps(job->dc, VERTRES);
  const RECT whole{0, 0, static_cast<int16_t>(hres), static_cast<int16_t>(vres)};
  const uint16_t caps = PrtGetCaps();
  const bool banding = (caps & PRT_CAP_BANDING) != 0;
  // Read once, before PrtEndSheet moves the counter on, so the bands of a sheet carry the same
  // number.
  const int sheetNumber = M().sheetCounter;
  bool textSeen = false;
  // Without banding this runs once over the whole sheet. With banding it asks for a band, redraws
  // the pages that touch it, and goes on until the driver hands back an empty rectangle.
  for (;;) {
    RECT band = whole;
    bool graphics = true;
    if (banding) {
      BANDINFOSTRUCT info{TRUE, TRUE, whole};
      if (Escape(job->dc, NEXTBAND, 0, nullptr, &band) <= 0) {
        M().endMode = 2;
        return 0;
      }
      if (band.right <= band.left || band.bottom <= band.top) break;  // the sheet is done
      // Such a driver says what it wants in each band. One that takes no graphics is passed over,
      // as the pages are drawn in graphics bands.
      if (caps & PRT_CAP_BANDINFO) {
        BANDINFOSTRUCT got{};
        if (Escape(job->dc, BANDINFO, sizeof info, reinterpret_cast<LPCSTR>(&info), &got) <= 0) {
          M().endMode = 2;
          return 0;
        }
        graphics = got.fGraphics != 0;
      } else if (!textSeen && band.left == 0 && band.top == 0 && band.right == hres && band.bottom == vres) {
        textSeen = true;
      }
    }
    if (graphics) {
      SetMapMode(job->dc, MM_ANISOTROPIC);
      SetBkMode(job->dc, TRANSPARENT);
      if (pres->pbc) PBCReset(pres->pbc);
      if (pres->fontContext) FMReleaseDC(pres->fontContext, job->dc);
      // Slots count from 0 on each sheet: with pages 5 to 8 on it, page 7 gets slot 2.
      for (uint16_t p = first; p <= last; ++p)
        if (!PrtPrintPage(pres, job, GPageListNth(pres->pages, p), p - first, p == last, band, true, sheetNumber))
          return 0;
    }
    if (!banding || PrtAborted()) break;
  }
  // Tested before PrtEndSheet, so a cancelled sheet isn't sent out with a NEWFRAME.
  if (PrtAborted()) return 0;
  if (PrtEndSheet(job->dc, banding ? 0 : 1) <= 0) {
    M().endMode = 2;
    return 0;
  }
  return 1;
}

}  // namespace

// Runs a whole job: range and title, PrtStartJob, page measurements, STARTDOC, the sheets of each
// copy, then PrtEndJob. Answers 1 only if the sheets went through and the printer took the job.
uint16_t PrtPrintJob(PresInst* pres, DevRec* d) {
  if (!pres || !d) return 0;
  // Stays set for the whole job. Past this line the function has a single way out, which clears
  // it.
  pres->printing = 1;
  uint16_t first = 0, last = 0, sheets = 0;
  PrtPageRange(pres, d, &first, &last, &sheets);
  const uint16_t portrait = PrtJobOrientation(d);
  char title[IO_PATH_SIZE] = "";
  if (pres->file) ToolFileName(pres->file, title);
  // A presentation without a file name takes its window's title as the job's name.
  if (title[0] == 0 && pres->hwndPres) GetWindowText(pres->hwndPres, title, sizeof title);
  // Must come before PrtStartJob, which refuses to print to a file without a name.
  if (d->encodedFileName[0] == 0) DevProposeEncodedName(pres);
  PrintJob job{};
  job.device = d;
  bool ok = false;
  HDC dc = PrtStartJob(portrait, sheets, title, d->printToFile, d->encodedFileName);
  if (dc) {
    job.dc = dc;
    int16_t paper[2];
    // Fills the measurements that PrtSheetArea, PrtMarginArea and PrtCellRect work from, so none
    // of them may be called earlier.
    DevQueryPage(dc, paper, job.unprintable, job.resolution, job.sheet);
    job.mapping = XfCreate(dc, static_cast<int16_t>(job.resolution[0] * (1 / 39.4)),
                           static_cast<int16_t>(job.resolution[1] * (1 / 39.4)));
    // Top is the larger value: the page's y axis runs upward.
    job.paper = RECT{0, pres->pageHeight, pres->pageWidth, 0};
    // With several pages on a sheet the cells divide the area inside the margins. A single page
    // keeps the sheet rectangle that DevQueryPage gave.
    if (d->pagesPerSheet > 1) {
      RECT m{};
      PrtMarginArea(&job, &m);
      job.sheet[0] = m.left;
      job.sheet[1] = m.top;
      job.sheet[2] = m.right;
      job.sheet[3] = m.bottom;
    }
    if (last - first == 0 && (PrtGetCaps() & PRT_CAP_SETBOUNDS))
      Escape(dc, SET_BOUNDS, 8, reinterpret_cast<LPCSTR>(job.sheet), nullptr);
    const int started = job.mapping ? Escape(dc, STARTDOC, static_cast<int>(std::strlen(title)), title, nullptr) : -1;
    // A colour printer with "Use Color Library" on prints the library colours of
    // the colour printer's palette file beside the program, for the presentation's
    // own choices; its own colours come back after the job.
    bool printerLibrary = false;
    if (started > 0 && GetDeviceCaps(dc, NUMCOLORS) > 2 && PrefGetBool(PREF_COLOR_LIBRARY) > 0) {
      char folder[APP_PATH_SIZE] = "", name[32] = "";
      if (ModulePath(folder) == 0 && LoadResStringCopy(APP_STRING_LIST, 208, sizeof name, name) && name[0]) {
        char path[APP_PATH_SIZE * 2];
        const size_t n = std::strlen(folder);
        std::snprintf(path, sizeof path, "%s%s%s", folder, n && folder[n - 1] != '\\' ? "\\" : "", name);
        // Without the file the presentation's own colours print: it is optional.
        int isDirectory = 0;
        if (IOCheckPath(path, &isDirectory) == 0 && !isDirectory)
          printerLibrary = PresPalette().loadFile(pres, path, 1) != 0;
      }
    }
    if (started > 0) {
      const uint16_t per = std::max<uint16_t>(1, d->pagesPerSheet);
      int times = d->copies;
      // A driver that can repeat pages itself is asked to, with the count as two bytes, low byte
      // first: 300 goes out as 44 and 1. If it answers with more than 1, the pages are sent once;
      // otherwise the loop below repeats them.
      if (d->copies > 1 && (PrtGetCaps() & PRT_CAP_COPYCOUNT)) {
        uint8_t in[2] = {static_cast<uint8_t>(d->copies), static_cast<uint8_t>(d->copies >> 8)}, out[2] = {0, 0};
        if (Escape(dc, SETCOPYCOUNT, 2, reinterpret_cast<LPCSTR>(in), out) > 0 && (out[0] | (out[1] << 8)) > 1)
          times = 1;
      }
      bool failed = false;
      // Copies come out collated, since the whole range is repeated. The test of first keeps an
      // empty range from asking for page 0.
      for (int copy = 0; copy < times && !failed && first > 0; ++copy)
        for (uint16_t p = first; p <= last && !failed; p = static_cast<uint16_t>(p + per)) {
          if (PrtGetCaps() & PRT_CAP_SETBOUNDS) Escape(dc, SET_BOUNDS, 8, reinterpret_cast<LPCSTR>(job.sheet), nullptr);
          // The last sheet may be part full: pages 1 to 10 by four give 1 to 4, 5 to 8 and 9 to
          // 10.
          const uint16_t end = static_cast<uint16_t>(std::min<int>(p + per - 1, last));
          if (!PrtPrintSheet(pres, &job, p, end) || PrtAborted()) failed = true;
        }
      ok = !failed;
      if (pres->pbc) PBCReset(pres->pbc);
      if (pres->fontContext) FMReleaseDC(pres->fontContext, dc);
    } else {
      M().endMode = 0;
    }
    if (printerLibrary) PresPalette().loadFile(pres, nullptr, 0);
    // A cancel was the user's own choice, so it brings up no error message.
    const bool cancelled = M().endMode == 1;
    const bool taken = PrtEndJob(dc);
    if (!taken && !cancelled) ErrPush(ERR_ERROR, ERR_PRT_FAILED);
    ok = ok && taken;
    if (job.mapping) XfDestroy(job.mapping);
  }
  pres->printing = 0;
  if (pres->hwndDraw) InvalidateRect(pres->hwndDraw, nullptr, TRUE);
  return ok ? 1 : 0;
}

// ---- File Print -----------------------------------------------------------------------

namespace {

// The size buttons and their pictures, 18 to 23, work only while handouts are chosen. When the
// presentation is optimized for a show, the whole format group is locked. Ids with no control in
// the dialog are skipped.
void EnableFormat(HWND dialog, bool handouts, bool optimized) {
  for (int id = 10; id <= 16; ++id)
    if (HWND w = GetDlgItem(dialog, id)) EnableWindow(w, !optimized);
  for (int id = kId2; id <= kIdPic6; ++id)
    if (HWND w = GetDlgItem(dialog, id)) EnableWindow(w, handouts && !optimized);
}

// Reads the controls into the working copy. It answers false when a number is missing, malformed
// or above 65535, and the dialog then stays open. The format is left alone while optimized for a
// show, as its buttons are disabled.
bool TakeControls(HWND dialog, PrintDlgData* d) {
  if (!d->optimizeForShow) {
    d->pagesPerSheet = 1;
    if (IsDlgButtonChecked(dialog, kIdHandouts))
      d->pagesPerSheet = IsDlgButtonChecked(dialog, kId6) ? 6 : IsDlgButtonChecked(dialog, kId4) ? 4 : 2;
  }
  d->blackWhite = IsDlgButtonChecked(dialog, kIdBlackWhite) ? 1 : 0;
  d->currentPageOnly = IsDlgButtonChecked(dialog, kIdCurrentOnly) ? 1 : 0;
  BOOL okCopies = FALSE, okTo = FALSE, okFrom = FALSE;
  const UINT copies = GetDlgItemInt(dialog, kIdCopies, &okCopies, FALSE);
  const UINT to = GetDlgItemInt(dialog, kIdTo, &okTo, FALSE);
  const UINT from = GetDlgItemInt(dialog, kIdFrom, &okFrom, FALSE);
  if (!okCopies || !okTo || !okFrom || copies > 0xFFFF || to > 0xFFFF || from > 0xFFFF) return false;
  d->copies = static_cast<uint16_t>(copies);
  d->toPage = static_cast<uint16_t>(to);
  d->fromPage = static_cast<uint16_t>(from);
  return true;
}

void SetRadio(HWND dialog, int first, int last, int id) {
  for (int b = first; b <= last; ++b) CheckDlgButton(dialog, b, b == id ? 1 : 0);
}

// A picture button of the handout formats: a raised face with the picture of its
// sheet (landscape or portrait pages as the page setup has them) in the middle,
// sunk while pressed and screened while disabled.
void DrawPictureButton(const DRAWITEMSTRUCT* item, bool portrait) {
  HDC dc = item->hDC;
  RECT r = item->rcItem;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0, disabled = (item->itemState & ODS_DISABLED) != 0;
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &r, face);
  DeleteObject(face);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HPEN light = CreatePen(PS_SOLID, 1, RGB(255, 255, 255)), dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  // Exchanging the light and dark pens between the two pairs of edges turns the raised face into a
  // sunken one.
  HGDIOBJ old = SelectObject(dc, pressed ? dark : light);
  MoveTo(dc, r.left + 1, r.bottom - 2);
  LineTo(dc, r.left + 1, r.top + 1);
  LineTo(dc, r.right - 1, r.top + 1);
  SelectObject(dc, pressed ? light : dark);
  MoveTo(dc, r.right - 2, r.top + 2);
  LineTo(dc, r.right - 2, r.bottom - 2);
  LineTo(dc, r.left + 1, r.bottom - 2);
  // The pens must be out of the DC before they are deleted.
  SelectObject(dc, old);
  DeleteObject(light);
  DeleteObject(dark);
  // Three pictures for one orientation are followed by three for the other: control 22 gives
  // bitmap 47, or 50 when portrait is set.
  const uint16_t id = static_cast<uint16_t>(kBitmapTwoUp + (item->CtlID - kIdPic2) + (portrait ? 3 : 0));
  if (HBITMAP b = LoadResBitmap(App().resources, id)) {
    BITMAP info{};
    GetObject(b, sizeof info, &info);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ was = SelectObject(mem, b);
    // The picture moves one dot right and down with the pressed face.
    const int shift = pressed ? 1 : 0;
    const int x = (r.left + r.right - info.bmWidth) / 2 + shift, y = (r.top + r.bottom - info.bmHeight) / 2 + shift;
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, was);
    DeleteDC(mem);
    DeleteObject(b);
    if (disabled) {
      // Every other row in the face colour: the picture shows greyed.
      HBRUSH screen = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
      for (int row = y; row < y + info.bmHeight; row += 2) {
        RECT line{static_cast<int16_t>(x), static_cast<int16_t>(row), static_cast<int16_t>(x + info.bmWidth),
                  static_cast<int16_t>(row + 1)};
        FillRect(dc, &line, screen);
      }
      DeleteObject(screen);
    }
  }
}

}  // namespace

BOOL PrintDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = static_cast<PrintDlgData*>(DlgData(dialog));
  // Messages that come before the data is attached get the default handling.
  if (!d) return FALSE;
  switch (message) {
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID < kIdPic2 || item->CtlID > kIdPic6) return FALSE;
      const DevRec* dev = Dev(d->pres);
      DrawPictureButton(item, dev && dev->orientation == 1);
      return TRUE;
    }
    case WM_INITDIALOG: {
      SetDlgItemInt(dialog, kIdCopies, d->copies, FALSE);
      SetDlgItemInt(dialog, kIdFrom, d->fromPage, FALSE);
      SetDlgItemInt(dialog, kIdTo, d->toPage, FALSE);
      const bool handouts = d->pagesPerSheet >= 2;
      SetRadio(dialog, kIdFull, kIdHandouts, handouts ? kIdHandouts : kIdFull);
      // Turns the count into its button: 2, 4 and 6 give 18, 19 and 20.
      SetRadio(dialog, kId2, kId6, handouts ? d->pagesPerSheet / 2 + 17 : kId2);
      CheckDlgButton(dialog, kIdCurrentOnly, d->currentPageOnly);
      CheckDlgButton(dialog, kIdBlackWhite, d->blackWhite);
      char printer[96];
      PrtDescribe(printer, sizeof printer);
      SetDlgItemText(dialog, kIdPrinter, printer);
      EnableFormat(dialog, handouts, d->optimizeForShow != 0);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case kIdFull:
        case kIdHandouts:
          SetRadio(dialog, kIdFull, kIdHandouts, id);
          EnableFormat(dialog, id == kIdHandouts, d->optimizeForShow != 0);
          return TRUE;
        case kId2:
        case kId4:
        case kId6: SetRadio(dialog, kId2, kId6, id); return TRUE;
        // A click on a picture chooses the radio button three ids below it.
        case kId2 + 3:
        case kId4 + 3:
        case kId6 + 3: SetRadio(dialog, kId2, kId6, id - 3); return TRUE;
        case kIdCurrentOnly:
        // The check is flipped here by hand; an automatic check box would flip it a second time.
        case kIdBlackWhite: CheckDlgButton(dialog, id, IsDlgButtonChecked(dialog, id) ? 0 : 1); return TRUE;
        case kIdPageSetup:
          PrtPageSetupCmd(d->pres, dialog);
          // The pictures follow a changed page orientation.
          for (int pic = kIdPic2; pic <= kIdPic6; ++pic) InvalidateRect(GetDlgItem(dialog, pic), nullptr, TRUE);
          return TRUE;
        case IDOK:
        case IDCANCEL:
          // Both buttons read the controls back, because PrtFilePrintCmd keeps the settings after
          // Cancel too.
          if (TakeControls(dialog, d)) EndDialog(dialog, id);
          return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

uint16_t PrtFilePrintCmd(PresInst* pres) {
  DevRec* dev = Dev(pres);
  if (!dev) return 0;
  PrintDlgData d{pres, dev->currentPageOnly, dev->pagesPerSheet, 0, static_cast<uint16_t>(pres->optimizeForShow),
                 dev->copies, dev->fromPage, dev->toPage};
  const int r = DlgRunOwned(kDlgPrint, PrintDlgProc, &d, App().frame);
  // These answers mean that the dialog didn't run properly, so the device record stays as it was.
  if (r == 0 || r == -1) return 0;
  dev->currentPageOnly = d.currentPageOnly;
  dev->pagesPerSheet = d.pagesPerSheet;
  dev->copies = d.copies;
  dev->fromPage = d.fromPage;
  dev->toPage = d.toPage;
  // Tested after the settings are stored, so Cancel stops the printing but keeps the choices.
  if (r != IDOK) return 0;
  // A presentation optimized for a show goes to the show code instead of becoming a print job
  // here.
  if (pres->optimizeForShow) return SSStart(pres, 0, 0);
  return PrtPrintJob(pres, dev);
}

// Prints the whole presentation without the dialog, one page to a sheet, and then closes the
// program. The number of copies stays as the device record has it.
void PrtPrintAllAndExit(PresInst* pres) {
  if (DevRec* d = Dev(pres)) {
    d->currentPageOnly = 0;
    d->pagesPerSheet = 1;
    d->fromPage = 1;
    d->toPage = 0;
    M().replaceFile = true;
    const uint16_t ok = PrtPrintJob(pres, d);
    // Switched off again so that later jobs ask before replacing a file.
    M().replaceFile = false;
    // Lets whoever started the program see whether the job went through.
    App().exitCode = ok ? 0 : 1;
    UndoDataChanged(pres, 0, 0);
  }
  // Posted rather than sent, so this function returns before the exit command runs. It is posted
  // even when there is no device record.
  PostMessage(App().frame, WM_COMMAND, CMD_FILE_EXIT, 0);
}

void PrintInstall() {}
