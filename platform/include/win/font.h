// Fonts and text of the graphics device interface: logical fonts, the installed
// faces behind the period's face names, metrics, measuring, kerning and text output.
// Strings are ANSI bytes; they become Unicode only when a glyph is looked up.
#pragma once

#include "win/types.h"

// ---- Records ---------------------------------------------------------------

#define LF_FACESIZE 32

struct LOGFONT {
  int16_t lfHeight;       // < 0 character height, > 0 cell height, 0 the default size (logical units)
  int16_t lfWidth;        // average character width; 0 keeps the face's aspect
  int16_t lfEscapement;   // tenths of a degree, counter-clockwise
  int16_t lfOrientation;
  int16_t lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONT) == 50);  // the layout metafile font records carry

struct TEXTMETRIC {
  int16_t tmHeight;
  int16_t tmAscent;
  int16_t tmDescent;
  int16_t tmInternalLeading;
  int16_t tmExternalLeading;
  int16_t tmAveCharWidth;
  int16_t tmMaxCharWidth;
  int16_t tmWeight;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmPitchAndFamily;  // bit 0 set: variable pitch; high nibble the family
  BYTE tmCharSet;
  int16_t tmOverhang;
  int16_t tmDigitizedAspectX;
  int16_t tmDigitizedAspectY;
};

// What EnumFontFamilies reports; EnumFonts passes the same record.
struct NEWTEXTMETRIC : TEXTMETRIC {
  DWORD ntmFlags;      // NTM_ bits
  UINT ntmSizeEM;      // em height of the face's design
  UINT ntmCellHeight;  // cell height in design units
  UINT ntmAvgWidth;    // average width in design units
};

struct KERNINGPAIR {
  WORD wFirst;
  WORD wSecond;
  int iKernAmount;  // logical units
};

using LPLOGFONT = LOGFONT*;
using LPTEXTMETRIC = TEXTMETRIC*;
using LPNEWTEXTMETRIC = NEWTEXTMETRIC*;

// Enumeration callback: logical font, its metrics, font type, caller's data. 0 stops.
using FONTENUMPROC = int (*)(const LOGFONT* lf, const TEXTMETRIC* tm, int fontType, LPARAM data);

// ---- Constants -------------------------------------------------------------

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OEM_CHARSET 255

#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2

#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// TEXTMETRIC pitch bits (bit 0 means variable pitch, as the period encoded it).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_DEVICE 0x08

// Font types in enumeration.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002

#define NTM_REGULAR 0x00000040L
#define NTM_BOLD 0x00000020L
#define NTM_ITALIC 0x00000001L

// Text alignment
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

// ExtTextOut options
#define ETO_GRAYED 1
#define ETO_OPAQUE 2
#define ETO_CLIPPED 4

// DrawText formats (the high byte is the tab size with DT_TABSTOP)
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_TABSTOP 0x0080
#define DT_NOCLIP 0x0100
#define DT_EXTERNALLEADING 0x0200
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

// Font escapes (Escape on any DC)
#define GETEXTENDEDTEXTMETRICS 256
#define GETEXTENTTABLE 257
#define GETPAIRKERNTABLE 258
#define GETTRACKKERNTABLE 259

// The extended text metrics the kerning escapes report: 26 signed 16-bit words.
struct EXTTEXTMETRIC {
  int16_t etmSize;
  int16_t etmPointSize;  // twentieths of a point
  int16_t etmOrientation;
  int16_t etmMasterHeight;
  int16_t etmMinScale;
  int16_t etmMaxScale;
  int16_t etmMasterUnits;
  int16_t etmCapHeight;
  int16_t etmXHeight;
  int16_t etmLowerCaseAscent;
  int16_t etmLowerCaseDescent;
  int16_t etmSlant;
  int16_t etmSuperScript;
  int16_t etmSubScript;
  int16_t etmSuperScriptSize;
  int16_t etmSubScriptSize;
  int16_t etmUnderlineOffset;
  int16_t etmUnderlineWidth;
  int16_t etmDoubleUpperUnderlineOffset;
  int16_t etmDoubleLowerUnderlineOffset;
  int16_t etmDoubleUpperUnderlineWidth;
  int16_t etmDoubleLowerUnderlineWidth;
  int16_t etmStrikeOutOffset;
  int16_t etmStrikeOutWidth;
  WORD etmKernPairs;
  WORD etmKernTracks;
};
static_assert(sizeof(EXTTEXTMETRIC) == 52);

// One pair of GETPAIRKERNTABLE, as drivers deliver it: 4 bytes.
#pragma pack(push, 1)
struct KERNPAIR {
  BYTE first;
  BYTE second;
  int16_t amount;  // device units
};
#pragma pack(pop)
static_assert(sizeof(KERNPAIR) == 4);

// ---- Logical fonts -----------------------------------------------------------
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                 BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                 BYTE quality, BYTE pitchAndFamily, LPCSTR face);
HFONT CreateFontIndirect(const LOGFONT* lf);

// Calls proc once per face (face null) or once per style of the named face.
int EnumFonts(HDC dc, LPCSTR face, FONTENUMPROC proc, LPARAM data);
// The same by family; the metrics passed are a NEWTEXTMETRIC.
int EnumFontFamilies(HDC dc, LPCSTR family, FONTENUMPROC proc, LPARAM data);

// ---- Metrics and measuring (logical units of the DC) ---------------------------
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm);
int GetTextFace(HDC dc, int count, LPSTR face);
DWORD GetTextExtent(HDC dc, LPCSTR text, int count);  // cx low word, cy high word
BOOL GetCharWidth(HDC dc, UINT first, UINT last, int* widths);
// Kerning pairs of the selected font, sorted by first + 256 x second. With pairs null,
// the number the font has.
int GetKerningPairs(HDC dc, int count, KERNINGPAIR* pairs);
DWORD GetTabbedTextExtent(HDC dc, LPCSTR text, int count, int tabs, const int* tabStops);

// ---- Text attributes -------------------------------------------------------------
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);
int SetTextJustification(HDC dc, int breakExtra, int breakCount);

// ---- Output --------------------------------------------------------------------------
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count, const int* dx);
LONG TabbedTextOut(HDC dc, int x, int y, LPCSTR text, int count, int tabs, const int* tabStops, int tabOrigin);
// Returns the height of the text drawn (logical units), 0 on failure.
int DrawText(HDC dc, LPCSTR text, int count, RECT* rc, UINT format);
