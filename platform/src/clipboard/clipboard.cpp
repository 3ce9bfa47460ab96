// The clipboard of this session: formats in the order they were set, delayed
// rendering through the owner, CF_TEXT and CF_OEMTEXT made from each other on
// demand, and the CF_TEXT bridge to the desktop's clipboard.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "clipboard/clipboard_internal.h"
#include "core/core.h"
#include "ipc/client.h"
#include "ipc/router.h"
#include "ipc/wire.h"
#include "kernel/cp_850.h"
#include "kernel/cp_utf8.h"
#include "win/atoms.h"
#include "win/clipboard.h"
#include "win/codepage.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/messages.h"
#include "win/metafile.h"
#include "win/user.h"

namespace plat::clip {

namespace {

struct Entry {
  UINT format = 0;
  HANDLE data = 0;   // 0 while delayed
  bool delayed = false;
  bool made = false;  // CF_TEXT or CF_OEMTEXT converted from the other one
  bool remote = false;    // delayed in another program: its owner renders it when asked
  UINT remoteFormat = 0;  // the format's number there
};

struct ClipState {
  bool open = false;
  HWND openBy = 0;
  HWND owner = 0;
  std::vector<Entry> formats;
  int rendering = 0;       // inside WM_RENDERFORMAT / WM_RENDERALLFORMATS
  UINT renderingFormat = 0;
  bool textChanged = false;  // CF_TEXT set since the clipboard was opened
  bool emptied = false;      // emptied since the clipboard was opened
  bool changed = false;      // any format set since the clipboard was opened
  OfferText offer = nullptr;
  // The session's clipboard across programs: the serial the broker gave this
  // program's content (0: the content is not this program's), and the owner
  // and serial of content taken from another program.
  uint32_t published = 0;
  HWND remoteOwner = 0;
  uint32_t remoteSerial = 0;
};

ClipState& C() {
  static ClipState s;
  return s;
}

Entry* Find(UINT format) {
  for (Entry& e : C().formats)
    if (e.format == format)
      return &e;
  return nullptr;
}

bool IsPrivate(UINT f) { return f >= CF_PRIVATEFIRST && f <= CF_PRIVATELAST; }

// Frees what the clipboard owns for one format.
void Release(UINT format, HANDLE h) {
  if (!h || IsPrivate(format) || format == CF_OWNERDISPLAY)
    return;
  switch (format) {
    case CF_BITMAP:
    case CF_DSPBITMAP:
    case CF_PALETTE:
      DeleteObject(h);
      return;
    case CF_METAFILEPICT:
    case CF_DSPMETAFILEPICT:
      if (GlobalSize(h) >= sizeof(METAFILEPICT)) {
        if (auto* p = static_cast<METAFILEPICT*>(GlobalLock(h))) {
          HMETAFILE mf = p->hMF;
          GlobalUnlock(h);
          if (mf)
            DeleteMetaFile(mf);
        }
      }
      GlobalFree(h);
      return;
    default:
      if (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST)
        DeleteObject(h);
      else
        GlobalFree(h);
  }
}

void FreeAll() {
  std::vector<Entry> old;
  old.swap(C().formats);
  for (const Entry& e : old)
    Release(e.format, e.data);
}

// Drops the converted twin of a text format that was just replaced.
void DropMade(UINT twin) {
  auto& v = C().formats;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].format == twin && v[i].made) {
      Release(v[i].format, v[i].data);
      v.erase(v.begin() + static_cast<long>(i));
      return;
    }
}

// The NUL-ended text of a block, read within its size.
std::string BlockText(HANDLE h) {
  std::string s;
  if (!h)
    return s;
  DWORD size = GlobalSize(h);
  if (const auto* p = static_cast<const char*>(GlobalLock(h))) {
    s.assign(p, strnlen(p, size));
    GlobalUnlock(h);
  }
  return s;
}

HGLOBAL TextBlock(const std::string& s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(s.size() + 1));
  if (!h)
    return 0;
  auto* p = static_cast<char*>(GlobalLock(h));
  if (!p) {
    GlobalFree(h);
    return 0;
  }
  std::memcpy(p, s.c_str(), s.size() + 1);
  GlobalUnlock(h);
  return h;
}

