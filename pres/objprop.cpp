// Object properties. The engine keeps a 32-bit client value per object; on page
// objects it is a key into this module's table of list heads (0 is an empty list),
// since a node pointer does not fit in 32 bits here. The engine copies client
// values with the objects, so each entry also names the object it belongs to: a
// copy starts with no properties until its copier gives it its own.
#include "pres/objprop.h"

#include <unordered_map>

#include "app/mm.h"
#include "chart/model/chpres.h"
#include "pres/metaobj.h"

namespace {

struct ObjPropEntry {
  const OogsObject* owner;
  ObjPropNode* head;
};
struct ObjPropState {
  std::unordered_map<uint32_t, ObjPropEntry> heads;
  uint32_t nextKey = 1;
  bool hooked = false;  // the engine tells us of destroyed objects
};
ObjPropState g_props;

void FreeList(ObjPropNode* n) {
  while (n != nullptr) {
    ObjPropNode* next = n->next;
    MMHeapSBlkFree(n);
    n = next;
  }
}

// A chart object's chart belongs to its property list and goes with it.
void DropChart(const ObjPropNode* n) {
  for (; n != nullptr; n = n->next)
    if (n->tag == PROP_CHART && n->value != 0 && ChObjPage().destroyed)
      ChObjPage().destroyed(reinterpret_cast<void*>(n->value));
    else if (n->tag == PROP_METAFILE && n->value != 0)
      MfAttrDestroyed(reinterpret_cast<void*>(n->value));
}

// An object that goes without ObjPropRemoveAll takes its list with it: a later
// object at the same address must not find it.
void Destroyed(OogsObject* object) {
  const uint32_t key = OogsGetClientData(object);
  if (key == 0) return;
  auto it = g_props.heads.find(key);
  if (it == g_props.heads.end() || it->second.owner != object) return;
  DropChart(it->second.head);
  FreeList(it->second.head);
  g_props.heads.erase(it);
  OogsSetClientData(object, 0);
}

ObjPropNode* HeadOf(const OogsObject* object) {
  if (object == nullptr) return nullptr;
  // Asked of every object a save writes, most of which have no properties.
  const uint32_t key = object->clientValue;
  if (key == 0) return nullptr;
  auto it = g_props.heads.find(key);
  if (it == g_props.heads.end() || it->second.owner != object) return nullptr;
  return it->second.head;
}

// Gives the object a new head, or none when `head` is null.
void SetHead(OogsObject* object, ObjPropNode* head) {
  uint32_t key = OogsGetClientData(object);
  auto it = key != 0 ? g_props.heads.find(key) : g_props.heads.end();
  const bool own = it != g_props.heads.end() && it->second.owner == object;
  if (head == nullptr) {
    if (own) g_props.heads.erase(it);
    OogsSetClientData(object, 0);
    return;
  }
  if (!own) {
    do {
      key = g_props.nextKey++;
      if (g_props.nextKey == 0) g_props.nextKey = 1;
    } while (key == 0 || g_props.heads.count(key) != 0);
    OogsSetClientData(object, key);
  }
  g_props.heads[key] = ObjPropEntry{object, head};
}

ObjPropNode* Find(const OogsObject* object, int16_t tag) {
  for (ObjPropNode* n = HeadOf(object); n != nullptr; n = n->next)
    if (n->tag == tag) return n;
  return nullptr;
}

}  // namespace

int ObjPropSet(GPage* /*page*/, OogsObject* object, int16_t tag, uintptr_t value) {
  if (object == nullptr) return 0;
  if (!g_props.hooked) {
    OogsSetDestroyHook(Destroyed);
    g_props.hooked = true;
  }
  if (ObjPropNode* n = Find(object, tag)) {
    n->value = value;
    return 1;
  }
  // The page's objects live in its context, whose heap is the page's own.
  MMHeapHandle heap = object->context != nullptr ? object->context->heap : nullptr;
  if (heap == nullptr) return 0;
  auto* node = static_cast<ObjPropNode*>(MMHeapSBlkAlloc(heap, sizeof(ObjPropNode), 0));
  if (node == nullptr) return 0;
  node->next = nullptr;
  node->tag = tag;
  node->value = value;
  ObjPropNode* head = HeadOf(object);
  if (head == nullptr) {
    SetHead(object, node);
    return 1;
  }
  ObjPropNode* last = head;
  while (last->next != nullptr) last = last->next;
  last->next = node;
  return 1;
}

uintptr_t ObjPropGet(const OogsObject* object, int16_t tag) {
  const ObjPropNode* n = Find(object, tag);
  return n == nullptr ? 0 : n->value;
}

int16_t ObjPropHas(const OogsObject* object, int16_t tag) { return Find(object, tag) != nullptr ? 1 : 0; }

int ObjPropRemove(OogsObject* object, int16_t tag) {
  ObjPropNode* head = HeadOf(object);
  ObjPropNode* before = nullptr;
  ObjPropNode* n = head;
  while (n != nullptr && n->tag != tag) {
    before = n;
    n = n->next;
  }
  if (n == nullptr) return 0;
  if (before == nullptr)
    SetHead(object, n->next);
  else
    before->next = n->next;
  return MMHeapSBlkFree(n);
}

void ObjPropRemoveAll(OogsObject* object) {
  if (object == nullptr) return;
  DropChart(HeadOf(object));
  FreeList(HeadOf(object));
  SetHead(object, nullptr);
}

int16_t ObjPropNth(const OogsObject* object, int16_t n, int16_t* tag, uintptr_t* value) {
  if (tag) *tag = 0;
  if (value) *value = 0;
  if (n <= 0) return 0;
  const ObjPropNode* node = HeadOf(object);
  for (int16_t i = 1; node != nullptr && i < n; ++i) node = node->next;
  if (node == nullptr) return 0;
  if (tag) *tag = node->tag;
  if (value) *value = node->value;
  return 1;
}

ObjPropNode* ObjPropList(const OogsObject* object) { return HeadOf(object); }

size_t ObjPropListCount() { return g_props.heads.size(); }

OogsObject* ObjBackMost(OogsContext* context) { return context ? OogsLastObject(context) : nullptr; }
OogsObject* ObjFrontMost(OogsContext* context) { return context ? OogsFirstObject(context) : nullptr; }
OogsObject* ObjNextInList(OogsObject* object) { return object ? OogsStepObject(object, 1) : nullptr; }

void ObjAttrSetLine(LineAttr* line, uint32_t colour, int32_t width, int32_t style) {
  if (line == nullptr) return;
  line->color = static_cast<uint16_t>(colour);
  line->width = static_cast<uint8_t>(width);
  line->style = static_cast<uint8_t>((line->style & 0xF0) | (style & 0x0F));
}

void ObjAttrSetFill(FillAttr* fill, uint32_t colour, int16_t pattern) {
  if (fill == nullptr) return;
  fill->foreground = static_cast<uint16_t>(colour);
  fill->background = 12;
  fill->style = static_cast<uint8_t>(pattern);
}

void ObjViewSetColour(OogsView* view, uint32_t colour) {
  if (view != nullptr) OogsSetViewAttr(view, VA_BACKGROUND, static_cast<OogsLong>(colour));
}

void ObjPropMove(OogsObject* from, OogsObject* to) {
  if (from == nullptr || to == nullptr || from == to) return;
  ObjPropNode* head = HeadOf(from);
  ObjPropRemoveAll(to);
  SetHead(from, nullptr);
  SetHead(to, head);
}
