// The object graphics engine: drawing objects behind one header, answering numbered
// class messages through the class procedure of their type; views (drawing surfaces
// bound to a device context and optionally a window) and object contexts (object
// spaces shown in a view); the client messages that report to a view's owner;
// invalidation and painting; the tool modes that turn mouse and key input into
// objects; selection, tracking and the object interface with its saved records.
//
// Coordinates are signed 16-bit logical units with the y axis up. Message arguments
// and answers are OogsLong: a 32-bit value or a pointer.
#pragma once

#include <cstdint>

#include "graphics/gfxview.h"
#include "graphics/pbc.h"
#include "win/windows.h"

struct MMHeap;
using MMHeapHandle = MMHeap*;
struct TeEngine;
struct TeStory;
struct FMContext;
struct MarkerPort;
struct TePoint;
struct TeRect;

struct OogsView;
struct OogsContext;
struct OogsObject;

using OogsLong = intptr_t;

// ---------------------------------------------------------------------------
// Object types (the index of the class table).
inline constexpr uint8_t OOGS_ROOT = 1;       // selection root and ghost root
inline constexpr uint8_t OOGS_RECT = 2;       // rectangle and rounded rectangle
inline constexpr uint8_t OOGS_GROUP = 9;       // class data begins with its front-most member
inline constexpr uint8_t OOGS_CLIENTBOX = 10;  // painted by the view's owner
inline constexpr uint8_t OOGS_POLY = 13;      // polyline, polygon, curve
inline constexpr uint8_t OOGS_TEXT = 14;
inline constexpr uint8_t OOGS_ELLIPSE = 15;
inline constexpr uint8_t OOGS_ARC = 16;
inline constexpr uint8_t OOGS_IMAGE = 17;
inline constexpr uint8_t OOGS_BARSERIES = 18;
inline constexpr uint8_t OOGS_TICKSERIES = 19;
inline constexpr uint8_t OOGS_LABELSERIES = 20;
inline constexpr int OOGS_CLASS_COUNT = 25;

// Object flags.
inline constexpr uint16_t OF_SELECTED = 0x0001;
inline constexpr uint16_t OF_REPAINT = 0x0010;        // area still to be invalidated
inline constexpr uint16_t OF_HANDLES = 0x0020;        // selection handles shown
inline constexpr uint16_t OF_OUTLINE = 0x0040;        // inverting box outline shown
inline constexpr uint16_t OF_KEEP_HANDLES = 0x0100;   // show again after the paint
inline constexpr uint16_t OF_KEEP_OUTLINE = 0x0200;
inline constexpr uint16_t OF_WIDENED = 0x0400;        // cached box widened by the marks margin
inline constexpr uint16_t OF_BOX_STALE = 0x1000;      // next box query asks the class
inline constexpr uint16_t OF_HIGHLIGHT = 0x2000;      // highlight outline shown
inline constexpr uint16_t OF_KEEP_HIGHLIGHT = 0x4000;
inline constexpr uint16_t OF_NEW = 0x1410;
inline constexpr uint16_t OF_LOADED = 0x1010;
inline constexpr uint16_t OF_CHANGED = 0x1010;

// Attribute byte.
inline constexpr uint8_t OA_SHOWN = 0x01;
inline constexpr uint8_t OA_PICKABLE = 0x02;
inline constexpr uint8_t OA_STRETCHABLE = 0x04;  // also rotatable
inline constexpr uint8_t OA_MOVABLE = 0x08;

// Coordinate limits of every box edge.
inline constexpr int16_t OOGS_COORD_MAX = 32767;
inline constexpr int16_t OOGS_UNDEFINED = -32768;  // a box left or bottom: no box

struct OogsObject {
  OogsObject* next;      // toward the back (null at the back-most)
  OogsObject* previous;  // toward the front; in a ghost: the source object
  void* classData;       // behind the header; for a root the first member
  OogsContext* context;  // owning context
  uint8_t type;
  uint16_t flags;
  uint8_t attr;          // OA_* bits; the high nibble belongs to the owner
  RECT box;              // cached bounding box, y up
  uint32_t clientValue;  // the owner's; copied, never read
};

// ---------------------------------------------------------------------------
// Class messages.
enum : uint16_t {
  OBJ_PAINT = 1,
  OBJ_GETBOX = 2,
  OBJ_GETOUTLINEBOX = 3,
  OBJ_HITTEST = 4,
  OBJ_NEXTHANDLE = 5,
  OBJ_HANDLEPOINT = 6,
  OBJ_SHOWHANDLES = 7,
  OBJ_HIDEHANDLES = 8,
  OBJ_DESTROY = 9,
  OBJ_FREEGHOST = 10,
  OBJ_MAKEGHOST = 11,
  OBJ_DRAWGHOST = 12,
  OBJ_MOVE = 13,
  OBJ_MOVEGHOST = 14,
  OBJ_STRETCH = 15,
  OBJ_STRETCHGHOST = 16,
  OBJ_COPY = 17,
  OBJ_GETATTR = 18,
  OBJ_SETATTR = 19,
  OBJ_GETSTYLE = 20,
  OBJ_SETSTYLE = 21,
  OBJ_GETPOINTS = 22,
  OBJ_SETPOINTS = 23,
  OBJ_GETPOINTINFO = 24,
  OBJ_SETPOINT = 25,  // class-defined, no engine sender
  OBJ_GETSHAPE = 26,
  OBJ_SETSHAPE = 27,  // class-defined, no engine sender
  OBJ_ALIGN = 28,
  OBJ_SAVEDSIZE = 29,
  OBJ_SAVE = 30,
  OBJ_LOAD = 31,
  OBJ_SETPERPOINT = 38,
  OBJ_TRANSFORM = 39,
  OBJ_FLIP = 40,
  OBJ_ROTATE = 41,
  OBJ_ROTATEGHOST = 42,
  OBJ_CHANGED = 50,
  OBJ_COPYTOCONTEXT = 52,
  OBJ_COPYFORUNDO = 53,
  OBJ_NEARESTPOINT = 54,
};

