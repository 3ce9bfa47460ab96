// The transition tables of the fourteen tool modes. Each row: event, state, next
// state, handler, keeps crosshair, flags, Shift constraint, typing.
#include "graphics/oogs_internal.h"

namespace {

// Supplies the event tables that drive each tool mode, plus one replaceable layer of handlers
// beneath some of them. A mode number picks an entry in kModes, and that entry points to rows
// matched by event and state, each naming the handler to run and the state to go to. Pick, area,
// move, stretch, rotate, rectangle and ellipse rows name engine functions directly, while
// polyline, curve, text and arc rows mostly go through Role, which looks the function up in
// g_tools at call time. The tables are constant, so OogsSetToolHandler is what changes behaviour
// at run time. Each finished or abandoned action leads to state 5, for which no table has a row.
struct ToolHooks {
  // Indexed by OogsToolRole. The empty initialiser makes every slot null, so a role that nobody
  // has registered is recognisable as such and Role can skip it.
  OogsHandler handlers[TOOL_ROLE_COUNT] = {};
};
// One set serves the whole program, not one per context or view, so a registration affects every
// context that uses the mode. It is the only data in these tables' machinery that can change after
// start-up.
ToolHooks g_tools;

// Turns a role into a plain function with a fixed address. The constexpr tables need such an
// address at compile time, when the real handler is not yet known, so each row stores Role<R> and
// the lookup waits until the event arrives. R is used as an index without a check, so a row may
// only name roles from 0 to TOOL_ROLE_COUNT - 1.
template <OogsToolRole R>
int16_t Role(OogsContext* c) {
  // Read afresh on every event, so a handler registered later takes effect at the next event
  // without any change to the tables. The local copy means that the pointer tested is the one
  // called.
  OogsHandler h = g_tools.handlers[R];
  // An empty slot answers 1 and leaves the context untouched. A registered handler's own result is
  // passed on unchanged, so it has to follow the same return convention as the engine handlers
  // that stand directly in the rows.
  return h ? h(c) : 1;
}

// Belongs in the fifth column. Y, F1 and TYPING all have the value 1, so a value placed in the
// wrong column still compiles but means something else. The setting can differ between states of
// one mode: a paint during area selection keeps the crosshair in states 3 and 6, but not in states
// 7 and 8.
constexpr uint16_t Y = 1;        // keeps the crosshair
// Sixth column, used only by the Pick table: on the button presses that enter state 7 or 8, and on
// the moves with a button held that stay there and run OogsPickDragCheck.
constexpr uint16_t RD = TR_REDISPATCH;
// Sixth column, used only by Move and Stretch, on their EV_NULL rows and on the arrow rows that
// lead into state 6. State 6 has an arrow row of its own with the tracking handler, so the
// starting row and the tracking row have to be kept as a pair.
constexpr uint16_t RP = TR_REPLAY;
// Sixth column, on the button presses that interrupt a keyboard move or stretch. In state 6, for
// instance, EV_LDOWN first runs OogsMoveEnd and goes to state 5, and the same press is then
// dispatched again, so that one click both ends the old action and can begin the next.
constexpr uint16_t F1 = 1;       // re-dispatch to a new mode, no pre-processing
// Seventh column: Shift has no effect on the geometry. Pick, area selection and curve use it
// throughout, and none of them has an EV_SHIFT row. The arrow rows that only move the cursor in
// state 3 use it as well, even in modes that constrain the drag.
constexpr uint8_t NO = 0;
// Used by the tools that drag out a box: rectangle, modes 6 and 7, ellipse and the text frame.
// Their EV_SHIFT rows call the same tracking handler as a mouse move, so pressing or releasing
// Shift can update the figure while the mouse stands still.
constexpr uint8_t SQ = TR_SQUARE;
// Used where a direction matters: move, stretch, polyline, rotate and arc. In Move and Stretch the
// EV_SHIFT row exists in both state 7 (mouse) and state 6 (arrow keys), and calls the tracking
// handler that the state's own movement event uses.
constexpr uint8_t D45 = TR_DEG45;
// Eighth column, set on all rows of text state 11 and nowhere else. States 12 and 13, entered from
// there by a press or double click, leave it at 0, and releasing the button returns to state 11. A
// new row for state 11 needs it too, or that event would be treated differently from its
// neighbours.
constexpr uint8_t TYPING = 1;

// A row may have no handler and still change state: in Pick, releasing the button in state 7 or 8
// just goes to state 5. Code that walks a table therefore has to test for null before calling.
constexpr OogsHandler NONE = nullptr;
// Closes every table. kModes keeps only the address of the first row, so the length is lost and a
// search without this row would run past the array. A null handler alone does not mark the end,
// because Pick has real rows without one; state 0, however, occurs in no other row. New rows must
// go before it.
constexpr OogsTransition END = {0, 0, 0, nullptr, 0, 0, 0, 0};

// Pick.
constexpr OogsTransition kMode1[] = {
    {EV_LDOWN, 3, 7, OogsPickPress, 0, RD, NO, 0},
    {EV_RDOWN, 3, 8, OogsPickPress, 0, RD, NO, 0},
    {EV_RDOUBLE, 3, 5, OogsPickPress, 0, 0, NO, 0},
    {EV_LDOUBLE, 3, 5, OogsPickPress, 0, 0, NO, 0},
    {EV_MOVE_L, 7, 7, OogsPickDragCheck, 0, RD, NO, 0},
    {EV_LUP, 7, 5, NONE, 0, 0, NO, 0},
    {EV_MOVE_R, 8, 8, OogsPickDragCheck, 0, RD, NO, 0},
    {EV_RUP, 8, 5, NONE, 0, 0, NO, 0},
    END,
};

// Area selection.
constexpr OogsTransition kMode2[] = {
    {EV_MOVE_L, 3, 7, OogsAreaRubber, 0, 0, NO, 0},
    {EV_MOVE_R, 3, 8, OogsAreaRubber, 0, 0, NO, 0},
    {EV_LUP, 3, 5, OogsAreaRubber, 0, 0, NO, 0},
    {EV_RUP, 3, 5, OogsAreaRubber, 0, 0, NO, 0},
    {EV_CANCEL, 3, 5, OogsAreaRubber, 0, 0, NO, 0},
    {EV_PAINT, 3, 3, OogsAreaRubber, Y, 0, NO, 0},
    {EV_COMMIT, 6, 5, OogsAreaEnd, 0, 0, NO, 0},
    {EV_CANCEL, 6, 5, OogsAreaRubber, 0, 0, NO, 0},
    {EV_PAINT, 6, 6, OogsAreaRubber, Y, 0, NO, 0},
    {EV_MOVE_L, 7, 7, OogsAreaTrack, 0, 0, NO, 0},
    {EV_LUP, 7, 5, OogsAreaEnd, 0, 0, NO, 0},
    {EV_COMMIT, 7, 5, OogsAreaEnd, 0, 0, NO, 0},
    {EV_CANCEL, 7, 5, OogsAreaRubber, 0, 0, NO, 0},
    {EV_PAINT, 7, 7, OogsAreaRubber, 0, 0, NO, 0},
    {EV_MOVE_R, 8, 8, OogsAreaTrack, 0, 0, NO, 0},
    {EV_RUP, 8, 5, OogsAreaEnd, 0, 0, NO, 0},
    {EV_COMMIT, 8, 5, OogsAreaEnd, 0, 0, NO, 0},
    {EV_CANCEL, 8, 5, OogsAreaRubber, 0, 0, NO, 0},
    {EV_PAINT, 8, 8, OogsAreaRubber, 0, 0, NO, 0},
    END,
};

// Move.
constexpr OogsTransition kMode3[] = {
    {EV_NULL, 3, 3, OogsMoveStart, 0, RP, D45, 0},
    {EV_LUP, 3, 5, OogsMoveAbandon, 0, 0, D45, 0},
    {EV_MOVE_L, 3, 7, OogsMoveStart, 0, 0, D45, 0},
    {EV_ARROW, 3, 6, OogsMoveKeyStart, 0, RP, D45, 0},
    {EV_CANCEL, 3, 5, OogsMoveAbandon, 0, 0, D45, 0},
    {EV_COMMIT, 3, 5, OogsMoveAbandon, 0, 0, D45, 0},
    {EV_PAINT, 3, 3, OogsGhostRedraw, 0, 0, D45, 0},
    {EV_CLOSE, 3, 5, OogsMoveAbandon, 0, 0, D45, 0},
    {EV_MOVE_L, 7, 7, OogsMoveTrack, 0, 0, D45, 0},
    {EV_SHIFT, 7, 7, OogsMoveTrack, 0, 0, D45, 0},
    {EV_LUP, 7, 5, OogsMoveEnd, 0, 0, D45, 0},
    {EV_COMMIT, 7, 5, OogsMoveEnd, 0, 0, D45, 0},
    {EV_SPACE, 7, 5, OogsMoveEnd, 0, 0, D45, 0},
    {EV_OTHERKEY, 7, 5, OogsMoveEnd, 0, 0, D45, 0},
    {EV_CHAR, 7, 5, OogsMoveEnd, 0, 0, D45, 0},
    {EV_CANCEL, 7, 5, OogsMoveAbandon, 0, 0, D45, 0},
    {EV_PAINT, 7, 7, OogsGhostRedraw, 0, 0, D45, 0},
    {EV_CLOSE, 7, 5, OogsMoveEnd, 0, 0, D45, 0},
    {EV_ARROW, 6, 6, OogsMoveTrack, 0, 0, D45, 0},
    {EV_SHIFT, 6, 6, OogsMoveTrack, 0, 0, D45, 0},
    {EV_SPACE, 6, 5, OogsMoveEnd, 0, 0, D45, 0},
    {EV_COMMIT, 6, 5, OogsMoveEnd, 0, 0, D45, 0},
    {EV_CANCEL, 6, 5, OogsMoveAbandon, 0, 0, D45, 0},
    {EV_OTHERKEY, 6, 5, OogsMoveEnd, 0, 0, D45, 0},
    {EV_CHAR, 6, 5, OogsMoveEnd, 0, 0, D45, 0},
    {EV_LDOWN, 6, 5, OogsMoveEnd, 0, F1, D45, 0},
    {EV_RDOWN, 6, 5, OogsMoveEnd, 0, F1, D45, 0},
    {EV_PAINT, 6, 6, OogsGhostRedraw, Y, 0, D45, 0},
    {EV_CLOSE, 6, 5, OogsMoveEnd, 0, 0, D45, 0},
    END,
};

// Stretch.
constexpr OogsTransition kMode4[] = {
    {EV_NULL, 3, 3, OogsStretchStart, 0, RP, D45, 0},
    {EV_LUP, 3, 5, OogsStretchAbandon, 0, 0, D45, 0},
    {EV_MOVE_L, 3, 7, OogsStretchStart, 0, 0, D45, 0},
    {EV_NEXTHANDLE, 3, 9, OogsStretchKeyStart, Y, 0, D45, 0},
    {EV_COMMIT, 3, 5, OogsStretchAbandon, 0, 0, D45, 0},
    {EV_CANCEL, 3, 5, OogsStretchAbandon, 0, 0, D45, 0},
    {EV_ARROW, 3, 6, OogsStretchTrack, Y, RP, D45, 0},
    {EV_PAINT, 3, 3, OogsGhostRedraw, Y, 0, D45, 0},
    {EV_CLOSE, 3, 5, OogsStretchAbandon, 0, 0, D45, 0},
    {EV_NEXTHANDLE, 9, 9, OogsStretchKeyHandle, Y, 0, D45, 0},
    {EV_ARROW, 9, 6, OogsStretchTrack, Y, RP, D45, 0},
    {EV_CANCEL, 9, 5, OogsStretchAbandon, 0, 0, D45, 0},
    {EV_OTHERKEY, 9, 5, OogsStretchAbandon, 0, 0, D45, 0},
    {EV_CHAR, 9, 5, OogsStretchAbandon, 0, 0, D45, 0},
    {EV_COMMIT, 9, 5, OogsStretchAbandon, 0, 0, D45, 0},
    {EV_LDOWN, 9, 5, OogsStretchAbandon, 0, F1, D45, 0},
    {EV_RDOWN, 9, 5, OogsStretchAbandon, 0, F1, D45, 0},
    {EV_PAINT, 9, 9, OogsGhostRedraw, Y, 0, D45, 0},
    {EV_CLOSE, 9, 5, OogsStretchAbandon, 0, 0, D45, 0},
    {EV_MOVE_L, 7, 7, OogsStretchTrack, 0, 0, D45, 0},
    {EV_SHIFT, 7, 7, OogsStretchTrack, 0, 0, D45, 0},
    {EV_LUP, 7, 5, OogsStretchEnd, 0, 0, D45, 0},
    {EV_COMMIT, 7, 5, OogsStretchEnd, 0, 0, D45, 0},
    {EV_CANCEL, 7, 5, OogsStretchAbandon, 0, 0, D45, 0},
    {EV_OTHERKEY, 7, 5, OogsStretchEnd, 0, 0, D45, 0},
    {EV_CHAR, 7, 5, OogsStretchEnd, 0, 0, D45, 0},
    {EV_PAINT, 7, 7, OogsGhostRedraw, 0, 0, D45, 0},
    {EV_CLOSE, 7, 5, OogsStretchEnd, 0, 0, D45, 0},
    {EV_ARROW, 6, 6, OogsStretchTrack, Y, 0, D45, 0},
    {EV_SHIFT, 6, 6, OogsStretchTrack, Y, 0, D45, 0},
    {EV_COMMIT, 6, 5, OogsStretchEnd, 0, 0, D45, 0},
    {EV_CANCEL, 6, 5, OogsStretchAbandon, 0, 0, D45, 0},
    {EV_OTHERKEY, 6, 5, OogsStretchEnd, 0, 0, D45, 0},
    {EV_CHAR, 6, 5, OogsStretchEnd, 0, 0, D45, 0},
    {EV_LDOWN, 6, 5, OogsStretchEnd, 0, F1, D45, 0},
    {EV_RDOWN, 6, 5, OogsStretchEnd, 0, F1, D45, 0},
    {EV_PAINT, 6, 6, OogsGhostRedraw, Y, 0, D45, 0},
    {EV_CLOSE, 6, 5, OogsStretchEnd, 0, 0, D45, 0},
    END,
};

// Rectangle.
constexpr OogsTransition kMode5[] = {
    {EV_ARROW, 3, 3, OogsCursorKey, 0, 0, NO, 0},
    {EV_LDOWN, 3, 7, OogsRubberStart, 0, 0, SQ, 0},
    {EV_SPACE, 3, 7, OogsRubberStart, 0, 0, SQ, 0},
    {EV_CLOSE, 3, 5, OogsToolAbandon, 0, 0, SQ, 0},
    {EV_CANCEL, 3, 5, OogsToolAbandon, 0, 0, SQ, 0},
    {EV_MOVE_L, 7, 7, OogsRubberTrack, 0, 0, SQ, 0},
    {EV_MOVE, 7, 7, OogsRubberTrack, 0, 0, SQ, 0},
    {EV_ARROW, 7, 7, OogsRubberKeyTrack, 0, 0, SQ, 0},
    {EV_SHIFT, 7, 7, OogsRubberTrack, 0, 0, SQ, 0},
    {EV_LUP, 7, 5, OogsRectangleMake, 0, 0, SQ, 0},
    {EV_COMMIT, 7, 5, OogsRectangleMake, 0, 0, SQ, 0},
    {EV_CLOSE, 7, 5, OogsRectangleMake, 0, 0, SQ, 0},
    {EV_CANCEL, 7, 5, OogsToolAbandon, 0, 0, SQ, 0},
    {EV_PAINT, 7, 7, OogsRubberRedraw, 0, 0, SQ, 0},
    END,
};

// Rubber rectangles (modes 6 and 7).
constexpr OogsTransition kMode6[] = {
    {EV_LDOWN, 3, 7, OogsRubberStart, 0, 0, SQ, 0},
    {EV_CLOSE, 3, 5, OogsToolAbandon, 0, 0, SQ, 0},
    {EV_CANCEL, 3, 5, OogsToolAbandon, 0, 0, SQ, 0},
    {EV_MOVE_L, 7, 7, OogsRubberTrack, 0, 0, SQ, 0},
    {EV_SHIFT, 7, 7, OogsRubberTrack, 0, 0, SQ, 0},
    {EV_LUP, 7, 5, OogsRubberReport, 0, 0, SQ, 0},
    {EV_CLOSE, 7, 5, OogsRubberReport, 0, 0, SQ, 0},
    {EV_COMMIT, 7, 5, OogsRubberReport, 0, 0, SQ, 0},
    {EV_CANCEL, 7, 5, OogsToolAbandon, 0, 0, SQ, 0},
    {EV_PAINT, 7, 7, OogsRubberRedraw, 0, 0, SQ, 0},
    END,
};

// Polyline. Leaving the mode (a close) ends the figure with the points placed
// so far, as Enter does; otherwise a later drag would go on drawing the same object.
constexpr OogsTransition kMode8[] = {
    {EV_ARROW, 3, 3, OogsCursorKey, 0, 0, NO, 0},
    {EV_LDOWN, 3, 7, Role<TOOL_LINE_START>, 0, 0, D45, 0},
    {EV_SPACE, 3, 7, Role<TOOL_LINE_START>, 0, 0, D45, 0},
    {EV_COMMIT, 3, 5, Role<TOOL_LINE_FINISH>, 0, 0, D45, 0},
    {EV_CANCEL, 3, 5, Role<TOOL_LINE_ABANDON>, 0, 0, D45, 0},
    {EV_CLOSE, 3, 5, Role<TOOL_LINE_FINISH>, 0, 0, D45, 0},
    {EV_OTHERKEY, 3, 3, Role<TOOL_LINE_REMOVELAST>, 0, 0, D45, 0},
    {EV_LDOUBLE, 3, 5, Role<TOOL_LINE_FINISH>, 0, 0, D45, 0},
    {EV_RDOWN, 3, 5, Role<TOOL_LINE_FINISH>, 0, 0, D45, 0},
    {EV_MOVE_L, 7, 7, Role<TOOL_LINE_TRACK>, 0, 0, D45, 0},
    {EV_MOVE, 7, 7, Role<TOOL_LINE_TRACK>, 0, 0, D45, 0},
    {EV_ARROW, 7, 7, Role<TOOL_LINE_KEYTRACK>, 0, 0, D45, 0},
    {EV_SHIFT, 7, 7, Role<TOOL_LINE_TRACK>, 0, 0, D45, 0},
    {EV_LUP, 7, 3, Role<TOOL_LINE_FIX>, 0, 0, D45, 0},
    {EV_SPACE, 7, 3, Role<TOOL_LINE_FIX>, 0, 0, D45, 0},
    {EV_COMMIT, 7, 5, Role<TOOL_LINE_FIXFINISH>, 0, 0, D45, 0},
    {EV_OTHERKEY, 7, 3, Role<TOOL_LINE_REMOVELAST>, 0, 0, D45, 0},
    {EV_CANCEL, 7, 5, Role<TOOL_LINE_ABANDON>, 0, 0, D45, 0},
    {EV_CLOSE, 7, 5, Role<TOOL_LINE_ABANDON>, 0, 0, D45, 0},
    {EV_PAINT, 7, 7, Role<TOOL_LINE_REDRAW>, 0, 0, D45, 0},
    END,
};

// Curve.
constexpr OogsTransition kMode9[] = {
    {EV_ARROW, 3, 3, OogsCursorKey, 0, 0, NO, 0},
    {EV_LDOWN, 3, 7, Role<TOOL_CURVE_START>, 0, 0, NO, 0},
    {EV_SPACE, 3, 7, Role<TOOL_CURVE_START>, 0, 0, NO, 0},
    {EV_COMMIT, 3, 5, Role<TOOL_LINE_FINISH>, 0, 0, NO, 0},
    {EV_CANCEL, 3, 5, Role<TOOL_CURVE_ABANDON>, 0, 0, NO, 0},
    {EV_CLOSE, 3, 5, Role<TOOL_LINE_FINISH>, 0, 0, NO, 0},
    {EV_OTHERKEY, 3, 3, Role<TOOL_LINE_REMOVELAST>, 0, 0, NO, 0},
    {EV_LDOUBLE, 3, 5, Role<TOOL_LINE_FINISH>, 0, 0, NO, 0},
    {EV_RDOWN, 3, 5, Role<TOOL_LINE_FINISH>, 0, 0, NO, 0},
    {EV_MOVE_L, 7, 7, Role<TOOL_CURVE_TRACK>, 0, 0, NO, 0},
    {EV_MOVE, 7, 7, Role<TOOL_CURVE_TRACK>, 0, 0, NO, 0},
    {EV_ARROW, 7, 7, Role<TOOL_CURVE_KEYTRACK>, 0, 0, NO, 0},
    {EV_LUP, 7, 3, Role<TOOL_LINE_FIX>, 0, 0, NO, 0},
    {EV_SPACE, 7, 3, Role<TOOL_LINE_FIX>, 0, 0, NO, 0},
    {EV_COMMIT, 7, 5, Role<TOOL_LINE_FIXFINISH>, 0, 0, NO, 0},
    {EV_OTHERKEY, 7, 3, Role<TOOL_LINE_REMOVELAST>, 0, 0, NO, 0},
    {EV_CANCEL, 7, 5, Role<TOOL_CURVE_ABANDON>, 0, 0, NO, 0},
    {EV_CLOSE, 7, 5, Role<TOOL_CURVE_ABANDON>, 0, 0, NO, 0},
    {EV_COMMIT, 7, 5, Role<TOOL_LINE_FIX>, 0, 0, NO, 0},
    {EV_PAINT, 7, 7, Role<TOOL_CURVE_REDRAW>, 0, 0, NO, 0},
    END,
};

// Rotate.
constexpr OogsTransition kMode10[] = {
    {EV_LDOWN, 3, 7, OogsRotateStart, 0, 0, D45, 0},
    {EV_CANCEL, 3, 5, OogsRotateAbandon, 0, 0, D45, 0},
    {EV_CLOSE, 3, 5, OogsRotateAbandon, 0, 0, D45, 0},
    {EV_MOVE_L, 7, 7, OogsRotateTrack, 0, 0, D45, 0},
    {EV_LUP, 7, 5, OogsRotateEnd, 0, 0, D45, 0},
    {EV_CANCEL, 7, 5, OogsRotateAbandon, 0, 0, D45, 0},
    {EV_CLOSE, 7, 5, OogsRotateEnd, 0, 0, D45, 0},
    {EV_PAINT, 7, 7, OogsGhostRedraw, 0, 0, D45, 0},
    END,
};

// Text.
constexpr OogsTransition kMode11[] = {
    {EV_ARROW, 3, 3, OogsCursorKey, 0, 0, NO, 0},
    {EV_LDOWN, 3, 7, Role<TOOL_TEXT_PRESS>, 0, 0, SQ, 0},
    {EV_SPACE, 3, 7, Role<TOOL_TEXT_PRESS>, 0, 0, SQ, 0},
    {EV_COMMIT, 3, 11, Role<TOOL_TEXT_ATCURSOR>, 0, 0, SQ, 0},
    {EV_CANCEL, 3, 5, OogsToolAbandon, 0, 0, SQ, 0},
    {EV_CLOSE, 3, 5, OogsToolAbandon, 0, 0, SQ, 0},
    {EV_MOVE_L, 7, 7, Role<TOOL_TEXT_FRAMETRACK>, 0, 0, SQ, 0},
    {EV_MOVE, 7, 7, Role<TOOL_TEXT_FRAMETRACK>, 0, 0, SQ, 0},
    {EV_ARROW, 7, 7, Role<TOOL_TEXT_FRAMEKEYTRACK>, 0, 0, SQ, 0},
    {EV_SHIFT, 7, 7, Role<TOOL_TEXT_FRAMETRACK>, 0, 0, SQ, 0},
    {EV_LUP, 7, 11, Role<TOOL_TEXT_MAKE>, 0, 0, SQ, 0},
    {EV_COMMIT, 7, 11, Role<TOOL_TEXT_MAKE>, 0, 0, SQ, 0},
    {EV_CANCEL, 7, 5, OogsToolAbandon, 0, 0, SQ, 0},
    {EV_PAINT, 7, 7, Role<TOOL_TEXT_FRAMEREDRAW>, 0, 0, SQ, 0},
    {EV_CLOSE, 7, 5, OogsToolAbandon, 0, 0, SQ, 0},
    {EV_LDOWN, 11, 12, Role<TOOL_TEXT_PRESSINBLOCK>, 0, 0, D45, TYPING},
    {EV_LDOUBLE, 11, 13, Role<TOOL_TEXT_DOUBLECLICK>, 0, 0, D45, TYPING},
    {EV_CHAR, 11, 11, Role<TOOL_TEXT_KEY>, 0, 0, D45, TYPING},
    {EV_OTHERKEY, 11, 11, Role<TOOL_TEXT_KEY>, 0, 0, D45, TYPING},
    {EV_CANCEL, 11, 5, Role<TOOL_TEXT_END>, 0, 0, D45, TYPING},
    {EV_CLOSE, 11, 5, Role<TOOL_TEXT_END>, 0, 0, D45, TYPING},
    {EV_MOVE_L, 12, 12, Role<TOOL_TEXT_DRAGSELECT>, 0, 0, SQ, 0},
    {EV_LUP, 12, 11, Role<TOOL_TEXT_RELEASE>, 0, 0, SQ, 0},
    {EV_CANCEL, 12, 5, Role<TOOL_TEXT_END>, 0, 0, SQ, 0},
    {EV_CLOSE, 12, 5, Role<TOOL_TEXT_END>, 0, 0, SQ, 0},
    {EV_MOVE_L, 13, 13, Role<TOOL_TEXT_DRAGSELECT2>, 0, 0, SQ, 0},
    {EV_LUP, 13, 11, Role<TOOL_TEXT_RELEASE>, 0, 0, SQ, 0},
    {EV_CANCEL, 13, 5, Role<TOOL_TEXT_END>, 0, 0, SQ, 0},
    {EV_CLOSE, 13, 5, Role<TOOL_TEXT_END>, 0, 0, SQ, 0},
    END,
};

// Ellipse.
constexpr OogsTransition kMode12[] = {
    {EV_ARROW, 3, 3, OogsCursorKey, 0, 0, NO, 0},
    {EV_LDOWN, 3, 7, OogsEllipseStart, 0, 0, SQ, 0},
    {EV_SPACE, 3, 7, OogsEllipseStart, 0, 0, SQ, 0},
    {EV_CANCEL, 3, 5, OogsEllipseAbandon, 0, 0, SQ, 0},
    {EV_CLOSE, 3, 5, OogsEllipseAbandon, 0, 0, SQ, 0},
    {EV_MOVE, 7, 7, OogsEllipseTrack, 0, 0, SQ, 0},
    {EV_ARROW, 7, 7, OogsEllipseKeyTrack, 0, 0, SQ, 0},
    {EV_MOVE_L, 7, 7, OogsEllipseTrack, 0, 0, SQ, 0},
    {EV_SHIFT, 7, 7, OogsEllipseTrack, 0, 0, SQ, 0},
    {EV_COMMIT, 7, 5, OogsEllipseMake, 0, 0, SQ, 0},
    {EV_LUP, 7, 5, OogsEllipseMake, 0, 0, SQ, 0},
    {EV_CLOSE, 7, 5, OogsEllipseMake, 0, 0, SQ, 0},
    {EV_CANCEL, 7, 5, OogsEllipseAbandon, 0, 0, SQ, 0},
    {EV_PAINT, 7, 7, OogsEllipseRedraw, 0, 0, SQ, 0},
    END,
};

// Arc.
constexpr OogsTransition kMode13[] = {
    {EV_ARROW, 3, 3, OogsCursorKey, 0, 0, NO, 0},
    {EV_LDOWN, 3, 7, Role<TOOL_ARC_START>, 0, 0, D45, 0},
    {EV_SPACE, 3, 7, Role<TOOL_ARC_START>, 0, 0, D45, 0},
    {EV_COMMIT, 3, 7, Role<TOOL_ARC_START>, 0, 0, D45, 0},
    {EV_CANCEL, 3, 5, Role<TOOL_ARC_ABANDON>, 0, 0, D45, 0},
    {EV_LDOUBLE, 3, 5, Role<TOOL_ARC_FINISH>, 0, 0, D45, 0},
    {EV_CLOSE, 3, 5, Role<TOOL_ARC_ABANDON>, 0, 0, D45, 0},
    {EV_MOVE, 3, 3, Role<TOOL_ARC_HOVER>, 0, 0, D45, 0},
    {EV_MOVE, 7, 7, Role<TOOL_ARC_TRACK>, 0, 0, D45, 0},
    {EV_ARROW, 7, 7, Role<TOOL_ARC_KEYTRACK>, 0, 0, D45, 0},
    {EV_MOVE_L, 7, 7, Role<TOOL_ARC_TRACK>, 0, 0, D45, 0},
    {EV_LUP, 7, 3, Role<TOOL_ARC_FIX>, 0, 0, D45, 0},
    {EV_COMMIT, 7, 3, Role<TOOL_ARC_FIX>, 0, 0, D45, 0},
    {EV_SPACE, 7, 3, Role<TOOL_ARC_FIX>, 0, 0, D45, 0},
    {EV_PAINT, 7, 7, Role<TOOL_ARC_REDRAW>, 0, 0, D45, 0},
    {EV_CANCEL, 7, 5, Role<TOOL_ARC_ABANDON>, 0, 0, D45, 0},
    {EV_CLOSE, 7, 5, Role<TOOL_ARC_CLOSE>, 0, 0, D45, 0},
    END,
};

// Mode 0 (no tool) has an empty table.
constexpr OogsTransition kMode0[] = {END};

// The position is the mode number, so the order here is what ties a mode to its table. Modes 6 and
// 7 share kMode6, and a change to that table changes both. Mode 0 points to a table holding just
// END, so a search there finds nothing but still has a valid pointer. An entry too many fails to
// compile, but one too few would leave a null table at the end.
constexpr OogsModeEntry kModes[OOGS_MODE_COUNT] = {
    {kMode0, 0, 0},  {kMode1, 0, 0},  {kMode2, 0, 0}, {kMode3, 0, 0},  {kMode4, 0, 0},
    {kMode5, 0, 0},  {kMode6, 0, 0},  {kMode6, 0, 0}, {kMode8, 0, 0},  {kMode9, 0, 0},
    {kMode10, 0, 0}, {kMode11, 0, 0}, {kMode12, 0, 0}, {kMode13, 0, 0},
};

}  // namespace

