// The output device of presentations: the printer named in WIN.INI, the device
// record of each presentation with its paper and margins, the page space that
// follows the paper, File Printer Setup and the printer-setup record.
#include "pres/outdev.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "app/dbg.h"
#include "files/drwfile.h"
#include "files/iofile.h"
#include "files/tool.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/presint.h"
#include "win/print.h"

namespace {

// DevCreate copies these 18 bytes into each new presentation, and the setup record stores a map of
// the same 18 bytes at offset 4, so the length is tied to the file layout.
constexpr uint8_t kDefaultColourMap[18] = {11, 13, 12, 14, 9, 10, 11, 13, 12, 14, 9, 10, 15, 15, 15, 16, 16, 16};

// State shared by the whole program: one printer state, made by PrtInit, and one display
// information context, made on first use. Presentations borrow handles from here and do not own
// them.
struct OutDevModule {
  PrtState* prt = nullptr;
  HDC displayIC = 0;
};
OutDevModule& M() {
  static OutDevModule m;
  return m;
}

// Stores the low byte first whatever the machine's own order, so 1088 (0x0440) becomes 0x40, 0x04.
// Get16 is the exact reverse.
void Put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
// Moves the bit pattern through an integer and writes it low byte first. A margin of 0.5 is
// 0x3FE0000000000000, so its last two bytes are 0xE0 and 0x3F.
void PutDouble(uint8_t* at, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}
// Accepts any bit pattern, even one that is not a number; DevReadSetup checks the range before it
// uses a margin.
double GetDouble(const uint8_t* at) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(at[i]) << (8 * i);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// The text of a comma-separated list: field n (0-based) with the blanks after
// each comma skipped.
void Field(const char* text, int n, char* out, size_t size) {
  // Emptied first, so a list with fewer than n commas yields an empty field. For "A, B,C" field 1
  // is "B" and field 3 is empty.
  out[0] = 0;
  const char* p = text;
  for (int i = 0; i < n && p; ++i) {
    p = std::strchr(p, ',');
    if (p) {
      ++p;
      while (*p == ' ') ++p;
    }
  }
  if (!p) return;
  size_t len = std::strcspn(p, ",");
  while (len > 0 && p[len - 1] == ' ') --len;
  if (len >= size) len = 0;  // does not fit: treated as missing
  std::memcpy(out, p, len);
  out[len] = 0;
}

// A failed creation leaves the handle 0, so the next call tries again; a handle once made is kept
// for all presentations.
HDC DisplayIC() {
  if (M().displayIC == 0) M().displayIC = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  return M().displayIC;
}

}  // namespace

// ---- The program's printer ----------------------------------------------------------

PrtState* Prt() { return M().prt; }

// A second call finds the state and leaves it alone. The zeroed block means no names, no handles
// and nothing resolved yet; PrtResolveDevice fills in the names when they are first needed.
int PrtInit() {
  if (M().prt) return 0;
  M().prt = static_cast<PrtState*>(std::calloc(1, sizeof(PrtState)));
  if (!M().prt) return ERR_PRT_NOMEM;
  M().prt->useDefault = 1;
  PrinterRefreshList();
  return 0;
}

int PrtCopyName(char* field, const char* name) {
  const size_t len = std::strlen(name);
  // The fields hold 32 bytes, so 31 characters is the longest name that still leaves room for the
  // closing zero.
  if (len > 31) return 0;
  std::memcpy(field, name, len + 1);
  return 1;
}

// Finds the device, driver and port names and keeps the answer until PrtResetDevice clears the
// resolved flag. The default printer gets all three names from WIN.INI; a chosen printer keeps its
// device and port, and only its driver is looked up.
uint16_t PrtResolveDevice() {
  PrtState* s = Prt();
  if (!s) return 0;
  if (s->resolved) return 1;
  char entry[161] = "";
  if (!s->useDefault) {
    GetProfileString("devices", s->deviceName, ",,", entry, sizeof entry);
    // A chosen printer that is no longer listed gives way to the default one. The flag stays set,
    // so later calls also use the default until ApplySelection makes a new choice.
    if (std::strcmp(entry, ",,") == 0 || entry[0] == 0) s->useDefault = 1;
  }
  char driver[32] = "", port[32] = "";
  if (s->useDefault) {
    GetProfileString("windows", "Device", ",,", entry, sizeof entry);
    if (entry[0] == 0 || std::strcmp(entry, ",,") == 0) return 0;
    char device[32];
    Field(entry, 0, device, sizeof device);
    std::memcpy(s->deviceName, device, sizeof device);
    Field(entry, 1, driver, sizeof driver);
    Field(entry, 2, port, sizeof port);
    std::memcpy(s->portName, port, sizeof port);
  } else {
    // A "devices" entry has the driver first and then its ports, as in "DRV,LPT1:,LPT2:". The port
    // is not taken from it because the user may have picked the second one.
    Field(entry, 0, driver, sizeof driver);
  }
  std::memcpy(s->driverName, driver, sizeof driver);
  std::snprintf(s->driverFile, sizeof s->driverFile, "%s.drv", s->driverName);
  // All three names are required. A name that was too long for its buffer was emptied by Field and
  // so makes the printer unresolved here.
  s->resolved = s->deviceName[0] && s->driverName[0] && s->portName[0] ? 1 : 0;
  return s->resolved;
}

