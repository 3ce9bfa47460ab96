// Recording metafiles: standard records in call order, an object table that takes the
// lowest free slot, and the metafile handles (memory bits, disk files, global blocks).
#include "metafile/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "gdi/gdi_internal.h"
#include "kernel/dospath.h"
#include "win/memory.h"

namespace plat::gdi {

namespace {

// Turns GDI calls on a metafile DC into 16-bit record words, and stores, loads and checks finished
// metafiles. The hooks look up the DC's MetaRecorder; it writes a creation record when an object
// is first needed and then refers to it by slot index. CloseMetaFile has Finish add the header and
// end record, optionally writes a file, and puts the bits in a global block that serves as the
// handle. Slot numbers are implied by order, so the recorder and the player must both pick the
// lowest free slot.
uint16_t W(int v) { return static_cast<uint16_t>(static_cast<int16_t>(v)); }
// Writes the low byte first, as the format wants, whatever the byte order of the machine.
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, static_cast<uint16_t>(x));
  Put16(v, static_cast<uint16_t>(x >> 16));
}
// Packs bytes in pairs, low byte first, and fills an odd end with zero: "ABC" becomes 0x4241,
// 0x0043.
void PutBytes(std::vector<uint16_t>& words, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i += 2)
    words.push_back(static_cast<uint16_t>(p[i] | ((i + 1 < n ? p[i + 1] : 0) << 8)));
}

// Null for an ordinary DC, which makes the hooks below answer false without recording.
MetaRecorder* RecorderOf(HDC h) {
  DC* dc = LookupDC(h);
  return dc && dc->kind == DCKind::MetaFile ? dc->meta.get() : nullptr;
}

// The recorders that currently exist, so that the deletion of an object can reach those that hold
// it.
std::vector<MetaRecorder*>& LiveRecorders() {
  static std::vector<MetaRecorder*> live;
  return live;
}

}  // namespace

// ---- The recorder --------------------------------------------------------------------

MetaRecorder::MetaRecorder(std::string file) : m_file(std::move(file)) { LiveRecorders().push_back(this); }

// Without this, MetaObjectDeleted would follow a pointer to a destroyed recorder.
MetaRecorder::~MetaRecorder() { std::erase(LiveRecorders(), this); }

void MetaRecorder::Record(uint16_t function, const std::vector<uint16_t>& params) {
  // The size counts the three header words too: a record with two parameters has size 5. The
  // largest one goes into the file header.
  uint32_t size = 3 + static_cast<uint32_t>(params.size());
  m_words.push_back(static_cast<uint16_t>(size));
  m_words.push_back(static_cast<uint16_t>(size >> 16));
  m_words.push_back(function);
  m_words.insert(m_words.end(), params.begin(), params.end());
  m_maxRecord = std::max(m_maxRecord, size);
}

// A new slot is appended only when the existing ones are taken. It stays 0 until Create fills it,
// so a slot that is not used is offered again.
int MetaRecorder::LowestFree() {
  for (size_t i = 0; i < m_slots.size(); ++i)
    if (!m_slots[i])
      return static_cast<int>(i);
  // Records name slots with 16 bits, so the table stops growing at 65535 slots.
  if (m_slots.size() >= 0xFFFF)
    return -1;
  m_slots.push_back(0);
  return static_cast<int>(m_slots.size() - 1);
}

