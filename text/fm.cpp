// The font manager. Widths always come from the reference DC (in its device units,
// with the font realised there upright) and are converted to logical units through
// the context's mapping; output draws with explicit per-character widths, so a line
// broken against the reference device holds on every output device.
#include "text/fm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "app/err.h"
#include "app/prefs.h"

namespace {

constexpr uint16_t kErrNoMemory = 9367;  // "Insufficient memory."
// Pi / 1800, the radians in a tenth of a degree: an angle of 900 gives about 1.5708, a quarter
// turn.
constexpr double kTenthDegree = 0.001745329252;

// The marker port's parameters the bullets set: the angle in tenths of a degree
// and the size (width low word, height high word).
constexpr int kMarkerAngle = 3;
constexpr int kMarkerSize = 1;

// State shared by all contexts. The display faces are lent to each context as its output list, so
// code that frees an output list first compares it with this pointer.
struct FMState {
  FMContext* current = nullptr;
  FMFace* displayFaces = nullptr;
  // Any hook may be null. The drawing code tests each one before calling it and either does
  // without it or gives up the drawing.
  FMDrawHooks draw{};
};
FMState g_fm;

// The size is checked before it is narrowed to 16 bits. Callers rely on zero-filled memory: a new
// face, for example, never has its next and matched links set explicitly.
template <class T>
T* Alloc(MMHeapHandle heap, uint32_t n = sizeof(T)) {
  if (n > MM_MAX_ALLOC) return nullptr;
  return static_cast<T*>(MMHeapSBlkAlloc(heap, static_cast<uint16_t>(n), 1));
}
void Free(void* p) {
  if (p != nullptr) MMHeapSBlkFree(p);
}

// The name is cut to the field and the rest of the field zero-filled.
void CopyName(char* dst, const char* src) {
  // A null name counts as an empty one. The source must not be the destination itself, since the
  // field is cleared before the copy.
  if (src == nullptr) src = "";
  // At most FM_FACE_NAME - 1 characters are taken, so the field always ends in a NUL.
  const size_t n = strnlen(src, FM_FACE_NAME - 1);
  std::memset(dst, 0, FM_FACE_NAME);
  std::memcpy(dst, src, n);
}
// The comparison respects case, so names that differ only in capitals are different faces.
bool SameName(const char* a, const char* b) { return std::strncmp(a, b, FM_FACE_NAME) == 0; }

// ---- conversions (32-bit products, truncation toward zero) ----

int32_t Scale(int32_t v, int32_t num, int32_t den) { return den == 0 ? 0 : v * num / den; }

const XfMapping& Map(const FMContext* c) { return c->mapping; }

// With a window extent of 1440 and a viewport extent of 96, both origins 0, logical 720 becomes
// 720 * 96 / 1440 = 48.
int32_t LtoDX(const FMContext* c, int32_t lx) {
  const XfMapping& m = Map(c);
  return Scale(lx - m.windowOrgX, m.viewportExtX, m.windowExtX) + m.viewportOrgX;
}
int32_t LtoDY(const FMContext* c, int32_t ly) {
  const XfMapping& m = Map(c);
  return Scale(ly - m.windowOrgY, m.viewportExtY, m.windowExtY) + m.viewportOrgY;
}
// The inverse of LtoDX, but not an exact one, since both truncate: with extents 1440 and 96,
// logical 20 becomes device 1, and that comes back as 15.
int32_t DtoLX(const FMContext* c, int32_t dx) {
  const XfMapping& m = Map(c);
  return Scale(dx - m.viewportOrgX, m.windowExtX, m.viewportExtX) + m.windowOrgX;
}
int32_t DtoLY(const FMContext* c, int32_t dy) {
  const XfMapping& m = Map(c);
  return Scale(dy - m.viewportOrgY, m.windowExtY, m.viewportExtY) + m.windowOrgY;
}
// The four distance conversions leave the origins out and drop the sign, so an axis that is turned
// over still gives a positive length. Callers with signed distances, such as FMAddAdvance, put the
// sign back themselves.
int32_t DistDtoLX(const FMContext* c, int32_t d) { return std::abs(Scale(d, Map(c).windowExtX, Map(c).viewportExtX)); }
int32_t DistDtoLY(const FMContext* c, int32_t d) { return std::abs(Scale(d, Map(c).windowExtY, Map(c).viewportExtY)); }
int32_t DistLtoDX(const FMContext* c, int32_t d) { return std::abs(Scale(d, Map(c).viewportExtX, Map(c).windowExtX)); }
int32_t DistLtoDY(const FMContext* c, int32_t d) { return std::abs(Scale(d, Map(c).viewportExtY, Map(c).windowExtY)); }

// Logical y grows toward the top of the page when the mapping turns the y axis over;
// "up" is the direction in which device y falls.
int32_t UpSign(const FMContext* c) {
  const XfMapping& m = Map(c);
  // Extents of opposite sign turn the axis over: 1440 with -96 gives a negative product, so an
  // ascent is added to y to go up; with 1440 and 96 it is subtracted.
  return (int32_t{m.viewportExtY} * m.windowExtY) < 0 ? 1 : -1;
}

// ---- face lists ----

struct EnumState {
  MMHeapHandle heap;
  FMFace* head;
  // New faces are appended here, so the list keeps the order in which the driver named them.
  FMFace* tail;
  int pass;
  // Set when a face could not be allocated; it keeps EnumFaces from starting another pass.
  bool failed;
};

// Pass 1 takes pure device fonts, pass 2 everything but raster fonts, pass 3 all. Pass 1 compares
// the whole value, so a font with any further type bit has to wait for a later pass.
bool TakesFace(int pass, int fontType) {
  switch (pass) {
    case 1: return fontType == DEVICE_FONTTYPE;
    case 2: return (fontType & RASTER_FONTTYPE) == 0;
    default: return true;
  }
}

void FreeFaces(FMFace* f) {
  while (f != nullptr) {
    // The link is read first because the face is gone after Free.
    FMFace* next = f->next;
    Free(f);
    f = next;
  }
}

// Moves the default face to the head: the first face of the best rank wins.
FMFace* MoveDefaultFirst(FMFace* head, bool device) {
  auto byName = [](const char* n) { return [n](const FMFace* f) { return SameName(f->name, n); }; };
  auto byPitch = [device](uint8_t pf) {
    return [pf, device](const FMFace* f) {
      return f->pitchAndFamily == pf && (!device || (f->fontType & RASTER_FONTTYPE) == 0);
    };
  };
  std::function<bool(const FMFace*)> ranks[] = {byName("Arial MT"), byName("Helvetica"), byPitch(0x22), byPitch(0x12),
                                                byName("Modern"), byName("Helv")};
  // The two fallback names at the end are tried just for output devices. The rank is the outer
  // loop, so a lower rank counts only when no face in the whole list meets a higher one.
  const int rankCount = device ? 6 : 4;
  for (int r = 0; r < rankCount; ++r) {
    FMFace* prev = nullptr;
    for (FMFace* f = head; f != nullptr; prev = f, f = f->next) {
      if (!ranks[r](f)) continue;
      if (prev == nullptr) return head;
      // The head matters because FindFace and FindOutputFace fall back on it when nothing else
      // fits.
      prev->next = f->next;
      f->next = head;
      return f;
    }
  }
  return head;
}

// Each pass hands the state to FMENUMFACESFUNC, which appends the faces it accepts. Passes stop at
// the first that finds something, so raster fonts appear in an output list only when the device
// has no others. Running out of memory keeps the faces gathered so far.
FMFace* EnumFaces(MMHeapHandle heap, HDC dc, bool device) {
  EnumState st{heap, nullptr, nullptr, device || GetDeviceCaps(dc, TECHNOLOGY) == DT_PLOTTER ? 2 : 1, false};
  for (; st.pass <= 3 && st.head == nullptr && !st.failed; ++st.pass)
    EnumFonts(dc, nullptr, FMENUMFACESFUNC, reinterpret_cast<LPARAM>(&st));
  return MoveDefaultFirst(st.head, device);
}

// The matches point into the output list, so they must be cleared whenever that list is replaced
// or freed.
void ForgetMatches(FMContext* c) {
  for (FMFace* f = c->referenceFaces; f != nullptr; f = f->next) f->matched = nullptr;
}

// ---- substitution ----

const char* MapFaceName(FMContext* c, const char* name) {
  // Compares just the characters CopyName keeps, so a name too long for the field still finds the
  // entry made for it.
  for (FMSubstitution* s = c->substitutions; s != nullptr; s = s->next)
    if (std::strncmp(s->requested, name, FM_FACE_NAME - 1) == 0) return s->substitute;
  auto* s = Alloc<FMSubstitution>(c->heap);
  // Callers take an empty string to mean that there is no substitute.
  if (s == nullptr) return "";
  CopyName(s->requested, name);
  PrefReadFontMapping(s->requested, s->substitute, FM_FACE_NAME);
  s->substitute[FM_FACE_NAME - 1] = '\0';
  // The entry is kept even if its substitute is empty, so the preferences are asked once for each
  // name and not at every lookup.
  s->next = c->substitutions;
  c->substitutions = s;
  return s->substitute;
}

FMFace* FindIn(FMFace* list, const char* name) {
  for (FMFace* f = list; f != nullptr; f = f->next)
    if (SameName(f->name, name)) return f;
  return nullptr;
}

// Tries the name itself, then its substitute from the preferences, then the default face at the
// head. The result is null only when the reference device has no faces.
FMFace* FindFace(FMContext* c, const char* name) {
  if (FMFace* f = FindIn(c->referenceFaces, name)) return f;
  const char* sub = MapFaceName(c, name);
  if (sub[0] != '\0')
    if (FMFace* f = FindIn(c->referenceFaces, sub)) return f;
  return c->referenceFaces;
}

// The answer is remembered in the reference face, so the search runs once per face until
// ForgetMatches. After the name and its substitute come the first face of equal pitch and family,
// and last the default face.
FMFace* FindOutputFace(FMContext* c, FMFace* ref) {
  if (ref->matched != nullptr) return ref->matched;
  FMFace* out = FindIn(c->outputFaces, ref->name);
  if (out == nullptr) {
    const char* sub = MapFaceName(c, ref->name);
    if (sub[0] != '\0') out = FindIn(c->outputFaces, sub);
  }
  for (FMFace* f = c->outputFaces; out == nullptr && f != nullptr; f = f->next)
    if (f->pitchAndFamily == ref->pitchAndFamily) out = f;
  if (out == nullptr) out = c->outputFaces;
  ref->matched = out;
  return out;
}

// ---- realisation ----

HFONT CreateFontObject(const FMFace* face, int height, uint8_t style, int16_t angle) {
  if (face == nullptr) return 0;
  // A zero height would ask the device for its default size; a font of size 0 is
  // made as small as the device goes instead.
  if (height == 0) height = 1;
  // The negative height asks for the character height without the internal leading. The angle is
  // passed as both escapement and orientation, so the letters turn together with the line.
  return CreateFont(-height, 0, angle, angle, (style & FM_BOLD) ? FW_BOLD : FW_NORMAL, (style & FM_ITALIC) ? 1 : 0,
                    (style & FM_UNDERLINE) ? 1 : 0, (style & FM_STRIKEOUT) ? 1 : 0, face->charSet, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, face->pitchAndFamily, face->name);
}

// Selects a new font object into a DC over what the context had realised there.
void Install(FMRealised& r, HDC dc, FMFont* entry, HFONT font, int16_t angle, HFONT restoreInstead) {
  // The new font goes in before the old one is deleted, because a font object must not be deleted
  // while a DC has it selected.
  HFONT old = static_cast<HFONT>(SelectObject(dc, font));
  if (r.entry != nullptr) {
    DeleteObject(r.font);
    --r.entry->useCount;
  } else {
    // Recorded at the first installation only. Later fonts replace one made here, and Release must
    // bring back the one that was there before all of them.
    r.previous = restoreInstead != 0 ? restoreInstead : old;
  }
  r.entry = entry;
  r.font = font;
  r.angle = angle;
  // The count keeps FindOrAddFont from evicting an entry while a DC holds its font.
  ++entry->useCount;
}

// Does nothing if no font is realised, so it may be called at any time. The DC must still be the
// one Install used: callers that replace a DC release the font first.
void Release(FMRealised& r, HDC dc) {
  if (r.entry == nullptr) return;
  SelectObject(dc, r.previous);
  DeleteObject(r.font);
  --r.entry->useCount;
  r = FMRealised{};
}

void ReleaseAll(FMContext* c) {
  Release(c->reference, c->referenceDC);
  Release(c->attached, c->attachedDC);
  Release(c->buffer, c->bufferDC);
}

void FreeFont(FMFont* f) {
  Free(f->kernPairs);
  Free(f);
}

// ReleaseAll has to come first, as it does in all callers: a realised font points to its cache
// entry and lowers the use count there.
void FlushCache(FMContext* c) {
  for (FMFont* f = c->fonts; f != nullptr;) {
    FMFont* next = f->next;
    FreeFont(f);
    f = next;
  }
  c->fonts = nullptr;
  c->fontCount = 0;
}

// Each measurement starts here, since the DC answers for whatever font is selected. The size is
// converted to device units (240 with extents 1440 and 96 gives 16) and the angle is always 0, so
// rotated text measures like upright text.
bool RealiseReference(FMContext* c, FMFont* f) {
  if (c->reference.entry == f) return true;
  HFONT font = CreateFontObject(f->face, DistLtoDY(c, f->size), f->style, 0);
  if (font == 0) {
    ErrPush(0, kErrNoMemory);
    return false;
  }
  Install(c->reference, c->referenceDC, f, font, 0, 0);
  return true;
}

HDC OutputDC(const FMContext* c) { return c->buffering ? c->bufferDC : c->attachedDC; }

// Makes the font from the matching output face. The size stays in logical units here, because the
// drawing calls also give the output DC logical coordinates. A change of angle alone needs a new
// font too. On failure the DC keeps the font it had.
void RealiseOutput(FMContext* c, FMFont* f) {
  HDC dc = OutputDC(c);
  FMRealised& r = c->buffering ? c->buffer : c->attached;
  if (dc == 0 || (r.entry == f && r.angle == c->angle)) return;
  HFONT font = CreateFontObject(FindOutputFace(c, f->face), f->size, f->style, c->angle);
  if (font == 0) {
    ErrPush(0, kErrNoMemory);
    return;
  }
  // A metafile being recorded gets the stock font back, not whatever it held.
  HFONT restore = !c->buffering && !c->deviceFlag ? static_cast<HFONT>(GetStockObject(SYSTEM_FONT)) : 0;
  Install(r, dc, f, font, c->angle, restore);
}

// ---- cache ----

FMFont* FindOrAddFont(FMContext* c, const char* name, uint16_t size, uint8_t style) {
  // The name is copied before the cache changes, because it may point into an entry, as the result
  // of FMGetFontName does, and that entry may be evicted below.
  char key[FM_FACE_NAME];
  CopyName(key, name);
  FMFont* prev = nullptr;
  for (FMFont* f = c->fonts; f != nullptr; prev = f, f = f->next) {
    if (f->size != size || f->style != style || !SameName(f->name, key)) continue;
    // Whatever is found or added ends up at the head of the list. The rest of the code treats the
    // head as the current font, and the order also records how recently each entry was used.
    if (prev != nullptr) {
      prev->next = f->next;
      f->next = c->fonts;
      c->fonts = f;
    }
    return f;
  }
  if (c->fontCount >= FM_CACHE_LIMIT) {
    // The least recently used entry that no DC holds makes room.
    FMFont* victim = nullptr;
    FMFont* victimPrev = nullptr;
    prev = nullptr;
    // The walk goes to the end without stopping, so the last unused entry it meets is the one
    // selected longest ago.
    for (FMFont* f = c->fonts; f != nullptr; prev = f, f = f->next)
      if (f->useCount == 0) victim = f, victimPrev = prev;
    // If DCs hold all the entries, nothing is evicted and the cache grows past its limit.
    if (victim != nullptr) {
      (victimPrev != nullptr ? victimPrev->next : c->fonts) = victim->next;
      FreeFont(victim);
      --c->fontCount;
    }
  }
  FMFace* face = FindFace(c, key);
  if (face == nullptr) return nullptr;
  auto* f = Alloc<FMFont>(c->heap);
  if (f == nullptr) return nullptr;
  CopyName(f->name, key);
  f->size = size;
  f->style = style;
  f->face = face;
  // -1 means the kerning table has not been asked for yet; 0 means it was and gave no pairs.
  f->kernCount = -1;
  f->next = c->fonts;
  c->fonts = f;
  ++c->fontCount;
  return f;
}

// Fills the table once for each cached font, in device units of the reference DC. A failure leaves
// it marked invalid, so the next call tries again.
bool LoadWidths(FMContext* c, FMFont* f) {
  if (f->widthsValid) return true;
  if (!RealiseReference(c, f)) return false;
  int w[256] = {};
  if (c->driverVersion >= 0x200) {
    if (!GetCharWidth(c->referenceDC, 0, 255, w)) return false;
  } else {
    // Drivers that report an older version are measured one character at a time; the low word of
    // the extent is the width.
    for (int ch = 0; ch < 256; ++ch) {
      char s = static_cast<char>(ch);
      w[ch] = LOWORD(GetTextExtent(c->referenceDC, &s, 1));
    }
  }
  // A negative width counts as 0, which also keeps it from wrapping to a huge unsigned value.
  for (int ch = 0; ch < 256; ++ch) f->widths[ch] = static_cast<uint16_t>(std::max(0, w[ch]));
  f->widthsValid = 1;
  return true;
}

void LoadKernPairs(FMContext* c, FMFont* f) {
  // With kerning off the count stays at -1, so the table is still loaded if kerning is turned on
  // later.
  if (f->kernCount >= 0 || !c->kerning) return;
  // Set before anything can fail, so a device without a usable table is asked once and its text is
  // simply set without kerning.
  f->kernCount = 0;
  if (!RealiseReference(c, f)) return;
  EXTTEXTMETRIC etm{};
  uint16_t want = sizeof etm;
  if (Escape(c->referenceDC, GETEXTENDEDTEXTMETRICS, sizeof want, reinterpret_cast<LPCSTR>(&want), &etm) <= 0) return;
  // The driver's count is limited to what a single allocation can hold.
  uint32_t asked = std::min<uint32_t>(etm.etmKernPairs, MM_MAX_ALLOC / sizeof(FMKernPair));
  if (asked == 0) return;
  auto* pairs = Alloc<FMKernPair>(c->heap, asked * sizeof(FMKernPair));
  if (pairs == nullptr) return;
  int got = Escape(c->referenceDC, GETPAIRKERNTABLE, 0, nullptr, pairs);
  int16_t n = FMNormaliseKernPairs(pairs, got, static_cast<int32_t>(asked));
  if (n == 0) {
    Free(pairs);
    return;
  }
  f->kernPairs = pairs;
  f->kernCount = n;
  std::memset(f->kernFirst, 0, sizeof f->kernFirst);
  // One bit for each possible first character: 'A' is 65, so it sets bit 65 & 7 = 1 of byte 65 >>
  // 3 = 8.
  for (int i = 0; i < n; ++i) f->kernFirst[pairs[i].first >> 3] |= static_cast<uint8_t>(1u << (pairs[i].first & 7));
}

const FMMetrics* ComputeMetrics(FMContext* c, FMFont* f) {
  if (f->metricsValid) return &f->metrics;
  // Needed even if the widths are already cached, because another font may have been realised in
  // the reference DC since then.
  if (!RealiseReference(c, f)) return nullptr;
  TEXTMETRIC tm{};
  if (!GetTextMetrics(c->referenceDC, &tm)) return nullptr;
  // The width of the break character below is read from this table.
  if (!LoadWidths(c, f)) return nullptr;
  f->metrics.externalLeading = static_cast<int16_t>(DistDtoLY(c, tm.tmExternalLeading));
  f->metrics.internalLeading = static_cast<int16_t>(DistDtoLY(c, tm.tmInternalLeading));
  f->metrics.ascent = static_cast<int16_t>(DistDtoLY(c, tm.tmAscent));
  f->metrics.descent = static_cast<int16_t>(DistDtoLY(c, tm.tmDescent));
  f->metrics.breakChar = tm.tmBreakChar;
  f->metrics.breakWidth = static_cast<int16_t>(DistDtoLX(c, f->widths[tm.tmBreakChar]));
  f->metricsValid = 1;
  return &f->metrics;
}

// ---- runs ----

bool ReadyToMeasure(FMContext* c) {
  // The head of the cache is the current font; before the first selection there is none and
  // nothing can be measured. A missing kerning table is no obstacle.
  FMFont* f = c->fonts;
  if (f == nullptr || !LoadWidths(c, f)) return false;
  LoadKernPairs(c, f);
  return true;
}

// A quick test that spares the binary search for characters that start no pair.
bool KernsAfter(const FMFont* f, uint8_t ch) { return (f->kernFirst[ch >> 3] >> (ch & 7)) & 1; }

// Adds the run to the advance; with `widths`, each character's logical advance,
// taken as differences of converted positions so they sum to the run's width.
int16_t AdvanceRun(FMContext* c, const FMTextRun* run, int* widths) {
  FMFont* f = c->fonts;
  // The sum runs in device units of the reference DC, from the position plus what earlier runs
  // have added.
  int32_t x = int32_t{c->x} + c->advance;
  int32_t prevLogical = widths != nullptr ? DtoLX(c, x) : 0;
  // Read as unsigned bytes, so that characters from 128 up index the upper half of the table.
  const auto* s = reinterpret_cast<const uint8_t*>(run->chars);
  for (uint32_t i = 0; i < run->count; ++i) {
    x += f->widths[s[i]];
    // The last character of a run has no successor here, so no kerning is applied across the
    // border between two runs.
    if (c->kerning && f->kernCount > 0 && i + 1 < run->count && KernsAfter(f, s[i]))
      x += FMKernAmount(f->kernPairs, f->kernCount, s[i], s[i + 1]);
    if (widths != nullptr) {
      // With window extent 72 and viewport extent 300, three characters of 10 device units end at
      // logical 2, 4 and 7. The widths are 2, 2 and 3, which sum to 7; converting each width alone
      // would give 2 three times, a sum of 6.
      int32_t lx = DtoLX(c, x);
      widths[i] = lx - prevLogical;
      prevLogical = lx;
    }
  }
  // The result is the whole advance since the last FMMoveTo or FMAdvancePosition, not the width of
  // this run alone.
  c->advance = static_cast<int16_t>(x - c->x);
  return c->advance;
}

// The context owns this scratch buffer, and one that is large enough is reused. Growing it drops
// the old contents and makes earlier pointers invalid.
int* WidthBuffer(FMContext* c, uint16_t count) {
  if (c->widthCapacity >= count && c->widthBuffer != nullptr) return c->widthBuffer;
  Free(c->widthBuffer);
  c->widthBuffer = nullptr;
  // Rounded up to a multiple of 32, so 33 characters get room for 64 and slightly longer runs need
  // no new allocation.
  uint32_t capacity = (uint32_t{count} + 31) / 32 * 32;
  if (capacity == 0) capacity = 32;
  c->widthBuffer = Alloc<int>(c->heap, capacity * sizeof(int));
  c->widthCapacity = c->widthBuffer != nullptr ? static_cast<uint16_t>(capacity) : 0;
  return c->widthBuffer;
}

POINT Pt(int32_t x, int32_t y) { return POINT{static_cast<decltype(POINT::x)>(x), static_cast<decltype(POINT::y)>(y)}; }

// Turns a point about the given origin. Without a rotation hook the point stays where it is.
POINT Rotated(const FMContext* c, POINT origin, POINT p) {
  if (c->angle == 0) return p;
  if (g_fm.draw.rotatePoints == nullptr) return p;
  POINT out{};
  g_fm.draw.rotatePoints(origin, c->angle * kTenthDegree, 1, &p, &out);
  return out;
}

int DrawRun(FMContext* c, const FMTextRun* run) {
  FMFont* f = c->fonts;
  HDC dc = OutputDC(c);
  if (f == nullptr || dc == 0 || !ReadyToMeasure(c)) return 0;
  int* widths = WidthBuffer(c, run->count);
  const FMMetrics* m = ComputeMetrics(c, f);
  if (widths == nullptr || m == nullptr) return 0;
  // Measuring is finished by now, so the output font comes second and has no influence on the
  // widths.
  RealiseOutput(c, f);
  const int32_t up = UpSign(c);
  POINT origin = Pt(DtoLX(c, c->x), DtoLY(c, c->y));
  // Taken before AdvanceRun moves the advance, as the run begins where the last one ended. The y
  // is the top of the cell: the baseline raised by the reference font's ascent.
  POINT start = Pt(DtoLX(c, int32_t{c->x} + c->advance), DtoLY(c, c->y) + up * m->ascent);
  // The advance moves here, so a run that then fails to draw still takes up its space in the line.
  AdvanceRun(c, run, widths);
  bool greek = false;
  POINT end{};
  if (c->deviceFlag && GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY) {
    // On a screen the baseline is first rounded to a whole pixel by converting it to device units
    // and back. The ascent added below is then that of the screen font itself, not of the
    // reference font.
    start.y = origin.y;
    LPtoDP(dc, &start, 1);
    DPtoLP(dc, &start, 1);
    TEXTMETRIC tm{};
    if (!GetTextMetrics(dc, &tm)) return 0;
    POINT cell[2] = {Pt(0, 0), Pt(0, tm.tmAscent + tm.tmDescent)};
    if (!LPtoDP(dc, cell, 2)) return 0;
    // A cell of at most four pixels is unreadable, so a line along the baseline, as long as the
    // run, stands in for the text.
    if (std::abs(cell[1].y - cell[0].y) <= 4) {
      greek = true;
      int32_t sum = 0;
      for (uint32_t i = 0; i < run->count; ++i) sum += widths[i];
      end = Pt(start.x + sum, start.y);
    } else {
      start = Pt(start.x, start.y + up * tm.tmAscent);
    }
  }
  // The turn is about the position set by FMMoveTo, without the advance, so successive runs at an
  // angle stay on one slanted line.
  start = Rotated(c, origin, start);
  if (greek) {
    end = Rotated(c, origin, end);
    if (g_fm.draw.pbcSetPen != nullptr && g_fm.draw.pbcSetPen(c->pbc, 0, 1, c->color) != 0) return 0;
    MoveTo(dc, start.x, start.y);
    return LineTo(dc, end.x, end.y);
  }
  if (g_fm.draw.pbcSetTextColor != nullptr) g_fm.draw.pbcSetTextColor(c->pbc, c->color);
  if (g_fm.draw.pbcSetBkMode != nullptr) g_fm.draw.pbcSetBkMode(c->pbc, TRANSPARENT);
  else SetBkMode(dc, TRANSPARENT);
  // The explicit widths impose the reference spacing, whatever widths the output font has of its
  // own.
  return ExtTextOut(dc, start.x, start.y, 0, nullptr, run->chars, run->count, widths);
}

// The two characters backslash and zero also stand for no bullet, just as a null or empty string
// does.
bool NoBullet(const char* b) { return b == nullptr || b[0] == '\0' || (b[0] == '\\' && b[1] == '0' && b[2] == '\0'); }

int DrawBulletAt(FMContext* c, const char* bullet, uint32_t color) {
  FMFont* f = c->fonts;
  if (f == nullptr || !ReadyToMeasure(c)) return 0;
  const FMMetrics* m = ComputeMetrics(c, f);
  if (m == nullptr) return 0;
  // The width of 'M' serves as the em, which is both the bullet's size and the room it takes in
  // the line.
  int32_t em = f->widths['M'];
  const int32_t up = UpSign(c);
  POINT origin = Pt(DtoLX(c, c->x), DtoLY(c, c->y));
  // The centre lies half an em to the right and above the baseline: an ascent of 200 with an
  // internal leading of 40 gives 160 / 2 = 80, and three quarters of that is 60.
  POINT centre = Pt(DtoLX(c, int32_t{c->x} + c->advance + (em >> 1)),
                    DtoLY(c, c->y) + up * (3 * ((m->ascent - m->internalLeading) / 2) / 4));
  int32_t w = DistDtoLX(c, em), h = DistDtoLY(c, em);
  // Moved before the hooks are checked, so the text after the bullet keeps its place even if no
  // bullet can be drawn.
  c->advance = static_cast<int16_t>(c->advance + em);
  HDC dc = OutputDC(c);
  const FMDrawHooks& d = g_fm.draw;
  if (dc == 0 || c->markers == nullptr || d.markerPortSetDC == nullptr || d.markerPortSet == nullptr ||
      d.markerDrawBullet == nullptr)
    return 0;
  centre = Rotated(c, origin, centre);
  if (d.pbcSetROP2 != nullptr) d.pbcSetROP2(c->pbc, R2_COPYPEN);
  if (!d.markerPortSetDC(c->markers, dc, 1)) return 0;
  if (!d.markerPortSet(c->markers, kMarkerAngle, c->angle)) return 0;
  // Width and height share one value: 240 by 240 is passed as 0x00F000F0.
  if (!d.markerPortSet(c->markers, kMarkerSize, static_cast<intptr_t>((w & 0xFFFF) | ((h & 0xFFFF) << 16))))
    return 0;
  // The first character is skipped and the rest read as a decimal number, so a backslash followed
  // by 183 selects symbol 183.
  int symbol = std::atoi(bullet + 1);
  return d.markerDrawBullet(c->markers, static_cast<uint8_t>(symbol), centre, color);
}

}  // namespace