// Returns the driver's settings block, loading it once and then keeping it in the printer state,
// which owns it. A call served from the kept block reports extended but not loaded and does not
// write the entry pointer, so callers must set that to null beforehand.
DEVMODE* PrtGetDevMode(uint16_t* loaded, uint16_t* extended, void** entryOut) {
  PrtState* s = Prt();
  if (loaded) *loaded = 0;
  if (extended) *extended = 0;
  if (!s) return nullptr;
  if (s->devModeSize && s->devMode) {
    if (extended) *extended = 1;
    return s->devMode;
  }
  if (!PrtResolveDevice()) return nullptr;
  auto entry = reinterpret_cast<EXTDEVICEMODEPROC>(PrinterDriverEntry(s->driverName, "EXTDEVICEMODE"));
  if (entryOut) *entryOut = reinterpret_cast<void*>(entry);
  if (!entry) return nullptr;
  if (loaded) *loaded = 1;
  if (extended) *extended = 1;
  // Called with mode 0 and no buffer, the driver answers with the size it needs. That can exceed
  // sizeof(DEVMODE), because drivers append private data.
  const int size = entry(App().frame, 0, nullptr, s->deviceName, s->portName, nullptr, nullptr, 0);
  if (size <= 0) return nullptr;
  // At least a whole DEVMODE is allocated, so its fields can be read and written even if the
  // driver reports a smaller size.
  auto* block = static_cast<DEVMODE*>(std::calloc(1, std::max<size_t>(static_cast<size_t>(size), sizeof(DEVMODE))));
  if (!block) return nullptr;
  if (entry(App().frame, 0, block, s->deviceName, s->portName, nullptr, nullptr, DM_COPY) < 0) {
    std::free(block);
    return nullptr;
  }
  s->devMode = block;
  s->devModeSize = static_cast<uint16_t>(size);
  // Saved before PrtGetIC overwrites dmOrientation in this same block. PrtIsPortrait relies on the
  // saved copy to report the printer's own setting, not the last one asked for.
  s->driverOrientation = static_cast<uint16_t>(block->dmOrientation);
  return block;
}

// Makes one information context per orientation on demand and keeps both. The status and the
// capability bits are set only when a context is created; a kept one is returned before they are
// touched.
HDC PrtGetIC(uint16_t orientation) {
  PrtState* s = Prt();
  if (!s) return 0;
  const short want = orientation ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  // A reference to the field itself, so the assignment further down stores the new handle in the
  // printer state.
  HDC& slot = orientation ? s->portraitIC : s->landscapeIC;
  if (slot) return slot;
  DEVMODE* mode = PrtGetDevMode(nullptr, nullptr, nullptr);
  // Status 2 means a context with a DEVMODE, 1 a context without one, and 0 none. Only 2 allows
  // the orientation to be imposed.
  s->status = mode ? 2 : 0;
  if (mode) {
    // Both orientations share one block, so the wanted value is written each time before CreateIC
    // reads it. The driver heeds it only if the matching bit in dmFields is set.
    mode->dmOrientation = want;
    mode->dmFields |= DM_ORIENTATION;
  }
  slot = PrtResolveDevice() ? CreateIC(s->driverName, s->deviceName, s->portName, mode) : 0;
  if (slot && s->status == 0) s->status = 1;
  s->caps = s->status == 2 ? PRT_CAP_DEVMODE : 0;
  if (slot) {
    auto supports = [&](int escape) {
      // QUERYESCSUPPORT expects the number of the escape as a 16-bit word, passed here low byte
      // first.
      const char in[2] = {static_cast<char>(escape & 0xFF), static_cast<char>(escape >> 8)};
      return Escape(slot, QUERYESCSUPPORT, 2, in, nullptr) > 0;
    };
    if (supports(SETCOPYCOUNT)) s->caps |= PRT_CAP_COPYCOUNT;
    if (supports(SET_BOUNDS)) s->caps |= PRT_CAP_SETBOUNDS;
    if (supports(BANDINFO)) s->caps |= PRT_CAP_BANDINFO;
    // A plotter is left out even when it reports RC_BANDING.
    if ((GetDeviceCaps(slot, RASTERCAPS) & RC_BANDING) && GetDeviceCaps(slot, TECHNOLOGY) != DT_PLOTTER)
      s->caps |= PRT_CAP_BANDING;
  }
  return slot;
}

uint16_t PrtGetCaps() { return Prt() ? Prt()->caps : 0; }

// The result 0 covers both a landscape printer and one whose setting cannot be known, because no
// DEVMODE was loaded.
uint16_t PrtIsPortrait() {
  PrtState* s = Prt();
  return s && s->devMode && s->status == 2 && s->driverOrientation == DMORIENT_PORTRAIT ? 1 : 0;
}

