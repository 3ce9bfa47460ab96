// Cursor shapes and icons: the system's own shapes drawn by the layer, and the
// cursor and icon resources of modules. Each is an image with an AND mask, shown
// by the back end (cursors) or drawn into a DC (DrawIcon).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "core/handles.h"
#include "cursor/cursor_internal.h"
#include "user/input.h"
#include "user/user_internal.h"
#include "win/cursor.h"
#include "win/gdi.h"
#include "win/user.h"

namespace plat::cursor {

namespace {

constexpr int kSize = 32;

// One cursor or icon as the table owns it. A systemId other than 0 marks a shared system shape,
// which Destroy refuses; shapes loaded from a module carry 0.
struct Shape : HandleObject {
  res::CursorImage image;
  int systemId = 0;
};

struct CursorState {
  HandleTable table{1, 0xFFFE};
  // Both maps keep handles, not images, so loading the same shape again gives the same handle. The
  // icon flag is part of the key because cursors and icons use the same numbers for different
  // pictures.
  std::map<std::pair<bool, int>, HANDLE> system;                         // (icon?, id)
  std::map<std::tuple<bool, HINSTANCE, std::string>, HANDLE> loaded;    // (icon?, module, name)
  bool clipped = false;
  RECT clip{};
};

CursorState& S() {
  // Built on first use, so code that runs during the static initialisation of another file finds
  // it ready.
  static CursorState s;
  return s;
}

// Pixels of a shape drawn as text: 'X' black, '.' white, '~' inverted screen,
// anything else lets the screen through.
class Canvas {
public:
  // Starts fully transparent: mask 1 with colour 0 leaves the screen as it is, so a drawing
  // routine only sets the pixels it needs.
  Canvas() {
    img.width = img.height = kSize;
    img.colors.assign(kSize * kSize, 0);
    img.mask.assign(kSize * kSize, 1);
  }
  // Mask 0 paints the colour; mask 1 with a colour other than 0 inverts the screen by exclusive
  // or. Points off the canvas are dropped, so the shape routines need no clipping of their own.
  void Put(int x, int y, char c) {
    if (x < 0 || y < 0 || x >= kSize || y >= kSize)
      return;
    size_t i = static_cast<size_t>(y) * kSize + x;
    switch (c) {
      case 'X': img.colors[i] = 0x000000; img.mask[i] = 0; break;
      case '.': img.colors[i] = 0xFFFFFF; img.mask[i] = 0; break;
      case '~': img.colors[i] = 0xFFFFFF; img.mask[i] = 1; break;
      case 'R': img.colors[i] = 0xFF0000; img.mask[i] = 0; break;
      case 'B': img.colors[i] = 0x0000FF; img.mask[i] = 0; break;
      case 'Y': img.colors[i] = 0xFFFF00; img.mask[i] = 0; break;
      case 'N': img.colors[i] = 0x000080; img.mask[i] = 0; break;
      default: break;
    }
  }
  // Each string is one row, its first character at column x0. A space keeps what was drawn before,
  // and an empty string skips a row.
  void Art(int x0, int y0, std::initializer_list<const char*> rows) {
    int y = y0;
    for (const char* r : rows) {
      for (int x = 0; r[x]; ++x)
        if (r[x] != ' ')
          Put(x0 + x, y, r[x]);
      ++y;
    }
  }
  // Right and bottom are exclusive: Rect(15, 4, 17, 29) fills columns 15 and 16 and rows 4 to 28.
  void Rect(int l, int t, int r, int b, char c) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        Put(x, y, c);
  }
  // The radius is inclusive, so radius 14 about 15 spans columns 1 to 29. Drawing radius 13 over
  // it in another colour leaves a thin rim.
  void Disc(int cx, int cy, int radius, char c) {
    for (int y = -radius; y <= radius; ++y)
      for (int x = -radius; x <= radius; ++x)
        if (x * x + y * y <= radius * radius)
          Put(cx + x, cy + y, c);
  }
  res::CursorImage img;
};

// A straight arrow from the centre (16, 16) in direction (dx, dy), black with a
// white edge, heads at both ends.
void DoubleArrow(Canvas& c, int dx, int dy) {
  double len = std::sqrt(static_cast<double>(dx * dx + dy * dy));
  // Tests whether a pixel lies in the arrow grown by pad: pad 0 gives the black body, pad 1.2 the
  // body with its white edge.
  auto inside = [&](int px, int py, double pad) {
    // 15.5 is the true middle of pixels 0 to 31, which makes both halves of the arrow mirror each
    // other.
    double x = px - 15.5, y = py - 15.5;
    double t = std::fabs((x * dx + y * dy) / len);  // along the arrow
    double w = std::fabs((-x * dy + y * dx) / len);  // across it
    if (t > 11 + pad)
      return false;
    // The half width shrinks with the distance from the centre: 5 at t = 6, where the head begins,
    // and 0 at its tip at t = 11.
    if (t >= 6)
      return w <= 11 - t + pad;  // the heads
    return w <= 1 + pad;          // the shaft
  };
  for (int py = 0; py < kSize; ++py)
    for (int px = 0; px < kSize; ++px) {
      // White goes only where the canvas is still transparent. For the four-way cursor two arrows
      // are drawn on one canvas, and without this test the edge of the second would cut through
      // the black of the first.
      if (inside(px, py, 0))
        c.Put(px, py, 'X');
      else if (inside(px, py, 1.2) && c.img.mask[static_cast<size_t>(py) * kSize + px])
        c.Put(px, py, '.');
    }
}

// Draws the shape for a system number; an unlisted number gives the arrow. The hot spot comes back
// through hotX and hotY, not in the image, so the caller has to copy it there. It is (16, 16)
// unless the case sets another.
res::CursorImage SystemCursor(int id, int& hotX, int& hotY) {
  Canvas c;
  hotX = hotY = 16;
  switch (id) {
    case 32512:  // arrow
    default:
      hotX = hotY = 0;
      c.Art(0, 0, {"X", "XX", "X.X", "X..X", "X...X", "X....X", "X.....X", "X......X", "X.......X", "X........X",
                   "X.....XXXXX", "X..X..X", "X.X X..X", "XX  X..X", "X    X..X", "     X..X", "      X..X",
                   "      X..X", "       XX"});
      break;
    case 32513:  // I-beam
      c.Art(12, 7, {"XXX XXX", "   X", "   X", "   X", "   X", "   X", "   X", "   X", "   X", "   X", "   X",
                    "   X", "   X", "   X", "   X", "   X", "XXX XXX"});
      break;
    case 32514:  // hourglass
      c.Art(8, 4, {"XXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXX", " X............X", " X............X",
                   "  X..........X", "   X.XXXXXX.X", "    X.XXXX.X", "     X.XX.X", "      X..X", "      X..X",
                   "     X....X", "    X..XX..X", "   X..XXXX..X", "  X..XXXXXX..X", " X..XXXXXXXX..X",
                   " X.XXXXXXXXXX.X", "XXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXX"});
      hotX = 16;
      hotY = 12;
      break;
    case 32515:  // cross
      c.Rect(15, 4, 17, 29, 'X');
      c.Rect(4, 15, 29, 17, 'X');
      break;
    case 32516:  // up arrow
      hotY = 3;
      // The head grows by one pixel on both sides per row: 1 pixel wide at row 3, the hot spot,
      // and 15 wide at row 10. The shaft follows from row 11.
      for (int k = 0; k < 8; ++k)
        c.Rect(16 - k, 3 + k, 17 + k, 4 + k, 'X');
      c.Rect(13, 11, 20, 28, 'X');
      break;
    case 32640:  // size (four ways)
      DoubleArrow(c, 1, 0);
      DoubleArrow(c, 0, 1);
      break;
    case 32641:  // an empty icon frame
      c.Rect(6, 6, 27, 27, 'X');
      c.Rect(7, 7, 26, 26, '.');
      break;
    case 32642: DoubleArrow(c, 1, 1); break;    // north-west to south-east
    case 32643: DoubleArrow(c, 1, -1); break;   // north-east to south-west
    case 32644: DoubleArrow(c, 1, 0); break;    // west-east
    case 32645: DoubleArrow(c, 0, 1); break;    // north-south
  }
  return c.img;
}

res::CursorImage SystemIcon(int id) {
  Canvas c;
  switch (id) {
    case 32512:  // application: a window with a caption
    default:
      c.Rect(2, 4, 30, 28, 'X');
      c.Rect(3, 5, 29, 10, 'N');
      c.Rect(3, 10, 29, 27, '.');
      break;
    case 32513:  // hand (stop): a red disc with a white bar
      c.Disc(15, 15, 14, 'X');
      c.Disc(15, 15, 13, 'R');
      c.Rect(7, 13, 24, 18, '.');
      break;
    case 32514:  // question: a white disc with a mark
      c.Disc(15, 15, 14, 'X');
      c.Disc(15, 15, 13, '.');
      c.Art(10, 6, {" XXXXXX", "XX    XX", "XX    XX", "      XX", "     XX", "    XX", "   XX", "   XX", "",
                    "   XX", "   XX"});
      break;
    case 32515:  // exclamation: a yellow triangle with a bar
      for (int y = 2; y < 29; ++y) {
        // The triangle widens by one pixel on both sides every two rows: half is 1 at y = 2
        // (columns 15 and 16) and 14 at y = 28 (columns 2 to 29).
        int half = (y - 2) / 2 + 1;
        c.Rect(16 - half, y, 16 + half, y + 1, 'X');
        // The yellow stays one pixel inside the black and leaves out the top two rows and the last
        // one, which keeps the outline closed.
        if (y > 3 && y < 28)
          c.Rect(17 - half, y, 15 + half, y + 1, 'Y');
      }
      c.Rect(15, 10, 17, 21, 'X');
      c.Rect(15, 23, 17, 25, 'X');
      break;
    case 32516:  // asterisk (information): a blue disc with an "i"
      c.Disc(15, 15, 14, 'X');
      c.Disc(15, 15, 13, 'B');
      c.Rect(14, 7, 18, 10, '.');
      c.Rect(14, 12, 18, 24, '.');
      break;
  }
  return c.img;
}

// Load checks here first, because SystemCursor and SystemIcon would draw their default shape for
// an unknown number instead of failing.
bool KnownSystemId(bool icon, int id) {
  if (icon)
    return id >= 32512 && id <= 32516;
  return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32645);
}

