/*
 * Turns a logical font and a device size into a FreeType face at a fixed pixel size, with its
 * metrics, and then supplies widths, glyph bitmaps and kerning from it. RealiseFor scales the size
 * of the DC's font and calls Realise, which looks in the font's own short cache, then in the
 * process-wide one, and builds a new realisation last. Realisations of the same file share one
 * FT_Face but own separate FT_Size objects, so a size must be activated before glyphs are loaded
 * and a transform must be reset after use. Widths, glyphs and kerning pairs are worked out on
 * first demand and kept in the realisation.
 */
#include "font/realize.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <string>

#include "font/charmap.h"

namespace plat::font {

namespace {

// Realised sizes are capped so that a hostile mapping cannot ask for glyph masks of
// gigabytes; text beyond this height is drawn at the cap.
constexpr int kMaxEm = 4096;
// Height 0 asks for the default size: the system font's cell.
constexpr int kDefaultCell = 16;
// The number of sizes one font object holds on to; a ninth pushes out the one used longest ago.
constexpr size_t kCachePerFont = 8;
// Glyphs load with the automatic hinter in monochrome mode: even stems at screen sizes
// for every face, the same on every machine.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_MONO | FT_LOAD_FORCE_AUTOHINT;
// Glyph bitmaps are kept only up to this size; bigger ones are rendered per call,
// so a few huge fonts cannot fill memory with cached bitmaps.
constexpr int kMaxCachedEm = 256;

// Owns the library handle and the open faces by path and index. Realised objects point at these
// faces without owning them. There is no destructor that shuts FreeType down, so realisations
// released at exit can still free their sizes.
struct FtState {
  FT_Library lib = nullptr;
  bool failed = false;
  std::map<std::pair<std::string, int>, FT_Face> faces;
};
FtState& Ft() {
  static FtState s;
  return s;
}

FT_Face OpenFace(const FaceFile& file) {
  FtState& s = Ft();
  if (!s.lib) {
    // A failed start of the library is remembered, so later calls return at once without trying
    // again.
    if (s.failed || FT_Init_FreeType(&s.lib) != 0) {
      s.failed = true;
      s.lib = nullptr;
      return nullptr;
    }
  }
  auto key = std::make_pair(file.path, file.index);
  auto it = s.faces.find(key);
  if (it != s.faces.end())
    return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(s.lib, file.path.c_str(), file.index, &face) != 0)
    face = nullptr;
  // A face that could not be opened is stored as null, so a missing or unreadable file is tried
  // only once.
  s.faces.emplace(key, face);
  return face;
}

int Round(double v) { return static_cast<int>(std::lround(v)); }

// FreeType keeps one active size per face, and another realisation of the same file may have
// switched it since the last call.
void Activate(Realised& r) { FT_Activate_Size(static_cast<FT_Size>(r.size)); }

// The face file for an entry in a style, falling back to the default face and then
// to any installed face of the table when the entry's families are missing.
const FaceEntry* UsableEntry(const FaceEntry& want, bool bold, bool italic, FT_Face& face) {
  face = nullptr;
  // Sets the caller's face as it goes, so on success face belongs to the entry being returned, and
  // when all attempts fail it is null. Trying an entry a second time in the table loop costs
  // little because OpenFace remembers failures.
  auto tryEntry = [&](const FaceEntry& e) {
    const FaceFile& f = FileFor(e, bold, italic);
    if (f.path.empty())
      return false;
    face = OpenFace(f);
    return face != nullptr;
  };
  if (tryEntry(want))
    return &want;
  if (tryEntry(DefaultFace()))
    return &DefaultFace();
  for (const FaceEntry& e : FaceTable())
    if (tryEntry(e))
      return &e;
  return nullptr;
}

// Fills in the metrics and the horizontal and vertical em sizes. The entry must already be set,
// and the sizes must be known before RealiseNew can set them in FreeType.
void Measure(Realised& r, FT_Face face, const LOGFONT& lf, int devHeight, int devWidth) {
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const int upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  r.upem = upem;
  int a = os2 ? os2->usWinAscent : face->ascender;
  // The OS/2 descent counts downward as a positive number while FreeType's descender is negative,
  // hence the change of sign.
  int d = os2 ? os2->usWinDescent : -face->descender;
  // A face without usable heights is split four to one. This also keeps the divisions by a + d
  // below from dividing by zero.
  if (a + d <= 0) {
    a = upem * 4 / 5;
    d = upem / 5;
  }
  const int avgUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;

  // A positive height asks for a cell, a negative one for an em, and faces with one fixed size
  // ignore the request altogether.
  int cell = 0, em = 0;
  if (r.entry->fixedSize) {
    cell = r.entry->fixedCell;
    devWidth = r.entry->fixedWidth;
  } else if (devHeight > 0) {
    cell = devHeight;
  } else if (devHeight < 0) {
    em = -devHeight;
  } else {
    cell = kDefaultCell;
  }
  if (cell > 0) {
    cell = std::min(cell, kMaxEm);
    // With 2048 units per em, an ascent of 2048 and a descent of 512, a cell of 20 gives an em of
    // 20 * 2048 / 2560 = 16 and an ascent of 16.
    em = std::max(1, Round(static_cast<double>(cell) * upem / (a + d)));
    r.ascent = Round(static_cast<double>(a) * cell / (a + d));
    // Taking the remainder instead of rounding the descent makes the two parts add up to exactly
    // the requested cell.
    r.descent = cell - r.ascent;
  } else {
    em = std::min(std::max(em, 1), kMaxEm);
    r.ascent = Round(static_cast<double>(a) * em / upem);
    r.descent = Round(static_cast<double>(d) * em / upem);
  }
  r.yem = em;
  r.height = r.ascent + r.descent;
  r.intLead = std::max(0, r.height - em);
  if (hhea) {
    // The line gap is reduced by what the Windows heights already add over the hhea heights. With
    // a gap of 200, a + d of 2560 and hhea heights of 2000 and -500, 140 units are left.
    const int gap = hhea->Line_Gap - ((a + d) - (hhea->Ascender - hhea->Descender));
    r.extLead = std::max(0, Round(static_cast<double>(gap) * em / upem));
  }
  // A requested width is the average character width, so the horizontal em is chosen to produce
  // it: 8 pixels with an average of 1024 in 2048 units gives 16. Without a width both ems are
  // equal.
  if (devWidth > 0)
    r.xem = std::min(kMaxEm, std::max(1, Round(static_cast<double>(devWidth) * upem / avgUnits)));
  else
    r.xem = em;
  r.aveWidth = devWidth > 0 ? devWidth : Round(static_cast<double>(avgUnits) * r.xem / upem);
  r.maxWidth = Round(static_cast<double>(hhea ? hhea->advance_Width_Max : upem) * r.xem / upem);

  const double ys = static_cast<double>(em) / upem;
  // FreeType gives the underline position as negative below the baseline; here it becomes a
  // positive distance downward of at least one pixel.
  r.ulOffset = std::max(1, Round(-face->underline_position * ys));
  r.ulThick = std::max(1, Round(face->underline_thickness * ys));
  if (r.ulOffset + r.ulThick > r.descent)  // keep the line inside the cell at small sizes
    r.ulOffset = std::max(0, r.descent - r.ulThick);
  if (os2 && os2->yStrikeoutSize > 0) {
    r.soOffset = Round(os2->yStrikeoutPosition * ys);
    r.soThick = std::max(1, Round(os2->yStrikeoutSize * ys));
  } else {
    r.soOffset = r.ascent / 3;
    r.soThick = r.ulThick;
  }
  // Cap height and x-height exist in the OS/2 table only from version 2 on. Otherwise they are
  // estimated from the ascent.
  if (os2 && os2->version >= 2) {
    r.capHeight = Round(os2->sCapHeight * ys);
    r.xHeight = Round(os2->sxHeight * ys);
  } else {
    r.capHeight = Round(r.ascent * 0.7);
    r.xHeight = Round(r.ascent * 0.5);
  }
  r.lcAscent = r.ascent - r.intLead / 2;
  r.lcDescent = r.descent;

  // Weights are reduced to two, with bold from 600 up. RealiseNew and the key in Realise use the
  // same limit, and the three must stay in step.
  r.weight = r.entry->fixedSize ? (r.entry->fixedBold ? FW_BOLD : FW_NORMAL) : (lf.lfWeight >= 600 ? FW_BOLD : FW_NORMAL);
  r.italic = !r.entry->fixedSize && lf.lfItalic;
  r.underline = lf.lfUnderline != 0;
  r.strikeOut = lf.lfStrikeOut != 0;
  r.charSet = r.entry->charSet;
  r.pitchAndFamily = r.entry->pitchAndFamily;
  r.fixedPitch = (r.entry->pitchAndFamily & 0x03) == FIXED_PITCH;
  r.escapement = lf.lfEscapement;
  // The escapement is in tenths of a degree, so 1800 is half a turn.
  const double rad = lf.lfEscapement * 3.14159265358979323846 / 1800.0;
  r.cosA = std::cos(rad);
  r.sinA = std::sin(rad);
  // Right angles exactly, so that vertical and upside-down text sits on whole pixels.
  if (lf.lfEscapement % 900 == 0) {
    static const double kCos[4] = {1.0, 0.0, -1.0, 0.0}, kSin[4] = {0.0, 1.0, 0.0, -1.0};
    // The second remainder handles negative angles: -900 gives -1, then 3, which is a cosine of 0
    // and a sine of -1.
    const int quarter = ((lf.lfEscapement / 900) % 4 + 4) % 4;
    r.cosA = kCos[quarter];
    r.sinA = kSin[quarter];
  }
}

uint32_t IndexFor(FT_Face face, int charSet, uint8_t c) {
  uint32_t u = CharToUnicode(charSet, c);
  // Glyph index 0 means the face lacks the character. Symbol faces get a second try with the raw
  // byte as the character code.
  FT_UInt gi = u ? FT_Get_Char_Index(face, u) : 0;
  if (!gi && charSet == SYMBOL_CHARSET)
    gi = FT_Get_Char_Index(face, c);
  return gi;
}

}  // namespace