// Drops everything derived from the names but keeps the names and useDefault, so the next call
// resolves them afresh. Presentations may still hold the deleted handles in their device records,
// so DevRefresh must follow for each of them, as PrtPrinterSetupCmd does.
void PrtResetDevice() {
  PrtState* s = Prt();
  if (!s) return;
  s->status = 0;
  s->resolved = 0;
  if (s->portraitIC) DeleteDC(s->portraitIC);
  if (s->landscapeIC) DeleteDC(s->landscapeIC);
  s->portraitIC = s->landscapeIC = 0;
  std::free(s->devMode);
  s->devMode = nullptr;
  s->devModeSize = 0;
}

// Shows the driver's own setup dialog, through EXTDEVICEMODE where the driver has it and otherwise
// through DEVICEMODE. The kept DEVMODE block is not updated here; PrtResetDevice has to drop it
// before the new settings are read.
uint16_t PrtDriverSetup(HWND dialog) {
  PrtState* s = Prt();
  if (!s) return 0;
  uint16_t loaded = 0, extended = 0;
  void* entry = nullptr;
  PrtGetDevMode(&loaded, &extended, &entry);
  // The entry is still null when PrtGetDevMode answered from its kept block, so the driver is
  // asked again.
  if (!entry && PrtResolveDevice()) entry = PrinterDriverEntry(s->driverName, "EXTDEVICEMODE");
  if (entry) {
    auto ext = reinterpret_cast<EXTDEVICEMODEPROC>(entry);
    return ext(dialog, 0, nullptr, s->deviceName, s->portName, nullptr, nullptr, DM_PROMPT | DM_UPDATE) == IDOK ? 1
                                                                                                                : 0;
  }
  // The result of this older entry is not used, so having shown the dialog counts as done.
  if (auto old = reinterpret_cast<DEVICEMODEPROC>(PrinterDriverEntry(s->driverName, "DEVICEMODE"))) {
    old(dialog, 0, s->deviceName, s->portName);
    return 1;
  }
  return 0;
}

void PrtDescribe(char* out, int size) {
  PrtState* s = Prt();
  if (!s || !PrtResolveDevice()) {
    if (size > 0) out[0] = 0;
    // An unresolved printer is described by its device name alone, without a port.
    if (s && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", s->deviceName);
    return;
  }
  std::snprintf(out, static_cast<size_t>(size), "%s on %s", s->deviceName, s->portName);
}

// ---- The presentation's device --------------------------------------------------------

DevRec* Dev(PresInst* pres) { return pres ? static_cast<DevRec*>(pres->device) : nullptr; }
// The handle is borrowed from the printer state or the display context, so callers must not delete
// it.
HDC DevGetIC(PresInst* pres) { return Dev(pres) ? Dev(pres)->ic : 0; }

// Makes the device record with its defaults. The block starts zeroed, which leaves the orientation
// choice at landscape, the last page at 0 and printing to file off.
int DevCreate(PresInst* pres) {
  if (!pres) return 0;
  auto* d = static_cast<DevRec*>(PresHeapAllocZero(pres, 0, sizeof(DevRec)));
  if (!d) {
    ErrPush(ERR_ERROR, ERR_PRT_NOMEM);
    return 0;
  }
  d->pagesPerSheet = 1;
  d->marginLeft = d->marginRight = d->marginTop = d->marginBottom = 0.5;
  d->copies = 1;
  d->fromPage = 1;
  // Must come before DevRefresh, which finds the record through this pointer and would otherwise
  // return without doing anything.
  pres->device = d;
  std::memcpy(pres->colourMap, kDefaultColourMap, sizeof kDefaultColourMap);
  pres->customColourMap = 0;
  pres->optimizeForShow = 0;
  DevRefresh(pres, 0);
  // A missing printer is not a failure, since DevRefresh falls back to the display. Only the lack
  // of any context sets initFailed.
  return pres->initFailed ? 0 : 1;
}

void DevFree(PresInst*) {}

// Measures the sheet behind a context. Paper and unprintable edges come out in tenths of a
// millimetre, resolution in pixels per metre, and devicePage in pixels counted from the printable
// corner. Each output may be null.
void DevQueryPage(HDC dc, int16_t* paper, int16_t* unprintable, int32_t* res, int16_t* devicePage) {
  const bool display = GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY;
  const int32_t hres = GetDeviceCaps(dc, HORZRES), vres = GetDeviceCaps(dc, VERTRES);
  // At least 1, because both sizes are divisors in the next step.
  const int32_t hsize = std::max(1, GetDeviceCaps(dc, HORZSIZE)), vsize = std::max(1, GetDeviceCaps(dc, VERTSIZE));
  // For 2400 pixels across 203 mm this gives 2400 * 1000 / 203 = 11822 pixels per metre.
  const int32_t ppmX = std::max<int32_t>(1, hres * 1000 / hsize), ppmY = std::max<int32_t>(1, vres * 1000 / vsize);
  POINT phys{static_cast<int16_t>(hres), static_cast<int16_t>(vres)};
  // A display has no physical page to ask for, so its visible area serves as the paper. The same
  // values are put back when a printer driver does not answer the escape.
  if (!display && Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &phys) <= 0)
    phys = POINT{static_cast<int16_t>(hres), static_cast<int16_t>(vres)};
  POINT offset{0, 0};
  if (!display && Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset) <= 0) offset = POINT{0, 0};
  // With 2550 pixels at 11822 per metre the width is 2156, that is 215.6 mm. The product is formed
  // in 32 bits, as it would overflow 16.
  const int16_t pw = static_cast<int16_t>(int32_t{phys.x} * 10000 / ppmX);
  const int16_t ph = static_cast<int16_t>(int32_t{phys.y} * 10000 / ppmY);
  if (paper) {
    paper[0] = pw;
    paper[1] = ph;
  }
  if (res) {
    res[0] = ppmX;
    res[1] = ppmY;
  }
  if (devicePage) {
    // Device pixel 0 is the first printable one, so the sheet itself starts at negative
    // coordinates. An offset of 75, 50 on a sheet of 2550 by 3300 gives -75, -50, 2475, 3250.
    devicePage[0] = static_cast<int16_t>(-offset.x);
    devicePage[1] = static_cast<int16_t>(-offset.y);
    devicePage[2] = static_cast<int16_t>(phys.x - offset.x);
    devicePage[3] = static_cast<int16_t>(phys.y - offset.y);
  }
  if (unprintable) {
    unprintable[0] = static_cast<int16_t>(int32_t{offset.x} * 10000 / ppmX);
    unprintable[1] = static_cast<int16_t>(int32_t{offset.y} * 10000 / ppmY);
    // What remains of the paper after the printable width and the left edge: 2156 - 10 * 203 - 63
    // = 63 tenths on the right.
    unprintable[2] = static_cast<int16_t>(pw - 10 * hsize - unprintable[0]);
    unprintable[3] = static_cast<int16_t>(ph - 10 * vsize - unprintable[1]);
  }
}