// A class procedure: (message, context, object, p1, p2). For OBJ_COPY the context is
// the destination; for OBJ_LOAD the object is the saved record (an OogsRecordHead).
using OogsClassProc = OogsLong (*)(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1,
                                   OogsLong p2);

// OBJ_DESTROY and OBJ_FREEGHOST free the block and answer 1; OBJ_COPYTOCONTEXT and
// OBJ_COPYFORUNDO answer OBJ_COPY; everything else answers 1.
OogsLong OogsDefaultClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1,
                              OogsLong p2);

// The class table. Classes outside the engine core register their procedure once,
// before objects of their type are created or loaded. Returns 0 for a type outside
// 0-24 or a null procedure.
int OogsRegisterClass(uint8_t type, OogsClassProc proc);
OogsClassProc OogsClassOf(uint8_t type);  // null for a type without a class

// The owner's hook, told of every object (group members too) just before its class
// destroys it, so that what the owner keeps about the object goes with it. One
// hook for the process; null removes it.
using OogsDestroyHook = void (*)(OogsObject* object);
void OogsSetDestroyHook(OogsDestroyHook hook);

// ---------------------------------------------------------------------------
// Line and fill records and the attribute block at the front of the class data of
// rectangles, ellipses, polylines and chart series.
struct LineAttr {
  uint16_t color;  // palette index
  uint8_t width;   // width code; 255 = the thinnest line
  uint8_t style;   // bits 0-3 the PBC pen style; bits 4-5 and 6-7 stored only
  uint8_t extra;   // stored and copied only
};
struct FillAttr {
  uint16_t foreground;
  uint16_t background;
  uint8_t style;  // 1-16 PBC brush styles, 17-32 gradients
};
struct AttrBlock {
  uint16_t base;  // bits 2-3 attribute 42, 4-12 handle mask, 13-15 handle style
  LineAttr line;
  FillAttr fill;
};
inline constexpr uint8_t LINE_WIDTH_THIN = 255;
inline constexpr uint16_t ATTR_BASE_DEFAULT = 0x2FF0;  // handles 1-8, handle style 1

// Attribute codes of OBJ_GETATTR / OBJ_SETATTR served by the attribute block.
enum : uint16_t {
  ATTR_LINECOLOR = 1,
  ATTR_LINEWIDTH = 2,
  ATTR_LINEBITS67 = 3,
  ATTR_LINEBITS45 = 4,
  ATTR_PENSTYLE = 5,
  ATTR_LINESTYLEBYTE = 6,
  ATTR_LINE = 8,  // set: pointer to a LineAttr; get: copied out
  ATTR_FILLFG = 9,
  ATTR_FILLBG = 10,
  ATTR_FILLSTYLE = 13,
  ATTR_FILL = 15,  // set: pointer to a FillAttr; get: copied out
  ATTR_ROUNDED = 18,  // rectangle classes
  ATTR_CORNER = 19,
  ATTR_CORNER2 = 20,
  ATTR_BASEBITS23 = 42,
  ATTR_HANDLEMASK = 43,
  ATTR_HANDLESTYLE = 44,
  ATTR_BASEWORD = 45,
  ATTR_BASEWORDPTR = 46,
};

// ---------------------------------------------------------------------------
// Client messages to the view's owner.
inline constexpr uint16_t WM_OOGS_FIRST = 1025;
enum : uint16_t {
  GR_INTRANSIT_MOVE = 1026,
  GR_END_INTRANSIT_MOVE = 1027,
  GR_END_MOVE = 1028,
  GR_INTRANSIT_STRETCH = 1029,
  GR_END_INTRANSIT_STRETCH = 1030,
  GR_END_STRETCH = 1031,
  GR_CHAR = 1032,
  GR_TEXTCHANGED = 1033,
  GR_TEXTEND = 1034,
  GR_HITDETECT = 1035,
  GR_AREADETECT = 1036,
  GR_MODEDOWN = 1037,
  GR_MODECREATE = 1038,
  GR_MODEABORT = 1039,
  GR_MODECHANGE = 1040,
  GR_HSCROLL = 1041,
  GR_VSCROLL = 1042,
  GR_PAINT = 1043,
  GR_ABORTDRAW = 1044,
  GR_ADDSEG = 1045,
  GR_HITDETECTPOINT = 1046,
  GR_AREADETECTPOINT = 1047,
  GR_INSTRANSIT_ROTATE = 1048,
  GR_INSTRANSIT_ROTATE_END = 1049,
  GR_STEXTEDIT = 1050,
  GR_STEXTSTYLECHANGE = 1051,
  GR_MOVE = 1052,
  GR_STRETCH = 1053,
  GR_TEXTBLOCKNAV = 1054,
  GR_TEXT_HSCROLL = 1055,
  GR_TEXT_VSCROLL = 1056,
  GR_MOUSEOVER = 1057,
};

struct OogsClientFrame {
  OogsLong clientData;
  HDC hDC;
  HWND hwnd;  // 0 when the view is not attached
  OogsContext* context;
};

