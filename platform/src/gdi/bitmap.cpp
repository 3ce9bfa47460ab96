// Device-dependent bitmaps (monochrome or 32-bit colour) and the blits between DCs.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "gdi/gdi_internal.h"

namespace plat::gdi {

namespace {

// Caps the area where the side limit alone would not: two sides of 32767 pass that test yet give
// over a thousand million pixels. 8192 x 8192 is exactly the cap and is still accepted.
constexpr long kMaxPixels = 64L * 1024 * 1024;

// In a raster operation code, bits 2, 3, 6 and 7 are the results for a set source bit, and bits 0,
// 1, 4 and 5 those for a clear one. If the two groups agree, the source cannot matter. For 0xCC
// they are 0x33 and 0, so it is needed; for 0xF0 both are 0x30, so it is not.
bool UsesSource(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }

// Source columns (or rows) covered by destination index i of n, for a source span of m.
inline void SpanOf(int i, int n, int m, int& a, int& b) {
  // The product is taken in 64 bits so large spans cannot overflow. Shrinking 10 columns to 3
  // gives 0-3, 3-6 and 6-10, which tile the source without gaps.
  a = static_cast<int>(static_cast<long long>(i) * m / n);
  b = static_cast<int>(static_cast<long long>(i + 1) * m / n);
  // When enlarging, both ends can round to the same column (3 columns onto 10: index 0 gives 0 and
  // 0), so the span is widened to one pixel.
  if (b <= a)
    b = a + 1;
}

// Sets n pixels to colour c, keeping each pixel's top byte as every raster
// operation does. Built for AVX2 as well where the processor has it, so a solid
// fill moves memory about as fast as a copy does.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void FillKeepingTop(uint32_t* __restrict row, int n, uint32_t c) {
  // Without this mask, stray high bits in c would be ORed into the top byte that the loop
  // preserves.
  c &= 0xFFFFFF;
  for (int x = 0; x < n; ++x)
    row[x] = c | (row[x] & 0xFF000000);
}

}  // namespace

// Returns 0 for a negative or oversized request. The pixels start at zero, and the object table
// takes ownership, so callers hold just the handle.
HBITMAP NewBitmap(int w, int h, bool mono) {
  if (w < 0 || h < 0)
    return 0;
  // An empty size is not an error: it yields a 1 x 1 monochrome bitmap, whatever kind was asked
  // for. Callers must therefore read the size back from the object.
  if (w == 0 || h == 0) {
    w = h = 1;
    mono = true;
  }
  if (w > 32767 || h > 32767 || static_cast<long>(w) * h > kMaxPixels)
    return 0;
  auto b = std::make_unique<BitmapObj>();
  b->width = w;
  b->height = h;
  b->mono = mono;
  b->pixels.assign(static_cast<size_t>(w) * h, 0);
  return Objects().Add(HandleKind::Bitmap, std::move(b));
}

