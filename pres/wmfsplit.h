// The metafile splitter: walks a metafile's records as a device would play
// them and turns its lines, shapes and texts into drawing objects of the page
// (split mode), or hands its texts to a callback (text mode). Every record and
// every count in it is checked against the bits before it is used.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"
#include "pres/metaobj.h"
#include "pres/pres.h"

struct GPage;

// 1 when the header was accepted and the walk ran, 0 for a garbled header.
int16_t MfsSplitObject(PresInst* pres, const uint8_t* bits, uint32_t size, GPage* page, OogsObject* object,
                       uint16_t ignored);
int16_t MfsEnumText(PresInst* pres, const uint8_t* bits, uint32_t size, void* ignored, OogsObject* object,
                    MfTextProc callback, void* context);
// 1 when the bits have a standard header and records that stay inside them up to an end record.
int MfsCheckBits(const uint8_t* bits, uint32_t size);

// The import geometry the splitter maps with (rectangles as x1, y1, x2, y2).
struct MfsRect {
  int16_t x1, y1, x2, y2;
};
void MfsMapPoints(int16_t count, POINT* points, const MfsRect& source, const MfsRect& target);
void MfsMapExtent(SIZE* size, const MfsRect& source, const MfsRect& target);
int16_t MfsPointAngle(int32_t dx, int32_t dy, double* out);
double MfsMidAngle(double a, double b);
double MfsAngleBetween(POINT centre, POINT p1, POINT p2);