// The owner's callback: (frame, message, w1, w2, value). Where a message passes a
// tracking or hit report, w1 is the pointer to it and w2 is 0.
using OogsClientProc = OogsLong (*)(const OogsClientFrame* frame, uint16_t message, OogsLong w1, OogsLong w2,
                                    OogsLong value);

struct OogsTrackReport {
  int16_t handle;
  int16_t dx, dy;
  POINT anchor;
  POINT oldCorner, newCorner;
  POINT centre;
  double angle;  // radians, counter-clockwise
};

struct OogsHitReport {
  int16_t handle;     // grabbed handle, 0 = none
  uint16_t attr;      // attribute byte of the hit object, 0 when nothing was hit
  OogsObject* member;  // group member under the press, or null
  uint16_t message;   // WM_LBUTTONDOWN, WM_LBUTTONDBLCLK or WM_RBUTTONDOWN
};

OogsLong SendClientMessage(OogsView* view, OogsContext* context, uint16_t message, OogsLong w1, OogsLong w2,
                           OogsLong value);
// The message's name ("GR_PAINT"), or "" for numbers without one.
const char* OogsClientMessageName(uint16_t message);

// ---------------------------------------------------------------------------
// Tool modes and the transition records of their state machines.
enum : uint16_t {
  OOGS_MODE_NONE = 0,
  OOGS_MODE_PICK = 1,
  OOGS_MODE_AREA = 2,
  OOGS_MODE_MOVE = 3,
  OOGS_MODE_STRETCH = 4,
  OOGS_MODE_RECT = 5,
  OOGS_MODE_RUBBER = 6,
  OOGS_MODE_RUBBER2 = 7,
  OOGS_MODE_LINE = 8,
  OOGS_MODE_CURVE = 9,
  OOGS_MODE_ROTATE = 10,
  OOGS_MODE_TEXT = 11,
  OOGS_MODE_ELLIPSE = 12,
  OOGS_MODE_ARC = 13,
};
inline constexpr int OOGS_MODE_COUNT = 14;

// States.
inline constexpr uint16_t OOGS_STATE_START = 3;
inline constexpr uint16_t OOGS_STATE_DONE = 5;
inline constexpr uint16_t OOGS_STATE_KEYS = 6;
inline constexpr uint16_t OOGS_STATE_LEFT = 7;
inline constexpr uint16_t OOGS_STATE_RIGHT = 8;
inline constexpr uint16_t OOGS_STATE_HANDLE = 9;

// Events.
enum : uint16_t {
  EV_NULL = 1,
  EV_PAINT = 2,
  EV_IGNORE = 3,
  EV_ARROW = 4,
  EV_SPACE = 5,
  EV_COMMIT = 6,
  EV_CANCEL = 7,
  EV_NEXTHANDLE = 8,
  EV_CHAR = 9,
  EV_OTHERKEY = 10,
  EV_MOVE_L = 11,
  EV_MOVE_R = 12,
  EV_PREVHANDLE = 14,
  EV_SHIFT = 15,
  EV_CLOSE = 16,
  EV_MOVE = 17,
  EV_LDOWN = 513,
  EV_LUP = 514,
  EV_LDOUBLE = 515,
  EV_RDOWN = 516,
  EV_RUP = 517,
  EV_RDOUBLE = 518,
};

// Handler codes: 1 keep the transition's next state, 2 abandon, others a state.
using OogsHandler = int16_t (*)(OogsContext* context);

// Transition flags.
inline constexpr uint16_t TR_REDISPATCH = 0x0002;  // 1 or 2: a new mode gets the same message
inline constexpr uint16_t TR_REPLAY = 0x0004;      // the saved input message runs again
// Shift constraints.
inline constexpr uint8_t TR_SQUARE = 1;
inline constexpr uint8_t TR_DEG45 = 2;

struct OogsTransition {
  uint16_t event;
  uint16_t state;
  uint16_t next;
  OogsHandler handler;
  uint16_t keepsCross;
  uint16_t flags;
  uint8_t constraint;
  uint8_t typing;  // bit 0: keys arrive as characters in this state
};

struct OogsModeEntry {
  const OogsTransition* transitions;
  uint16_t sticky;
  uint16_t reserved;
};

// The static mode tables (index = tool mode).
const OogsModeEntry* OogsStaticModeTable();

// Handlers of tools built by other classes (polylines, curves, text, arcs): the
// transition tables name these roles; each calls the handler installed for it, and
// answers 1 while none is installed.
enum OogsToolRole : int {
  TOOL_LINE_START, TOOL_LINE_TRACK, TOOL_LINE_KEYTRACK, TOOL_LINE_FIX, TOOL_LINE_FIXFINISH, TOOL_LINE_FINISH,
  TOOL_LINE_ABANDON, TOOL_LINE_REMOVELAST, TOOL_LINE_REDRAW,
  TOOL_CURVE_START, TOOL_CURVE_TRACK, TOOL_CURVE_KEYTRACK, TOOL_CURVE_ABANDON, TOOL_CURVE_REDRAW,
  TOOL_TEXT_PRESS, TOOL_TEXT_ATCURSOR, TOOL_TEXT_FRAMETRACK, TOOL_TEXT_FRAMEKEYTRACK, TOOL_TEXT_MAKE,
  TOOL_TEXT_FRAMEREDRAW, TOOL_TEXT_PRESSINBLOCK, TOOL_TEXT_DOUBLECLICK, TOOL_TEXT_KEY, TOOL_TEXT_END,
  TOOL_TEXT_DRAGSELECT, TOOL_TEXT_DRAGSELECT2, TOOL_TEXT_RELEASE,
  TOOL_ARC_START, TOOL_ARC_ABANDON, TOOL_ARC_FINISH, TOOL_ARC_TRACK, TOOL_ARC_KEYTRACK, TOOL_ARC_FIX,
  TOOL_ARC_REDRAW, TOOL_ARC_CLOSE, TOOL_ARC_HOVER,
  TOOL_ROLE_COUNT
};
void OogsSetToolHandler(OogsToolRole role, OogsHandler handler);