// Only the size is released; the face is shared with other realisations and stays open in FtState.
Realised::~Realised() {
  if (size)
    FT_Done_Size(static_cast<FT_Size>(size));
}

namespace {

// Realisations are kept process-wide by what makes them differ: the face entry asked
// for, the style bits, the escapement and the device size. Fonts created anew with the
// same description (a metafile that makes thousands, a document opened again) share
// one realisation instead of each loading its face size anew. The least recently used
// beyond kKept are let go (fonts still holding one keep it alive).
struct RealKey {
  const FaceEntry* want;
  int style;  // bold 1, italic 2, underline 4, strike-out 8
  int escapement, height, width;
  // The comparison gives the map its order. Anything new that changes the outcome of a realisation
  // must become a field here, or fonts that differ in it would share one.
  auto operator<=>(const RealKey&) const = default;
};
constexpr size_t kKept = 128;
// The list holds the order of use and the map finds an entry by key. List iterators stay valid
// when nodes are moved or others removed, which is why the map can store them, but both containers
// must be changed together.
struct RealCache {
  std::list<std::pair<RealKey, std::shared_ptr<Realised>>> lru;  // most recent first
  std::map<RealKey, decltype(lru)::iterator> at;
};
RealCache& Kept() {
  static RealCache c;
  return c;
}

std::shared_ptr<Realised> RealiseNew(const FaceEntry& want, const LOGFONT& lf, int deviceHeight, int deviceWidth) {
  const bool bold = want.fixedSize ? want.fixedBold : lf.lfWeight >= 600;
  const bool italic = !want.fixedSize && lf.lfItalic;
  FT_Face face = nullptr;
  const FaceEntry* entry = UsableEntry(want, bold, italic, face);
  if (!entry)
    return nullptr;
  auto r = std::make_shared<Realised>();
  r->reqHeight = deviceHeight;
  r->reqWidth = deviceWidth;
  // The entry may be a fallback and differ from the one asked for. Charset, pitch and any fixed
  // size are then taken from the fallback.
  r->entry = entry;
  r->file = &FileFor(*entry, bold, italic);
  r->face = face;
  FT_Size size = nullptr;
  if (FT_New_Size(face, &size) != 0)
    return nullptr;
  // Stored before the next steps that can fail, so that the destructor frees the size on an early
  // return.
  r->size = size;
  Measure(*r, face, lf, deviceHeight, deviceWidth);
  // FT_Set_Pixel_Sizes changes whichever size is active, so without this it would resize another
  // realisation of the same face.
  FT_Activate_Size(size);
  if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(r->xem), static_cast<FT_UInt>(r->yem)) != 0)
    return nullptr;
  FT_Set_Transform(face, nullptr, nullptr);
  for (int c = 0; c < 256; ++c)
    r->glyphIndex[c] = IndexFor(face, r->charSet, static_cast<uint8_t>(c));
  // Marks widths as not yet known; natural widths use a negative value for the same purpose.
  r->widths.fill(Realised::kWidthUnknown);
  r->natural.fill(-1);
  return r;
}

}  // namespace

