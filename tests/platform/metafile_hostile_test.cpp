// Metafiles built to cost far more than their size, and records whose numbers reach
// past the integer range: each plays in bounded time and memory, and defined behaviour.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/gdi_test_util.h"
#include "win/memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAV_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAV_HEAP_HOOKS 1
#endif
#endif
#ifdef TAV_HEAP_HOOKS
// The sanitizer runtime's allocator interface (its header does not come with every compiler).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace {

// ---- The peak of live heap bytes while a play runs (sanitizer builds count every block).

std::atomic<long long> g_live{0}, g_peak{0};

#ifdef TAV_HEAP_HOOKS
void OnMalloc(const volatile void*, size_t size) {
  long long now = g_live += static_cast<long long>(size);
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
void OnFree(const volatile void* p) {
  g_live -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}
bool InstallHooks() { return __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0; }
#else
bool InstallHooks() { return false; }
#endif

// ---- Metafiles from records

struct Rec {
  uint16_t fn;
  std::vector<uint16_t> p;
};

std::vector<uint8_t> Build(const std::vector<Rec>& recs, uint16_t objects) {
  std::vector<uint16_t> w{1, 9, 0x300, 0, 0, objects, 0, 0, 0};
  uint32_t maxRec = 3;
  for (const Rec& r : recs) {
    uint32_t size = 3 + static_cast<uint32_t>(r.p.size());
    maxRec = std::max(maxRec, size);
    w.push_back(static_cast<uint16_t>(size));
    w.push_back(static_cast<uint16_t>(size >> 16));
    w.push_back(r.fn);
    w.insert(w.end(), r.p.begin(), r.p.end());
  }
  w.insert(w.end(), {3, 0, 0});
  w[3] = static_cast<uint16_t>(w.size()), w[4] = static_cast<uint16_t>(w.size() >> 16);
  w[6] = static_cast<uint16_t>(maxRec), w[7] = static_cast<uint16_t>(maxRec >> 16);
  std::vector<uint8_t> b(w.size() * 2);
  std::memcpy(b.data(), w.data(), b.size());
  return b;
}

HMETAFILE FromBytes(const std::vector<uint8_t>& bytes) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
  std::memcpy(GlobalLock(g), bytes.data(), bytes.size());
  GlobalUnlock(g);
  HMETAFILE mf = SetMetaFileBits(g);
  if (!mf)
    GlobalFree(g);
  return mf;
}

void Append(std::vector<uint16_t>& w, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); i += 2)
    w.push_back(static_cast<uint16_t>(bytes[i] | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8)));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A packed DIB: header (with a table of `colours`), then the bits.
std::vector<uint8_t> Dib(int w, int h, int bpp, uint32_t compression, const std::vector<uint8_t>& bits,
                         const std::vector<uint32_t>& colours) {
  std::vector<uint8_t> b;
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  b.insert(b.end(), {1, 0, static_cast<uint8_t>(bpp), 0});
  Put32(b, compression);
  Put32(b, static_cast<uint32_t>(bits.size()));
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(colours.size()));
  Put32(b, 0);
  for (uint32_t c : colours)  // 0x00RRGGBB
    b.insert(b.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 0});
  b.insert(b.end(), bits.begin(), bits.end());
  return b;
}

// Two bytes of RLE8 ("end of bitmap") that claim 8192 x 8192 pixels.
std::vector<uint8_t> RleBomb() { return Dib(8192, 8192, 8, BI_RLE8, {0, 1}, {0x123456}); }

// DIBSTRETCHBLT: rop, source height, width, y, x, destination height, width, y, x, DIB.
Rec DibStretchBlt(int x, int y, int w, int h, int xs, int ys, int ws, int hs, const std::vector<uint8_t>& dib) {
  Rec r{META_DIBSTRETCHBLT,
        {0x0020, 0x00CC, static_cast<uint16_t>(hs), static_cast<uint16_t>(ws), static_cast<uint16_t>(ys),
         static_cast<uint16_t>(xs), static_cast<uint16_t>(h), static_cast<uint16_t>(w), static_cast<uint16_t>(y),
         static_cast<uint16_t>(x)}};
  Append(r.p, dib);
  return r;
}

// A font record: height, width, escapement, orientation, weight, italic..., face.
Rec FontRecord(int height, const char* face) {
  std::vector<uint8_t> lf(18, 0);
  lf[0] = static_cast<uint8_t>(height), lf[1] = static_cast<uint8_t>(height >> 8);
  lf[8] = 0x90, lf[9] = 0x01;  // FW_NORMAL
  lf.insert(lf.end(), face, face + std::strlen(face) + 1);
  Rec r{META_CREATEFONTINDIRECT, {}};
  Append(r.p, lf);
  return r;
}

