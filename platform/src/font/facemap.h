// The face map: the period's face names the system asks for, each bound to an
// installed, metric-compatible face found through fontconfig. The table is the
// layer's fixed face list, so menus and tests do not change with the machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LOGFONT;

namespace plat::font {

struct FaceEntry {
  const char* name;           // the name programs see ("Helv", "Tms Rmn" ...)
  uint8_t pitchAndFamily;     // logical-font form: 0x22 swiss variable, 0x12 roman, 0x31 modern fixed
  uint8_t charSet;            // ANSI_CHARSET, SYMBOL_CHARSET or OEM_CHARSET
  int fontType;               // RASTER_FONTTYPE or DEVICE_FONTTYPE
  const char* families[3];    // installed families to use, first found wins
  bool fixedSize;             // a bitmap-style face: one size whatever is asked
  int fixedCell, fixedWidth;  // its cell height and average width in device pixels
  bool fixedBold;
};

// The whole table in enumeration order.
const std::vector<FaceEntry>& FaceTable();
// Other names the period used, mapped to a table face ("MS Sans Serif" -> "Helv").
const char* SubstituteFor(const char* name);

// The table entry a logical font gets: the face asked for (case-insensitive), its
// substitute, the first face of the same pitch and family, the default face.
const FaceEntry& MapFace(const LOGFONT& lf);
const FaceEntry& DefaultFace();
const FaceEntry* FindFace(const char* name);

// The font file of the entry's installed family in the given style, or empty when
// none of its families is installed. Cached; fontconfig is asked once per style.
struct FaceFile {
  std::string path;
  int index = 0;
  std::string family;  // the installed family name
};
const FaceFile& FileFor(const FaceEntry& e, bool bold, bool italic);
bool Installed(const FaceEntry& e);
// Starts looking up the faces' files on a thread of their own (at start-up, while
// the desktop window is made); the first use of them waits for it.
void WarmFaces();

}  // namespace plat::font
