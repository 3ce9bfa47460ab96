// The image object class: its class data is the 16-bit slot of its picture in the
// image table; everything else lives in the slot's record.
#include "graphics/image_obj.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/mm.h"
#include "graphics/gfxalloc.h"
#include "graphics/oogs_internal.h"
#include "graphics/xform.h"

namespace {

// Implements the picture objects of a page: creating, loading, saving, placing, cropping and
// turning them. ImageObjClassProc receives the messages and hands the longer ones to the helpers
// here, which work on the record found through the object's slot. New pictures come through
// ImageImport, which gets a slot from a reader or a source and lets Place wrap it in an object;
// Load does the same from saved bytes and then lays the saved style and shape over the result. An
// object owns its slot, and pointers to records are fetched again after steps that make or
// exchange slots.
constexpr double kDegrees = 57.29577951289617;
constexpr uint16_t kHandleBase = 0x2FF0;  // handles 1-8, handle style 1

// Returns a reference because Reimport exchanges the slots of two objects through it.
int16_t& SlotOf(OogsObject* o) { return *static_cast<int16_t*>(o->classData); }
ImageRecord* RecordOf(OogsObject* o) { return ImageGet(SlotOf(o)); }
// Declared early because Load falls back on it when a file cannot be read.
OogsObject* Place(OogsContext* context, int16_t slot, const RECT* placement, const char* path, bool missing,
                  const uint8_t* extra);

// Low byte first, keeping the low 16 bits of v; -2 is written as FE FF.
void Put16(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, int32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, (v >> 16) & 0xFFFF);
}
// The result is signed, so bytes FF FF give -1. Load casts widths and heights back to unsigned.
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
// The bytes are joined as unsigned values, as shifting a high byte of 0x80 or more into an int's
// sign bit would overflow.
int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Raster operation codes of the style block.
DWORD RopOfCode(int16_t code) {
  switch (code) {
    case 1: return SRCAND;
    case 2: return NOTSRCCOPY;
    case 3: return SRCINVERT;
    default: return SRCCOPY;
  }
}
// The inverse of RopOfCode; an operation without a code of its own is saved as 0 and so comes back
// as SRCCOPY.
int16_t CodeOfRop(DWORD rop) {
  if (rop == SRCAND) return 1;
  if (rop == NOTSRCCOPY) return 2;
  if (rop == SRCINVERT) return 3;
  return 0;
}

// The vertical axis points up, so a picture that extends downward has a negative cy and a bottom
// smaller than its top.
RECT Placement(const ImageRecord* r) {
  return RECT{r->x, r->y, Int16Add(r->x, r->cx), Int16Add(r->y, r->cy)};
}

// Copies a path that may fill its field without a terminator.
void CopyPath(char* dest, const char* source) {
  // Looks at no more than IMAGE_PATH_SIZE - 1 bytes, which leaves room for the terminator added
  // below.
  const size_t n = strnlen(source, IMAGE_PATH_SIZE - 1);
  std::memcpy(dest, source, n);
  dest[n] = 0;
}

void StyleOf(const ImageRecord* r, ImageStyle* s) {
  std::memset(s, 0, sizeof *s);
  s->kind = r->embedded ? 2 : 0;
  s->handle = r->embedded ? -1 : 0;
  CopyPath(s->path, r->path);
  s->contrast = r->contrast;
  s->sharpness = r->sharpness;
  s->brightness = r->brightness;
  s->rop = CodeOfRop(r->rop);
  s->missing = r->missing;
}

// Takes over just the tone and the raster operation; kind, handle, path and missing mark stay the
// record's own. The values may come from a file, hence the clamping. Load and Reimport call
// ImageApplyTone afterwards.
void SetStyle(ImageRecord* r, const ImageStyle* s) {
  r->contrast = std::clamp<int16_t>(s->contrast, -5, 5);
  r->sharpness = std::clamp<int16_t>(s->sharpness, -5, 5);
  r->brightness = std::clamp<int16_t>(s->brightness, -5, 5);
  r->rop = RopOfCode(s->rop);
}

// Device size of the placement through the view's device context.
void DeviceSize(OogsContext* c, const ImageRecord* r, int32_t* w, int32_t* h) {
  // The size is the distance between two converted points, so the origin of the view drops out.
  // Without a device context the points stay unconverted and the size is in page units.
  POINT p[2] = {{0, 0}, {r->cx, Int16Neg(r->cy)}};
  HDC dc = c && c->view ? OogsDC(c->view) : 0;
  if (dc) LPtoDP(dc, p, 2);
  *w = std::abs(p[1].x - p[0].x);
  *h = std::abs(p[1].y - p[0].y);
}