// ---------------------------------------------------------------------------
// Views and contexts.

// Paint flags (option code 28; codes 19-27 single bits).
inline constexpr uint16_t PF_STORED = 0x0001;
inline constexpr uint16_t PF_OBJECTS = 0x0002;
inline constexpr uint16_t PF_GRID = 0x0004;
inline constexpr uint16_t PF_MARKS = 0x0008;
inline constexpr uint16_t PF_ERASE = 0x0010;
inline constexpr uint16_t PF_NOBACKCLIP = 0x0020;
inline constexpr uint16_t PF_ASKABORT = 0x0040;
inline constexpr uint16_t PF_POLY = 0x0080;
inline constexpr uint16_t PF_GRADIENTS = 0x0100;

// The grid settings of the options record (view attribute 9 reads or writes them whole).
struct OogsGridSettings {
  uint16_t snap;       // 10
  uint16_t visible;    // 11
  uint8_t stored13;    // 13
  uint8_t layer;       // 12: 1 in front of the objects, 2 behind
  int32_t stepX;       // 14
  int32_t stepY;       // 15
  int32_t intervalX;   // 16: a dot every this many steps
  int32_t intervalY;   // 17
  PBCColor color;      // 18
};

struct OogsOptions {
  uint16_t stored7;          // 7
  uint8_t areaRule;          // 8: 1 = wholly inside
  OogsGridSettings grid;     // 9 (10-18)
  uint16_t paintFlags;       // 28 (19-27)
  LineAttr line;             // 30: new rectangles and ellipses
  FillAttr fill;             // 31
  PBCColor stored32;         // 32
  PBCColor background;       // 33
  PBCColor background2;      // 34: the pattern's second colour
  HBITMAP pattern;           // 36
  uint32_t poly37;           // 37
  uint16_t poly38;           // 38
  uint16_t oneGhostPerObject;  // 39
  int32_t lineUnit;          // 4: logical units per width-code step
  int32_t highlightWidth;    // 5
  uint8_t crosshairLines;    // 29 (bit 0)
};

struct OogsViewParams {
  OogsLong clientData;
  PBCContext* pbc;
  TeEngine* textEngine;
  FMContext* fontContext;  // or null
  MarkerPort* marker;
  MMHeapHandle tempHeap;
  MMHeapHandle viewHeap;
  OogsClientProc callback;
  HDC hDC;
  const char* emphasis;      // five letters for the emphasis keys ("PIBUS")
  const char* faceName;      // "Helv"
  const char* missingImage;  // "Missing Image"
};

// View flags, first byte.
inline constexpr uint8_t VF1_CROSSMARK = 0x08;  // keyboard crosshair shown
inline constexpr uint8_t VF1_SHIFT = 0x10;      // Shift held
inline constexpr uint8_t VF1_PAINTING = 0x40;   // painting objects now
inline constexpr uint8_t VF1_INVERT = 0x80;     // inverting drawing prepared
// Second byte.
inline constexpr uint8_t VF2_AUTOSCROLL = 0x02;
inline constexpr uint8_t VF2_POINTEDIT = 0x04;  // attribute 40
inline constexpr uint8_t VF2_ATTR41 = 0x08;     // attribute 41
inline constexpr uint8_t VF2_COMPLETED = 0x10;  // the last full repaint ran to the end
inline constexpr uint8_t VF2_ABANDONED = 0x20;  // the last repaint was abandoned
// Third byte: the drawing services' GFX_VIEW_* bits, and:
inline constexpr uint8_t VF3_ATTR43 = 0x08;

struct OogsView {
  MMHeapHandle tempHeap;
  MMHeapHandle viewHeap;
  HWND hwnd;  // 0 when not attached; the device context is gfx.hDC
  UINT savedMessage;
  WPARAM savedWParam;
  LPARAM savedLParam;
  OogsClientProc callback;
  OogsLong clientData;
  WNDPROC procInstance;
  MarkerPort* marker;
  TeEngine* textEngine;
  FMContext* fontContext;
  uint16_t mode;
  uint16_t dragMode;  // the owner's answer to GR_HITDETECT
  uint16_t previousMode;
  uint16_t switchingTo;  // non-zero while a mode switch ends the old mode: the mode being switched to, plus one
  uint16_t state;
  OogsModeEntry* modeTable;
  const OogsTransition* transition;  // the one that ran last
  uint16_t keyCode;
  uint16_t typedChar;
  uint16_t keyModifiers;
  OogsObject* ghosts;  // null, or &ghostRoot while ghosts exist
  OogsObject ghostRoot;
  OogsObject* hitObject;
  OogsObject* hitMember;
  OogsObject* editObject;
  int16_t pickX, pickY;          // device pixels
  int16_t thresholdX, thresholdY;
  int16_t markX, markY;
  uint16_t keyRepeat;
  POINT mouseDevice;
  POINT mouse;      // logical
  POINT crossPos;   // crosshair lines position (logical)
  POINT snapped;    // mouse after grid snap
  POINT current, previous, start, anchor;
  LineAttr invertPen;
  OogsOptions* options;
  HBRUSH patternBrush;
  int16_t grabbedHandle;
  POINT handlePos;
  uint8_t handleDirection;  // 1 first, 2 next, 3 previous
  uint16_t crossState;
  POINT crossPoint;         // keyboard crosshair marker
  int16_t hitSegment;
  int16_t residueX, residueY;
  int16_t clientWidth, clientHeight;
  int16_t aspectW, aspectH;
  uint8_t operationKind;
  const uint16_t* colorMap;  // attribute 44: count m, then m + 1 entries
  char* emphasis;
  char* faceName;
  char* missingImage;
  uint8_t flags1, flags2;
  GfxView gfx;  // device context, pen and brush context, technology, third flag byte
};

