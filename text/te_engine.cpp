// Engine, story and text records, and the interface operations on them.
#include <cstring>

#include "text/te_compose.h"

namespace {

// Builds and tears down the ownership chain of engine, story, block and text, and runs the
// interface operations inside frames bound to the record they work on. An engine owns its stories
// and attribute records, a story its blocks, a block one text, and a text its pieces and styles.
// Creation gives back whatever was already made when a later step throws. Inner routines find
// their surroundings through the current engine, story and text, so creation and teardown set
// these before calling down.
constexpr uint16_t kLongestKey = 18;  // "WordspaceStretch=" and one

// The cast holds only while the link is the first member of its record. The same goes for blocks,
// attribute records and attribute uses.
TeStory* StoryOfLink(TeLink* l) { return reinterpret_cast<TeStory*>(l); }
TeBlock* BlockOfLink(TeLink* l) { return reinterpret_cast<TeBlock*>(l); }

void InitEngine(TeEngine* e, TeErrorHook hook) {
  *e = TeEngine{};
  e->errorHook = hook;
  // An empty list head points at itself, so an engine with initialised lists cannot be moved by
  // plain assignment. TeEngineCreate therefore initialises the final record anew and moves single
  // fields.
  TeLinkInit(&e->stories);
  TeLinkInit(&e->attrRecords);
  e->useLocalAttrs = 1;
  e->longestKey = kLongestKey;
}

// Frees what an engine holds; the record itself only with flag bit 0.
void DestroyEngine(uint16_t flags, TeEngine* e) {
  while (!TeLinkEmpty(&e->stories)) {
    TeStory* s = StoryOfLink(e->stories.next);
    e->currentStory = s;
    // Detaches the blocks first, so that TeStoryFree finds an empty list and leaves the client's
    // blocks alone. TeStoryFree then unlinks the story, which lets this loop end.
    TeStoryRelease(s);
    TeStoryFree(1, s);
  }
  e->currentStory = nullptr;
  // Gives back the engine's own reference after the stories have dropped their attribute uses.
  TeAttrRelease(e->defaultRecord);
  e->defaultRecord = nullptr;
  while (!TeLinkEmpty(&e->attrRecords)) {  // records still held by a numbered table
    auto* r = reinterpret_cast<TeAttrRecord*>(e->attrRecords.next);
    TeLinkRemove(&r->link);
    TeValuesRelease(0, &r->values);
    TeFree(r);
  }
  for (TeScratch& s : e->scratch) {
    TeFree(s.data);
    s = TeScratch{};
  }
  // The table holds pointers to records already dealt with above, so just the array is freed.
  TeFree(e->attrTable);
  e->attrTable = nullptr;
  // Goes before the device record, whose font context is needed to detach the buffer DC.
  TeDeviceFreeBuffer(e->device, e->offscreen);
  e->offscreen = nullptr;
  TeFree(e->device);
  e->device = nullptr;
  if (flags & 1) TeFree(e);
}

}  // namespace

// ---- engine ----

TeEngine* TeEngineCreate(const TeDeviceParams* params, TeErrorHook errorHook) {
  TeEngine temp;
  InitEngine(&temp, errorHook);
  TeDeviceParams given = params != nullptr ? *params : TeDeviceParams{};
  temp.device = &given;  // until the copy exists, allocation reads the heap from here
  TeEngine* result = nullptr;
  TeEngine* made = nullptr;
  uint16_t code = TeFrame(TeBindKind::Engine, &temp, [&] {
    auto* device = static_cast<TeDeviceParams*>(TeEngineAlloc(sizeof(TeDeviceParams)));
    *device = given;
    temp.device = device;
    TeScratchBuffer(0, kLongestKey);
    made = static_cast<TeEngine*>(TeEngineAlloc(sizeof(TeEngine)));
    InitEngine(made, errorHook);
    made->device = temp.device;
    made->scratch[0] = temp.scratch[0];
    // The device copy and the scratch block now belong to the new engine. Clearing the old
    // pointers keeps the cleanup at the end from freeing them a second time.
    temp.device = nullptr;
    temp.scratch[0] = TeScratch{};
    // The frame was opened on the temporary engine but will finish with the new one current, so
    // its state has to move along.
    made->catchCopy = temp.catchCopy;
    made->saveSlot = temp.saveSlot;
    TeSetCurrentEngine(made);
    TeAttrRecord* def;
    try {
      def = TeAttrRecordCreateDefault();
    } catch (...) {
      // The new record goes back with what was moved into it; the temporary
      // engine is current again for the rest of the unwinding.
      TeSetCurrentEngine(&temp);
      DestroyEngine(1, made);
      made = nullptr;
      throw;
    }
    TeValuesChecksum(&def->values);
    TeLinkAppend(&made->attrRecords, &def->link);
    // This counts the engine's own hold on the default record, which DestroyEngine gives back
    // through TeAttrRelease.
    def->refCount = 1;
    made->defaultRecord = def;
    result = made;
  });
  if (code != 0) result = nullptr;
  // The temporary engine goes without freeing its own memory; what it still holds
  // (a device copy not yet moved) goes back to the heap.
  if (temp.device != &given && temp.device != nullptr) MMHeapSBlkFree(temp.device);
  // After a successful creation both pointers are null and nothing is freed here; they are set
  // only when a step failed before the move.
  if (temp.scratch[0].data != nullptr) MMHeapSBlkFree(temp.scratch[0].data);
  return result;
}

