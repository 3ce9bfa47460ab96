// Metafiles: recording GDI calls as standard metafile records, and playing them back.
#pragma once

#include "win/types.h"

struct METAFILEPICT {
  int16_t mm;
  int16_t xExt;
  int16_t yExt;
  HMETAFILE hMF;
};

// A record as stored: size in words (including these three words), function, parameters.
#pragma pack(push, 2)
struct METARECORD {
  DWORD rdSize;
  WORD rdFunction;
  WORD rdParm[1];
};
struct METAHEADER {
  WORD mtType;
  WORD mtHeaderSize;
  WORD mtVersion;
  DWORD mtSize;
  WORD mtNoObjects;
  DWORD mtMaxRecord;
  WORD mtNoParameters;
};
#pragma pack(pop)
static_assert(sizeof(METAHEADER) == 18);

// The object table of one play: the handles created by its records, by slot.
struct HANDLETABLE {
  HGDIOBJ objectHandle[1];
};

using LPMETARECORD = METARECORD*;
using LPHANDLETABLE = HANDLETABLE*;
using MFENUMPROC = int (*)(HDC, HANDLETABLE*, METARECORD*, int objects, LPARAM data);

// Record functions of the standard format.
#define META_SETBKCOLOR 0x0201
#define META_SETBKMODE 0x0102
#define META_SETMAPMODE 0x0103
#define META_SETROP2 0x0104
#define META_SETRELABS 0x0105
#define META_SETPOLYFILLMODE 0x0106
#define META_SETSTRETCHBLTMODE 0x0107
#define META_SETTEXTCHAREXTRA 0x0108
#define META_SETTEXTCOLOR 0x0209
#define META_SETTEXTJUSTIFICATION 0x020A
#define META_SETWINDOWORG 0x020B
#define META_SETWINDOWEXT 0x020C
#define META_SETVIEWPORTORG 0x020D
#define META_SETVIEWPORTEXT 0x020E
#define META_OFFSETWINDOWORG 0x020F
#define META_SCALEWINDOWEXT 0x0410
#define META_OFFSETVIEWPORTORG 0x0211
#define META_SCALEVIEWPORTEXT 0x0412
#define META_LINETO 0x0213
#define META_MOVETO 0x0214
#define META_EXCLUDECLIPRECT 0x0415
#define META_INTERSECTCLIPRECT 0x0416
#define META_ARC 0x0817
#define META_ELLIPSE 0x0418
#define META_FLOODFILL 0x0419
#define META_PIE 0x081A
#define META_RECTANGLE 0x041B
#define META_ROUNDRECT 0x061C
#define META_PATBLT 0x061D
#define META_SAVEDC 0x001E
#define META_SETPIXEL 0x041F
#define META_OFFSETCLIPRGN 0x0220
#define META_TEXTOUT 0x0521
#define META_BITBLT 0x0922
#define META_STRETCHBLT 0x0B23
#define META_POLYGON 0x0324
#define META_POLYLINE 0x0325
#define META_ESCAPE 0x0626
#define META_RESTOREDC 0x0127
#define META_FILLREGION 0x0228
#define META_FRAMEREGION 0x0429
#define META_INVERTREGION 0x012A
#define META_PAINTREGION 0x012B
#define META_SELECTCLIPREGION 0x012C
#define META_SELECTOBJECT 0x012D
#define META_SETTEXTALIGN 0x012E
#define META_DRAWTEXT 0x062F
#define META_CHORD 0x0830
#define META_SETMAPPERFLAGS 0x0231
#define META_EXTTEXTOUT 0x0A32
#define META_SETDIBTODEV 0x0D33
#define META_SELECTPALETTE 0x0234
#define META_REALIZEPALETTE 0x0035
#define META_ANIMATEPALETTE 0x0436
#define META_SETPALENTRIES 0x0037
#define META_POLYPOLYGON 0x0538
#define META_RESIZEPALETTE 0x0139
#define META_DIBBITBLT 0x0940
#define META_DIBSTRETCHBLT 0x0B41
#define META_DIBCREATEPATTERNBRUSH 0x0142
#define META_STRETCHDIB 0x0F43
#define META_DELETEOBJECT 0x01F0
#define META_CREATEPALETTE 0x00F7
#define META_CREATEBRUSH 0x00F8
#define META_CREATEPATTERNBRUSH 0x01F9
#define META_CREATEPENINDIRECT 0x02FA
#define META_CREATEFONTINDIRECT 0x02FB
#define META_CREATEBRUSHINDIRECT 0x02FC
#define META_CREATEBITMAPINDIRECT 0x02FD
#define META_CREATEBITMAP 0x06FE
#define META_CREATEREGION 0x06FF

// The key of the 22-byte placeable header that files carry before the standard header.
#define PLACEABLE_METAFILE_KEY 0x9AC6CDD7u

// A null name records into memory; a name records into that (DOS-path) file.
HDC CreateMetaFile(LPCSTR file);
HMETAFILE CloseMetaFile(HDC dc);
// Opens a disk metafile (with or without a placeable header) as a memory metafile.
HMETAFILE GetMetaFile(LPCSTR file);
// A copy: into memory for a null name, else into that file (answering a handle to it).
HMETAFILE CopyMetaFile(HMETAFILE mf, LPCSTR file);
BOOL DeleteMetaFile(HMETAFILE mf);
BOOL PlayMetaFile(HDC dc, HMETAFILE mf);
BOOL EnumMetaFile(HDC dc, HMETAFILE mf, MFENUMPROC proc, LPARAM data);
void PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* record, UINT objects);
// The bits of a memory metafile as a global block; the metafile handle stops being valid.
HGLOBAL GetMetaFileBits(HMETAFILE mf);
// A metafile made from a global block of bits (the block becomes the metafile's); 0 when the bits are bad.
HMETAFILE SetMetaFileBits(HGLOBAL bits);