struct OogsContext {
  uint8_t flag;  // 1 for the undo code's context
  OogsView* view;
  TeStory* story;
  MMHeapHandle heap;
  OogsObject* head;  // front-most object
  OogsObject* tail;  // back-most object; every relink of the list keeps it
  OogsObject selectionRoot;
  OogsObject* selection;  // &selectionRoot while anything is selected
  uint16_t dirtyCount;
  RECT dirty[2];
  WNDPROC savedProc;
};

OogsView* OogsCreateView(HINSTANCE instance, const OogsViewParams* params);
OogsContext* OogsCreateContext(OogsView* view, MMHeapHandle heap);
void OogsDestroyContext(OogsContext* context);
void OogsClearContext(OogsContext* context);
// Empties a context whose heap is given back whole right after (a page that
// goes): plain rectangles and ellipses that own nothing beyond their own block
// (no client value, not selected) are let go with the heap instead of being
// freed one by one; every other object is destroyed as OogsClearContext does.
void OogsReleaseContextObjects(OogsContext* context);
void OogsAttachWindow(OogsContext* context, HWND hwnd);
void OogsDetachWindow(OogsContext* context);
HDC OogsGetDevice(OogsView* view, int* outputMode);
void OogsSetDevice(OogsView* view, HDC hDC, int outputMode);

// View attributes 1-44. Codes 9, 30 and 31 copy the record to `out` (get) and take a
// pointer to one as the value (set); every other code reads into an OogsLong.
enum : int {
  VA_FONTCONTEXT = 1, VA_CALLBACK = 2, VA_CLIENTDATA = 3, VA_LINEUNIT = 4, VA_HIGHLIGHTWIDTH = 5,
  VA_STORED7 = 7, VA_AREARULE = 8, VA_GRID = 9, VA_GRIDSNAP = 10, VA_GRIDVISIBLE = 11, VA_GRIDLAYER = 12,
  VA_STORED13 = 13, VA_GRIDSTEPX = 14, VA_GRIDSTEPY = 15, VA_DOTINTERVALX = 16, VA_DOTINTERVALY = 17,
  VA_GRIDCOLOR = 18, VA_PF_STORED = 19, VA_PF_OBJECTS = 20, VA_PF_GRID = 21, VA_PF_MARKS = 22, VA_PF_ERASE = 23,
  VA_PF_ASKABORT = 24, VA_PF_POLY = 25, VA_PF_GRADIENTS = 26, VA_PF_NOBACKCLIP = 27, VA_PAINTFLAGS = 28,
  VA_CROSSHAIR = 29, VA_LINE = 30, VA_FILL = 31, VA_STORED32 = 32, VA_BACKGROUND = 33, VA_BACKGROUND2 = 34,
  VA_PATTERN = 36, VA_POLY37 = 37, VA_POLY38 = 38, VA_ONEGHOST = 39, VA_POINTEDIT = 40, VA_ATTR41 = 41,
  VA_SHIFT = 42, VA_ATTR43 = 43, VA_COLORMAP = 44,
};
int OogsGetViewAttr(OogsView* view, int code, void* out);
int OogsSetViewAttr(OogsView* view, int code, OogsLong value);
void OogsGetViewFill(OogsView* view, OogsOptions* out);
void OogsSetViewFill(OogsView* view, const OogsOptions* options);

// The number of views made in the process, and the shared memory DC of the keyboard
// crosshair marker (with the 16 x 16 cross bitmap selected).
uint16_t OogsViewCount();
HDC OogsCrossDC();

// The text object's frame hook installed on every view's text engine.
int16_t OogsTextFrameHook(uint32_t clientValue, uint16_t mode, const TePoint* oldAnchor,
                          int16_t oldRotation, const TeRect* oldFrame, uint16_t oldFlag,
                          const TePoint* newAnchor, int16_t newRotation, const TeRect* newFrame,
                          uint16_t newFlag, TeRect* update);

