// The graphics engine's start-up: text's drawing hooks and the class table.
#include "graphics/gfxstart.h"

#include "graphics/image_obj.h"
#include "graphics/marker.h"
#include "graphics/oogs.h"
#include "graphics/oogs_arc.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_series.h"
#include "graphics/oogs_text.h"
#include "graphics/pbc.h"
#include "graphics/xform.h"
#include "text/fm.h"

// Joins the layers in two steps: the text engine is handed pointers to the pen, colour, marker and
// rotation functions it draws with, then a table pairing each object type with its class procedure
// is walked to register them. Nothing is kept here between calls.
void GfxStartup() {
  const FMDrawHooks draw{
      .pbcSetPen = PBCSetPen,
      .pbcSetTextColor = PBCSetTextColor,
      .pbcSetBkMode = PBCSetBkMode,
      .pbcSetROP2 = PBCSetROP2,
      .pbcColorToRGB = PBCColorToRGB,
      .pbcGetDC = PBCGetDC,
      .pbcSetDC = PBCSetDC,
      .markerPortSetDC = MarkerPortSetDC,
      .markerPortSet = MarkerPortSet,
      .markerDrawBullet = MarkerDrawBullet,
      .rotatePoints = XfRotatePoints,
  };
  FMInstallDrawHooks(&draw);

  struct Entry {
    uint8_t type;
    OogsClassProc proc;
  };
  // Types may share a procedure: the bar, tick and label rows of a chart all go to
  // SeriesClassProc. A new object type needs its own row here, or this start-up registers nothing
  // for it.
  static constexpr Entry kClasses[] = {
      {OOGS_ROOT, RootListClassProc},       {OOGS_RECT, RectClassProc},
      {OOGS_GROUP, GroupClassProc},         {OOGS_CLIENTBOX, ClientBoxClassProc},
      {OOGS_POLY, PolyClassProc},           {OOGS_TEXT, TextObjClassProc},
      {OOGS_ELLIPSE, EllipseClassProc},     {OOGS_ARC, ArcClassProc},
      {OOGS_IMAGE, ImageObjClassProc},      {OOGS_BARSERIES, SeriesClassProc},
      {OOGS_TICKSERIES, SeriesClassProc},      {OOGS_LABELSERIES, SeriesClassProc},
  };
  for (const Entry& e : kClasses) OogsRegisterClass(e.type, e.proc);
}
