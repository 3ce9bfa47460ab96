// Graphics device interface of the layer: device contexts, mapping, pens, brushes,
// regions, palettes, drawing, raster operations, bitmaps and DIBs.
// Coordinates in the interface are 16-bit as in the period; the layer computes wide.
#pragma once

#include "win/types.h"

// ---- Records ---------------------------------------------------------------

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width; y is unused
  COLORREF lopnColor;
};

struct LOGBRUSH {
  UINT lbStyle;
  // For BS_DIBPATTERN this is no colour: its low word holds DIB_RGB_COLORS or DIB_PAL_COLORS.
  COLORREF lbColor;
  intptr_t lbHatch;  // hatch style, or the bitmap/DIB handle of a pattern brush
};

struct BITMAP {
  int16_t bmType;
  int16_t bmWidth;
  int16_t bmHeight;
  // Rows of a bitmap are padded to 2 bytes, those of a DIB to 4. A monochrome row 33 pixels wide
  // takes 6 bytes here and 8 in a DIB, so rows cannot be copied across as one block.
  int16_t bmWidthBytes;
  BYTE bmPlanes;
  BYTE bmBitsPixel;
  void* bmBits;
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

// One entry is already counted in the size of the record: a palette of n entries needs
// sizeof(LOGPALETTE) + (n - 1) * 4 bytes, which is 8 + 1020 = 1028 for 256.
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];  // palNumEntries entries follow
};

// Blue comes first, the reverse of PALETTEENTRY, so converting between a DIB colour table and a
// palette goes field by field and not by copying memory.
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct RGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
};

// In memory these records are laid out as in files (packed, little-endian host).
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  // Packing to 2 puts bfSize at offset 2 directly after this word. With natural alignment it would
  // move to 4 and the record would grow from 14 to 16 bytes, misreading each field that follows.
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
  // Both header kinds begin with their own size, so a reader looks at this first: 12 means the
  // 16-bit BITMAPCOREHEADER with RGBTRIPLE colours, 40 this one with RGBQUAD colours.
  DWORD biSize;
  LONG biWidth;
  // A positive height means the rows are stored bottom-up: the first row in memory is the lowest
  // on the screen.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  // May be 0 for BI_RGB, where the size follows from the row length ((width * bits + 31) / 32) *
  // 4. At 24 bits, 101 pixels give 2455 / 32 = 76, so 304 bytes for 303 bytes of colour.
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // 0 stands for the full table of the depth, 256 entries at 8 bits; taking it as an empty table
  // would place the pixels of a packed DIB too early.
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct BITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
};

// Holds room for one colour; a 256-colour DIB needs 40 + 256 * 4 = 1064 bytes. With DIB_PAL_COLORS
// the table holds 16-bit palette indexes instead of RGBQUADs.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BITMAPCOREINFO {
  BITMAPCOREHEADER bmciHeader;
  RGBTRIPLE bmciColors[1];
};

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(RGBTRIPLE) == 3);

using LPLOGPEN = LOGPEN*;
using LPLOGBRUSH = LOGBRUSH*;
using LPBITMAP = BITMAP*;
using LPLOGPALETTE = LOGPALETTE*;
using LPBITMAPINFO = BITMAPINFO*;
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;
using LPPALETTEENTRY = PALETTEENTRY*;

// ---- Constants -------------------------------------------------------------

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16

// GetObject types
#define OBJ_PEN 1
#define OBJ_BRUSH 2

// Mapping modes
#define MM_TEXT 1
// In this mode and the others up to MM_TWIPS the units have a fixed physical size and y grows
// upwards, so what lies below the origin has negative y. In MM_TEXT y grows downwards in pixels.
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
// This mode and MM_ANISOTROPIC take their scale from the extents; the fixed modes ignore attempts
// to set them. Here the viewport extent is shrunk to keep both axes equal, so the window extent is
// set first.
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Pen styles
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6