// Writes a new creation record even if obj already has a slot; SlotFor is the way to reuse one.
// Answers -1 with nothing recorded when the object cannot be described.
int MetaRecorder::Create(HGDIOBJ obj) {
  std::vector<uint16_t> p;
  uint16_t fn = 0;
  switch (Objects().KindOf(obj)) {
    case HandleKind::Pen: {
      auto* pen = Lookup<PenObj>(obj, HandleKind::Pen);
      COLORREF c = pen->lp.lopnColor;
      // The colour is split low word first: 0x00FF8040 becomes 0x8040, 0x00FF. The zero is the
      // unused y of the width.
      p = {W(pen->lp.lopnStyle), W(pen->lp.lopnWidth.x), 0, static_cast<uint16_t>(c), static_cast<uint16_t>(c >> 16)};
      fn = META_CREATEPENINDIRECT;
      break;
    }
    case HandleKind::Brush: {
      auto* b = Lookup<BrushObj>(obj, HandleKind::Brush);
      // The brush's bitmap exists only in this program, so its pixels go into the record.
      if (b->lb.lbStyle == BS_PATTERN || b->lb.lbStyle == BS_DIBPATTERN) {
        // An 8 x 8 DIB: 1-bit for monochrome patterns (the player applies its colours), else 24-bit.
        std::vector<uint32_t> px(64);
        for (int i = 0; i < 64; ++i)
          px[i] = b->monoPattern ? (b->pattern[i] ? 0xFFFFFF : 0) : b->pattern[i];
        std::vector<uint8_t> dib = EncodePackedDib(px.data(), 8, 8, b->monoPattern ? 1 : 24, b->monoPattern);
        p = {static_cast<uint16_t>(b->monoPattern ? BS_PATTERN : BS_DIBPATTERN), DIB_RGB_COLORS};
        PutBytes(p, dib.data(), dib.size());
        fn = META_DIBCREATEPATTERNBRUSH;
        break;
      }
      COLORREF c = b->lb.lbColor;
      p = {W(b->lb.lbStyle), static_cast<uint16_t>(c), static_cast<uint16_t>(c >> 16), W(static_cast<int>(b->lb.lbHatch))};
      fn = META_CREATEBRUSHINDIRECT;
      break;
    }
    case HandleKind::Font: {
      uint8_t lf[50] = {};
      if (!Fonts().logFontRecord || !Fonts().logFontRecord(obj, lf))
        return -1;
      // The face name starts at byte 18 and is cut after its terminator: "Arial" gives 18 + 6 = 24
      // bytes. A name that fills its 32 bytes gives 50.
      size_t faceLen = strnlen(reinterpret_cast<const char*>(lf + 18), 32);
      size_t n = 18 + std::min<size_t>(faceLen + 1, 32);
      PutBytes(p, lf, n);
      fn = META_CREATEFONTINDIRECT;
      break;
    }
    case HandleKind::Palette: {
      auto* pal = Lookup<PaletteObj>(obj, HandleKind::Palette);
      p = {0x300, W(static_cast<int>(pal->entries.size()))};
      for (const PALETTEENTRY& e : pal->entries) {
        // Two words per entry, low byte first: red 0x10 and green 0x20 make 0x2010.
        p.push_back(static_cast<uint16_t>(e.peRed | (e.peGreen << 8)));
        p.push_back(static_cast<uint16_t>(e.peBlue | (e.peFlags << 8)));
      }
      fn = META_CREATEPALETTE;
      break;
    }
    case HandleKind::Region: {
      p = RegionRecord(Lookup<RegionObj>(obj, HandleKind::Region)->rgn);
      fn = META_CREATEREGION;
      break;
    }
    default:
      return -1;
  }
  // The slot is taken only after the parameters are complete, so a failure above leaves the table
  // as it was.
  int slot = LowestFree();
  if (slot < 0)
    return -1;
  Record(fn, p);
  m_slots[slot] = obj;
  // Regions stay out of the lookup, so SlotFor does not reuse an old record after the region has
  // changed.
  if (Objects().KindOf(obj) != HandleKind::Region)
    m_slotOf[obj] = slot;
  // The most slots in use at one time becomes the header's object count, from which the player
  // sizes its table. Taking the lowest free slot keeps indexes below that number.
  size_t used = std::count_if(m_slots.begin(), m_slots.end(), [](HGDIOBJ h) { return h != 0; });
  m_maxObjects = std::max(m_maxObjects, used);
  return slot;
}

int MetaRecorder::SlotFor(HGDIOBJ obj) {
  auto it = m_slotOf.find(obj);
  if (it != m_slotOf.end())
    return it->second;
  return Create(obj);
}

