// A page rendered into a Windows metafile held in memory: for File Export as a
// placeable metafile file, and as a metafile picture for the clipboard and links.
#pragma once

#include <cstdint>

#include "pres/pres.h"
#include "win/windows.h"

struct GPage;

inline constexpr uint16_t ERR_METAFILE_CREATE = 9364;   // "Cannot create a metafile."
inline constexpr uint32_t METAFILE_MAX_BITS = 65472;     // the largest metafile a block may hold
inline constexpr uint32_t PLACEABLE_HEADER_SIZE = 22;

// 1 while a page is being rendered into a metafile: embedded metafile objects
// draw nothing meanwhile.
int16_t PageRenderingMetafile();

// The page's objects in a memory metafile whose window is the rectangle (page
// units, y up: left, top, right, bottom); 0 (9364 pushed) on failure.
HMETAFILE PageRenderMetafile(PresInst* pres, GPage* page, const RECT* rect);
// A metafile picture block (CF_METAFILEPICT) of the page's area as a global
// handle, shareable between programs with `shared`; 0 on failure.
HGLOBAL PageMetafilePict(PresInst* pres, GPage* page, const RECT* rect, uint16_t shared);
// The 22-byte placeable header for a frame in page units (y up) at so many units per inch.
void PageMetafileHeader(const RECT& frame, uint16_t unitsPerInch, uint8_t out[PLACEABLE_HEADER_SIZE]);
// Writes the current page as a placeable metafile file; 0 on failure, else the
// result of closing the file (0 when it was written whole).
uint32_t WmfExportPage(PresInst* pres, const char* path);