// Brush styles and hatches
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Background, fill and stretch modes
#define TRANSPARENT 1
#define OPAQUE 2
// The same number as TRANSPARENT and BLACKONWHITE, so a mode handed to the wrong setter compiles
// and quietly selects something else.
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3

// Binary raster modes
#define R2_BLACK 1
// The value less 1 is a truth table whose bit number is pen * 2 + destination. R2_XORPEN is 7 - 1
// = 0110 in binary: set where exactly one of the two is set. R2_COPYPEN is 1100, which follows the
// pen alone.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Ternary raster operations
#define SRCCOPY 0x00CC0020L
// Bits 16-23 are the truth table, found by applying the operation to pattern 0xF0, source 0xCC and
// destination 0xAA. Here 0xCC | 0xAA = 0xEE; PATINVERT is 0xF0 ^ 0xAA = 0x5A. The table shows
// whether an operation needs a source at all.
#define SRCPAINT 0x00EE0086L
#define SRCAND 0x008800C6L
#define SRCINVERT 0x00660046L
#define SRCERASE 0x00440328L
#define NOTSRCCOPY 0x00330008L
#define NOTSRCERASE 0x001100A6L
#define MERGECOPY 0x00C000CAL
#define MERGEPAINT 0x00BB0226L
#define PATCOPY 0x00F00021L
#define PATPAINT 0x00FB0A09L
#define PATINVERT 0x005A0049L
#define DSTINVERT 0x00550009L
#define BLACKNESS 0x00000042L
#define WHITENESS 0x00FF0062L

// Region results and combine modes
#define ERROR 0
// An empty region is a successful result, so failure has to be tested against ERROR and not by
// comparing with NULLREGION.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
// Not symmetric: keeps the part of the first region outside the second, so swapping the sources
// changes the result. RGN_COPY uses the first source alone.
#define RGN_DIFF 4
#define RGN_COPY 5

// DIBs
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 4L

// Palette entry flags
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// GetDeviceCaps indexes
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
// Bits per pixel within one plane; the colour depth is this times PLANES. A device with 4 planes
// of 1 bit has 16 colours, which BITSPIXEL alone would not show.
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
// This index and the next two carry meaning when RASTERCAPS has RC_PALETTE set, so test that bit
// first.
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108

// TECHNOLOGY values
#define DT_PLOTTER 0
// These share the DT_ prefix with the DrawText formats of win/font.h but are unrelated: 1 is also
// DT_CENTER there.
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4
#define DT_METAFILE 5
#define DT_DISPFILE 6

// RASTERCAPS bits
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

// CLIPCAPS
#define CP_NONE 0
#define CP_RECTANGLE 1

// FloodFill
#define FLOODFILLBORDER 0
// Fills as long as the given colour is found, for an area of one colour; FLOODFILLBORDER fills
// until that colour is met, for an area of mixed colours inside one outline.
#define FLOODFILLSURFACE 1

// ---- Device contexts ---------------------------------------------------------

// CreateDC/CreateIC: "DISPLAY" gives the screen; other drivers go to the printer slot.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
// A new memory context holds a monochrome bitmap of one pixel; a bitmap of the wanted size has to
// be selected before drawing shows anything.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);
// A positive level names one SaveDC answer, -1 the latest save. Going back to level 1 after three
// saves also discards levels 2 and 3, so they cannot be restored afterwards.
BOOL RestoreDC(HDC dc, int saved);
int GetDeviceCaps(HDC dc, int index);
DWORD GetDCOrg(HDC dc);

// ---- Objects -------------------------------------------------------------------
HGDIOBJ GetStockObject(int index);
// Returns the object that was selected before. Keep it and select it back, since an object still
// selected in a context must not be deleted.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
int GetObject(HGDIOBJ obj, int size, void* out);
// Makes a palette map its colours afresh at its next RealizePalette, or a brush take up a changed
// SetBrushOrg when it is next selected.
BOOL UnrealizeObject(HGDIOBJ obj);

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateDIBPatternBrush(HGLOBAL packedDib, UINT usage);
// The same from a pointer to a packed DIB of the given size (the layer's own callers and metafile play).
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);