// The table is copied, so the caller need not keep it. Null removes all hooks.
void FMInstallDrawHooks(const FMDrawHooks* hooks) { g_fm.draw = hooks != nullptr ? *hooks : FMDrawHooks{}; }
const FMDrawHooks& FMDraw() { return g_fm.draw; }

namespace {

// Returns its argument so that accessors can read a field in the same expression. They do so
// without a check, so the context must not be null.
FMContext* Cur(FMContext* c) {
  g_fm.current = c;
  return c;
}

}  // namespace

// ---- kerning tables ----

int16_t FMKernAmount(const FMKernPair* pairs, int16_t count, uint8_t first, uint8_t second) {
  // The second character weighs most: 'A' followed by 'V' gives 65 + 256 * 86 = 22081. The table
  // must be sorted by this same key, which FMNormaliseKernPairs sees to.
  uint32_t key = first + 256u * second;
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    uint32_t k = pairs[mid].first + 256u * pairs[mid].second;
    if (k == key) return pairs[mid].amount;
    if (k < key) lo = mid + 1;
    else hi = mid - 1;
  }
  return 0;
}

// A negative count, as a failed Escape returns, becomes 0, and 500 pairs reported for room of 300
// become 300. The result always fits in 16 bits.
int16_t FMNormaliseKernPairs(FMKernPair* pairs, int32_t reported, int32_t capacity) {
  // The driver's answer is the count; it never reaches past what was allocated, and
  // an unsorted table is put in key order so the binary search finds every pair.
  int32_t n = std::clamp<int32_t>(reported, 0, std::min<int32_t>(capacity, INT16_MAX));
  std::stable_sort(pairs, pairs + n, [](const FMKernPair& a, const FMKernPair& b) {
    return a.first + 256u * a.second < b.first + 256u * b.second;
  });
  return static_cast<int16_t>(n);
}