// Asks the owner to render a delayed format; the handle it set, or 0.
HANDLE Render(Entry& e) {
  ClipState& s = C();
  UINT format = e.format;
  if (!s.owner || !IsWindow(s.owner) || (s.rendering && s.renderingFormat == format))
    return 0;
  ++s.rendering;
  UINT before = s.renderingFormat;
  s.renderingFormat = format;
  SendMessage(s.owner, WM_RENDERFORMAT, format, 0);
  s.renderingFormat = before;
  --s.rendering;
  Entry* now = Find(format);
  return now && !now->delayed ? now->data : 0;
}

// ---- the clipboard across the programs of the session ----

// Formats whose data are bytes another program can hold too: global blocks,
// bitmaps (carried as a DIB) and metafile pictures (their header and the
// metafile's bits). Handles that mean something only here (private formats,
// GDI objects, palettes, owner display) stay here.
bool Crosses(UINT f) {
  switch (f) {
    case CF_TEXT:
    case CF_BITMAP:
    case CF_METAFILEPICT:
    case CF_DSPMETAFILEPICT:
    case CF_SYLK:
    case CF_DIF:
    case CF_TIFF:
    case CF_OEMTEXT:
    case CF_DIB:
    case CF_DSPTEXT:
    case CF_DSPBITMAP:
      return true;
    default:
      return f >= 0xC000 && f <= 0xFFFF;
  }
}

bool IsBitmapFormat(UINT f) { return f == CF_BITMAP || f == CF_DSPBITMAP; }
bool IsPictFormat(UINT f) { return f == CF_METAFILEPICT || f == CF_DSPMETAFILEPICT; }

// A metafile picture as bytes: mapping mode and extents (16 bits each, low
// byte first), then the metafile's bits.
constexpr size_t kPictHeader = 6;

std::string PictToBytes(HANDLE h) {
  if (GlobalSize(h) < sizeof(METAFILEPICT))
    return {};
  METAFILEPICT pict{};
  if (const auto* p = static_cast<const METAFILEPICT*>(GlobalLock(h))) {
    pict = *p;
    GlobalUnlock(h);
  }
  HGLOBAL bits = pict.hMF ? GetMetaFileBits(CopyMetaFile(pict.hMF, nullptr)) : 0;
  if (!bits)
    return {};
  std::string out(kPictHeader, '\0');
  const int16_t head[3] = {pict.mm, pict.xExt, pict.yExt};
  for (int i = 0; i < 3; ++i) {
    out[static_cast<size_t>(2 * i)] = static_cast<char>(head[i] & 0xFF);
    out[static_cast<size_t>(2 * i + 1)] = static_cast<char>((head[i] >> 8) & 0xFF);
  }
  const DWORD size = GlobalSize(bits);
  if (const auto* p = static_cast<const char*>(GlobalLock(bits))) {
    out.append(p, size);
    GlobalUnlock(bits);
  }
  DeleteMetaFile(SetMetaFileBits(bits));
  return out.size() > kPictHeader ? out : std::string();
}

// The picture back: 0 when its metafile's bits are not a whole metafile.
HANDLE BytesToPict(const std::string& bytes) {
  if (bytes.size() <= kPictHeader || bytes.size() > kMaxDesktopBytes)
    return 0;
  auto at = [&](size_t i) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  };
  const size_t n = bytes.size() - kPictHeader;
  HGLOBAL bits = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(n));
  void* p = bits ? GlobalLock(bits) : nullptr;
  if (!p) {
    if (bits)
      GlobalFree(bits);
    return 0;
  }
  std::memcpy(p, bytes.data() + kPictHeader, n);
  GlobalUnlock(bits);
  HMETAFILE mf = SetMetaFileBits(bits);
  if (!mf) {
    GlobalFree(bits);
    return 0;
  }
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
  auto* pict = h ? static_cast<METAFILEPICT*>(GlobalLock(h)) : nullptr;
  if (!pict) {
    if (h)
      GlobalFree(h);
    DeleteMetaFile(mf);
    return 0;
  }
  pict->mm = at(0);
  pict->xExt = at(2);
  pict->yExt = at(4);
  pict->hMF = mf;
  GlobalUnlock(h);
  return h;
}