// The subclass window procedure of attached windows.
LRESULT OOGSMESSAGEPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// Sending class messages with the engine's steps around them.
OogsLong OogsSend(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1, OogsLong p2);
void OogsMarkChanged(OogsObject* object, int margin);
void OogsCalcBox(OogsObject* object, RECT* out);
void OogsOutlineBox(OogsObject* object, RECT* out);
OogsLong OogsHitTest(OogsObject* object, const RECT* pick, int handlePass);
int16_t OogsNextHandle(OogsObject* object, int16_t current, int direction);
void OogsHandlePoint(OogsObject* object, int16_t handle, POINT* out);
OogsLong OogsMarksOn(OogsContext* context, OogsObject* object, uint16_t kinds);
OogsLong OogsMarksOff(OogsContext* context, OogsObject* object, uint16_t kinds);
void OogsDestroyObject(OogsObject* object);
void OogsFreeGhost(OogsObject* ghost);
OogsObject* OogsMakeGhost(OogsContext* context, OogsObject* object, uint8_t mask, uint16_t* linked);
void OogsDrawGhost(OogsObject* ghost);
OogsLong OogsSendMove(OogsObject* object, int16_t dx, int16_t dy);
void OogsMoveGhost(OogsObject* ghost, int16_t dx, int16_t dy);
OogsLong OogsSendStretch(OogsObject* object, int16_t dx, int16_t dy);
void OogsStretchGhost(OogsObject* ghost, const RECT* reference, int16_t dx, int16_t dy);
OogsObject* OogsCopyObject(OogsContext* destination, OogsObject* object);
OogsLong OogsSendAlign(OogsObject* object, uint8_t flags, const RECT* reference);
OogsLong OogsSendTransform(OogsObject* object, const POINT three[3]);
OogsLong OogsSendFlip(OogsObject* object, POINT p, int axis);
OogsLong OogsSendRotate(OogsObject* object, POINT centre, double angle);
void OogsRotateGhost(OogsObject* ghost, POINT centre, double angle);
OogsLong OogsSendPerPoint(OogsObject* object, uint16_t selector, OogsLong value);
int16_t OogsNearestPoint(OogsObject* object, POINT p);

// ---------------------------------------------------------------------------
// Object interface.

// The saved record: offset of the class data (3), type, flags (bit 0: box undefined).
inline constexpr int OOGS_RECORD_HEAD = 3;
inline constexpr uint8_t OOGS_RECORD_UNDEFINED = 0x01;
// The largest saved record (head included) a document file holds in one record;
// the engine's copies of an object (clipboard, undo, the file) all go through it.
inline constexpr uint32_t OOGS_RECORD_LIMIT = 32768;

OogsObject* OogsNewObject(OogsContext* context, uint8_t type, uint16_t size, void** classData);
OogsObject* OogsNewViewObject(OogsContext* context, uint8_t type, uint16_t size, void** classData);
void OogsInitHeader(OogsContext* context, OogsObject* header, void* classData, uint8_t type);

uint8_t OogsGetType(const OogsObject* object);
void OogsGetBox(OogsObject* object, RECT* out);
uint8_t OogsGetAttrByte(OogsObject* object);
void OogsSetAttrByte(OogsObject* object, uint8_t attr);
uint32_t OogsGetClientData(const OogsObject* object);
void OogsSetClientData(OogsObject* object, uint32_t value);
int OogsGetAttr(OogsObject* object, uint16_t code, void* out);
int OogsSetAttr(OogsObject* object, uint16_t code, OogsLong value);
OogsLong OogsGetStyle(OogsObject* object, void* out);
OogsLong OogsSetStyle(OogsObject* object, const void* style);
OogsLong OogsGetPoints(OogsObject* object, uint16_t sub, void* out);
OogsLong OogsSetPoints(OogsObject* object, uint16_t sub, OogsLong value);
OogsLong OogsGetPointInfo(OogsObject* object, uint16_t sub, uint16_t index, void* out);
OogsLong OogsGetShape(OogsObject* object, void* out);
OogsLong OogsSetPerPoint(OogsObject* object, uint16_t selector, OogsLong value);
void OogsMoveObject(OogsObject* object, int16_t dx, int16_t dy);
void OogsStretchObject(OogsObject* object, int16_t handle, int16_t dx, int16_t dy);
void OogsScaleObject(OogsObject* object, POINT anchor, POINT oldCorner, POINT newCorner, int shift);
void OogsFlipObject(OogsObject* object, POINT p, int axis);
void OogsRotateByAngle(OogsObject* object, POINT centre, double angle);
int OogsAlign(OogsObject* root, uint8_t flags);
void OogsReorder(OogsObject* object, OogsObject* target, int where);
int OogsDeleteObject(OogsObject* object);
// Copies the object, or for a selection root every selected object of its context
// (back to front), into the destination. A copy that fails part-way removes the
// copies already made and answers null.
OogsObject* OogsCopyToContext(OogsContext* destination, OogsObject* object, int16_t dx, int16_t dy);
OogsObject* OogsNotifyMessage(OogsContext* context, OogsObject* object, OogsObject* earlier, uint32_t flags);
// The bytes the saved record of the object takes, head included; 0 only for a class
// that saves nothing. The answer can pass what one record of a file holds
// (OOGS_RECORD_LIMIT); a text's record is then shorter than the answer, which is room
// for its work.
uint32_t OogsSavedSize(OogsObject* object);
OogsLong OogsSaveObject(OogsObject* object, uint8_t* buffer);
// `length` is the number of bytes the record holds; a record shorter than its class
// needs, or of a type without a class, gives null and changes nothing.
OogsObject* OogsLoadObject(OogsContext* context, const uint8_t* record, uint16_t length, int loaderFlag);
int OogsSetContextFlag(OogsContext* context, int code, OogsLong value);

// The record a class's OBJ_LOAD receives as its object argument.
struct OogsRecordHead {
  const uint8_t* bytes;  // the whole record
  uint16_t length;       // its length
};

// ---------------------------------------------------------------------------
// Invalidation and painting.
void OogsInvalidateObject(OogsContext* context, OogsObject* object);
void OogsInvalidateArea(OogsObject* object);
int OogsRedraw(OogsContext* context, OogsObject* object);
void OogsPaintArea(OogsContext* context, const RECT* area, int eraseAllowed);
void OogsPaintObject(OogsContext* context, OogsObject* object);
// Remembers and forgets the shown marks of every object before a repaint, and shows
// them again after it.
void OogsForgetMarks(OogsContext* context);
void OogsRestoreMarks(OogsContext* context);