struct Hostile {
  const char* what;
  std::vector<uint8_t> bits;
};

std::vector<Hostile> HostileFiles() {
  std::vector<Hostile> out;
  const std::vector<uint8_t> bomb = RleBomb();
  {
    std::vector<Rec> r;
    for (int i = 0; i < 200; ++i)
      r.push_back(DibStretchBlt(0, 0, 8192, 8192, 0, 0, 8192, 8192, bomb));
    out.push_back({"RLE DIB claiming 8192 x 8192, drawn at its size", Build(r, 0)});
  }
  {
    std::vector<Rec> r;
    for (int i = 0; i < 200; ++i)
      r.push_back(DibStretchBlt(0, 0, 64, 64, 0, 0, 8192, 8192, bomb));
    out.push_back({"RLE DIB claiming 8192 x 8192, shrunk onto the view", Build(r, 0)});
  }
  {
    std::vector<Rec> r;
    for (int i = 0; i < 200; ++i) {
      Rec sd{META_STRETCHDIB, {0x0020, 0x00CC, DIB_RGB_COLORS, 8192, 8192, 0, 0, 8192, 8192, 0, 0}};
      Append(sd.p, bomb);
      r.push_back(sd);
      Rec set{META_SETDIBTODEV, {DIB_RGB_COLORS, 8192, 0, 0, 0, 8192, 8192, 0, 0}};
      Append(set.p, bomb);
      r.push_back(set);
    }
    out.push_back({"RLE DIB claiming 8192 x 8192 through STRETCHDIB and SETDIBTODEV", Build(r, 0)});
  }
  {
    std::vector<Rec> r;
    for (int i = 0; i < 200; ++i) {
      Rec b{META_DIBCREATEPATTERNBRUSH, {BS_DIBPATTERN, DIB_RGB_COLORS}};
      Append(b.p, bomb);
      r.push_back(b);
      r.push_back({META_DELETEOBJECT, {0}});
    }
    out.push_back({"an 8 x 8 brush from an RLE DIB claiming 8192 x 8192", Build(r, 1)});
  }
  {
    // A 2000-pixel font: one glyph shows on the view, the other 99 of each line fall outside it.
    std::vector<Rec> r{FontRecord(-2000, "Liberation Sans"), {META_SELECTOBJECT, {0}}};
    Rec t{META_TEXTOUT, {100}};
    Append(t.p, std::vector<uint8_t>(100, 'W'));
    t.p.insert(t.p.end(), {0, static_cast<uint16_t>(-1000)});  // y, x: the first W reaches the view
    for (int i = 0; i < 100; ++i)
      r.push_back(t);
    out.push_back({"text in a 2000-pixel font reaching far outside the view", Build(r, 1)});
  }
  {
    // Tall narrow scans crossing wide flat ones: their union has n^2 pieces.
    const int n = 2000;
    std::vector<uint16_t> scans;
    for (int i = 0; i < n; ++i)
      scans.insert(scans.end(), {2, 0, static_cast<uint16_t>(n * 2), static_cast<uint16_t>(2 * i),
                                 static_cast<uint16_t>(2 * i + 1), 2});
    for (int i = 0; i < n; ++i)
      scans.insert(scans.end(), {2, static_cast<uint16_t>(2 * i), static_cast<uint16_t>(2 * i + 1), 0,
                                 static_cast<uint16_t>(n * 2), 2});
    Rec rg{META_CREATEREGION, {0, 6, 0, 0, 0, static_cast<uint16_t>(2 * n), 1, 0, 0, static_cast<uint16_t>(2 * n),
                               static_cast<uint16_t>(2 * n)}};
    rg.p.insert(rg.p.end(), scans.begin(), scans.end());
    std::vector<Rec> r{rg, {META_SELECTCLIPREGION, {0}}, {META_RECTANGLE, {60, 60, 0, 0}}};
    out.push_back({"a region of crossing scans", Build(r, 1)});
  }
  {
    std::vector<Rec> r;
    for (int i = 0; i < 65000; ++i)
      r.push_back({META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, 0, 0}});
    out.push_back({"65000 objects", Build(r, 65535)});
  }
  {
    // A 2 x 2 image whose source rectangle claims 32767 pixels each way, shrunk in a shrink mode.
    const std::vector<uint8_t> small = Dib(2, 2, 24, BI_RGB, std::vector<uint8_t>(16, 0x80), {});
    std::vector<Rec> r{{META_SETSTRETCHBLTMODE, {BLACKONWHITE}}};
    for (int i = 0; i < 20; ++i)
      r.push_back(DibStretchBlt(0, 0, 64, 64, 0, 0, 32767, 32767, small));
    out.push_back({"a shrink whose source runs far outside its image", Build(r, 0)});
  }
  {
    // A region framed by the widest frame a record can ask for.
    std::vector<Rec> r{{META_CREATEREGION, {0, 6, 0, 0, 0, 1, 1, 0, 0, 30000, 30000, 2, 0, 30000, 0, 30000, 2}},
                       {META_CREATEBRUSHINDIRECT, {BS_SOLID, 0, 0, 0}}};
    for (int i = 0; i < 300; ++i)
      r.push_back({META_FRAMEREGION, {0, 1, 32767, 32767}});
    out.push_back({"regions framed 32767 wide", Build(r, 2)});
  }
  return out;
}