// Picks the context for the presentation, printer or display, and takes the page size from its
// paper. With repaint 0 the size is only stored, as at creation and on reading a record; with
// repaint 1 a changed size also rebuilds the view and the images.
void DevRefresh(PresInst* pres, uint16_t repaint) {
  DevRec* d = Dev(pres);
  if (!d) return;
  std::fill(std::begin(d->unprintable), std::end(d->unprintable), int16_t{0});
  pres->colourDevice = 0;
  if (d->orientationChoice == 2) d->orientation = PrtIsPortrait();
  HDC ic = 0;
  if (!pres->optimizeForShow) {
    ic = PrtGetIC(d->orientation);
    // Without the printer state its memory error was already reported at start-up.
    if (ic == 0 && Prt()) ErrPush(ERR_ERROR, ERR_PRT_INIT);
  }
  // Without a DEVMODE no orientation can be forced on the printer, so the choice goes back to
  // following the printer's setting.
  if (ic && !(PrtGetCaps() & PRT_CAP_DEVMODE)) {
    d->orientationChoice = 2;
    d->orientation = PrtIsPortrait();
  }
  if (pres->optimizeForShow || ic == 0) {
    // The fallback is remembered in the presentation, so later refreshes go straight to the
    // display until printer setup or a record clears the flag.
    pres->optimizeForShow = 1;
    ic = DisplayIC();
    if (ic == 0) {
      PresSetInitFailed(pres);
      return;
    }
  }
  d->ic = ic;
  int16_t paper[2] = {0, 0};
  int32_t res[2] = {0, 0};
  DevQueryPage(ic, paper, d->unprintable, res, d->devicePage);
  d->pixelsPerMetreX = res[0];
  d->pixelsPerMetreY = res[1];
  pres->colourDevice = GetDeviceCaps(ic, NUMCOLORS) > 2 ? 1 : 0;
  // A size that is not positive leaves the page as it was; the context and resolution are already
  // stored by then.
  if (paper[0] <= 0 || paper[1] <= 0) return;
  if (!repaint) {
    pres->pageWidth = paper[0];
    pres->pageHeight = paper[1];
    return;
  }
  // An unchanged sheet ends here, which spares every presentation a full rebuild when printer
  // setup refreshes them all.
  if (paper[0] == pres->pageWidth && paper[1] == pres->pageHeight) return;
  pres->pageWidth = paper[0];
  pres->pageHeight = paper[1];
  // Runs after the new page size is stored, because rendering reads it. The view and master images
  // are rebuilt first, then the stale page images are dropped, and the repaint comes last.
  DrawWndSetupView(pres, 1, 1);
  GPageRebuildMasterImages(pres);
  PageBmpDropAll(pres);
  PresInvalidatePage(pres);
}