// Returns the first of OOGS_MODE_COUNT entries; the caller must keep its index below that count,
// since the pointer does not carry it. The array has static storage, so the pointer stays valid
// for the life of the program and must not be freed.
const OogsModeEntry* OogsStaticModeTable() { return kModes; }

// Installs or replaces the function behind a role; null empties the slot, after which Role answers
// 1 again. The former handler is not returned, so a caller that wants to restore it must fetch it
// with OogsToolHandler first. Roles can serve several modes: TOOL_LINE_FIX and TOOL_LINE_FINISH
// appear in both the polyline and the curve table, so replacing one changes both tools.
void OogsSetToolHandler(OogsToolRole role, OogsHandler handler) {
  // Both ends are checked because an enum variable can hold a value outside its names.
  // TOOL_ROLE_COUNT itself would already index one past the last slot. A role out of range is
  // dropped without any report.
  if (role >= 0 && role < TOOL_ROLE_COUNT) g_tools.handlers[role] = handler;
}

// Reads the slot that Role would call. Null has two meanings here, an empty slot or a role out of
// range, and the caller cannot tell them apart.
OogsHandler OogsToolHandler(OogsToolRole role) {
  // The same bounds as in the setter, so any role that could be stored can also be read back.
  return role >= 0 && role < TOOL_ROLE_COUNT ? g_tools.handlers[role] : nullptr;
}