// ---- module ----

int FMENUMFACESFUNC(const LOGFONT* lf, const TEXTMETRIC*, int fontType, LPARAM data) {
  auto* st = reinterpret_cast<EnumState*>(data);
  // Returning 1 asks for the next font and 0 ends the enumeration. A face that is refused or
  // already listed must therefore return 1.
  if (lf == nullptr || !TakesFace(st->pass, fontType)) return 1;
  for (FMFace* f = st->head; f != nullptr; f = f->next)
    if (SameName(f->name, lf->lfFaceName)) return 1;
  auto* face = Alloc<FMFace>(st->heap);
  if (face == nullptr) {
    st->failed = true;
    return 0;
  }
  face->fontType = static_cast<uint16_t>(fontType);
  face->charSet = lf->lfCharSet;
  face->pitchAndFamily = lf->lfPitchAndFamily;
  CopyName(face->name, lf->lfFaceName);
  (st->tail != nullptr ? st->tail->next : st->head) = face;
  st->tail = face;
  return 1;
}

uint16_t FMInit(HINSTANCE, MMHeapHandle heap, HDC screenDC) {
  // A list from an earlier start-up is forgotten, not freed: it went with the heaps
  // of the run that made it. The drawing hooks belong to the program, not the run.
  const FMDrawHooks draw = g_fm.draw;
  g_fm = FMState{};
  g_fm.draw = draw;
  // Loaded as an output list, so raster fonts get in only if the screen offers no others. The
  // result tells whether any face is a pure device font.
  g_fm.displayFaces = EnumFaces(heap, screenDC, true);
  for (FMFace* f = g_fm.displayFaces; f != nullptr; f = f->next)
    if (f->fontType == DEVICE_FONTTYPE) return 1;
  return 0;
}