// The shape block with the crop in device pixels of the view; with storedUnits, in
// pixels of the stored picture itself (the device size it gives is the picture's),
// so that the saved crop reads back exactly, whatever the view's zoom was.
void GetShape(OogsContext* c, ImageRecord* r, ImageShape* s, bool storedUnits = false) {
  std::memset(s, 0, sizeof *s);
  int32_t dw, dh;
  if (storedUnits) {
    // Turned pixels have their sides exchanged, so the size of the picture as read is the stored
    // height by the stored width.
    const bool turned = (r->transposed & 1) != 0;
    dw = static_cast<int32_t>(turned ? r->storedHeight : r->storedWidth);
    dh = static_cast<int32_t>(turned ? r->storedWidth : r->storedHeight);
  } else {
    DeviceSize(c, r, &dw, &dh);
  }
  const int32_t sw = static_cast<int32_t>(r->storedWidth), sh = static_cast<int32_t>(r->storedHeight);
  // Divisions by a zero size leave the crop fields at 0.
  if (sw > 0 && sh > 0) {
    if ((r->transposed & 1) == 0) {
      s->cropLeft = dw * r->cropX / sw;
      // The shape counts the crop from the lower edge, the record from the upper. With 100 rows,
      // cropY 10 and cropCy 60 at a scale of 1, the bottom is 30 and the top 90.
      s->cropBottom = dh * (sh - r->cropY - r->cropCy) / sh;
      s->cropRight = s->cropLeft + dw * r->cropCx / sw;
      s->cropTop = s->cropBottom + dh * r->cropCy / sh;
    } else {
      // The stored pixels are turned: the crop is given for the picture as read.
      s->cropLeft = dw * r->cropY / sh;
      // With the axes exchanged, what is cut off at the end of the stored columns lies at the
      // lower edge of the picture as read.
      s->cropBottom = dh * (sw - r->cropCx - r->cropX) / sw;
      s->cropRight = s->cropLeft + dw * r->cropCy / sh;
      s->cropTop = s->cropBottom + dh * r->cropCx / sw;
    }
  }
  s->left = r->x;
  // The record's y goes into bottom and the opposite edge, y + cy, into top; SetShape and Load
  // read the pair the same way round.
  s->top = r->y + r->cy;
  s->right = r->x + r->cx;
  s->bottom = r->y;
  s->deviceWidth = dw;
  s->deviceHeight = dh;
  // Indexed by the rotation in quarter turns, so 1 stands for 270 degrees and 3 for 90. SetShape
  // holds the reverse mapping.
  static constexpr int16_t kAngles[4] = {0, 270, 180, 90};
  s->angle = kAngles[r->rotation & 3];
  s->mirrorLR = (r->mirror & 1) ? 1 : 0;
  // The vertical mirror is written as 2, not 1, so that SetShape can join both fields with a plain
  // OR.
  s->mirrorTB = (r->mirror & 2) ? 2 : 0;
}

// The reverse of GetShape. It also writes to the caller's shape: a missing device size is filled
// in from the view.
void SetShape(OogsContext* c, ImageRecord* r, ImageShape* s) {
  r->x = OogsClamp16(s->left);
  r->y = OogsClamp16(s->bottom);
  // Subtracted in 64 bits, since two 32-bit values from a file could overflow before the clamp
  // sees them.
  r->cx = OogsClamp16(int64_t{s->right} - s->left);
  r->cy = OogsClamp16(int64_t{s->top} - s->bottom);
  if (s->deviceWidth == 0 || s->deviceHeight == 0) DeviceSize(c, r, &s->deviceWidth, &s->deviceHeight);
  const int64_t sw = r->storedWidth, sh = r->storedHeight;
  // A placement of no device size leaves the crop as it was.
  if (s->deviceWidth != 0 && s->deviceHeight != 0 && r->dib != nullptr) {
    // A crop starting at 60 of 400 device pixels, on 200 stored columns, starts at column 30.
    int64_t x = sw * s->cropLeft / s->deviceWidth;
    int64_t y = sh * s->cropBottom / s->deviceHeight;
    int64_t cx = sw * (int64_t{s->cropRight} - s->cropLeft) / s->deviceWidth;
    int64_t cy = sh * (int64_t{s->cropTop} - s->cropBottom) / s->deviceHeight;
    // Turns the distance from the lower edge into one from the upper: 100 rows, 30 below the crop
    // and 60 inside it leave 10 above.
    y = sh - y - cy;
    // The crop stays inside the stored pixels.
    cx = std::clamp<int64_t>(cx, 1, std::max<int64_t>(1, sw));
    cy = std::clamp<int64_t>(cy, 1, std::max<int64_t>(1, sh));
    // The size is settled first, so the offset can be held to what is left beside it.
    x = std::clamp<int64_t>(x, 0, sw - cx);
    y = std::clamp<int64_t>(y, 0, sh - cy);
    r->cropX = static_cast<int16_t>(x);
    r->cropY = static_cast<int16_t>(y);
    r->cropCx = static_cast<int16_t>(cx);
    r->cropCy = static_cast<int16_t>(cy);
  }
  switch (s->angle) {
    case 90: r->rotation = 3; break;
    case 180: r->rotation = 2; break;
    case 270: r->rotation = 1; break;
    case 0: r->rotation = 0; break;
    // Other angles leave the rotation as it was.
    default: break;
  }
  r->mirror = static_cast<int16_t>((s->mirrorLR | s->mirrorTB) & 3);
}

OogsLong Align(ImageRecord* r, uint8_t flags, const RECT* ref) {
  const RECT b = Placement(r);
  // The alignment works on a box with its edges in order, but the offset is added to x and y
  // alone, so the signs of cx and cy survive.
  const RECT ordered{std::min(b.left, b.right), std::max(b.top, b.bottom), std::max(b.left, b.right),
                     std::min(b.top, b.bottom)};
  int32_t dx, dy;
  // With no offset to apply the object stays put and the caller gets 0.
  if (!OogsAlignOffset(&ordered, ref, flags, &dx, &dy)) return 0;
  r->x = OogsClamp16(r->x + dx);
  r->y = OogsClamp16(r->y + dy);
  return 1;
}

