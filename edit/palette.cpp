// The presentation's colour palette: its defaults, its record in native files (the
// current form and the older version's form with its 120-colour library), the
// renumbering of older colour numbers, palette files and the output-colours mode.
#include "edit/palette.h"
#include "edit/paldlg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "files/drwfile.h"
#include "files/iofile.h"
#include "files/ospio.h"
#include "files/tool.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "pres/pagebmp.h"
#include "pres/presedit.h"

namespace {

// Builds, stores and exchanges a presentation's palette. The shared state is one PalHolder per
// presentation: its 18 slots name library entries, PalUpdateColours turns them into colours and
// then device colours, and GiveToContext hands the result to the drawing context. File records
// pass through PalFillRecord and PalReadRecord, which leave a remap in the holder when the older
// form is involved; PalMapIndexIn and PalMapIndexOut consult that remap until DropMap clears it.
// PalCreate has to come first, since the other entry points do nothing useful without a holder.
// PalRegister connects all this to the file records, the commands and the user setup.
constexpr uint16_t kLibraryNamesList = 1, kOldNamesList = 4;
constexpr uint16_t kOldFixedWords[16] = {12, 9, 11, 8, 6, 5, 3, 15, 13, 0, 10, 16, 4, 17, 7, 17};
// One library index per palette slot; slot 1, for example, takes entry 255 (white) and slot 2
// entry 15 (black). Checked also falls back on these values slot by slot, so each must stay below
// PAL_LIBRARY.
constexpr uint16_t kDefaultSet[PAL_COLOURS] = {11, 255, 15, 113, 94, 146, 149, 133, 181, 88, 74, 199, 255, 47, 223, 15, 88, 127};
constexpr const char* kDefaultName = "Bright.PAL";

// The palette record and its remap tables, kept together: the presentation's
// `palette` points at `info` and `palOldMap` into `map`.
struct PalHolder {
  PaletteInfo info;
  // The remap of older colour numbers: count, then the new numbers.
  uint16_t map[1 + 18 + PAL_LIBRARY];
  // The same for the object engine's view: the highest index, then the entries.
  uint16_t viewMap[1 + 18 + PAL_LIBRARY];
};
// The presentation keeps the holder's address, which is also the address of the PaletteInfo only
// while `info` is the first member.
static_assert(offsetof(PalHolder, info) == 0);

PalHolder* Holder(PresInst* pres) { return pres ? static_cast<PalHolder*>(pres->palette) : nullptr; }

// Takes the hue in degrees, saturation and lightness from 0 to 1. The offsets 0, 8 and 4 pick red,
// green and blue on a wheel of twelve steps of 30 degrees. For h 0, s 1, l 0.5 the red offset
// gives 0.5 + 0.5 = 1, so 255, and the other two give 0.5 - 0.5 = 0: pure red.
COLORREF Hsl(double h, double s, double l) {
  auto f = [&](double n) {
    const double k = std::fmod(n + h / 30.0, 12.0);
    const double a = s * std::min(l, 1 - l);
    return l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  };
  auto c = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return RGB(c(f(0)), c(f(8)), c(f(4)));
}

struct Libraries {
  COLORREF lib[PAL_LIBRARY];
  COLORREF old[PAL_OLD_LIBRARY];
  Libraries() {
    // Sixteen rows from dark to light; fifteen hues a row and a grey in the last column.
    static constexpr int kGreys[16] = {0, 47, 64, 79, 95, 114, 128, 143, 162, 178, 192, 210, 225, 239, 247, 255};
    for (int k = 0; k < PAL_LIBRARY; ++k) {
      const int row = k / 16, col = k % 16;
      if (col == 15) {
        lib[k] = RGB(kGreys[row], kGreys[row], kGreys[row]);
        continue;
      }
      const double sat = row == 0 || row == 1 ? 0.25 : (row % 2 ? 0.65 : 1.0);
      // Hue steps by 24 degrees a column, so the fifteen hues end at 336 and do not repeat 0.
      // Lightness runs from 0.12 in row 0 to 0.90 in row 15.
      lib[k] = Hsl(col * 24.0, sat, 0.12 + row * 0.052);
    }
    const struct { int k; COLORREF c; } fixed[] = {
        {0, RGB(127, 96, 79)},  {11, RGB(96, 49, 129)},  {15, RGB(0, 0, 0)},       {74, RGB(0, 0, 128)},
        {88, RGB(0, 0, 255)},   {94, RGB(129, 0, 0)},    {113, RGB(255, 0, 0)},    {133, RGB(0, 159, 130)},
        {146, RGB(255, 129, 0)}, {149, RGB(0, 193, 150)}, {181, RGB(0, 255, 178)}, {199, RGB(63, 192, 255)},
        {240, RGB(255, 255, 255)}, {255, RGB(255, 255, 255)}};
    // The exact colours overwrite the computed ones, so this must follow the loop. Every entry
    // that kDefaultSet names, except 47, 127 and 223, is among them.
    for (const auto& f : fixed) lib[f.k] = f.c;
    // The older library: eight rows of thirteen hues and two greys.
    static constexpr int kOldGreys[16] = {112, 0, 158, 31, 79, 176, 191, 48, 207, 64, 222, 96, 240, 143, 255, 128};
    for (int k = 0; k < PAL_OLD_LIBRARY; ++k) {
      const int row = k / 15, col = k % 15;
      if (col >= 13) {
        // Each row uses two greys from the table: entry 28 is row 1, column 13, so it reads
        // element 2, which is 158.
        const int g = kOldGreys[row * 2 + (col - 13)];
        old[k] = RGB(g, g, g);
        continue;
      }
      old[k] = Hsl(col * 27.0, row < 2 ? 0.3 : 0.85, 0.15 + row * 0.1);
    }
  }
};
// The tables are computed on the first call and shared from then on, so the pointers given out by
// PalDefaultLibrary and PalOldLibrary stay valid.
const Libraries& Libs() {
  static const Libraries l;
  return l;
}

int Channel(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
int Distance(COLORREF a, COLORREF b) {
  return std::max({std::abs(Channel(a, 0) - Channel(b, 0)), std::abs(Channel(a, 8) - Channel(b, 8)),
                   std::abs(Channel(a, 16) - Channel(b, 16))});
}

// A record stores blue, green, red and a zero byte, while a COLORREF has red in its low byte.
// GetColour reverses the same order, so the two must change together.
void PutColour(uint8_t* p, COLORREF c) {
  p[0] = static_cast<uint8_t>(Channel(c, 16));
  p[1] = static_cast<uint8_t>(Channel(c, 8));
  p[2] = static_cast<uint8_t>(Channel(c, 0));
  p[3] = 0;
}
COLORREF GetColour(const uint8_t* p) { return RGB(p[2], p[1], p[0]); }

// Reads no more than `room` bytes of the input, so a fixed-width field without a terminator can be
// passed. At least one byte of the output is left for the zero, and the whole tail is cleared so
// that no earlier text remains there.
void CopyName(char* out, size_t size, const char* in, size_t room) {
  const size_t n = strnlen(in, std::min(room, size - 1));
  std::memcpy(out, in, n);
  std::memset(out + n, 0, size - n);
}

// Both pointers refer into the structure itself. After a byte copy they would still point into the
// source, so PalCopy calls this on each target.
void FixPointers(PaletteInfo* p) {
  p->currentSet = &p->set;
  p->library = p->colours + PAL_COLOURS;
}

// The device colours from the colours: equal, or in the output-colours mode as
// the output device shows them.
void DeviceColours(PresInst* pres, PaletteInfo* p) {
  for (int i = 0; i < PAL_ALL; ++i) {
    const COLORREF c = p->colours[i];
    if (p->outputMode == 0) {
      p->deviceColours[i] = c;
    } else if (pres != nullptr && pres->colourDevice) {
      HDC ic = pres->hdcDraw;
      p->deviceColours[i] = ic ? GetNearestColor(ic, c) : c;
    } else {
      // A weighted grey stands in for each colour when there is no colour device: pure red gives
      // 30 * 255 / 100 = 76 in all three channels. A null presentation takes this branch too.
      const int v = (30 * Channel(c, 0) + 59 * Channel(c, 8) + 11 * Channel(c, 16)) / 100;
      p->deviceColours[i] = RGB(v, v, v);
    }
  }
}

void GiveToContext(PresInst* pres, const COLORREF* colours) {
  if (pres->pbc == nullptr) return;
  PBCSetPalette(pres->pbc, colours, PAL_ALL);
  PBCRealize(pres->pbc, 0);
}

// The view is given a pointer into the holder, so its attribute is cleared along with the
// presentation's pointer. PalFree relies on this before it deletes the holder.
void DropMap(PresInst* pres) {
  if (pres->palOldMap == nullptr) return;
  pres->palOldMap = nullptr;
  if (pres->view != nullptr) OogsSetViewAttr(pres->view, VA_COLORMAP, 0);
}

// The caller has already written `count` entries from map[1] on. The two tables differ only in
// their first word: for 138 entries `map` starts with 138 and `viewMap` with 137. The count may
// not exceed 274, the room both arrays have.
void InstallMap(PresInst* pres, int count) {
  PalHolder* h = Holder(pres);
  h->map[0] = static_cast<uint16_t>(count);
  h->viewMap[0] = static_cast<uint16_t>(count - 1);
  std::memcpy(h->viewMap + 1, h->map + 1, sizeof(uint16_t) * static_cast<size_t>(count));
  pres->palOldMap = h->map;
  if (pres->view != nullptr) OogsSetViewAttr(pres->view, VA_COLORMAP, reinterpret_cast<OogsLong>(h->viewMap));
}

// An index outside the limit is replaced by the slot's default and not clamped: 300 in slot 3
// becomes 113, not 255. The slot itself must be 0 to 17.
uint16_t Checked(uint16_t index, int limit, int slot) { return index < limit ? index : kDefaultSet[slot]; }

// ---- file records

uint32_t WritePalette(PresInst* pres, IOFile* file, uint32_t flags) {
  if (Holder(pres) == nullptr) return 0;
  const uint16_t old = (flags & DRW_OLD_FORMAT) ? 1 : 0;
  std::vector<uint8_t> rec(PalRecordSize(old), 0);
  // In the older form this also installs the remap from current to older colour numbers, so MapOut
  // renumbers from here on.
  PalFillRecord(pres, rec.data(), old);
  return OspIOWriteRec(file, OSP_TAG_PALETTE, static_cast<uint16_t>(rec.size()), rec.data());
}

uint32_t ReadPalette(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  // Without DRW_PALETTE the presentation keeps its own colours, but the record is still read
  // because an older one supplies the remap for colour numbers.
  PalReadRecord(s->pres, length, data, (s->flags & DRW_PALETTE) ? 1 : 0);
  return 0;
}

uint32_t MapIn(PresInst* pres, uint32_t index) { return PalMapIndexIn(pres, index); }
uint32_t MapOut(PresInst* pres, uint32_t index) { return PalMapIndexOut(pres, index); }

int CreateHook(PresInst* pres) { return PalCreate(pres->hwndPres, pres); }
void FreeHook(PresInst* pres) { PalFree(pres); }

int ToggleOutput(PresInst* pres) {
  if (Holder(pres) == nullptr) return 0;
  PalSetOutputMode(pres, PalGetOutputMode(pres) ? 0 : 1);
  return 1;
}

// The user setup's Output colors choice.
int OutputModeOf(void* pres) { return PalGetOutputMode(static_cast<PresInst*>(pres)); }
void SetOutputModeOf(void* pres, int on) {
  PalSetOutputMode(static_cast<PresInst*>(pres), static_cast<uint16_t>(on ? 1 : 0));
}

}  // namespace

const COLORREF* PalDefaultLibrary() { return Libs().lib; }
const COLORREF* PalOldLibrary() { return Libs().old; }

// The starting distance of 256 exceeds the largest possible difference of 255, so the first colour
// is accepted whatever it is. Later ones must be strictly nearer, which leaves ties with the
// lowest index. An empty list gives 0.
int PalNearest(const COLORREF* colours, int count, COLORREF rgb) {
  int best = 0, bestDistance = 256;
  for (int i = 0; i < count; ++i) {
    const int d = Distance(colours[i], rgb);
    if (d == 0) return i;
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// Sets the choice, the name and the library names, but no colours. The caller has to fill the
// library part of `colours` before PalUpdateColours can resolve the slots, as PalCreate does. If
// the name table cannot be loaded, the library names stay empty.
void PalInitDefaults(PaletteInfo* p) {
  p->setNumber = 0;
  FixPointers(p);
  std::memset(&p->set, 0, sizeof p->set);
  std::memcpy(p->set.colourIndex, kDefaultSet, sizeof kDefaultSet);
  std::snprintf(p->set.name, sizeof p->set.name, "%s", kDefaultName);
  std::memset(p->colourNames, 0, sizeof p->colourNames);
  std::memset(p->libraryNames, 0, sizeof p->libraryNames);
  const int loaded = LoadResTable(App().resources, kLibraryNamesList, PAL_LIBRARY);
  for (int k = 0; k < PAL_LIBRARY; ++k)
    if (const char* n = loaded ? LoadResString(kLibraryNamesList, static_cast<uint16_t>(k)) : nullptr)
      CopyName(p->libraryNames[k], PAL_NAME_SIZE, n, PAL_NAME_SIZE - 1);
  if (loaded) LoadResTableRelease(kLibraryNamesList);
}

// Resolves each slot through the library in the same structure: slot 3 with index 113 takes
// colours[18 + 113], that is colours[131], and the name beside it. A corrected index is written
// back so that it is also what gets saved. Call this after any change to the slots or the library,
// as the device colours are derived last.
void PalUpdateColours(PresInst* pres, PaletteInfo* p) {
  for (int i = 0; i < PAL_COLOURS; ++i) {
    const uint16_t k = Checked(p->set.colourIndex[i], PAL_LIBRARY, i);
    p->set.colourIndex[i] = k;
    p->colours[i] = p->colours[PAL_COLOURS + k];
    std::memcpy(p->colourNames[i], p->libraryNames[k], PAL_NAME_SIZE);
  }
  DeviceColours(pres, p);
}

int PalCreate(HWND window, PresInst* pres) {
  if (pres == nullptr) return 0;
  (void)window;
  auto* h = new (std::nothrow) PalHolder{};
  if (h == nullptr) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  pres->palette = h;
  PaletteInfo* p = &h->info;
  p->owner = pres;
  p->outputMode = 0;
  PalInitDefaults(p);
  std::memcpy(p->colours + PAL_COLOURS, Libs().lib, sizeof Libs().lib);
  PalUpdateColours(pres, p);
  pres->palColors = p->deviceColours;
  GiveToContext(pres, p->deviceColours);
  return 1;
}

void PalFree(PresInst* pres) {
  PalHolder* h = Holder(pres);
  if (h == nullptr) return;
  // The map and the presentation's pointers all refer into the holder, so they are cleared before
  // the delete.
  DropMap(pres);
  pres->palColors = nullptr;
  pres->palette = nullptr;
  delete h;
}

PaletteInfo* PalInfo(PresInst* pres) {
  PalHolder* h = Holder(pres);
  return h ? &h->info : nullptr;
}

uint16_t PalRecordSize(uint16_t oldForm) { return oldForm ? PAL_OLD_RECORD_SIZE : PAL_RECORD_SIZE; }

// Both forms share the start of the layout: 36 bytes of slot numbers, the name up to byte 289 and
// the library from byte 325. The current form then has 256 * 4 bytes of colours to 1349 and 256 *
// 21 of names to 6725; the older has 120 * 4 to 805 and 120 * 21 to 3325. Those ends are the two
// record sizes.
void PalFillRecord(PresInst* pres, uint8_t* r, uint16_t oldForm) {
  PaletteInfo* p = PalInfo(pres);
  if (p == nullptr || r == nullptr) return;
  std::memset(r, 0, PalRecordSize(oldForm));
  if (!oldForm) {
    for (int i = 0; i < PAL_COLOURS; ++i) OspPut16(r + i * 2, p->set.colourIndex[i]);
    std::memcpy(r + 36, p->set.name, sizeof p->set.name);
    r[36 + 253] = 0;
    r[290] = p->set.extra;
    for (int k = 0; k < PAL_LIBRARY; ++k) PutColour(r + 325 + k * 4, p->library[k]);
    std::memcpy(r + 1349, p->libraryNames, sizeof p->libraryNames);
    return;
  }
  const COLORREF* old = Libs().old;
  // The older form cannot name a current library entry, so each slot stores the number of the
  // older colour nearest to what it shows.
  for (int i = 0; i < PAL_COLOURS; ++i)
    OspPut16(r + i * 2, static_cast<uint16_t>(PalNearest(old, PAL_OLD_LIBRARY, p->colours[i])));
  std::memcpy(r + 36, p->set.name, sizeof p->set.name);
  r[36 + 253] = 0;
  for (int i = 0; i < 16; ++i) OspPut16(r + 293 + i * 2, kOldFixedWords[i]);
  for (int k = 0; k < PAL_OLD_LIBRARY; ++k) PutColour(r + 325 + k * 4, old[k]);
  const int loaded = LoadResTable(App().resources, kOldNamesList, PAL_OLD_LIBRARY);
  for (int k = 0; k < PAL_OLD_LIBRARY; ++k)
    if (const char* n = loaded ? LoadResString(kOldNamesList, static_cast<uint16_t>(k)) : nullptr)
      CopyName(reinterpret_cast<char*>(r + 805 + k * PAL_NAME_SIZE), PAL_NAME_SIZE, n, PAL_NAME_SIZE - 1);
  if (loaded) LoadResTableRelease(kOldNamesList);
  PalBuildOldMap(pres);
}

// Palette slots keep their numbers, and library colour k, numbered 18 + k, becomes 18 plus the
// nearest older entry. All 274 current numbers therefore have a result between 0 and 137. It
// replaces whatever remap was installed before.
void PalBuildOldMap(PresInst* pres) {
  PalHolder* h = Holder(pres);
  if (h == nullptr) return;
  for (int i = 0; i < PAL_COLOURS; ++i) h->map[1 + i] = static_cast<uint16_t>(i);
  for (int k = 0; k < PAL_LIBRARY; ++k)
    h->map[1 + PAL_COLOURS + k] =
        static_cast<uint16_t>(PAL_COLOURS + PalNearest(Libs().old, PAL_OLD_LIBRARY, h->info.library[k]));
  InstallMap(pres, PAL_COLOURS + PAL_LIBRARY);
}

uint16_t PalReadRecord(PresInst* pres, uint16_t length, const uint8_t* r, uint16_t intoCurrent) {
  PalHolder* h = Holder(pres);
  if (h == nullptr || r == nullptr) return 0;
  // A current record may be longer than its nominal size, but the older form is recognised by its
  // exact length alone. Any other length is refused before the palette or the remap is touched.
  if (length < PAL_RECORD_SIZE && length != PAL_OLD_RECORD_SIZE) return 0;
  auto* temp = new (std::nothrow) PaletteInfo;
  if (temp == nullptr) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  // Starting from the present palette keeps what a record does not carry. That matters for the
  // older form, whose slots are matched against the library and names already here.
  PalCopy(temp, &h->info);
  temp->owner = pres;
  const bool oldForm = length == PAL_OLD_RECORD_SIZE;
  COLORREF oldColours[PAL_OLD_LIBRARY];
  if (!oldForm) {
    temp->setNumber = 0;
    temp->storedWord = OspGet16(r + 291);
    for (int i = 0; i < PAL_COLOURS; ++i) temp->set.colourIndex[i] = Checked(OspGet16(r + i * 2), PAL_LIBRARY, i);
    CopyName(temp->set.name, sizeof temp->set.name, reinterpret_cast<const char*>(r + 36), 253);
    temp->set.extra = r[290];
    for (int k = 0; k < PAL_LIBRARY; ++k) temp->library[k] = GetColour(r + 325 + k * 4);
    for (int k = 0; k < PAL_LIBRARY; ++k)
      CopyName(temp->libraryNames[k], PAL_NAME_SIZE, reinterpret_cast<const char*>(r + 1349 + k * PAL_NAME_SIZE),
               PAL_NAME_SIZE - 1);
  } else {
    CopyName(temp->set.name, sizeof temp->set.name, reinterpret_cast<const char*>(r + 36), 253);
    for (int k = 0; k < PAL_OLD_LIBRARY; ++k) oldColours[k] = GetColour(r + 325 + k * 4);
    for (int i = 0; i < PAL_COLOURS; ++i) {
      const uint16_t o = OspGet16(r + i * 2);
      // A number beyond the older library keeps the colour the slot has.
      if (o < PAL_OLD_LIBRARY)
        temp->set.colourIndex[i] =
            static_cast<uint16_t>(PalNearest(temp->library, PAL_LIBRARY, oldColours[o]));
    }
  }
  // The remap follows the record even when the palette is not taken over: a current record leaves
  // none, and an older one installs its own.
  DropMap(pres);
  if (oldForm) {
    for (int i = 0; i < PAL_COLOURS; ++i) h->map[1 + i] = static_cast<uint16_t>(i);
    for (int k = 0; k < PAL_OLD_LIBRARY; ++k)
      h->map[1 + PAL_COLOURS + k] =
          static_cast<uint16_t>(PAL_COLOURS + PalNearest(temp->library, PAL_LIBRARY, oldColours[k]));
    // The count is 138, for 18 slots and 120 older library numbers. The entries come from the
    // colours in the record itself, not from the built-in older library.
    InstallMap(pres, PAL_COLOURS + PAL_OLD_LIBRARY);
  }
  if (intoCurrent) {
    const uint16_t mode = h->info.outputMode;
    const auto windows = h->info;  // the dialog windows stay with the presentation
    PalCopy(&h->info, temp);
    h->info.outputMode = mode;
    std::memcpy(h->info.dialogWindows, windows.dialogWindows, sizeof windows.dialogWindows);
    h->info.owner = pres;
    // The copied slot colours still belong to the earlier choice, so they are resolved again
    // before the context receives them.
    PalUpdateColours(pres, &h->info);
    pres->palColors = h->info.deviceColours;
    GiveToContext(pres, h->info.deviceColours);
  }
  delete temp;
  return 1;
}

// The size serves as a check that the caller means this very structure. Passing the presentation's
// own palette is allowed: the copy is skipped, but the colours are still resolved and handed on,
// which suits a caller that edited it in place.
uint16_t PalSetRecord(PresInst* pres, uint32_t size, const PaletteInfo* source) {
  PalHolder* h = Holder(pres);
  if (h == nullptr || source == nullptr || size != sizeof(PaletteInfo)) return 0;
  if (source != &h->info) PalCopy(&h->info, source);
  h->info.owner = pres;
  PalUpdateColours(pres, &h->info);
  pres->palColors = h->info.deviceColours;
  GiveToContext(pres, h->info.deviceColours);
  return 1;
}

void PalCopy(PaletteInfo* target, const PaletteInfo* source) {
  if (target == nullptr || source == nullptr || target == source) return;
  std::memcpy(static_cast<void*>(target), source, sizeof *target);
  FixPointers(target);
}

COLORREF PalColor(PresInst* pres, uint32_t index) {
  PaletteInfo* p = PalInfo(pres);
  return p && index < PAL_ALL ? p->colours[index] : 0;
}
COLORREF PalDeviceColor(PresInst* pres, uint32_t index) {
  PaletteInfo* p = PalInfo(pres);
  return p && index < PAL_ALL ? p->deviceColours[index] : 0;
}
// Searches the library's device colours, so in the output-colours mode the match is against what
// is shown. With a palette present the result is 18 to 273, never a palette slot.
uint32_t PalNearestIndex(PresInst* pres, COLORREF rgb) {
  PaletteInfo* p = PalInfo(pres);
  if (p == nullptr) return 0;
  return PAL_COLOURS + static_cast<uint32_t>(PalNearest(p->deviceColours + PAL_COLOURS, PAL_LIBRARY, rgb));
}
const char* PalName(PresInst* pres) {
  PaletteInfo* p = PalInfo(pres);
  return p ? p->colourNames[0] : nullptr;
}

uint16_t PalGetOutputMode(PresInst* pres) {
  PaletteInfo* p = PalInfo(pres);
  return p ? p->outputMode : 0;
}

void PalApply(PresInst* pres) {
  PaletteInfo* p = PalInfo(pres);
  if (p == nullptr) return;
  DeviceColours(pres, p);
  GiveToContext(pres, p->deviceColours);
}

void PalSetOutputMode(PresInst* pres, uint16_t on) {
  PaletteInfo* p = PalInfo(pres);
  // The modes are compared as on or off, so any nonzero value counts as the same. Leaving early
  // avoids dropping the page bitmaps for nothing.
  if (p == nullptr || (p->outputMode != 0) == (on != 0)) return;
  p->outputMode = on ? 1 : 0;
  PalApply(pres);
  if (pres->pbc != nullptr)
    PBCSetOption(pres->pbc, 3, pres->customColourMap && !pres->colourDevice && p->outputMode ? 1 : 0);
  // Page bitmaps may still show the earlier device colours, so they go once the new ones are in
  // place.
  PageBmpDropAll(pres);
}

// Without a remap, or for a number beyond its count, the number comes back unchanged; with 138
// entries 200 stays 200. The same lookup serves both directions, because the direction depends on
// whether PalReadRecord or PalBuildOldMap filled the table.
uint32_t PalMapIndexIn(PresInst* pres, uint32_t index) {
  const auto* map = pres ? static_cast<const uint16_t*>(pres->palOldMap) : nullptr;
  return map && index < map[0] ? map[1 + index] : index;
}
uint32_t PalMapIndexOut(PresInst* pres, uint32_t index) { return PalMapIndexIn(pres, index); }

uint16_t PalReadFile(PresInst* pres, const char* path, PaletteInfo* target) {
  PalHolder* h = Holder(pres);
  if (h == nullptr || path == nullptr || target == nullptr) return 0;
  const char* base = path;
  for (const char* c = path; *c; ++c)
    if (*c == '\\' || *c == '/' || *c == ':') base = c + 1;
  // A path that ends in a separator has no file name to use as the palette's name, so it is
  // refused before opening anything.
  if (*base == 0) return 0;
  PresDocFile* b = nullptr;
  uint32_t version = 0;
  if (OspIOOpenFile(path, &b, &version, 1) != 0) return 0;
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(OSP_MAX_LOGICAL);
  } catch (const std::bad_alloc&) {
    ToolCloseFile(b);
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  IOFile* file = ToolFileRecHandle(b);
  uint16_t ok = 0;
  for (;;) {
    uint16_t tag = 0, length = 0;
    if (OspIOReadRec(file, &tag, &length, buffer.data()) != 0) break;
    if (tag == OSP_TAG_DOC_END || tag == IO_END_RECORD) break;
    if (tag != OSP_TAG_PALETTE) continue;
    // Read through the presentation's own record, which is put back after.
    auto* kept = new (std::nothrow) PaletteInfo;
    if (kept == nullptr) break;
    // PalReadRecord writes into the presentation, so its palette is saved here and lent for the
    // read. The result must be copied to the target before the saved palette goes back.
    PalCopy(kept, &h->info);
    void* keptMap = pres->palOldMap;
    if (PalReadRecord(pres, length, buffer.data(), 1)) {
      PalCopy(target, &h->info);
      CopyName(target->set.name, sizeof target->set.name, base, sizeof target->set.name - 1);
      ok = 1;
    }
    PalCopy(&h->info, kept);
    h->info.owner = pres;
    delete kept;
    // A palette file brings no renumbering of the presentation's colours.
    DropMap(pres);
    if (keptMap != nullptr) pres->palOldMap = keptMap;
    pres->palColors = h->info.deviceColours;
    // The read has already sent the file's colours to the context, so the presentation's own are
    // sent again.
    GiveToContext(pres, h->info.deviceColours);
    break;
  }
  ToolCloseFile(b);
  if (ok) {
    target->owner = pres;
    // The target has its own slots and library, and its device colours are derived for this
    // presentation and its output mode.
    PalUpdateColours(pres, target);
  }
  return ok;
}

uint16_t PalLoadFile(PresInst* pres, const char* path, int check) {
  PaletteInfo* p = PalInfo(pres);
  if (p == nullptr) return 0;
  if (check) {
    // Counts colours whose three channels are not all equal and stops at sixteen. With fewer, as
    // when the output-colours mode has turned everything grey, nothing is loaded.
    int colourful = 0;
    for (int i = 0; i < PAL_ALL && colourful < 16; ++i) {
      const COLORREF c = p->deviceColours[i];
      if (!(Channel(c, 0) == Channel(c, 8) && Channel(c, 8) == Channel(c, 16))) ++colourful;
    }
    if (colourful < 16) return 0;
  }
  if (path == nullptr || path[0] == 0) {
    GiveToContext(pres, p->deviceColours);
    return 1;
  }
  auto* temp = new (std::nothrow) PaletteInfo;
  if (temp == nullptr) return 0;
  PalCopy(temp, p);
  uint16_t ok = PalReadFile(pres, path, temp);
  if (ok) {
    // The file supplies the library while the presentation keeps its choice of slots, so slot 3
    // with index 113 shows the file's entry 113. Only the context receives the result; the stored
    // palette is not changed.
    temp->set = p->set;
    PalUpdateColours(pres, temp);
    GiveToContext(pres, temp->colours);
  }
  delete temp;
  return ok;
}

void PalRegister() {
  DrwRecordTable& t = DrwRecords();
  t.steps[DRW_STEP_PALETTE] = WritePalette;
  t.readers[OSP_TAG_PALETTE] = ReadPalette;
  t.mapColourIn = MapIn;
  t.mapColourOut = MapOut;
  PresPaletteHooks hooks{};
  hooks.create = CreateHook;
  hooks.free = FreeHook;
  hooks.loadFile = PalLoadFile;
  hooks.colourMapDialog = PalColorMapDlg;
  PresSetPaletteHooks(&hooks);
  // The hooks in force are fetched, one entry is replaced and the whole set is put back, so
  // entries joined by others survive. The user setup hooks below are handled the same way.
  CmdSeamHooks seams = CmdSeams();
  seams.paletteToggleOutput = ToggleOutput;
  CmdSeamInstall(&seams);
  UserSetupHooks setup = UserSetupCurrentHooks();
  setup.outputColoursMode = OutputModeOf;
  setup.setOutputColoursMode = SetOutputModeOf;
  UserSetupSetHooks(&setup);
  PalDialogRegister();
}