// Destination coordinates are device units relative to the DC's origin; source coordinates are
// pixels of the image, with stride counted in pixels, not bytes. Negative extents are allowed on
// both sides. srcBk matters just when a colour image goes to a monochrome target.
void BlitImage(DC& dst, int dx, int dy, int dw, int dh, const uint32_t* px, int stride, int imgW, int imgH,
               bool mono, uint32_t srcBk, int sx, int sy, int sw, int sh, DWORD rop) {
  Raster* r = Target(dst);
  if (!r || dw == 0 || dh == 0)
    return;
  // The operation's truth table sits in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC.
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  bool needSrc = UsesSource(code);
  if (needSrc && (sw == 0 || sh == 0 || !px))
    return;
  // Two negative extents on one axis cancel out, so the image is flipped just when the signs
  // differ.
  bool mirrorX = (dw < 0) != (sw < 0), mirrorY = (dh < 0) != (sh < 0);
  // Normalises to a left/top corner with positive sizes: dx 10 with dw -4 covers columns 6 to 9.
  int dl = dw < 0 ? dx + dw : dx, dt = dh < 0 ? dy + dh : dy;
  int aw = std::abs(dw), ah = std::abs(dh);
  int sl = sw < 0 ? sx + sw : sx, st = sh < 0 ? sy + sh : sy;
  int asw = std::abs(sw), ash = std::abs(sh);
  // From here on the area is in surface coordinates. The loops below write inside its rectangles
  // without further clipping, so it must stay intersected with the clip region.
  Region area(IRect{dl + dst.orgX, dt + dst.orgY, dl + aw + dst.orgX, dt + ah + dst.orgY});
  area = Region::Combine(area, EffectiveClip(dst), Region::Op::And);
  if (area.Empty())
    return;
  // The rows are copied with no bounds tests, hence the demand that the source lie wholly within
  // the image. What is noted is the unconverted source, before stretching or the raster operation.
  if (RecordingShapes() && needSrc && sl >= 0 && st >= 0 && sl + asw <= imgW && st + ash <= imgH) {
    plat::test::DrawnShape s;
    s.kind = plat::test::DrawnShape::Image;
    s.l = dl + dst.orgX;
    s.t = dt + dst.orgY;
    s.r = s.l + aw;
    s.b = s.t + ah;
    s.iw = asw;
    s.ih = ash;
    for (int yy = 0; yy < ash; ++yy)
      s.pixels.insert(s.pixels.end(), px + static_cast<size_t>(st + yy) * stride + sl,
                      px + static_cast<size_t>(st + yy) * stride + sl + asw);
    NoteShape(std::move(s));
  }
  bool dstMono = TargetIsMono(dst);
  uint32_t fg = ResolveColor(dst, dst.st.textColor), bg = ResolveColor(dst, dst.st.bkColor);
  // Copy the source rectangle first when it is the same surface (overlapping blits).
  std::vector<uint32_t> copy;
  // Rows are written top to bottom, so moving an image down within one surface would otherwise
  // read rows already overwritten.
  if (needSrc && px == r->pixels) {
    copy.assign(px, px + static_cast<size_t>(stride) * imgH);
    px = copy.data();
  }
  Source pat;
  // The high four bits are the results for a set pattern bit, the low four for a clear one. 0xF0
  // differs (F against 0) and needs the brush; 0xCC does not.
  bool usesPattern = ((code >> 4) & 0x0F) != (code & 0x0F);
  if (usesPattern && !BrushSource(dst, dst.st.brush, pat))
    pat = SolidSource(0);
  int mode = dst.st.stretchMode;
  bool stretch = aw != asw || ah != ash;
  // Monochrome to colour turns zero pixels into the destination's text colour and the others into
  // its background colour. Colour to monochrome makes pixels equal to the source's background
  // white and the rest black.
  auto convert = [&](uint32_t s) -> uint32_t {
    s &= 0xFFFFFF;
    if (mono && !dstMono)
      return s ? bg : fg;
    if (!mono && dstMono)
      return s == (srcBk & 0xFFFFFF) ? 0xFFFFFF : 0;
    return s;
  };
  // Clears ok when no source pixel lies under the offset; the caller then leaves that destination
  // pixel untouched.
  auto fetch = [&](int i, int j, bool& ok) -> uint32_t {
    // destination offset (i, j) inside the aw x ah rectangle
    int ci = mirrorX ? aw - 1 - i : i, cj = mirrorY ? ah - 1 - j : j;
    int x0, x1, y0, y1;
    SpanOf(ci, aw, asw, x0, x1);
    SpanOf(cj, ah, ash, y0, y1);
    // COLORONCOLOR keeps the first pixel of the span and drops the rest. A span of one pixel needs
    // no combining in the other modes either.
    if (!stretch || mode == COLORONCOLOR || (x1 - x0 == 1 && y1 - y0 == 1)) {
      int xx = sl + x0, yy = st + y0;
      if (xx < 0 || yy < 0 || xx >= imgW || yy >= imgH) {
        ok = false;
        return 0;
      }
      ok = true;
      return px[static_cast<size_t>(yy) * stride + xx];
    }
    // shrinking: AND (black on white) or OR (white on black) of the covered pixels
    uint32_t acc = mode == WHITEONBLACK ? 0 : 0xFFFFFF;
    ok = false;
    // only the part of the span inside the image counts
    int ya = std::max(st + y0, 0), yb = std::min(st + y1, imgH);
    int xa = std::max(sl + x0, 0), xb = std::min(sl + x1, imgW);
    for (int yy = ya; yy < yb; ++yy)
      for (int xx = xa; xx < xb; ++xx) {
        ok = true;
        uint32_t v = px[static_cast<size_t>(yy) * stride + xx];
        // With AND, one black pixel among white ones makes the result black, so thin black lines
        // survive shrinking; OR does the same for white lines.
        acc = mode == WHITEONBLACK ? (acc | v) : (acc & v);
      }
    return acc;
  };
  // Both shortcuts need equal sizes, no flip and the same kind of pixels, since they skip fetch
  // and convert. plainCopy must be tested first, because SRCCOPY satisfies direct as well.
  bool plainCopy = code == 0xCC && !stretch && !mirrorX && !mirrorY && mono == dstMono;
  bool direct = needSrc && !stretch && !mirrorX && !mirrorY && mono == dstMono;
  for (const IRect& rc : area.Rects()) {
    for (int y = rc.top; y < rc.bottom; ++y) {
      uint32_t* row = RowOf(*r, y);
      int j = y - dst.orgY - dt;
      if (plainCopy) {
        int yy = st + j;
        if (yy < 0 || yy >= imgH)
          continue;
        int i0 = rc.left - dst.orgX - dl, i1 = rc.right - dst.orgX - dl;
        // Trims the run to columns the image has. With sl -3 and offsets 0 to 10 it copies source
        // columns 0 to 6, and the destination starts three pixels further right.
        int xa = std::max(sl + i0, 0), xb = std::min(sl + i1, imgW);
        if (xb > xa)
          std::memcpy(row + (xa - sl + dl + dst.orgX), px + static_cast<size_t>(yy) * stride + xa,
                      static_cast<size_t>(xb - xa) * 4);
        continue;
      }
      if (direct) {
        // same size, no conversion: walk the source row alongside
        int yy = st + j;
        if (yy < 0 || yy >= imgH)
          continue;
        int i0 = rc.left - dst.orgX - dl;
        // Solves the same trimming for destination x: the source column at x is sl + i0 + (x -
        // rc.left), which must be at least 0 and below imgW.
        int xa = std::max(rc.left, rc.left + (-(sl + i0))), xb = std::min(rc.right, rc.left + (imgW - (sl + i0)));
        // The pointer is shifted back by rc.left so that srow and row can share the index x.
        const uint32_t* srow = px + static_cast<size_t>(yy) * stride + (sl + i0) - rc.left;
        for (int x = xa; x < xb; ++x) {
          uint32_t sv = srow[x] & 0xFFFFFF, d = row[x];
          uint32_t out;
          switch (code) {
            case 0x88: out = sv & d; break;
            case 0x66: out = sv ^ d; break;
            case 0xEE: out = sv | d; break;
            case 0x33: out = ~sv; break;
            default: out = Rop3(code, usesPattern ? pat.At(x, y) : 0, sv, d); break;
          }
          // Operations such as ~sv also set high bits; the mask drops them, and the destination's
          // own top byte is put back.
          row[x] = (out & 0xFFFFFF) | (d & 0xFF000000);
        }
        continue;
      }
      if (code == 0xF0) {  // PATCOPY: the brush alone, a solid one filled as a plain row
        const int xl = rc.left, xr = rc.right;
        if (pat.patterned) {
          for (int x = xl; x < xr; ++x)
            row[x] = (pat.At(x, y) & 0xFFFFFF) | (row[x] & 0xFF000000);
        } else {
          FillKeepingTop(row + xl, xr - xl, pat.solid);
        }
        continue;
      }
      for (int x = rc.left; x < rc.right; ++x) {
        int i = x - dst.orgX - dl;
        uint32_t s = 0;
        if (needSrc) {
          bool ok;
          s = fetch(i, j, ok);
          if (!ok)
            continue;
          // Conversion comes before the raster operation, so source and destination are combined
          // in the same colour terms.
          s = convert(s);
        }
        uint32_t p = usesPattern ? pat.At(x, y) : 0;
        uint32_t d = row[x];
        uint32_t out;
        switch (code) {
          case 0xCC: out = s; break;
          case 0x88: out = s & d; break;
          case 0x66: out = s ^ d; break;
          case 0xEE: out = s | d; break;
          case 0xF0: out = p; break;
          case 0x5A: out = p ^ d; break;
          case 0x55: out = ~d; break;
          case 0x00: out = 0; break;
          case 0xFF: out = 0xFFFFFF; break;
          case 0xAA: out = d; break;
          default: out = Rop3(code, p, s, d); break;
        }
        row[x] = (out & 0xFFFFFF) | (d & 0xFF000000);
      }
    }
  }
  // Reports the bounding box of the clipped area, which may include pixels left alone for lack of
  // a source.
  TargetChanged(dst, area.Box());
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

namespace {

// Keeps the low 16 bits, so negative coordinates survive as two's complement: -1 becomes 0xFFFF.
uint16_t W(int v) { return static_cast<uint16_t>(static_cast<int16_t>(v)); }

// Records a blit from a memory DC as DIBBITBLT/DIBSTRETCHBLT with a packed DIB of the source.
bool MetaBlit(HDC h, int x, int y, int w, int hh, HDC src, int xs, int ys, int ws, int hs, DWORD rop, bool stretch) {
  DC* s = LookupDC(src);
  // Metafile records hold parameters in reverse order of the call. After the two rop words come hs
  // and ws (stretch only), then ys, xs, hh, w, y, x; the index arithmetic further down relies on
  // this layout.
  std::vector<uint16_t> p{static_cast<uint16_t>(rop & 0xFFFF), static_cast<uint16_t>(rop >> 16)};
  if (stretch) {
    p.push_back(W(hs));
    p.push_back(W(ws));
  }
  p.push_back(W(ys));
  p.push_back(W(xs));
  p.push_back(W(hh));
  p.push_back(W(w));
  p.push_back(W(y));
  p.push_back(W(x));
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  bool needSrc = ((code >> 2) & 0x33) != (code & 0x33);
  if (!needSrc)  // no source: the pattern-only form
    return MetaRecord(h, META_PATBLT, {p[0], p[1], W(hh), W(w), W(y), W(x)});
  {
    Raster* r = s ? Target(*s) : nullptr;
    if (!r)
      return false;
    // The source area (in the source's device space) as a DIB; source x, y become 0.
    int sw = stretch ? ws : w, sh = stretch ? hs : hh;
    // The source is captured in device pixels, so its logical rectangle is mapped first. full
    // keeps the unclipped result, against which the clipped sr is measured below.
    const IRect full = MapRect(*s, xs, ys, xs + sw, ys + sh);
    IRect sr = full;
    sr.left += s->orgX, sr.right += s->orgX, sr.top += s->orgY, sr.bottom += s->orgY;
    sr.left = std::max(sr.left, 0);
    sr.top = std::max(sr.top, 0);
    sr.right = std::min(sr.right, r->width);
    sr.bottom = std::min(sr.bottom, r->height);
    if (sr.Empty())
      return false;
    const int dibW = sr.right - sr.left, dibH = sr.bottom - sr.top;
    // Example: a source 50 wide of which 40 exist, drawn 100 wide, is recorded as 40 columns onto
    // a width of 100 * 40 / 50 = 80.
    if (sw > 0 && sh > 0 && (dibW != full.right - full.left || dibH != full.bottom - full.top)) {
      // The source runs past its bitmap: only the part that exists is recorded, onto the
      // same fraction of the destination, with its own size (readers take the sizes as given).
      const int64_t fw = full.right - full.left, fh = full.bottom - full.top;
      const int64_t l = sr.left - s->orgX - full.left, t = sr.top - s->orgY - full.top;
      const int nx = x + static_cast<int>(w * l / fw), ny = y + static_cast<int>(hh * t / fh);
      // Taking the difference of two rounded edges, not rounding the width itself, keeps the right
      // edge where the full blit would put it.
      const int nw = static_cast<int>(w * (l + dibW) / fw) - static_cast<int>(w * l / fw);
      const int nh = static_cast<int>(hh * (t + dibH) / fh) - static_cast<int>(hh * t / fh);
      p = {p[0], p[1], W(dibH), W(dibW), 0, 0, W(nh), W(nw), W(ny), W(nx)};
      // The plain record has no fields for a source size, so a cut source has to go out in the
      // stretch form.
      stretch = true;
    }
    std::vector<uint32_t> px(static_cast<size_t>(sr.right - sr.left) * (sr.bottom - sr.top));
    for (int yy = sr.top; yy < sr.bottom; ++yy)
      for (int xx = sr.left; xx < sr.right; ++xx)
        px[static_cast<size_t>(yy - sr.top) * (sr.right - sr.left) + (xx - sr.left)] = RowOf(*r, yy)[xx] & 0xFFFFFF;
    bool mono = TargetIsMono(*s);
    std::vector<uint8_t> dib = EncodePackedDib(px.data(), sr.right - sr.left, sr.bottom - sr.top, mono ? 1 : 24, mono);
    // source coordinates are now those of the DIB
    size_t srcAt = stretch ? 4 : 2;
    // Source y and x sit at indexes 4 and 5 in the stretch form, 2 and 3 in the plain one. They
    // become 0 because the DIB holds just the captured area.
    p[srcAt] = 0;
    p[srcAt + 1] = 0;
    // The logical source size gives way to the DIB's pixel size, which differs when the source
    // DC's mapping scales.
    if (stretch) {
      p[2] = W(sr.bottom - sr.top);
      p[3] = W(sr.right - sr.left);
    }
    // The record is made of 16-bit words; without the padding byte the loop below would drop an
    // odd last byte.
    if (dib.size() & 1)
      dib.push_back(0);
    for (size_t i = 0; i + 1 < dib.size(); i += 2)
      p.push_back(static_cast<uint16_t>(dib[i] | (dib[i + 1] << 8)));
  }
  return MetaRecord(h, stretch ? META_DIBSTRETCHBLT : META_DIBBITBLT, p);
}

// Shared by BitBlt and StretchBlt; without stretch, ws and hs are not used for the source size.
// The metafile branch comes before any mapping because records keep logical destination
// coordinates.
BOOL BlitDC(HDC dst, int x, int y, int w, int hh, HDC src, int xs, int ys, int ws, int hs, DWORD rop, bool stretch) {
  DC* d = LookupDC(dst);
  if (!d)
    return FALSE;
  if (Traces(*d))
    TraceCall(*d, std::string(stretch ? "StretchBlt(" : "BitBlt(") + Args({x, y, w, hh, src, xs, ys, ws, hs, rop}) + ")");
  if (d->kind == DCKind::MetaFile)
    return MetaBlit(dst, x, y, w, hh, src, xs, ys, ws, hs, rop, stretch) ? TRUE : FALSE;
  // With nothing to draw on, a recording DC still reports success, while other kinds fail.
  if (d->invalid || !Target(*d))
    return d->kind == DCKind::Recording ? TRUE : FALSE;
  int dx0, dy0, dx1, dy1;
  LPtoDPWide(*d, x, y, dx0, dy0);
  // Mapping both corners and subtracting lets a flipped axis or a negative size arrive as a
  // negative extent, which BlitImage turns into mirroring.
  LPtoDPWide(*d, x + w, y + hh, dx1, dy1);
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  bool needSrc = ((code >> 2) & 0x33) != (code & 0x33);
  // Operations without a source return before src is looked up, so a null source DC is fine for
  // them. The source size of 1 x 1 is a mere filler.
  if (!needSrc) {
    BlitImage(*d, dx0, dy0, dx1 - dx0, dy1 - dy0, nullptr, 0, 0, 0, false, 0, 0, 0, 1, 1, rop);
    return TRUE;
  }
  DC* s = LookupDC(src);
  if (!s || s->invalid)
    return FALSE;
  Raster* sr = Target(*s);
  if (!sr)
    return FALSE;
  int sx0, sy0, sx1, sy1;
  LPtoDPWide(*s, xs, ys, sx0, sy0);
  LPtoDPWide(*s, xs + (stretch ? ws : w), ys + (stretch ? hs : hh), sx1, sy1);
  // BlitImage adds the origin for the destination but takes source positions as they are, so the
  // source DC's origin is added here.
  sx0 += s->orgX, sx1 += s->orgX, sy0 += s->orgY, sy1 += s->orgY;
  // A plain BitBlt between DCs of different scales copies the source at its own size.
  BlitImage(*d, dx0, dy0, dx1 - dx0, dy1 - dy0, sr->pixels, sr->stride / 4, sr->width, sr->height, TargetIsMono(*s),
            ResolveColor(*s, s->st.bkColor), sx0, sy0, sx1 - sx0, sy1 - sy0, rop);
  return TRUE;
}

}  // namespace

// One plane of one bit gives a monochrome bitmap; any other combination is stored as colour.
// Without bits the pixels stay zero.
HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  if (planes == 0 || bpp == 0)
    return 0;
  bool mono = planes * bpp == 1;
  HBITMAP bm = NewBitmap(w, h, mono);
  if (!bm || !bits)
    return bm;
  auto* b = Lookup<BitmapObj>(bm, HandleKind::Bitmap);
  UINT depth = planes * bpp;
  if (mono || depth == 32) {
    // Monochrome rows are padded to 16 bits: a width of 17 takes 4 bytes.
    long rowBytes = mono ? ((b->width + 15) / 16) * 2 : b->width * 4L;
    SetBitmapBits(bm, static_cast<DWORD>(rowBytes * b->height), bits);
  } else if (depth == 24) {
    // B, G, R per pixel, rows padded to 16 bits
    const auto* in = static_cast<const uint8_t*>(bits);
    // Rounds up to an even count: 3 pixels are 9 bytes, stored as 10.
    size_t rowBytes = (static_cast<size_t>(b->width) * 3 + 1) & ~static_cast<size_t>(1);
    for (int y = 0; y < b->height; ++y)
      for (int x = 0; x < b->width; ++x) {
        const uint8_t* p = in + y * rowBytes + x * 3;
        b->pixels[static_cast<size_t>(y) * b->width + x] = p[0] | (p[1] << 8) | (p[2] << 16);
      }
  } else {
    // The bitmap is still created and returned, with its pixels at zero.
    ContractNote("CreateBitmap: initial bits of this depth are not kept (use a DIB)");
  }
  return bm;
}