// Whole quarter turns from an angle in radians.
void Rotate(ImageRecord* r, POINT centre, double angle) {
  int32_t a = static_cast<int32_t>(angle * kDegrees);
  // Brings the angle within one full turn of zero, keeping its sign; the ranges below cover both
  // directions.
  if (a >= 360 || a < -360) a %= 360;
  int turns = 0;
  // Each quarter turn takes in 44 degrees to either side, so 60 counts as 90 while 45 and 135 turn
  // nothing. Positive angles lower the rotation: 90 takes 0 to 3, which GetShape reports as 90
  // degrees.
  if (a >= 46 && a <= 134) turns = -1;
  else if (a >= 136 && a <= 224) turns = -2;
  else if (a >= 226 && a <= 314) turns = -3;
  else if (a >= -134 && a <= -46) turns = 1;
  else if (a >= -224 && a <= -136) turns = 2;
  else if (a >= -314 && a <= -226) turns = 3;
  // C++ remainders keep the sign, so 4 is added before the second one: 0 - 1 gives -1, then 3.
  r->rotation = static_cast<int16_t>(((r->rotation + turns) % 4 + 4) % 4);
  // An odd number of quarter turns exchanges the sides of the placement, whether or
  // not the stored pixels were turned yet (a save turns them back).
  if (turns & 1) {
    // Exchanged and negated, so a downward placement stays downward: 200 by -100 becomes 100 by
    // -200.
    const int16_t cx = Int16Neg(r->cy), cy = Int16Neg(r->cx);
    r->cx = cx;
    r->cy = cy;
    // The turned placement is centred on the point given. With centre (500, 500) and a size of 100
    // by -200, x is 450 and y is 600.
    r->x = Int16Sub(centre.x, static_cast<int16_t>(cx / 2));
    r->y = Int16Sub(centre.y, static_cast<int16_t>(cy / 2));
  }
}

// The placement from one corner to the opposite one, held inside the page's 16-bit
// coordinates: a stretch past them stops at their edge instead of wrapping round.
void PlaceBetween(ImageRecord* r, POINT from, POINT to) {
  r->x = OogsClamp16(from.x);
  r->y = OogsClamp16(from.y);
  // Measured between the clamped corners, so a stretch from 30000 to 40000 is 2767 wide and ends
  // at 32767.
  r->cx = OogsClamp16(int32_t{OogsClamp16(to.x)} - r->x);
  r->cy = OogsClamp16(int32_t{OogsClamp16(to.y)} - r->y);
}

// Two switches share one raster operation: SRCAND is transparent, NOTSRCCOPY inverted, SRCINVERT
// both and SRCCOPY neither.
bool Transparent(DWORD rop) { return rop == SRCINVERT || rop == SRCAND; }
bool Inverted(DWORD rop) { return rop == SRCINVERT || rop == NOTSRCCOPY; }

// The slot becomes the object's on success; on null it still belongs to the caller, who must free
// it.
OogsObject* NewObject(OogsContext* c, int16_t slot) {
  void* data = nullptr;
  OogsObject* o = OogsNewObject(c, OOGS_IMAGE, sizeof(int16_t), &data);
  if (o == nullptr) return nullptr;
  *static_cast<int16_t*>(data) = slot;
  return o;
}

// Makes an independent copy with its own slot, pixels and base palette; any failure frees the new
// slot and gives null.
OogsObject* Copy(OogsContext* dest, OogsObject* o) {
  ImageRecord* src = RecordOf(o);
  if (src == nullptr) return nullptr;
  const int16_t slot = ImageSlotNew();
  if (slot < 0) return nullptr;
  ImageRecord* r = ImageGet(slot);
  // Fetched again because ImageSlotNew ran in between; the message for making a ghost does the
  // same.
  src = RecordOf(o);
  MMHeapHandle heap = r->heap;
  std::memcpy(r, src, sizeof *r);
  // The byte copy brought along the original's heap, blocks and spool fields. They are replaced
  // before anything can fail, so freeing the copy's slot cannot release what the original owns.
  r->heap = heap;
  r->dib = nullptr;
  r->basePalette = nullptr;
  r->spooled = 0;
  r->spoolHandle = -1;
  r->spoolPath[0] = 0;
  if (src->dib != nullptr) {
    // A block of the original's size, so that a quarter turn of the copy fits as it does there.
    r->dibBytes = src->dibBytes != 0 ? src->dibBytes : IMAGE_DIB_BLOCK;
    r->dib = static_cast<uint8_t*>(MMHeapSBlkAlloc(heap, static_cast<uint16_t>(r->dibBytes), 1));
    const uint16_t bits = ImageBitCount(src);
    // Copies header, palette and rows, but no more than the new block holds.
    if (r->dib != nullptr) std::memcpy(r->dib, src->dib, std::min<uint64_t>(r->dibBytes, 40 + ImagePaletteSize(bits) + uint64_t{src->stride} * src->storedHeight));
    if (r->dib != nullptr && src->basePalette != nullptr) {
      r->basePalette = static_cast<RGBQUAD*>(MMHeapSBlkAlloc(heap, static_cast<uint16_t>(ImagePaletteSize(bits)), 0));
      if (r->basePalette != nullptr) std::memcpy(r->basePalette, src->basePalette, ImagePaletteSize(bits));
    }
    // A copy missing its pixels or its base palette is given up whole. No object exists yet, so
    // the slot is freed directly.
    if (r->dib == nullptr || (src->basePalette != nullptr && r->basePalette == nullptr)) {
      ImageSlotFree(slot);
      return nullptr;
    }
  }
  OogsObject* copy = NewObject(dest, slot);
  if (copy == nullptr) ImageSlotFree(slot);
  return copy;
}