// ---------------------------------------------------------------------------
// Input.
void OogsDispatchInput(OogsContext* context, UINT message, WPARAM wParam, LPARAM lParam);
int OogsSetMode(OogsContext* context, uint16_t mode);
void OogsSetModeParam(OogsContext* context, uint16_t sticky);
void OogsSetModeParamFor(OogsContext* context, uint16_t mode, uint16_t sticky);
void OogsGetMousePos(OogsView* view, POINT* out);
void OogsSnapToGrid(OogsView* view, POINT* p);
// Refreshes the view's mouse positions from a device point as a mouse move does.
void OogsMouseUpdate(OogsContext* context, POINT device, int snap);

// ---------------------------------------------------------------------------
// Selection, walks and hit testing.
void OogsSelect(OogsObject* object);
void OogsDeselect(OogsObject* object);
void OogsDeselectAll(OogsContext* context);
int OogsIsSelected(const OogsObject* object);
OogsObject* OogsSelectionRoot(OogsContext* context);
int OogsCountSelected(OogsContext* context);
OogsObject* OogsFirstObject(OogsContext* context);
OogsObject* OogsLastObject(OogsContext* context);
OogsObject* OogsStepObject(OogsObject* object, int direction);
OogsObject* OogsFirstSelected(OogsContext* context);
OogsObject* OogsLastSelected(OogsContext* context);
OogsObject* OogsStepSelected(OogsObject* object, int direction);
int OogsCountWithAttr(OogsContext* context, OogsObject* object, uint8_t mask);
void OogsShowMarks(OogsObject* object, int kind);
void OogsHideMarks(OogsObject* object, int kind);
void OogsShowSelectionMarks(OogsContext* context);
void OogsHideSelectionMarks(OogsContext* context);
void OogsHideAllMarks(OogsContext* context);
int OogsHasMarks(const OogsObject* object, int kinds);
using OogsWalkProc = OogsLong (*)(OogsContext* context, OogsObject* object, OogsLong a, OogsLong b);
OogsLong OogsWalkObject(OogsContext* context, OogsObject* object, int direction, int mode, OogsWalkProc callback,
                        OogsLong a, OogsLong b);
void OogsWalkContext(OogsContext* context, OogsWalkProc callback, OogsLong a, OogsLong b, int direction);
OogsObject* OogsPick(OogsContext* context, POINT p, OogsObject* start);
// List links: 1 in front of the target, 2 behind it.
void OogsLinkFront(OogsContext* context, OogsObject* object);
void OogsUnlink(OogsObject* object);
// Links an unlinked object beside a target of the list that starts at *head.
void OogsLinkBeside(OogsObject** head, OogsObject* object, OogsObject* target, int where);

// ---------------------------------------------------------------------------
// Tracking helpers.
void OogsStretchAnchor(int16_t handle, const RECT* box, POINT* d, POINT* anchor, POINT* oldCorner,
                       POINT* newCorner);
void OogsScalePoints(const POINT* points, int n, POINT* out, POINT anchor, POINT oldCorner, POINT newCorner);
double OogsSignedAngle(POINT centre, POINT a, POINT b);

// ---------------------------------------------------------------------------
// Geometry, handles and the keyboard crosshair.
void OogsBoxFromPoints(POINT p, POINT q, RECT* out);
// How far an ordered y-up box moves to align with a reference box: flags 8 left
// edges, 4 right edges, 12 vertical centre lines; 1 tops, 2 bottoms, 3 horizontal
// centre lines. False when it need not move.
bool OogsAlignOffset(const RECT* box, const RECT* ref, uint8_t flags, int32_t* dx, int32_t* dy);
int OogsIntersectBoxes(RECT* out, const RECT* a, const RECT* b);
int OogsBoxInside(const RECT* outer, const RECT* inner);
int OogsBoxEqual(const RECT* a, const RECT* b);
int OogsPointInBox(const RECT* box, POINT p);
void OogsBoxCorners(const RECT* box, POINT out[4]);
void OogsRotatedCorners(const RECT* box, POINT out[4], int16_t angle, POINT centre);
void OogsMidpoint(POINT a, POINT b, POINT* out);
int16_t OogsDistance(POINT a, POINT b);
int OogsCollinear(POINT p, POINT q, POINT r);
int16_t OogsMapCoordinate(int16_t v, int axis, int relative, POINT anchor, POINT oldCorner, POINT newCorner);

// `RectStyle` is the style block of rectangles and ellipses.
struct RectStyle {
  uint16_t base;
  LineAttr line;
  FillAttr fill;
  uint8_t rounded;
  uint8_t corner;
};
void OogsDefaultStyle(OogsView* view, RectStyle* out);

void OogsToDevice(OogsView* view, POINT* points, int n);
void OogsToLogical(OogsView* view, POINT* points, int n);
void OogsBoxToDevice(OogsView* view, RECT* box);
void OogsBoxToLogical(OogsView* view, RECT* box);
int32_t OogsDeviceLength(OogsView* view, int16_t n);
int16_t OogsLogicalLength(OogsView* view, int16_t n);
void OogsDeviceCaps(HDC hDC, int index, int32_t* out);
void OogsScreenToClientN(HWND hwnd, POINT* points, int n);
// Destination left, top, right, bottom, then the source x, y (and for kind 4 the
// source right and bottom).
struct OogsBlitRect {
  int16_t left, top, right, bottom;
  int16_t srcX, srcY, srcRight, srcBottom;
};
void OogsBlit(HDC dest, HDC source, int kind, const OogsBlitRect* r, DWORD rop);

