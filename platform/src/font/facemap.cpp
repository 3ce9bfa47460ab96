/*
 * Turns a requested font into a table entry, and an entry plus style into a font file on this
 * machine. MapFace settles the first step from the name, character set, pitch and family alone,
 * without asking fontconfig. FileFor does the second: it waits for the warm-up thread, then FileOf
 * tries the entry's families in order through Lookup. Results stay in one shared FaceState with no
 * lock, so outside callers must enter through FileFor, while the warm-up thread calls FileOf
 * directly.
 */
#include "font/facemap.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>

#include "win/font.h"

namespace plat::font {

namespace {

// Scalable faces report the device type, so the font manager finds a scalable
// face whenever fontconfig finds one of the families. "System" is the bitmap-style
// system font: one size (16 pixels high, 8 wide on average: dialog base units 8 x 16).
const std::vector<FaceEntry> kFaces = {
    {"Helv", 0x22, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Sans", "DejaVu Sans", nullptr}, false, 0, 0, false},
    {"Tms Rmn", 0x12, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Serif", "DejaVu Serif", nullptr}, false, 0, 0, false},
    {"Courier", 0x31, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Mono", "DejaVu Sans Mono", nullptr}, false, 0, 0, false},
    {"Modern", 0x32, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Sans", "DejaVu Sans", nullptr}, false, 0, 0, false},
    {"Roman", 0x12, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Serif", "DejaVu Serif", nullptr}, false, 0, 0, false},
    {"Script", 0x42, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Serif", "DejaVu Serif", nullptr}, false, 0, 0, false},
    {"Symbol", 0x52, SYMBOL_CHARSET, DEVICE_FONTTYPE, {"DejaVu Sans", "Liberation Sans", nullptr}, false, 0, 0, false},
    {"System", 0x22, ANSI_CHARSET, RASTER_FONTTYPE, {"Liberation Sans", "DejaVu Sans", nullptr}, true, 16, 8, true},
    {"Arial", 0x22, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Sans", "DejaVu Sans", nullptr}, false, 0, 0, false},
    {"Arial MT", 0x22, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Sans", "DejaVu Sans", nullptr}, false, 0, 0, false},
    {"Helvetica", 0x22, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Sans", "DejaVu Sans", nullptr}, false, 0, 0, false},
    {"Times", 0x12, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Serif", "DejaVu Serif", nullptr}, false, 0, 0, false},
    {"Times New Roman", 0x12, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Serif", "DejaVu Serif", nullptr}, false, 0, 0, false},
    {"TimesNewRomanPS", 0x12, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Serif", "DejaVu Serif", nullptr}, false, 0, 0, false},
    {"Courier New", 0x31, ANSI_CHARSET, DEVICE_FONTTYPE, {"Liberation Mono", "DejaVu Sans Mono", nullptr}, false, 0, 0, false},
    // The OEM terminal face of the stock OEM font; not a name programs enumerate.
    {"Terminal", 0x31, OEM_CHARSET, RASTER_FONTTYPE, {"Liberation Mono", "DejaVu Sans Mono", nullptr}, true, 12, 8, false},
};

struct Substitute {
  const char* from;
  const char* to;
};
// Each target must be the name of a table entry: MapFace looks it up with FindFace and, if that
// fails, goes on as if the name were unknown.
const Substitute kSubstitutes[] = {
    {"MS Sans Serif", "Helv"}, {"MS Serif", "Tms Rmn"}, {"Swiss", "Helv"},     {"Dutch", "Tms Rmn"},
    {"Tms Rmn PS", "Tms Rmn"},  {"Courier PS", "Courier"}, {"Fixedsys", "Courier"},
};

// Must name an entry in kFaces, since DefaultFace dereferences the search result unchecked.
const char kDefaultFace[] = "Arial";

struct FaceState {
  bool fcReady = false;
  // Keyed by the entry's address, which stays valid because kFaces is const and never grows.
  std::map<std::tuple<const FaceEntry*, bool, bool>, FaceFile> files;
  std::map<std::tuple<std::string, bool, bool>, FaceFile> families;  // many entries share a family
};

// The face files can be looked up on a thread of their own while the program starts
// (fontconfig reads its configuration and caches meanwhile); every use from the
// program waits for that thread first, so the tables are never shared.
struct WarmUp {
  std::thread thread;
  ~WarmUp() {
    // Destroying a std::thread that is still joinable terminates the program, so it is joined here
    // when no lookup did so earlier.
    if (thread.joinable())
      thread.join();
  }
};
WarmUp& Warm() {
  static WarmUp w;
  return w;
}
void Settle() {
  WarmUp& w = Warm();
  // After the first join the thread is no longer joinable, so later calls cost only this test. The
  // id comparison keeps the warm-up thread from joining itself.
  if (w.thread.joinable() && w.thread.get_id() != std::this_thread::get_id())
    w.thread.join();
}
FaceState& State() {
  static FaceState s;
  return s;
}

// A font can carry several family names, so each value is compared, ignoring case, until
// fontconfig has no more.
bool FamilyMatches(FcPattern* found, const char* family) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &value) == FcResultMatch; ++i)
    if (strcasecmp(reinterpret_cast<const char*>(value), family) == 0)
      return true;
  return false;
}

// Asks fontconfig for one family in one style; empty when that family is not installed.
FaceFile Lookup(const char* family, bool bold, bool italic) {
  FaceFile out;
  FaceState& s = State();
  const auto key = std::make_tuple(std::string(family), bold, italic);
  if (auto it = s.families.find(key); it != s.families.end())
    return it->second;
  // A failed start leaves fcReady false and caches nothing here, so the next family looked up
  // tries again.
  if (!s.fcReady) {
    if (!FcInit())
      return out;
    s.fcReady = true;
    std::atexit([] { FcFini(); });  // fontconfig's caches are released at exit, not leaked
  }
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddInteger(pat, FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitution steps to have run on the pattern: the configured rules
  // first, then defaults for whatever is still unset.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!found)
    return out;
  FcChar8* file = nullptr;
  int index = 0;
  // FcFontMatch returns the closest font, not necessarily the one asked for. Without the family
  // test an absent "Liberation Sans" would yield some unrelated font, and the entry's second
  // family would never be tried.
  if (FamilyMatches(found, family) && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
    // The string belongs to the pattern, so it is copied before the pattern is destroyed.
    out.path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch)
      out.index = index;
    out.family = family;
  }
  FcPatternDestroy(found);
  // A miss is stored too, as an empty path, so an absent family shared by several entries is
  // searched for once per style.
  s.families.emplace(key, out);
  return out;
}

}  // namespace

const std::vector<FaceEntry>& FaceTable() { return kFaces; }

const char* SubstituteFor(const char* name) {
  for (const Substitute& s : kSubstitutes)
    if (strcasecmp(s.from, name) == 0)
      return s.to;
  return nullptr;
}

const FaceEntry* FindFace(const char* name) {
  for (const FaceEntry& e : kFaces)
    if (strcasecmp(e.name, name) == 0)
      return &e;
  return nullptr;
}

const FaceEntry& DefaultFace() { return *FindFace(kDefaultFace); }

// The tests run from most to least specific: exact name, substitute name, character set, pitch and
// family, default. "MS Sans Serif" is not in the table, becomes "Helv" and stops there, whatever
// its other fields say.
const FaceEntry& MapFace(const LOGFONT& lf) {
  // The extra zeroed byte ends the string even when the name fills all LF_FACESIZE characters.
  char name[LF_FACESIZE + 1] = {};
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i)
    name[i] = lf.lfFaceName[i];
  if (name[0]) {
    if (const FaceEntry* e = FindFace(name))
      return *e;
    if (const char* sub = SubstituteFor(name))
      if (const FaceEntry* e = FindFace(sub))
        return *e;
  }
  // Reached only when the name is empty or unknown. The "Symbol" and "Terminal" entries must stay
  // in the table, as both results are dereferenced unchecked.
  if (lf.lfCharSet == SYMBOL_CHARSET)
    return *FindFace("Symbol");
  if (lf.lfCharSet == OEM_CHARSET)
    return *FindFace("Terminal");
  // Same pitch and family: the family nibble must match; a pitch asked for must match too.
  const int family = lf.lfPitchAndFamily & 0xF0;
  const int pitch = lf.lfPitchAndFamily & 0x03;
  // Zero in either part means no preference, and with both zero the search is skipped. Table order
  // decides ties: 0x31 passes over "Helv" (0x22) and "Tms Rmn" (0x12) and gives "Courier"; 0x20
  // gives "Helv", not "Arial". 0x21, a fixed-pitch swiss face, matches nothing and falls to the
  // default.
  if (family != FF_DONTCARE || pitch != DEFAULT_PITCH) {
    for (const FaceEntry& e : kFaces) {
      // Leaves out "Symbol", "System" and "Terminal", which are reached by name or character set
      // instead.
      if (e.charSet != ANSI_CHARSET || e.fixedSize)
        continue;
      if (family != FF_DONTCARE && (e.pitchAndFamily & 0xF0) != family)
        continue;
      if (pitch != DEFAULT_PITCH && (e.pitchAndFamily & 0x03) != pitch)
        continue;
      return e;
    }
  }
  return DefaultFace();
}

namespace {

// Does not wait for the warm-up thread, because that thread runs this itself. The returned
// reference stays valid as later faces are added, since std::map does not move its elements.
const FaceFile& FileOf(const FaceEntry& e, bool bold, bool italic) {
  FaceState& s = State();
  auto key = std::make_tuple(&e, bold, italic);
  auto it = s.files.find(key);
  if (it != s.files.end())
    return it->second;
  FaceFile f;
  for (const char* fam : e.families) {
    if (!fam)
      break;
    f = Lookup(fam, bold, italic);
    if (!f.path.empty())
      break;
  }
  // When no family was found, the empty result is kept as well, so the entry stays without a file
  // in that style for the rest of the run.
  return s.files.emplace(key, f).first->second;
}

}  // namespace

const FaceFile& FileFor(const FaceEntry& e, bool bold, bool italic) {
  Settle();
  return FileOf(e, bold, italic);
}

// Only the regular style is looked up ahead; bold and italic wait for their first use.
void WarmFaces() {
  WarmUp& w = Warm();
  static bool started = false;
  // Assigning to a std::thread that is still joinable terminates the program, so a second call
  // must do nothing.
  if (started)
    return;
  started = true;
  w.thread = std::thread([] {
    for (const FaceEntry& e : kFaces)
      FileOf(e, false, false);
  });
}

// Judges by the regular style alone, and may block until the warm-up thread ends.
bool Installed(const FaceEntry& e) { return !FileFor(e, false, false).path.empty(); }

}  // namespace plat::font