// Writes the style, the shape and, for an embedded picture, a small bitmap header with its
// palette. The buffer must have the size reported for OBJ_SAVEDSIZE; the pixel rows are not
// written here.
OogsLong SaveData(OogsContext* c, OogsObject* o, uint8_t* out) {
  ImageRecord* r = RecordOf(o);
  // Turned pixels are put back first: saved crops and rows are those of the picture as read.
  if (r->transposed & 1) ImageTranspose(SlotOf(o));
  const uint16_t bits = ImageBitCount(r);
  std::memset(out, 0, r->embedded ? IMAGE_SAVED_EMBEDDED : IMAGE_SAVED_FILE);
  ImageStyle style;
  StyleOf(r, &style);
  ImageStyleToBytes(style, out);
  ImageShape shape;
  GetShape(c, r, &shape, true);
  ImageShapeToBytes(shape, out + 272);
  if (r->embedded && r->dib != nullptr) {
    const uint32_t colours = bits == 24 ? 0 : 1u << bits;
    // The bytes taken by header and palette: 12 + 3 * 256 = 780 for an 8-bit picture, and 12 alone
    // for a 24-bit one.
    Put16(out + 346, static_cast<int32_t>(12 + 3 * colours));
    // A BITMAPCOREHEADER: its size of 12, then width, height, planes and bits as 16-bit values.
    // Load refuses any other size here.
    Put32(out + 348, 12);
    Put16(out + 352, static_cast<int32_t>(r->storedWidth));
    Put16(out + 354, static_cast<int32_t>(r->storedHeight));
    Put16(out + 356, 1);
    Put16(out + 358, bits);
    const RGBQUAD* pal = ImagePalette(r);
    // Palette entries are saved as three bytes, blue first, without the fourth byte of RGBQUAD.
    for (uint32_t i = 0; i < colours; ++i) {
      out[360 + 3 * i] = pal[i].rgbBlue;
      out[361 + 3 * i] = pal[i].rgbGreen;
      out[362 + 3 * i] = pal[i].rgbRed;
    }
  }
  return 0;
}

// Rebuilds an object from a saved record in three steps: check the bytes, import the picture, then
// put the saved style and shape on it. Null means the record was refused or nothing could be made
// of it.
OogsObject* Load(OogsContext* c, const OogsRecordHead* head, const uint8_t* data) {
  // The limit comes from the record's head, and lengths are checked against it before the fields
  // are read.
  const uint8_t* end = head->bytes + head->length;
  if (data < head->bytes || end - data < IMAGE_SAVED_FILE) return nullptr;
  const size_t length = static_cast<size_t>(end - data);
  ImageStyle style;
  ImageStyleFromBytes(data, &style);
  if (style.kind == 2) {
    // The saved pixels' header must describe a picture the table can hold, and the
    // record must carry its palette.
    if (length < IMAGE_SAVED_EMBEDDED) return nullptr;
    const uint16_t bits = static_cast<uint16_t>(Get16(data + 358));
    // Cast to unsigned, or a side of 40000 would come out negative.
    const int w = static_cast<uint16_t>(Get16(data + 352)), h = static_cast<uint16_t>(Get16(data + 354));
    BITMAPINFOHEADER check = ImageInfoHeader(w, h, bits);
    if (Get32(data + 348) != 12 || !ImageHeaderValid(check)) return nullptr;
    const size_t colours = bits == 24 ? 0 : size_t{1} << bits;
    // An 8-bit picture needs 768 bytes of palette beyond the fixed part.
    if (length < IMAGE_SAVED_EMBEDDED + 3 * colours) return nullptr;
    // Multiplied in 64 bits, so that large sides cannot wrap round to a size that seems to fit.
    if (uint64_t{ImageRowStride(uint32_t(w), bits)} * uint32_t(h) + 40 + ImagePaletteSize(bits) > IMAGE_MAX_BITS) return nullptr;
    style.handle = -1;
  } else if (style.kind > 1) {
    return nullptr;
  }
  ImageShape shape;
  ImageShapeFromBytes(data + 272, &shape);
  const RECT placement{OogsClamp16(shape.left), OogsClamp16(shape.bottom), OogsClamp16(shape.right), OogsClamp16(shape.top)};
  // Passes the bytes from 270 on, because ImageImport looks for the bitmap header 78 bytes
  // further, at 348 of the record.
  OogsObject* o = ImageImport(c, &placement, &style, data + 270);
  if (o == nullptr && style.kind <= 1 && ImageReaderFor(style.path) != nullptr) {
    // A picture file that no longer reads keeps its place and its path, as a missing one does.
    const int16_t slot = ImageMissingNew();
    // Place takes the slot over and frees it itself if the object cannot be made.
    if (slot >= 0) o = Place(c, slot, &placement, style.path, true, nullptr);
  }
  if (o == nullptr) return nullptr;
  ImageRecord* r = RecordOf(o);
  SetStyle(r, &style);
  // Needed after the import because Place works out the height from the picture's proportions,
  // while the saved object may have been stretched or cropped.
  SetShape(c, r, &shape);
  ImageApplyTone(SlotOf(o));
  return o;
}