// The result belongs to the font's cache. It is to be used right away and not stored, since later
// calls for other sizes of the same font can push it out.
Realised* Realise(FontObj& f, int deviceHeight, int deviceWidth) {
  for (size_t i = 0; i < f.cache.size(); ++i) {
    if (f.cache[i]->reqHeight == deviceHeight && f.cache[i]->reqWidth == deviceWidth) {
      // A hit moves to the back, which keeps the vector ordered from least to most recently used.
      if (i + 1 != f.cache.size()) {
        auto keep = std::move(f.cache[i]);
        f.cache.erase(f.cache.begin() + static_cast<long>(i));
        f.cache.push_back(std::move(keep));
      }
      return f.cache.back().get();
    }
  }
  const FaceEntry& want = f.entry ? *f.entry : MapFace(f.lf);
  const LOGFONT& lf = f.lf;
  const RealKey key{&want,
                    (lf.lfWeight >= 600 ? 1 : 0) | (lf.lfItalic ? 2 : 0) | (lf.lfUnderline ? 4 : 0) |
                        (lf.lfStrikeOut ? 8 : 0),
                    lf.lfEscapement, deviceHeight, deviceWidth};
  RealCache& kept = Kept();
  std::shared_ptr<Realised> r;
  if (auto it = kept.at.find(key); it != kept.at.end()) {
    // Moves the node to the front without copying it, so the iterator in the map remains right.
    kept.lru.splice(kept.lru.begin(), kept.lru, it->second);
    r = it->second->second;
  } else {
    r = RealiseNew(want, lf, deviceHeight, deviceWidth);
    if (!r)
      return nullptr;
    kept.lru.emplace_front(key, r);
    kept.at[key] = kept.lru.begin();
    if (kept.lru.size() > kKept) {
      // The map entry goes first because its key is read from the list node that is then removed.
      kept.at.erase(kept.lru.back().first);
      kept.lru.pop_back();
    }
  }
  if (f.cache.size() >= kCachePerFont)
    f.cache.erase(f.cache.begin());
  f.cache.push_back(std::move(r));
  return f.cache.back().get();
}