// Builds a temporary transform from the page to the device pixels, copies its mapping out and
// destroys it. Needs a context, so DevRefresh must have succeeded first.
int GetFDevTransform(PresInst* pres, XfMapping* out) {
  DevRec* d = Dev(pres);
  if (!d || d->ic == 0) {
    DbgReport("GetFDevTransform called with no IC");
    PresSetInitFailed(pres);
    return 0;
  }
  // There are about 39.4 inches in a metre, so 11822 pixels per metre becomes 300 per inch.
  XfRecord* xf = XfCreate(d->ic, static_cast<int16_t>(d->pixelsPerMetreX * (1 / 39.4)),
                          static_cast<int16_t>(d->pixelsPerMetreY * (1 / 39.4)));
  if (!xf) {
    PresSetInitFailed(pres);
    return 0;
  }
  // The y axis of the paper points up: the top is the page height and the bottom 0, in contrast to
  // the device rectangle below.
  const RECT paper{0, pres->pageHeight, pres->pageWidth, 0};
  XfSetRectPair(xf, &pres->pageRect, &paper);
  const RECT device{d->devicePage[0], d->devicePage[1], d->devicePage[2], d->devicePage[3]};
  XfFitRect(xf, &pres->pageRect, &device, nullptr);
  XfGetMapping(xf, out);
  XfDestroy(xf);
  // The context is shared between presentations, so it is left with the plain pixel mapping.
  SetMapMode(d->ic, MM_TEXT);
  SetWindowOrg(d->ic, 0, 0);
  SetViewportOrg(d->ic, 0, 0);
  return 1;
}

// Shrinks the page rectangle by the user's margins or, if unprintable is not 0, by the printer's
// unprintable edges. Without a device or a page width the whole page rectangle comes back.
void DevPageMarginRect(PresInst* pres, RECT* out, uint16_t unprintable) {
  DevRec* d = Dev(pres);
  *out = pres ? pres->pageRect : RECT{};
  if (!d || pres->pageWidth <= 0) return;
  int32_t m[4];  // left, top, right, bottom in tenths of a millimetre
  if (unprintable) {
    for (int i = 0; i < 4; ++i) m[i] = d->unprintable[i];
  } else {
    // An inch is 254 tenths of a millimetre, so the default margin of 0.5 becomes 127.
    m[0] = static_cast<int32_t>(d->marginLeft * 254);
    m[1] = static_cast<int32_t>(d->marginTop * 254);
    m[2] = static_cast<int32_t>(d->marginRight * 254);
    m[3] = static_cast<int32_t>(d->marginBottom * 254);
  }
  const RECT& r = pres->pageRect;
  // Page units per inch, with the fraction cut off. A page 5000 units wide on paper of 2500 tenths
  // gives 508, and a margin of 127 tenths then takes 127 * 508 / 254 = 254 units.
  const auto perInch = static_cast<int32_t>(static_cast<double>(int32_t{r.right} - r.left) / pres->pageWidth * 254);
  auto units = [&](int32_t tenths) { return static_cast<int32_t>(static_cast<int64_t>(tenths) * perInch / 254); };
  out->left = static_cast<int16_t>(r.left + units(m[0]));
  out->right = static_cast<int16_t>(r.right - units(m[2]));
  // Page units grow upwards, so the bottom edge moves in by adding and the top edge by
  // subtracting.
  out->bottom = static_cast<int16_t>(r.bottom + units(m[3]));
  out->top = static_cast<int16_t>(r.top - units(m[1]));
}

void DevPageUsableRect(PresInst* pres, RECT* out, uint16_t unprintable) {
  // On the display there is no unprintable edge to respect, so the whole page is usable. The
  // user's margins still apply in this mode.
  if (pres && unprintable == 1 && pres->optimizeForShow) {
    *out = pres->pageRect;
    return;
  }
  DevPageMarginRect(pres, out, unprintable);
}

// Lays out the record at fixed offsets that DevReadSetup reads back. The presentation must have a
// device record, and the buffer must hold DEV_SETUP_RECORD_SIZE bytes.
void DevBuildSetup(PresInst* pres, uint8_t* rec) {
  DevRec* d = Dev(pres);
  // Clears the gaps too. Each text copies 511 bytes into a field of 512, so the bytes at 535 and
  // 1047 stay 0 and end the texts.
  std::memset(rec, 0, DEV_SETUP_RECORD_SIZE);
  Put16(rec, DEV_SETUP_VERSION);
  Put16(rec + 2, d->orientationChoice);
  std::memcpy(rec + 4, pres->colourMap, 18);
  Put16(rec + 22, static_cast<uint16_t>(pres->customColourMap));
  std::memcpy(rec + 24, d->header, 511);
  std::memcpy(rec + 536, d->footer, 511);
  PutDouble(rec + 1048, d->marginLeft);
  PutDouble(rec + 1056, d->marginRight);
  PutDouble(rec + 1064, d->marginTop);
  PutDouble(rec + 1072, d->marginBottom);
  Put16(rec + 1080, d->copies);
  Put16(rec + 1082, d->fromPage);
  Put16(rec + 1084, d->toPage);
  Put16(rec + 1086, static_cast<uint16_t>(pres->optimizeForShow));
}