// Ignores an index outside the table or a slot already empty, so a second call writes no second
// delete record.
void MetaRecorder::FreeSlot(int slot) {
  if (slot < 0 || slot >= static_cast<int>(m_slots.size()) || !m_slots[slot])
    return;
  Record(META_DELETEOBJECT, {static_cast<uint16_t>(slot)});
  // The slot's handle is the key here, so this must come before the slot is cleared.
  m_slotOf.erase(m_slots[slot]);
  m_slots[slot] = 0;
}

void MetaRecorder::Delete(HGDIOBJ obj) {
  auto it = m_slotOf.find(obj);
  if (it != m_slotOf.end())
    FreeSlot(it->second);
}

std::vector<uint8_t> MetaRecorder::Finish(uint16_t type) const {
  std::vector<uint8_t> out;
  // Counted in words: 9 for the header, the records, and 3 for the end record. A single 5-word
  // record gives 17.
  uint32_t total = 9 + static_cast<uint32_t>(m_words.size()) + 3;
  Put16(out, type);
  Put16(out, 9);
  Put16(out, 0x300);
  Put32(out, total);
  Put16(out, static_cast<uint16_t>(m_maxObjects));
  Put32(out, m_maxRecord);
  Put16(out, 0);
  for (uint16_t w : m_words)
    Put16(out, w);
  Put32(out, 3);  // the end record
  Put16(out, 0);
  return out;
}

// ---- Regions in the format's layout -------------------------------------------------------

std::vector<uint16_t> RegionRecord(const Region& r) {
  // nextInChain, objectType 6, objectCount (2 words), regionSize (bytes), scanCount, maxScan,
  // bounding box; then per scan: count, top, bottom, count/2 (left, right) pairs, count.
  std::vector<uint16_t> scans;
  // The widest band in spans, not edges: a band with 4 x values has 2.
  int maxScan = 0;
  uint16_t nScans = 0;
  for (const Region::Band& b : r.Bands()) {
    int count = static_cast<int>(b.xs.size());
    maxScan = std::max(maxScan, count / 2);
    // The count stands before and after the edges. A band from y 0 to 10 with one span from 5 to
    // 20 becomes 2, 0, 10, 5, 20, 2.
    scans.push_back(W(count));
    scans.push_back(W(b.top));
    scans.push_back(W(b.bottom));
    for (int x : b.xs)
      scans.push_back(W(x));
    scans.push_back(W(count));
    ++nScans;
  }
  IRect box = r.Box();
  std::vector<uint16_t> p{0, 6, 0, 0, 0, nScans, W(maxScan), W(box.left), W(box.top), W(box.right), W(box.bottom)};
  // The byte size is filled in once the scans are known: 11 header words and one 6-word scan give
  // 34.
  p[4] = static_cast<uint16_t>((p.size() + scans.size()) * 2);
  p.insert(p.end(), scans.begin(), scans.end());
  return p;
}

bool RegionFromRecord(const uint16_t* w, size_t n, Region& out) {
  // The header takes 11 words. Of these only the scan count is used; the recorded size and
  // bounding box are ignored. On failure out is left unchanged.
  if (n < 11)
    return false;
  size_t scans = w[5];
  size_t at = 11;
  std::vector<IRect> rects;
  // Writers give scans top to bottom with sorted, disjoint spans; those cost little to
  // join whatever their number. Scans out of that order can overlap, and the union of n
  // crossing rectangles has n^2 pieces, so only a few of them are taken.
  constexpr size_t kMaxDisorderedRects = 256;
  bool ordered = true;
  int lastBottom = INT_MIN;
  for (size_t s = 0; s < scans; ++s) {
    if (at + 3 > n)
      return false;
    size_t count = w[at];
    int top = static_cast<int16_t>(w[at + 1]), bottom = static_cast<int16_t>(w[at + 2]);
    // Edges come in pairs, so an odd count is an error. A scan takes 3 words, its edges and the
    // repeated count.
    if ((count & 1) || at + 3 + count + 1 > n)
      return false;
    // Bands and spans may touch but not overlap. Once broken, the order stays broken for the rest
    // of the region.
    ordered = ordered && top >= lastBottom;
    lastBottom = std::max(lastBottom, bottom);
    int lastRight = INT_MIN;
    for (size_t i = 0; i < count; i += 2) {
      int left = static_cast<int16_t>(w[at + 3 + i]), right = static_cast<int16_t>(w[at + 4 + i]);
      ordered = ordered && left >= lastRight;
      lastRight = std::max(lastRight, right);
      rects.push_back(IRect{left, top, right, bottom});
    }
    // Rectangles read before the disorder showed count towards the limit as well.
    if (!ordered && rects.size() > kMaxDisorderedRects)
      return false;
    at += 3 + count + 1;
  }
  out = Region::FromRects(rects);
  return true;
}