// Contexts must be destroyed before this. They borrow the display list and recognise it by
// comparing pointers, which no longer works once the pointer is cleared.
void FMTerminate() {
  FreeFaces(g_fm.displayFaces);
  g_fm.displayFaces = nullptr;
  g_fm.current = nullptr;
}

// ---- context life ----

FMContext* FMCreateContext(HINSTANCE instance, PBCContext* pbc, MarkerPort* markers, MMHeapHandle heap,
                           HDC referenceDC, const XfMapping* mapping) {
  auto* c = Alloc<FMContext>(heap);
  if (c == nullptr) return nullptr;
  c->instance = instance;
  c->pbc = pbc;
  c->markers = markers;
  c->heap = heap;
  c->referenceDC = referenceDC;
  // Without a mapping the extents stay 0, and each scaled value is then 0 until FMSetMapping
  // supplies one.
  if (mapping != nullptr) c->mapping = *mapping;
  c->kerning = 1;
  c->driverVersion = static_cast<uint16_t>(GetDeviceCaps(referenceDC, DRIVERVERSION));
  c->outputFaces = g_fm.displayFaces;
  // A reference device without any faces makes creation fail, because no font could be selected on
  // it.
  if (WidthBuffer(c, 32) == nullptr || (c->referenceFaces = EnumFaces(heap, referenceDC, false)) == nullptr) {
    Free(c->widthBuffer);
    Free(c);
    return nullptr;
  }
  Cur(c);
  return c;
}

