// Logical font objects, the stock fonts, metrics, measuring, kerning, the font
// escapes and enumeration.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "font/text_internal.h"
#include "win/font.h"
#include "win/gdi.h"

namespace plat::font {

namespace {

// One slot for each stock index, addressed directly by the index, so the array runs to the highest
// one. A zero handle means the font has not been made yet.
struct StockState {
  HFONT fonts[SYSTEM_FIXED_FONT + 1] = {};
};
// The table is built on first use, so a stock font can be asked for even while other static
// objects are still being constructed.
StockState& Stock() {
  static StockState s;
  return s;
}

// Clears the whole field before copying, so the bytes after the name are zero and the last one
// terminates it. A longer name is cut to LF_FACESIZE - 1 characters and a null source gives an
// empty name. The source must not be the destination itself, since the clearing comes first.
void CopyFace(char* dst, const char* src) {
  std::memset(dst, 0, LF_FACESIZE);
  if (!src)
    return;
  for (int i = 0; i < LF_FACESIZE - 1 && src[i]; ++i)
    dst[i] = src[i];
}

// Every font made in this file's create calls and hooks passes through here. The face is mapped
// once, at creation, and the entry is kept in the object so that Realise need not map the name
// again. The handle table takes ownership of the object.
HFONT AddFont(const LOGFONT& lf, bool stock) {
  auto f = std::make_unique<FontObj>();
  f->lf = lf;
  // A caller's LOGFONT may fill the name field without a terminator. It has to be closed before
  // MapFace reads it, and this is done on the copy, not on the caller's record.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  f->entry = &MapFace(f->lf);
  f->stock = stock;
  return gdi::Objects().Add(HandleKind::Font, std::move(f));
}

// Sizes arrive as int but the record holds 16 bits, so larger values wrap: a height of 70000 is
// stored as 4464. The fields not passed in stay zero, and CreateFont fills those in afterwards.
LOGFONT MakeLogFont(int height, int width, int weight, BYTE charSet, BYTE pitch, const char* face) {
  LOGFONT lf{};
  lf.lfHeight = static_cast<int16_t>(height);
  lf.lfWidth = static_cast<int16_t>(width);
  lf.lfWeight = static_cast<int16_t>(weight);
  lf.lfCharSet = charSet;
  lf.lfPitchAndFamily = pitch;
  CopyFace(lf.lfFaceName, face);
  return lf;
}

// The DC and its realised font for a query; null when either is missing.
Realised* QueryFont(HDC hdc, gdi::DC*& dc) {
  // The DC is handed back through the reference because callers need it for unit conversion. It
  // can be non-null although the result is null, when the DC exists but no face could be realised,
  // so callers test the returned pointer.
  dc = gdi::LookupDC(hdc);
  if (!dc)
    return nullptr;
  return RealiseFor(*dc);
}

// The result is used as a divisor in ExtendedMetrics, so a device that reports zero or less is
// treated as 96 dots per inch.
int DeviceDpiY(HDC hdc) {
  int dpi = GetDeviceCaps(hdc, LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

// ---- The hooks the rest of GDI calls ----

int HookGetObject(HFONT font, int size, void* out) {
  FontObj* f = LookupFont(font);
  return f ? gdi::CopyRecord(f->lf, size, out) : 0;
}

// The 50-byte little-endian LOGFONT of metafile records.
bool HookLogFontRecord(HFONT font, uint8_t out[50]) {
  FontObj* f = LookupFont(font);
  if (!f || !out)
    return false;
  const LOGFONT& lf = f->lf;
  // Layout of the record: five words at bytes 0 to 9, eight single bytes at 10 to 17, then the
  // 32-byte face name at 18 to 49.
  const int16_t words[5] = {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight};
  for (int i = 0; i < 5; ++i) {
    // Going through uint16_t keeps the sign bits out of the shift. A height of -16 is 0xFFF0 and
    // is written as F0 then FF.
    out[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(words[i]) & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(words[i]) >> 8);
  }
  const BYTE bytes[8] = {lf.lfItalic,        lf.lfUnderline,     lf.lfStrikeOut, lf.lfCharSet,
                         lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,   lf.lfPitchAndFamily};
  std::memcpy(out + 10, bytes, 8);
  // The name field is cleared first and copied only up to its terminator, so whatever lies behind
  // the terminator in the LOGFONT does not reach the metafile.
  std::memset(out + 18, 0, LF_FACESIZE);
  for (int i = 0; i < LF_FACESIZE - 1 && lf.lfFaceName[i]; ++i)
    out[18 + i] = static_cast<uint8_t>(lf.lfFaceName[i]);
  return true;
}

// A font from a metafile's LOGFONT bytes: the numbers must be whole; the face name
// may be short or unterminated and ends at the record's end.
HFONT HookCreateFromRecord(const uint8_t* bytes, size_t n) {
  // Bytes 0 to 17 hold the numbers, so 18 is the least that can be read. A record of exactly 18
  // bytes is accepted and has an empty face name.
  if (!bytes || n < 18)
    return 0;
  LOGFONT lf{};
  // Assembling the word from single bytes works for unaligned records and any host byte order. F0
  // FF gives 0xFFF0, which the cast turns back into -16.
  auto word = [&](int i) { return static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
  lf.lfHeight = word(0);
  lf.lfWidth = word(1);
  lf.lfEscapement = word(2);
  lf.lfOrientation = word(3);
  lf.lfWeight = word(4);
  lf.lfItalic = bytes[10];
  lf.lfUnderline = bytes[11];
  lf.lfStrikeOut = bytes[12];
  lf.lfCharSet = bytes[13];
  lf.lfOutPrecision = bytes[14];
  lf.lfClipPrecision = bytes[15];
  lf.lfQuality = bytes[16];
  lf.lfPitchAndFamily = bytes[17];
  // One byte of the field is held back for the terminator that the zeroed record already contains:
  // a full 50-byte record has 32 name bytes, of which at most 31 are taken.
  const size_t faceBytes = std::min<size_t>(n - 18, LF_FACESIZE - 1);
  for (size_t i = 0; i < faceBytes && bytes[18 + i]; ++i)
    lf.lfFaceName[i] = static_cast<char>(bytes[18 + i]);
  return AddFont(lf, false);
}

BOOL HookTextOut(HDC dc, int x, int y, const char* text, int count) { return TextOut(dc, x, y, text, count); }
BOOL HookExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rc, const char* text, int count, const int* dx) {
  // ExtTextOut takes an unsigned count, so -1 would turn into over four billion characters if it
  // were passed on.
  if (count < 0)
    return FALSE;
  return ExtTextOut(dc, x, y, options, rc, text, static_cast<UINT>(count), dx);
}

// Answers GETEXTENDEDTEXTMETRICS. The record is built in full from the realised font, in device
// pixels, and then only the wanted leading bytes are copied, so a caller that asks for 10 gets the
// first 10 and a return value of 10.
int ExtendedMetrics(HDC hdc, int inSize, const void* in, void* out) {
  gdi::DC* dc = nullptr;
  Realised* r = QueryFont(hdc, dc);
  if (!r || !out)
    return 0;
  // The input is the number of bytes wanted; without it the whole record.
  int want = static_cast<int>(sizeof(EXTTEXTMETRIC));
  if (in && inSize >= 2) {
    uint16_t w = 0;
    std::memcpy(&w, in, 2);
    want = std::min<int>(want, w);
  }
  if (want <= 0)
    return 0;
  EXTTEXTMETRIC e{};
  e.etmSize = static_cast<int16_t>(sizeof(EXTTEXTMETRIC));
  // The size is in twentieths of a point, 1440 to the inch: an em of 16 pixels at 96 dpi gives 16
  // * 1440 / 96 = 240, which is 12 points. The cap keeps large ems from wrapping in the 16-bit
  // field.
  e.etmPointSize = static_cast<int16_t>(std::min(32767L, std::lround(r->yem * 1440.0 / DeviceDpiY(hdc))));
  e.etmOrientation = 0;
  e.etmMasterHeight = static_cast<int16_t>(r->yem);
  e.etmMinScale = 1;
  e.etmMaxScale = 32767;
  e.etmMasterUnits = static_cast<int16_t>(r->yem);
  e.etmCapHeight = static_cast<int16_t>(r->capHeight);
  e.etmXHeight = static_cast<int16_t>(r->xHeight);
  e.etmLowerCaseAscent = static_cast<int16_t>(r->lcAscent);
  e.etmLowerCaseDescent = static_cast<int16_t>(r->lcDescent);
  e.etmSlant = static_cast<int16_t>(r->italic ? -120 : 0);
  // Offsets upward are negative and downward positive. Integer division cuts toward zero, so a cap
  // height of 11 raises superscripts by 5.
  e.etmSuperScript = static_cast<int16_t>(-r->capHeight / 2);
  e.etmSubScript = static_cast<int16_t>(r->descent / 2);
  e.etmSuperScriptSize = static_cast<int16_t>(r->yem * 2 / 3);
  e.etmSubScriptSize = static_cast<int16_t>(r->yem * 2 / 3);
  e.etmUnderlineOffset = static_cast<int16_t>(r->ulOffset);
  e.etmUnderlineWidth = static_cast<int16_t>(r->ulThick);
  e.etmDoubleUpperUnderlineOffset = static_cast<int16_t>(r->ulOffset);
  e.etmDoubleLowerUnderlineOffset = static_cast<int16_t>(r->ulOffset + 2 * r->ulThick);
  e.etmDoubleUpperUnderlineWidth = static_cast<int16_t>(r->ulThick);
  e.etmDoubleLowerUnderlineWidth = static_cast<int16_t>(r->ulThick);
  e.etmStrikeOutOffset = static_cast<int16_t>(r->soOffset);
  e.etmStrikeOutWidth = static_cast<int16_t>(r->soThick);
  // Asking for the count builds the pair table if it does not exist yet. The limit is the same as
  // in GETPAIRKERNTABLE, so that a buffer sized from this field fits what that escape writes.
  e.etmKernPairs = static_cast<WORD>(std::min<size_t>(KernPairs(*r).size(), 0xFFFF));
  e.etmKernTracks = 0;
  std::memcpy(out, &e, static_cast<size_t>(want));
  return want;
}

// Dispatches the three font escapes and the query for their support. An unknown escape gives 0,
// which is also the result for a missing font or buffer.
int HookEscape(HDC hdc, int escape, int inSize, const void* in, void* out) {
  switch (escape) {
  case QUERYESCSUPPORT: {
    if (!in || inSize < 2)
      return 0;
    uint16_t which = 0;
    std::memcpy(&which, in, 2);
    // Track kerning is reported as supported although its table is empty, in line with the
    // etmKernTracks of 0 in the metrics.
    return which == GETEXTENDEDTEXTMETRICS || which == GETPAIRKERNTABLE || which == GETTRACKKERNTABLE ? 1 : 0;
  }
  case GETEXTENDEDTEXTMETRICS:
    return ExtendedMetrics(hdc, inSize, in, out);
  case GETPAIRKERNTABLE: {
    // The caller sized its buffer from the pair count of GETEXTENDEDTEXTMETRICS for
    // the same font; exactly that many pairs are written.
    gdi::DC* dc = nullptr;
    Realised* r = QueryFont(hdc, dc);
    if (!r || !out)
      return 0;
    const std::vector<KERNPAIR>& pairs = KernPairs(*r);
    const size_t n = std::min<size_t>(pairs.size(), 0xFFFF);
    // An empty vector may have a null data pointer, which memcpy must not be given. The amounts go
    // out in device pixels, while GetKerningPairs converts them to logical units.
    if (n)
      std::memcpy(out, pairs.data(), n * sizeof(KERNPAIR));
    return static_cast<int>(n);
  }
  case GETTRACKKERNTABLE:
    return 0;  // no face has track kerning
  default:
    return 0;
  }
}

// The constructor hands the rest of GDI the entry points of this file. It passes function
// addresses only and creates no font, so it needs nothing else to be initialised first.
struct HookRegistration {
  HookRegistration() {
    gdi::FontHooks h;
    h.getObject = HookGetObject;
    h.logFontRecord = HookLogFontRecord;
    h.createFromRecord = HookCreateFromRecord;
    h.textOut = HookTextOut;
    h.extTextOut = HookExtTextOut;
    h.stockFont = StockFont;
    h.escape = HookEscape;
    gdi::RegisterFontHooks(h);
  }
};
// Exists for the side effect of its constructor, which runs during static initialisation, before
// main.
const HookRegistration kRegistered;

}  // namespace

FontObj* LookupFont(HFONT font) { return gdi::Lookup<FontObj>(font, HandleKind::Font); }

HFONT StockFont(int index) {
  // The stock font indices form one run except for DEFAULT_PALETTE, which lies among them but
  // names a palette.
  if (index < OEM_FIXED_FONT || index > SYSTEM_FIXED_FONT || index == DEFAULT_PALETTE)
    return 0;
  StockState& s = Stock();
  // The stored handle is looked up again before it is returned. If it no longer leads to a font, a
  // new one is made and takes its slot.
  if (s.fonts[index] && LookupFont(s.fonts[index]))
    return s.fonts[index];
  LOGFONT lf{};
  switch (index) {
  // The heights are positive and so mean the whole character cell, not the em. 0x31 is fixed pitch
  // with the modern family, 0x22 variable pitch with the swiss family.
  case OEM_FIXED_FONT: lf = MakeLogFont(12, 8, FW_NORMAL, OEM_CHARSET, 0x31, "Terminal"); break;
  case ANSI_FIXED_FONT: lf = MakeLogFont(13, 0, FW_NORMAL, ANSI_CHARSET, 0x31, "Courier"); break;
  case ANSI_VAR_FONT: lf = MakeLogFont(13, 0, FW_NORMAL, ANSI_CHARSET, 0x22, "Helv"); break;
  case SYSTEM_FIXED_FONT: lf = MakeLogFont(16, 8, FW_BOLD, ANSI_CHARSET, 0x31, "Courier"); break;
  default: lf = MakeLogFont(16, 8, FW_BOLD, ANSI_CHARSET, 0x22, "System"); break;  // SYSTEM_FONT, DEVICE_DEFAULT_FONT
  }
  s.fonts[index] = AddFont(lf, true);
  return s.fonts[index];
}

// Turns the pixel metrics of a realised font into the DC's logical units. hdc and dc must stand
// for the same device context: dc supplies the mapping and hdc the resolution.
void FillTextMetric(const gdi::DC& dc, HDC hdc, const Realised& r, TEXTMETRIC& tm) {
  tm = TEXTMETRIC{};
  tm.tmAscent = static_cast<int16_t>(LogY(dc, r.ascent));
  tm.tmDescent = static_cast<int16_t>(LogY(dc, r.descent));
  // The height is summed from the converted parts, not converted by itself, because separate
  // rounding could make it differ by one from ascent plus descent. MeasureText adds the same two
  // values, so both report the same line height.
  tm.tmHeight = static_cast<int16_t>(tm.tmAscent + tm.tmDescent);
  tm.tmInternalLeading = static_cast<int16_t>(std::min<int>(LogY(dc, r.intLead), tm.tmHeight));
  tm.tmExternalLeading = static_cast<int16_t>(LogY(dc, r.extLead));
  tm.tmAveCharWidth = static_cast<int16_t>(LogX(dc, r.aveWidth));
  tm.tmMaxCharWidth = static_cast<int16_t>(LogX(dc, r.maxWidth));
  tm.tmWeight = static_cast<int16_t>(r.weight);
  tm.tmItalic = r.italic ? 1 : 0;
  tm.tmUnderlined = r.underline ? 1 : 0;
  tm.tmStruckOut = r.strikeOut ? 1 : 0;
  tm.tmFirstChar = 32;
  tm.tmLastChar = 255;
  tm.tmDefaultChar = 32;
  tm.tmBreakChar = 32;
  // TMPF_FIXED_PITCH works backwards: a set bit means variable pitch. The low four bits are
  // replaced and the family is kept, so a variable-pitch 0x22 becomes 0x21.
  tm.tmPitchAndFamily = static_cast<BYTE>((r.pitchAndFamily & 0xF0) | (r.fixedPitch ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = static_cast<BYTE>(r.charSet);
  tm.tmOverhang = 0;
  const int dpi = DeviceDpiY(hdc);
  tm.tmDigitizedAspectX = static_cast<int16_t>(dpi);
  tm.tmDigitizedAspectY = static_cast<int16_t>(dpi);
}

namespace {
constexpr int64_t kFar = int64_t{1} << 28;
}  // namespace

// Computes where each character starts, in device pixels from the start of the run, and the total
// advance. With dx the caller's spacing rules alone and the text is not even read; without it the
// widths, the character extra and the justification add up.
RunLayout LayoutRun(const gdi::DC& dc, const Realised& r, const uint8_t* text, int count, const int* dx) {
  // Positions stay within +-2^28 pixels, far outside any raster, so that absurd
  // extras or widths under a huge scale cannot overflow the arithmetic that follows.
  auto clampFar = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kFar, kFar)); };
  RunLayout out;
  // A negative count gives no positions, and since the loops do not run either, the width is 0.
  out.x.resize(static_cast<size_t>(std::max(count, 0)));
  if (dx) {
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
      // The logical sum is converted, not the single steps, so rounding does not build up: four
      // steps of 1 at half scale end at 2 pixels. Clamping before the conversion protects the cast
      // to int, and clamping after it catches a scale that enlarges.
      out.x[i] = clampFar(DevX(dc, static_cast<int>(std::clamp<int64_t>(sum, -kFar, kFar))));
      sum += dx[i];
    }
    out.width = clampFar(DevX(dc, static_cast<int>(std::clamp<int64_t>(sum, -kFar, kFar))));
    return out;
  }
  const int64_t extra = DevX(dc, dc.st.charExtra);
  int64_t breaks = 0, breakExtra = 0, breakRem = 0;
  // The justification space is converted as a whole and then shared out in whole pixels. With 10
  // pixels over 3 breaks each space gets 3 and the remainder of 1 goes to the first, giving 4, 3
  // and 3. A total of -10 gives -4, -3 and -3.
  if (dc.st.breakCount > 0 && dc.st.breakExtra != 0) {
    const int64_t total = DevX(dc, dc.st.breakExtra);
    breakExtra = total / dc.st.breakCount;
    breakRem = total % dc.st.breakCount;
  }
  int64_t x = 0;
  for (int i = 0; i < count; ++i) {
    out.x[i] = clampFar(x);
    x += CharWidth(r, text[i]) + extra;
    // Spaces beyond breakCount still receive breakExtra, but no part of the remainder. Testing the
    // remainder too matters when there are fewer pixels than breaks and breakExtra is 0.
    if (text[i] == 32 && (breakExtra || breakRem)) {
      x += breakExtra + (breaks < (breakRem < 0 ? -breakRem : breakRem) ? (breakRem > 0 ? 1 : -1) : 0);
      ++breaks;
    }
    x = std::clamp<int64_t>(x, -kFar, kFar);
  }
  out.width = clampFar(x);
  return out;
}

}  // namespace plat::font

