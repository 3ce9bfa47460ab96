// The TIFF reader: the first directory of either byte order, strips that are
// uncompressed, PackBits, one-dimensional Modified Huffman or LZW, 1, 4 or 8 bits.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "graphics/image_input.h"

namespace {

// Loads the first directory into a TiffState, refuses what the decoders cannot handle, makes a
// slot in the image table and then decodes strip by strip into one scratch row. Finished rows go
// through RowSink to ImagePutRow. Directory lookups and decoders share one ImageInput and so one
// read position: the directory is read whole before values stored elsewhere are fetched, and a
// strip's start is found before the seek to it. Data that end early leave a partial picture and a
// warning, while a bad LZW code refuses the picture.
constexpr int kMaxEntries = 45;

struct TiffState {
  bool big = false;
  uint32_t length = 0, width = 0;
  // Larger than any length accepted below, so a file without the tag is clipped to one strip
  // holding the whole picture.
  uint32_t rowsPerStrip = 4294967294u;
  uint32_t stripOffsets = 0;
  uint32_t samples = 1, bitsPerSample = 1, compression = 1;
  uint32_t photometric = 1;
  uint32_t colourMap = 0;
  bool hasColourMap = false;
  uint8_t stripEntry[12] = {};  // the StripOffsets entry as stored
  bool hasStrips = false;
  // Tags that change how samples read; pictures other than the plain form are refused.
  uint32_t sampleFormat = 1, predictor = 1, fillOrder = 1;
};

uint16_t U16(const TiffState& t, const uint8_t* p) { return ImgU16(p, t.big); }
uint32_t U32(const TiffState& t, const uint8_t* p) { return ImgU32(p, t.big); }

// The value of a directory entry as the reader uses it: inline, or the first
// item at its offset.
uint32_t EntryValue(const TiffState& t, ImageInput& in, const uint8_t* e) {
  // An entry is 12 bytes: tag at 0, type at 2, count at 4 and a four-byte field at 8 that holds
  // either the value or its file offset.
  const uint16_t type = U16(t, e + 2);
  const uint32_t count = U32(t, e + 4);
  const uint8_t* v = e + 8;
  uint8_t at[4] = {};
  switch (type) {
    case 1:  // BYTE
      if (count <= 4) return v[0];
      in.Seek(U32(t, v));
      in.Read(at, 1);
      return at[0];
    case 3:  // SHORT
      // Short values sit at the front of the field in both byte orders, so two bytes must be read.
      // A big-endian 640 is stored as 02 80 00 00: U16 gives 640, where U32 would give 41943040.
      if (count <= 2) return U16(t, v);
      in.Seek(U32(t, v));
      in.Read(at, 2);
      return U16(t, at);
    case 5:  // RATIONAL: the numerator
      in.Seek(U32(t, v));
      in.Read(at, 4);
      return U32(t, at);
    default:  // ASCII, LONG and the rest
      if (count == 1) return U32(t, v);
      in.Seek(U32(t, v));
      in.Read(at, 4);
      return U32(t, at);
  }
}

// Start of strip k, through the offsets array when there is more than one strip.
uint32_t StripStart(const TiffState& t, ImageInput& in, uint32_t k) {
  const uint16_t type = U16(t, t.stripEntry + 2);
  const uint32_t count = U32(t, t.stripEntry + 4);
  const uint8_t* v = t.stripEntry + 8;
  if (type == 3) {  // SHORT offsets: inline up to two
    // Two offsets fill the four-byte field, the second at v + 2. Clamping k to 1 keeps the read
    // inside the entry.
    if (count <= 2) return U16(t, v + 2 * std::min<uint32_t>(k, 1));
    uint8_t at[2] = {};
    in.Seek(U32(t, v) + 2 * k);
    in.Read(at, 2);
    return U16(t, at);
  }
  // With a single offset the field is the offset itself, which EntryValue has already fetched.
  if (count == 1) return t.stripOffsets;
  uint8_t at[4] = {};
  in.Seek(U32(t, v) + 4 * k);  // the entry's own field holds where the array lies
  in.Read(at, 4);
  return U32(t, at);
}

// Hands decoded rows to the table, inverted for white-is-zero pictures.
struct RowSink {
  int16_t slot;
  uint32_t offset;
  bool invert;
  // Inverts in place, so the caller's row is changed; the decoders clear or refill it before the
  // next row. Only the first `bytes` bytes are inverted, which leaves the padding up to the stride
  // alone.
  void Put(uint8_t* row, uint32_t bytes, uint32_t index) const {
    if (invert)
      for (uint32_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    ImagePutRow(slot, row, index, offset);
  }
};

// ---- Modified Huffman (ITU-T T.4 one-dimensional codes).
struct HuffCode {
  uint16_t bits;  // the code, right-aligned
  // Needed beside the bits because leading zeros are lost: in the white table 0x7 means run 2 at 4
  // bits, run 10 at 5 bits and run 1 at 6 bits.
  uint8_t length;
  uint16_t run;
};

// Terminating codes 0-63 and make-up codes 64-1728, then the shared extended
// make-up codes 1792-2560.
constexpr HuffCode kWhite[] = {
    {0x35, 8, 0},    {0x7, 6, 1},     {0x7, 4, 2},     {0x8, 4, 3},     {0xB, 4, 4},     {0xC, 4, 5},
    {0xE, 4, 6},     {0xF, 4, 7},     {0x13, 5, 8},    {0x14, 5, 9},    {0x7, 5, 10},    {0x8, 5, 11},
    {0x8, 6, 12},    {0x3, 6, 13},    {0x34, 6, 14},   {0x35, 6, 15},   {0x2A, 6, 16},   {0x2B, 6, 17},
    {0x27, 7, 18},   {0xC, 7, 19},    {0x8, 7, 20},    {0x17, 7, 21},   {0x3, 7, 22},    {0x4, 7, 23},
    {0x28, 7, 24},   {0x2B, 7, 25},   {0x13, 7, 26},   {0x24, 7, 27},   {0x18, 7, 28},   {0x2, 8, 29},
    {0x3, 8, 30},    {0x1A, 8, 31},   {0x1B, 8, 32},   {0x12, 8, 33},   {0x13, 8, 34},   {0x14, 8, 35},
    {0x15, 8, 36},   {0x16, 8, 37},   {0x17, 8, 38},   {0x28, 8, 39},   {0x29, 8, 40},   {0x2A, 8, 41},
    {0x2B, 8, 42},   {0x2C, 8, 43},   {0x2D, 8, 44},   {0x4, 8, 45},    {0x5, 8, 46},    {0xA, 8, 47},
    {0xB, 8, 48},    {0x52, 8, 49},   {0x53, 8, 50},   {0x54, 8, 51},   {0x55, 8, 52},   {0x24, 8, 53},
    {0x25, 8, 54},   {0x58, 8, 55},   {0x59, 8, 56},   {0x5A, 8, 57},   {0x5B, 8, 58},   {0x4A, 8, 59},
    {0x4B, 8, 60},   {0x32, 8, 61},   {0x33, 8, 62},   {0x34, 8, 63},   {0x1B, 5, 64},   {0x12, 5, 128},
    {0x17, 6, 192},  {0x37, 7, 256},  {0x36, 8, 320},  {0x37, 8, 384},  {0x64, 8, 448},  {0x65, 8, 512},
    {0x68, 8, 576},  {0x67, 8, 640},  {0xCC, 9, 704},  {0xCD, 9, 768},  {0xD2, 9, 832},  {0xD3, 9, 896},
    {0xD4, 9, 960},  {0xD5, 9, 1024}, {0xD6, 9, 1088}, {0xD7, 9, 1152}, {0xD8, 9, 1216}, {0xD9, 9, 1280},
    {0xDA, 9, 1344}, {0xDB, 9, 1408}, {0x98, 9, 1472}, {0x99, 9, 1536}, {0x9A, 9, 1600}, {0x18, 6, 1664},
    {0x9B, 9, 1728},
};
constexpr HuffCode kBlack[] = {
    {0x37, 10, 0},   {0x2, 3, 1},     {0x3, 2, 2},     {0x2, 2, 3},     {0x3, 3, 4},     {0x3, 4, 5},
    {0x2, 4, 6},     {0x3, 5, 7},     {0x5, 6, 8},     {0x4, 6, 9},     {0x4, 7, 10},    {0x5, 7, 11},
    {0x7, 7, 12},    {0x4, 8, 13},    {0x7, 8, 14},    {0x18, 9, 15},   {0x17, 10, 16},  {0x18, 10, 17},
    {0x8, 10, 18},   {0x67, 11, 19},  {0x68, 11, 20},  {0x6C, 11, 21},  {0x37, 11, 22},  {0x28, 11, 23},
    {0x17, 11, 24},  {0x18, 11, 25},  {0xCA, 12, 26},  {0xCB, 12, 27},  {0xCC, 12, 28},  {0xCD, 12, 29},
    {0x68, 12, 30},  {0x69, 12, 31},  {0x6A, 12, 32},  {0x6B, 12, 33},  {0xD2, 12, 34},  {0xD3, 12, 35},
    {0xD4, 12, 36},  {0xD5, 12, 37},  {0xD6, 12, 38},  {0xD7, 12, 39},  {0x6C, 12, 40},  {0x6D, 12, 41},
    {0xDA, 12, 42},  {0xDB, 12, 43},  {0x54, 12, 44},  {0x55, 12, 45},  {0x56, 12, 46},  {0x57, 12, 47},
    {0x64, 12, 48},  {0x65, 12, 49},  {0x52, 12, 50},  {0x53, 12, 51},  {0x24, 12, 52},  {0x37, 12, 53},
    {0x38, 12, 54},  {0x27, 12, 55},  {0x28, 12, 56},  {0x58, 12, 57},  {0x59, 12, 58},  {0x2B, 12, 59},
    {0x2C, 12, 60},  {0x5A, 12, 61},  {0x66, 12, 62},  {0x67, 12, 63},  {0xF, 10, 64},   {0xC8, 12, 128},
    {0xC9, 12, 192}, {0x5B, 12, 256}, {0x33, 12, 320}, {0x34, 12, 384}, {0x35, 12, 448}, {0x6C, 13, 512},
    {0x6D, 13, 576}, {0x4A, 13, 640}, {0x4B, 13, 704}, {0x4C, 13, 768}, {0x4D, 13, 832}, {0x72, 13, 896},
    {0x73, 13, 960}, {0x74, 13, 1024}, {0x75, 13, 1088}, {0x76, 13, 1152}, {0x77, 13, 1216}, {0x52, 13, 1280},
    {0x53, 13, 1344}, {0x54, 13, 1408}, {0x55, 13, 1472}, {0x5A, 13, 1536}, {0x5B, 13, 1600}, {0x64, 13, 1664},
    {0x65, 13, 1728},
};
constexpr HuffCode kExtended[] = {
    {0x8, 11, 1792},  {0xC, 11, 1856},  {0xD, 11, 1920},  {0x12, 12, 1984}, {0x13, 12, 2048},
    {0x14, 12, 2112}, {0x15, 12, 2176}, {0x16, 12, 2240}, {0x17, 12, 2304}, {0x1C, 12, 2368},
    {0x1D, 12, 2432}, {0x1E, 12, 2496}, {0x1F, 12, 2560},
};
// Kept apart from -1, since HuffRow skips an end-of-line code but gives up on a failure.
constexpr int kEol = -2;

// Hands out bits from the top of each byte down, so 0xB0 gives 1, 0, 1, 1 and then zeros. It reads
// on from wherever the input stands, so the seek to a strip comes before the first Bit.
class BitReader {
public:
  explicit BitReader(ImageInput& in) : m_in(in) {}
  int Bit() {
    if (m_left == 0) {
      m_byte = m_in.Byte();
      if (m_byte < 0) return -1;
      m_left = 8;
    }
    --m_left;
    return (m_byte >> m_left) & 1;
  }
  // Forgets the unread bits of the current byte, so the next Bit fetches a new one. On a byte
  // boundary nothing is lost.
  void Align() { m_left = 0; }

private:
  ImageInput& m_in;
  int m_byte = 0;
  int m_left = 0;
};

// One code of the colour; the run, kEol, or -1 at the end of the data or on a bad code.
int HuffRun(BitReader& bits, bool black) {
  uint32_t code = 0;
  // No code is the beginning of another, so the first match while the code grows bit by bit is the
  // right one. Black bits 0, 1, 0 match nothing at two bits, then 0x2 at three bits gives run 1.
  // The longest code has 13 bits.
  for (int length = 1; length <= 13; ++length) {
    const int b = bits.Bit();
    if (b < 0) return -1;
    code = (code << 1) | static_cast<uint32_t>(b);
    for (const HuffCode& c : black ? std::span<const HuffCode>(kBlack) : std::span<const HuffCode>(kWhite))
      if (c.length == length && c.bits == code) return c.run;
    for (const HuffCode& c : kExtended)
      if (c.length == length && c.bits == code) return c.run;
    // Eleven zero bits then a one: an end-of-line code, perhaps after fill zeros.
    if (length == 12 && code == 1) return kEol;
    // Twelve zeros can only be fill before an end-of-line code. The closing one is looked for in
    // the next 64 bits, and a longer stretch of zeros counts as bad data.
    if (length == 12 && code == 0) {
      for (int fill = 0; fill < 64; ++fill) {
        const int z = bits.Bit();
        if (z < 0) return -1;
        if (z == 1) return kEol;
      }
      return -1;
    }
  }
  return -1;
}

// Decodes one row: white runs set, black runs clear; false when the data gave out.
bool HuffRow(BitReader& bits, uint8_t* row, uint32_t width, uint32_t bytes) {
  // The row starts out white, padding included, so only black runs have to be drawn.
  std::memset(row, 0xFF, bytes);
  // Rows begin on a byte boundary in this coding; bits left over from the previous row are
  // dropped.
  bits.Align();
  uint32_t x = 0;
  // A row opens with a white run. One that starts with black carries a white run of 0 first, which
  // still flips the colour below.
  bool black = false;
  while (x < width) {
    uint32_t run = 0;
    for (;;) {
      const int r = HuffRun(bits, black);
      if (r == kEol) continue;
      if (r < 0) return false;
      // A white run of 1000 arrives as make-up code 960 and then terminating code 40. A run of
      // exactly 64 still needs the terminating code 0 to end the loop.
      run += static_cast<uint32_t>(r);
      if (r < 64) break;  // a make-up code adds to the code that follows
    }
    // A run that reaches past the right edge is cut there, which keeps the writes inside the row.
    const uint32_t end = std::min(width, x + run);
    if (black)
      for (uint32_t i = x; i < end; ++i) row[i >> 3] &= static_cast<uint8_t>(~(0x80 >> (i & 7)));
    x = end;
    black = !black;
  }
  return true;
}

// ---- LZW: 9 to 12-bit codes, most significant bit first.
class Lzw {
public:
  static constexpr int kClear = 256, kEnd = 257, kFirst = 258, kTable = 4096;
  // The four arrays are indexed by code and allocated once. Reset rewrites just the 256 single
  // bytes; later entries may be stale, but Strip refuses codes beyond m_next before using them.
  Lzw() : m_prefix(kTable), m_suffix(kTable), m_first(kTable), m_length(kTable) {}
  void Reset() {
    for (int i = 0; i < 256; ++i) {
      m_prefix[i] = -1;
      m_suffix[i] = static_cast<uint8_t>(i);
      m_first[i] = static_cast<uint8_t>(i);
      m_length[i] = 1;
    }
    m_next = kFirst;
    m_width = 9;
    m_old = -1;
  }
  // Decodes one strip into `out`; 1 done, 0 data gave out, -1 bad code.
  template <typename Out>
  int Strip(ImageInput& in, Out&& out) {
    Reset();
    uint32_t acc = 0;
    int have = 0;
    // Long enough for any string: an entry is one byte longer than an earlier one, and at most
    // 3838 entries follow the single bytes.
    uint8_t text[kTable];
    for (;;) {
      while (have < m_width) {
        const int b = in.Byte();
        if (b < 0) return 0;
        acc = (acc << 8) | static_cast<uint32_t>(b);
        have += 8;
      }
      // The oldest unread bits are on top. After bytes 0x80 0x0B, have is 16 and a 9-bit code is
      // 0x800B >> 7 = 256, the clear code; 7 bits stay for the next one.
      const int code = static_cast<int>((acc >> (have - m_width)) & ((1u << m_width) - 1));
      have -= m_width;
      if (code == kEnd) return 1;
      if (code == kClear) {
        Reset();
        continue;
      }
      // The one code allowed before it is in the table is the entry about to be added, and that
      // needs a previous code. Straight after a clear there is none.
      if (code > m_next || (code == m_next && m_old < 0)) return -1;
      int emit = code;
      uint8_t head;
      // The code names the entry being made now: the previous string plus its own first byte.
      // After 65 the code 258 therefore stands for 65, 65.
      if (code == m_next) {
        head = m_first[m_old];
      } else {
        head = m_first[code];
      }
      // The entry is added before the text is built, because the code in hand may be this very
      // entry. A full table stays as it is until a clear code.
      if (m_old >= 0 && m_next < kTable) {
        m_prefix[m_next] = static_cast<int16_t>(m_old);
        m_suffix[m_next] = head;
        m_first[m_next] = m_first[m_old];
        m_length[m_next] = static_cast<uint16_t>(m_length[m_old] + 1);
        ++m_next;
        // Codes widen one entry early: once entry 510 is stored and m_next is 511, the next code
        // has 10 bits. There is no step at 4095, so the width stops at 12.
        if (m_next == 511 || m_next == 1023 || m_next == 2047) ++m_width;
      } else if (m_old >= 0 && code == m_next) {
        return -1;  // the table is full and the code names nothing
      }
      int n = m_length[emit];
      // Following prefixes yields the string from its last byte to its first, so the text is
      // filled from the end. The length is known beforehand, and the loop stops on it before the
      // -1 prefix of a single byte is used.
      for (int i = n - 1, c = emit; i >= 0; --i, c = m_prefix[c]) text[i] = m_suffix[c];
      // A false answer means the receiver has enough; the rest of the strip is left unread and
      // counts as done.
      if (!out(text, n)) return 1;
      m_old = code;
    }
  }

private:
  std::vector<int16_t> m_prefix;
  std::vector<uint8_t> m_suffix, m_first;
  std::vector<uint16_t> m_length;
  int m_next = kFirst;
  int m_width = 9;
  int m_old = -1;
};

}  // namespace

// Everything the directory can reveal is checked before ImageNew, so those refusals carry -1;
// later ones carry the slot that has been made.
int16_t ImageReadTiff(const char* path, int16_t spool) {
  ImageInput in;
  if (int e = in.OpenStream(path)) return static_cast<int16_t>(e);
  uint8_t head[8];
  if (!in.ReadAll(head, 8)) return ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);
  TiffState t;
  t.big = head[0] == 0x4D && head[1] == 0x4D;
  in.Seek(U32(t, head + 4));
  uint8_t countBytes[2];
  if (!in.ReadAll(countBytes, 2)) return ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);
  // Entries past the 45 that dir can hold are ignored.
  const int count = std::min<int>(U16(t, countBytes), kMaxEntries);
  uint8_t dir[kMaxEntries * 12];
  if (!in.ReadAll(dir, static_cast<uint32_t>(count) * 12)) return ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = dir + 12 * i;
    const uint16_t tag = U16(t, e);
    switch (tag) {
      case 256: t.width = EntryValue(t, in, e); break;
      case 257: t.length = EntryValue(t, in, e); break;
      case 258: t.bitsPerSample = EntryValue(t, in, e); break;
      case 259: t.compression = EntryValue(t, in, e); break;
      case 262: t.photometric = EntryValue(t, in, e); break;
      case 273:
        // StripStart needs the type, count and array offset of the entry, while EntryValue gives
        // just the first offset.
        std::memcpy(t.stripEntry, e, 12);
        t.stripOffsets = EntryValue(t, in, e);
        t.hasStrips = true;
        break;
      case 277: t.samples = EntryValue(t, in, e); break;
      case 278: t.rowsPerStrip = EntryValue(t, in, e); break;
      case 266: t.fillOrder = EntryValue(t, in, e); break;
      case 317: t.predictor = EntryValue(t, in, e); break;
      case 339: t.sampleFormat = EntryValue(t, in, e); break;
      case 320:
        t.hasColourMap = true;
        // Taken as an offset without looking at the count: even a 1-bit map has six 16-bit values
        // and cannot fit the field.
        t.colourMap = U32(t, e + 8);
        break;
      default: break;
    }
  }
  // The product is 64 bits wide so that large values cannot wrap round to an accepted depth. For a
  // colour picture EntryValue gives the first of the three depths, and 3 * 8 = 24 gets its own
  // message.
  const uint64_t bits64 = uint64_t{t.samples} * t.bitsPerSample;
  if (bits64 == 24) return ImageRefuse(-1, ERR_IMAGE_24BIT, path);
  if (t.samples != 1 || (bits64 != 1 && bits64 != 4 && bits64 != 8)) return ImageRefuse(-1, ERR_IMAGE_LAYOUT, path);
  const uint32_t c = t.compression;
  if (c != 1 && c != 2 && c != 5 && c != 32773) return ImageRefuse(-1, ERR_IMAGE_LAYOUT, path);
  if (c == 2 && bits64 != 1) return ImageRefuse(-1, ERR_IMAGE_LAYOUT, path);
  if (t.sampleFormat != 1 || t.predictor != 1 || t.fillOrder != 1) return ImageRefuse(-1, ERR_IMAGE_LAYOUT, path);
  if (t.width == 0 || t.length == 0 || !t.hasStrips) return ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);
  const uint16_t bits = static_cast<uint16_t>(bits64);
  if (t.width > static_cast<uint32_t>(IMAGE_MAX_SIDE) || t.length > static_cast<uint32_t>(IMAGE_MAX_SIDE))
    return ImageRefuse(-1, ERR_IMAGE_LAYOUT, path);
  BITMAPINFOHEADER info = ImageInfoHeader(static_cast<int32_t>(t.width), static_cast<int32_t>(t.length), bits);
  const int16_t slot = ImageNew(&info, spool);
  if (slot < 0) return -1;
  ImageRecord* r = ImageGet(slot);

  RGBQUAD* pal = ImagePalette(r);
  if (t.hasColourMap) {
    // All reds, then greens, then blues, 16 bits each: the high byte counts.
    const uint32_t n = 1u << bits;
    // Six bytes for each colour, in three blocks of 2 * n. With 16 colours, entry 5 has its red at
    // byte 10, green at 42 and blue at 74.
    std::vector<uint8_t> map(6 * n);
    in.Seek(t.colourMap);
    in.Read(map.data(), 6 * n);
    for (uint32_t i = 0; i < n; ++i)
      pal[i] = RGBQUAD{static_cast<BYTE>(U16(t, &map[4 * n + 2 * i]) >> 8), static_cast<BYTE>(U16(t, &map[2 * n + 2 * i]) >> 8),
                       static_cast<BYTE>(U16(t, &map[2 * i]) >> 8), 0};
  } else {
    ImageDefaultPalette(slot, "tiff");
  }

  // File rows are padded to a byte, table rows to four bytes: ten 4-bit pixels take 5 bytes here
  // and a stride of 8.
  const uint32_t rowBytes = static_cast<uint32_t>((uint64_t{t.width} * bits + 7) / 8);
  const uint32_t stride = ImageRowStride(t.width, bits);
  ImageScratch rowBlock(slot, stride);
  if (!rowBlock) return ImageRefuse(slot, 0, path);
  uint8_t* row = rowBlock.get();
  // The Huffman decoder writes colours directly, so only raw data follow the photometric tag.
  const RowSink sink{slot, 40 + ImagePaletteSize(bits), t.photometric == 0 && c != 2};
  // At least 1, because a stored 0 would divide by zero in the next line.
  const uint32_t perStrip = std::max<uint32_t>(1, std::min(t.rowsPerStrip, t.length));
  // Rounded up for a short last strip: 100 rows at 32 per strip make 4 strips, the last with 4
  // rows.
  const uint32_t strips = (t.length + perStrip - 1) / perStrip;
  const uint32_t declared = U32(t, t.stripEntry + 4);
  bool complete = true;
  bool refused = false;
  // One decoder serves the whole picture, as Strip resets it. Nothing returns between here and the
  // delete.
  Lzw* lzw = c == 5 ? new Lzw : nullptr;

  for (uint32_t s = 0; s < strips && complete && !refused; ++s) {
    // The file lists fewer offsets than the picture needs, and reading on would take other bytes
    // for offsets.
    if (s >= declared) {
      complete = false;
      break;
    }
    const uint32_t first = s * perStrip;
    const uint32_t rows = std::min(perStrip, t.length - first);
    in.Seek(StripStart(t, in, s));
    if (c == 1) {
      for (uint32_t k = 0; k < rows; ++k) {
        std::memset(row, 0, stride);
        if (!in.ReadAll(row, rowBytes)) {
          complete = false;
          break;
        }
        sink.Put(row, rowBytes, first + k);
      }
    } else if (c == 32773) {
      for (uint32_t k = 0; k < rows && complete; ++k) {
        std::memset(row, 0, stride);
        uint32_t at = 0;
        while (at < rowBytes) {
          const int n = in.Byte();
          if (n < 0) {
            complete = false;
            break;
          }
          // A count byte below 128 is followed by n + 1 literal bytes, one above 128 by a byte
          // repeated 257 - n times, so 254 means 3 copies. 128 does nothing.
          if (n < 128) {
            for (int i = 0; i <= n; ++i) {
              const int b = in.Byte();
              if (b < 0) {
                complete = false;
                break;
              }
              // Literals beyond the row are still consumed, so that the next count byte is read
              // from the right place.
              if (at < rowBytes) row[at++] = static_cast<uint8_t>(b);
            }
          } else if (n > 128) {
            const int b = in.Byte();
            if (b < 0) {
              complete = false;
              break;
            }
            for (int i = 0; i < 257 - n && at < rowBytes; ++i) row[at++] = static_cast<uint8_t>(b);
          }
          if (!complete) break;
        }
        // A row cut short is stored too, with zeros for the part that did not arrive; the other
        // decoders drop theirs.
        sink.Put(row, rowBytes, first + k);
      }
    } else if (c == 2) {
      BitReader reader(in);
      for (uint32_t k = 0; k < rows; ++k) {
        if (!HuffRow(reader, row, t.width, stride)) {
          complete = false;
          break;
        }
        sink.Put(row, rowBytes, first + k);
      }
    } else {
      // Both counters live outside the callback, since the text of one code may end in the middle
      // of a row or run over several.
      uint32_t k = 0, at = 0;
      std::memset(row, 0, stride);
      const int e = lzw->Strip(in, [&](const uint8_t* text, int n) {
        for (int i = 0; i < n; ++i) {
          row[at++] = text[i];
          if (at == rowBytes) {
            sink.Put(row, rowBytes, first + k);
            std::memset(row, 0, stride);
            at = 0;
            if (++k == rows) return false;
          }
        }
        return true;
      });
      // A strip that stops before its rows are full is incomplete, whether the data ran out or the
      // end code came early.
      if (e < 0) refused = true;
      else if (k < rows) complete = false;
    }
  }
  delete lzw;
  if (refused) return ImageRefuse(slot, ERR_IMAGE_DAMAGED, path);
  if (!complete) ImageWarnDamaged(path);
  if (ImageFinish(slot) != 0) return ImageRefuse(slot, 0, path);
  return slot;
}
