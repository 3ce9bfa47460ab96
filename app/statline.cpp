// The status line and position readout.
#include "app/statline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ctlline.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "app/utils.h"

namespace {

// Every entry may be null, so each call through this table is guarded and falls back to a neutral
// answer. Until the hooks are set, Live is false and the readout functions do nothing.
StatusPresHooks g_hooks{};
StatusEngineSelection g_engine = nullptr;
// Only compared with other presentation pointers, never followed. StatusShowSelection(nullptr)
// resets it, so the next presentation shown counts as a change.
void* g_shown = nullptr;  // the presentation whose selection and readout the line shows

// Texts of string list 2.
constexpr uint16_t kStrX = 163, kStrY = 164, kStrBy = 218;
constexpr uint16_t kStrBlank = 79, kStrNothing = 71, kStrCollection = 77, kStrRectangle = 3, kStrGroup = 72,
                   kStrLine = 73, kStrPolygon = 74, kStrLooksheet = 49, kStrTextBlock = 75, kStrPlacement = 50,
                   kStrEllipse = 76, kStrArc = 6, kStrBitmap = 11, kStrLinkedMetafile = 80, kStrMetafile = 44,
                   kStrOther = 78;

// A missing string becomes empty text, because the callers pass the result straight to a %s.
const char* ListText(uint16_t index) {
  const char* s = LoadResString(APP_STRING_LIST, index);
  return s != nullptr ? s : "";
}

StatusReadout* Readout(void* pres) { return g_hooks.readout != nullptr ? g_hooks.readout(pres) : nullptr; }

// Gate of every readout update: the presentation must be active, have coordinates switched on and
// own a readout record. A missing isActive or coordinates hook counts as no.
bool Live(void* pres) {
  return pres != nullptr && g_hooks.isActive != nullptr && g_hooks.isActive(pres) && g_hooks.coordinates != nullptr &&
         g_hooks.coordinates(pres) && Readout(pres) != nullptr;
}

HWND Owner(void* pres) {
  if (g_hooks.window != nullptr) return g_hooks.window(pres);
  return 0;
}

// A zero separator would end the formatted number before its decimals, so it is replaced by a
// point.
char IntlSeparator() {
  char c = RealSeparator();
  return c != 0 ? c : '.';
}

// Pixels are whole numbers and only move into the upper 16 bits; lengths in tenths of a millimetre
// go through StatusToUnit. The buffer must hold at least 7 bytes.
void NumberOf(void* pres, int32_t tenths, bool pixels, char separator, char* out) {
  int32_t fixed = pixels ? static_cast<int32_t>(static_cast<int64_t>(tenths) * 65536)
                         : StatusToUnit(tenths, g_hooks.unitIndex != nullptr ? g_hooks.unitIndex(pres) : 0);
  StatusNumberText(fixed, separator, out);
}

void ShowPosition(void* pres, StatusReadout* r, POINT p, bool pixels) {
  char x[16], y[16], xs[24], ys[24];
  NumberOf(pres, p.x, pixels, IntlSeparator(), x);
  NumberOf(pres, p.y, pixels, IntlSeparator(), y);
  std::snprintf(xs, sizeof xs, "%s%s", ListText(kStrX), x);
  std::snprintf(ys, sizeof ys, "%s%s", ListText(kStrY), y);
  std::snprintf(r->position, sizeof r->position, "%-7s  %-7s", xs, ys);
}

void ShowSize(void* pres, StatusReadout* r, int32_t w, int32_t h, bool pixels) {
  char a[16], b[16];
  NumberOf(pres, w, pixels, '.', a);
  NumberOf(pres, h, pixels, '.', b);
  std::snprintf(r->size, sizeof r->size, "%-7s %s %-7s", a, ListText(kStrBy), b);
  r->sizeShown = 1;
}

// Joins the position and size texts as they stand, so a mode that refreshes only one of them still
// shows the other's last text. A kind different from the last one drawn is passed on as a change.
void DrawCombined(StatusReadout* r, int kind) {
  std::snprintf(r->combined, sizeof r->combined, "%18s %16s", r->position, r->size);
  HWND line = CtrlLineWindow();
  if (line != 0) {
    HDC dc = GetDC(line);
    CtrlLineDrawField2(dc, r->combined, kind != r->lastKind);
    ReleaseDC(line, dc);
  } else {
    CtrlLineDrawField2(0, r->combined, 0);
  }
  r->lastKind = static_cast<int16_t>(kind);
}

// Picks the string for a selection. For type 14 the order of tests matters: property 2 at 40 gives
// the looksheet text, at 150 the text block text, and property 4 counts only when property 2 is
// absent.
uint16_t SelectionEntry(const StatusSelection& s) {
  if (s.count == 0) return kStrNothing;
  if (s.count > 1) return kStrCollection;
  switch (s.type) {
    case 2: return kStrRectangle;
    case 9: return kStrGroup;  // charts name their element instead
    case 13: return s.attribute47 ? kStrPolygon : kStrLine;
    case 14:
      if (s.hasProperty1 || (s.hasProperty2 && s.property2 >= 0 && s.property2 <= 100)) return kStrLooksheet;
      if (s.hasProperty2) return kStrTextBlock;
      if (s.hasProperty4) return kStrPlacement;
      return kStrTextBlock;
    case 15: return kStrEllipse;
    case 16: return kStrArc;
    case 17: return kStrBitmap;
    default:
      // Tested before the plain metafile, so an object with both marks is named as linked.
      if (s.linkedMetafile) return kStrLinkedMetafile;
      if (s.metafile) return kStrMetafile;
      return kStrOther;
  }
}

// Folds only a to z; other bytes must match exactly. The loop stops at the end of the shorter
// string, so the final test rejects "Page" against "Pages".
bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

// Copies the table, so the caller's may be temporary; null puts all entries back to null.
void StatusSetPresHooks(const StatusPresHooks* hooks) { g_hooks = hooks != nullptr ? *hooks : StatusPresHooks{}; }
void StatusSetEngineSelection(StatusEngineSelection describe) { g_engine = describe; }

int32_t StatusToUnit(int32_t tenths, int unit) {
  // 16.16 fixed point; divisions truncate toward zero, products are exact.
  int64_t v = static_cast<int64_t>(tenths) * 65536;
  switch (unit) {
    case 0: v /= 10; break;
    case 1: v /= 100; break;
    // An inch is 254 tenths of a millimetre, so 254 gives 65536, which is 1.0.
    case 2: v /= 254; break;
    case 4: v = v * 6 / 254; break;
    // Points are 12 times the already truncated pica value, so 254 tenths give 6 picas and 72
    // points.
    case 3: v = (v * 6 / 254) * 12; break;
    default: v /= 10; break;
  }
  return static_cast<int32_t>(v);
}

void StatusNumberText(int32_t fixed, char separator, char* out) {
  int32_t i = fixed >> 16;  // rounded down
  int32_t h = static_cast<int32_t>(((fixed & 0xFFFF) * 100) >> 16);
  char text[24];
  if (fixed >= 0) std::snprintf(text, sizeof text, " %ld%c%02ld", static_cast<long>(i), separator, static_cast<long>(h));
  else if (h == 0) std::snprintf(text, sizeof text, "%ld%c00", static_cast<long>(i), separator);
  else std::snprintf(text, sizeof text, "-%ld%c%02ld", std::labs(i + 1), separator, static_cast<long>(100 - h));
  // At most six characters; a cut that would end on a separator drops it too.
  if (std::strlen(text) > 5) text[(text[5] >= '0' && text[5] <= '9') ? 6 : 5] = 0;
  std::strcpy(out, text);
}

// The zeroed record starts in position mode with empty texts. The hook is checked before
// allocating, so no block is left without an owner.
int StatusReadoutCreate(void* pres) {
  if (pres == nullptr || g_hooks.setReadout == nullptr) return 0;
  auto* r = static_cast<StatusReadout*>(PresHeapAllocZero(pres, 0, sizeof(StatusReadout)));
  if (r == nullptr) return 0;
  g_hooks.setReadout(pres, r);
  return 1;
}

void StatusReadoutSetMode(void* pres, int16_t mode, const POINT* point) {
  if (!Live(pres)) return;
  StatusReadout* r = Readout(pres);
  if (mode == STATUS_MODE_ANCHOR) {
    // Position mode is set just for this one update, which stores the converted point as the
    // anchor; later updates then measure from it. Without a point the previous anchor stays.
    r->mode = STATUS_MODE_POSITION;
    if (point != nullptr) StatusReadoutUpdate(pres, *point);
    r->mode = STATUS_MODE_OFFSET;
    return;
  }
  r->mode = mode;
}

void StatusReadoutUpdate(void* pres, POINT point) {
  if (!Live(pres)) return;
  StatusReadout* r = Readout(pres);
  bool pixels = g_hooks.pixels != nullptr && g_hooks.pixels(pres);
  POINT p = point;
  if (pixels) {
    HWND page = g_hooks.pageWindow != nullptr ? g_hooks.pageWindow(pres) : 0;
    if (page != 0) ClientToScreen(page, &p);
  } else if (g_hooks.deviceToTarget != nullptr) {
    g_hooks.deviceToTarget(pres, &p);
  }
  // An idle pointer ends any size or offset mode, so the readout falls back to the plain position
  // without the tool resetting it.
  if (g_hooks.pointerIdle != nullptr && g_hooks.pointerIdle(pres)) r->mode = STATUS_MODE_POSITION;
  int kind = STATUS_KIND_SIZE;
  switch (r->mode) {
    case STATUS_MODE_POSITION:
      // The anchor follows the pointer while in position mode and stays put in the other modes.
      // With the anchor at 100 and the pointer at 350, the offset is 250 tenths, or 25 mm.
      r->anchorX = static_cast<int16_t>(p.x);
      r->anchorY = static_cast<int16_t>(p.y);
      r->size[0] = 0;
      ShowPosition(pres, r, p, pixels);
      kind = STATUS_KIND_POSITION;
      break;
    case STATUS_MODE_POS_OFFSET:
      ShowPosition(pres, r, p, pixels);
      ShowSize(pres, r, p.x - r->anchorX, p.y - r->anchorY, pixels);
      kind = STATUS_KIND_OFFSET;
      break;
    case STATUS_MODE_SIZE:
      // A size has no direction, so the sign is dropped here; the offset modes keep it.
      ShowSize(pres, r, std::abs(r->anchorX - p.x), std::abs(r->anchorY - p.y), pixels);
      break;
    case STATUS_MODE_OFFSET:
      ShowSize(pres, r, p.x - r->anchorX, p.y - r->anchorY, pixels);
      break;
    default:
      ShowSize(pres, r, p.x, p.y, pixels);
      break;
  }
  DrawCombined(r, kind);
}

// Replaces only the size text; mode and anchor are untouched, so the next StatusReadoutUpdate
// carries on as before.
void StatusReadoutShowAngle(void* pres, int32_t angle) {
  if (!Live(pres)) return;
  StatusReadout* r = Readout(pres);
  std::snprintf(r->size, sizeof r->size, "%ld deg   ", static_cast<long>(angle));
  DrawCombined(r, STATUS_KIND_ANGLE);
}

void StatusShowText(const char* text) { CtrlLineSetField(1, text, Frame().activePres); }

void StatusShowSelection(void* pres) {
  if (pres == nullptr) {
    for (int i = 0; i < CTRLLINE_FIELDS; ++i) CtrlLineClearField(i);
    g_shown = nullptr;
    return;
  }
  // The line speaks for the active presentation only: a command of one window
  // that brought another to the front (File New, Open) ends without its word.
  if (g_hooks.isActive != nullptr && !g_hooks.isActive(pres)) return;
  StatusReadout* r = Readout(pres);
  if (pres != g_shown) {
    // The position or size of the window in front before is not this one's.
    g_shown = pres;
    CtrlLineClearField(2);
    // No kind has the value 0, so the next DrawCombined sees a change whatever it draws.
    if (r != nullptr) r->lastKind = 0;
  }
  void* context = g_hooks.pageContext != nullptr ? g_hooks.pageContext(pres) : nullptr;
  if (context == nullptr || g_engine == nullptr) return;
  StatusSelection sel{};
  void* front = nullptr;
  g_engine(context, &front, &sel);
  // Adds what the engine cannot tell, such as chart names and metafile marks, so it must run
  // before the text is chosen.
  if (front != nullptr && g_hooks.objectMarks != nullptr) g_hooks.objectMarks(pres, front, &sel);
  int view = g_hooks.viewMode != nullptr ? g_hooks.viewMode(pres) : 0;
  char text[STATUS_SELECTION_SIZE];
  // The outliner and the sorter show the blank text whatever is selected.
  if (view == 1 || view == 2) std::snprintf(text, sizeof text, "%s", ListText(kStrBlank));
  else if (sel.count == 1 && sel.type == 9 && sel.chart) std::snprintf(text, sizeof text, "%s", sel.chartName);
  else std::snprintf(text, sizeof text, "%s", ListText(SelectionEntry(sel)));
  HWND owner = Frame().activePres != 0 ? Frame().activePres : Owner(pres);
  CtrlLineSetField(0, "", owner);
  CtrlLineSetField(0, text, owner);
  if (r != nullptr) std::snprintf(r->selection, sizeof r->selection, "%s", text);
}

void StatusRenamePage(void* pres) {
  if (pres == nullptr || g_hooks.pageName == nullptr) return;
  char name[STATUS_PAGE_NAME_SIZE];
  const char* entered = CtrlLineFieldText(1);
  std::snprintf(name, sizeof name, "%s", entered != nullptr ? entered : "");
  size_t n = std::strlen(name);
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t')) name[--n] = 0;
  const char* current = g_hooks.pageName(pres);
  if (current == nullptr) return;
  // A name that differs only in case counts as unchanged, and ends here without a rename or an
  // error.
  if (EqualNoCase(name, current)) return;
  bool unique = g_hooks.pageNameIsUnique == nullptr || g_hooks.pageNameIsUnique(pres, name);
  if (name[0] != 0 && unique) {
    if (g_hooks.setPageName != nullptr) g_hooks.setPageName(pres, name);
    if (g_hooks.viewMode != nullptr && g_hooks.viewMode(pres) == 2 && g_hooks.sorterRelayout != nullptr)
      g_hooks.sorterRelayout(pres);
    // A rename is reported to the DDE server through the same hook as a removed page.
    if (g_hooks.servPageRemoved != nullptr) g_hooks.servPageRemoved(pres);
    return;
  }
  if (name[0] == 0) ErrPush(ERR_ERROR, ERR_PAGE_NAME_BLANK);
  else ErrPush1(ERR_ERROR, ERR_PAGE_NAME_NOT_UNIQUE, name);
  ErrShow();
  char old[STATUS_PAGE_NAME_SIZE];
  // A refused name is replaced in the field by the current one, and the focus returns there for
  // another try.
  std::snprintf(old, sizeof old, "%s", current);
  CtrlLineSetField(1, old, Frame().activePres != 0 ? Frame().activePres : Owner(pres));
  if (HWND edit = CtrlLineEdit()) SetFocus(edit);
}