using namespace plat;
using namespace plat::font;

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                 BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                 BYTE pitchAndFamily, LPCSTR face) {
  LOGFONT lf = MakeLogFont(height, width, weight, charSet, pitchAndFamily, face);
  lf.lfEscapement = static_cast<int16_t>(escapement);
  lf.lfOrientation = static_cast<int16_t>(orientation);
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeOut;
  lf.lfOutPrecision = outPrecision;
  lf.lfClipPrecision = clipPrecision;
  lf.lfQuality = quality;
  return AddFont(lf, false);
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf)
    return 0;
  // The record is copied on the way in, so the caller may change or free it afterwards.
  return AddFont(*lf, false);
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
  // A metafile DC is refused before any font is realised for it.
  if (!tm || gdi::IsMetaFileDC(hdc))
    return FALSE;
  gdi::DC* dc = nullptr;
  Realised* r = QueryFont(hdc, dc);
  if (!r)
    return FALSE;
  FillTextMetric(*dc, hdc, *r, *tm);
  return TRUE;
}

int GetTextFace(HDC hdc, int count, LPSTR face) {
  gdi::DC* dc = nullptr;
  Realised* r = QueryFont(hdc, dc);
  if (!r || !face || count <= 0)
    return 0;
  // This is the name of the face really in use after mapping and fallback, which may differ from
  // the one in the LOGFONT.
  const char* name = r->entry->name;
  int n = 0;
  // count includes the terminator: with a count of 5, "Courier" is returned as "Cour" and the
  // result is 4.
  for (; n < count - 1 && name[n]; ++n)
    face[n] = name[n];
  face[n] = 0;
  return n;
}