// Key 70: the picture read again from a new path, keeping style and shape.
int Reimport(OogsContext* c, OogsObject* o, const char* path) {
  // The new picture is first imported as a second object, so a failed import leaves the old one as
  // it was. The slots are then exchanged and the second object deleted.
  ImageRecord* r = RecordOf(o);
  if (r->embedded || path == nullptr) return 0;
  ImageStyle style;
  StyleOf(r, &style);
  ImageShape shape;
  // The crop is taken relative to the view's device size, so it covers the same share of the new
  // picture even if that has other pixel dimensions.
  GetShape(c, r, &shape);
  CopyPath(style.path, path);
  style.kind = 0;
  const RECT placement = Placement(r);
  uint8_t extra[IMAGE_SHAPE_SIZE + 80] = {};
  ImageShapeToBytes(shape, extra);
  OogsObject* fresh = ImageImport(c, &placement, &style, extra);
  if (fresh == nullptr) return 0;
  // After this the object keeps its identity but holds the new picture, and the temporary one
  // holds the old.
  std::swap(SlotOf(o), SlotOf(fresh));
  r = RecordOf(o);
  SetStyle(r, &style);
  SetShape(c, r, &shape);
  ImageApplyTone(SlotOf(o));
  // Must follow the exchange: deleting the temporary object is what frees the old picture.
  OogsDeleteObject(fresh);
  return 1;
}

OogsLong GetAttr(OogsObject* o, uint16_t key, OogsLong out) {
  ImageRecord* r = RecordOf(o);
  // With out zero the caller only asks whether the key is known; the answer is 1 and nothing is
  // stored.
  auto put = [&](OogsLong v) {
    if (out) *OogsAs<OogsLong>(out) = v;
    return OogsLong{1};
  };
  switch (key) {
    // These keys are accepted without handing back a value; SetAttr likewise accepts and ignores
    // them.
    case 42: case 43: case 44: case 45: case 46: case 69: case 73: return 1;
    case IMAGE_ATTR_PATH:
      // The caller's buffer must have room for IMAGE_PATH_SIZE bytes.
      if (out) CopyPath(OogsAs<char>(out), r->path);
      return 1;
    case IMAGE_ATTR_CONTRAST: return put(r->contrast);
    case IMAGE_ATTR_SHARPNESS: return put(r->sharpness);
    case IMAGE_ATTR_BRIGHTNESS: return put(r->brightness);
    case IMAGE_ATTR_TRANSPARENT: return put(Transparent(r->rop));
    case IMAGE_ATTR_INVERTED: return put(Inverted(r->rop));
    default: return 0;
  }
}

OogsLong SetAttr(OogsContext* c, OogsObject* o, uint16_t key, OogsLong value) {
  ImageRecord* r = RecordOf(o);
  // Worked out ahead for the three tone keys; for the others value is a switch or a pointer and
  // tone goes unused.
  const int16_t tone = static_cast<int16_t>(std::clamp<OogsLong>(value, -5, 5));
  switch (key) {
    case 42: case 43: case 44: case 45: case 46: case 69: case 73: break;
    case IMAGE_ATTR_PATH:
      if (!r->embedded) Reimport(c, o, OogsAs<const char>(value));
      // Reimport may have given the object another slot, so the record is looked up again.
      r = RecordOf(o);
      break;
    case IMAGE_ATTR_CONTRAST: r->contrast = tone; break;
    case IMAGE_ATTR_SHARPNESS: r->sharpness = tone; break;
    case IMAGE_ATTR_BRIGHTNESS: r->brightness = tone; break;
    case IMAGE_ATTR_TRANSPARENT: {
      const bool inverted = Inverted(r->rop);
      // Changes one switch and keeps the other: NOTSRCCOPY made transparent becomes SRCINVERT, and
      // made opaque again returns to NOTSRCCOPY.
      r->rop = value ? (inverted ? SRCINVERT : SRCAND) : (inverted ? NOTSRCCOPY : SRCCOPY);
      break;
    }
    case IMAGE_ATTR_INVERTED:
      // Inversion applies to 1-bit pictures; with other depths the key is accepted and the
      // operation stays as it is.
      if (ImageBitCount(r) == 1) {
        const bool transparent = Transparent(r->rop);
        r->rop = value ? (transparent ? SRCINVERT : NOTSRCCOPY) : (transparent ? SRCAND : SRCCOPY);
      }
      break;
    default: return 0;
  }
  ImageApplyTone(SlotOf(o));
  return 1;
}

}  // namespace

// Writes a fixed layout without padding: the kind at 0, the handle at 1, the path field from 3,
// and 16-bit values from 258 to 267. ImageStyleFromBytes must keep the same offsets.
void ImageStyleToBytes(const ImageStyle& s, uint8_t* out) {
  out[0] = s.kind;
  Put16(out + 1, s.handle);
  std::memset(out + 3, 0, IMAGE_PATH_SIZE);
  std::memcpy(out + 3, s.path, strnlen(s.path, IMAGE_PATH_SIZE));
  Put16(out + 258, s.contrast);
  Put16(out + 260, s.sharpness);
  Put16(out + 262, s.brightness);
  Put16(out + 264, s.rop);
  Put16(out + 266, s.missing);
}