int CharWidth(const Realised& r, uint8_t c) {
  int& w = r.widths[c];
  if (w == Realised::kWidthUnknown) {
    FT_Face face = static_cast<FT_Face>(r.face);
    FT_Activate_Size(static_cast<FT_Size>(r.size));
    // Advances are in 1/64 pixel, and adding 32 before the shift rounds: 480, or 7.5 pixels,
    // becomes 8. The flags are those of RenderGlyph, so the spacing suits the hinted shapes. A
    // glyph that fails to load is remembered with width 0.
    w = FT_Load_Glyph(face, r.glyphIndex[c], kLoadFlags) == 0 ? static_cast<int>((face->glyph->advance.x + 32) >> 6) : 0;
  }
  return w;
}

double NaturalWidth(const Realised& r, uint8_t c) {
  double& w = r.natural[c];
  if (w < 0) {
    FT_Face face = static_cast<FT_Face>(r.face);
    FT_Activate_Size(static_cast<FT_Size>(r.size));
    FT_Fixed adv = 0;
    // The unhinted advance comes in 1/65536 pixel and keeps its fraction. If it is not available,
    // the rounded width stands in.
    w = FT_Get_Advance(face, r.glyphIndex[c], FT_LOAD_NO_HINTING, &adv) == 0 ? adv / 65536.0 : CharWidth(r, c);
  }
  return w;
}

