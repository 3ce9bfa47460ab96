// Parsing the binary templates with every length checked.
#include "resource/templates.h"

#include <cstring>

#include "resource/directory.h"
#include "resource/format.h"

namespace plat::res {

namespace {

// Reads little-endian values and strings from a block; once a read runs past
// the end the reader stays failed and every later read gives 0.
class Reader {
public:
  // A null block counts as size 0, so the first read of a value fails instead of touching memory.
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}
  bool ok() const { return m_ok; }
  // Gives 0 after a failure too, so a caller that tests it before peeking with at() does not look
  // at data beyond a failed read.
  size_t remaining() const { return m_ok ? m_size - m_at : 0; }
  size_t offset() const { return m_at; }
  uint8_t u8() {
    if (!Need(1))
      return 0;
    return m_data[m_at++];
  }
  uint16_t u16() {
    if (!Need(2))
      return 0;
    uint16_t v = static_cast<uint16_t>(m_data[m_at] | (m_data[m_at + 1] << 8));
    m_at += 2;
    return v;
  }
  // The low half comes first. With just two bytes left the low half is still returned while the
  // reader turns failed, so a value counts only once ok() has been checked.
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  // A NUL-terminated string that must end inside the block.
  std::string str() {
    // The search for the NUL is limited to the bytes left. The terminator is consumed but not
    // returned, so an empty string still takes one byte.
    if (!m_ok)
      return {};
    const void* end = std::memchr(m_data + m_at, 0, m_size - m_at);
    if (!end) {
      m_ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(m_data + m_at), static_cast<const char*>(end));
    m_at += s.size() + 1;
    return s;
  }
  void bytes(size_t n, std::vector<uint8_t>& out) {
    if (!Need(n))
      return;
    out.assign(m_data + m_at, m_data + m_at + n);
    m_at += n;
  }
  // Unchecked view of the next byte; test ok() and remaining() before reading through it.
  const uint8_t* at() const { return m_data + m_at; }
  void skip(size_t n) {
    if (Need(n))
      m_at += n;
  }

private:
  // m_at never passes m_size, so the subtraction cannot wrap, and a huge n is refused where m_at +
  // n could overflow. A failed check is permanent, which lets the parsers read many fields in a
  // row and test ok() once.
  bool Need(size_t n) {
    if (!m_ok || n > m_size - m_at)
      m_ok = false;
    return m_ok;
  }
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
  bool m_ok = true;
};

// Reads items up to the one carrying kMenuEnd and calls itself for each popup. The bar is depth 0,
// so popups down to depth 16 pass and one at 17 fails, which bounds the recursion on damaged data.
// Every round takes at least three bytes or fails, so the loop ends.
bool MenuLevel(Reader& r, std::vector<MenuItemTemplate>& items, int depth) {
  if (depth > kMaxMenuDepth)
    return false;
  for (;;) {
    MenuItemTemplate item;
    uint16_t flags = r.u16();
    item.flags = static_cast<uint16_t>(flags & ~kMenuEnd);
    // A popup has no id in the data; reading one here would shift everything after it by two
    // bytes.
    if (!(flags & kMenuPopup))
      item.id = r.u16();
    item.text = r.str();
    if (!r.ok())
      return false;
    // The popup's own items come before its next sibling, so they are read before this item's end
    // flag is acted on. Flags 0x0090 mean a popup that is also the last of its level: its children
    // are read first, then this level returns.
    if ((flags & kMenuPopup) && !MenuLevel(r, item.items, depth + 1))
      return false;
    items.push_back(std::move(item));
    if (flags & kMenuEnd)
      return true;
  }
}

}  // namespace

bool MenuItemTemplate::IsPopup() const { return (flags & kMenuPopup) != 0; }
// Besides the flag, a plain item with id 0 and no text counts as a separator; a popup is left out
// of that test because its id is 0 anyway.
bool MenuItemTemplate::IsSeparator() const { return (flags & kMenuSeparator) != 0 || (!IsPopup() && id == 0 && text.empty()); }