void ImageStyleFromBytes(const uint8_t* in, ImageStyle* s) {
  s->kind = in[0];
  s->handle = Get16(in + 1);
  std::memcpy(s->path, in + 3, IMAGE_PATH_SIZE);
  // A path that fills its field in the file has no terminator, so the last byte is forced to zero.
  s->path[IMAGE_PATH_SIZE - 1] = 0;
  s->contrast = Get16(in + 258);
  s->sharpness = Get16(in + 260);
  s->brightness = Get16(in + 262);
  s->rop = Get16(in + 264);
  s->missing = Get16(in + 266);
}

void ImageShapeToBytes(const ImageShape& s, uint8_t* out) {
  Put16(out, 0);
  // The order of this list is the saved order and must match the pointers in ImageShapeFromBytes.
  // Ten 32-bit values from offset 2 end at 42, where the angle follows.
  const int32_t v[10] = {s.cropLeft, s.cropBottom, s.cropRight, s.cropTop, s.left, s.top, s.right, s.bottom, s.deviceWidth, s.deviceHeight};
  for (int i = 0; i < 10; ++i) Put32(out + 2 + 4 * i, v[i]);
  Put16(out + 42, s.angle);
  Put16(out + 44, s.mirrorLR);
  Put16(out + 46, s.mirrorTB);
}

void ImageShapeFromBytes(const uint8_t* in, ImageShape* s) {
  int32_t* v[10] = {&s->cropLeft, &s->cropBottom, &s->cropRight, &s->cropTop, &s->left, &s->top, &s->right, &s->bottom, &s->deviceWidth, &s->deviceHeight};
  for (int i = 0; i < 10; ++i) *v[i] = Get32(in + 2 + 4 * i);
  s->angle = Get16(in + 42);
  s->mirrorLR = Get16(in + 44);
  s->mirrorTB = Get16(in + 46);
}

// Gives -1 for null and for objects of other classes, so callers may pass any object.
int16_t ImageObjSlot(const OogsObject* object) {
  return object != nullptr && object->type == OOGS_IMAGE ? *static_cast<const int16_t*>(object->classData) : -1;
}

// Kinds 0 and 1 are read from the file named in the style; kinds 2 and 3 come from
// ImageFromSource. The result is null when there is no reader for the path or no slot comes back.
OogsObject* ImageImport(OogsContext* context, const RECT* placement, const ImageStyle* style, const uint8_t* extra) {
  if (context == nullptr || placement == nullptr || style == nullptr) return nullptr;
  char path[IMAGE_PATH_SIZE];
  CopyPath(path, style->path);
  int16_t slot = -1;
  bool missing = false;
  if (style->kind <= 1) {
    ImageReader reader = ImageReaderFor(path);
    if (reader == nullptr) return nullptr;
    slot = reader(path, 0);
    // Of the readers' failures, only -2 still makes an object, with an empty picture marked
    // missing; other negative results end in null.
    if (slot == -2) {
      slot = ImageMissingNew();
      missing = true;
    }
  } else if (style->kind == 2 || style->kind == 3) {
    slot = ImageFromSource(0, style->handle, extra != nullptr ? extra + 78 : nullptr, style->kind);
    // There is no file behind such a picture, so a fixed word stands in for its path.
    std::snprintf(path, sizeof path, "%s", "CLIPBOARD");
  }
  if (slot < 0) return nullptr;
  return Place(context, slot, placement, path, missing, extra);
}

namespace {

// The object for a slot, placed with the picture's aspect ratio.
OogsObject* Place(OogsContext* context, int16_t slot, const RECT* placement, const char* path, bool missing,
                  const uint8_t* extra) {
  // Takes charge of the slot: it goes to the new object, or is freed here when none can be made.
  OogsObject* o = NewObject(context, slot);
  if (o == nullptr) {
    ImageSlotFree(slot);
    return nullptr;
  }
  ImageRecord* r = ImageGet(slot);
  r->missing = missing ? 1 : 0;
  CopyPath(r->path, path);
  r->x = placement->left;
  r->y = placement->top;
  r->cx = Int16Sub(placement->right, placement->left);
  // The picture keeps its aspect ratio and extends downward.
  r->cy = r->storedWidth != 0 ? OogsClamp16(-(int64_t{r->cx} * r->storedHeight / r->storedWidth)) : 0;
  const int16_t angle = extra != nullptr ? Get16(extra + 42) : 0;
  // The same mapping as in SetShape, except that an unlisted angle gives 0 here.
  r->rotation = angle == 270 ? 1 : angle == 180 ? 2 : angle == 90 ? 3 : 0;
  return o;
}

}  // namespace

void ImageObjGetDims(OogsContext* context, OogsObject* object, uint32_t* stride, uint32_t* height) {
  *stride = *height = 0;
  ImageRecord* r = RecordOf(object);
  if (r == nullptr || !r->embedded || r->dib == nullptr) return;
  // Turned pixels are put back first, as SaveData does, so stride and height describe the rows of
  // the picture as read.
  if (r->transposed & 1) ImageTranspose(SlotOf(object));
  *stride = r->stride;
  *height = r->storedHeight;
}

