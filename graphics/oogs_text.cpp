// The text object's class: creation, the anchor on the frame, fitting the frame to
// the text, the format width, outline-level styles, attributes, copies, putting text
// and the saved record with its code-page translation.
#include "graphics/oogs_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/codepage.h"
#include "graphics/gfxalloc.h"
#include "graphics/oogs_internal.h"
#include "graphics/sysutils.h"
#include "graphics/xform.h"
#include "text/fm.h"
#include "text/te.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Checks neither the pointer nor the type, so it is only for objects known to be text objects.
// TextObjDataOf is the checked form.
TextObjData* Data(OogsObject* o) { return static_cast<TextObjData*>(o->classData); }

// The frame hook receives the block's 32-bit client value; it names the object here.
std::unordered_map<uint32_t, OogsObject*>& HookIds() {
  static std::unordered_map<uint32_t, OogsObject*> ids;
  return ids;
}
uint32_t g_nextHookId = 0;

// Hands out a fresh id for the frame hook. Zero is skipped, and after the 32-bit counter wraps, so
// are ids still in the map. The entry stays until OBJ_DESTROY or a failed creation erases it, so
// an id whose object is gone finds nothing in TextObjFromHookId.
uint32_t NewHookId(OogsObject* o) {
  do ++g_nextHookId;
  while (g_nextHookId == 0 || HookIds().count(g_nextHookId));
  HookIds()[g_nextHookId] = o;
  return g_nextHookId;
}

POINT Mid(POINT a, POINT b) { return POINT{Int16Half(Int16Add(a.x, b.x)), Int16Half(Int16Add(a.y, b.y))}; }

// The work is done in doubles so the squares cannot overflow 32 bits. The result is cut, not
// rounded: a step of (3,4) gives 5, one of (1,1) gives 1. A turned frame's side still measures its
// true length this way.
int32_t Dist(POINT a, POINT b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  return static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
}

// Turns a paragraph quad into the frame alignment TextObjPlaceAnchor reads: 1 is the left edge, 0
// the right edge and 2 the centre. An unknown quad leaves the alignment as it was.
uint16_t HorzFromQuad(int32_t quad, uint16_t keep) {
  switch (quad) {
    case 0:
    case 4: return 1;
    case 1: return 0;
    case 2: return 2;
    default: return keep;
  }
}

// The object's alignment numbers differ from the text engine's: object 1 (centred) is quad 2,
// object 2 (right) is quad 1, object 3 is quad 4. Numbers outside the table pass through
// unchanged. Change it together with ObjectFromQuad.
int32_t QuadFromObject(int32_t v) {
  static const int32_t map[4] = {0, 2, 1, 4};
  return v >= 0 && v < 4 ? map[v] : v;
}
int32_t ObjectFromQuad(int32_t q) {
  switch (q) {
    case 0: return 0;
    case 2: return 1;
    case 1: return 2;
    case 4: return 3;
    default: return q;
  }
}

// ---- attribute sets ----

int32_t ReadValue(const TeAttrSet& set, uint16_t i) {
  // An entry holds a pointer to a value whose width depends on the attribute, so each case must
  // read the type that Value::Put stores for the same index. A missing value reads as 0, which
  // callers cannot tell from a stored 0.
  const void* p = set.entries[i].value;
  switch (i) {
    case TE_FONTNAME:
    case TE_BULLETSTRING:
    case TE_TABSPEC: return 0;  // texts are read where they are used
    default: break;
  }
  if (!p) return 0;
  switch (i) {
    case TE_FONTSIZE:
    case TE_HYPHCOUNT:
    case TE_HYPHENATION:
    case TE_CLIENTSHORTONE:
    case TE_CLIENTSHORTTWO: return *static_cast<const uint16_t*>(p);
    case TE_FONTEMPHASIS: return *static_cast<const uint8_t*>(p);
    case TE_QUADMODE:
    case TE_BINDENTSTYLE: return *static_cast<const int16_t*>(p);
    default: return *static_cast<const int32_t*>(p);
  }
}

// One entry's value storage, typed as the attribute wants it.
struct Value {
  uint16_t u16 = 0;
  uint8_t u8 = 0;
  int16_t i16 = 0;
  int32_t i32 = 0;
  // Returns a pointer into this object, so the Value must outlive every use of the set entry that
  // holds it. The cases must match the widths in ReadValue.
  const void* Put(uint16_t i, int32_t v) {
    switch (i) {
      case TE_FONTSIZE:
      case TE_HYPHCOUNT:
      case TE_HYPHENATION:
      case TE_CLIENTSHORTONE:
      case TE_CLIENTSHORTTWO: u16 = static_cast<uint16_t>(v); return &u16;
      case TE_FONTEMPHASIS: u8 = static_cast<uint8_t>(v); return &u8;
      case TE_QUADMODE:
      case TE_BINDENTSTYLE: i16 = static_cast<int16_t>(v); return &i16;
      default: i32 = v; return &i32;
    }
  }
};

// A change of up to two attributes, ready for a style or a selection.
struct Change {
  // The entries of set point into values, bullet and name of this same object. Do not copy a
  // Change or return it by value after filling it: the copy's entries would still point at the old
  // one. That is why BuildChange fills one the caller owns.
  TeAttrSet set{};
  Value values[2];
  char bullet[16] = {};
  std::vector<char> name;
  int used = 0;
  // Takes the next of the two value slots. A third number in one Change would wrap round to the
  // first slot and overwrite a value an entry still points to.
  void Number(uint16_t i, int32_t v, uint16_t state) {
    set.entries[i] = TeAttrSetEntry{values[used++ % 2].Put(i, v), state};
  }
  void Text(uint16_t i, const char* s, uint16_t state) {
    set.entries[i] = TeAttrSetEntry{s, state};
  }
};

// The text attribute code's change; false for codes that change no attribute.
bool BuildChange(uint16_t code, int32_t value, uint16_t state, Change* c, const char* fontName) {
  switch (code) {
    case TXA_EMPHASIS:
    case TXA_EMPHASIS2:
      // A byte above 51 is not stored as a style but asks for the attribute to be reset, whatever
      // state the caller passed: 51 keeps that state, 52 becomes a reset.
      c->Number(TE_FONTEMPHASIS, value & 0xFF, (value & 0xFF) > 51 ? uint16_t{TE_STATE_RESET} : state);
      return true;
    case TXA_COLOR: c->Number(TE_FONTCOLOR, value, state); return true;
    case TXA_SIZE:
    // Size 0 means no size of its own, so it becomes a reset.
    case TXA_SIZE2: c->Number(TE_FONTSIZE, value & 0xFFFF, (value & 0xFFFF) == 0 ? uint16_t{TE_STATE_RESET} : state); return true;
    case TXA_QUAD: c->Number(TE_QUADMODE, QuadFromObject(value), state); return true;
    case TXA_FIRSTINDENT: c->Number(TE_FIRSTINDENT, value, state); return true;
    case TXA_PARAINDENT: c->Number(TE_PARAINDENT, value, state); return true;
    case TXA_PARARINDENT: c->Number(TE_PARARINDENT, value, state); return true;
    case TXA_PARALEAD: c->Number(TE_PARALEAD, value, state); return true;
    case TXA_LINELEAD: c->Number(TE_LINELEAD, value, state); return true;
    case TXA_BULLETCOLOR: c->Number(TE_BULLETCOLOR, value, state); return true;
    case TXA_BULLET:
      // A bullet is written as a backslash and its decimal number, so value 5 gives the two
      // characters \5. ReadCode parses the same form. The longest int takes 12 characters with its
      // backslash, so 16 bytes are enough.
      std::snprintf(c->bullet, sizeof c->bullet, "\\%d", static_cast<int>(value));
      c->Text(TE_BULLETSTRING, c->bullet, state);
      // The indent style travels with the bullet: 1 for bullet number 0, else 0. This is the case
      // that needs the second value slot.
      c->Number(TE_BINDENTSTYLE, value == 0 ? 1 : 0, state);
      return true;
    case TXA_FONTNAME:
    case TXA_FONTNAME2: {
      const char* s = fontName ? fontName : "";
      // The name is copied with its terminator, so the entry stays valid for as long as the Change
      // does, whatever becomes of the caller's string. An empty or null name asks for a reset.
      c->name.assign(s, s + std::strlen(s) + 1);
      c->Text(TE_FONTNAME, c->name.data(), *s ? state : uint16_t{TE_STATE_RESET});
      return true;
    }
    default: return false;
  }
}