TEST(MetafileHostile, SmallFilesPlayInBoundedMemory) {
  const bool counting = InstallHooks();
  MemDC m(64, 64);
  for (const Hostile& h : HostileFiles()) {
    ASSERT_LT(h.bits.size(), 1024u * 1024) << h.what;
    HMETAFILE mf = FromBytes(h.bits);
    ASSERT_NE(mf, 0) << h.what;
    g_peak = g_live.load();
    const long long before = g_live.load();
    // Each of these took from 10 s to minutes, or hundreds of megabytes, before: the play
    // ends (CTest's time limit catches one that does not) within a bounded amount of memory.
    EXPECT_TRUE(PlayMetaFile(m.dc, mf)) << h.what;
    if (counting)
      EXPECT_LT(g_peak.load() - before, 100ll * 1024 * 1024) << h.what;
    DeleteMetaFile(mf);
  }
}

// What the player decodes of a DIB is only what shows, and it shows exactly as the
// whole image would: RLE and plain bits of one picture, clipped, stretched and mirrored.
TEST(MetafileHostile, DecodingOnlyWhatShowsDrawsTheSamePixels) {
  const int w = 40, h = 30;
  std::vector<uint8_t> idx(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      idx[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x / 3 + y / 2) % 4);
  const std::vector<uint32_t> table{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  std::vector<uint8_t> rgbBits, rleBits;  // bottom-up rows: 40 bytes plain, runs of one colour in RLE
  for (int y = h - 1; y >= 0; --y) {
    rgbBits.insert(rgbBits.end(), idx.begin() + y * w, idx.begin() + (y + 1) * w);
    int x = 0;
    while (x < w) {
      int n = 1;
      while (x + n < w && idx[static_cast<size_t>(y) * w + x + n] == idx[static_cast<size_t>(y) * w + x])
        ++n;
      rleBits.insert(rleBits.end(), {static_cast<uint8_t>(n), idx[static_cast<size_t>(y) * w + x]});
      x += n;
    }
    rleBits.insert(rleBits.end(), {0, static_cast<uint8_t>(y == 0 ? 1 : 0)});
  }
  const std::vector<uint8_t> rgb = Dib(w, h, 8, BI_RGB, rgbBits, table), rle = Dib(w, h, 8, BI_RLE8, rleBits, table);
  struct Case {
    int x, y, cw, ch, xs, ys, ws, hs;
    bool clip;
  } cases[] = {
      {5, 5, 40, 30, 0, 0, 40, 30, false},     // as it is
      {-20, -10, 40, 30, 0, 0, 40, 30, false}, // partly off the view
      {0, 0, 90, 70, 3, 4, 30, 20, false},     // stretched from a part
      {60, 50, -50, -40, 0, 0, 40, 30, false}, // mirrored both ways
      {0, 0, 12, 9, 0, 0, 40, 30, false},      // shrunk
      {0, 0, 100, 80, 0, 0, 40, 30, true},     // stretched under a clip
  };
  for (const Case& c : cases) {
    MemDC a(80, 64), b(80, 64);
    for (HDC dc : {a.dc, b.dc}) {
      if (c.clip)
        IntersectClipRect(dc, 30, 20, 50, 41);
      SetStretchBltMode(dc, BLACKONWHITE);
    }
    const std::vector<uint8_t>* dibs[2] = {&rgb, &rle};
    HDC dcs[2] = {a.dc, b.dc};
    for (int k = 0; k < 2; ++k) {
      const auto* bmi = reinterpret_cast<const BITMAPINFO*>(dibs[k]->data());
      StretchDIBits(dcs[k], c.x, c.y, c.cw, c.ch, c.xs, c.ys, c.ws, c.hs, dibs[k]->data() + 40 + 16, bmi,
                    DIB_RGB_COLORS, SRCCOPY);
    }
    EXPECT_EQ(a.Pixels(), b.Pixels()) << c.x << "," << c.y << " " << c.cw << "x" << c.ch;
  }
  // The pattern brush of an RLE DIB is its top-left corner, as of the plain one.
  HBRUSH pr = CreateDIBPatternBrushPt(rgb.data(), DIB_RGB_COLORS), pl = CreateDIBPatternBrushPt(rle.data(), DIB_RGB_COLORS);
  MemDC a(16, 16), b(16, 16);
  RECT all{0, 0, 16, 16};
  FillRect(a.dc, &all, pr);
  FillRect(b.dc, &all, pl);
  EXPECT_EQ(a.Pixels(), b.Pixels());
  EXPECT_EQ(a.At(0, 0), 0xFF0000u);  // the top row, first run
  DeleteObject(pr);
  DeleteObject(pl);
}

// Numbers at the edge of the integer range: the sanitizer build aborts on any overflow.
TEST(MetafileHostile, NumbersPastTheIntegerRangeStayDefined) {
  MemDC m(32, 32);
  const uint16_t kFar = 32000, kNear = static_cast<uint16_t>(-32000);
  // A wide pen under a mapping that scales it to about 10^9 device pixels.
  std::vector<Rec> r{{META_SETMAPMODE, {MM_ANISOTROPIC}},
                     {META_SETWINDOWEXT, {1, 1}},
                     {META_SETVIEWPORTEXT, {32767, 32767}},
                     {META_CREATEPENINDIRECT, {PS_SOLID, 30000, 0, 0xFF, 0}},
                     {META_SELECTOBJECT, {0}},
                     {META_ELLIPSE, {kFar, kFar, kNear, kNear}},
                     {META_RECTANGLE, {kFar, kFar, kNear, kNear}},
                     {META_ROUNDRECT, {9, 9, kFar, kFar, kNear, kNear}},
                     {META_ARC, {0, kFar, kFar, 0, kFar, kFar, kNear, kNear}},
                     {META_PIE, {0, kFar, kFar, 0, kFar, kFar, kNear, kNear}},
                     {META_CHORD, {0, kFar, kFar, 0, kFar, kFar, kNear, kNear}}};
  // A clip moved again and again by the largest offsets.
  r.push_back({META_INTERSECTCLIPRECT, {1, 1, 0, 0}});
  for (int i = 0; i < 8; ++i)
    r.push_back({META_OFFSETCLIPRGN, {32767, 32767}});
  r.push_back({META_RECTANGLE, {1, 1, 0, 0}});
  // Palette records of no entries.
  std::vector<uint16_t> pal{0x300, 2, 0x00FF, 0, 0xFF00, 0};
  r.push_back({META_CREATEPALETTE, pal});
  r.push_back({META_SELECTPALETTE, {1}});
  r.push_back({META_SETPALENTRIES, {0, 0}});
  r.push_back({META_ANIMATEPALETTE, {0, 0}});
  HMETAFILE mf = FromBytes(Build(r, 2));
  ASSERT_NE(mf, 0);
  EXPECT_TRUE(PlayMetaFile(m.dc, mf));
  DeleteMetaFile(mf);
  // The clip moved beyond reach keeps no pixels.
  HRGN rg = CreateRectRgn(0, 0, 10, 10);
  for (int i = 0; i < 4; ++i)
    OffsetRgn(rg, 0x7FFF0000 / 2, 0x7FFF0000 / 2);
  EXPECT_FALSE(PtInRegion(rg, 5, 5));
  DeleteObject(rg);
}

TEST(MetafileHostile, GetMetaFileOpensRegularFilesOnly) {
  std::filesystem::create_directories(std::getenv("HOME"));
  const std::string fifo = std::string(std::getenv("HOME")) + "/pipe.wmf";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(GetMetaFile(fifo.c_str()), 0);  // answered at once, not blocked waiting for a writer
  unlink(fifo.c_str());
  EXPECT_EQ(GetMetaFile(std::getenv("HOME")), 0);  // a folder
}

}  // namespace
