// The image object (type 17): a picture of the image table placed on a page,
// imported from a picture file or the clipboard, moved, stretched, turned by
// quarter turns, mirrored, cropped and toned; saved with its style, shape and,
// for clipboard pictures, its pixels.
#pragma once

#include <cstdint>

#include "graphics/image.h"
#include "graphics/oogs.h"

// The style block (OBJ_GETSTYLE, OBJ_SETSTYLE and the head of the saved data), 268 bytes.
inline constexpr int IMAGE_STYLE_SIZE = 268;
struct ImageStyle {
  uint8_t kind;     // 0 or 1 a picture file, 2 a clipboard bitmap, 3 a clipboard DIB; saved: 0 or 2
  int16_t handle;   // clipboard handle of kinds 2 and 3; -1 for saved pixels that follow
  char path[IMAGE_PATH_SIZE];  // "CLIPBOARD" for clipboard and embedded pictures
  int16_t contrast;    // -5..5
  int16_t sharpness;   // -5..5
  int16_t brightness;  // -5..5
  int16_t rop;         // 0 normal, 1 transparent, 2 inverted, 3 transparent and inverted
  int16_t missing;
};

// The shape block (OBJ_GETSHAPE, OBJ_SETSHAPE), 48 bytes: the crop in device units
// of the displayed picture and the placement.
inline constexpr int IMAGE_SHAPE_SIZE = 48;
struct ImageShape {
  int32_t cropLeft, cropBottom, cropRight, cropTop;
  int32_t left, top, right, bottom;  // top = y + cy, bottom = y
  int32_t deviceWidth, deviceHeight;
  int16_t angle;     // 0, 90, 180 or 270
  int16_t mirrorLR;  // 1 when mirrored left-right
  int16_t mirrorTB;  // 2 when mirrored top-bottom
};

inline constexpr uint16_t IMAGE_SAVED_FILE = 346;
inline constexpr uint16_t IMAGE_SAVED_EMBEDDED = 360;

// Attribute keys of the image class.
enum : uint16_t {
  IMAGE_ATTR_PATH = 70,
  IMAGE_ATTR_CONTRAST = 71,
  IMAGE_ATTR_SHARPNESS = 72,
  IMAGE_ATTR_BRIGHTNESS = 76,
  IMAGE_ATTR_TRANSPARENT = 95,
  IMAGE_ATTR_INVERTED = 96,
};

// The class procedure (registered by GfxStartup).
OogsLong ImageObjClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1, OogsLong p2);

// placement: left, top, right, bottom in logical units; extra: an angle at its
// offset 42 and, for saved pixels, the core header and triples at its offset 78.
OogsObject* ImageImport(OogsContext* context, const RECT* placement, const ImageStyle* style, const uint8_t* extra);
int16_t ImageObjSlot(const OogsObject* object);

// Pixel records of an embedded picture: its stored rows, bottom row first.
void ImageObjGetDims(OogsContext* context, OogsObject* object, uint32_t* stride, uint32_t* height);
int ImageObjReadBits(OogsContext* context, OogsObject* object, uint32_t offset, uint32_t count, uint8_t* buffer);
int ImageObjWriteBits(OogsObject* object, uint32_t offset, uint32_t count, const uint8_t* buffer);
uint32_t ImageObjGetFlag(OogsContext* context, OogsObject* object);

// The style and shape blocks in their stored byte form.
void ImageStyleToBytes(const ImageStyle& style, uint8_t* out);
void ImageStyleFromBytes(const uint8_t* in, ImageStyle* style);
void ImageShapeToBytes(const ImageShape& shape, uint8_t* out);
void ImageShapeFromBytes(const uint8_t* in, ImageShape* shape);

// Crop Bitmap: 1 when the crop changed.
int ImageCropDialog(OogsObject* object);
