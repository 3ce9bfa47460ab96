// The selection root and the ghost root: type-1 pseudo-objects that stand for their
// members and answer each class message by applying it to them.
#include "graphics/oogs_internal.h"
#include "graphics/sysutils.h"

namespace {

// Turns one message sent to a root into calls on several objects. RootListClassProc runs a small
// lambda over the members through OogsWalkObject, over the selected objects of the root's own
// context, or over the ghost list in classData. Ghosts follow a cycle: OBJ_MAKEGHOST builds them
// according to the view's operationKind, further messages draw, move, stretch or rotate them, and
// OBJ_FREEGHOST empties the list. Questions with a single answer, such as attributes and style, go
// to the front-most selected object.
struct Args {
  uint16_t message;
  OogsLong p1, p2;
};

// Each member of the receiving root, front to back.
template <typename F>
void EachMember(OogsContext* c, OogsObject* root, F f) {
  struct Thunk {
    // The walk takes a plain function and two integers, so the lambda travels as its address in
    // the first integer and is cast back here. It lives in EachMember's frame, which outlasts the
    // walk.
    static OogsLong Call(OogsContext* cc, OogsObject* o, OogsLong fn, OogsLong) {
      (*reinterpret_cast<F*>(fn))(cc, o);
      return 0;
    }
  };
  OogsWalkObject(c, root, 1, 1, &Thunk::Call, reinterpret_cast<OogsLong>(&f), 0);
}

// Each selected object of the root's context, front to back.
template <typename F>
void EachSelected(OogsObject* root, F f) {
  OogsContext* c = root->context;
  for (OogsObject* o = OogsFirstSelected(c); o;) {
    // Fetched before f runs, because f may unlink or destroy o.
    OogsObject* next = OogsStepSelected(o, 2);
    f(o);
    o = next;
  }
}

// Each ghost of the list that the root heads.
template <typename F>
void EachGhost(OogsObject* root, F f) {
  for (auto* g = static_cast<OogsObject*>(root->classData); g;) {
    OogsObject* next = g->next;
    f(g);
    g = next;
  }
}

void UnionBox(OogsContext* c, OogsObject* root, RECT* out, bool outline) {
  // The box starts inverted, left greater than right, which marks it as still empty; the first
  // member's box then replaces it whole. With no members the inverted box itself is the answer.
  RECT u{OOGS_COORD_MAX, -OOGS_COORD_MAX, -OOGS_COORD_MAX, OOGS_COORD_MAX};
  EachMember(c, root, [&](OogsContext*, OogsObject* m) {
    RECT b;
    if (outline)
      OogsOutlineBox(m, &b);
    else
      OogsCalcBox(m, &b);
    if (u.left > u.right) {
      u = b;
    } else {
      SysUnionRect(&u, &u, &b);
    }
  });
  *out = u;
  // The root remembers the latest union, whether full or outline boxes went into it.
  root->box = u;
}

// A ghost of X, linked to X unless its class linked it itself.
OogsObject* LinkedGhost(OogsContext* c, OogsObject* x, uint8_t mask) {
  uint16_t word = 0;
  OogsObject* g = OogsMakeGhost(c, x, mask, &word);
  // A class that writes nonzero into the word, as SeriesClassProc writes 1, keeps its ghost
  // without this link to x.
  if (g && word == 0) g->previous = x;
  return g;
}

// operationKind decides what gets a ghost: 1 the selection, 2 the hit object, 3 the selected
// polygons. The answer is the last ghost made, or null.
OogsObject* MakeGhosts(OogsContext* c, OogsObject* root, uint8_t mask) {
  OogsView* v = c->view;
  OogsObject* answer = nullptr;
  OogsContext* owner = root->context;
  switch (v->operationKind) {
    case 1: {
      // Fewer than two members with an attribute of the mask, or the option, give one ghost per
      // selected object; otherwise one rectangle around the selection stands in for it.
      if (OogsCountWithAttr(owner, root, mask) < 2 || v->options->oneGhostPerObject) {
        EachSelected(root, [&](OogsObject* o) {
          if (OogsObject* g = LinkedGhost(c, o, mask)) answer = g;
        });
        return answer;
      }
      RECT sel, hit;
      OogsCalcBox(root, &sel);
      OogsCalcBox(v->hitObject, &hit);
      OogsObject* own = nullptr;
      if (v->hitObject && !OogsBoxEqual(&sel, &hit)) own = answer = LinkedGhost(c, v->hitObject, mask);
      RectStyle style;
      OogsDefaultStyle(v, &style);
      OogsObject* rect = RectCreate(owner, &sel, &style);
      if (!rect) {
        if (own) {
          // Take the ghost out of the list again and free it.
          auto** link = reinterpret_cast<OogsObject**>(&v->ghostRoot.classData);
          while (*link && *link != own) link = &(*link)->next;
          // link addresses the pointer that leads to own, be it the list head or a neighbour's
          // next, so the head needs no case of its own.
          if (*link) *link = own->next;
          own->next = nullptr;
          OogsSend(OBJ_FREEGHOST, own->context, own, 0, 0);
          if (!v->ghostRoot.classData) v->ghosts = nullptr;
        }
        return nullptr;
      }
      uint16_t word = 0;
      // The rectangle is a throwaway model: it is destroyed right after, so the ghost gets no link
      // to it.
      answer = OogsMakeGhost(c, rect, mask, &word);
      OogsDestroyObject(rect);
      return answer;
    }
    case 2: return LinkedGhost(c, v->hitObject, mask);
    case 3: {
      bool failed = false;
      EachSelected(root, [&](OogsObject* o) {
        if (o->type != OOGS_POLY) return;
        uint16_t word = 0;
        OogsObject* g = OogsMakeGhost(c, o, mask, &word);
        if (!g) {
          // One failure turns the whole answer into null, yet the remaining polygons are still
          // visited.
          failed = true;
          return;
        }
        g->previous = o;
        answer = g;
      });
      return failed ? nullptr : answer;
    }
    default: return nullptr;
  }
}

}  // namespace

