// What the arrange, align and convert commands share inside the editing code.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"
#include "pres/pres.h"

struct GPage;

// An indexed undo record: saved copies of the selection before the command and
// the places of the objects that stood selected after it.
struct ArrIndexed {
  void* copies;
  uint16_t* positions;
  uint16_t count;
};

// Saved copies and the replicate record as they were before a reshape.
struct ArrReshape {
  void* copies;
  ReplicateState replicate;
};

// The place of an object in the page's back-to-front walk, -1 when absent.
int ArrPosition(GPage* page, OogsObject* object);
// With mode bit 1: the whole context is repainted.
void ArrRepaint(PresInst* pres, int mode);
void ArrLinksUpdate(PresInst* pres);
// The places of the selected objects, back to front (from the undo heap).
uint16_t* ArrSelectedPositions(PresInst* pres, GPage* page, uint16_t* count);
// Exactly the objects at the places become selected.
void ArrSelectByPositions(GPage* page, const uint16_t* positions, uint16_t count);
// The objects at the places go, from the last place to the first.
void ArrRemoveAtPositions(GPage* page, const uint16_t* positions, uint16_t count);
void ArrFreeIndexed(PresInst* pres, void* undoData);
ArrReshape* ArrMakeReshape(PresInst* pres, uint32_t kind);
int ArrReshapeUndo(PresInst* pres, int mode, void* undoData);
void ArrReshapeFree(PresInst* pres, void* undoData);
int ArrUndoSwapBack(PresInst* pres, int mode, void* copies);
void ArrRegisterMouseEdits();
