// Byte layout of the resource blob that tools/rc writes and the layer reads.
// Standard library only: the compiler includes this header too, so both sides
// share one definition. Every number is little-endian.
//
// Blob:
//   0  "TAVRES01"                      magic
//   8  u32 entry count
//  12  u32 name pool offset, 16 u32 name pool size
//  20  entries, 16 bytes each: u32 type, u32 name, u32 data offset, u32 data size
//  ... name pool (NUL-terminated upper-case names), data
// A type or name below 0x10000 is a number; otherwise it is kNameFlag | the
// offset of the name in the pool.
//
// The binary forms of the resources inside it are those of the period:
//  menu        u16 version 0, u16 header size 0, then items: u16 flags,
//              u16 id (not for a popup), NUL-terminated text; a popup's items
//              follow it; MF_END marks the last item of each level.
//  accelerator 5-byte entries: u8 flags, u16 key, u16 command; 0x80 on the last.
//  dialog      u32 style, u8 item count, i16 x, y, cx, cy, menu, class, caption
//              (each a string, or 0xFF + u16 number for menu/class), with
//              DS_SETFONT u16 point size + face; then per item i16 x, y, cx, cy,
//              u16 id, u32 style, class (one byte 0x80-0x85 or a string), text,
//              u8 count of extra bytes + the bytes.
//  string      block (n / 16) + 1 holds strings 16 * (block - 1) ... + 15, each
//              a length byte followed by that many characters.
//  bitmap      BITMAPINFOHEADER, colour table, bottom-up rows padded to 4 bytes.
//  cursor      u16 hot x, u16 hot y, then an icon image.
//  icon        BITMAPINFOHEADER with twice the height, colour table, XOR rows,
//              then the AND mask rows (1 bit per pixel).
//  group       u16 0, u16 type (1 icon, 2 cursor), u16 count, then 14-byte
//              entries; an icon entry is u8 width, u8 height, u8 colours, u8 0,
//              u16 planes, u16 bits, u32 bytes, u16 image id; a cursor entry is
//              u16 width, u16 height (doubled), u16 planes, u16 bits, u32 bytes,
//              u16 image id.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::res {

inline constexpr char kBlobMagic[8] = {'T', 'A', 'V', 'R', 'E', 'S', '0', '1'};
inline constexpr size_t kBlobHeaderSize = 20;
inline constexpr size_t kBlobEntrySize = 16;
inline constexpr uint32_t kNameFlag = 0x80000000u;

// Every program and library with resources exports this function; it returns
// the blob and stores its size.
inline constexpr const char* kBlobSymbol = "TavResourceBlob";
using BlobFunction = const unsigned char* (*)(size_t* size);

// Resource types.
inline constexpr uint16_t kTypeCursor = 1;
inline constexpr uint16_t kTypeBitmap = 2;
inline constexpr uint16_t kTypeIcon = 3;
inline constexpr uint16_t kTypeMenu = 4;
inline constexpr uint16_t kTypeDialog = 5;
inline constexpr uint16_t kTypeString = 6;
inline constexpr uint16_t kTypeAccelerator = 9;
inline constexpr uint16_t kTypeRcData = 10;
inline constexpr uint16_t kTypeGroupCursor = 12;
inline constexpr uint16_t kTypeGroupIcon = 14;

// Menu item flags as stored.
inline constexpr uint16_t kMenuGrayed = 0x0001;
inline constexpr uint16_t kMenuDisabled = 0x0002;
inline constexpr uint16_t kMenuChecked = 0x0008;
inline constexpr uint16_t kMenuPopup = 0x0010;
inline constexpr uint16_t kMenuBarBreak = 0x0020;
inline constexpr uint16_t kMenuBreak = 0x0040;
inline constexpr uint16_t kMenuEnd = 0x0080;
inline constexpr uint16_t kMenuSeparator = 0x0800;
inline constexpr uint16_t kMenuHelp = 0x4000;
// Popups nest at most this deep below the bar (or the top popup) of a menu.
inline constexpr int kMaxMenuDepth = 16;

// Accelerator flags as stored.
inline constexpr uint8_t kAccelVirtKey = 0x01;
inline constexpr uint8_t kAccelNoInvert = 0x02;
inline constexpr uint8_t kAccelShift = 0x04;
inline constexpr uint8_t kAccelControl = 0x08;
inline constexpr uint8_t kAccelAlt = 0x10;
inline constexpr uint8_t kAccelLast = 0x80;

// Dialog style bit that says a font follows the caption.
inline constexpr uint32_t kDialogSetFont = 0x00000040u;
// Predefined control classes stored as one byte.
inline constexpr uint8_t kClassButton = 0x80;
inline constexpr uint8_t kClassEdit = 0x81;
inline constexpr uint8_t kClassStatic = 0x82;
inline constexpr uint8_t kClassListBox = 0x83;
inline constexpr uint8_t kClassScrollBar = 0x84;
inline constexpr uint8_t kClassComboBox = 0x85;

// Longest text of a string-table entry, menu item, caption or control (the
// string table stores the length in one byte).
inline constexpr size_t kMaxText = 255;

inline constexpr size_t kBitmapInfoHeaderSize = 40;

}  // namespace plat::res