// A bitmap as a 24-bit DIB (header and rows).
std::string BitmapToDib(HBITMAP b) {
  BITMAP bm{};
  if (!b || GetObject(b, sizeof bm, &bm) == 0 || !PictureSizeAllowed(bm.bmWidth, bm.bmHeight))
    return {};
  const uint32_t stride = (static_cast<uint32_t>(bm.bmWidth) * 3 + 3) & ~3u;
  std::string out(sizeof(BITMAPINFOHEADER) + stride * static_cast<uint32_t>(bm.bmHeight), '\0');
  auto* info = reinterpret_cast<BITMAPINFOHEADER*>(out.data());
  info->biSize = sizeof(BITMAPINFOHEADER);
  info->biWidth = bm.bmWidth;
  info->biHeight = bm.bmHeight;
  info->biPlanes = 1;
  info->biBitCount = 24;
  info->biCompression = BI_RGB;
  info->biSizeImage = stride * static_cast<uint32_t>(bm.bmHeight);
  HDC screen = GetDC(0);
  int lines = GetDIBits(screen, b, 0, static_cast<UINT>(bm.bmHeight), out.data() + sizeof(BITMAPINFOHEADER),
                        reinterpret_cast<BITMAPINFO*>(out.data()), DIB_RGB_COLORS);
  ReleaseDC(0, screen);
  return lines > 0 ? out : std::string();
}