BOOL plat::font::MeasureText(HDC hdc, LPCSTR text, int count, SIZE* size) {
  gdi::DC* dc = nullptr;
  Realised* r = QueryFont(hdc, dc);
  // An empty run may come with a null text pointer. It succeeds with width 0 and the normal line
  // height.
  if (!r || !size || count < 0 || (count > 0 && !text))
    return FALSE;
  RunLayout l = LayoutRun(*dc, *r, reinterpret_cast<const uint8_t*>(text), count, nullptr);
  // Negative extras can pull the total below zero and a large run can exceed 16 bits, so the width
  // is held between 0 and 32767.
  size->cx = static_cast<int16_t>(std::clamp(LogX(*dc, std::max(l.width, 0)), 0, 32767));
  size->cy = static_cast<int16_t>(LogY(*dc, r->ascent) + LogY(*dc, r->descent));
  return TRUE;
}

// Packs the width into the low word and the height into the high word: 80 by 16 becomes
// 0x00100050. Failure gives 0.
DWORD GetTextExtent(HDC hdc, LPCSTR text, int count) {
  SIZE s{};
  if (!MeasureText(hdc, text, count, &s))
    return 0;
  return MAKELONG(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy));
}

BOOL GetCharWidth(HDC hdc, UINT first, UINT last, int* widths) {
  gdi::DC* dc = nullptr;
  Realised* r = QueryFont(hdc, dc);
  // The table covers 256 codes, so last may be at most 255, and widths must have room for last -
  // first + 1 values.
  if (!r || !widths || first > last || last > 255)
    return FALSE;
  // Widths are converted one by one and leave out the character extra, so under a scaled mapping
  // their sum can differ from what MeasureText gives for the same text.
  for (UINT c = first; c <= last; ++c)
    widths[c - first] = LogX(*dc, CharWidth(*r, static_cast<uint8_t>(c)));
  return TRUE;
}

