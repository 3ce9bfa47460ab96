// A small object class for the engine's tests: a box with a tag that paints as a
// filled rectangle, records the messages it receives and saves 9 bytes.
#pragma once

#include <cstring>
#include <vector>

#include "graphics/oogs.h"

namespace oogs_test {

// Gives the engine tests an object class they can observe: RegisterTestClass installs TestProc for
// the type, TestCreate makes instances, and the engine then drives them by messages. TestProc logs
// each message before it acts on it, and a paint also logs the object's tag, so a test can check
// arrival and drawing order. Both logs are shared by the whole program and grow until a caller
// clears them.
inline constexpr uint8_t kTestType = 24;

struct TestData {
  RECT box;
  uint8_t tag;
  // Non-zero makes OBJ_COPY answer 0, a failed copy; TestCreate starts it at 0.
  uint8_t failCopy;
};

inline std::vector<int> g_painted;
inline std::vector<uint16_t> g_received;

inline TestData* TD(OogsObject* o) { return static_cast<TestData*>(o->classData); }

inline OogsObject* TestCreate(OogsContext* c, RECT box, uint8_t tag) {
  void* data = nullptr;
  OogsObject* o = OogsNewObject(c, kTestType, sizeof(TestData), &data);
  if (o) *static_cast<TestData*>(data) = TestData{box, tag, 0};
  return o;
}

inline OogsLong TestProc(uint16_t m, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  g_received.push_back(m);
  switch (m) {
    case OBJ_PAINT: {
      TestData* d = TD(o);
      g_painted.push_back(d->tag);
      PBCContext* pbc = c->view->gfx.pbc;
      PBCSetPen(pbc, PBC_PEN_NONE, 0, 0);
      // The remainder keeps both indexes within 0 to 5: tag 8 uses 2.
      PBCSetBrush(pbc, PBC_BRUSH_SOLID, d->tag % 6, d->tag % 6);
      PBCSetROP2(pbc, R2_COPYPEN);
      // Rectangle leaves out its right and lower edges; with y up, +1 and -1 bring them back in.
      Rectangle(c->view->gfx.hDC, d->box.left, d->box.top, d->box.right + 1, d->box.bottom - 1);
      return 1;
    }
    case OBJ_GETBOX:
    case OBJ_GETOUTLINEBOX: *reinterpret_cast<RECT*>(p1) = TD(o)->box; return 1;
    case OBJ_MOVE:
    case OBJ_MOVEGHOST: {
      const POINT d = *reinterpret_cast<const POINT*>(p1);
      RECT& b = TD(o)->box;
      b.left = static_cast<int16_t>(b.left + d.x);
      b.right = static_cast<int16_t>(b.right + d.x);
      b.top = static_cast<int16_t>(b.top + d.y);
      b.bottom = static_cast<int16_t>(b.bottom + d.y);
      return 1;
    }
    case OBJ_HITTEST: {
      if (p2) return 0;
      const RECT* r = reinterpret_cast<const RECT*>(p1);
      const RECT& b = TD(o)->box;
      // Touching edges count as a hit; top is the larger y.
      return r->left <= b.right && r->right >= b.left && r->bottom <= b.top && r->top >= b.bottom;
    }
    case OBJ_COPY: {
      if (TD(o)->failCopy) return 0;
      OogsObject* copy = TestCreate(c, TD(o)->box, TD(o)->tag);
      return reinterpret_cast<OogsLong>(copy);
    }
    case OBJ_SAVEDSIZE: return 9;
    case OBJ_SAVE: {
      uint8_t* out = reinterpret_cast<uint8_t*>(p1);
      std::memcpy(out, &TD(o)->box, 8);
      out[8] = TD(o)->tag;
      return 0;
    }
    case OBJ_LOAD: {
      // On loading, o points at the record's head, not at an object, so TD(o) must not be used
      // here.
      const auto* head = reinterpret_cast<const OogsRecordHead*>(o);
      // The length includes the head, so a shorter record is refused before its 9 bytes are read.
      if (head->length < OOGS_RECORD_HEAD + 9) return 0;
      RECT b;
      std::memcpy(&b, reinterpret_cast<const uint8_t*>(p1), 8);
      return reinterpret_cast<OogsLong>(TestCreate(c, b, reinterpret_cast<const uint8_t*>(p1)[8]));
    }
    default: return OogsDefaultClassProc(m, c, o, p1, p2);
  }
}

inline void RegisterTestClass() { OogsRegisterClass(kTestType, TestProc); }

}  // namespace oogs_test
