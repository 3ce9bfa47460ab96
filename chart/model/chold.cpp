// The older formats' style numbers as chart attributes: fixed tables, and the
// old colours matched to the presentation's palette.
#include "chart/model/chold.h"

#include "graphics/sysutils.h"

namespace {
// Turns old style numbers into current ones by table lookup, bringing each number into its table's
// range first; colours take a second step, a nearest match in the caller's palette.
constexpr COLORREF kOldColours[13] = {RGB(0, 0, 0),      RGB(0, 0, 0),      RGB(0, 0, 160),  RGB(0, 160, 0),
                                      RGB(221, 0, 0),    RGB(255, 114, 15), RGB(122, 20, 12), RGB(122, 12, 193),
                                      RGB(12, 242, 255), RGB(255, 221, 12), RGB(170, 12, 114), RGB(0, 0, 0),
                                      RGB(255, 255, 255)};
constexpr int8_t kLineStyles[10] = {0, 7, 2, 1, 5, 6, 3, 7, 8, 7};
constexpr int8_t kPatterns[17] = {7, 16, 9, 11, 12, 10, 13, 14, 15, 16, 1, 2, 3, 5, 6, 7, 15};
constexpr int8_t kMarkers[10] = {15, 6, 10, 4, 3, 0, 9, 5, 8, 7};
}  // namespace

// Old number 4 looks for the entry nearest to RGB(221, 0, 0). Without a palette the answer is
// index 0.
int ChMapOldColor(const COLORREF* palette, uint16_t count, uint32_t old) {
  const COLORREF rgb = old <= 12 ? kOldColours[old] : RGB(0, 0, 0);
  if (palette == nullptr || count == 0) return 0;
  return SysNearestColorIndex(reinterpret_cast<const uint32_t*>(palette), count, rgb);
}

// Negative numbers read as 0, so -3 gives 0, while 12 reads as 9 and gives 7.
int ChMapOldLineStyle(int n) { return kLineStyles[n < 0 ? 0 : n > 9 ? 9 : n]; }
int ChMapOldPattern(int n) { return kPatterns[n < 0 ? 0 : n > 16 ? 16 : n]; }
// Negative numbers also take entry 5, which gives 0.
int ChMapOldMarker(int n) { return kMarkers[n < 0 || n > 9 ? 5 : n]; }