bool ParseMenuTemplate(const uint8_t* data, size_t size, MenuTemplate& out) {
  out = MenuTemplate{};
  Reader r(data, size);
  uint16_t version = r.u16();
  uint16_t headerSize = r.u16();
  if (!r.ok() || version != 0)
    return false;
  // Extra header bytes are stepped over, so the items start at 4 + headerSize.
  r.skip(headerSize);
  if (!r.ok() || !MenuLevel(r, out.items, 0)) {
    out = MenuTemplate{};
    return false;
  }
  return true;
}

// Entries are five bytes, and only the flag 0x80 ends the table. Data that runs out before it, an
// empty block included, fails and leaves out empty.
bool ParseAccelTable(const uint8_t* data, size_t size, std::vector<AccelEntry>& out) {
  out.clear();
  Reader r(data, size);
  for (;;) {
    AccelEntry e;
    uint8_t flags = r.u8();
    e.key = r.u16();
    e.command = r.u16();
    if (!r.ok()) {
      out.clear();
      return false;
    }
    e.flags = static_cast<uint8_t>(flags & ~kAccelLast);
    out.push_back(e);
    if (flags & kAccelLast)
      return true;
  }
}

bool ParseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate& out) {
  out = DialogTemplate{};
  Reader r(data, size);
  // Filled apart from out and moved there at the end, so a failure halfway leaves out empty rather
  // than partly filled.
  DialogTemplate d;
  d.style = r.u32();
  uint8_t count = r.u8();
  d.x = r.i16();
  d.y = r.i16();
  d.cx = r.i16();
  d.cy = r.i16();
  // A menu given by number starts with 0xFF. Without that mark it is a string, and the single NUL
  // of an empty one means no menu.
  if (r.ok() && r.remaining() && *r.at() == 0xFF) {
    r.u8();
    d.menuId = r.u16();
  } else {
    d.menuName = r.str();
  }
  d.className = r.str();
  d.caption = r.str();
  // The size and face exist only with this style bit; reading them without it would eat the start
  // of the first item.
  if (d.style & kDialogSetFont) {
    d.pointSize = r.u16();
    d.faceName = r.str();
  }
  static const char* const kClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  for (int i = 0; i < count && r.ok(); ++i) {
    DialogItemTemplate item;
    item.x = r.i16();
    item.y = r.i16();
    item.cx = r.i16();
    item.cy = r.i16();
    item.id = r.u16();
    item.style = r.u32();
    // A set high bit marks a one-byte class: 0x81 gives index 1, "EDIT". Values from 0x86 up name
    // no predefined class and fail the whole template.
    if (r.ok() && r.remaining() && (*r.at() & 0x80)) {
      uint8_t c = r.u8();
      if (c < kClassButton || c > kClassComboBox)
        return false;
      item.className = kClasses[c - kClassButton];
    } else {
      item.className = r.str();
    }
    item.text = r.str();
    uint8_t extra = r.u8();
    r.bytes(extra, item.extra);
    d.items.push_back(std::move(item));
  }
  if (!r.ok())
    return false;
  out = std::move(d);
  return true;
}

