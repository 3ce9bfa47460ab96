// Attribute ids on objects: which kind an object is, reading one id from an object
// and applying one to it through the engine's attribute codes.
#include <cstring>
#include <initializer_list>

#include "edit/attrtab.h"
#include "pres/objprop.h"
#include "win/windows.h"

// Sorts objects into attribute kinds and carries single attribute values between ids and the
// engine. The read and write switches mirror each other: some ids are translated, level ids first
// select an outline level and then use the group's first code, and the remaining ids serve as
// engine codes themselves. Names travel as atoms, with 0 for an empty name. A caller must go on
// with the object the write returns, because the hook behind id 201 can answer a different one.
const AttrBlockHooks& AttrBlocks();

namespace {

constexpr uint16_t kCodeLevel = 64;   // selects the outline level the next level code acts on
constexpr uint16_t kCodeClosed = 47;  // polylines and curves: closed
constexpr uint8_t kTypeText4 = 4;

// The first id of a level group (one id per outline level 1-3), or 0.
uint16_t LevelGroup(uint16_t id) {
  // A group's first id is also its engine code. Id 28 gives first 26, from which the callers work
  // out level 28 - 26 + 1 = 3; id 25 lies between two groups and gives 0.
  static constexpr uint16_t kFirst[] = {22, 26, 32, 51, 58, 61, 65, 77, 83, 86, 89, 97};
  for (uint16_t first : kFirst)
    if (id >= first && id <= first + 2) return first;
  return 0;
}

OogsLong LevelRead(OogsObject* object, int level, uint16_t code, void* out) {
  // The level has to be sent before the read, since the code alone does not say which level is
  // meant.
  OogsSend(OBJ_SETATTR, object->context, object, kCodeLevel, level);
  return OogsGetAttr(object, code, out);
}

void LevelWrite(OogsObject* object, int level, uint16_t code, OogsLong value) {
  OogsSetAttr(object, kCodeLevel, level);
  OogsSetAttr(object, code, value);
}

uint32_t AtomOfText(const char* text) { return text[0] != 0 ? AddAtom(text) : 0; }

void AtomText(uint32_t atom, char* out, int size) {
  out[0] = 0;
  if (atom != 0) GetAtomName(static_cast<ATOM>(atom), out, size);
}

}  // namespace

int16_t AttrObjectKind(const void* /*context*/, OogsObject* object) {
  if (object == nullptr) return ATTR_KIND_NONE;
  // An object that is not stretchable still takes attributes if it has a graphic block.
  if (!(OogsGetAttrByte(object) & OA_STRETCHABLE) && ObjPropGet(object, PROP_GRAPHIC_BLOCK) == 0)
    return ATTR_KIND_NONE;
  if (ObjPropGet(object, PROP_TEXT_BLOCK) != 0) return ATTR_KIND_NONE;
  switch (OogsGetType(object)) {
    case OOGS_RECT: return ATTR_KIND_RECT;
    case kTypeText4:
    // Text standing in a graphic placeholder gets the rectangle's attribute list instead of the
    // text one.
    case OOGS_TEXT: return ObjPropHas(object, PROP_GRAPHIC_PLACE) ? ATTR_KIND_RECT : ATTR_KIND_TEXT;
    case OOGS_POLY: {
      OogsLong closed = 0;
      OogsGetAttr(object, kCodeClosed, &closed);
      return closed != 0 ? ATTR_KIND_POLYGON : ATTR_KIND_LINE;
    }
    case OOGS_ELLIPSE: return ATTR_KIND_ELLIPSE;
    case OOGS_ARC: return ATTR_KIND_ARC;
    case OOGS_IMAGE: return ATTR_KIND_BITMAP;
    default: return ATTR_KIND_NONE;
  }
}