uint32_t DevWriteSetup(PresInst* pres, IOFile* file) {
  DevRec* d = Dev(pres);
  if (!d) return 0;
  uint8_t rec[DEV_SETUP_RECORD_SIZE];
  DevBuildSetup(pres, rec);
  const uint32_t r = OspIOWriteRec(file, OSP_TAG_PRINTER, DEV_SETUP_RECORD_SIZE, rec);
  d->rescaleFrameValid = 0;
  return r;
}

void DevReadSetup(PresInst* pres, uint16_t length, const uint8_t* rec, uint16_t orientationOnly) {
  DevRec* d = Dev(pres);
  // Four bytes are enough for the version and the orientation, which are taken even from a record
  // of another version.
  if (!d || !rec || length < 4) return;
  // A value above 2 is outside the known choices and becomes 2, the printer's setting.
  d->orientationChoice = Get16(rec + 2) <= 2 ? Get16(rec + 2) : 2;
  if (!(PrtGetCaps() & PRT_CAP_DEVMODE)) d->orientationChoice = 2;
  d->orientation = d->orientationChoice == 2 ? PrtIsPortrait() : d->orientationChoice;
  // The rest only from a whole record of this version; each text ends within its field.
  if (Get16(rec) == DEV_SETUP_VERSION && !orientationOnly && length >= DEV_SETUP_RECORD_SIZE) {
    // A value that is not a number fails both comparisons. One bad margin rejects all four, so the
    // existing set stays together.
    auto valid = [](double v) { return v >= 0 && v <= 100; };
    const double m[4] = {GetDouble(rec + 1048), GetDouble(rec + 1056), GetDouble(rec + 1064), GetDouble(rec + 1072)};
    if (valid(m[0]) && valid(m[1]) && valid(m[2]) && valid(m[3])) {
      d->marginLeft = m[0];
      d->marginRight = m[1];
      d->marginTop = m[2];
      d->marginBottom = m[3];
    }
    std::memcpy(d->header, rec + 24, 511);
    d->header[511] = 0;
    std::memcpy(d->footer, rec + 536, 511);
    d->footer[511] = 0;
    pres->customColourMap = Get16(rec + 22) ? 1 : 0;
    std::memcpy(pres->colourMap, rec + 4, 18);
    d->copies = Get16(rec + 1080);
    d->fromPage = Get16(rec + 1082);
    d->toPage = Get16(rec + 1084);
    // Must be set before the DevRefresh at the end, which chooses between printer and display by
    // this flag.
    pres->optimizeForShow = Get16(rec + 1086) ? 1 : 0;
  }
  d->rescaleFrameValid = 0;
  DevRefresh(pres, 0);
}

void PageBackgroundOutput(GPage* page, uint16_t restore, COLORREF) {
  if (!page) return;
  // The background is drawn as on screen: the page view's white paper is the
  // paper printed on, so only its edge goes.
  PageMasterImageOutput(page, restore);
}

// ---- File Printer Setup -------------------------------------------------------------------

