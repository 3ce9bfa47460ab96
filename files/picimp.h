// PIC graph files (the spreadsheet's chart pictures: strokes, filled polygons and
// texts) brought onto the current page as one group of editable objects, with the
// shapes the strokes stand for rebuilt: rectangles, pie wedges, joined lines.
#pragma once

#include <cstddef>
#include <cstdint>

struct PresInst;
struct IOFile;

inline constexpr uint16_t ERR_PIC_OPEN = 9340;     // "Can't open file %s."
inline constexpr uint16_t ERR_PIC_MEMORY = 9367;   // "Insufficient memory."
inline constexpr uint16_t ERR_PIC_SHORT = 9420;    // "Found end of PIC file too soon."
inline constexpr uint16_t ERR_PIC_UNKNOWN = 9421;  // "Found unknown data in PIC file."

inline constexpr size_t PIC_HEADER_SIZE = 17;

// 1 when the bytes begin with the 17-byte PIC header.
uint16_t PicIsPicture(const uint8_t* bytes, size_t size);
uint16_t PicProbe(IOFile* file);
// Imports the file; 1 on success, 0 after the error was pushed (the page is then
// as it was). Raw 1 takes every stroke as it stands.
uint16_t PicImport(PresInst* pres, const char* path, uint16_t raw);
// The opcode walk over bytes already read (from the header on): the result code
// (0, 9367, 9420 or 9421), with the objects made left in a selected group on
// success and removed on failure.
uint16_t PicReadBytes(PresInst* pres, const uint8_t* bytes, size_t size, uint16_t raw);
