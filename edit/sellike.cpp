// Edit Select Like and Edit Select Cycle. The objects that show selection marks
// are the user's selection here; the marks are repaired at the end.
#include "edit/sellike.h"

#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/cmd_seams.h"
#include "app/loadres.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "graphics/oogs_poly.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"

namespace {

constexpr uint16_t kCodeLevel = 64;  // the outline level the next level code reads
constexpr uint16_t kCodeFace = 77, kCodeSize = 32, kCodeTextColor = 26, kCodeEmphasis = 22;

// Marks of kind 1 stand for the selection and kind 2 for the object that Select Cycle is offering,
// so an object can carry both and each kind is hidden on its own.
bool Marked(OogsObject* o) { return OogsHasMarks(o, 1) != 0; }

OogsLong Attr(OogsObject* o, uint16_t code) {
  OogsLong v = 0;
  OogsGetAttr(o, code, &v);
  return v;
}

bool Closed(OogsObject* o) { return Attr(o, ATTR_CLOSED) != 0; }
bool IsMetafile(OogsObject* o) { return ObjPropHas(o, PROP_METAFILE) != 0; }
// A text object fails this test only when it is a graphic placement with neither the master-text
// nor the text-block property.
bool IsTextKind(OogsObject* o) {
  return ObjPropHas(o, PROP_MASTER_TEXT) || ObjPropHas(o, PROP_TEXT_BLOCK) || !ObjPropHas(o, PROP_GRAPHIC_PLACE);
}

// What an object brings: area, edge, text.
void AddKinds(OogsObject* o, SelLikeCriteria* c) {
  // Flags are only ever set here, so calling this for several objects gives the union of their
  // kinds; the caller must clear them first.
  switch (OogsGetType(o)) {
    case OOGS_ARC: c->hasEdge = 1; break;
    case OOGS_RECT:
    case OOGS_ELLIPSE: c->hasArea = c->hasEdge = 1; break;
    case OOGS_POLY:
      c->hasEdge = 1;
      if (Closed(o)) c->hasArea = 1;
      break;
    case OOGS_TEXT:
      c->hasArea = c->hasEdge = 1;
      if (IsTextKind(o)) c->hasText = 1;
      break;
    default: break;
  }
}

// The counterpart of AddKinds: it only clears flags. Starting from all three set and running it on
// two objects leaves what both have. A rectangle clears text and an arc clears text and area, so
// that pair is compared by edge alone.
void Narrow(OogsObject* o, SelLikeCriteria* c) {
  switch (OogsGetType(o)) {
    case OOGS_RECT:
    case OOGS_ELLIPSE: c->hasText = 0; break;
    case OOGS_TEXT:
      if (ObjPropHas(o, PROP_GRAPHIC_PLACE)) c->hasText = 0;
      break;
    case OOGS_POLY:
      c->hasText = 0;
      if (!Closed(o)) c->hasArea = 0;
      break;
    case OOGS_ARC: c->hasText = c->hasArea = 0; break;
    case OOGS_GROUP:
    case 12:
    case OOGS_IMAGE: c->hasArea = c->hasEdge = c->hasText = 0; break;
    default:
      if (IsMetafile(o)) c->hasArea = c->hasEdge = c->hasText = 0;
      break;
  }
}

// The compared attributes of one object, read once.
struct Looks {
  uint8_t type = 0;
  bool closed = false;
  bool chart = false, placement = false;
  OogsLong edgeStyle = 0, edgeWidth = 0, edgeColor = 0;
  OogsLong area1 = 0, area2 = 0, pattern = 0;
  std::string face[3];
  OogsLong size[3] = {}, colour[3] = {}, emphasis[3] = {};
};

// Takes a snapshot of an object so that pairs can be compared without asking the object again. The
// text arrays are filled for text objects only and stay empty or zero for other types.
Looks Read(OogsObject* o) {
  Looks l;
  l.type = OogsGetType(o);
  l.closed = l.type == OOGS_POLY && Closed(o);
  l.chart = ObjPropHas(o, PROP_CHART) != 0;
  l.placement = ObjPropHas(o, PROP_GRAPHIC_PLACE) != 0;
  // The masks keep just the low bits, so differences above them don't count: line widths read as
  // 0x0101 and 0x0201 both become 1 and compare equal.
  l.edgeStyle = Attr(o, ATTR_PENSTYLE) & 0xFFFF;
  l.edgeWidth = Attr(o, ATTR_LINEWIDTH) & 0xFF;
  l.edgeColor = Attr(o, ATTR_LINECOLOR);
  l.area1 = Attr(o, ATTR_FILLFG);
  l.area2 = Attr(o, ATTR_FILLBG);
  l.pattern = Attr(o, ATTR_FILLSTYLE) & 0xFF;
  if (l.type == OOGS_TEXT) {
    for (int level = 1; level <= 3; ++level) {
      // The level is set again before each of the four reads because it holds for the next level
      // code only; dropping one of these calls could read another level's value.
      OogsSend(OBJ_SETATTR, o->context, o, kCodeLevel, level);
      const char* face = nullptr;  // the class keeps the name and hands out a pointer
      OogsGetAttr(o, kCodeFace, &face);
      // Copying into a string makes the later comparison go by the letters of the name instead of
      // by pointer, and a null name counts as empty.
      l.face[level - 1] = face ? face : "";
      OogsSend(OBJ_SETATTR, o->context, o, kCodeLevel, level);
      l.size[level - 1] = Attr(o, kCodeSize) & 0xFFFFFFFF;
      OogsSend(OBJ_SETATTR, o->context, o, kCodeLevel, level);
      l.colour[level - 1] = Attr(o, kCodeTextColor) & 0xFFFFFFFF;
      OogsSend(OBJ_SETATTR, o->context, o, kCodeLevel, level);
      l.emphasis[level - 1] = Attr(o, kCodeEmphasis) & 0xFF;
    }
  }
  return l;
}

// Decides whether candidate `to` matches source `so`. The ticks come from `tick`, while the
// has-flags of `c` are scratch space, rewritten for each pair to hold what both objects share. Any
// ticked attribute that differs in a shared kind rejects the candidate.
bool Alike(const SelLikeCriteria& tick, SelLikeCriteria* c, OogsObject* so, const Looks& s, OogsObject* to,
           const Looks& t) {
  c->hasArea = c->hasEdge = c->hasText = 1;
  Narrow(so, c);
  Narrow(to, c);
  // With the type ticked, two groups of the same chart state match although Narrow has cleared all
  // three kinds, because the type is then the whole comparison. Without that tick, a pair sharing
  // no kind has nothing to compare and is refused.
  if (tick.matchType) {
    if (t.type != s.type || t.chart != s.chart) return false;
    if (s.type == OOGS_POLY && t.closed != s.closed) return false;
    if (s.type == OOGS_TEXT && t.placement != s.placement) return false;
  } else if (!c->hasArea && !c->hasEdge && !c->hasText) {
    return false;
  }
  const bool textTicked = tick.textFace || tick.textSize || tick.textColor || tick.textAppearance;
  // Matters when the type isn't ticked: a text source and a rectangle share no text, so the text
  // block below would be skipped and the rectangle could match on edge and area despite a ticked
  // text criterion.
  if (s.type == OOGS_TEXT && t.type != OOGS_TEXT && textTicked) return false;
  if (c->hasText) {
    const int16_t levels[3] = {tick.level1, tick.level2, tick.level3};
    for (int L = 0; L < 3; ++L) {
      // Text attributes are compared only at ticked levels; with level 1 alone ticked, a different
      // face at level 2 does no harm.
      if (!levels[L]) continue;
      if (tick.textFace && s.face[L] != t.face[L]) return false;
      if (tick.textColor && s.colour[L] != t.colour[L]) return false;
      if (tick.textSize && s.size[L] != t.size[L]) return false;
      if (tick.textAppearance && s.emphasis[L] != t.emphasis[L]) return false;
    }
  }
  if (c->hasEdge) {
    if (tick.edgeStyle && s.edgeStyle != t.edgeStyle) return false;
    if (tick.edgeWidth && s.edgeWidth != t.edgeWidth) return false;
    if (tick.edgeColor && s.edgeColor != t.edgeColor) return false;
  }
  if (c->hasArea) {
    if (tick.areaColor1 && s.area1 != t.area1) return false;
    if (tick.areaColor2 && s.area2 != t.area2) return false;
    if (tick.areaPattern && s.pattern != t.pattern) return false;
  }
  return true;
}

// Views the criteria as an array of int16_t. The first 14 fields must therefore be the tick
// fields, in the same order as kSelLikeBoxes; reordering either one alone would store ticks under
// the wrong criterion.
int16_t* Field(SelLikeCriteria* c, int i) { return reinterpret_cast<int16_t*>(c) + i; }

void EnableBoxes(HWND dialog, std::initializer_list<int> ids, bool on) {
  for (int id : ids) EnableWindow(GetDlgItem(dialog, id), on);
}

BOOL SelLikeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* pres = static_cast<PresInst*>(DlgData(dialog));
  SelLikeCriteria* c = SelLikeOf(pres);
  // Messages that arrive while no presentation or criteria can be reached are left to the default
  // handling.
  if (c == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      for (int i = 0; i < 14; ++i) CheckDlgButton(dialog, kSelLikeBoxes[i], *Field(c, i) ? 1 : 0);
      // Has to run before the boxes are enabled or disabled, since it replaces the has-flags with
      // those of the objects marked now.
      SelLikeCollectKinds(pres, c);
      if (!c->hasEdge) EnableBoxes(dialog, {12, 13, 16}, false);
      if (!c->hasArea) EnableBoxes(dialog, {14, 15, 17}, false);
      if (!c->hasText) EnableBoxes(dialog, {18, 19, 20, 21, 22, 23, 24}, false);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // Disabled boxes are read too and keep their tick for the next time the dialog opens.
        // SelLikeAnyCriterion disregards them through the has-flags. Cancel skips this loop, so
        // the stored ticks stay as they were.
        for (int i = 0; i < 14; ++i) *Field(c, i) = IsDlgButtonChecked(dialog, kSelLikeBoxes[i]) ? 1 : 0;
        if (SelLikeAnyCriterion(c)) SelLikeApply(pres, c);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// --- Select Cycle --------------------------------------------------------------------

bool IsVisible(PresInst* pres, OogsObject* o) {
  // Without a drawing window nothing counts as visible, so SelCycleNext finds no object.
  if (pres->hwndDraw == 0) return false;
  RECT client{};
  GetClientRect(pres->hwndDraw, &client);
  POINT corners[2] = {{static_cast<int16_t>(client.left), static_cast<int16_t>(client.top)},
                      {static_cast<int16_t>(client.right), static_cast<int16_t>(client.bottom)}};
  DrawWndToPage(pres, corners, 2);
  // Sorting the converted corners is needed because the window's upper edge maps to the larger
  // page y. If the corners came back with y 5000 and 1000, top would be 5000 and bottom 1000.
  const int left = std::min(corners[0].x, corners[1].x), right = std::max(corners[0].x, corners[1].x);
  const int bottom = std::min(corners[0].y, corners[1].y), top = std::max(corners[0].y, corners[1].y);
  RECT box{};
  OogsGetBox(o, &box);
  // Page y grows upward; touching edges count.
  return box.left <= right && box.right >= left && box.bottom <= top && box.top >= bottom;
}

// Picks the string list item that names the object's kind; 78 remains for a type that no case
// covers and that isn't a metafile.
std::string Describe(OogsObject* o) {
  int item = 78;
  switch (OogsGetType(o)) {
    case OOGS_RECT: item = 3; break;
    case OOGS_GROUP: item = ObjPropHas(o, PROP_CHART) ? 13 : 72; break;
    case 12: item = 12; break;
    case OOGS_POLY: item = Closed(o) ? 74 : 73; break;
    case OOGS_TEXT: {
      const bool master = ObjPropHas(o, PROP_MASTER_TEXT) != 0;
      const bool block = ObjPropHas(o, PROP_TEXT_BLOCK) != 0;
      const auto n = ObjPropGet(o, PROP_TEXT_BLOCK);
      // A text block numbered up to 100 gets the same name as master text. A block numbered 101
      // without the master property falls through to 75, even if it is also a graphic placement.
      if (master || (block && n <= 100))
        item = 49;
      else if (ObjPropHas(o, PROP_GRAPHIC_PLACE) && !block)
        item = 50;
      else
        item = 75;
      break;
    }
    case OOGS_ELLIPSE: item = 76; break;
    case OOGS_ARC: item = 6; break;
    case OOGS_IMAGE: item = 11; break;
    default:
      if (IsMetafile(o)) item = 44;
      break;
  }
  char text[81] = "";
  LoadResStringCopy(APP_STRING_LIST, static_cast<uint16_t>(item), sizeof text, text);
  return text;
}

// The dialog doesn't store which object it is offering; it finds it again through the outline
// flag. At most one object should carry that flag, as the search stops at the first one it meets.
OogsObject* Current(PresInst* pres) {
  if (pres->currentContext == nullptr) return nullptr;
  for (OogsObject* o = OogsLastObject(pres->currentContext); o; o = OogsStepObject(o, 1))
    if (o->flags & OF_OUTLINE) return o;
  return nullptr;
}

// Puts an object forward without changing the selection: it gets kind 2 marks, and the button
// caption follows its present state, 91 if selected and 90 if not.
void Offer(HWND dialog, OogsObject* o) {
  OogsShowMarks(o, 2);
  char caption[40] = "";
  LoadResStringCopy(APP_STRING_LIST, OogsIsSelected(o) ? 91 : 90, sizeof caption, caption);
  SetDlgItemText(dialog, IDC_CYCLE_SELECT, caption);
  SetDlgItemText(dialog, IDC_CYCLE_TEXT, Describe(o).c_str());
}

BOOL SelCycleDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* pres = static_cast<PresInst*>(DlgData(dialog));
  if (pres == nullptr || pres->currentContext == nullptr) return FALSE;
  OogsContext* c = pres->currentContext;
  switch (message) {
    case WM_INITDIALOG: {
      // Stepping this way from the first object runs off the end at once and wraps to the last, so
      // the last object is tried first and the first object last.
      OogsObject* found = SelCycleNext(pres, OogsFirstObject(c), 1);
      if (found == nullptr) {
        char text[81] = "", caption[81] = "";
        LoadResStringCopy(APP_STRING_LIST, 93, sizeof text, text);
        LoadResStringCopy(APP_STRING_LIST, 94, sizeof caption, caption);
        MessageBox(CmdSeams().frame(), text, caption, MB_OK);
        EndDialog(dialog, 0);
        return TRUE;
      }
      Offer(dialog, found);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      OogsObject* now = Current(pres);
      switch (id) {
        case IDC_CYCLE_SELECT: {
          if (now == nullptr) return TRUE;
          char caption[40] = "";
          // Selection and kind 1 marks are changed together in both branches, because Select Like
          // reads the marks as the selection. The caption loaded is the one for the new state.
          if (OogsIsSelected(now)) {
            LoadResStringCopy(APP_STRING_LIST, 90, sizeof caption, caption);
            OogsHideMarks(now, 1);
            OogsDeselect(now);
          } else {
            LoadResStringCopy(APP_STRING_LIST, 91, sizeof caption, caption);
            OogsSelect(now);
            OogsShowMarks(now, 1);
          }
          SetDlgItemText(dialog, IDC_CYCLE_SELECT, caption);
          CmdSeams().statusShowSelection(pres);
          return TRUE;
        }
        case IDC_CYCLE_NEXT:
        case IDC_CYCLE_PREVIOUS: {
          if (now == nullptr) return TRUE;
          // The old offer must lose its marks before the next is shown, otherwise Current could
          // find the wrong one. If the search yields nothing, the same object is offered again and
          // gets its marks back.
          OogsHideMarks(now, 2);
          OogsObject* next = SelCycleNext(pres, now, id == IDC_CYCLE_NEXT ? 1 : 0);
          Offer(dialog, next ? next : now);
          return TRUE;
        }
        case IDOK:
        case IDCANCEL:
          // Both buttons remove only the offer marks. Selections made while cycling remain after
          // Cancel as well; just the dialog's result differs.
          if (now) OogsHideMarks(now, 2);
          EndDialog(dialog, id == IDOK ? 1 : 0);
          return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

}  // namespace

// Allocates the criteria on the presentation's heap with the default ticks. Second area colour,
// levels 2 and 3, text colour and text appearance start unticked through the zeroed memory.
// Returns 0 if there is no presentation or the allocation fails.
int16_t SelLikeInit(PresInst* pres) {
  if (pres == nullptr) return 0;
  auto* c = static_cast<SelLikeCriteria*>(PresHeapAllocZero(pres, 0, sizeof(SelLikeCriteria)));
  if (c == nullptr) return 0;
  c->matchType = c->edgeStyle = c->edgeWidth = c->edgeColor = 1;
  c->areaColor1 = c->areaPattern = 1;
  c->level1 = c->textFace = c->textSize = 1;
  pres->selectLike = c;
  return 1;
}

void SelLikeFree(PresInst* pres) {
  if (pres == nullptr || pres->selectLike == nullptr) return;
  PresHeapFree(pres->selectLike);
  // Clearing the pointer makes a second call harmless and lets SelLikeCmd refuse Select Like
  // afterwards.
  pres->selectLike = nullptr;
}

SelLikeCriteria* SelLikeOf(PresInst* pres) {
  return pres ? static_cast<SelLikeCriteria*>(pres->selectLike) : nullptr;
}

// Returns 1 once the dialog has been run, whether it was confirmed or cancelled, and 0 for a
// foreign command, a missing page or missing criteria.
int SelLikeCmd(PresInst* pres, int command) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  if (command == CMD_SELECT_LIKE) {
    if (SelLikeOf(pres) == nullptr) return 0;
    DlgRunOwned(DLG_SELECT_LIKE, SelLikeDlgProc, pres, CmdSeams().frame());
    return 1;
  }
  if (command == CMD_SELECT_CYCLE) {
    DlgRunOwned(DLG_SELECT_CYCLE, SelCycleDlgProc, pres, CmdSeams().frame());
    return 1;
  }
  return 0;
}

// The selected state decides and the marks follow it: a selected object without marks gains them,
// and a marked object that isn't selected loses them.
void SelSyncMarked(GPage* page) {
  if (page == nullptr || page->context == nullptr) return;
  for (OogsObject* o = OogsFirstObject(page->context); o; o = OogsStepObject(o, 0)) {
    const bool selected = OogsIsSelected(o) != 0;
    if (selected && !Marked(o)) OogsShowMarks(o, 1);
    if (!selected && Marked(o)) OogsHideMarks(o, 1);
  }
}

void SelLikeCollectKinds(PresInst* pres, SelLikeCriteria* c) {
  // Cleared before the page check, so without a page all three kinds read as absent.
  c->hasArea = c->hasEdge = c->hasText = 0;
  if (pres == nullptr || pres->currentPage == nullptr) return;
  for (OogsObject* o = OogsFirstObject(pres->currentPage->context); o; o = OogsStepObject(o, 0))
    if (Marked(o)) AddKinds(o, c);
}

// Tells whether the ticks can have any effect on the collected kinds. The type tick suffices
// alone; text needs both a level and a text attribute, so a ticked face with no level ticked
// doesn't count.
int SelLikeAnyCriterion(const SelLikeCriteria* c) {
  if (c->matchType) return 1;
  if (c->hasEdge && (c->edgeStyle || c->edgeWidth || c->edgeColor)) return 1;
  if (c->hasArea && (c->areaColor1 || c->areaColor2 || c->areaPattern)) return 1;
  return c->hasText && (c->level1 || c->level2 || c->level3) &&
         (c->textFace || c->textSize || c->textColor || c->textAppearance);
}

void SelLikeApply(PresInst* pres, SelLikeCriteria* c) {
  GPage* page = pres ? pres->currentPage : nullptr;
  if (page == nullptr || page->context == nullptr) return;
  OogsContext* ctx = page->context;
  // The sources and the candidates are the objects as the dialog opened on them.
  std::vector<OogsObject*> sources, candidates;
  for (OogsObject* o = OogsFirstObject(ctx); o; o = OogsStepObject(o, 0)) {
    if (Marked(o))
      sources.push_back(o);
    else if (o != page->background)
      candidates.push_back(o);
  }
  std::vector<Looks> looks;
  looks.reserve(candidates.size());
  // Each candidate is read once, not once per pair: 3 sources and 200 candidates take 203 reads
  // instead of hundreds more.
  for (OogsObject* t : candidates) looks.push_back(Read(t));
  // The ticks are copied because Alike writes into `c` while it compares.
  const SelLikeCriteria tick = *c;
  std::vector<bool> taken(candidates.size(), false);
  for (OogsObject* so : sources) {
    const Looks s = Read(so);
    for (size_t i = 0; i < candidates.size(); ++i)
      if (!taken[i] && Alike(tick, c, so, s, candidates[i], looks[i])) taken[i] = true;
  }
  // Selecting waits until all comparisons are done, so a newly matched object never acts as a
  // source itself. SelSyncMarked then gives the new selections their marks.
  for (size_t i = 0; i < candidates.size(); ++i)
    if (taken[i]) OogsSelect(candidates[i]);
  SelSyncMarked(page);
}

// Walks the page's objects in a ring from `start` and returns the next one that is pickable,
// visible and not the background. `start` must belong to the current page's context, since meeting
// it again is what ends a fruitless search.
OogsObject* SelCycleNext(PresInst* pres, OogsObject* start, int towardFront) {
  if (pres == nullptr || start == nullptr || pres->currentPage == nullptr) return nullptr;
  GPage* page = pres->currentPage;
  OogsContext* c = page->context;
  auto step = [&](OogsObject* o) {
    OogsObject* n = OogsStepObject(o, towardFront ? 1 : 0);
    if (n == nullptr) n = towardFront ? OogsLastObject(c) : OogsFirstObject(c);
    return n;
  };
  int seenStart = 0;
  for (OogsObject* o = step(start); o; o = step(o)) {
    // The first return to `start` still lets it be tested, so a sole eligible object is found
    // again as its own successor. The second return means that nothing qualified.
    if (o == start && ++seenStart == 2) return nullptr;
    if (o == page->background) continue;
    if (!(OogsGetAttrByte(o) & OA_PICKABLE)) continue;
    if (IsVisible(pres, o)) return o;
  }
  return nullptr;
}