int FMDestroyContext(FMContext* c) {
  if (c == nullptr) return 0;
  Cur(c);
  for (FMSubstitution* s = c->substitutions; s != nullptr;) {
    FMSubstitution* next = s->next;
    Free(s);
    s = next;
  }
  Free(c->widthBuffer);
  // The DCs must still exist at this point, since each gets its former font back. The cache can be
  // freed only afterwards.
  ReleaseAll(c);
  FlushCache(c);
  FreeFaces(c->referenceFaces);
  if (c->outputFaces != g_fm.displayFaces) FreeFaces(c->outputFaces);
  Free(c);
  g_fm.current = nullptr;
  return 0;
}

HDC FMSetReferenceDC(FMContext* c, HDC dc, const XfMapping* mapping) {
  Cur(c);
  HDC previous = c->referenceDC;
  // The order matters: fonts are released while referenceDC still names the old DC, then the cache
  // goes, because its entries point to the reference faces freed next. Afterwards no font is
  // selected and the caller has to choose one again.
  ReleaseAll(c);
  FlushCache(c);
  FreeFaces(c->referenceFaces);
  c->referenceFaces = nullptr;
  c->referenceDC = dc;
  if (mapping != nullptr) c->mapping = *mapping;
  // The position was in device units of the old DC and has no meaning on the new one.
  c->x = c->y = c->advance = 0;
  c->driverVersion = static_cast<uint16_t>(GetDeviceCaps(dc, DRIVERVERSION));
  c->referenceFaces = EnumFaces(c->heap, dc, false);
  return previous;
}