void OogsHandleOnBox(int16_t handle, const RECT* box, POINT* out);
void OogsHandleOnCorners(int16_t handle, const POINT corners[4], POINT* out);
int16_t OogsStepHandle(int16_t current, int direction, uint16_t mask);
int OogsDrawHandle(OogsContext* context, POINT centre, POINT size, const RECT* clip, int style);
void OogsDrawHandles(OogsContext* context, uint16_t base, const RECT* box, int16_t angle, POINT centre,
                     const RECT* clip);
void OogsCornerMarks(OogsContext* context, const RECT* box);

int OogsInsidePolygon(OogsContext* context, const POINT* points, int n, int32_t tolerance);
int OogsNearPolyline(OogsContext* context, const POINT* points, int n, int32_t tolerance, int closed);
void OogsClosestOnSegment(POINT p, POINT a, POINT b, POINT* out);
int OogsSegmentsCross(POINT p, POINT q, POINT a, POINT b);

int16_t OogsLineWidth(OogsView* view, uint8_t code);
int OogsHasLineWidth(uint8_t code);
int16_t OogsWidenByLine(OogsContext* context, uint8_t code, RECT* box);
// Kinds: 1 a LineAttr, 4 a FillAttr. Flags: bit 0 inverting, bit 1 hollow brush, bit 2 no pen.
int OogsSelectAttrs(OogsView* view, uint32_t kind, OogsLong ignored, const void* record, uint16_t flags);
void OogsBeginInvert(OogsView* view);
void OogsCrosshairLines(OogsContext* context, POINT p);

void OogsShowCrossMark(OogsContext* context, uint16_t state, POINT p);
void OogsHideCrossMark(OogsContext* context, uint16_t state, POINT p);
void OogsMoveCrossMark(OogsContext* context, POINT p);
void OogsSetCrossPoint(OogsContext* context, POINT p);
void OogsCrossAtCursor(OogsContext* context, POINT device);
void OogsClampToClient(OogsContext* context, POINT* p);
void OogsSetCursorTo(OogsContext* context, POINT p);

int OogsSetIndexList(OogsContext* context, uint16_t** slot, uint16_t limit, uint16_t n, const uint16_t* indices);
int OogsInIndexList(const uint16_t* list, uint16_t i);

void OogsMarkMembersChanged(OogsContext* context, OogsObject* object, int margin);
void OogsBusyOn(OogsContext* context);
void OogsBusyOff(OogsContext* context);
void OogsFreeEditBlock(OogsContext* context, void* block);
HDC OogsBeginPaintWin(HWND hwnd, PAINTSTRUCT* ps);

// ---------------------------------------------------------------------------
// Attribute block and line and fill records.
int OogsHitHandle(OogsContext* context, const RECT* box, const RECT* pick, uint16_t mask);
int AttrBlockGet(uint16_t code, const FillAttr* fill, const LineAttr* line, const uint16_t* base, void* out);
int AttrBlockSet(uint16_t code, FillAttr* fill, LineAttr* line, uint16_t* base, OogsLong value);
uint8_t* SaveLineAttr(OogsView* view, uint8_t* out, const LineAttr* line);
uint8_t* SaveFillAttr(OogsView* view, uint8_t* out, const FillAttr* fill);
// Read a saved form from `in` (at most `end - in` bytes). A length byte other than the
// known forms (5 or 4 for a line, 6 or 4 for a fill), or a form that runs past `end`,
// answers null: the object is refused.
const uint8_t* LoadLineAttr(OogsView* view, const uint8_t* in, const uint8_t* end, LineAttr* line);
const uint8_t* LoadFillAttr(OogsView* view, const uint8_t* in, const uint8_t* end, FillAttr* fill);
uint8_t* SavePoints(uint8_t* out, const POINT* points, int count);
const uint8_t* LoadPoints(POINT* out, const uint8_t* in, int count);

// ---------------------------------------------------------------------------
// Rectangles, ellipses and client boxes.
struct RectData {
  AttrBlock attr;
  uint8_t rounded;
  uint8_t corner;  // 0 square, n = n x 200 units, 255 full ellipse
  POINT p[4];      // outline order; from a box: (l,b), (r,b), (r,t), (l,t)
  uint16_t flags;  // bit 0: rotated
};
inline constexpr uint16_t RECT_ROTATED = 0x0001;
inline constexpr uint8_t RECT_ELLIPSE_CORNER = 255;
inline constexpr uint16_t RECT_SAVED_SIZE = 31;

// OBJ_GETPOINTS / OBJ_SETPOINTS sub-operations of the rectangle classes.
enum : uint16_t { RP_POINTS = 2, RP_BOX = 3, RP_OUTLINECOUNT = 13, RP_OUTLINE = 14, RP_ANGLE = 15 };

OogsObject* RectCreate(OogsContext* context, const RECT* box, const RectStyle* style);
OogsObject* EllipseCreate(OogsContext* context, const RECT* box, const RectStyle* style);
OogsObject* OogsClientBoxCreate(OogsContext* context, const RECT* box, const RectStyle* style);
OogsLong RectClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1, OogsLong p2);
OogsLong EllipseClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1, OogsLong p2);
OogsLong ClientBoxClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1,
                            OogsLong p2);
OogsLong RootListClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1,
                           OogsLong p2);