const Glyph& GlyphFor(Realised& r, uint8_t c) {
  Glyph& g = r.glyphs[c];
  // RenderGlyph sets loaded even when it fails, so a broken glyph is stored empty and not rendered
  // again.
  if (!g.loaded)
    g = RenderGlyph(r, c);
  return g;
}

std::shared_ptr<const Glyph> BigGlyph(Realised& r, uint8_t c) {
  // Unused slots hold a null pointer, which must be tested because their character code alone
  // could match.
  for (auto& [ch, g] : r.recentBig)
    if (g && ch == c)
      return g;
  auto g = std::make_shared<const Glyph>(RenderGlyph(r, c));
  // The newer glyph moves to the second slot before the first is overwritten. A caller still
  // holding the one that drops out keeps it alive through its shared pointer.
  r.recentBig[1] = std::move(r.recentBig[0]);
  r.recentBig[0] = {c, g};
  return g;
}

bool CachesGlyphs(const Realised& r) { return r.xem <= kMaxCachedEm && r.yem <= kMaxCachedEm; }

Glyph RenderGlyph(Realised& r, uint8_t c) {
  Glyph g;
  g.loaded = true;
  FT_Face face = static_cast<FT_Face>(r.face);
  Activate(r);
  // Upright text skips the matrix. Otherwise it holds the rotation in 1/65536 units: a quarter
  // turn gives xy = -65536 and yx = 65536 with zeros on the diagonal.
  if (r.sinA != 0.0 || r.cosA != 1.0) {
    FT_Matrix m;
    m.xx = static_cast<FT_Fixed>(std::lround(r.cosA * 65536.0));
    m.xy = static_cast<FT_Fixed>(std::lround(-r.sinA * 65536.0));
    m.yx = static_cast<FT_Fixed>(std::lround(r.sinA * 65536.0));
    m.yy = static_cast<FT_Fixed>(std::lround(r.cosA * 65536.0));
    FT_Set_Transform(face, &m, nullptr);
  }
  const bool ok = FT_Load_Glyph(face, r.glyphIndex[c], kLoadFlags) == 0 &&
                  FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0;
  // Reset before the result is checked, so that a failure cannot leave the rotation on the shared
  // face, where it would also turn the advances read by CharWidth.
  FT_Set_Transform(face, nullptr, nullptr);
  if (!ok)
    return g;
  const FT_Bitmap& bm = face->glyph->bitmap;
  g.left = face->glyph->bitmap_left;
  g.top = face->glyph->bitmap_top;
  g.w = static_cast<int>(bm.width);
  g.h = static_cast<int>(bm.rows);
  g.bits.assign(static_cast<size_t>(g.w) * g.h, 0);
  for (int y = 0; y < g.h; ++y) {
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < g.w; ++x) {
      // Monochrome rows are packed with the leftmost pixel in the highest bit: x = 10 is bit 5 of
      // byte 1. Other formats count as set from half intensity.
      bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) : row[x] >= 128;
      if (on)
        g.bits[static_cast<size_t>(y) * g.w + x] = 255;
    }
  }
  return g;
}