HDC FMGetReferenceDC(FMContext* c) { return Cur(c)->referenceDC; }

// Cached fonts were realised and measured through the old mapping, so all are dropped, even when
// null is passed and the mapping stays. A font must be selected again before measuring.
void FMSetMapping(FMContext* c, const XfMapping* mapping) {
  Cur(c);
  ReleaseAll(c);
  FlushCache(c);
  if (mapping != nullptr) c->mapping = *mapping;
  c->x = c->y = c->advance = 0;
}

const XfMapping* FMGetMapping(FMContext* c) { return &Cur(c)->mapping; }

// ---- output DCs ----

void FMDetachDC(FMContext* c) {
  Cur(c);
  Release(c->attached, c->attachedDC);
  // A list made for a device belongs to the context and is freed; the shared display list is
  // merely let go.
  if (c->outputFaces != g_fm.displayFaces) FreeFaces(c->outputFaces);
  c->outputFaces = g_fm.displayFaces;
  ForgetMatches(c);
  c->attachedDC = 0;
  c->deviceFlag = 0;
}

void FMAttachDC(FMContext* c, HDC dc, uint16_t deviceFlag) {
  Cur(c);
  // Attaching the same DC again changes nothing, so the realised font and the device flag stay as
  // they are.
  if (dc == c->attachedDC) return;
  FMDetachDC(c);
  c->attachedDC = dc;
  c->deviceFlag = deviceFlag;
  // Only a real device other than a raster display gets a face list of its own; screens and
  // metafiles use the display faces.
  if (dc != 0 && deviceFlag && GetDeviceCaps(dc, TECHNOLOGY) != DT_RASDISPLAY) {
    ForgetMatches(c);
    c->outputFaces = EnumFaces(c->heap, dc, true);
  } else {
    c->outputFaces = g_fm.displayFaces;
  }
}

