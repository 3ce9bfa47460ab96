// Groups (type 9): objects that hold other objects as members and behave as one.
// Members are chained through their own next (toward the back) and previous (toward
// the front) fields; the group's class data begins with its front-most member.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"

struct GroupData {
  OogsObject* members;  // front-most member, null when empty
  uint16_t shape;       // bits 13-15 the mark kind, 4-12 the offered handles
  uint8_t unused[10];
  RECT box;             // the box as last computed; handles sit on it
  RECT frame;           // the client's frame rectangle
  RECT* clip;           // clip rectangle block, or null
  uint16_t clientPaint; // attribute 55: the owner paints the area first
  uint16_t clipped;     // 1 while a clip rectangle is set
};

inline constexpr uint16_t GROUP_SHAPE_DEFAULT = 0x2FF0;
inline constexpr uint16_t ATTR_CLIENTPAINT = 55;
inline constexpr uint16_t GP_FRAME = 3;  // OBJ_GETPOINTS / OBJ_SETPOINTS: the frame rectangle

OogsLong GroupClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1, OogsLong p2);

OogsObject* GroupCreate(OogsContext* context);
// 0, or 1 when the first argument is not a group.
int GroupAddChild(OogsObject* group, OogsObject* object);
int GroupRemoveChild(OogsObject* group, OogsObject* object);
OogsObject* GroupFirstChild(OogsObject* object);
OogsObject* GroupLastChild(OogsObject* object);
OogsObject* GroupPrevChild(OogsObject* member);
// where: 1 in front of the target, 2 behind it.
void GroupReorderChild(OogsObject* group, OogsObject* object, OogsObject* target, int where);
// 0, or -1 when the object is not a group or the clip block cannot be allocated.
int GroupSetClip(OogsObject* group, const RECT* clip);
int GroupGetClip(OogsObject* group, RECT* out);
// 0, or 1 when the object is not a group.
int GroupUngroup(OogsObject* group);
OogsLong GroupShowMemberHandles(OogsContext* context, OogsObject* object, OogsLong a, OogsLong b);
OogsLong GroupHideMemberHandles(OogsContext* context, OogsObject* object, OogsLong a, OogsLong b);
// Calls the callback for a non-group object, or for each member of a group (front to
// back for direction 1), into member groups; mode 2 stops at the first non-zero answer.
// Members flagged 0x0002 are skipped.
OogsLong GroupWalkMembers(OogsObject* object, int direction, int mode, OogsWalkProc callback, OogsLong a,
                          OogsLong b);
int16_t GroupNextHandle(uint16_t shape, int16_t current, int direction);