void TeEngineSetDevice(TeEngine* engine, const TeDeviceParams* params) {
  TeCallVoid(TeBindKind::Engine, engine, [&] {
    // Null parameters clear the record but keep its block, so a later call can fill it again
    // without allocating.
    if (params == nullptr) {
      if (engine->device != nullptr) *engine->device = TeDeviceParams{};
      return;
    }
    // An engine without a device has no heap of its own to ask, so the block comes from the heap
    // named in the new parameters.
    if (engine->device == nullptr)
      engine->device = static_cast<TeDeviceParams*>(TeHeapAlloc(params->heap, sizeof(TeDeviceParams)));
    *engine->device = *params;
  });
}

void TeEngineGetDevice(TeEngine* engine, TeDeviceParams* out) {
  TeCallVoid(TeBindKind::Engine, engine, [&] {
    if (out != nullptr) *out = engine->device != nullptr ? *engine->device : TeDeviceParams{};
  });
}

void TeEngineGetDefaultAttributes(TeEngine* engine, TeAttrSet* set) {
  TeCallVoid(TeBindKind::Engine, engine, [&] {
    if (set != nullptr) TeValuesFillSet(&engine->defaultRecord->values, set, TE_STATE_STYLE);
  });
}

void TeEngineSetDefaultAttributes(TeEngine* engine, const TeAttrSet* set) {
  TeCallVoid(TeBindKind::Engine, engine, [&] {
    // Releases the copied strings also when applying the set throws.
    struct Guard {
      TeAttrValues v{};
      ~Guard() { TeValuesRelease(0, &v); }
    } copy;
    // The set is applied to a copy, because the default record can be shared and carries a
    // checksum over its values; changing it in place would make that checksum stale.
    TeValuesCopy(&engine->defaultRecord->values, &copy.v);
    TeValuesApplySet(&copy.v, set, nullptr);
    TeAttrReplaceDefault(&copy.v);
  });
}

void TeEngineDestroy(TeEngine* engine) {
  TeCallVoid(TeBindKind::Engine, engine, [&] {
    DestroyEngine(1, engine);
    TeSetCurrentEngine(nullptr);  // the frame must not touch the freed record
  });
}

void TeEngineSetFrameHook(TeEngine* engine, TeFrameHook hook) {
  TeCallVoid(TeBindKind::Engine, engine, [&] { engine->frameHook = hook; });
}

void TeEngineSetBackgroundHook(TeEngine* engine, TeBackgroundHook hook) {
  TeCallVoid(TeBindKind::Engine, engine, [&] { engine->backgroundHook = hook; });
}

// ---- story ----

TeStory* TeStoryCreate(TeEngine* engine, void* clientRecord) {
  if (clientRecord == nullptr) return nullptr;
  return TeCall<TeStory*>(TeBindKind::Engine, engine, nullptr, [&]() -> TeStory* {
    MMHeapHandle heap;
    // The client's record must begin with a heap handle. Copying the bytes needs neither its type
    // nor its alignment.
    std::memcpy(&heap, clientRecord, sizeof heap);
    auto* story = static_cast<TeStory*>(TeEngineAlloc(sizeof(TeStory)));
    try {
      story->heapHolder = static_cast<TeHeapHolder*>(TeHeapAlloc(heap, sizeof(TeHeapHolder)));
    } catch (...) {
      // The story is not linked yet, so freeing its record is enough.
      TeFree(story);
      throw;
    }
    story->heapHolder->heap = heap;
    story->engine = engine;
    TeLinkInit(&story->blocks);
    TeLinkInit(&story->attrUses);
    // Linked last, so a failed creation never leaves a half-made story on the engine's list.
    TeLinkAppend(&engine->stories, &story->link);
    return story;
  });
}

