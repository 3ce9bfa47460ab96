// The status line of a presentation: while a presentation is active the control
// line names what is selected (field 0), shows the current page's name for
// renaming (field 1) and a live readout of the pointer position, the size or
// offset of what is drawn or moved, or a rotation angle (field 2), in the
// presentation's measuring unit.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr int STATUS_KIND_POSITION = 1;
inline constexpr int STATUS_KIND_SIZE = 2;
inline constexpr int STATUS_KIND_OFFSET = 4;
inline constexpr int STATUS_KIND_ANGLE = 8;

inline constexpr int16_t STATUS_MODE_POSITION = 0;
inline constexpr int16_t STATUS_MODE_ANCHOR = 514;  // sets the anchor, then shows offsets
inline constexpr int16_t STATUS_MODE_POS_OFFSET = 1052;
inline constexpr int16_t STATUS_MODE_SIZE = 1053;
inline constexpr int16_t STATUS_MODE_OFFSET = 32766;

inline constexpr uint16_t ERR_PAGE_NAME_BLANK = 9397;
inline constexpr uint16_t ERR_PAGE_NAME_NOT_UNIQUE = 9398;
inline constexpr int STATUS_SELECTION_SIZE = 32;
inline constexpr int STATUS_TEXT_SIZE = 80;
inline constexpr int STATUS_PAGE_NAME_SIZE = 80;

struct StatusReadout {
  int16_t lastKind;
  int16_t sizeShown;
  int16_t anchorX, anchorY;
  int16_t mode;
  char selection[STATUS_SELECTION_SIZE];
  char position[STATUS_TEXT_SIZE];
  char size[STATUS_TEXT_SIZE];
  char combined[2 * STATUS_TEXT_SIZE];
};

// The front-most selected object of a presentation's page, as the graphics
// engine and the presentation's properties describe it.
struct StatusSelection {
  int count = 0;          // 0 nothing, 1 one object, 2 more than one
  int type = 0;           // object type
  int attribute47 = 0;    // type 13: non-zero for a closed shape
  int hasProperty1 = 0;   // type 14: a looksheet text block
  int hasProperty2 = 0;
  int property2 = 0;
  int hasProperty4 = 0;   // type 14: a placement block
  int chart = 0;          // type 9 with the chart property: chartName names the element
  char chartName[STATUS_SELECTION_SIZE] = {};
  int metafile = 0;
  int linkedMetafile = 0;
};

// What the status line reads of a presentation. The presentation code fills these
// at start-up; a null entry answers as a presentation without that part would.
struct StatusPresHooks {
  StatusReadout* (*readout)(void* pres);
  void (*setReadout)(void* pres, StatusReadout* readout);
  int (*isActive)(void* pres);
  HWND (*window)(void* pres);          // the presentation window
  HWND (*pageWindow)(void* pres);      // its page view
  int (*coordinates)(void* pres);      // the coordinates switch
  int (*unitIndex)(void* pres);        // 0 mm, 1 cm, 2 inches, 3 points, 4 picas
  int (*pixels)(void* pres);           // "Show coordinates in pixels"
  void (*deviceToTarget)(void* pres, POINT* point);  // page view device units -> tenths of mm
  int (*pointerIdle)(void* pres);      // pointer tool without a button held, or tool 1
  int (*viewMode)(void* pres);         // 0 page view, 1 outliner, 2 sorter
  // The object context of the presentation's current page, null without one.
  void* (*pageContext)(void* pres);
  // The presentation's own marks of the front-most selected object (its tagged
  // properties, charts, metafiles); may be null.
  void (*objectMarks)(void* pres, void* object, StatusSelection* inOut);
  // Pages: the current page's name, whether a name is unique in the shown page list
  // (ignoring case), renaming, the sorter and the DDE server.
  const char* (*pageName)(void* pres);
  int (*pageNameIsUnique)(void* pres, const char* name);
  void (*setPageName)(void* pres, const char* name);
  void (*sorterRelayout)(void* pres);
  void (*servPageRemoved)(void* pres);
};
void StatusSetPresHooks(const StatusPresHooks* hooks);

// What the graphics engine says of a context's selection: the count, and the
// front-most selected object (through front) with its type and attribute 47.
// The join step fills it with the engine's own calls.
using StatusEngineSelection = void (*)(void* context, void** front, StatusSelection* out);
void StatusSetEngineSelection(StatusEngineSelection describe);

int StatusReadoutCreate(void* pres);
void StatusReadoutSetMode(void* pres, int16_t mode, const POINT* point);
void StatusReadoutUpdate(void* pres, POINT point);
void StatusReadoutShowAngle(void* pres, int32_t angle);
void StatusShowText(const char* text);
void StatusShowSelection(void* pres);
void StatusRenamePage(void* pres);

// The number text of a 16.16 fixed-point value (at most 6 characters), with the
// separator given in place of the point.
void StatusNumberText(int32_t fixed, char separator, char* out);
// A length in tenths of a millimetre as a 16.16 value in the unit (0-4).
int32_t StatusToUnit(int32_t tenthsMM, int unit);
