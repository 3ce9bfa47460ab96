// Pages and page lists: a page owns a heap named after it and an object context
// of the presentation's view; its back-most object is its background. Pages of a
// presentation sit in circular doubly linked lists addressed 1-based.
#pragma once

#include <cstdint>

#include "app/mm.h"
#include "app/utils.h"
#include "pres/pres.h"

inline constexpr int GPAGE_NAME_SIZE = 80;
inline constexpr uint32_t GPAGE_DEFAULT_COLOUR = 12;
inline constexpr uint32_t GPAGE_DEFAULT_PATTERN = 16;
inline constexpr uint32_t GPAGE_RGB_FLAG = 0x04000000;
// The value that stands for "every selected object" where an object is asked for.
inline OogsObject* const GPAGE_SELECTED = reinterpret_cast<OogsObject*>(1);

struct GPage {
  GPage* next;
  GPage* prev;
  GPage* master;
  GPageList* list;
  OogsContext* context;
  OogsObject* background;
  PresInst* pres;
  char name[GPAGE_NAME_SIZE];
  MMHeapHandle heap;
  int16_t graphicCount;
  void* graphicBlocks;
  uint16_t flags;
  void* image;
  uint32_t colour1, colour2;
  uint32_t pattern;
  int16_t textCount;
  void* textBlocks;
  int16_t effect;
};

struct GPageList {
  GPage* next;  // the list head is the sentinel of the circle
  GPage* prev;
  GPage* current;
};

using GPageEnumProc = int16_t (*)(uint32_t data, GPage* page, OogsObject* object, int16_t a, int16_t b);

GPage* GPageCreate(PresInst* pres, const char* name);
int GPageDelete(GPage* page);
int GPageLock(GPage* page);
int GPageUnlock(GPage* page);
int GPageSetMaster(GPage* page, GPage* master);
void GPageRebuildMasterImages(PresInst* pres);
void GPageBackgroundChanged(PresInst* pres);
GPage* GPageCopy(PresInst* pres, GPage* source, int16_t linkFlag);
int GPageCountSelected(GPage* page);
void GPageRemoveObjects(GPage* page, OogsObject* which);
void GPageRemoveObject(GPage* page, OogsObject* object);
OogsObject* GPageCopyObjects(GPage* source, GPage* target, OogsObject* which);
OogsObject* GPageCopyObject(GPage* source, GPage* target, OogsObject* object);
// The object engine's copy (groups member by member) without the roles a copy
// takes on its new page; with withProperties the copy gets the source's
// tagged properties as they are (undo copies, saved pages).
OogsObject* GPageCopyObjectRaw(GPage* source, GPage* target, OogsObject* object, int16_t withProperties);
// The placeholder effects of an object that goes (deletion 1: the whole page goes,
// so no block is refilled), then its properties go.
void GPageObjectRemoved(PresInst* pres, GPage* page, OogsObject* object, int16_t deletion);
int GPageCopyAllObjects(GPage* source, GPage* target, int16_t onlySelected, int16_t selectCopies,
                        int16_t markCopies, int16_t linkFlag);
void GPageObjectsMoved(GPage* page, OogsObject* which, int16_t a, int16_t b);
void GPageInvalidateLayout(GPage* page);
void GPageRebuildCharts(GPage* page, int16_t a, int16_t b);
// 1 when target is the page's master, its master's master, and so on.
int GPageChainHasMaster(const GPage* page, const GPage* target);
int16_t GPageEnumObjects(uint32_t data, GPage* page, GPageEnumProc callback, int16_t a, int16_t b);
void GPageDropPaintCache(GPage* page);
OogsObject* GPageMakeBackground(PresInst* pres, GPage* page);
// Output of a page to another device: restore 0 takes the edge off the background
// at the root of the page's master chain, restore 1 gives it its own look again.
void PageMasterImageOutput(GPage* page, uint16_t restore);

GPageList* GPageListCreate(PresInst* pres);
int GPageListInsert(GPageList* list, int n, GPage* page);
void GPageListFree(GPageList* list);
int GPageListCount(GPageList* list);
GPage* GPageListNth(GPageList* list, int n);  // 1-based; null outside 1..count
int GPageListIndexOf(GPageList* list, GPage* page);  // 1-based; 0 when not in the list
void GPageListUnlink(GPage* page);  // takes the page out of its list
// Makes the page the current one of its list and of the presentation, and binds
// its context to the page view when the page belongs to the list shown.
void GPageMakeCurrent(PresInst* pres, GPage* page);
// The default name of a new page of the list: "Page n" or "Looksheet n", the
// first n that no page of the list has (letters compared without case).
void GPageDefaultName(PresInst* pres, GPageList* list, char* out);
// True when a page of the list other than `except` bears the name (letters a to z
// compare as capitals).
bool GPageNameUsed(GPageList* list, const char* name, const GPage* except);