// A 24-bit DIB from another program back to a bitmap; 0 when the bytes are
// not one whole such picture of an allowed size.
HBITMAP DibToBitmap(const std::string& dib) {
  BITMAPINFOHEADER h{};
  if (dib.size() < sizeof h)
    return 0;
  std::memcpy(&h, dib.data(), sizeof h);
  if (h.biSize != sizeof h || h.biBitCount != 24 || h.biCompression != BI_RGB || h.biPlanes != 1 ||
      !PictureSizeAllowed(h.biWidth, h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight))
    return 0;
  const uint64_t stride = (static_cast<uint64_t>(h.biWidth) * 3 + 3) & ~3ull;
  const uint64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (dib.size() - sizeof h < stride * rows)
    return 0;
  HDC screen = GetDC(0);
  HBITMAP b = CreateDIBitmap(screen, &h, CBM_INIT, dib.data() + sizeof h,
                             reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
  ReleaseDC(0, screen);
  return b;
}

// The bytes of a format's data as they cross to another program.
std::string BytesOf(UINT format, HANDLE h) {
  if (!h)
    return {};
  if (IsBitmapFormat(format))
    return BitmapToDib(static_cast<HBITMAP>(h));
  if (IsPictFormat(format))
    return PictToBytes(h);
  std::string out;
  const DWORD size = GlobalSize(h);
  if (const auto* p = static_cast<const char*>(GlobalLock(h))) {
    out.assign(p, size);
    GlobalUnlock(h);
  }
  return out;
}

// A handle of this program holding bytes another program gave.
HANDLE HandleOf(UINT format, const std::string& bytes) {
  if (IsBitmapFormat(format))
    return DibToBitmap(bytes);
  if (IsPictFormat(format))
    return BytesToPict(bytes);
  if (bytes.empty() || bytes.size() > kMaxDesktopBytes)
    return 0;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(bytes.size()));
  void* p = h ? GlobalLock(h) : nullptr;
  if (!p) {
    if (h)
      GlobalFree(h);
    return 0;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// Formats up to this size go to the broker with the list; larger ones, and
// delayed ones, are rendered by this program when another one asks.
constexpr size_t kInlineBytes = 1u << 20;
constexpr size_t kInlineTotal = 4u << 20;

// Tells the broker what this program's clipboard now holds. update: the same
// content as published before, with more formats rendered; ownerGoing: the
// owner window is going, so everything rendered travels with the list.
void Publish(bool update, bool ownerGoing) {
  ClipState& s = C();
  if (!ipc::Connected())
    return;
  std::vector<ipc::ClipFormat> list;
  size_t total = 0;
  const bool mayAsk = s.owner && !ownerGoing;
  for (const Entry& e : s.formats) {
    if (e.made || e.remote || !Crosses(e.format) || (e.delayed && !mayAsk))
      continue;
    ipc::ClipFormat f;
    f.format = e.format;
    if (e.format >= 0xC000) {
      char name[256] = {};
      if (GlobalGetAtomName(static_cast<ATOM>(e.format), name, sizeof name) == 0)
        continue;
      f.name = name;
    }
    if (!e.delayed) {
      std::string bytes = BytesOf(e.format, e.data);
      const size_t limit = mayAsk ? kInlineBytes : ipc::kMaxClipboardBytes;
      if (bytes.empty() || (bytes.size() > limit || total + bytes.size() > (mayAsk ? kInlineTotal : limit))) {
        if (!mayAsk)
          continue;  // too large to travel and nobody left to render it
      } else {
        total += bytes.size();
        f.hasBytes = true;
        f.bytes = std::move(bytes);
      }
    }
    list.push_back(std::move(f));
  }
  s.published = ipc::ClipPublish(s.owner, update ? s.published : 0, list);
}

// Asks the other program that owns the clipboard to render a format.
HANDLE FetchRemote(Entry& e) {
  ClipState& s = C();
  std::string bytes;
  LRESULT r = 0;
  const WPARAM request = static_cast<WPARAM>(static_cast<uint64_t>(s.remoteSerial) << 32 | e.remoteFormat);
  if (!ipc::RouteWindowOp(s.remoteOwner, ipc::wire::kOpClipRender, request, &r, &bytes) || r == 0)
    return 0;
  HANDLE h = HandleOf(e.format, bytes);
  if (!h)
    return 0;
  e.data = h;
  e.delayed = false;
  e.remote = false;
  return h;
}

HANDLE Data(UINT format) {
  Entry* e = Find(format);
  if (!e)
    return 0;
  if (e->delayed)
    return e->remote ? FetchRemote(*e) : Render(*e);
  return e->data;
}

void Offer(const std::string& ansi) {
  if (C().offer)
    C().offer(AnsiToUtf8(ansi));
}

}  // namespace

void WindowDestroying(HWND h) {
  ClipState& s = C();
  if (!h)
    return;
  if (s.owner == h) {
    // Delayed formats get their last chance; whatever stays delayed is gone.
    bool anyDelayed = std::any_of(s.formats.begin(), s.formats.end(), [](const Entry& e) { return e.delayed; });
    if (anyDelayed) {
      ++s.rendering;
      SendMessage(h, WM_RENDERALLFORMATS, 0, 0);
      --s.rendering;
      auto& v = s.formats;
      v.erase(std::remove_if(v.begin(), v.end(), [](const Entry& e) { return e.delayed; }), v.end());
    }
    // Other programs keep what was rendered, without asking this window again.
    if (s.published && s.owner == h)
      Publish(true, true);
    if (s.owner == h) {
      SendMessage(h, WM_DESTROYCLIPBOARD, 0, 0);
      // The owner frees its private items on WM_DESTROYCLIPBOARD: they leave with it.
      auto& v = s.formats;
      v.erase(std::remove_if(v.begin(), v.end(), [](const Entry& e) { return IsPrivate(e.format); }), v.end());
      s.owner = 0;
    }
  }
  if (s.open && s.openBy == h) {
    s.open = false;
    s.openBy = 0;
  }
}

// Another program of this session put something on the clipboard since this
// one last looked: ours is emptied (the owner told) and holds that program's
// formats, the ones it renders on demand asked of it when they are read.
void TakeOtherProgramsContent() {
  std::vector<ipc::ClipFormat> list;
  HWND owner = 0;
  uint32_t serial = 0;
  if (!ipc::Connected() || !ipc::ClipTake(&list, &owner, &serial))
    return;
  ClipState& s = C();
  HWND old = s.owner;
  s.owner = 0;
  if (old && IsWindow(old))
    SendMessage(old, WM_DESTROYCLIPBOARD, 0, 0);
  FreeAll();
  s.published = 0;
  s.remoteOwner = owner;
  s.remoteSerial = serial;
  for (const ipc::ClipFormat& f : list) {
    // A registered format goes by its name: its number here may differ.
    UINT local = f.name.empty() ? f.format : RegisterClipboardFormat(f.name.c_str());
    if (!local || !Crosses(local) || (f.name.empty() && local >= 0xC000) || Find(local))
      continue;
    if (f.hasBytes) {
      if (HANDLE h = HandleOf(local, f.bytes))
        s.formats.push_back(Entry{local, h, false, false});
    } else if (owner) {
      s.formats.push_back(Entry{local, 0, true, false, true, f.format});
    }
  }
}

void SetDesktopOffer(OfferText offer) { C().offer = offer; }

bool ClipboardHasText() { return Find(CF_TEXT) != nullptr || Find(CF_OEMTEXT) != nullptr; }
bool ClipboardHasPicture() { return Find(CF_DIB) != nullptr; }

bool ClipboardText(std::string* utf8) {
  ClipState& s = C();
  ++s.rendering;  // the desktop reads while nobody has the clipboard open
  HANDLE h = Find(CF_TEXT) ? Data(CF_TEXT) : 0;
  std::string text = BlockText(h);
  if (!h && Find(CF_OEMTEXT)) {
    const std::string oem = BlockText(Data(CF_OEMTEXT));
    text.assign(oem.size(), '\0');
    OemToAnsiBuff(oem.data(), text.data(), static_cast<UINT>(oem.size()));
    h = 1;
  }
  --s.rendering;
  if (!h) return false;
  *utf8 = AnsiToUtf8(text);
  return true;
}

bool ClipboardPicture(std::vector<uint8_t>* dib) {
  ClipState& s = C();
  ++s.rendering;
  HANDLE h = Find(CF_DIB) ? Data(CF_DIB) : 0;
  --s.rendering;
  if (!h) return false;
  const DWORD size = GlobalSize(h);
  if (const auto* p = static_cast<const uint8_t*>(GlobalLock(h))) {
    dib->assign(p, p + size);
    GlobalUnlock(h);
  }
  return !dib->empty();
}

bool RenderForOtherProgram(uint64_t request, std::string* bytes) {
  ClipState& s = C();
  const auto serial = static_cast<uint32_t>(request >> 32);
  const auto format = static_cast<UINT>(request & 0xFFFFFFFFu);
  // Only the content this program published: its clipboard may hold another by now.
  if (!serial || serial != s.published || !Crosses(format))
    return false;
  Entry* e = Find(format);
  if (!e || e->made || e->remote)
    return false;
  ++s.rendering;
  HANDLE h = Data(format);
  --s.rendering;
  std::string out = BytesOf(format, h);
  if (out.empty() || out.size() > ipc::kMaxClipboardBytes)
    return false;
  if (bytes)
    *bytes = std::move(out);
  return true;
}

bool DesktopContentArrived(const std::string* utf8, const std::vector<uint8_t>* dib) {
  ClipState& s = C();
  if (s.open)
    return false;
  s.published = 0;
  HWND old = s.owner;
  s.owner = 0;
  if (old && IsWindow(old))
    SendMessage(old, WM_DESTROYCLIPBOARD, 0, 0);
  FreeAll();
  if (utf8)
    if (HGLOBAL h = TextBlock(Utf8ToAnsi(*utf8)))
      s.formats.push_back(Entry{CF_TEXT, h, false, false});
  if (dib && !dib->empty()) {
    if (HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(dib->size()))) {
      if (void* p = GlobalLock(h)) {
        std::memcpy(p, dib->data(), dib->size());
        GlobalUnlock(h);
        s.formats.push_back(Entry{CF_DIB, h, false, false});
      } else {
        GlobalFree(h);
      }
    }
  }
  return true;
}