// Lets go of the blocks by resetting the list head without visiting them, then destroys the
// attribute uses. It must run before TeStoryFree if the blocks are to survive.
void TeStoryRelease(TeStory* story) {
  TeLinkInit(&story->blocks);  // the blocks stay in the client's heap
  while (!TeLinkEmpty(&story->attrUses)) TeAttrUseDestroy(reinterpret_cast<TeAttrUse*>(story->attrUses.next));
}

void TeStoryFree(uint16_t flags, TeStory* story) {
  TeEngine* e = story->engine;
  while (!TeLinkEmpty(&story->blocks)) {
    TeBlock* b = BlockOfLink(story->blocks.next);
    // Freeing a block works on the current text, so it is switched for each one and cleared after
    // the loop, when the texts are gone.
    e->currentText = b->text;
    TeBlockFree(b);
  }
  e->currentText = nullptr;
  TeLinkRemove(&story->link);
  TeFree(story->heapHolder);
  story->heapHolder = nullptr;
  if (flags & 1) TeFree(story);
}

void TeStoryDestroy(TeStory* story, uint16_t mode) {
  TeCallVoid(TeBindKind::Story, story, [&] {
    // Mode 0 leaves the blocks in place; any other mode has TeStoryFree free them with their
    // texts. The story record is gone either way.
    if (mode == 0) TeStoryRelease(story);
    TeStoryFree(1, story);
  });
}

// ---- text ----

TeText* TeTextCreate(TeBlock* block) {
  // Needs a current engine with its current story set, as the story is taken from there and not
  // from the block.
  TeEngine* e = TeCurrentEngine();
  auto* t = static_cast<TeText*>(TeStoryAlloc(sizeof(TeText)));
  t->story = e->currentStory;
  t->block = block;
  // Set before the building steps, which work on the current text.
  e->currentText = t;
  try {
    // The default style lives inside the text record, so its storage is passed in; TeStyleCreate
    // passes null there for named styles. The first piece is embedded in the same way.
    TeStyleMake(t, nullptr, nullptr, &t->defaultStyle);
    TeLayoutRootInit(&t->first, &t->root);
    TeCharBufferCreate(&t->buffer);
    TePieceCreate(&t->defaultStyle, &t->root, &t->first);
    t->ownMarker = TeMarkerCreate(nullptr);
  } catch (...) {
    // The record was zero-filled, so destroying it frees exactly what was made.
    TeTextDestroy(1, t);
    e->currentText = nullptr;
    throw;
  }
  return t;
}

void TeTextDestroy(uint16_t flags, TeText* t) {
  while (t->markers != nullptr) {
    TeMarker* m = t->markers;
    TeTextUnregisterMarker(t, m);
    // Just the text's own marker is freed. The others are unregistered and left to whoever holds
    // them.
    if (m == t->ownMarker) TeFree(m);
  }
  t->ownMarker = nullptr;
  TeLayoutDestroyAll(t);
  // Pieces and their runs: each run goes with the piece it starts at.
  for (TePiece* p = &t->first; p != nullptr;) {
    TePiece* next = p->next;
    if (p->run != nullptr && p->run->firstPiece == p) TeRunDestroy(1, p->run);
    // The first piece is part of the text record and must not be freed separately.
    if (p != &t->first) TeFree(p);
    p = next;
  }
  t->first.next = nullptr;
  t->appendPiece = nullptr;
  for (TeStyle* s = t->defaultStyle.next; s != nullptr;) {
    // The link is read before the style is freed.
    TeStyle* next = s->next;
    TeAttrUseRemove(s->record);
    TeFree(s->name);
    TeFree(s);
    s = next;
  }
  t->defaultStyle.next = nullptr;
  // The loop above starts after the embedded default style, so its attribute use is dropped here.
  TeAttrUseRemove(t->defaultStyle.record);
  TeCharBufferFree(0, &t->buffer);
  if (flags & 1) TeFree(t);
}