bool ValidMetaBits(const uint8_t* b, size_t size) {
  // The smallest metafile is an 18-byte header and a 6-byte end record.
  if (!b || size < 18 + 6)
    return false;
  uint16_t type = static_cast<uint16_t>(b[0] | (b[1] << 8));
  uint16_t hsize = static_cast<uint16_t>(b[2] | (b[3] << 8));
  if ((type != 1 && type != 2) || hsize != 9)
    return false;
  size_t at = 18;
  while (at + 6 <= size) {
    uint32_t words = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
    uint16_t fn = static_cast<uint16_t>(b[at + 4] | (b[at + 5] << 8));
    // Comparing with the words that remain keeps the step below inside the buffer, and the minimum
    // of 3 guarantees progress.
    if (words < 3 || words > (size - at) / 2)
      return false;
    // Bytes after the end record are allowed, since a global block can be larger than the size
    // asked for.
    if (fn == 0)
      return true;
    at += static_cast<size_t>(words) * 2;
  }
  return false;  // no end record
}

// ---- Hooks the GDI calls ---------------------------------------------------------------------

bool MetaRecord(HDC h, uint16_t function, const std::vector<uint16_t>& params) {
  MetaRecorder* m = RecorderOf(h);
  if (!m)
    return false;
  m->Record(function, params);
  return true;
}

bool MetaSelectObject(HDC h, HGDIOBJ obj) {
  MetaRecorder* m = RecorderOf(h);
  if (!m)
    return false;
  if (!obj) {  // no clip region
    // Index 0 need not be free here; the player treats a slot that holds no region as "no
    // clipping".
    m->Record(META_SELECTCLIPREGION, {0});
    return true;
  }
  HandleKind kind = Objects().KindOf(obj);
  if (kind == HandleKind::Region) {
    // A region may change after selection, so each selection writes it anew.
    int slot = m->Create(obj);
    if (slot < 0)
      return false;
    m->Record(META_SELECTCLIPREGION, {static_cast<uint16_t>(slot)});
    // The region can go right after its use, because SelectClipRgn works with a copy.
    m->FreeSlot(slot);
    return true;
  }
  // On first use this writes the creation record, which therefore stands before the select record.
  int slot = m->SlotFor(obj);
  if (slot < 0)
    return false;
  m->Record(kind == HandleKind::Palette ? META_SELECTPALETTE : META_SELECTOBJECT, {static_cast<uint16_t>(slot)});
  return true;
}

// A later object may get the same handle value. If the slot stayed, SlotFor would take the new
// object for the old one.
void MetaObjectDeleted(HGDIOBJ obj) {
  for (MetaRecorder* m : LiveRecorders())
    if (m->Holds(obj))
      m->Delete(obj);
}

void MetaDeleteDC(DC& dc) { dc.meta.reset(); }