bool DesktopTextArrived(const std::string& utf8) {
  ClipState& s = C();
  if (s.open)
    return false;  // a window is using it now; the desktop's text is taken later
  s.published = 0;
  HWND old = s.owner;
  s.owner = 0;
  if (old && IsWindow(old))
    SendMessage(old, WM_DESTROYCLIPBOARD, 0, 0);
  FreeAll();
  if (HGLOBAL h = TextBlock(Utf8ToAnsi(utf8)))
    s.formats.push_back(Entry{CF_TEXT, h, false, false});
  return true;
}

void OfferToDesktop() {
  ClipState& s = C();
  Entry* e = Find(CF_TEXT);
  if (!e || s.open)
    return;
  if (!s.owner && !e->delayed && !s.textChanged)
    return;  // the desktop's own text, or already offered
  HANDLE h = Data(CF_TEXT);
  if (h)
    Offer(BlockText(h));
  s.textChanged = false;
}

std::string AnsiToUtf8(const std::string& ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (size_t i = 0; i < ansi.size(); ++i) {
    auto c = static_cast<uint8_t>(ansi[i]);
    if (c == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n')
      continue;
    char32_t u = cp::AnsiToUnicode(c);
    if (u == 0 || u > 0xFFFF)
      u = '?';
    cp::AppendUtf8(out, u);
  }
  return out;
}

std::string Utf8ToAnsi(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size() + 8);
  size_t i = 0, n = utf8.size();
  while (i < n) {
    char32_t u = 0;
    const int len = cp::ReadUtf8(utf8.data(), n, i, &u);
    if (len == 0) {
      out += '?';
      ++i;
      continue;
    }
    i += static_cast<size_t>(len);
    if (u == 0)
      break;  // text ends at a NUL
    if (u == '\n') {
      out += "\r\n";
      continue;
    }
    if (u == '\r') {
      if (i < n && utf8[i] == '\n')
        ++i;
      out += "\r\n";
      continue;
    }
    const int a = cp::UnicodeToAnsi(u);
    out += a < 0 ? '?' : static_cast<char>(a);
  }
  return out;
}

}  // namespace plat::clip