const std::vector<KERNPAIR>& KernPairs(Realised& r) {
  if (r.kernReady)
    return r.kern;
  // Set before the work, so that a face without kerning is also remembered and its empty list
  // returned from then on.
  r.kernReady = true;
  FT_Face face = static_cast<FT_Face>(r.face);
  if (!FT_HAS_KERNING(face))
    return r.kern;
  Activate(r);
  // Key order first + 256 x second: second character outer, first inner.
  for (int second = 32; second < 256; ++second) {
    const uint32_t g2 = r.glyphIndex[second];
    if (!g2)
      continue;
    for (int first = 32; first < 256; ++first) {
      const uint32_t g1 = r.glyphIndex[first];
      if (!g1)
        continue;
      FT_Vector v{};
      if (FT_Get_Kerning(face, g1, g2, FT_KERNING_DEFAULT, &v) != 0)
        continue;
      // Rounded to whole pixels like the advances; pairs that come to zero are left out, since
      // they would move nothing.
      const int amount = static_cast<int>((v.x + 32) >> 6);
      if (amount != 0)
        r.kern.push_back(KERNPAIR{static_cast<BYTE>(first), static_cast<BYTE>(second), static_cast<int16_t>(amount)});
    }
  }
  return r.kern;
}

// Scaling the magnitude and restoring the sign makes a length and its negative round to the same
// size.
int DevX(const gdi::DC& dc, int logical) {
  const int v = gdi::ScaleLengthX(dc, std::abs(logical));
  return logical < 0 ? -v : v;
}
int DevY(const gdi::DC& dc, int logical) {
  const int v = gdi::ScaleLengthY(dc, std::abs(logical));
  return logical < 0 ? -v : v;
}
int LogX(const gdi::DC& dc, int device) {
  const int vex = std::abs(dc.st.vex), wex = std::abs(dc.st.wex);
  // With a viewport extent of zero there is no ratio to divide by, so the length passes unchanged.
  // Otherwise a window extent of 2 to a viewport extent of 1 turns 8 pixels into 16 units.
  if (vex == 0)
    return device;
  return gdi::MulDivRound(device, wex, vex);
}
int LogY(const gdi::DC& dc, int device) {
  const int v = gdi::UnscaleLengthY(dc, std::abs(device));
  return device < 0 ? -v : v;
}

Realised* RealiseFor(gdi::DC& dc) {
  FontObj* f = LookupFont(dc.st.font);
  // A DC whose font handle does not lead to a font is drawn with the system font.
  if (!f)
    f = LookupFont(StockFont(SYSTEM_FONT));
  if (!f)
    return nullptr;
  int h = 0;
  if (f->lf.lfHeight != 0) {
    h = DevY(dc, f->lf.lfHeight);
    // The sign is kept because it tells cell from em height. A result of 0 would be taken as a
    // request for the default 16-pixel cell, making the tiniest text large.
    if (h == 0)
      h = f->lf.lfHeight < 0 ? -1 : 1;  // tiny sizes still render
  }
  // The width counts by magnitude and is at least 1 when one was given, since 0 tells Measure to
  // use the face's natural proportions.
  int w = f->lf.lfWidth ? std::max(1, DevX(dc, std::abs(static_cast<int>(f->lf.lfWidth)))) : 0;
  return Realise(*f, h, w);
}

}  // namespace plat::font