namespace {

constexpr int kDlgPrinterSetup = 500;
constexpr int kIdFileName = 501, kIdList = 503, kIdSetup = 504, kIdToFile = 505, kIdOptimize = 506,
              kIdPrinters = 507;

// The dialog's working copy. The entry fields and savedName hold what Cancel restores; fileName
// points into the presentation's device record, so edits reach it before OK. A list choice waits
// under pending until ApplySelection carries it out.
struct SetupDlgData {
  int selected;
  uint16_t entryToFile, entryOptimize;
  char device[33], driver[32], port[32];
  char entryDevice[32], entryDriver[32], entryPort[32];
  uint16_t printerChanged, driverSetupDone;
  char* fileName;
  char savedName[256];
  uint16_t toFile, optimize;
  uint16_t pending;
};

// Makes the noted choice the program's printer and tells the frame, which has handled the message
// by the time SendMessage returns. Clearing pending keeps OK from repeating what the Setup button
// already applied.
void ApplySelection(SetupDlgData* d) {
  PrtState* s = Prt();
  if (!d->pending || !s) return;
  if (!PrtCopyName(s->deviceName, d->device) || !PrtCopyName(s->driverName, d->driver) ||
      !PrtCopyName(s->portName, d->port))
    return;
  s->useDefault = 0;
  d->printerChanged = 1;
  d->pending = 0;
  SendMessage(App().frame, WM_DEVMODECHANGE, 0, 0);
}

// Lists one row for each pair of device and port, so a device whose entry is "DRV,LPT1:,LPT2:"
// appears twice.
void FillPrinters(HWND dialog) {
  HWND list = GetDlgItem(dialog, kIdList);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  std::vector<char> keys(1024);
  // The key list grows until it holds every key.
  for (;;) {
    // A null key returns all key names, each ended by a zero, with one more zero after the last. A
    // cut-off list returns the buffer size less 2, so 1022 from 1024 bytes means trying again with
    // double the space.
    const int n = GetProfileString("devices", nullptr, "", keys.data(), static_cast<int>(keys.size()));
    if (n < static_cast<int>(keys.size()) - 2 || keys.size() >= 65536) break;
    keys.resize(keys.size() * 2);
  }
  PrtState* s = Prt();
  int select = 0, index = 0;
  for (const char* k = keys.data(); *k; k += std::strlen(k) + 1) {
    char entry[161];
    GetProfileString("devices", k, "", entry, sizeof entry);
    // Field 0 is the driver, so the ports start at 1; the first empty field ends them.
    for (int f = 1;; ++f) {
      char port[32];
      Field(entry, f, port, sizeof port);
      if (port[0] == 0) break;
      char text[80];
      std::snprintf(text, sizeof text, "%s on %s", k, port);
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (s && std::strcmp(k, s->deviceName) == 0 && std::strcmp(port, s->portName) == 0) select = index;
      ++index;
    }
  }
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

// Splits the row's text back into its names: the device lies before the first " on ", the port
// after the last blank, and the driver is read again from WIN.INI. A valid choice is only noted
// here.
void TakeSelection(HWND dialog, SetupDlgData* d) {
  HWND list = GetDlgItem(dialog, kIdList);
  const int i = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
  char text[128] = "";
  // LB_GETTEXT has no size limit of its own, so a row that would not fit with its closing zero is
  // refused first.
  if (i < 0 || SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof text)) return;
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  const char* on = std::strstr(text, " on ");
  const char* blank = std::strrchr(text, ' ');
  if (!on || !blank) return;
  char device[33] = "";
  std::snprintf(device, sizeof device, "%.*s", static_cast<int>(on - text), text);
  char entry[81] = "";
  GetProfileString("devices", device, "", entry, sizeof entry);
  if (entry[0] == 0) {
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    if (Prt()) Prt()->useDefault = 1;
    return;
  }
  std::snprintf(d->device, sizeof d->device, "%s", device);
  Field(entry, 0, d->driver, sizeof d->driver);
  std::snprintf(d->port, sizeof d->port, "%s", blank + 1);
  d->pending = 1;
}

void SetRadio(HWND dialog, int id) {
  for (int b : {kIdToFile, kIdOptimize, kIdPrinters}) CheckDlgButton(dialog, b, b == id ? 1 : 0);
}

}  // namespace