// bmWidthBytes is not consulted: CreateBitmap derives the row length from width and depth, so the
// caller's bits must follow that layout.
HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm)
    return 0;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC h, int w, int hh) {
  DC* dc = LookupDC(h);
  if (!dc)
    return 0;
  // A memory DC passes on the kind of its current target and a printer DC that of its printer;
  // other DCs give colour.
  bool mono = false;
  if (dc->kind == DCKind::Memory)
    mono = TargetIsMono(*dc);
  else if (dc->printer)
    mono = dc->printer->Mono();
  return NewBitmap(w, hh, mono);
}

HBITMAP CreateDiscardableBitmap(HDC h, int w, int hh) { return CreateCompatibleBitmap(h, w, hh); }

// Returns the number of bytes written and stops as soon as size is reached, even in mid-row or
// mid-pixel.
LONG GetBitmapBits(HBITMAP h, LONG size, void* bits) {
  auto* b = Lookup<BitmapObj>(h, HandleKind::Bitmap);
  if (!b || !bits || size <= 0)
    return 0;
  auto* out = static_cast<uint8_t*>(bits);
  LONG n = 0;
  if (b->mono) {
    int rowBytes = ((b->width + 15) / 16) * 2;
    for (int y = 0; y < b->height; ++y)
      for (int i = 0; i < rowBytes; ++i) {
        if (n >= size)
          return n;
        uint8_t v = 0;
        for (int k = 0; k < 8; ++k) {
          int x = i * 8 + k;
          // The leftmost pixel goes into the highest bit, and any nonzero pixel counts as 1.
          // Padding bits past the width stay 0.
          if (x < b->width && b->pixels[static_cast<size_t>(y) * b->width + x])
            v |= static_cast<uint8_t>(0x80 >> k);
        }
        out[n++] = v;
      }
    return n;
  }
  for (size_t i = 0; i < b->pixels.size(); ++i) {
    uint32_t p = b->pixels[i];
    uint8_t px[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16), 0};
    for (int k = 0; k < 4; ++k) {
      if (n >= size)
        return n;
      out[n++] = px[k];
    }
  }
  return n;
}

