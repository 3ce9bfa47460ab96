// The native record container: a record file that begins with a 64-byte header
// record and holds logical records of up to 32768 bytes, each stored as one or
// more physical records of at most 2044 bytes. Presentations, Looksheet sets,
// palettes, symbol libraries and older presentations all use it.
#pragma once

#include <cstdint>

#include "files/iofile.h"

struct PresDocFile;

// Record tags of the native file.
enum OspTag : uint16_t {
  OSP_TAG_PRESINFO = 2,
  OSP_TAG_PAGE = 3,
  OSP_TAG_MASTER = 4,
  OSP_TAG_CHART_HEADER = 5,
  OSP_TAG_PALETTE = 6,
  OSP_TAG_PROPERTY = 7,
  OSP_TAG_SYMBOL_THUMB = 8,
  OSP_TAG_SYMBOL_HEADER = 9,
  OSP_TAG_CHART_END = 10,
  OSP_TAG_GROUP_END = 12,
  OSP_TAG_ATTRIBUTES = 13,
  OSP_TAG_DOC_END = 14,
  OSP_TAG_EMPTY = 19,
  OSP_TAG_PRINTER = 23,
  OSP_TAG_CHART_CHUNK = 24,
  OSP_TAG_CHART_STRING = 25,
  OSP_TAG_PIXELS = 26,
  OSP_TAG_PIXELS_END = 27,
  OSP_TAG_TEXT_ATTR_COUNT = 29,
  OSP_TAG_TEXT_ATTR = 30,
  OSP_TAG_ATTR_FACE = 31,
  OSP_TAG_PAGE_IMAGES = 32,
  OSP_TAG_MASTER_IMAGES = 33,
  OSP_TAG_PAGE_IMAGE = 34,
  OSP_TAG_MASTER_IMAGE = 35,
  OSP_TAG_METAFILE = 36,
  OSP_TAG_METAFILE_BITS = 37,
  OSP_TAG_METAFILE_END = 38,
  OSP_TAG_FORMAT9 = 39,
  OSP_TAG_OBJECT_BASE = 50,  // object records: 50 + the object type
  OSP_TAG_GROUP_BEGIN = 59,
  OSP_TAG_HEADER = 256,
  OSP_TAG_CHART_SET_HEADER = 501,
  OSP_TAG_CHART_SET = 502,
  OSP_TAG_CHART_SET_END = 503,
};

inline constexpr uint16_t OSP_MAX_LOGICAL = 32768;
inline constexpr uint16_t OSP_CONTINUED = 0x8000;  // a physical record that more of its logical record follows
inline constexpr int OSP_HEADER_SIZE = 64;
inline constexpr int OSP_PRESINFO_SIZE = 621;
inline constexpr uint32_t OSP_VERSION_9 = 0x00090001;  // major 9, minor 1
inline constexpr uint32_t OSP_VERSION_8 = 0x00080000;
inline constexpr uint32_t OSP_SAVE_OLD_FORMAT = 0x100;  // save flag: write the version-8 format

inline constexpr uint16_t ERR_OSP_CORRUPT = 9333;      // "Corrupted Osprel File."
inline constexpr uint16_t ERR_OSP_TOO_LARGE = 9373;    // "Object is too large to save in file."
inline constexpr uint16_t ERR_OSP_NOT_NATIVE = 9302;   // "File %s is not a valid Vexamo file."
inline constexpr uint16_t ERR_OSP_VERSION = 9336;      // "File version not supported. ..."
inline constexpr uint16_t ERR_OSP_BAD_HEADER = 9576;   // "Invalid header"
inline constexpr uint16_t ERR_OSP_IS_DIRECTORY = 9335; // "DrwWriteFilename() File %s is Directory!"

// Writes one logical record; lengths above 32768 are refused with 9373 (result -1).
uint32_t OspIOWriteRec(IOFile* file, uint16_t tag, uint16_t length, const void* data);
// Reads one logical record into a buffer of at least 32768 bytes.
uint32_t OspIOReadRec(IOFile* file, uint16_t* tag, uint16_t* length, void* buffer);
// Reads the binding's header and checks that it is a native file of version 8
// or 9: 0 with the version, or the error pushed (9302 with the path, 9336).
uint32_t OspCheckHeader(PresDocFile* binding, const char* path, uint32_t* version);
// Opens a native file for reading through a new binding and checks its header.
uint32_t OspIOOpenFile(const char* path, PresDocFile** binding, uint32_t* version, uint16_t readOnly);
// Writes the header record (and, for version 9, the format-9 marker) for a binding.
uint32_t DrwWriteHeader(const PresDocFile* binding, IOFile* file, uint32_t saveFlags);

// The header record's fields: the binding's part (bytes 0-13 and 48-59) and the check.
void ToolInitHeader(uint8_t* header, const PresDocFile* binding);
int ToolIsHeader(const uint8_t* header, uint16_t tag, uint16_t length);
uint32_t ToolReadHeader(PresDocFile* binding, uint8_t* header);

// Copies record 2 from the file into a 621-byte record, filling what older and
// shorter forms lack; 1 when the record held at least the expected length.
int DrwReadPresInfo(uint8_t* info, uint16_t length, const uint8_t* data, uint32_t version);

// Little-endian fields of records.
inline uint16_t OspGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t OspGet32(const uint8_t* p) { return OspGet16(p) | static_cast<uint32_t>(OspGet16(p + 2)) << 16; }
inline void OspPut16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void OspPut32(uint8_t* p, uint32_t v) {
  OspPut16(p, static_cast<uint16_t>(v));
  OspPut16(p + 2, static_cast<uint16_t>(v >> 16));
}
