// Client messages: the engine's reports and questions to the owner of a view.
#include "graphics/gfxdebug.h"
#include "graphics/oogs_internal.h"

namespace {

// Names indexed by message - 1024; 1024 and 1025 have none.
constexpr const char* kNames[] = {
    "",
    "",
    "GR_INTRANSIT_MOVE",
    "GR_END_INTRANSIT_MOVE",
    "GR_END_MOVE",
    "GR_INTRANSIT_STRETCH",
    "GR_END_INTRANSIT_STRETCH",
    "GR_END_STRETCH",
    "GR_CHAR",
    "GR_TEXTCHANGED",
    "GR_TEXTEND",
    "GR_HITDETECT",
    "GR_AREADETECT",
    "GR_MODEDOWN",
    "GR_MODECREATE",
    "GR_MODEABORT",
    "GR_MODECHANGE",
    "GR_HSCROLL",
    "GR_VSCROLL",
    "GR_PAINT",
    "GR_ABORTDRAW",
    "GR_ADDSEG",
    "GR_HITDETECTPOINT",
    "GR_AREADETECTPOINT",
    "GR_INSTRANSIT_ROTATE",
    "GR_INSTRANSIT_ROTATE_END",
    "GR_STEXTEDIT",
    "GR_STEXTSTYLECHANGE",
    "GR_MOVE",
    "GR_STRETCH",
    "GR_TEXTBLOCKNAV",
    "GR_TEXT_HSCROLL",
    "GR_TEXT_VSCROLL",
    "GR_MOUSEOVER",
};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

}  // namespace

const char* OogsClientMessageName(uint16_t message) {
  // The message is widened to int, so a number below 1024 gives a negative index and ends at the
  // empty string, as does one past the table. 1026 gives index 2, GR_INTRANSIT_MOVE; 1057 gives
  // 33, the last entry.
  const int i = message - 1024;
  return i >= 0 && i < kNameCount ? kNames[i] : "";
}

OogsLong SendClientMessage(OogsView* view, OogsContext* context, uint16_t message, OogsLong w1, OogsLong w2,
                           OogsLong value) {
  if (!view) return 0;
  GfxTracePrintf("SendClientMessage: %3d %s\r\n", message, OogsClientMessageName(message));
  // A view without a callback answers 0, the same as an owner that returns 0; group painting reads
  // that as leave to go on.
  if (!view->callback) return 0;
  // The frame lives on this stack, so its address is good for the length of the call and no
  // longer.
  const OogsClientFrame frame{view->clientData, view->gfx.hDC, view->hwnd, context};
  return view->callback(&frame, message, w1, w2, value);
}