// Stock bitmaps are refused because they are shared. Short input changes the leading pixels and
// leaves the rest; the result is the number of bytes consumed.
LONG SetBitmapBits(HBITMAP h, DWORD size, const void* bits) {
  auto* b = Lookup<BitmapObj>(h, HandleKind::Bitmap);
  if (!b || !bits || b->stock)
    return 0;
  const auto* in = static_cast<const uint8_t*>(bits);
  LONG n = 0;
  if (b->mono) {
    int rowBytes = ((b->width + 15) / 16) * 2;
    for (int y = 0; y < b->height; ++y)
      for (int i = 0; i < rowBytes; ++i) {
        if (static_cast<DWORD>(n) >= size)
          return n;
        uint8_t v = in[n++];
        for (int k = 0; k < 8; ++k) {
          int x = i * 8 + k;
          // Padding bits are consumed but not stored. Set bits become full white, the same form
          // the blits write.
          if (x < b->width)
            b->pixels[static_cast<size_t>(y) * b->width + x] = (v & (0x80 >> k)) ? 0xFFFFFF : 0;
        }
      }
    return n;
  }
  for (size_t i = 0; i < b->pixels.size(); ++i) {
    // Colour input is taken in whole pixels: a size of 10 sets two pixels and returns 8.
    if (static_cast<DWORD>(n) + 4 > size)
      return n;
    b->pixels[i] = in[n] | (in[n + 1] << 8) | (in[n + 2] << 16);
    n += 4;
  }
  return n;
}

// Packs x into the low word and y into the high word. This is the pair stored by
// SetBitmapDimension, not the pixel size, and 0 may mean a bad handle or an unset pair.
DWORD GetBitmapDimension(HBITMAP h) {
  auto* b = Lookup<BitmapObj>(h, HandleKind::Bitmap);
  return b ? MAKELONG(static_cast<WORD>(b->dimX), static_cast<WORD>(b->dimY)) : 0;
}

DWORD SetBitmapDimension(HBITMAP h, int x, int y) {
  auto* b = Lookup<BitmapObj>(h, HandleKind::Bitmap);
  if (!b)
    return 0;
  // The old pair must be packed before the fields are overwritten, as it is the return value.
  DWORD prev = MAKELONG(static_cast<WORD>(b->dimX), static_cast<WORD>(b->dimY));
  b->dimX = static_cast<int16_t>(x);
  b->dimY = static_cast<int16_t>(y);
  return prev;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
  return BlitDC(dst, x, y, w, h, src, xs, ys, w, h, rop, false);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
  return BlitDC(dst, x, y, w, h, src, xs, ys, ws, hs, rop, true);
}