// The reading side of BuildChange. It covers numbers only: a font name has to be fetched by the
// caller, and codes outside the list set known to false so that a real 0 is not mistaken for an
// unknown code.
int32_t ReadCode(const TeAttrSet& set, uint16_t code, bool* known) {
  *known = true;
  switch (code) {
    case TXA_BULLETCOLOR: return ReadValue(set, TE_BULLETCOLOR);
    case TXA_EMPHASIS: return ReadValue(set, TE_FONTEMPHASIS);
    case TXA_COLOR: return ReadValue(set, TE_FONTCOLOR);
    case TXA_SIZE: return ReadValue(set, TE_FONTSIZE);
    case TXA_QUAD: return ObjectFromQuad(ReadValue(set, TE_QUADMODE));
    case TXA_HYPHENATION: return ReadValue(set, TE_HYPHENATION);
    case TXA_FIRSTINDENT: return ReadValue(set, TE_FIRSTINDENT);
    case TXA_PARAINDENT: return ReadValue(set, TE_PARAINDENT);
    case TXA_PARARINDENT: return ReadValue(set, TE_PARARINDENT);
    case TXA_PARALEAD: return ReadValue(set, TE_PARALEAD);
    case TXA_LINELEAD: return ReadValue(set, TE_LINELEAD);
    case TXA_BULLET: {
      // Only the numbered form counts: \12 gives 12, while a bullet given as plain text, or none,
      // gives 0.
      const char* s = static_cast<const char*>(set.entries[TE_BULLETSTRING].value);
      return s && s[0] == '\\' ? std::atoi(s + 1) : 0;
    }
    default: *known = false; return 0;
  }
}

// The attribute set every text object reads into, so a returned name stays valid
// until the next read.
TeAttrSet g_readSet;
// One buffer serves every text object, so a name handed out is overwritten by the next name read,
// even from another object. Callers that need it longer must copy it, and a pointer from here must
// not be passed back into KeepName.
std::vector<char> g_readName;

// Keeps a copy of a face name where every read of the text objects holds it.
const char* KeepName(const char* name) {
  if (!name) name = "";
  g_readName.assign(name, name + std::strlen(name) + 1);
  return g_readName.data();
}

// The style of the selection's first run, and how many styles the selection holds.
TeStyle* SelectionStyle(TextObjData* d, uint16_t* count = nullptr) {
  uint16_t n = 0;
  TeStyle* s = TeBlockGetSelectionStyle(d->block, &n);
  if (count) *count = n;
  return s;
}

// Compares pointers with the cached level styles and returns 1 to 3, or 0 when the style is none
// of them. A level not yet looked up or created is null in the cache and cannot match.
int Level(TextObjData* d, TeStyle* s) {
  for (int i = 0; i < 3; ++i)
    if (s && d->levels[i] == s) return i + 1;
  return 0;
}

}  // namespace

void TextObjLookUpLevels(OogsObject* o) {
  TextObjData* d = Data(o);
  // A null name finds the default style, which serves as level 1. The other two stay null until
  // their styles exist, and nothing is created here, unlike TextObjEnsureLevelStyle. TextObjCreate
  // caches only level 1, so Copy and Load call this afterwards.
  d->levels[0] = TeStyleFind(d->block, nullptr);
  d->levels[1] = TeStyleFind(d->block, "Level2");
  d->levels[2] = TeStyleFind(d->block, "Level3");
}