bool MetaRecordRegionCall(HDC h, uint16_t fn, HRGN rgn, HBRUSH brush, const std::vector<uint16_t>& extra) {
  MetaRecorder* m = RecorderOf(h);
  if (!m)
    return false;
  int r = m->Create(rgn);
  if (r < 0)
    return false;
  // region, [brush], [height, width]
  std::vector<uint16_t> p{static_cast<uint16_t>(r)};
  // The brush keeps its slot for later use, while the region is created and deleted around this
  // one call.
  if (brush) {
    int b = m->SlotFor(brush);
    if (b < 0) {
      // The region's creation is already recorded, so a matching delete record keeps the player's
      // slots in step.
      m->FreeSlot(r);
      return false;
    }
    p.push_back(static_cast<uint16_t>(b));
  }
  p.insert(p.end(), extra.begin(), extra.end());
  m->Record(fn, p);
  m->FreeSlot(r);
  return true;
}

bool MetaRecordTextOut(HDC h, int x, int y, const char* text, int count) {
  MetaRecorder* m = RecorderOf(h);
  if (!m || count < 0 || (count > 0 && !text))
    return false;
  // Count, characters, then y before x, the order in which the player reads them.
  std::vector<uint16_t> p{W(count)};
  PutBytes(p, reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(count));
  p.push_back(W(y));
  p.push_back(W(x));
  m->Record(META_TEXTOUT, p);
  return true;
}

bool MetaRecordExtTextOut(HDC h, int x, int y, UINT options, const RECT* rc, const char* text, int count,
                          const int* dx) {
  MetaRecorder* m = RecorderOf(h);
  if (!m || count < 0 || (count > 0 && !text))
    return false;
  std::vector<uint16_t> p{W(y), W(x), W(count), W(static_cast<int>(options))};
  if ((options & 6) && rc) {
    p.push_back(W(rc->left));
    p.push_back(W(rc->top));
    p.push_back(W(rc->right));
    p.push_back(W(rc->bottom));
  } else if (options & 6) {
    // No rectangle was given, so its flags are cleared; otherwise the player would read the first
    // text words as a rectangle.
    p[3] = W(static_cast<int>(options & ~6u));
  }
  PutBytes(p, reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(count));
  if (dx)
    for (int i = 0; i < count; ++i)
      p.push_back(W(dx[i]));
  m->Record(META_EXTTEXTOUT, p);
  return true;
}

bool MetaRecordSetTextJustification(HDC h, int breakExtra, int breakCount) {
  return MetaRecord(h, META_SETTEXTJUSTIFICATION, {W(breakCount), W(breakExtra)});
}
bool MetaRecordSetTextCharacterExtra(HDC h, int extra) { return MetaRecord(h, META_SETTEXTCHAREXTRA, {W(extra)}); }
bool MetaRecordSetTextAlign(HDC h, UINT align) { return MetaRecord(h, META_SETTEXTALIGN, {W(static_cast<int>(align))}); }

// ---- Files ----------------------------------------------------------------------------------

std::string LinuxPathOf(const char* dosPath, bool forCreate) {
  // An empty result means the path could not be translated; a null name is treated as an empty
  // one.
  std::string p = dosPath ? dosPath : "";
  std::string out;
  if (plat::dos::ToLinux(p, out, forCreate) != 0)
    return {};
  return out;
}

bool WriteFileBytes(const char* dosPath, const std::vector<uint8_t>& bytes) {
  std::string path = LinuxPathOf(dosPath, true);
  if (path.empty())
    return false;
  // The bytes go to a neighbouring file that is then renamed, so a failed write leaves an existing
  // metafile untouched.
  std::string tmp = path + ".tmp~";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f)
    return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and closing can still report an error from
  // buffered data.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// Reads a regular file only: a FIFO or device would block or never end.
bool ReadFileBytes(const char* dosPath, std::vector<uint8_t>& out) {
  constexpr size_t kMaxFile = 64u * 1024 * 1024;
  std::string path = LinuxPathOf(dosPath, false);
  if (path.empty())
    return false;
  // O_NONBLOCK keeps open itself from waiting on a FIFO, before fstat can reject it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat st;
  // The open descriptor is examined, not the path, so the file checked is the file read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFile) {
    close(fd);
    return false;
  }
  out.clear();
  uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out.insert(out.end(), buf, buf + n);
    // The file may grow while it is read, so the limit is tested again here.
    if (out.size() > kMaxFile) {
      ok = false;
      break;
    }
  }
  close(fd);
  return ok;
}