HANDLE AddShape(bool icon, res::CursorImage img, int systemId) {
  auto obj = std::make_unique<Shape>();
  obj->image = std::move(img);
  obj->systemId = systemId;
  return S().table.Add(icon ? HandleKind::Icon : HandleKind::Cursor, std::move(obj));
}

// Returns the handle of a cached shape or makes and caches a new one; 0 means failure. Without an
// instance the name must be a system number, otherwise it is looked up in the module's resources.
HANDLE Load(HINSTANCE instance, LPCSTR name, bool icon) {
  if (!name)
    return 0;
  // A pointer value up to 0xFFFF is not an address but a resource number, as made by
  // MAKEINTRESOURCE, and must not be read as text.
  auto value = reinterpret_cast<uintptr_t>(name);
  CursorState& s = S();
  if (!instance) {
    // The system's shapes are known by number only.
    if (value > 0xFFFF || !KnownSystemId(icon, static_cast<int>(value)))
      return 0;
    int id = static_cast<int>(value);
    auto key = std::make_pair(icon, id);
    auto it = s.system.find(key);
    if (it != s.system.end())
      return it->second;
    res::CursorImage img;
    if (icon) {
      img = SystemIcon(id);
    } else {
      int hx = 0, hy = 0;
      img = SystemCursor(id, hx, hy);
      img.hotX = hx;
      img.hotY = hy;
    }
    HANDLE h = AddShape(icon, std::move(img), id);
    // A failed Add is not cached, so a later call can try again.
    if (h)
      s.system[key] = h;
    return h;
  }
  // Number 5 and the text "#5" both give the key "#5" and so share one entry. Names are put in
  // upper case, which makes "Hand" and "HAND" the same key.
  std::string keyName = value <= 0xFFFF ? "#" + std::to_string(value) : std::string(name);
  if (value > 0xFFFF)
    std::transform(keyName.begin(), keyName.end(), keyName.begin(), [](unsigned char ch) { return std::toupper(ch); });
  auto key = std::make_tuple(icon, instance, keyName);
  auto it = s.loaded.find(key);
  // The cached handle counts only while the table still holds an object of the wanted kind under
  // it.
  if (it != s.loaded.end() && s.table.KindOf(it->second) == (icon ? HandleKind::Icon : HandleKind::Cursor))
    return it->second;
  res::CursorImage img;
  if (!res::LoadCursorImage(instance, name, !icon, img))
    return 0;
  HANDLE h = AddShape(icon, std::move(img), 0);
  if (h)
    s.loaded[key] = h;
  return h;
}

