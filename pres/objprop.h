// Object properties: a short list of tagged 32-bit values on every object of a
// page, saying what the object means to the presentation (placeholder roles,
// chart, metafile picture, master backdrop); the walks of a context's objects in
// drawing order; the edge and area parts of a style block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/oogs.h"

struct GPage;

inline constexpr int16_t PROP_MASTER_TEXT = 1;    // master text block of a layout
inline constexpr int16_t PROP_TEXT_BLOCK = 2;     // fills text block n (n + 100: orphan)
inline constexpr int16_t PROP_PROMPT = 3;         // unedited copy of the master's block
inline constexpr int16_t PROP_GRAPHIC_PLACE = 4;  // "Place graphic here" block of a master
inline constexpr int16_t PROP_GRAPHIC_BLOCK = 5;  // fills graphic block n (n + 100: orphan)
inline constexpr int16_t PROP_CHART = 6;          // the object's chart record
inline constexpr int16_t PROP_METAFILE = 7;       // the picture's metafile attributes
inline constexpr int16_t PROP_MASTER_BOX = 11;    // a background box showing this master page

struct ObjPropNode {
  ObjPropNode* next;
  int16_t tag;
  uintptr_t value;  // a number or a pointer, by tag
};

// Sets or replaces one property; a new tag goes at the end of the list. The node
// comes from the heap of the object's page. Answers 1, or 0 when memory ran out
// (the property is then not set and the caller treats it as out of memory).
int ObjPropSet(GPage* page, OogsObject* object, int16_t tag, uintptr_t value);
uintptr_t ObjPropGet(const OogsObject* object, int16_t tag);
int16_t ObjPropHas(const OogsObject* object, int16_t tag);
// 0 when the object had no such property, else the heap's answer to the free.
int ObjPropRemove(OogsObject* object, int16_t tag);
void ObjPropRemoveAll(OogsObject* object);
// The n-th node (1 for the first); 0 with both outputs 0 when there is none.
int16_t ObjPropNth(const OogsObject* object, int16_t n, int16_t* tag, uintptr_t* value);
// The head of the object's list (null when it has none).
ObjPropNode* ObjPropList(const OogsObject* object);
// How many objects hold a list now.
size_t ObjPropListCount();

OogsObject* ObjBackMost(OogsContext* context);
OogsObject* ObjFrontMost(OogsContext* context);
OogsObject* ObjNextInList(OogsObject* object);

void ObjAttrSetLine(LineAttr* line, uint32_t colour, int32_t width, int32_t style);
void ObjAttrSetFill(FillAttr* fill, uint32_t colour, int16_t pattern);
void ObjViewSetColour(OogsView* view, uint32_t colour);
// Hands the whole list of `from` to `to` (which loses its own); `from` is left without.
void ObjPropMove(OogsObject* from, OogsObject* to);