int GetKerningPairs(HDC hdc, int count, KERNINGPAIR* pairs) {
  gdi::DC* dc = nullptr;
  Realised* r = QueryFont(hdc, dc);
  if (!r)
    return 0;
  const std::vector<KERNPAIR>& all = KernPairs(*r);
  // Without a buffer the call only tells how many pairs there are, so that the caller can allocate
  // and call again.
  if (!pairs)
    return static_cast<int>(all.size());
  const int n = std::min<int>(std::max(count, 0), static_cast<int>(all.size()));
  for (int i = 0; i < n; ++i) {
    pairs[i].wFirst = all[i].first;
    pairs[i].wSecond = all[i].second;
    // The magnitude is converted and the sign put back, so that tightening and loosening by the
    // same amount round alike.
    pairs[i].iKernAmount = all[i].amount < 0 ? -LogX(*dc, -all[i].amount) : LogX(*dc, all[i].amount);
  }
  return n;
}

// ---- Enumeration ----

namespace {

struct Style {
  bool bold, italic;
};
// The plain style must stay first: Enumerate stops at the first bold or italic entry for faces
// with one fixed size.
constexpr Style kStyles[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// One callback: the face realised at its enumeration size (16 pixels of character
// height; the bitmap-style faces at their one size) on this DC.
int Report(HDC hdc, gdi::DC& dc, const FaceEntry& e, Style st, FONTENUMPROC proc, LPARAM data) {
  LOGFONT lf{};
  lf.lfHeight = static_cast<int16_t>(-16);
  lf.lfWeight = static_cast<int16_t>(st.bold ? FW_BOLD : FW_NORMAL);
  lf.lfItalic = st.italic ? 1 : 0;
  lf.lfCharSet = e.charSet;
  lf.lfPitchAndFamily = e.pitchAndFamily;
  CopyFace(lf.lfFaceName, e.name);
  // Enumeration realisations are kept: menus enumerate often and the faces are few.
  static std::map<std::pair<const FaceEntry*, int>, std::unique_ptr<FontObj>> kept;
  // The key uses the address of the table entry together with bold as 1 and italic as 2, so the
  // entries must stay where they are in memory.
  auto& f = kept[{&e, (st.bold ? 1 : 0) | (st.italic ? 2 : 0)}];
  if (!f) {
    f = std::make_unique<FontObj>();
    f->lf = lf;
    f->entry = &e;
  }
  // The size is passed in pixels without going through the DC's mapping, so one realisation serves
  // all DCs. Only the metrics below are converted for this one.
  Realised* r = Realise(*f, -16, 0);
  NEWTEXTMETRIC tm{};
  if (r) {
    FillTextMetric(dc, hdc, *r, tm);
    // The callback receives the resulting cell height, which is positive, in place of the -16 that
    // was asked for. If realisation fails it still runs, with the requested values and zeroed
    // metrics.
    lf.lfHeight = tm.tmHeight;
    lf.lfWidth = tm.tmAveCharWidth;
    lf.lfWeight = static_cast<int16_t>(r->weight);
    lf.lfItalic = r->italic ? 1 : 0;
    tm.ntmSizeEM = static_cast<UINT>(r->upem);
    // Pixels are turned back into font design units: a cell of 19 pixels at an em of 16 with 2048
    // units gives 19 * 2048 / 16 = 2432.
    tm.ntmCellHeight = static_cast<UINT>(r->height > 0 ? static_cast<long>(r->height) * r->upem / std::max(r->yem, 1) : 0);
    tm.ntmAvgWidth = static_cast<UINT>(static_cast<long>(r->aveWidth) * r->upem / std::max(r->xem, 1));
    tm.ntmFlags = (r->weight >= FW_BOLD ? NTM_BOLD : 0) | (r->italic ? NTM_ITALIC : 0);
    if (!tm.ntmFlags)
      tm.ntmFlags = NTM_REGULAR;
  }
  lf.lfOutPrecision = e.fontType == RASTER_FONTTYPE ? OUT_CHARACTER_PRECIS : OUT_STROKE_PRECIS;
  lf.lfClipPrecision = CLIP_STROKE_PRECIS;
  lf.lfQuality = DRAFT_QUALITY;
  return proc(&lf, &tm, e.fontType, data);
}

int Enumerate(HDC hdc, LPCSTR face, FONTENUMPROC proc, LPARAM data) {
  gdi::DC* dc = gdi::LookupDC(hdc);
  if (!dc || !proc)
    return 0;
  // Starts at 1 so that an enumeration without any match still counts as completed. Zero is left
  // for a bad DC, a missing callback, or a callback that asks to stop.
  int last = 1;
  // Without a name the listed faces are reported once each in the plain style; with a name that
  // one face is reported in its styles.
  if (!face) {
    for (const FaceEntry& e : FaceTable()) {
      if (e.charSet == OEM_CHARSET || !Installed(e))
        continue;
      last = Report(hdc, *dc, e, Style{false, false}, proc, data);
      if (last == 0)
        return 0;
    }
    return last;
  }
  const FaceEntry* e = FindFace(face);
  if (!e || e->charSet == OEM_CHARSET || !Installed(*e))
    return 1;
  for (const Style& st : kStyles) {
    if (e->fixedSize && (st.bold || st.italic))
      break;  // one style: the bitmap-style faces come in one size and weight
    last = Report(hdc, *dc, *e, st, proc, data);
    if (last == 0)
      return 0;
  }
  return last;
}

}  // namespace

int EnumFonts(HDC dc, LPCSTR face, FONTENUMPROC proc, LPARAM data) { return Enumerate(dc, face, proc, data); }

int EnumFontFamilies(HDC dc, LPCSTR family, FONTENUMPROC proc, LPARAM data) {
  return Enumerate(dc, family, proc, data);
}