// Refuses stale handles, handles of the other kind and system shapes, whose handles are shared by
// everyone who loads them.
BOOL Destroy(HANDLE h, bool icon) {
  CursorState& s = S();
  Shape* sh = s.table.Get<Shape>(h, icon ? HandleKind::Icon : HandleKind::Cursor);
  if (!sh || sh->systemId)
    return FALSE;
  // The cache entry must go with the handle: the table may reuse the value later, and the old name
  // would then lead to another shape.
  for (auto it = s.loaded.begin(); it != s.loaded.end(); ++it)
    if (it->second == h) {
      s.loaded.erase(it);
      break;
    }
  // The shape is taken off the pointer while its image still exists, since Remove destroys it.
  if (GetCursor() == h)
    SetCursor(0);
  s.table.Remove(h);
  return TRUE;
}

}  // namespace

namespace {
ShapeListener g_shapeListener = nullptr;
}  // namespace

void ShapeChanged() {
  // Without a registered listener a change is simply not reported. There is one slot, so a new
  // listener replaces the previous one.
  if (g_shapeListener)
    g_shapeListener();
}

void SetShapeListener(ShapeListener listener) { g_shapeListener = listener; }

const res::CursorImage* ImageOf(HANDLE h) {
  HandleKind k = S().table.KindOf(h);
  if (k != HandleKind::Cursor && k != HandleKind::Icon)
    return nullptr;
  // The pointer leads into the object owned by the table. Growth of the table does not move it,
  // but destroying the shape ends it.
  return &static_cast<Shape*>(S().table.Get(h))->image;
}

