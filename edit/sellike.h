// Edit Select Like (dialog 518): adds to the selection every object of the page
// that resembles a selected one in the respects ticked; Edit Select Cycle
// (dialog 517): steps through the objects on screen one at a time to select or
// deselect them; and the repair of a page's selection marks.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"
#include "pres/pres.h"

struct GPage;

inline constexpr uint16_t DLG_SELECT_LIKE = 518;
inline constexpr uint16_t DLG_SELECT_CYCLE = 517;
inline constexpr uint16_t CMD_SELECT_LIKE = 163;
inline constexpr uint16_t CMD_SELECT_CYCLE = 164;

// The check boxes of dialog 518 (1 ticked) and three working flags.
struct SelLikeCriteria {
  int16_t matchType;
  int16_t edgeStyle;
  int16_t edgeWidth;
  int16_t edgeColor;
  int16_t areaColor1;
  int16_t areaColor2;
  int16_t areaPattern;
  int16_t level1;
  int16_t level2;
  int16_t level3;
  int16_t textFace;
  int16_t textSize;
  int16_t textColor;
  int16_t textAppearance;
  int16_t hasArea;
  int16_t hasEdge;
  int16_t hasText;
};
static_assert(sizeof(SelLikeCriteria) == 34);

// Dialog 518's check boxes, in the record's order.
inline constexpr int kSelLikeBoxes[14] = {11, 12, 13, 16, 14, 15, 17, 18, 19, 20, 21, 23, 24, 22};
// Dialog 517's controls.
inline constexpr int IDC_CYCLE_NEXT = 10;
inline constexpr int IDC_CYCLE_PREVIOUS = 11;
inline constexpr int IDC_CYCLE_SELECT = 12;
inline constexpr int IDC_CYCLE_TEXT = 13;

int16_t SelLikeInit(PresInst* pres);
void SelLikeFree(PresInst* pres);
SelLikeCriteria* SelLikeOf(PresInst* pres);
// 163 runs dialog 518, 164 dialog 517; other commands do nothing. 1 when taken.
int SelLikeCmd(PresInst* pres, int command);
// Selected objects get their selection marks, unselected ones lose them.
void SelSyncMarked(GPage* page);

// The steps of the dialogs, for their procedures and for callers without a dialog.
void SelLikeCollectKinds(PresInst* pres, SelLikeCriteria* c);
int SelLikeAnyCriterion(const SelLikeCriteria* c);
void SelLikeApply(PresInst* pres, SelLikeCriteria* c);
OogsObject* SelCycleNext(PresInst* pres, OogsObject* start, int towardFront);