// While buffering, this is the buffer DC, but the flag is still that of the attached DC.
HDC FMGetDC(FMContext* c, uint16_t* deviceFlag) {
  Cur(c);
  if (deviceFlag != nullptr) *deviceFlag = c->deviceFlag;
  return OutputDC(c);
}

// Gives the DC its own font back but leaves it attached; the next drawing or measurement realises
// the font again. A DC in several roles loses one font per call, the reference one first.
void FMReleaseDC(FMContext* c, HDC dc) {
  Cur(c);
  if (dc == 0) return;
  if (dc == c->referenceDC && c->reference.entry != nullptr) Release(c->reference, dc);
  else if (dc == c->attachedDC && c->attached.entry != nullptr) Release(c->attached, dc);
  else if (dc == c->bufferDC && c->buffer.entry != nullptr) Release(c->buffer, dc);
}

void FMSetBufferDC(FMContext* c, HDC dc) {
  Cur(c);
  if (dc == c->bufferDC) return;
  // The old DC gets its font back while bufferDC still refers to it.
  Release(c->buffer, c->bufferDC);
  c->bufferDC = dc;
}

// A DC other than the current buffer is ignored. Clearing the current one also turns buffering
// off, so output returns to the attached DC.
void FMClearBufferDC(FMContext* c, HDC dc) {
  Cur(c);
  if (dc != c->bufferDC) return;
  Release(c->buffer, c->bufferDC);
  c->bufferDC = 0;
  c->buffering = 0;
}

void FMBufferOn(FMContext* c) { Cur(c)->buffering = 1; }
void FMBufferOff(FMContext* c) { Cur(c)->buffering = 0; }

// ---- font selection ----

uint16_t FMSelectFont(FMContext* c, const char* name, uint16_t size, uint8_t style, uint32_t color) {
  Cur(c);
  if (name == nullptr) return 0;
  c->color = color;
  // Success makes the font the head of the cache, and so the current one. No device font is
  // created until something is measured or drawn.
  return FindOrAddFont(c, name, size, style) != nullptr ? 1 : 0;
}