// rect may be null to ask only whether a clip is set; it is left untouched when there is none.
bool ClipRect(RECT* rect) {
  if (S().clipped && rect)
    *rect = S().clip;
  return S().clipped;
}

POINT Clipped(POINT pt) {
  CursorState& s = S();
  if (!s.clipped)
    return pt;
  // Right and bottom are exclusive: a clip from 10 to 20 limits x to 10 to 19. The inner max keeps
  // the upper bound from falling below the lower one, which std::clamp requires.
  pt.x = static_cast<int16_t>(std::clamp<int>(pt.x, s.clip.left, std::max<int>(s.clip.left, s.clip.right - 1)));
  pt.y = static_cast<int16_t>(std::clamp<int>(pt.y, s.clip.top, std::max<int>(s.clip.top, s.clip.bottom - 1)));
  return pt;
}

namespace {
// Every pointer position of the window manager passes through the clip rectangle.
[[maybe_unused]] const bool g_clipRegistered = (user::SetPointerClip(&Clipped), true);
}  // namespace

}  // namespace plat::cursor

using namespace plat::cursor;

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) { return Load(instance, name, false); }
HICON LoadIcon(HINSTANCE instance, LPCSTR name) { return Load(instance, name, true); }
BOOL DestroyCursor(HCURSOR cursor) { return Destroy(cursor, false); }
BOOL DestroyIcon(HICON icon) { return Destroy(icon, true); }

void ClipCursor(const RECT* rect) {
  CursorState& s = S();
  // Null or an empty rectangle lifts the clip, so a stored clip always has a width and height of
  // at least 1.
  if (!rect || rect->left >= rect->right || rect->top >= rect->bottom) {
    s.clipped = false;
    return;
  }
  s.clipped = true;
  s.clip = *rect;
  POINT now{};
  GetCursorPos(&now);
  // A pointer already outside is moved in at once instead of at its next movement; one already
  // inside is not set again.
  POINT in = Clipped(now);
  if (in.x != now.x || in.y != now.y)
    SetCursorPos(in.x, in.y);
}

void GetClipCursor(RECT* rect) {
  if (!rect)
    return;
  // Without a clip the answer is the whole screen.
  if (!ClipRect(rect))
    *rect = RECT{0, 0, static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN)),
                 static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN))};
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  const plat::res::CursorImage* img = ImageOf(icon);
  if (!img || !dc)
    return FALSE;
  // Device pixels, so the image keeps its size under any mapping.
  POINT origin{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  // This has to come before the mapping is replaced below, since it needs the caller's mapping
  // mode and origins.
  LPtoDP(dc, &origin, 1);
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetWindowOrg(dc, 0, 0);
  SetViewportOrg(dc, 0, 0);
  // A cursor handle is accepted too, and is placed so that its hot spot, not its corner, falls on
  // the given point.
  if (S().table.KindOf(icon) == plat::HandleKind::Cursor) {
    origin.x = static_cast<int16_t>(origin.x - img->hotX);
    origin.y = static_cast<int16_t>(origin.y - img->hotY);
  }
  for (int row = 0; row < img->height; ++row)
    for (int col = 0; col < img->width; ++col) {
      size_t i = static_cast<size_t>(row) * img->width + col;
      if (i >= img->colors.size() || i >= img->mask.size())
        continue;
      uint32_t c = img->colors[i];
      COLORREF ref = RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
      int px = origin.x + col, py = origin.y + row;
      // Mask 0 paints the colour. Mask 1 with a colour inverts: white over white gives 0xFFFFFF ^
      // 0xFFFFFF = 0, black. Mask 1 with black changes nothing and is skipped.
      if (!img->mask[i]) {
        SetPixel(dc, px, py, ref);
      } else if (c) {
        COLORREF under = GetPixel(dc, px, py);
        if (under != 0xFFFFFFFFu)  // outside the DC's clip
          SetPixel(dc, px, py, (under ^ ref) & 0xFFFFFF);
      }
    }
  RestoreDC(dc, saved);
  return TRUE;
}

namespace plat::test {

CursorInfo Cursor() {
  CursorInfo i;
  i.shape = GetCursor();
  i.showCount = user::U().cursorCount;
  GetCursorPos(&i.pos);
  // The kind is checked first, so with no shape set or a stale handle systemId stays at its
  // default of 0.
  if (HandleKind k = S().table.KindOf(i.shape); k == HandleKind::Cursor)
    i.systemId = static_cast<Shape*>(S().table.Get(i.shape))->systemId;
  return i;
}

}  // namespace plat::test