// ---- block (the record as far as storage and styles need it) ----

TeBlock* TeBlockCreate(TeStory* story, const char* text, uint32_t length, uint32_t clientValue) {
  return TeCall<TeBlock*>(TeBindKind::Story, story, nullptr, [&]() -> TeBlock* {
    auto* block = static_cast<TeBlock*>(TeStoryAlloc(sizeof(TeBlock)));
    block->story = story;
    block->clientValue = clientValue;
    block->useLocalAttrs = 1;
    TeLinkInit(&block->link);
    try {
      block->text = TeTextCreate(block);
    } catch (...) {
      // TeTextCreate has already cleaned up after itself and the block is on no list, so only the
      // record is left.
      TeFree(block);
      throw;
    }
    // From here on a failure can go through TeBlockFree, which unlinks the block and destroys its
    // text.
    TeLinkAppend(&story->blocks, &block->link);
    TeFrameInit(&block->frame);
    try {
      TePosition start{&block->text->first, 0};
      // With null text the block starts empty and length is ignored.
      if (text != nullptr) TeInsertTagged(text, length, 0, 0, &start);
      TeBlockInit(block);
    } catch (...) {
      TeBlockFree(block);  // a block is made whole or not at all
      throw;
    }
    return block;
  });
}

void TeBlockFree(TeBlock* block) {
  TeBlockRelease(block);
  TeTextDestroy(1, block->text);
  TeLinkRemove(&block->link);
  TeFree(block);
}

void TeBlockDestroy(TeBlock* block) {
  TeCallVoid(TeBindKind::Block, block, [&] { TeBlockFree(block); });
}

uint16_t TeBlockGetUseLocalAttrs(TeBlock* block) {
  return TeCall<uint16_t>(TeBindKind::Block, block, 1, [&] { return block->useLocalAttrs; });
}

// ---- styles ----

TeStyle* TeStyleCreate(TeBlock* block, const char* name, TeStyle* base) {
  return TeCall<TeStyle*>(TeBindKind::Block, block, nullptr, [&]() -> TeStyle* {
    TeStyle* found = TeStyleFindName(block->text, name);
    // An existing style of that name is returned unchanged, and base is ignored.
    if (found != nullptr) return found;
    return TeStyleMake(block->text, name, base, nullptr);
  });
}

TeStyle* TeStyleFind(TeBlock* block, const char* name) {
  return TeCall<TeStyle*>(TeBindKind::Block, block, nullptr, [&] { return TeStyleFindName(block->text, name); });
}

// Starting from the default style this walks the named styles in list order; null marks the end.
TeStyle* TeStyleNext(TeStyle* style) {
  return TeCall<TeStyle*>(TeBindKind::Style, style, nullptr, [&] { return style->next; });
}

uint16_t TeStyleGetName(TeStyle* style, char* buffer, uint16_t size) {
  return TeCall<uint16_t>(TeBindKind::Style, style, 0, [&]() -> uint16_t {
    // An unnamed style leaves the buffer untouched.
    if (style->name == nullptr) return 0;
    size_t len = std::strlen(style->name);
    if (buffer != nullptr && size > 0) {
      // Always terminated; the full length tells the caller when the name was cut.
      size_t n = len < size ? len : size - 1u;
      std::memcpy(buffer, style->name, n);
      // At least one zero is always written, as n stays below size. "Heading" with size 4 gives
      // "Hea" and a zero, and returns 7; with size 10 three zeros follow the name.
      std::memset(buffer + n, 0, size - n);
    }
    return static_cast<uint16_t>(len);
  });
}

void TeStyleGetAttributes(TeStyle* style, TeAttrSet* set) {
  TeCallVoid(TeBindKind::Style, style, [&] {
    if (set != nullptr) TeStyleFillSet(style, set);
  });
}

void TeStyleSetAttributes(TeStyle* style, const TeAttrSet* set) {
  TeCallVoid(TeBindKind::Style, style, [&] { TeStyleApplySet(style, set); });
}

void TeStyleDestroy(TeStyle* style) {
  TeCallVoid(TeBindKind::Style, style, [&] {
    // The default style is embedded in its text, so a request to destroy it is ignored.
    if (style != &style->text->defaultStyle) TeStyleRemove(1, style);
  });
}