DWORD SetBrushOrg(HDC dc, int x, int y);  // previous origin packed (x low, y high)
DWORD GetBrushOrg(HDC dc);

// ---- Attributes --------------------------------------------------------------------
COLORREF SetTextColor(HDC dc, COLORREF c);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF c);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
COLORREF GetNearestColor(HDC dc, COLORREF c);

// ---- Mapping -----------------------------------------------------------------------
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
// The window origin is subtracted and the viewport origin added: device = (logical - windowOrg) *
// viewportExt / windowExt + viewportOrg. With origins 0 and 10 and extents 1000 and 500, logical
// 200 gives 110.
DWORD SetWindowOrg(HDC dc, int x, int y);
// Packed with x in the low word and y in the high. Each half is a signed 16-bit value: x 5, y -1
// comes as 0xFFFF0005, so a half needs a cast to int16_t before use.
DWORD GetWindowOrg(HDC dc);
DWORD SetWindowExt(HDC dc, int x, int y);
DWORD GetWindowExt(HDC dc);
DWORD SetViewportOrg(HDC dc, int x, int y);
DWORD GetViewportOrg(HDC dc);
DWORD SetViewportExt(HDC dc, int x, int y);
DWORD GetViewportExt(HDC dc);
DWORD OffsetWindowOrg(HDC dc, int x, int y);
DWORD OffsetViewportOrg(HDC dc, int x, int y);
// Each extent is multiplied by its numerator and then divided by its denominator, so a denominator
// of 0 is invalid.
DWORD ScaleWindowExt(HDC dc, int xNum, int xDenom, int yNum, int yDenom);
DWORD ScaleViewportExt(HDC dc, int xNum, int xDenom, int yNum, int yDenom);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* prev);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* prev);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* prev);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* prev);
BOOL GetWindowOrgEx(HDC dc, POINT* p);
BOOL GetWindowExtEx(HDC dc, SIZE* s);
BOOL GetViewportOrgEx(HDC dc, POINT* p);
BOOL GetViewportExtEx(HDC dc, SIZE* s);
BOOL OffsetWindowOrgEx(HDC dc, int x, int y, POINT* prev);
BOOL OffsetViewportOrgEx(HDC dc, int x, int y, POINT* prev);
BOOL ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE* prev);
BOOL ScaleViewportExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE* prev);
BOOL LPtoDP(HDC dc, POINT* pts, int count);
BOOL DPtoLP(HDC dc, POINT* pts, int count);

// ---- Regions and clipping --------------------------------------------------------
HRGN CreateRectRgn(int l, int t, int r, int b);
HRGN CreateRectRgnIndirect(const RECT* rc);
HRGN CreateEllipticRgn(int l, int t, int r, int b);
HRGN CreateEllipticRgnIndirect(const RECT* rc);
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int cw, int ch);
HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT* pts, const int* counts, int polygons, int fillMode);
// dest has to be an existing region, whose old shape is replaced; it may be one of the sources.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL EqualRgn(HRGN a, HRGN b);
int OffsetRgn(HRGN rgn, int dx, int dy);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
int GetRgnBox(HRGN rgn, RECT* rc);
void SetRectRgn(HRGN rgn, int l, int t, int r, int b);
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int w, int h);
BOOL InvertRgn(HDC dc, HRGN rgn);
BOOL PaintRgn(HDC dc, HRGN rgn);

// The context takes a copy, so the caller still owns rgn and may delete it. The region is in
// device units, whereas IntersectClipRect and ExcludeClipRect take logical ones. A null region
// removes the clipping.
int SelectClipRgn(HDC dc, HRGN rgn);
int IntersectClipRect(HDC dc, int l, int t, int r, int b);
int ExcludeClipRect(HDC dc, int l, int t, int r, int b);
int OffsetClipRgn(HDC dc, int dx, int dy);
int GetClipBox(HDC dc, RECT* rc);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rc);