using namespace plat::clip;

BOOL OpenClipboard(HWND hwnd) {
  ClipState& s = C();
  if (hwnd && !IsWindow(hwnd))
    return FALSE;
  if (s.open)
    return s.openBy == hwnd ? TRUE : FALSE;
  TakeOtherProgramsContent();
  s.open = true;
  s.openBy = hwnd;
  s.textChanged = false;
  s.emptied = false;
  s.changed = false;
  return TRUE;
}

BOOL CloseClipboard() {
  ClipState& s = C();
  if (!s.open)
    return FALSE;
  s.open = false;
  s.openBy = 0;
  // New content goes to the other programs of the session (rendered, when
  // delayed, once one of them asks).
  if (s.emptied || s.changed)
    Publish(!s.emptied && s.published != 0, false);
  s.changed = false;
  // New text or a picture of ours goes to the desktop's selection, rendered when asked for.
  if (DesktopSelectionActive() && (s.emptied || s.textChanged) && (ClipboardHasText() || ClipboardHasPicture())) {
    DesktopSelectionClaim();
    s.emptied = s.textChanged = false;
  }
  if (s.textChanged) {
    // Text set as data goes to the desktop now; delayed text waits for the focus to leave.
    Entry* e = Find(CF_TEXT);
    if (e && !e->delayed) {
      Offer(BlockText(e->data));
      s.textChanged = false;
    }
  }
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipState& s = C();
  if (!s.open)
    return FALSE;
  // The old owner hears it first, even when it is the window emptying the clipboard.
  HWND old = s.owner;
  if (old && IsWindow(old))
    SendMessage(old, WM_DESTROYCLIPBOARD, 0, 0);
  FreeAll();
  s.owner = s.openBy;
  s.textChanged = false;
  s.emptied = true;
  s.published = 0;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipState& s = C();
  if (!format || format > 0xFFFF || (!s.open && !s.rendering))
    return 0;
  if (!data && !s.owner) {
    plat::ContractNote("SetClipboardData: delayed rendering needs an owner (EmptyClipboard first)");
    return 0;
  }
  if (Entry* e = Find(format)) {
    if (e->data && e->data != data)
      Release(e->format, e->data);
    e->data = data;
    e->delayed = data == 0;
    e->made = false;
    e->remote = false;
  } else {
    s.formats.push_back(Entry{format, data, data == 0, false});
  }
  if (format == CF_TEXT)
    DropMade(CF_OEMTEXT);
  else if (format == CF_OEMTEXT)
    DropMade(CF_TEXT);
  if (format == CF_TEXT)
    s.textChanged = true;
  s.changed = true;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  ClipState& s = C();
  if (!s.open && !s.rendering)
    return 0;
  if (Find(format))
    return Data(format);
  // CF_TEXT and CF_OEMTEXT are made from each other when only one was set.
  if (format == CF_TEXT || format == CF_OEMTEXT) {
    UINT other = format == CF_TEXT ? CF_OEMTEXT : CF_TEXT;
    if (!Find(other))
      return 0;
    HANDLE src = Data(other);
    if (!src || Find(format))
      return Find(format) ? Find(format)->data : 0;
    std::string t = BlockText(src);
    std::string conv(t.size(), '\0');
    if (format == CF_OEMTEXT)
      AnsiToOemBuff(t.data(), conv.data(), static_cast<UINT>(t.size()));
    else
      OemToAnsiBuff(t.data(), conv.data(), static_cast<UINT>(t.size()));
    HGLOBAL h = TextBlock(conv);
    if (!h)
      return 0;
    s.formats.push_back(Entry{format, h, false, true});
    return h;
  }
  return 0;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (Find(format))
    return TRUE;
  if (format == CF_TEXT || format == CF_OEMTEXT)
    return Find(format == CF_TEXT ? CF_OEMTEXT : CF_TEXT) ? TRUE : FALSE;
  return FALSE;
}