bool ParseCursorImage(const uint8_t* data, size_t size, bool cursor, CursorImage& out) {
  out = CursorImage{};
  Reader r(data, size);
  CursorImage img;
  // Only cursor data has the hot spot before the header; for icons it stays 0, 0 and passes the
  // range check below.
  if (cursor) {
    img.hotX = r.u16();
    img.hotY = r.u16();
  }
  uint32_t headerSize = r.u32();
  int32_t width = r.i32();
  int32_t height2 = r.i32();
  uint16_t planes = r.u16();
  uint16_t bits = r.u16();
  uint32_t compression = r.u32();
  // Passes the image size and the two resolutions to reach the count of colours used; the skip of
  // 4 after it completes the 40-byte header.
  r.skip(12);
  uint32_t used = r.u32();
  r.skip(4);
  if (!r.ok() || headerSize < kBitmapInfoHeaderSize || planes != 1 || compression != 0)
    return false;
  // The stored height covers the XOR and AND rows together, so it must be even and may reach 512
  // for an image 256 high. These limits also keep the size arithmetic below small.
  if (width < 1 || width > 256 || height2 < 2 || height2 > 512 || height2 % 2 != 0)
    return false;
  if (bits != 1 && bits != 4 && bits != 8)
    return false;
  r.skip(headerSize - kBitmapInfoHeaderSize);
  // A count of 0 means the full table: 2, 16 or 256 colours for 1, 4 or 8 bits. The check bounds
  // the table before it is allocated.
  uint32_t colours = used ? used : (1u << bits);
  if (colours > (1u << bits))
    return false;
  std::vector<uint32_t> table(colours);
  for (uint32_t& c : table) {
    uint8_t b = r.u8(), g = r.u8(), rd = r.u8();
    r.u8();
    c = (static_cast<uint32_t>(rd) << 16) | (static_cast<uint32_t>(g) << 8) | b;
  }
  int height = height2 / 2;
  if (img.hotX >= width || img.hotY >= height)
    return false;
  // Rows are rounded up to 4 bytes. At 32 pixels and 4 bits a colour row takes 16 bytes and a mask
  // row 4, so 32 rows need 640 bytes, checked once here; the pixel loop then reads through raw
  // pointers.
  size_t xorStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  size_t andStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
  if (!r.ok() || r.remaining() < (xorStride + andStride) * static_cast<size_t>(height))
    return false;
  const uint8_t* xorBits = r.at();
  const uint8_t* andBits = xorBits + xorStride * height;
  img.width = width;
  img.height = height;
  img.colors.resize(static_cast<size_t>(width) * height);
  img.mask.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up.
    const uint8_t* xr = xorBits + xorStride * (height - 1 - y);
    const uint8_t* ar = andBits + andStride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint32_t index;
      // The leftmost pixel sits in the highest bits. With 1 bit, x = 10 is bit 5 of byte 1; with 4
      // bits, an even x is the upper half of its byte.
      if (bits == 1)
        index = (xr[x / 8] >> (7 - x % 8)) & 1;
      else if (bits == 4)
        index = (x % 2 == 0) ? (xr[x / 2] >> 4) : (xr[x / 2] & 0x0F);
      else
        index = xr[x];
      // A table shorter than the full range can be overrun by a pixel value, which counts as
      // damage.
      if (index >= colours)
        return false;
      size_t i = static_cast<size_t>(y) * width + x;
      img.colors[i] = table[index];
      img.mask[i] = static_cast<uint8_t>((ar[x / 8] >> (7 - x % 8)) & 1);
    }
  }
  out = std::move(img);
  return true;
}

// A missing resource leaves out as it was, while a damaged one empties it. The two loaders below
// behave the same way.
bool LoadMenuTemplate(HMODULE module, LPCSTR name, MenuTemplate& out) {
  const uint8_t* data;
  size_t size;
  return FindBytes(module, MAKEINTRESOURCE(kTypeMenu), name, data, size) && ParseMenuTemplate(data, size, out);
}

bool LoadAccelTable(HMODULE module, LPCSTR name, std::vector<AccelEntry>& out) {
  const uint8_t* data;
  size_t size;
  return FindBytes(module, MAKEINTRESOURCE(kTypeAccelerator), name, data, size) && ParseAccelTable(data, size, out);
}

bool LoadDialogTemplate(HMODULE module, LPCSTR name, DialogTemplate& out) {
  const uint8_t* data;
  size_t size;
  return FindBytes(module, MAKEINTRESOURCE(kTypeDialog), name, data, size) && ParseDialogTemplate(data, size, out);
}

bool LoadCursorImage(HMODULE module, LPCSTR name, bool cursor, CursorImage& out) {
  const uint8_t* data;
  size_t size;
  uint16_t groupType = cursor ? kTypeGroupCursor : kTypeGroupIcon;
  if (!FindBytes(module, MAKEINTRESOURCE(groupType), name, data, size))
    return false;
  Reader r(data, size);
  uint16_t reserved = r.u16();
  uint16_t type = r.u16();
  uint16_t count = r.u16();
  // The first group entry is 14 bytes with the image id in its last two, for icons and cursors
  // alike, so one skip serves both layouts.
  r.skip(12);
  uint16_t imageId = r.u16();
  if (!r.ok() || reserved != 0 || type != (cursor ? 2 : 1) || count < 1)
    return false;
  const uint8_t* image;
  size_t imageSize;
  return FindBytes(module, MAKEINTRESOURCE(cursor ? kTypeCursor : kTypeIcon), MAKEINTRESOURCE(imageId), image,
                   imageSize) &&
         ParseCursorImage(image, imageSize, cursor, out);
}

}  // namespace plat::res
