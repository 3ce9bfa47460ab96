// Computer Graphics Metafiles in the binary encoding (version 1 elements): the
// reader that turns a file's primitives into drawing objects on the current page,
// the writer that exports a page, and the font table both share so that a file
// written here reads back with its faces.
#pragma once

#include <cstddef>
#include <cstdint>

struct PresInst;
struct IOFile;

inline constexpr int CGM_FONT_MAX = 49;
inline constexpr int CGM_FONT_NAME = 32;

// Messages of the reader and writer.
inline constexpr uint16_t ERR_CGM_OPEN = 9340;     // "Can't open file %s."
inline constexpr uint16_t ERR_CGM_MEMORY = 9367;   // "Insufficient memory."
inline constexpr uint16_t ERR_CGM_FORMAT = 9436;   // "File %s is not a metafile this program can read."

// Results of a walk over the element stream.
inline constexpr int16_t CGM_DONE = 0;
inline constexpr int16_t CGM_NOT_METAFILE = -2;
inline constexpr int16_t CGM_UNSUPPORTED = -3;
inline constexpr int16_t CGM_NO_FILE = -4;
inline constexpr int16_t CGM_TRUNCATED = -5;
inline constexpr int16_t CGM_NO_MEMORY = -6;

// 1 when the file begins with BEGIN METAFILE.
uint16_t CGMIsMetafile(IOFile* file);
// Imports the file into the current page's object context. 1 when objects came
// in or the file was read to its end; 0 after a message when nothing was imported.
uint16_t CGMImport(PresInst* pres, const char* path);
// The walk over bytes already in memory, with the import's start state: what
// CGMImport runs after reading the file. Answers the walk's result; `made` (when
// given) counts the objects made.
int16_t CgmReadBytes(PresInst* pres, const uint8_t* bytes, size_t size, int* made);

// Writes the current page (with its masters behind it) as a metafile. 1 done; 0
// after a message when the file cannot be created or a write failed (the partial
// file is removed).
uint16_t CGMExport(PresInst* pres, const char* path);

// The font table: "Helv", "Tms Rmn", "Courier", then (unless optimizeForShow) the
// faces of the presentation's font context, numbered from 1 as the file's font
// indexes are.
void CgmFontListInit(PresInst* pres, uint16_t optimizeForShow);
void CgmFontAdd(const char* name);
uint16_t CgmFontFind(const char* name);
uint16_t CgmFontCount();
const char* CgmFontName(uint16_t number);  // 1-based; null outside the table