OogsLong RootListClassProc(uint16_t message, OogsContext* context, OogsObject* root, OogsLong p1, OogsLong p2) {
  // c is the context handed on to the members and may differ from root->context, whose selection
  // supplies them.
  OogsContext* c = context ? context : root->context;
  OogsView* v = c->view;
  switch (message) {
    case OBJ_PAINT:
      // Direction 2 goes back to front, so that front objects are painted over those behind them.
      OogsWalkObject(c, root, 2, 1, [](OogsContext* cc, OogsObject* o, OogsLong, OogsLong) -> OogsLong {
        OogsPaintObject(cc, o);
        return 0;
      }, 0, 0);
      return 1;
    case OBJ_GETBOX: UnionBox(c, root, OogsAs<RECT>(p1), false); return 1;
    case OBJ_GETOUTLINEBOX: UnionBox(c, root, OogsAs<RECT>(p1), true); return 1;
    case OBJ_HITTEST:
      // The members' answers are dropped; what remains is what their hit tests leave in the view,
      // such as grabbedHandle.
      EachMember(c, root, [&](OogsContext*, OogsObject* m) { OogsHitTest(m, OogsAs<const RECT>(p1), static_cast<int>(p2)); });
      return 0;
    case OBJ_NEXTHANDLE: return OogsStepHandle(static_cast<int16_t>(p1), static_cast<int>(p2), 255);
    case OBJ_HANDLEPOINT: {
      RECT box;
      OogsCalcBox(root, &box);
      auto* out = OogsAs<POINT>(p2);
      if (p1 == 0)
        *out = POINT{Int16Half(Int16Add(box.left, box.right)), Int16Half(Int16Add(box.top, box.bottom))};
      else
        OogsHandleOnBox(static_cast<int16_t>(p1), &box, out);
      return 1;
    }
    case OBJ_SHOWHANDLES:
      // Marks sends this message for a root. Going back through OogsMarksOn skips members whose
      // handles already show, which a second inverting draw would erase.
      EachMember(c, root, [](OogsContext* cc, OogsObject* m) { OogsMarksOn(cc, m, OF_HANDLES); });
      return 1;
    case OBJ_HIDEHANDLES:
      EachMember(c, root, [](OogsContext* cc, OogsObject* m) { OogsMarksOff(cc, m, OF_HANDLES); });
      return 1;
    case OBJ_DESTROY:
      EachMember(c, root, [](OogsContext*, OogsObject* m) { OogsDestroyObject(m); });
      return 1;
    case OBJ_FREEGHOST:
      EachMember(c, root, [](OogsContext*, OogsObject* m) { OogsSend(OBJ_FREEGHOST, m->context, m, 0, 0); });
      root->classData = nullptr;
      if (root == &v->ghostRoot) v->ghosts = nullptr;
      return 1;
    case OBJ_MAKEGHOST: {
      if (p2) *OogsAs<uint16_t>(p2) = 0;
      return OogsPtr(MakeGhosts(c, root, static_cast<uint8_t>(p1)));
    }
    case OBJ_DRAWGHOST:
      EachGhost(root, [](OogsObject* g) { OogsDrawGhost(g); });
      return 1;
    case OBJ_MOVE: {
      const POINT d = *OogsAs<const POINT>(p1);
      EachMember(c, root, [&](OogsContext*, OogsObject* m) { OogsSendMove(m, d.x, d.y); });
      return 1;
    }
    case OBJ_MOVEGHOST: {
      const POINT d = *OogsAs<const POINT>(p1);
      EachGhost(root, [&](OogsObject* g) { OogsMoveGhost(g, d.x, d.y); });
      return 1;
    }
    case OBJ_STRETCH: {
      const POINT d = *OogsAs<const POINT>(p1);
      EachMember(c, root, [&](OogsContext*, OogsObject* m) {
        // The same choice as in MakeGhosts, so the objects that change are the ones that were
        // given ghosts.
        if (v->operationKind == 2 && m != v->hitObject) return;
        if (v->operationKind == 3 && m->type != OOGS_POLY) return;
        OogsSendStretch(m, d.x, d.y);
      });
      return 1;
    }
    case OBJ_STRETCHGHOST: {
      const POINT d = *OogsAs<const POINT>(p2);
      EachGhost(root, [&](OogsObject* g) { OogsStretchGhost(g, OogsAs<const RECT>(p1), d.x, d.y); });
      return 1;
    }
    case OBJ_GETATTR: {
      // A mixed selection reports the front-most object's value; with nothing selected the answer
      // is 0 and the caller's memory stays untouched.
      OogsObject* first = OogsFirstSelected(root->context);
      return first ? OogsGetAttr(first, static_cast<uint16_t>(p1), OogsAs<void>(p2)) : 0;
    }
    case OBJ_SETATTR:
      EachMember(c, root, [&](OogsContext*, OogsObject* m) { OogsSetAttr(m, static_cast<uint16_t>(p1), p2); });
      return 0;
    case OBJ_GETSTYLE: {
      OogsObject* first = OogsFirstSelected(root->context);
      return first ? OogsGetStyle(first, OogsAs<void>(p1)) : 0;
    }
    case OBJ_SETSTYLE:
      EachMember(c, root, [&](OogsContext*, OogsObject* m) { OogsSetStyle(m, OogsAs<const void>(p1)); });
      return 0;
    case OBJ_ALIGN:
      EachMember(c, root, [&](OogsContext*, OogsObject* m) {
        OogsSendAlign(m, static_cast<uint8_t>(p1), OogsAs<const RECT>(p2));
      });
      return 0;
    case OBJ_TRANSFORM:
      EachSelected(root, [&](OogsObject* o) { OogsSendTransform(o, OogsAs<const POINT>(p1)); });
      return 1;
    case OBJ_FLIP:
      EachSelected(root, [&](OogsObject* o) { OogsSendFlip(o, *OogsAs<const POINT>(p1), static_cast<int>(p2 & 0xFFFF)); });
      return 1;
    case OBJ_ROTATE:
      // The objects turn about one shared point, so their arrangement turns with them.
      EachSelected(root, [&](OogsObject* o) { OogsSendRotate(o, *OogsAs<const POINT>(p1), *OogsAs<const double>(p2)); });
      OogsRedraw(root->context, nullptr);
      return 1;
    case OBJ_ROTATEGHOST:
      EachGhost(root, [&](OogsObject* g) { OogsRotateGhost(g, *OogsAs<const POINT>(p1), *OogsAs<const double>(p2)); });
      return 1;
    default: return 0;
  }
}