int ImageObjReadBits(OogsContext* context, OogsObject* object, uint32_t offset, uint32_t count, uint8_t* buffer) {
  ImageRecord* r = RecordOf(object);
  // The sum is made in 64 bits, since offset and count could wrap in 32. A range past the rows
  // copies nothing and gives 0.
  if (r == nullptr || r->dib == nullptr || uint64_t{offset} + count > r->bitsSize) return 0;
  std::memcpy(buffer, ImageBits(r) + offset, count);
  return 1;
}

int ImageObjWriteBits(OogsObject* object, uint32_t offset, uint32_t count, const uint8_t* buffer) {
  ImageRecord* r = RecordOf(object);
  // Rows from a file land only inside the stored rows.
  if (r == nullptr || r->dib == nullptr || uint64_t{offset} + count > r->bitsSize) return 0;
  std::memcpy(ImageBits(r) + offset, buffer, count);
  return 1;
}

uint32_t ImageObjGetFlag(OogsContext* context, OogsObject* object) {
  ImageRecord* r = RecordOf(object);
  return r != nullptr ? static_cast<uint32_t>(r->missing) : 0;
}

OogsLong ImageObjClassProc(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  // For this message o points to a record head, not an object, so it must be handled before
  // RecordOf looks at class data.
  if (message == OBJ_LOAD) return OogsPtr(Load(c, reinterpret_cast<const OogsRecordHead*>(o), OogsAs<const uint8_t>(p1)));
  ImageRecord* r = RecordOf(o);
  if (r == nullptr) return OogsDefaultClassProc(message, c, o, p1, p2);
  OogsView* v = c->view;
  switch (message) {
    case OBJ_PAINT: return ImagePaintObject(OogsDC(v), SlotOf(o), OogsOutputMode(v), v->missingImage);
    case OBJ_GETBOX:
    // The sides are sorted, so a placement with negative cx or cy still gives a proper box.
    case OBJ_GETOUTLINEBOX: {
      const RECT p = Placement(r);
      *OogsAs<RECT>(p1) = RECT{std::min(p.left, p.right), std::max(p.top, p.bottom), std::max(p.left, p.right),
                               std::min(p.top, p.bottom)};
      return 1;
    }
    case OBJ_HITTEST: {
      RECT box;
      OogsCalcBox(o, &box);
      // Handles are tried before the body. With p2 set the handles alone count, and a miss clears
      // grabbedHandle, which makes a later stretch do nothing.
      if (OogsHitHandle(c, &box, OogsAs<const RECT>(p1), 0xFF)) return 1;
      v->grabbedHandle = 0;
      if (p2) return 0;
      return OogsPointInBox(&box, v->mouse) ? 1 : 0;
    }
    case OBJ_NEXTHANDLE: return OogsStepHandle(static_cast<int16_t>(p1), static_cast<int>(p2), 0xFF);
    case OBJ_HANDLEPOINT: {
      RECT box;
      OogsCalcBox(o, &box);
      auto* out = OogsAs<POINT>(p2);
      // Handle 0 stands for the centre of the box.
      if (p1 == 0) *out = POINT{Int16Half(Int16Add(box.left, box.right)), Int16Half(Int16Add(box.top, box.bottom))};
      else OogsHandleOnBox(static_cast<int16_t>(p1), &box, out);
      return 1;
    }
    case OBJ_SHOWHANDLES:
    case OBJ_HIDEHANDLES: {
      RECT box;
      OogsCalcBox(o, &box);
      OogsDrawHandles(c, kHandleBase, &box, 0, POINT{0, 0}, nullptr);
      return 1;
    }
    case OBJ_DESTROY:
    case OBJ_FREEGHOST:
      // The slot number is stored in the object, so the slot has to be freed before the object.
      ImageSlotFree(SlotOf(o));
      GfxFreeAny(o);
      return 1;
    // A ghost gets a slot of its own but just the placement, not the pixels; it is drawn as an
    // outline while the real object stays still.
    case OBJ_MAKEGHOST: {
      const int16_t slot = ImageSlotNew();
      if (slot < 0) return 0;
      void* data = nullptr;
      OogsObject* g = OogsNewViewObject(c, OOGS_IMAGE, sizeof(int16_t), &data);
      if (g == nullptr) {
        ImageSlotFree(slot);
        return 0;
      }
      *static_cast<int16_t*>(data) = slot;
      ImageRecord* gr = ImageGet(slot);
      r = RecordOf(o);
      gr->x = r->x;
      gr->y = r->y;
      gr->cx = r->cx;
      gr->cy = r->cy;
      g->attr = o->attr;
      return OogsPtr(g);
    }
    case OBJ_DRAWGHOST: {
      POINT p[4] = {{r->x, r->y}, {Int16Add(r->x, r->cx), r->y}, {Int16Add(r->x, r->cx), Int16Add(r->y, r->cy)},
                    {r->x, Int16Add(r->y, r->cy)}};
      if (r->rotation != 0) {
        const POINT centre{Int16Add(r->x, static_cast<int16_t>(r->cx / 2)), Int16Add(r->y, static_cast<int16_t>(r->cy / 2))};
        // In a ghost the rotation holds whole degrees, set by OBJ_ROTATEGHOST, not quarter turns;
        // the division gives radians.
        XfRotatePoints(centre, r->rotation / kDegrees, 4, p, p);
      }
      Polygon(OogsDC(v), p, 4);
      return 1;
    }
    case OBJ_MOVE:
    case OBJ_MOVEGHOST: {
      const POINT m = *OogsAs<const POINT>(p1);
      r->x = Int16Add(r->x, m.x);
      r->y = Int16Add(r->y, m.y);
      return 1;
    }
    case OBJ_STRETCH:
    case OBJ_TRANSFORM: {
      POINT three[3];
      if (message == OBJ_STRETCH) {
        if (v->grabbedHandle < 1 || v->grabbedHandle > 8) return 1;
        POINT delta = *OogsAs<const POINT>(p1);
        RECT box;
        OogsCalcBox(o, &box);
        OogsStretchAnchor(v->grabbedHandle, &box, &delta, &three[0], &three[1], &three[2]);
      } else {
        std::memcpy(three, OogsAs<const POINT>(p1), sizeof three);
      }
      const POINT corners[2] = {{r->x, r->y}, {Int16Add(r->x, r->cx), Int16Add(r->y, r->cy)}};
      POINT mapped[2];
      OogsScalePoints(corners, 2, mapped, three[0], three[1], three[2]);
      // A stretch that would flip the picture or leave it without width or height is dropped, and
      // the placement stays as it was.
      if (mapped[0].x < mapped[1].x && mapped[1].y < mapped[0].y) PlaceBetween(r, mapped[0], mapped[1]);
      return 1;
    }
    case OBJ_STRETCHGHOST: {
      const RECT* ref = OogsAs<const RECT>(p1);
      POINT delta = *OogsAs<const POINT>(p2);
      if (v->grabbedHandle < 1 || v->grabbedHandle > 8) return 1;
      POINT a, oc, nc;
      OogsStretchAnchor(v->grabbedHandle, ref, &delta, &a, &oc, &nc);
      // Only the anchor is kept from OogsStretchAnchor; the scale comes from the point where the
      // drag began and that point moved by delta. The corners come from ref, so repeated messages
      // do not add up.
      oc = v->start;
      nc = POINT{Int16Add(v->start.x, delta.x), Int16Add(v->start.y, delta.y)};
      const POINT corners[2] = {{ref->left, ref->top}, {ref->right, ref->bottom}};
      POINT mapped[2];
      OogsScalePoints(corners, 2, mapped, a, oc, nc);
      PlaceBetween(r, mapped[0], mapped[1]);
      return 1;
    }
    case OBJ_COPY: return OogsPtr(Copy(c, o));
    case OBJ_GETATTR: return GetAttr(o, static_cast<uint16_t>(p1), p2);
    case OBJ_SETATTR: return SetAttr(c, o, static_cast<uint16_t>(p1), p2);
    case OBJ_GETSTYLE: StyleOf(r, OogsAs<ImageStyle>(p1)); return 1;
    case OBJ_SETSTYLE:
      SetStyle(r, OogsAs<const ImageStyle>(p1));
      return 1;
    case OBJ_GETPOINTS: {
      // Two points as 16.16 values with the integer in the high word.
      auto* out = OogsAs<int32_t>(p2);
      // Multiplied rather than shifted, which is also right for negative coordinates: -3 becomes
      // -196608.
      out[0] = int32_t{r->x} * 65536;
      out[1] = int32_t{Int16Add(r->y, r->cy)} * 65536;
      out[2] = int32_t{Int16Add(r->x, r->cx)} * 65536;
      out[3] = int32_t{r->y} * 65536;
      return 1;
    }
    case OBJ_SETPOINTS: {
      const auto* in = OogsAs<const int32_t>(p2);
      // The shift drops the fraction downward, so -2.5 is read as -3.
      const int16_t left = static_cast<int16_t>(in[0] >> 16), bottom = static_cast<int16_t>(in[1] >> 16);
      const int16_t right = static_cast<int16_t>(in[2] >> 16), top = static_cast<int16_t>(in[3] >> 16);
      r->x = left;
      r->y = top;
      r->cx = Int16Sub(right, left);
      r->cy = Int16Sub(bottom, top);
      return 1;
    }
    case OBJ_GETSHAPE: GetShape(c, r, OogsAs<ImageShape>(p1)); return 1;
    case OBJ_SETSHAPE: SetShape(c, r, OogsAs<ImageShape>(p1)); return 1;
    case OBJ_ALIGN: return Align(r, static_cast<uint8_t>(p1), OogsAs<const RECT>(p2));
    case OBJ_SAVEDSIZE: {
      if (!r->embedded) return IMAGE_SAVED_FILE;
      const uint16_t bits = ImageBitCount(r);
      // Must match what SaveData writes: a 4-bit picture adds 48 bytes of palette, a 24-bit one
      // none.
      return IMAGE_SAVED_EMBEDDED + (bits == 24 ? 0 : 3 * (1 << bits));
    }
    case OBJ_SAVE: return SaveData(c, o, OogsAs<uint8_t>(p1));
    case OBJ_FLIP:
      // An exclusive or, so a second flip along the same axis undoes the first. A zero p2 toggles
      // the top-bottom bit, any other value the left-right one.
      r->mirror = static_cast<int16_t>(r->mirror ^ (p2 == 0 ? 2 : 1));
      return 1;
    case OBJ_ROTATE: Rotate(r, *OogsAs<const POINT>(p1), *OogsAs<const double>(p2)); return 1;
    case OBJ_ROTATEGHOST: r->rotation = static_cast<int16_t>(*OogsAs<const double>(p2) * kDegrees); return 1;
    default: return OogsDefaultClassProc(message, c, o, p1, p2);
  }
}
