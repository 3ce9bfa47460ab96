// Realised fonts: a logical font made concrete for one device size through FreeType.
// Everything here is in device pixels; the callers convert to the DC's logical units.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "font/facemap.h"
#include "gdi/dc.h"
#include "win/font.h"

namespace plat::font {

struct Glyph {
  bool loaded = false;
  int left = 0, top = 0;  // bitmap corner relative to the pen position (top: rows above it)
  int w = 0, h = 0;
  std::vector<uint8_t> bits;  // w * h bytes, 255 inside
};

struct Realised {
  ~Realised();
  int reqHeight = 0, reqWidth = 0;  // the device request this answers (height signed as in LOGFONT)
  const FaceEntry* entry = nullptr;
  const FaceFile* file = nullptr;   // the face file loaded (printer sheets name it)
  void* face = nullptr;             // FT_Face (shared by every realisation of the file)
  void* size = nullptr;             // FT_Size of this realisation
  int xem = 0, yem = 0;
  // Text metrics (device pixels).
  int height = 0, ascent = 0, descent = 0, intLead = 0, extLead = 0, aveWidth = 0, maxWidth = 0;
  int weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false, fixedPitch = false;
  int charSet = ANSI_CHARSET;
  uint8_t pitchAndFamily = 0;
  int ulOffset = 0, ulThick = 1;  // below the baseline
  int soOffset = 0, soThick = 1;  // above the baseline
  int capHeight = 0, xHeight = 0, lcAscent = 0, lcDescent = 0;
  int upem = 2048;
  // Escapement of the logical font (tenths of a degree) and its direction.
  int escapement = 0;
  double cosA = 1.0, sinA = 0.0;
  std::array<uint32_t, 256> glyphIndex{};
  // Advance widths, read from the face the first time each character is measured
  // (kWidthUnknown until then); CharWidth answers them.
  static constexpr int kWidthUnknown = INT32_MIN;
  mutable std::array<int, 256> widths{};
  mutable std::array<double, 256> natural{};  // NaturalWidth, -1 until asked
  std::array<Glyph, 256> glyphs;
  // Glyphs too big to cache all: the last two rendered, so repeated text does not render them anew.
  std::array<std::pair<int, std::shared_ptr<const Glyph>>, 2> recentBig{};
  bool kernReady = false;
  std::vector<KERNPAIR> kern;  // sorted by first + 256 x second
};

// A logical font object (HandleKind::Font).
struct FontObj : gdi::GdiObject {
  LOGFONT lf{};
  const FaceEntry* entry = nullptr;
  // Realisations this font used, most recent last; they are shared with every other
  // font of the same face, style and size (see Realise).
  std::vector<std::shared_ptr<Realised>> cache;
};

FontObj* LookupFont(HFONT font);
HFONT StockFont(int index);

// The selected font of the DC realised at the DC's mapping (the system font when
// none is selected); null when no face file can be loaded.
Realised* RealiseFor(gdi::DC& dc);
Realised* Realise(FontObj& f, int deviceHeight, int deviceWidth);

// A character's advance width in device pixels.
int CharWidth(const Realised& r, uint8_t c);
// A character's advance as the face's outlines have it, without hinting (pixels).
double NaturalWidth(const Realised& r, uint8_t c);

// A glyph's bitmap: cached for sizes up to a limit (CachesGlyphs), else rendered anew.
const Glyph& GlyphFor(Realised& r, uint8_t c);
Glyph RenderGlyph(Realised& r, uint8_t c);
// A glyph of a size that is not cached, kept among the last two rendered.
std::shared_ptr<const Glyph> BigGlyph(Realised& r, uint8_t c);
bool CachesGlyphs(const Realised& r);
const std::vector<KERNPAIR>& KernPairs(Realised& r);

// Device and logical lengths of a DC (absolute values, the period's rounding).
int DevX(const gdi::DC& dc, int logical);
int DevY(const gdi::DC& dc, int logical);
int LogX(const gdi::DC& dc, int device);
int LogY(const gdi::DC& dc, int device);

}  // namespace plat::font
