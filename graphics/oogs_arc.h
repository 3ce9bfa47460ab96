// Three-point arcs (type 16): the arc tool's object in progress, drawn only as
// inverting feedback and turned into a curve (type 13) of one or two Bézier
// segments when complete; saved arc records load as such curves.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"

struct ArcData {
  FillAttr fill;
  LineAttr line;
  uint16_t shape;
  POINT p1, p2, p3;  // first, middle, end
  POINT centre;
  POINT circle[2];   // (Z.x + r, Z.y) and (Z.x, Z.y + r)
  POINT bezier[7];   // the start point, then three per segment
  uint16_t closed;
  RECT circleBox;
  RECT arcBox;
  uint8_t state;     // 0 made, 1 placing the end point, 2 placing the middle point
  int32_t radius;
  uint8_t segments;  // 1 or 2
};

OogsLong ArcClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1, OogsLong p2);
OogsObject* ArcLoad(OogsContext* context, const OogsRecordHead* head, const uint8_t* data, int pointFlag);
OogsObject* ArcCreateCurve(OogsContext* context, POINT first, POINT end, POINT middle, const FillAttr* fill,
                           const LineAttr* line);
OogsObject* ArcToolCreate(OogsContext* context, POINT first, POINT end, POINT middle, const FillAttr* fill,
                          const LineAttr* line);
// 1, or 2 for collinear points (the centre is then the midpoint of p1 and p3).
int ArcCentre(const POINT three[3], POINT* centre);
// Writes the start point and three points per segment; answers the segment count.
int ArcToBezier(const POINT three[3], POINT centre, POINT out[7]);
void ArcComputeBox(ArcData* arc);
// Installs the handlers of the arc tool (mode 13).
void ArcToolsInstall();