namespace {

// The styles an attribute change of the object's scope reaches.
std::vector<TeStyle*> ScopeStyles(OogsObject* o) {
  TextObjData* d = Data(o);
  std::vector<TeStyle*> out;
  // Drops null styles and repeats, so a style shared by several parts of the selection is changed
  // once.
  auto add = [&](TeStyle* s) {
    if (!s) return;
    for (TeStyle* t : out)
      if (t == s) return;
    out.push_back(s);
  };
  if (d->scope >= 1 && d->scope <= 3) {
    // Scopes 1 to 3 name one level, whose style is created if the block lacks it, so even a change
    // to an unused level has somewhere to go.
    add(TextObjEnsureLevelStyle(o, d->scope));
  } else if (d->scope == 4) {
    // Scope 4 walks the style chain from the default style on, reaching styles outside the three
    // levels too.
    for (TeStyle* s = TeStyleFind(d->block, nullptr); s; s = TeStyleNext(s)) add(s);
  } else {
    // With no scope set, the change reaches the styles found in the selection. Index 0 was fetched
    // by the first call, so the loop starts at 1.
    uint16_t count = 0;
    add(TeBlockGetSelectionStyle(d->block, &count));
    for (uint32_t i = 1; i < count; ++i) add(TeBlockGetSelectionStyleN(d->block, i));
  }
  return out;
}

void CaretShow(TextObjData* d, uint16_t show) {
  if (d->editing) TeBlockShowCaret(d->block, show);
}

// Without a fixed width the anchor follows the default style's paragraph alignment
// and the frame is the text's bounds.
void AlignToText(OogsObject* o) {
  TextObjData* d = Data(o);
  TeAttrSet set{};
  TeStyleGetAttributes(TeStyleFind(d->block, nullptr), &set);
  // The alignment must be settled before TextObjPlaceAnchor below, which picks the corner from it.
  d->horzAlign = HorzFromQuad(ReadValue(set, TE_QUADMODE), d->horzAlign);
  TeRect b{};
  TeBlockGetBounds(d->block, &b);
  d->shape.p[0] = POINT{b.left, b.bottom};
  d->shape.p[1] = POINT{b.right, b.bottom};
  d->shape.p[2] = POINT{b.right, b.top};
  d->shape.p[3] = POINT{b.left, b.top};
  TextObjPlaceAnchor(o);
  TeBlockSetHorzAlign(d->block, d->horzAlign);
}

// Quadmode of the default style changed with fixed width off: the anchor follows.
void FollowQuad(OogsObject* o) {
  TextObjData* d = Data(o);
  // A fixed-width frame keeps its place and its paragraphs align inside it, so the anchor need not
  // move.
  if (d->fixedWidth) return;
  AlignToText(o);
  if (d->editing) {
    // Turning the display off and on again makes the edited block show itself at its new place
    // before the view is told and the text painted.
    TeBlockDisplayOff(d->block);
    TeBlockDisplayOn(d->block);
    SendClientMessage(o->context->view, o->context, GR_STEXTSTYLECHANGE, 0, 0, OogsPtr(o));
    TextObjPaintText(o);
  }
}

OogsLong SetAttr(OogsObject* o, uint16_t code, OogsLong value) {
  TextObjData* d = Data(o);
  const int32_t v = static_cast<int32_t>(value);
  switch (code) {
    // Returns 0 on purpose: OBJ_SETATTR then passes the code on to RectClassProc, so the frame
    // gets to handle the background as well as the block.
    case TXA_BACKGROUND: TeBlockSetBackground(d->block, static_cast<uint32_t>(v & 0xFFFF)); return 0;
    case TXA_CLIENTWORD:
      d->clientWord = static_cast<uint16_t>(v);
      if (o->context->view->fontContext) FMMakeCurrent(o->context->view->fontContext, d->clientWord);
      break;
    case TXA_VERTALIGN:
      // Without a fixed width the frame is only the text's bounds about its
      // anchor point: the point stays and the text takes its new side of it (a
      // text put at a point with its bottom there stands on the point). A frame
      // of fixed width keeps its place and the anchor moves to its new corner.
      if (!d->fixedWidth) TextObjCollapseFrame(o);
      d->vertAlign = static_cast<uint16_t>(v);
      TextObjPlaceAnchor(o);
      TeBlockSetVertAlign(d->block, d->vertAlign);
      break;
    case TXA_HORZALIGN:
      if (!d->fixedWidth) TextObjCollapseFrame(o);
      d->horzAlign = static_cast<uint16_t>(v);
      TextObjPlaceAnchor(o);
      TeBlockSetHorzAlign(d->block, d->horzAlign);
      break;
    case TXA_FLAGBYTE: d->flagByte = static_cast<uint8_t>(v); break;
    // Turning it on takes the present width of the text (-2); turning it off is a width of 0.
    // TextObjSetFormatWidth does the switching of the flag itself.
    case TXA_FIXEDWIDTH: TextObjSetFormatWidth(o, v ? -2 : 0); break;
    case TXA_SCOPE:
      d->scope = static_cast<uint16_t>(v);
      // The level's style is created as soon as it becomes the scope. Choosing a scope alters no
      // text, so this returns before the object is marked modified.
      if (d->scope >= 1 && d->scope <= 3) TextObjEnsureLevelStyle(o, d->scope);
      return 1;
    case TXA_APPLYLEVEL: {
      if (v < 1 || v > 3) return 0;
      TeBlockApplyStyle(d->block, TextObjEnsureLevelStyle(o, v), 5);
      d->scope = static_cast<uint16_t>(v);
      // Makes the remembered style match nothing, so TextObjNotifyStyle sends its message even if
      // the selection already had this style.
      d->lastStyle = TEXTOBJ_STYLE_UNKNOWN;
      TextObjNotifyStyle(o);
      break;
    }
    default: {
      Change c;
      // The value is passed both as a number and as a pointer, and BuildChange uses the pointer
      // for the font name codes only. A code it does not know returns 0, which leaves it to
      // RectClassProc.
      if (!BuildChange(code, v, TE_STATE_SET, &c, OogsAs<const char>(value))) return 0;
      const std::vector<TeStyle*> styles = ScopeStyles(o);
      bool level1 = false;
      for (TeStyle* s : styles) {
        TeStyleSetAttributes(s, &c.set);
        level1 |= s == d->levels[0];
      }
      // Level 1 is the default style, whose alignment decides where an unfixed frame hangs, so
      // only a change that reached it can move the anchor.
      if (code == TXA_QUAD && level1) FollowQuad(o);
      break;
    }
  }
  d->modified = 1;
  // A nonzero count makes the next OBJ_GETBOX fit the frame to the text again.
  ++d->changeCount;
  return 1;
}

// Numbers are written to out as 32 bits, but TXA_FONTNAME2 writes a pointer, so the caller's
// variable must have the size its code needs. Returns 0 for an unknown code and leaves out
// untouched.
OogsLong GetAttr(OogsObject* o, uint16_t code, void* out) {
  TextObjData* d = Data(o);
  int32_t value = 0;
  switch (code) {
    case TXA_CLIENTWORD: value = d->clientWord; break;
    case TXA_VERTALIGN: value = d->vertAlign; break;
    case TXA_HORZALIGN: value = d->horzAlign; break;
    case TXA_FLAGBYTE: value = d->flagByte; break;
    case TXA_FIXEDWIDTH: value = d->fixedWidth; break;
    case TXA_SCOPE: {
      // Reading the scope also updates it: when the selection starts in a level style, that level
      // becomes the scope for later changes. This case returns the scope itself instead of 1.
      const int level = Level(d, SelectionStyle(d));
      if (level) d->scope = static_cast<uint16_t>(level);
      value = d->scope;
      *static_cast<int32_t*>(out) = value;
      return value;
    }
    case TXA_FONTNAME2: {
      // A level scope reads that level's style, creating it if needed. Any other scope, including
      // 4, reads the style at the start of the selection.
      TeStyle* s = d->scope >= 1 && d->scope <= 3 ? TextObjEnsureLevelStyle(o, d->scope) : nullptr;
      if (!s) s = SelectionStyle(d);
      g_readSet = TeAttrSet{};
      if (s) TeStyleGetAttributes(s, &g_readSet);
      const char* name = static_cast<const char*>(g_readSet.entries[TE_FONTNAME].value);
      *static_cast<const char**>(out) = KeepName(name);
      return 1;
    }
    default: {
      TeStyle* s = d->scope >= 1 && d->scope <= 3 ? TextObjEnsureLevelStyle(o, d->scope) : nullptr;
      if (!s) s = SelectionStyle(d);
      if (!s) return 0;
      g_readSet = TeAttrSet{};
      TeStyleGetAttributes(s, &g_readSet);
      bool known = false;
      value = ReadCode(g_readSet, code, &known);
      if (!known) return 0;
      break;
    }
  }
  *static_cast<int32_t*>(out) = value;
  return 1;
}

// Saves the selection, selects everything, runs f, and puts the selection back; the
// display is off meanwhile while edited.
template <typename F>
void OverWholeText(TextObjData* d, F f) {
  if (d->editing) TeBlockDisplayOff(d->block);
  TeBlockSaveSelection(d->block);
  TeBlockSelectUnit(d->block, 7, 1, 1);
  f();
  TeBlockRestoreSelection(d->block);
  if (d->editing) TeBlockDisplayOn(d->block);
}

// Runs the requested steps in a fixed order, opening ones (push, hide, off) before closing ones
// (pop, on, show), whatever the order of the bits. A caller brackets its work with two calls, one
// for each half.
OogsLong TextControl(TextObjData* d, OogsLong p1, uint16_t flags) {
  OogsLong displayed = 0;
  if ((flags & TXC_GETBLOCK) && p1) *OogsAs<TeBlock*>(p1) = d->block;
  if (flags & TXC_PUSHSELECTION) {
    TeBlockAdjustSelection(d->block, 0);
    TeBlockSaveSelection(d->block);
  }
  if (flags & TXC_HIDECARET) TeBlockShowCaret(d->block, 0);
  if (flags & TXC_DISPLAYOFF) {
    // The state is read before it is switched off and returned, so the caller can tell whether the
    // display has to be turned on again. Without TXC_DISPLAYOFF the result is 0.
    displayed = TeBlockIsDisplayed(d->block);
    TeBlockDisplayOff(d->block);
  }
  // The selection comes back before the display does, so the block reappears with the restored
  // selection.
  if (flags & TXC_POPSELECTION) TeBlockRestoreSelection(d->block);
  if (flags & TXC_DISPLAYON) TeBlockDisplayOn(d->block);
  if (flags & TXC_SHOWCARET) TeBlockShowCaret(d->block, 1);
  return displayed;
}

// The word packs options in its high half and the length in its low half, so one call takes at
// most 65535 bytes. 0x00000005 replaces the whole text with five bytes; 0x0001000C inserts twelve
// and puts the saved selection back; 0x00040003 inserts three at the selection. Options with bit 1
// but not bit 0 insert nothing.
void PutText(OogsObject* o, const char* text, uint32_t word) {
  TextObjData* d = Data(o);
  const uint16_t h = static_cast<uint16_t>(word >> 16), n = static_cast<uint16_t>(word & 0xFFFF);
  if (h == 0) {
    TeBlockMoveSelection(d->block, 7, 0, 1);
    TeBlockDeleteUnit(d->block, 7, 1);
    if (n) {
      TeBlockInsertText(d->block, 2, text, n);
      ++d->changeCount;
    }
  } else if (h & 1) {
    TeBlockSaveSelection(d->block);
    TeBlockInsertText(d->block, 2, text, n);
    TeBlockRestoreSelection(d->block);
    TeBlockAdjustSelection(d->block, 3);
    TeBlockAdjustSelection(d->block, 0);
    ++d->changeCount;
  } else if (!(h & 2) && n) {
    TeBlockInsertText(d->block, 2, text, n);
    ++d->changeCount;
  }
}

// Scales the font sizes of the level styles and of every run that sets its own size.
void ScaleFonts(OogsObject* o, int32_t oldSize, int32_t newSize) {
  TextObjData* d = Data(o);
  // A frame that had no extent counts as 1, which keeps the division below defined.
  if (oldSize == 0) oldSize = 1;
  // Rounds to the nearest size, in 64 bits so the product cannot overflow. Going from 200 to 100,
  // size 11 gives (1100 + 100) / 200 = 6; from 100 to 150, size 12 gives 18.
  auto scaled = [&](int32_t s) { return static_cast<int32_t>((int64_t{s} * newSize + oldSize / 2) / oldSize); };
  for (TeStyle* s : d->levels) {
    if (!s) continue;
    TeAttrSet set{};
    TeStyleGetAttributes(s, &set);
    Change c;
    c.Number(TE_FONTSIZE, scaled(ReadValue(set, TE_FONTSIZE)), TE_STATE_SET);
    TeStyleSetAttributes(s, &c.set);
  }
  TeBlockSaveSelection(d->block);
  for (uint16_t ok = TeBlockSelectUnit(d->block, 6, 1, 1); ok; ok = TeBlockSelectUnit(d->block, 6, 4, 1)) {
    TeAttrSet set{};
    TeBlockGetRunAttributes(d->block, 0, &set);
    // Runs without a size of their own take it from a style. Writing one here would cut them loose
    // from that style.
    if (set.entries[TE_FONTSIZE].state != TE_STATE_LOCAL) continue;
    Change c;
    c.Number(TE_FONTSIZE, scaled(ReadValue(set, TE_FONTSIZE)), TE_STATE_SET);
    TeBlockApplyAttributes(d->block, 0, &c.set);
  }
  TeBlockRestoreSelection(d->block);
}

OogsLong Stretch(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  TextObjData* d = Data(o);
  const POINT* three = message == OBJ_TRANSFORM ? OogsAs<const POINT>(p1) : nullptr;
  // Must be measured before RectClassProc moves the corners; newSize is taken the same way
  // afterwards. A transform compares distances from the anchor to the dragged point, a plain
  // stretch compares the length of the frame's left side.
  const int32_t oldSize = three ? std::abs(Dist(d->anchor, three[1])) : Dist(d->shape.p[0], d->shape.p[3]);
  const OogsLong r = RectClassProc(message, c, o, p1, p2);
  RectData& s = d->shape;
  bool mirrorX = false, mirrorY = false;
  if (three) {
    // The drag crossed over when the fixed point lies strictly between the old and the new
    // position. With the fixed point at 100, going from 200 to 50 mirrors, while going from 200 to
    // 120 does not.
    const auto between = [](int a, int x, int y) { return (a > x && a < y) || (a < x && a > y); };
    mirrorX = between(three[0].x, three[1].x, three[2].x);
    mirrorY = between(three[0].y, three[1].y, three[2].y);
  } else if (d->rotation == 0) {
    // A handle dragged past the opposite edge: the corners keep their order.
    mirrorX = s.p[1].x < s.p[0].x;
    mirrorY = s.p[3].y < s.p[0].y;
  }
  if (mirrorX) {
    // Swapping left with right restores the order the rest of the code relies on: 0 lower left, 1
    // lower right, 2 upper right, 3 upper left. Otherwise the anchor would land on the wrong side.
    // The vertical swap below does the same for top and bottom.
    std::swap(s.p[0], s.p[1]);
    std::swap(s.p[3], s.p[2]);
  }
  if (mirrorY) {
    std::swap(s.p[0], s.p[3]);
    std::swap(s.p[1], s.p[2]);
  }
  TextObjPlaceAnchor(o);
  const int32_t newSize = three ? Dist(d->anchor, three[2]) : Dist(d->shape.p[0], d->shape.p[3]);
  // Without shift only the frame changes and the text flows anew in it.
  if (c->view->flags1 & VF1_SHIFT) ScaleFonts(o, oldSize, newSize);
  if (!d->fixedWidth) {
    TextObjPlaceAnchor(o);
    TextObjCollapseFrame(o);
  }
  TextObjPlaceAnchor(o);
  // Width -1 measures the lower edge. After the collapse above that edge is 0 long, so an object
  // without a fixed width stays without one.
  TextObjSetFormatWidth(o, -1);
  return r;
}

OogsLong Rotate(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  TextObjData* d = Data(o);
  if (message == OBJ_ROTATEGHOST) {
    // The ghost turns from its source's corners (it may stand turned already) and
    // leaves the block it shares alone.
    OogsObject* src = o->previous;
    // Starting from the source's corners each time means that successive angles do not add up on
    // the ghost.
    if (TextObjDataOf(src)) std::memcpy(d->shape.p, Data(src)->shape.p, sizeof d->shape.p);
    XfRotatePoints(*OogsAs<const POINT>(p1), *OogsAs<const double>(p2), 4, d->shape.p, d->shape.p);
    d->shape.flags |= RECT_ROTATED;
    return 1;
  }
  double angle = *OogsAs<const double>(p2);
  if (!d->editing) {
    // A hair of slack, so an angle made from whole tenths comes back as those tenths.
    const double t = angle * 1800.0 / kPi;
    // Cutting alone would lose a tenth when the conversion lands just below a whole number:
    // 0.99999999 plus the slack gives 1, not 0. The slack follows the sign, so negative angles
    // behave alike.
    const int32_t tenths = static_cast<int32_t>(t + (t < 0 ? -1e-7 : 1e-7));
    angle = tenths * kPi / 1800.0;
    int32_t r = d->rotation + tenths;
    if (r > 3600) r -= 3600;
    if (r < 0) r += 3600;
    if (r < 10) r = 0;
    d->rotation = static_cast<int16_t>(r);
  }
  TeBlockSetRotation(d->block, d->rotation);
  // The frame is turned by the rounded angle, not the one passed in, so the corners and the stored
  // tenths describe the same turn.
  const OogsLong res = RectClassProc(message, c, o, p1, OogsPtr(&angle));
  TextObjPlaceAnchor(o);
  return res;
}

// Rebuilds the object from its tagged text and style sheet, so the copy has a block of its own and
// shares nothing with the source's block. The buffers come from the destination's heap and are
// freed on every path; if either fails, the result is null.
OogsObject* Copy(OogsContext* dest, OogsObject* o) {
  TextObjData* d = Data(o);
  const uint32_t tn = TeBlockTextSize(d->block), sn = TeBlockStyleSheetSize(d->block);
  auto* text = static_cast<char*>(GfxAlloc(dest->heap, tn + 1));
  auto* sheet = static_cast<char*>(GfxAlloc(dest->heap, sn + 1));
  OogsObject* copy = nullptr;
  if (text && sheet) {
    TeBlockGetText(d->block, text);
    if (sn) TeBlockWriteStyleSheet(d->block, sheet);
    TextObjInit init{tn, text, sn, sheet};
    TextObjOptions opt{d->clientWord, d->vertAlign, d->horzAlign, {0, 0, 0}, d->fixedWidth};
    copy = TextObjCreate(dest, &d->shape, &init, &opt);
    if (copy) {
      TextObjData* cd = Data(copy);
      cd->flagByte = d->flagByte;
      cd->rotation = d->rotation;
      TeBlockSetRotation(cd->block, cd->rotation);
      // An unfixed copy keeps only its anchor point. Setting the width to 0 also raises the change
      // count, so the next OBJ_GETBOX builds the frame from the copy's own text.
      if (!cd->fixedWidth) {
        TextObjCollapseFrame(copy);
        TextObjSetFormatWidth(copy, 0);
      }
      TextObjLookUpLevels(copy);
    }
  }
  if (text) GfxFree(dest->heap, text);
  if (sheet) GfxFree(dest->heap, sheet);
  return copy;
}

// ---- the saved record ----

void Put16(uint8_t* p, uint32_t v) {
  // Written low byte first and one byte at a time, so the record is the same on any machine and
  // fields may sit at odd offsets.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint16_t FileCodePage(OogsView* v) { return (v->gfx.flags3 & VF3_ATTR43) ? CP_QMBCS_GROUP1 : CP_850; }

// After the line and fill attributes comes a fixed part of 37 bytes, then the text, then the style
// sheet. The lengths, at offsets 13 and 15, are filled in last, once the translated length is
// known. Load reads the same offsets, so the two must change together.
OogsLong Save(OogsObject* o, uint8_t* out) {
  TextObjData* d = Data(o);
  OogsView* v = o->context->view;
  uint8_t* at = SaveLineAttr(v, out, &d->shape.attr.line);
  at = SaveFillAttr(v, at, &d->shape.attr.fill);
  at[0] = static_cast<uint8_t>(d->shape.flags);
  at[1] = 0;
  Put16(at + 2, d->vertAlign);
  Put16(at + 4, d->horzAlign);
  Put32(at + 6, static_cast<uint32_t>(d->formatWidth));
  Put16(at + 10, static_cast<uint16_t>(d->rotation));
  // Bit 1 of the flag byte is what loading an unwrapped object leaves there; it must
  // not turn the object into a wrapped one at the next save.
  at[12] = (!(d->flagByte & 1) && d->fixedWidth == 0) ? 2 : 0;
  for (int i = 0; i < 4; ++i) {
    Put16(at + 17 + 4 * i, static_cast<uint16_t>(d->shape.p[i].x));
    Put16(at + 19 + 4 * i, static_cast<uint16_t>(d->shape.p[i].y));
  }
  Put16(at + 33, static_cast<uint16_t>(d->anchor.x));
  Put16(at + 35, static_cast<uint16_t>(d->anchor.y));
  // The tagged text goes behind room for twice its length, then is translated into
  // its place; OBJ_SAVEDSIZE gave room for both.
  const uint32_t tn = TeBlockTextSize(d->block);
  uint8_t* text = at + 37;
  // With a text of 100 bytes the untranslated copy starts 201 bytes in, just past the room of
  // twice the length plus a terminator that XlateString is given.
  char* raw = reinterpret_cast<char*>(text + 2 * tn + 1);
  TeBlockGetText(d->block, raw);
  raw[tn] = '\0';
  size_t written = 0;
  const XlateTable* table = nullptr;
  if (XlateFindTable(CP_ANSI1, FileCodePage(v), &table) && table) {
    if (!XlateString(table, raw, reinterpret_cast<char*>(text), 2 * tn + 1, &written)) written = 0;
  } else {
    std::memmove(text, raw, tn);
    written = tn;
  }
  const uint32_t sn = TeBlockStyleSheetSize(d->block);
  if (written > 0xFFFF || sn > 0xFFFF) return 0;  // the lengths would not fit their fields
  // Has to wait until the translation is done: the sheet goes straight after the translated text
  // and may overwrite the untranslated copy.
  if (sn) TeBlockWriteStyleSheet(d->block, reinterpret_cast<char*>(text + written));
  Put16(at + 13, static_cast<uint16_t>(written));
  Put16(at + 15, static_cast<uint16_t>(sn));
  return OOGS_RECORD_HEAD + static_cast<OogsLong>(text + written + sn - out);
}

// Bit 1 of p2 chooses the code page the record's text was written in, and bit 0 leaves the box
// undefined. The saved format width and anchor are not read; TextObjCreate works both out from the
// corners.
OogsObject* Load(OogsContext* c, const OogsRecordHead* head, const uint8_t* data, OogsLong p2) {
  OogsView* v = c->view;
  const uint8_t* end = head->bytes + head->length;
  RectData shape{};
  shape.attr.base = ATTR_BASE_DEFAULT;
  const uint8_t* in = LoadLineAttr(v, data, end, &shape.attr.line);
  if (in) in = LoadFillAttr(v, in, end, &shape.attr.fill);
  // Covers the fixed part only, so the length fields can be read. The check further down then uses
  // them to cover the text and the sheet.
  if (!in || end - in < 37) return nullptr;
  shape.flags = in[0];
  const uint16_t vAlign = Get16(in + 2), hAlign = Get16(in + 4);
  const int16_t rotation = static_cast<int16_t>(Get16(in + 10));
  const uint8_t wrap = in[12];
  const uint16_t tn = Get16(in + 13), sn = Get16(in + 15);
  for (int i = 0; i < 4; ++i)
    shape.p[i] = POINT{static_cast<int16_t>(Get16(in + 17 + 4 * i)), static_cast<int16_t>(Get16(in + 19 + 4 * i))};
  // The text and the style sheet must lie inside the record.
  if (static_cast<size_t>(end - in) < size_t{37} + tn + sn) return nullptr;
  const uint8_t* text = in + 37;
  const uint8_t* sheet = text + tn;
  // Translate into a buffer of our own: a character can grow to several bytes.
  const size_t room = size_t{tn} * 2 + 1;
  // The text in the record has no terminator, since the style sheet follows directly, so it is
  // copied to a buffer with room for one before it is handled as a string.
  auto* raw = static_cast<char*>(GfxAlloc(v->viewHeap, tn + 1u));
  auto* plain = static_cast<char*>(GfxAlloc(v->viewHeap, room));
  OogsObject* o = nullptr;
  if (raw && plain) {
    std::memcpy(raw, text, tn);
    raw[tn] = '\0';
    const XlateTable* table = nullptr;
    size_t n = 0;
    if (XlateFindTable((p2 & 2) ? CP_QMBCS_GROUP1 : CP_850, CP_ANSI1, &table) && table) {
      if (!XlateString(table, raw, plain, room, &n)) n = 0;
    } else {
      std::memcpy(plain, raw, tn + 1u);
      n = std::strlen(plain);
    }
    TextObjInit init{static_cast<uint32_t>(n), plain, sn, reinterpret_cast<const char*>(sheet)};
    TextObjOptions opt{0, vAlign, hAlign, {0, 0, 0}, static_cast<uint16_t>((wrap & 2) ? 0 : 1)};
    o = TextObjCreate(c, &shape, &init, &opt);
    if (o) {
      TextObjData* d = Data(o);
      d->rotation = rotation;
      d->flagByte = wrap;
      // TextObjCreate turns a fixed width off for a frame of no width, so the record's own choice
      // is set again here.
      d->fixedWidth = (wrap & 2) ? 0 : 1;
      TeBlockSetRotation(d->block, rotation);
      // Creates whichever of the three level styles the loaded sheet lacked, since asking for
      // level 3 goes through levels 1 and 2.
      TextObjEnsureLevelStyle(o, 3);
      TextObjLookUpLevels(o);
      if (p2 & 1) o->box = RECT{OOGS_UNDEFINED, 0, 0, OOGS_UNDEFINED};
    }
  }
  if (raw) GfxFree(v->viewHeap, raw);
  if (plain) GfxFree(v->viewHeap, plain);
  return o;
}

// Measures or copies the whole text by way of the selection, which OverWholeText puts back. The
// size is returned in both modes; a caller asks for it first and allocates one byte more, as
// TextObjCopyText does.
OogsLong TextWhole(TextObjData* d, char* buffer, bool plain, bool sizeOnly) {
  OogsLong n = 0;
  OverWholeText(d, [&] {
    n = static_cast<OogsLong>(TeBlockSelectedTextSize(d->block, plain ? 1 : 0));
    if (!sizeOnly && buffer) TeBlockCopySelectedText(d->block, plain ? 1 : 0, buffer);
  });
  return n;
}

}  // namespace

// ---- shared pieces ----

TextObjData* TextObjDataOf(OogsObject* object) {
  // Returns null for a null object, another type or an object without data, which is how the
  // public operations turn into no-ops on the wrong object.
  return object && object->type == OOGS_TEXT && object->classData ? Data(object) : nullptr;
}
TeBlock* TextObjBlock(OogsObject* object) {
  TextObjData* d = TextObjDataOf(object);
  return d ? d->block : nullptr;
}

OogsObject* TextObjFromHookId(uint32_t id) {
  auto it = HookIds().find(id);
  return it == HookIds().end() ? nullptr : it->second;
}


// Works out the anchor from the corners and the two alignments, takes the frame size from the
// corners and moves the block to the anchor. Call it after any change of corners or alignment, or
// the text stays where it was.
void TextObjPlaceAnchor(OogsObject* o) {
  TextObjData* d = Data(o);
  const POINT* p = d->shape.p;
  POINT a;
  // Vertical 1 is the bottom, 2 the middle and anything else the top; horizontal 0 is right, 1
  // left and anything else the centre. Vertical 1 with horizontal 0 therefore picks p[1], the
  // lower right corner.
  switch (d->vertAlign) {
    case 1: a = d->horzAlign == 0 ? p[1] : d->horzAlign == 1 ? p[0] : Mid(p[0], p[1]); break;
    case 2: a = d->horzAlign == 0 ? Mid(p[1], p[2]) : d->horzAlign == 1 ? Mid(p[3], p[0]) : Mid(p[0], p[2]); break;
    default: a = d->horzAlign == 0 ? p[2] : d->horzAlign == 1 ? p[3] : Mid(p[2], p[3]); break;
  }
  d->anchor = a;
  d->frameWidth = p[2].x - p[3].x;
  d->frameHeight = p[2].y - p[1].y;
  const TePoint tp{static_cast<int16_t>(a.x), static_cast<int16_t>(a.y)};
  TeBlockMoveTo(d->block, &tp);
}

// With all four corners on the anchor, a change of alignment cannot move it. The zero width makes
// the next TextObjFitFrame take its corners from the text's bounds.
void TextObjCollapseFrame(OogsObject* o) {
  TextObjData* d = Data(o);
  for (POINT& p : d->shape.p) p = d->anchor;
  d->frameWidth = 0;
}

// Sets the width the text is wrapped to: 0 for no wrapping width, -1 for the length of the frame's
// lower edge, -2 for the present width of the text. The change between fixed and unfixed width
// happens here, so the flag and the block's alignment stay in step.
void TextObjSetFormatWidth(OogsObject* o, int32_t width) {
  TextObjData* d = TextObjDataOf(o);
  if (!d) return;
  ++d->changeCount;
  if (width == -1) {
    width = Dist(d->shape.p[0], d->shape.p[1]);
  } else if (width == -2) {
    TeRect b{};
    TeBlockGetBounds(d->block, &b);
    width = b.right - b.left;
  }
  if (width != 0 && !d->fixedWidth) {
    // A frame of fixed width is always anchored at its left edge; the paragraphs then align within
    // the width.
    d->fixedWidth = 1;
    d->horzAlign = 1;
    TeBlockSetHorzAlign(d->block, 1);
    TextObjPlaceAnchor(o);
  } else if (width == 0 && d->fixedWidth) {
    d->fixedWidth = 0;
    AlignToText(o);
    // AlignToText has just set a width from the bounds. Clearing it lets the next fit lay the
    // frame round the text again.
    d->frameWidth = 0;
  }
  // The block takes 16 bits, so the width is held to 0..65535; 70000 would otherwise wrap to 4464.
  if (width < 0) width = 0;
  if (width > 0xFFFF) width = 0xFFFF;
  d->formatWidth = width;
  TeBlockSetWidth(d->block, static_cast<uint16_t>(width));
}

// Enlarges the frame until the text's bounds and half the border line fit. It grows the frame only
// where the text is larger than the stored size; to shrink one, call TextObjCollapseFrame first.
void TextObjFitFrame(OogsObject* o) {
  TextObjData* d = Data(o);
  // Widening a fixed frame changes the wrapping and with it the bounds, so they are measured
  // again. Four passes at most keep this from going on without end.
  for (int pass = 0; pass < 4; ++pass) {
    TeRect t{};
    TeBlockGetBounds(d->block, &t);
    RECT b{t.left, t.top, t.right, t.bottom};
    if (OogsHasLineWidth(d->shape.attr.line.width) && (d->shape.attr.line.style & 0x0F) != PBC_PEN_NONE) {
      const int16_t half = static_cast<int16_t>(OogsLineWidth(o->context->view, d->shape.attr.line.width) / 2);
      OogsWidenBox(&b, half, half);
    }
    auto setCorners = [&] {
      POINT q[4] = {{b.left, b.bottom}, {b.right, b.bottom}, {b.right, b.top}, {b.left, b.top}};
      // The bounds are those of the upright text, so the corners are turned about the anchor.
      // While edited the text stands upright and the frame does too.
      if (d->rotation != 0 && !d->editing) XfRotatePoints(d->anchor, d->rotation * kPi / 1800.0, 4, q, q);
      std::memcpy(d->shape.p, q, sizeof q);
    };
    const int32_t w = b.right - b.left, h = b.top - b.bottom;
    bool again = false;
    if (w > d->frameWidth) {
      setCorners();
      if (d->fixedWidth) {
        d->frameWidth = w;
        // The wrapping width grows with the frame, so a word wider than the frame gets room.
        TextObjSetFormatWidth(o, w);
        again = true;
      }
    }
    if (!again && h > d->frameHeight) {
      setCorners();
      d->frameHeight = h;
    }
    if (!again) break;
  }
  // Cleared after the loop, because TextObjSetFormatWidth raises it. Otherwise each OBJ_GETBOX
  // would fit the frame anew.
  d->changeCount = 0;
  TextObjPlaceAnchor(o);
}

// Finds or creates the style of a level and refreshes the cached pointer. Returns null for a level
// outside 1..3.
TeStyle* TextObjEnsureLevelStyle(OogsObject* o, int level) {
  TextObjData* d = TextObjDataOf(o);
  if (!d || level < 1 || level > 3) return nullptr;
  if (level == 1) return d->levels[0] = TeStyleFind(d->block, nullptr);
  // The level above is made first, since a new style is created on top of it: asking for level 3
  // in an empty sheet creates Level2 from the default style, then Level3 from Level2.
  TeStyle* above = TextObjEnsureLevelStyle(o, level - 1);
  char name[16];
  std::snprintf(name, sizeof name, "Level%d", level);
  TeStyle* s = TeStyleFind(d->block, name);
  if (!s) s = TeStyleCreate(d->block, name, above);
  d->levels[level - 1] = s;
  return s;
}

void TextObjNotifyStyle(OogsObject* o) {
  TextObjData* d = TextObjDataOf(o);
  if (!d) return;
  TeStyle* s = SelectionStyle(d);
  // Quiet unless the style differs from the last one reported, so it may be called after every
  // move of the selection.
  if (s == d->lastStyle) return;
  d->lastStyle = s;
  // A style that is not a level leaves the scope as it was.
  if (const int level = Level(d, s)) d->scope = static_cast<uint16_t>(level);
  SendClientMessage(o->context->view, o->context, GR_STEXTSTYLECHANGE, 0, 2, OogsPtr(o));
}

// Moves the selected paragraphs one level deeper for a positive direction and one level up for a
// negative one. At level 3 going down, at level 1 going up, or in a style that is no level, the
// target stays the present style.
void TextObjShiftLevel(OogsObject* o, int direction) {
  TextObjData* d = TextObjDataOf(o);
  if (!d) return;
  TeStyle* s = SelectionStyle(d);
  int level = Level(d, s);
  if (!level && s == TeStyleFind(d->block, nullptr)) level = 1;
  TeStyle* target = s;
  if (direction > 0 && (level == 1 || level == 2)) {
    target = TextObjEnsureLevelStyle(o, level + 1);
    d->scope = static_cast<uint16_t>(level + 1);
  } else if (direction < 0 && level > 1) {
    target = TextObjEnsureLevelStyle(o, level - 1);
    d->scope = static_cast<uint16_t>(level - 1);
  }
  if (target) TeBlockApplyStyle(d->block, target, 5);
}

void TextObjInflateByMarks(OogsView* v, RECT* box) {
  int16_t mx = 0, my = 0;
  OogsMarkMargin(v, &mx, &my);
  // Half a mark lies outside the frame, plus one unit for the half lost in the division: a margin
  // of 7 widens the box by 4.
  OogsWidenBox(box, static_cast<int16_t>(mx / 2 + 1), static_cast<int16_t>(my / 2 + 1));
}

// ---- creation ----

OogsObject* TextObjCreate(OogsContext* context, const RectData* shape, const TextObjInit* init,
                          const TextObjOptions* options) {
  if (!context || !shape) return nullptr;
  void* data = nullptr;
  OogsObject* o = OogsNewObject(context, OOGS_TEXT, sizeof(TextObjData), &data);
  if (!o) return nullptr;
  auto* d = static_cast<TextObjData*>(data);
  *d = TextObjData{};
  d->shape = *shape;
  // Without options the object has a fixed width and hangs from its upper left corner.
  d->fixedWidth = 1;
  if (options) {
    d->clientWord = options->clientWord;
    d->vertAlign = options->vertAlign;
    d->horzAlign = options->horzAlign;
    d->fixedWidth = options->fixedWidth;
  } else {
    d->horzAlign = 1;
  }
  // The id must be registered before the block is created, because the block is given it as its
  // client value. If the block fails, the id, the link and the memory are undone in turn.
  d->hookId = NewHookId(o);
  d->block = TeBlockCreate(context->story, init ? init->text : nullptr, init && init->text ? init->textLength : 0,
                           d->hookId);
  if (!d->block) {
    HookIds().erase(d->hookId);
    OogsUnlink(o);
    GfxFree(context->heap, o);
    return nullptr;
  }
  // Read before the default style is looked up, so the cached pointer is the one in force after
  // the sheet is in.
  if (init && init->sheetLength && init->sheet) TeBlockReadStyleSheet(d->block, init->sheet, init->sheetLength);
  d->levels[0] = TeStyleFind(d->block, nullptr);
  d->lastStyle = nullptr;
  TeBlockSetVertAlign(d->block, d->vertAlign);
  TeBlockSetHorzAlign(d->block, d->horzAlign);
  TextObjPlaceAnchor(o);
  // A fixed width is taken from the frame just placed. A frame of no width gives 0, which turns
  // the object into an unfixed one.
  TextObjSetFormatWidth(o, d->fixedWidth ? -1 : 0);
  TeBlockSetBackground(d->block, d->shape.attr.fill.foreground);
  TeBlockSetFrameFlag(d->block, 1);
  d->scope = 1;
  ++d->changeCount;
  d->flagByte = 0;
  return o;
}

OogsObject* TextObjCreateStyled(OogsContext* context, const RECT* rect, const RectStyle* style) {
  if (!context || !rect) return nullptr;
  RectStyle s;
  if (style)
    s = *style;
  else
    OogsDefaultStyle(context->view, &s);
  RectData shape{};
  shape.attr = AttrBlock{s.base, s.line, s.fill};
  shape.rounded = s.rounded;
  shape.corner = s.corner;
  // Corners run from the lower left by way of the lower right, upper right and upper left, the
  // order TextObjPlaceAnchor expects.
  shape.p[0] = POINT{rect->left, rect->bottom};
  shape.p[1] = POINT{rect->right, rect->bottom};
  shape.p[2] = POINT{rect->right, rect->top};
  shape.p[3] = POINT{rect->left, rect->top};
  shape.flags = static_cast<uint16_t>((shape.flags | 0x02) & ~0x01);
  return TextObjCreate(context, &shape, nullptr, nullptr);
}

// ---- the class procedure ----

OogsLong TextObjClassProc(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  // When loading there is no object yet: the object argument carries the record head. This must
  // come before Data(o), which would read it as an object.
  if (message == OBJ_LOAD) return OogsPtr(Load(c, reinterpret_cast<const OogsRecordHead*>(o), OogsAs<const uint8_t>(p1), p2));
  TextObjData* d = Data(o);
  switch (message) {
    case OBJ_PAINT: {
      OogsLong r = 1;
      if (d->editing)
        TeBlockShowCaret(d->block, 0);
      else
        r = RectClassProc(message, c, o, p1, p2);
      TextObjPaintText(o);
      // The caret returns only if the block is displayed, so painting while the display is off
      // does not bring it up.
      if (d->editing && TeBlockIsDisplayed(d->block)) TeBlockShowCaret(d->block, 1);
      return d->editing ? 1 : r;
    }
    case OBJ_GETBOX:
      if (d->flagByte & 1) {
        // The width is put off until the box is first asked for. The bit is cleared first, so it
        // happens once.
        d->flagByte &= static_cast<uint8_t>(~1);
        TextObjSetFormatWidth(o, d->formatWidth);
      }
      // While edited the frame is not fitted and the change count is kept, so the fitting takes
      // place at the first request after editing ends.
      if (d->editing) {
        *OogsAs<RECT>(p1) = d->editBox;
        return 1;
      }
      if (d->changeCount) {
        OogsMarkChanged(o, 1);
        TextObjFitFrame(o);
      }
      return RectClassProc(message, c, o, p1, p2);
    case OBJ_HITTEST: {
      const OogsLong r = RectClassProc(message, c, o, p1, p2);
      // The frame's own test comes first, and a nonzero p2 accepts its answer as final. Otherwise
      // any point inside or near the frame counts, so text in an unfilled frame can be picked.
      if (r || p2) return r;
      const int32_t w = OogsLineWidth(c->view, d->shape.attr.line.width);
      return OogsInsidePolygon(c, d->shape.p, 4, w) || OogsNearPolyline(c, d->shape.p, 4, w, 1);
    }
    case OBJ_DESTROY:
      // The view and the hook map let go of the object before its block and memory go, so neither
      // can lead back to it.
      if (c->view && c->view->editObject == o) c->view->editObject = nullptr;
      HookIds().erase(d->hookId);
      TeBlockDestroy(d->block);
      d->block = nullptr;
      return OogsDefaultClassProc(message, c, o, p1, p2);
    case OBJ_MAKEGHOST: {
      void* data = nullptr;
      OogsObject* g = OogsNewViewObject(c, OOGS_TEXT, sizeof(TextObjData), &data);
      if (!g) return 0;
      // A plain byte copy: the ghost uses its source's block, hook id and styles and owns none of
      // them.
      std::memcpy(data, d, sizeof(TextObjData));
      static_cast<TextObjData*>(data)->shape.attr.line.width = LINE_WIDTH_THIN;
      g->attr = o->attr;
      if (p2) *OogsAs<uint16_t>(p2) = 0;
      return OogsPtr(g);
    }
    case OBJ_MOVE:
    case OBJ_ALIGN: {
      const OogsLong r = RectClassProc(message, c, o, p1, p2);
      // RectClassProc moves the corners only; the anchor and the block have to follow.
      TextObjPlaceAnchor(o);
      return r;
    }
    case OBJ_STRETCH:
    case OBJ_TRANSFORM: return Stretch(message, c, o, p1, p2);
    case OBJ_COPY: return OogsPtr(Copy(c, o));
    case OBJ_GETATTR: {
      // The frame answers first and the text sees only the codes it declines. OBJ_SETATTR goes the
      // other way round.
      const OogsLong r = RectClassProc(message, c, o, p1, p2);
      if (r) return r;
      return GetAttr(o, static_cast<uint16_t>(p1), OogsAs<void>(p2));
    }
    case OBJ_SETATTR: {
      const OogsLong r = SetAttr(o, static_cast<uint16_t>(p1), p2);
      if (r) return r;
      return RectClassProc(message, c, o, p1, p2);
    }
    case OBJ_SETSTYLE: {
      const RectStyle* s = OogsAs<const RectStyle>(p1);
      // Compared before RectClassProc below, which gets to store the new style; afterwards the old
      // colour could no longer be told apart.
      if (s && s->fill.foreground != d->shape.attr.fill.foreground) SetAttr(o, TXA_BACKGROUND, s->fill.foreground);
      return RectClassProc(message, c, o, p1, p2);
    }
    case OBJ_GETPOINTS:
      if (p1 == RP_ANGLE) {
        *OogsAs<double>(p2) = d->rotation ? d->rotation * kPi / 1800.0 : 0.0;
        return 1;
      }
      if (d->editing) {
        auto* out = OogsAs<int16_t>(p2);
        out[0] = static_cast<int16_t>(d->editFrame.left);
        out[1] = static_cast<int16_t>(d->editFrame.top);
        out[2] = static_cast<int16_t>(d->editFrame.right);
        out[3] = static_cast<int16_t>(d->editFrame.bottom);
        return 1;
      }
      return RectClassProc(message, c, o, p1, p2);
    case OBJ_SETPOINTS:
    case OBJ_SETSHAPE: {
      const OogsLong r = RectClassProc(message, c, o, p1, p2);
      TextObjPlaceAnchor(o);
      // Runs on the new corners, so a fixed width follows the new shape and an unfixed object
      // keeps a width of 0.
      TextObjSetFormatWidth(o, d->fixedWidth ? -1 : 0);
      return r;
    }
    case OBJ_SAVEDSIZE: {
      // Twice the text for its translated form and once more for the untranslated copy Save keeps
      // behind it. Keep it in step with Save's layout.
      const uint32_t n = 3 * TeBlockTextSize(d->block) + TeBlockStyleSheetSize(d->block) + 50;
      return static_cast<OogsLong>(n);
    }
    case OBJ_SAVE: return Save(o, OogsAs<uint8_t>(p1));
    case OBJ_GETTEXT: return TextWhole(d, OogsAs<char>(p1), p2 == 0, false);
    case OBJ_TEXTSIZE: return TextWhole(d, nullptr, p1 == 0, true);
    case OBJ_PUTTEXT:
      PutText(o, OogsAs<const char>(p1), static_cast<uint32_t>(p2));
      o->flags |= OF_CHANGED;
      return 1;
    case OBJ_FLIP: {
      const OogsLong r = RectClassProc(message, c, o, p1, p2);
      // 300 tenths become 3300. The test keeps an upright object at 0, which would otherwise turn
      // into 3600.
      if (d->rotation) {
        d->rotation = static_cast<int16_t>(3600 - d->rotation);
        TeBlockSetRotation(d->block, d->rotation);
      }
      TextObjPlaceAnchor(o);
      return r;
    }
    case OBJ_ROTATE:
    case OBJ_ROTATEGHOST: return Rotate(message, c, o, p1, p2);
    case OBJ_TEXTCONTROL: return TextControl(d, p1, static_cast<uint16_t>(static_cast<uint32_t>(p2) >> 16));
    case OBJ_TEXTISEMPTY: {
      OogsLong n = 0;
      OverWholeText(d, [&] { n = TeBlockCountSelectedUnits(d->block, 0) == 0 ? 1 : 0; });
      return n;
    }
    default: return RectClassProc(message, c, o, p1, p2);
  }
}

// ---- public operations ----

int TextObjSetAttr(OogsObject* object, uint16_t code, OogsLong value, int set) {
  // Changes the selected text itself, while OBJ_SETATTR changes the styles of the scope. With set
  // 0 the attribute is reset instead.
  TextObjData* d = TextObjDataOf(object);
  if (!d) return 0;
  int32_t v = static_cast<int32_t>(value);
  if (code == TXA_EMPHASIS && v != 0 && set) {
    TeAttrSet first{};
    TeBlockGetRunAttributes(d->block, 0, &first);
    // Emphasis is switched over, judged by the first selected run: with 1 there, asking for 1
    // gives 0 and asking for 2 gives 3. Value 0 skips this and clears.
    v = (ReadValue(first, TE_FONTEMPHASIS) ^ v) & 0xFF;
  }
  Change c;
  if (!BuildChange(code, v, set ? uint16_t{TE_STATE_SET} : uint16_t{TE_STATE_RESET}, &c, OogsAs<const char>(value)))
    return 0;
  // The switched value is meant literally, so the reset BuildChange makes of bytes above 51 is
  // overruled.
  if (code == TXA_EMPHASIS && set) c.set.entries[TE_FONTEMPHASIS].state = TE_STATE_SET;
  CaretShow(d, 0);
  const bool para = code == TXA_QUAD || code == TXA_BULLET || code == TXA_BULLETCOLOR;
  // The selection stays as it was, so a second change reaches the same text.
  TeBlockSaveSelection(d->block);
  // Alignment and bullets belong to whole paragraphs (unit 5), the rest to the selected characters
  // (unit 0).
  TeBlockApplyAttributes(d->block, para ? 5 : 0, &c.set);
  TeBlockRestoreSelection(d->block);
  CaretShow(d, 1);
  d->modified = 1;
  ++d->changeCount;
  return 1;
}

OogsLong TextObjScanRuns(OogsObject* object, uint16_t code, int* uniform, int* local) {
  TextObjData* d = TextObjDataOf(object);
  if (uniform) *uniform = 1;
  if (local) *local = 0;
  if (!d) return 0;
  uint16_t index = TE_ATTR_NONE;
  switch (code) {
    case TXA_BULLETCOLOR: index = TE_BULLETCOLOR; break;
    case TXA_EMPHASIS: index = TE_FONTEMPHASIS; break;
    case TXA_COLOR: index = TE_FONTCOLOR; break;
    case TXA_SIZE: index = TE_FONTSIZE; break;
    case TXA_BULLET: index = TE_BULLETSTRING; break;
    case TXA_FONTNAME2: index = TE_FONTNAME; break;
    default: return 0;
  }
  const uint16_t runs = TeBlockCountSelectedRuns(d->block);
  int32_t last = 0;
  std::string lastName;
  // Runs at least once, so an empty selection still reports the attributes at its place.
  for (uint16_t i = 0; i == 0 || i < runs; ++i) {
    TeAttrSet set{};
    TeBlockGetRunAttributes(d->block, i, &set);
    const char* text = static_cast<const char*>(set.entries[index].value);
    int32_t value = 0;
    std::string name;
    if (index == TE_BULLETSTRING)
      value = text && text[0] == '\\' ? std::atoi(text + 1) : 0;
    else if (index == TE_FONTNAME)
      name = text ? text : "";
    else
      value = ReadValue(set, index);
    const uint16_t st = set.entries[index].state;
    if (local && (st == TE_STATE_LOCAL || st == TE_STATE_SET)) *local = 1;
    const bool differs = i > 0 && (value != last || name != lastName);
    last = value;
    lastName = name;
    // Stops at the first difference. The result is then the differing run's value, to be used only
    // if uniform is still 1, and local speaks for the runs read so far.
    if (differs) {
      if (uniform) *uniform = 0;
      break;
    }
  }
  if (index == TE_FONTNAME) {
    return OogsPtr(KeepName(lastName.c_str()));
  }
  return last;
}

void TextObjUnifySelectionStyle(OogsObject* object) {
  TextObjData* d = TextObjDataOf(object);
  if (!d) return;
  uint16_t count = 0;
  TeStyle* first = SelectionStyle(d, &count);
  if (count > 1 && first && !TeBlockIsAtUnitEdge(d->block, 5, 1)) TeBlockApplyStyle(d->block, first, 5);
}

int TextObjGetLevelAttr(OogsObject* object, int level, uint16_t code, OogsLong* out) {
  TextObjData* d = TextObjDataOf(object);
  if (!d || level < 1 || level > 3 || !out) return 0;
  // A level not in the cache reads as the default style. Nothing is created, so asking leaves the
  // sheet as it was.
  TeStyle* s = d->levels[level - 1] ? d->levels[level - 1] : TeStyleFind(d->block, nullptr);
  g_readSet = TeAttrSet{};
  TeStyleGetAttributes(s, &g_readSet);
  if (code == TXA_FONTNAME2) {
    const char* name = static_cast<const char*>(g_readSet.entries[TE_FONTNAME].value);
    *out = OogsPtr(KeepName(name));
    return 1;
  }
  bool known = false;
  const int32_t v = ReadCode(g_readSet, code, &known);
  if (!known || code == TXA_HYPHENATION) return 0;
  *out = v;
  return 1;
}

int TextObjIsModified(OogsObject* object) {
  TextObjData* d = TextObjDataOf(object);
  return d ? d->modified : 0;
}

OogsLong TextObjSendTextControl(OogsObject* object, TeBlock** place, uint16_t word, uint16_t flags) {
  if (!TextObjDataOf(object)) return 0;
  // The flags go in the high half of p2, from where the class procedure takes them.
  return OogsSend(OBJ_TEXTCONTROL, object->context, object, OogsPtr(place),
                  static_cast<OogsLong>((uint32_t{flags} << 16) | word));
}

void TextObjAppendLevelText(OogsObject* object, const char* text, uint32_t length, int level) {
  TextObjData* d = TextObjDataOf(object);
  if (!d || level < 1 || level > 3) return;
  // The insertion point goes to the end and takes the level's style before the text goes in, so
  // the new text has that style and the text before it keeps its own.
  TeBlockMoveSelection(d->block, 7, 1, 1);
  TeBlockApplyStyle(d->block, TextObjEnsureLevelStyle(object, level), 0);
  TeBlockInsertText(d->block, 3, text, length);
  d->modified = 1;
  ++d->changeCount;
  OogsMarkChanged(object, 0);
}

void TextObjAppendBreak(OogsObject* object, uint16_t kind) {
  TextObjData* d = TextObjDataOf(object);
  if (!d) return;
  TeBlockMoveSelection(d->block, 7, 1, 1);
  TeBlockInsertBreak(d->block, kind);
  d->modified = 1;
  ++d->changeCount;
  OogsMarkChanged(object, 0);
}

void TextObjInsertText(OogsObject* object, const char* text, uint32_t optionsAndLength) {
  if (!TextObjDataOf(object)) return;
  OogsMarkChanged(object, 1);
  OogsSend(OBJ_PUTTEXT, object->context, object, OogsPtr(text), static_cast<OogsLong>(optionsAndLength));
}

int TextObjCopyText(OogsObject* source, OogsObject* destination) {
  TextObjData* s = TextObjDataOf(source);
  TextObjData* d = TextObjDataOf(destination);
  if (!s || !d) return 0;
  // The tagged form is measured and copied, so the styling travels with the characters. Selecting
  // all of the destination first makes the insertion replace its text.
  const OogsLong n = TextWhole(s, nullptr, false, true);
  auto* buffer = static_cast<char*>(GfxAlloc(source->context->heap, static_cast<uint32_t>(n) + 1));
  if (!buffer) return 0;
  TextWhole(s, buffer, false, false);
  TeBlockSelectUnit(d->block, 7, 1, 1);
  TeBlockInsertText(d->block, 1, buffer, static_cast<uint32_t>(n));
  TeBlockMoveSelection(d->block, 7, 1, 1);
  GfxFree(source->context->heap, buffer);
  ++d->changeCount;
  OogsMarkChanged(destination, 0);
  return 1;
}

OogsLong TextObjGetText(OogsObject* object, char* buffer, int tagged) {
  if (!TextObjDataOf(object)) return 0;
  return OogsSend(OBJ_GETTEXT, object->context, object, OogsPtr(buffer), tagged);
}
OogsLong TextObjTextSize(OogsObject* object, int tagged) {
  // The tagged flag travels in p1 here but in p2 for OBJ_GETTEXT, where p1 is the buffer.
  if (!TextObjDataOf(object)) return 0;
  return OogsSend(OBJ_TEXTSIZE, object->context, object, tagged, 0);
}
OogsLong TextObjSendIsEmpty(OogsObject* object) {
  if (!TextObjDataOf(object)) return 0;
  return OogsSend(OBJ_TEXTISEMPTY, object->context, object, 0, 0);
}

int TextObjCopyStyles(OogsObject* source, OogsObject* destination) {
  TextObjData* s = TextObjDataOf(source);
  if (!s || !TextObjDataOf(destination)) return 0;
  // Goes upwards, so a level the destination lacks is created from a level above that already has
  // its copied values.
  for (int level = 1; level <= 3; ++level) {
    TeStyle* from = s->levels[level - 1] ? s->levels[level - 1] : TeStyleFind(s->block, nullptr);
    TeStyle* to = TextObjEnsureLevelStyle(destination, level);
    if (!from || !to) continue;
    TeAttrSet set{};
    TeStyleGetAttributes(from, &set);
    // Marks each entry as set, so the destination is asked to take every value and not just those
    // the source style sets itself.
    for (TeAttrSetEntry& e : set.entries) e.state = TE_STATE_SET;
    TeStyleSetAttributes(to, &set);
  }
  return 1;
}