// ---- Palettes ---------------------------------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE* lp);
// Palettes are selected here and not with SelectObject, and their colours reach the device when
// RealizePalette follows.
HPALETTE SelectPalette(HDC dc, HPALETTE pal, BOOL background);
UINT RealizePalette(HDC dc);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c);
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in);
BOOL ResizePalette(HPALETTE pal, UINT count);
// Changes entries marked PC_RESERVED and shows the new colours at once, without redrawing;
// SetPaletteEntries needs the palette realized again.
void AnimatePalette(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in);
int UpdateColors(HDC dc);

// ---- Drawing ----------------------------------------------------------------------
DWORD MoveTo(HDC dc, int x, int y);  // previous position packed
BOOL MoveToEx(HDC dc, int x, int y, POINT* prev);
DWORD GetCurrentPosition(HDC dc);
BOOL GetCurrentPositionEx(HDC dc, POINT* p);
// Draws up to but not including the end point, then makes it the current position; joined segments
// therefore do not draw a shared point twice, which matters with R2_XORPEN.
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* pts, int count);
BOOL Polygon(HDC dc, const POINT* pts, int count);
BOOL PolyPolygon(HDC dc, const POINT* pts, const int* counts, int polygons);
// The right and bottom edges lie outside the figure: in MM_TEXT, 0, 0, 10, 10 covers pixels 0 to
// 9.
BOOL Rectangle(HDC dc, int l, int t, int r, int b);
BOOL RoundRect(HDC dc, int l, int t, int r, int b, int cw, int ch);
BOOL Ellipse(HDC dc, int l, int t, int r, int b);
// The points xs, ys and xe, ye need not lie on the curve: the rays from the centre through them
// cut it, and the arc runs counter-clockwise from the first to the second.
BOOL Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL Chord(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
int FillRect(HDC dc, const RECT* rc, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rc, HBRUSH brush);
void InvertRect(HDC dc, const RECT* rc);
// Drawn by XOR, so a second call with the same rectangle erases it; calls have to stay paired.
void DrawFocusRect(HDC dc, const RECT* rc);
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL FloodFill(HDC dc, int x, int y, COLORREF border);
BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF c, UINT type);

// ---- Bitmaps and DIBs -------------------------------------------------------------
HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bm);
// Takes the format of what dc holds: given a fresh memory context it makes a monochrome bitmap, so
// colour work passes the screen's context.
HBITMAP CreateCompatibleBitmap(HDC dc, int w, int h);
HBITMAP CreateDiscardableBitmap(HDC dc, int w, int h);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
LONG GetBitmapBits(HBITMAP bm, LONG size, void* bits);
LONG SetBitmapBits(HBITMAP bm, DWORD size, const void* bits);
DWORD GetBitmapDimension(HBITMAP bm);
DWORD SetBitmapDimension(HBITMAP bm, int x, int y);
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop);
// Source and destination extents of opposite sign mirror the image along that axis. When
// shrinking, the stretch mode of dst decides how dropped rows and columns are merged.
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop);
// With bits null the header in info is filled in and no pixels are copied, which lets a caller
// size its buffer first. The bitmap must not be selected in a context during the call.
int GetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// The start and lines arguments let a large image be sent in bands, with bits pointing at the
// current band. Rows count from the bottom of a bottom-up DIB, and so does ys.
int SetDIBitsToDevice(HDC dc, int x, int y, int w, int h, int xs, int ys, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop);

// ---- Escapes ------------------------------------------------------------------------
#define QUERYESCSUPPORT 8
// Driver escapes: QUERYESCSUPPORT here, the font escapes on every DC, the printer's on a printer DC.
// Answers above 0 success, 0 not supported, below 0 the period's SP_ errors.
int Escape(HDC dc, int escape, int inSize, LPCSTR in, void* out);

#include "win/font.h"
#include "win/metafile.h"