uint16_t FMSetFaceName(FMContext* c, const char* name) {
  FMFont* f = Cur(c)->fonts;
  return f != nullptr ? FMSelectFont(c, name, f->size, f->style, c->color) : 0;
}
// A new size selects another cache entry and never alters the present one, whose widths and
// metrics hold for one combination of name, size and style.
uint16_t FMSetSize(FMContext* c, uint16_t size) {
  FMFont* f = Cur(c)->fonts;
  if (f == nullptr) return 0;
  char name[FM_FACE_NAME];
  CopyName(name, f->name);
  return FMSelectFont(c, name, size, f->style, c->color);
}
uint16_t FMSetStyle(FMContext* c, uint8_t style) {
  FMFont* f = Cur(c)->fonts;
  if (f == nullptr) return 0;
  char name[FM_FACE_NAME];
  CopyName(name, f->name);
  return FMSelectFont(c, name, f->size, style, c->color);
}
// Colour is not part of the cache key, so changing it costs no new font.
uint16_t FMSetColor(FMContext* c, uint32_t color) {
  Cur(c)->color = color;
  return 1;
}
uint32_t FMGetColor(FMContext* c) { return Cur(c)->color; }
// The pointer leads into the cache entry and is good only until that entry is evicted or the cache
// flushed.
const char* FMGetFontName(FMContext* c) { return Cur(c)->fonts != nullptr ? c->fonts->name : nullptr; }
uint16_t FMGetSize(FMContext* c) { return Cur(c)->fonts != nullptr ? c->fonts->size : 0; }
uint8_t FMGetStyle(FMContext* c) { return Cur(c)->fonts != nullptr ? c->fonts->style : 0; }
const FMMetrics* FMGetMetrics(FMContext* c) {
  return Cur(c)->fonts != nullptr ? ComputeMetrics(c, c->fonts) : nullptr;
}
// In tenths of a degree. RealiseOutput notices the change at the next drawing; measurements do not
// depend on it.
void FMSetAngle(FMContext* c, int16_t angle) { Cur(c)->angle = angle; }
int16_t FMGetAngle(FMContext* c) { return Cur(c)->angle; }
void FMSetKerning(FMContext* c, uint16_t on) { Cur(c)->kerning = on != 0 ? 1 : 0; }
uint16_t FMGetKerning(FMContext* c) { return Cur(c)->kerning; }
void FMMakeCurrent(FMContext* c, uint16_t) { Cur(c); }

// ---- measuring and drawing ----

void FMMoveTo(FMContext* c, const FMPoint* p) {
  Cur(c);
  FMPoint at = p != nullptr ? *p : FMPoint{0, 0};
  // The position is kept in device units of the reference DC, so advances can be added without
  // converting them each time. A null point means the logical origin.
  c->x = static_cast<int16_t>(LtoDX(c, at.x));
  c->y = static_cast<int16_t>(LtoDY(c, at.y));
  c->advance = 0;
}

// Makes the end of the text so far the new position, which is also the point that rotation then
// turns about.
void FMAdvancePosition(FMContext* c) {
  Cur(c);
  c->x = static_cast<int16_t>(c->x + c->advance);
  c->advance = 0;
}

// Returns device units and includes the runs measured since the last move; FMGetAdvance gives the
// same total in logical units.
int16_t FMMeasureText(FMContext* c, const FMTextRun* run) {
  Cur(c);
  if (run == nullptr || !ReadyToMeasure(c)) return 0;
  return AdvanceRun(c, run, nullptr);
}

int16_t FMMeasureTextAt(FMContext* c, const FMTextRun* run, const FMPoint* p) {
  FMMoveTo(c, p);
  return FMMeasureText(c, run);
}

// The widths come out in logical units while the returned advance is in device units. The array
// must have room for run->count entries.
int16_t FMGetCharWidths(FMContext* c, const FMTextRun* run, int16_t* widths) {
  Cur(c);
  if (run == nullptr || !ReadyToMeasure(c)) return 0;
  int* buf = WidthBuffer(c, run->count);
  if (buf == nullptr) return 0;
  int16_t advance = AdvanceRun(c, run, buf);
  for (uint32_t i = 0; i < run->count; ++i) widths[i] = static_cast<int16_t>(buf[i]);
  return advance;
}

int16_t FMAddAdvance(FMContext* c, int16_t distance) {
  Cur(c);
  int32_t d = DistLtoDX(c, distance);
  // DistLtoDX drops the sign, so it is restored here: -30 with extents 1440 and 96 moves the
  // advance by -2.
  if (distance < 0) d = -d;
  c->advance = static_cast<int16_t>(c->advance + d);
  return static_cast<int16_t>(d);
}

int16_t FMGetAdvance(FMContext* c) {
  Cur(c);
  int32_t d = DistDtoLX(c, c->advance);
  return static_cast<int16_t>(c->advance < 0 ? -d : d);
}

int FMTextOut(FMContext* c, const FMTextRun* run) {
  Cur(c);
  if (run == nullptr) return 0;
  return DrawRun(c, run);
}

int FMTextOutAt(FMContext* c, const FMTextRun* run, const FMPoint* p) {
  FMMoveTo(c, p);
  return FMTextOut(c, run);
}

// ---- bullets ----

int16_t FMBulletWidth(FMContext* c, const char* bullet) {
  Cur(c);
  if (NoBullet(bullet) || !ReadyToMeasure(c)) return 0;
  // In logical units, whereas FMAdvanceBullet returns the same em in device units.
  return static_cast<int16_t>(DistDtoLX(c, c->fonts->widths['M']));
}

int16_t FMAdvanceBullet(FMContext* c, const char* bullet) {
  Cur(c);
  if (NoBullet(bullet) || !ReadyToMeasure(c)) return 0;
  int16_t em = static_cast<int16_t>(c->fonts->widths['M']);
  c->advance = static_cast<int16_t>(c->advance + em);
  return em;
}

int FMDrawBullet(FMContext* c, const char* bullet, uint32_t color) {
  Cur(c);
  // Having no bullet to draw counts as success, and the advance stays put.
  if (NoBullet(bullet)) return 1;
  return DrawBulletAt(c, bullet, color);
}

// ---- face lists ----

const char* FMGetFaceName(FMContext* c, uint16_t n) {
  // Index 0 is the default face that MoveDefaultFirst put at the head. An index past the end gives
  // null.
  FMFace* f = Cur(c)->referenceFaces;
  for (; f != nullptr && n > 0; --n) f = f->next;
  return f != nullptr ? f->name : nullptr;
}

void FMGetGenericFace(FMContext* c, uint8_t pitchAndFamily, char* buffer, uint16_t length) {
  Cur(c);
  if (buffer == nullptr || length == 0) return;
  // The high four bits hold the family. Roman gets the serif face and every other family the sans
  // serif one.
  const char* name = (pitchAndFamily & 0xF0) == FF_ROMAN ? "TimesNewRomanPS" : "Arial MT";
  std::strncpy(buffer, name, length - 1u);
  // strncpy leaves out the NUL when the name is cut: a length of 6 yields "Arial" and this
  // terminator.
  buffer[length - 1] = '\0';
}