BOOL PrtSetupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = static_cast<SetupDlgData*>(DlgData(dialog));
  if (!d) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      PrtState* s = Prt();
      if (!PrtResolveDevice() || !s) return TRUE;
      // Kept for Cancel, because the Setup button can change the program's printer while the
      // dialog is still open.
      std::memcpy(d->entryDevice, s->deviceName, 32);
      std::memcpy(d->entryDriver, s->driverName, 32);
      std::memcpy(d->entryPort, s->portName, 32);
      SetRadio(dialog, d->toFile ? kIdToFile : d->optimize ? kIdOptimize : kIdPrinters);
      std::snprintf(d->savedName, sizeof d->savedName, "%s", d->fileName);
      SendDlgItemMessage(dialog, kIdFileName, EM_LIMITTEXT, 255, 0);
      SetDlgItemText(dialog, kIdFileName, d->fileName);
      FillPrinters(dialog);
      SetFocus(GetDlgItem(dialog, IDOK));
      // FALSE tells the dialog manager to leave the focus on the OK button, where it was just put.
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(lParam);
      switch (id) {
        case kIdToFile: d->toFile = 1; d->optimize = 0; SetRadio(dialog, id); return TRUE;
        case kIdOptimize: d->optimize = 1; d->toFile = 0; SetRadio(dialog, id); return TRUE;
        case kIdPrinters: d->optimize = 0; d->toFile = 0; SetRadio(dialog, id); return TRUE;
        case kIdList:
          if (code == LBN_SELCHANGE) TakeSelection(dialog, d);
          if (code == LBN_DBLCLK) SendMessage(dialog, WM_COMMAND, IDOK, 0);
          return TRUE;
        case kIdFileName:
          if (code == EN_KILLFOCUS) GetDlgItemText(dialog, kIdFileName, d->fileName, 255);
          return TRUE;
        case kIdSetup:
          // Applied first, so that the driver dialog opens for the printer now selected in the
          // list.
          ApplySelection(d);
          if (PrtDriverSetup(dialog)) d->driverSetupDone = 1;
          return TRUE;
        case IDOK: {
          ApplySelection(d);
          d->optimize = IsDlgButtonChecked(dialog, kIdOptimize) ? 1 : 0;
          d->toFile = IsDlgButtonChecked(dialog, kIdToFile) ? 1 : 0;
          char typed[256] = "";
          GetDlgItemText(dialog, kIdFileName, typed, 255);
          char full[IO_PATH_SIZE];
          // The name matters only when printing to a file. An empty name gives -1, which just
          // returns the focus; a positive result is an error number and is also reported.
          const int bad = d->toFile ? (typed[0] == 0 ? -1 : IOParsePathAsTyped(typed, full)) : 0;
          if (bad != 0) {
            if (bad > 0) ErrPush(ERR_ERROR, static_cast<uint16_t>(bad));
            SetFocus(GetDlgItem(dialog, kIdFileName));
            return TRUE;
          }
          std::snprintf(d->fileName, 255, "%s", typed);
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL: {
          // Only a printer that was really changed is put back. It takes the same path as a new
          // choice, so the frame hears of the return too.
          if (d->printerChanged) {
            std::memcpy(d->device, d->entryDevice, 32);
            std::memcpy(d->driver, d->entryDriver, 32);
            std::memcpy(d->port, d->entryPort, 32);
            d->pending = 1;
            ApplySelection(d);
          }
          std::snprintf(d->fileName, 255, "%s", d->savedName);
          d->toFile = d->entryToFile;
          d->optimize = d->entryOptimize;
          EndDialog(dialog, 0);
          return TRUE;
        }
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

// Tries the file's name, then the window title, and uses "PRINT" if both leave no stem. The
// extension comes from the resources, or is "ENC" when that string is missing.
void DevProposeEncodedName(PresInst* pres) {
  DevRec* d = Dev(pres);
  if (!d) return;
  {
    char name[IO_PATH_SIZE] = "";
    if (pres->file) ToolFileName(pres->file, name);
    if (name[0] == 0 && pres->hwndPres) GetWindowText(pres->hwndPres, name, sizeof name);
    char dir[IO_PATH_SIZE], base[IO_PATH_SIZE];
    IOSplitName(name, dir, base);
    char stem[IO_PATH_SIZE], ext[IO_PATH_SIZE];
    IOSplitExt(base, stem, ext);
    char enc[16] = "";
    LoadResStringCopy(APP_STRING_LIST, 122, sizeof enc, enc);
    if (enc[0] == 0) std::snprintf(enc, sizeof enc, "ENC");
    // With at most 200 characters of stem, a dot and 15 of extension, the name fits the 255-byte
    // field.
    std::snprintf(d->encodedFileName, sizeof d->encodedFileName, "%.200s.%s", stem[0] ? stem : "PRINT", enc);
  }
}

// With showDialog set it runs the dialog; with 0 it drops the printer's cached handles and
// settings. Either way every open presentation is then refreshed, since they all share the one
// printer.
void PrtPrinterSetupCmd(PresInst* pres, int showDialog) {
  DevRec* d = Dev(pres);
  if (showDialog && d) DevProposeEncodedName(pres);
  if (showDialog && d) {
    SetupDlgData data{};
    data.fileName = d->encodedFileName;
    data.toFile = d->printToFile;
    data.optimize = static_cast<uint16_t>(pres->optimizeForShow);
    // The dialog's buttons exclude each other, so if both flags are set the display option wins.
    if (data.toFile && data.optimize) data.toFile = 0;
    data.entryToFile = data.toFile;
    data.entryOptimize = data.optimize;
    PrinterRefreshList();
    if (DlgRunOwned(kDlgPrinterSetup, PrtSetupDlgProc, &data, App().frame) == 1) {
      // Compared before the assignments that follow, which would make the old and new values
      // equal.
      if (data.optimize != pres->optimizeForShow || data.toFile != d->printToFile) UndoDataChanged(pres, 1, 0);
      d->printToFile = data.toFile;
      pres->optimizeForShow = static_cast<int16_t>(data.optimize);
    }
  } else if (!showDialog) {
    PrtResetDevice();
  }
  for (HWND w = PresFirstWindow(App().mdiClient); w; w = PresNextWindow(w))
    if (PresInst* p = PresFromWindow(w)) DevRefreshRepaint(p);
}

// ---- Records --------------------------------------------------------------------------

namespace {

uint32_t WriteSetupStep(PresInst* pres, IOFile* file, uint32_t) { return DevWriteSetup(pres, file); }

uint32_t ReadSetupRecord(DrwReadState* state, uint16_t, const uint8_t* data, uint16_t length) {
  // Without DRW_INFO in the read flags only the orientation is taken, and the presentation keeps
  // its own margins, texts and print options.
  DevReadSetup(state->pres, length, data, (state->flags & DRW_INFO) ? 0 : 1);
  return 0;
}

}  // namespace

void OutDevInstall() {
  DrwRecordTable& t = DrwRecords();
  t.steps[DRW_STEP_PRINTER] = WriteSetupStep;
  t.readers[OSP_TAG_PRINTER] = ReadSetupRecord;
}

void OutDevResetForTest() {
  if (M().prt) {
    // Comes before the state is freed, because the handles and the DEVMODE block are reached
    // through it. PrtInit can then start afresh.
    PrtResetDevice();
    std::free(M().prt);
    M().prt = nullptr;
  }
  if (M().displayIC) DeleteDC(M().displayIC);
  M().displayIC = 0;
}