UINT EnumClipboardFormats(UINT format) {
  ClipState& s = C();
  if (!s.open)
    return 0;
  std::vector<UINT> listed;
  for (const Entry& e : s.formats)
    if (!e.made)
      listed.push_back(e.format);
  if (format == 0)
    return listed.empty() ? 0 : listed.front();
  auto it = std::find(listed.begin(), listed.end(), format);
  if (it == listed.end() || ++it == listed.end())
    return 0;
  return *it;
}

int CountClipboardFormats() {
  return static_cast<int>(
      std::count_if(C().formats.begin(), C().formats.end(), [](const Entry& e) { return !e.made; }));
}

UINT RegisterClipboardFormat(LPCSTR name) {
  if (!name || !*name || *name == '#')
    return 0;
  ATOM a = GlobalAddAtom(name);
  if (a < 0xC000) {
    if (a)
      GlobalDeleteAtom(a);
    return 0;
  }
  return a;
}

int GetClipboardFormatName(UINT format, LPSTR buffer, int size) {
  if (format < 0xC000 || format > 0xFFFF || !buffer || size <= 0)
    return 0;
  return static_cast<int>(GlobalGetAtomName(static_cast<ATOM>(format), buffer, size));
}

HWND GetClipboardOwner() {
  HWND o = C().owner;
  return o && IsWindow(o) ? o : 0;
}

HWND GetOpenClipboardWindow() { return C().open ? C().openBy : 0; }

namespace plat::test {

ClipboardInfo Clipboard() {
  ClipState& s = C();
  ClipboardInfo info;
  info.owner = s.owner;
  info.open = s.open;
  info.openBy = s.openBy;
  for (const Entry& e : s.formats) {
    if (e.made)
      continue;  // a converted twin, as EnumClipboardFormats leaves it out
    ClipboardFormatInfo f;
    f.format = e.format;
    f.delayed = e.delayed;
    f.data = e.data;
    bool gdi = e.format == CF_BITMAP || e.format == CF_DSPBITMAP || e.format == CF_PALETTE ||
               (e.format >= CF_GDIOBJFIRST && e.format <= CF_GDIOBJLAST) || IsPrivate(e.format);
    if (e.data && !gdi) {
      DWORD size = GlobalSize(e.data);
      if (const auto* p = static_cast<const uint8_t*>(GlobalLock(e.data))) {
        f.bytes.assign(p, p + size);
        GlobalUnlock(e.data);
      }
    }
    info.formats.push_back(std::move(f));
  }
  return info;
}

void ResetClipboard() {
  ClipState& s = C();
  FreeAll();
  s.open = false;
  s.openBy = 0;
  s.owner = 0;
  s.rendering = 0;
  s.renderingFormat = 0;
  s.textChanged = false;
  s.published = 0;
  s.remoteOwner = 0;
  s.remoteSerial = 0;
}

}  // namespace plat::test