// A memory metafile is a global block holding its bits, so its handle can travel to
// another program inside a metafile picture and be freed there.
HMETAFILE NewMetaFile(const std::vector<uint8_t>& bits) {
  if (bits.empty())
    return 0;
  HGLOBAL g = GlobalAlloc(0x2002, static_cast<DWORD>(bits.size()));  // moveable, shareable
  if (!g)
    return 0;
  void* p = GlobalLock(g);
  if (!p) {
    GlobalFree(g);
    return 0;
  }
  std::memcpy(p, bits.data(), bits.size());
  GlobalUnlock(g);
  return g;
}

bool MetaBits(HMETAFILE mf, std::vector<uint8_t>& out) {
  if (!mf)
    return false;
  DWORD size = GlobalSize(mf);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(mf));
  if (!p)
    return false;
  // The bits are checked and copied while the block is locked, since a moveable block has a fixed
  // address only then.
  bool ok = ValidMetaBits(p, size);
  if (ok)
    out.assign(p, p + size);
  GlobalUnlock(mf);
  return ok;
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

// Without a file name the metafile lives in memory only. The new DC owns the recorder.
HDC CreateMetaFile(LPCSTR file) {
  return NewMetaFileDC(std::make_unique<MetaRecorder>(file ? file : ""));
}

HMETAFILE CloseMetaFile(HDC h) {
  DC* dc = LookupDC(h);
  if (!dc || dc->kind != DCKind::MetaFile || !dc->meta)
    return 0;
  bool disk = !dc->meta->File().empty();
  // Type 1 on disk too: other programs refuse the disk type 2 in a file.
  std::vector<uint8_t> bits = dc->meta->Finish(1);
  // A failed write still uses up the DC: the caller gets 0 and must not use h again.
  if (disk && !WriteFileBytes(dc->meta->File().c_str(), bits)) {
    DeleteDCObject(h);
    return 0;
  }
  DeleteDCObject(h);
  return NewMetaFile(bits);
}

HMETAFILE GetMetaFile(LPCSTR file) {
  std::vector<uint8_t> bytes;
  if (!file || !ReadFileBytes(file, bytes))
    return 0;
  size_t skip = 0;
  // A placeable metafile has a 22-byte header in front. It is skipped, and the handle holds the
  // standard bits alone.
  if (bytes.size() >= 22 && (bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24)) ==
                                PLACEABLE_METAFILE_KEY)
    skip = 22;
  if (!ValidMetaBits(bytes.data() + skip, bytes.size() - skip))
    return 0;
  return NewMetaFile(std::vector<uint8_t>(bytes.begin() + static_cast<long>(skip), bytes.end()));
}

HMETAFILE CopyMetaFile(HMETAFILE mf, LPCSTR file) {
  std::vector<uint8_t> bits;
  if (!MetaBits(mf, bits))
    return 0;
  // The copy gets type 1 even when the source says 2. Checked bits have at least 24 bytes, so both
  // indexes exist.
  bits[0] = 1, bits[1] = 0;
  if (file && *file && !WriteFileBytes(file, bits))
    return 0;
  return NewMetaFile(bits);
}

BOOL DeleteMetaFile(HMETAFILE mf) {
  std::vector<uint8_t> bits;
  // A global block that holds no metafile is refused and not freed.
  if (!MetaBits(mf, bits))
    return FALSE;
  GlobalFree(mf);
  return TRUE;
}

// The handle already is the global block of the bits.
HGLOBAL GetMetaFileBits(HMETAFILE mf) {
  std::vector<uint8_t> bits;
  return MetaBits(mf, bits) ? mf : 0;
}

HMETAFILE SetMetaFileBits(HGLOBAL g) {
  std::vector<uint8_t> bits;
  // The block itself becomes the metafile, without a copy, so DeleteMetaFile later frees the
  // caller's block.
  return MetaBits(g, bits) ? g : 0;
}