// Answers 0 only for a null argument. For ids 22-24 the value is also an input: pass 0xFFFFFFFF
// for the first object and the previous result for the next ones. Id 205 leaves it untouched.
int16_t AttrReadFromObject(OogsObject* object, uint16_t id, uint32_t* value) {
  if (object == nullptr || value == nullptr) return 0;
  OogsLong v = 0;
  switch (id) {
    case 1: case 9: case 10:
      OogsGetAttr(object, id, &v);
      *value = static_cast<uint16_t>(v);
      return 1;
    case 2:
      OogsGetAttr(object, id, &v);
      *value = static_cast<uint8_t>(v) == LINE_WIDTH_THIN ? 0 : static_cast<uint8_t>(v);
      return 1;
    case 13:
      OogsGetAttr(object, id, &v);
      *value = static_cast<uint8_t>(v);
      return 1;
    case 22: case 23: case 24: {
      LevelRead(object, id - 21, 22, &v);
      const uint32_t read = static_cast<uint16_t>(v);
      if (*value == 0xFFFFFFFFu) {
        *value = read;
        return 1;
      }
      uint32_t high = *value >> 16;
      const uint32_t low = *value & 0xFFFFu;
      // The upper half collects the style bits that differed so far, the lower half holds the
      // latest reading. With 0x00000001 before and 0x0003 read, bit 0x02 differs and the result is
      // 0x00020003.
      for (uint32_t bit : {0x20u, 0x01u, 0x10u, 0x02u})
        if ((low ^ read) & bit) high |= bit;
      *value = (high << 16) | read;
      return 1;
    }
    case 49:
      OogsGetAttr(object, id, &v);
      *value = v == 1 ? 2 : v == 2 ? 1 : static_cast<uint32_t>(v);
      return 1;
    case 70: {
      char path[256] = {};
      OogsGetAttr(object, id, path);
      path[255] = 0;
      *value = AtomOfText(path);
      return 1;
    }
    case 77: case 78: case 79: {
      // The text class answers with a pointer to the face name it keeps.
      const char* name = nullptr;
      LevelRead(object, id - 76, 77, &name);
      char face[ATTR_FACE_MAX + 1] = {};
      // Copies at most 32 characters into 33 zeroed bytes, so the face always ends with a zero.
      if (name) std::strncpy(face, name, ATTR_FACE_MAX);
      *value = AtomOfText(face);
      return 1;
    }
    case 200:
      // Id 200 is written to both codes 19 and 20, so reading one of them is enough.
      OogsGetAttr(object, 19, &v);
      *value = static_cast<uint32_t>(v);
      return 1;
    case 201: *value = ObjPropHas(object, PROP_GRAPHIC_PLACE) ? 1 : 0; return 1;
    case 202: *value = ObjPropHas(object, PROP_MASTER_TEXT) ? 1 : 0; return 1;
    case 205: return 1;
    default: break;
  }
  if (const uint16_t first = LevelGroup(id)) {
    LevelRead(object, id - first + 1, first, &v);
    *value = static_cast<uint32_t>(v);
    return 1;
  }
  OogsGetAttr(object, id, &v);
  *value = static_cast<uint32_t>(v);
  return 1;
}

OogsObject* AttrSetOnObject(OogsObject* object, uint16_t id, uint32_t value) {
  if (object == nullptr) return nullptr;
  switch (id) {
    case 2:
      OogsSetAttr(object, id, value == 0 ? LINE_WIDTH_THIN : value);
      return object;
    case 22: case 23: case 24: {
      const int level = id - 21;
      OogsSetAttr(object, kCodeLevel, level);
      OogsLong old = 0;
      LevelRead(object, level, 22, &old);
      const uint32_t keep = value >> 16;
      // Bits marked in the upper half of the value keep the object's own setting. Value 0x00020001
      // on an object with 0x0003 takes bit 0x01 from the value and keeps bit 0x02, giving 0x0003.
      const uint32_t low = ((value & 0xFFFFu) & ~keep) | (static_cast<uint32_t>(old) & keep & 0xFFFFu);
      OogsSetAttr(object, 22, static_cast<OogsLong>((static_cast<uint32_t>(old) & 0xFFFF0000u) | (low & 0xFFFFu)));
      return object;
    }
    case 39:
      OogsSetAttr(object, 39, value);
      OogsSetAttr(object, 40, 1);
      return object;
    case 49:
      OogsSetAttr(object, 49, value == 1 ? 2 : value == 2 ? 1 : value);
      return object;
    case 70: {
      // The whole path: a name cut short would no longer find the file.
      char path[256];
      AtomText(value, path, sizeof path);
      OogsSetAttr(object, 70, reinterpret_cast<OogsLong>(path));
      return object;
    }
    case 77: case 78: case 79: {
      char face[ATTR_FACE_MAX + 1];
      AtomText(value, face, sizeof face);
      LevelWrite(object, id - 76, 77, reinterpret_cast<OogsLong>(face));
      return object;
    }
    case 200:
      OogsSetAttr(object, 19, value);
      OogsSetAttr(object, 20, value);
      return object;
    case 201:
      if (AttrBlocks().graphicBlock) return AttrBlocks().graphicBlock(object, value != 0);
      return object;
    case 202:
      if (AttrBlocks().textBlock) AttrBlocks().textBlock(object, value != 0);
      return object;
    case 205: return object;
    default: break;
  }
  if (const uint16_t first = LevelGroup(id)) {
    LevelWrite(object, id - first + 1, first, value);
    return object;
  }
  OogsSetAttr(object, id, value);
  return object;
}
