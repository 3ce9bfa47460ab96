// The interface call frame, the current engine and the engine's allocation routines.
#include <cstring>

#include "text/te_internal.h"

namespace {

struct TeActiveFrame {
  TeEngine* engine;
  TeActiveFrame* outer;
};
struct TeFrameState {
  TeEngine* current = nullptr;
  TeActiveFrame* innermost = nullptr;  // the frames now running, innermost first
};
TeFrameState g_frame;

struct TeFrameArgs {
  TeBindKind kind;
  void* handle;
  TeBodyRef body;
};

TeEngine* EngineOf(TeBindKind kind, void* handle) {
  switch (kind) {
    case TeBindKind::Engine: return static_cast<TeEngine*>(handle);
    case TeBindKind::Story: return static_cast<TeStory*>(handle)->engine;
    case TeBindKind::Block: return static_cast<TeBlock*>(handle)->story->engine;
    case TeBindKind::Style: return static_cast<TeStyle*>(handle)->text->story->engine;
  }
  return nullptr;
}

int32_t FrameBody(uintptr_t first, CatchRecord* record, uintptr_t second) {
  auto* args = reinterpret_cast<TeFrameArgs*>(first);
  auto** saveSlot = reinterpret_cast<TeEngine**>(second);
  TeEngine* engine = EngineOf(args->kind, args->handle);
  // Binding: remember the engine that was current, make ours current, and keep the
  // catch record in the engine so its allocation routines can throw through it.
  engine->saveSlot = saveSlot;
  *saveSlot = g_frame.current;
  g_frame.current = engine;
  engine->catchCopy = *record;
  switch (args->kind) {
    case TeBindKind::Engine:
      engine->currentStory = nullptr;
      engine->currentText = nullptr;
      break;
    case TeBindKind::Story:
      engine->currentStory = static_cast<TeStory*>(args->handle);
      break;
    case TeBindKind::Block: {
      auto* block = static_cast<TeBlock*>(args->handle);
      engine->currentStory = block->story;
      engine->currentText = block->text;
      engine->useLocalAttrs = block->useLocalAttrs;
      break;
    }
    case TeBindKind::Style: {
      auto* style = static_cast<TeStyle*>(args->handle);
      engine->currentStory = style->text->story;
      engine->currentText = style->text;
      break;
    }
  }
  args->body.call(args->body.ctx);
  return 0;
}

}  // namespace

TeEngine* TeCurrentEngine() { return g_frame.current; }
void TeSetCurrentEngine(TeEngine* engine) { g_frame.current = engine; }

uint16_t TeRunFrame(TeBindKind kind, void* handle, TeBodyRef body) {
  TeEngine* saveSlot = g_frame.current;
  // A frame may open inside another on the same engine (a hook calling back in):
  // the outer frame's binding is kept here and given back at the end, so the outer
  // body keeps its story and text and its throws still land in its own catch frame.
  TeEngine* bound = EngineOf(kind, handle);
  struct Binding {
    CatchRecord catchCopy;
    TeEngine** saveSlot;
    TeStory* story;
    TeText* text;
    uint16_t useLocalAttrs;
  } outer{bound->catchCopy, bound->saveSlot, bound->currentStory, bound->currentText, bound->useLocalAttrs};
  bool nested = false;
  for (TeActiveFrame* f = g_frame.innermost; f != nullptr && !nested; f = f->outer) nested = f->engine == bound;
  struct Active {
    TeActiveFrame self;
    explicit Active(TeEngine* e) : self{e, g_frame.innermost} { g_frame.innermost = &self; }
    ~Active() { g_frame.innermost = self.outer; }
  };
  uint16_t code;
  {
    Active active(bound);
    TeFrameArgs args{kind, handle, body};
    code = CatchCall(FrameBody, reinterpret_cast<uintptr_t>(&args), reinterpret_cast<uintptr_t>(&saveSlot));
  }
  if (TeEngine* e = g_frame.current; e != nullptr) {
    e->metricsValid = 0;
    e->currentStory = nullptr;
    e->currentText = nullptr;
    if (nested && e == bound) {
      e->catchCopy = outer.catchCopy;
      e->saveSlot = outer.saveSlot;
      e->currentStory = outer.story;
      e->currentText = outer.text;
      e->useLocalAttrs = outer.useLocalAttrs;
    }
  }
  g_frame.current = saveSlot;
  return code;
}

void TeAllocFailed() {
  TeEngine* e = g_frame.current;
  if (e->errorHook != nullptr) e->errorHook(0, TE_ERR_NOMEMORY);
  // Markers in the abandoned frames are TeFrameMarkers: they unregister themselves
  // as the throw unwinds those frames.
  CatchThrow(&e->catchCopy, 6);
}

namespace {

void* AllocFrom(MMHeapHandle heap, uint32_t n) {
  void* p = n <= MM_MAX_ALLOC ? MMHeapSBlkAlloc(heap, static_cast<uint16_t>(n), 1) : nullptr;
  if (p == nullptr) TeAllocFailed();
  return p;
}

}  // namespace

void* TeHeapAlloc(MMHeapHandle heap, uint32_t n) { return AllocFrom(heap, n); }

void* TeStoryAlloc(uint32_t n) {
  TeEngine* e = g_frame.current;
  TeStory* s = e->currentStory;
  return AllocFrom(s != nullptr && s->heapHolder != nullptr ? s->heapHolder->heap : nullptr, n);
}

void* TeEngineAlloc(uint32_t n) {
  TeEngine* e = g_frame.current;
  return AllocFrom(e->device != nullptr ? e->device->heap : nullptr, n);
}

void TeFree(void* p) {
  if (p != nullptr) MMHeapSBlkFree(p);
}

char* TeStrDup(const char* s) {
  if (s == nullptr || *s == '\0') return nullptr;
  size_t n = std::strlen(s);
  auto* d = static_cast<char*>(TeEngineAlloc(static_cast<uint32_t>(n + 1)));
  std::memcpy(d, s, n + 1);
  return d;
}

void* TeScratchBuffer(int i, uint32_t n) {
  TeEngine* e = g_frame.current;
  TeScratch& b = e->scratch[i];
  if (b.data != nullptr && b.size >= n) return b.data;
  TeFree(b.data);
  b.data = nullptr;
  b.size = 0;
  uint32_t size = (n + 15) & ~15u;
  if (size == 0) size = 16;
  // A failed growth abandons the operation like any allocation, so nothing writes
  // into a missing buffer.
  b.data = TeEngineAlloc(size);
  b.size = size;
  return b.data;
}

void TeLinkInit(TeLink* head) { head->next = head->prev = head; }
void TeLinkAppend(TeLink* head, TeLink* item) {
  item->prev = head->prev;
  item->next = head;
  head->prev->next = item;
  head->prev = item;
}
void TeLinkRemove(TeLink* item) {
  item->prev->next = item->next;
  item->next->prev = item->prev;
  item->next = item->prev = item;
}
