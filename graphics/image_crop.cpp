// Crop Bitmap: the picture shown whole in the dialog with a cropping frame that is
// sized by its edges and corners or moved as a whole.
#include <algorithm>
#include <cstdlib>

#include "app/tavdlg.h"
#include "graphics/image_obj.h"
#include "graphics/oogs_internal.h"

namespace {

// Lets the user choose the crop of a picture object in a modal dialog. ImageCropDialog readies the
// picture's record, runs CropProc over a CropState on its own stack, and afterwards puts back what
// it changed, keeping the new crop on OK. Init lays out the picture, Press, Drag and Release edit
// the frame in dialog pixels, and Accept turns the frame into stored pixels. Frame and handles are
// drawn by inverting the screen, so each drawing must be undone by an identical second one before
// the frame changes.
constexpr uint16_t kCropDialog = 80;
constexpr int kEdgeReach = 6;  // pixels around an edge that pick it
// Bits, so that a corner is two edges at once: left and top give 5. kWhole is used alone.
enum : int { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8, kWhole = 16 };

struct CropState {
  int16_t slot;
  RECT picture;  // where the whole picture is shown, dialog pixels
  bool heightFits;  // the picture's height decided its scale
  RECT frame;       // the cropping frame, dialog pixels
  int edges = 0;    // what the press picked
  bool dragging = false;
  bool dotted = false;  // the dotted frame is on the screen
};

CropState* State(HWND dialog) { return static_cast<CropState*>(DlgData(dialog)); }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Inverts eight squares, at the corners and the middles of the sides; a second call with the same
// frame takes them away again.
void InvertHandles(HDC dc, const RECT& f) {
  // An eighth of a logical inch: 12 pixels at 96 dpi.
  const int side = std::max(2, GetDeviceCaps(dc, LOGPIXELSX) / 8);
  const int xs[3] = {f.left, (f.left + f.right) / 2, f.right};
  const int ys[3] = {f.top, (f.top + f.bottom) / 2, f.bottom};
  const int old = SetROP2(dc, R2_NOTXORPEN);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != 1 || j != 1) PatBlt(dc, xs[i] - side / 2, ys[j] - side / 2, side, side, DSTINVERT);
  SetROP2(dc, old);
}

void DottedFrame(HDC dc, const RECT& f) {
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The null brush leaves the picture inside the frame untouched.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int old = SetROP2(dc, R2_NOTXORPEN);
  Rectangle(dc, f.left, f.top, f.right, f.bottom);
  SetROP2(dc, old);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// Fits the picture into three quarters of the client area, by height first and by width if that
// comes out too wide. A 200 x 100 picture in a 400 x 300 client starts as 450 x 225, is too wide,
// and becomes 300 x 150 at (50, 75).
void Init(HWND dialog, CropState* s) {
  ImageRecord* r = ImageGet(s->slot);
  RECT client;
  GetClientRect(dialog, &client);
  const int w = Width(client), h = Height(client);
  const int sw = std::max<int>(1, static_cast<int>(r->storedWidth)), sh = std::max<int>(1, static_cast<int>(r->storedHeight));
  int ph = h - h / 4;
  int pw = ph * sw / sh;
  s->heightFits = true;
  if (w < pw + pw / 4) {
    pw = w - w / 4;
    ph = pw * sh / sw;
    s->heightFits = false;
  }
  // A very long, thin picture can scale to 0 pixels on one side; Accept divides by a shown side.
  pw = std::max(pw, 1);
  ph = std::max(ph, 1);
  const int left = (w - pw) / 2, top = (h - ph) / 2;
  s->picture = RECT{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + pw),
                    static_cast<int16_t>(top + ph)};
  // The record's own placement is borrowed for painting in the dialog; ImageCropDialog restores
  // it.
  r->x = static_cast<int16_t>(left);
  r->y = static_cast<int16_t>(top);
  r->cx = static_cast<int16_t>(pw);
  r->cy = static_cast<int16_t>(ph);
  // The far edges are scaled from the sum of offset and size, so a full crop ends exactly on the
  // picture's edge despite integer division.
  s->frame = RECT{static_cast<int16_t>(left + r->cropX * pw / sw), static_cast<int16_t>(top + r->cropY * ph / sh),
                  static_cast<int16_t>(left + (r->cropX + r->cropCx) * pw / sw),
                  static_cast<int16_t>(top + (r->cropY + r->cropCy) * ph / sh)};
}

void Paint(HWND dialog, CropState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  ImageRecord* r = ImageGet(s->slot);
  const int16_t cx = r->cropX, cy = r->cropY, ccx = r->cropCx, ccy = r->cropCy;
  // The crop is widened to the whole picture just for ImagePaint and put back straight after,
  // since the record still holds the user's crop.
  r->cropX = r->cropY = 0;
  r->cropCx = static_cast<int16_t>(r->storedWidth);
  r->cropCy = static_cast<int16_t>(r->storedHeight);
  ImagePaint(dc, s->slot);
  r->cropX = cx;
  r->cropY = cy;
  r->cropCx = ccx;
  r->cropCy = ccy;
  InvertHandles(dc, s->frame);
  EndPaint(dialog, &ps);
}

POINT Clamped(const CropState* s, LPARAM lParam) {
  // The coordinates are signed: with the mouse captured, a pointer left of or above the client
  // area gives negative values.
  POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  p.x = std::clamp(p.x, s->picture.left, s->picture.right);
  p.y = std::clamp(p.y, s->picture.top, s->picture.bottom);
  return p;
}

void Press(HWND dialog, CropState* s, LPARAM lParam) {
  const POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  const RECT& f = s->frame;
  // The reach also extends past the ends of an edge, so a press just outside a corner still picks
  // both of its edges.
  const bool insideY = p.y >= f.top - kEdgeReach && p.y <= f.bottom + kEdgeReach;
  const bool insideX = p.x >= f.left - kEdgeReach && p.x <= f.right + kEdgeReach;
  int edges = 0;
  // At most one edge of each pair is picked; on a frame so narrow that both are in reach, the left
  // one wins.
  if (insideY && std::abs(p.x - f.left) <= kEdgeReach) edges |= kLeft;
  else if (insideY && std::abs(p.x - f.right) <= kEdgeReach) edges |= kRight;
  if (insideX && std::abs(p.y - f.top) <= kEdgeReach) edges |= kTop;
  else if (insideX && std::abs(p.y - f.bottom) <= kEdgeReach) edges |= kBottom;
  if (edges == 0 && p.x > f.left && p.x < f.right && p.y > f.top && p.y < f.bottom) edges = kWhole;
  if (edges == 0) return;
  s->edges = edges;
  s->dragging = true;
  // With the capture, moves and the button's release arrive even when the pointer leaves the
  // dialog.
  SetCapture(dialog);
  HDC dc = GetDC(dialog);
  InvertHandles(dc, s->frame);  // the handles go while the frame is dragged
  DottedFrame(dc, s->frame);
  s->dotted = true;
  ReleaseDC(dialog, dc);
}

void Drag(HWND dialog, CropState* s, LPARAM lParam) {
  if (!s->dragging) return;
  const POINT p = Clamped(s, lParam);
  RECT f = s->frame;
  if (s->edges == kWhole) {
    const int w = Width(f), h = Height(f);
    // The frame's centre follows the pointer until a side meets the picture. In a picture from 50
    // to 350, a frame 100 wide with the pointer at 340 wants left 290 and gets 250.
    int left = std::clamp(p.x - w / 2, static_cast<int>(s->picture.left), s->picture.right - w);
    int top = std::clamp(p.y - h / 2, static_cast<int>(s->picture.top), s->picture.bottom - h);
    f = RECT{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + w), static_cast<int16_t>(top + h)};
  } else {
    // An edge moves only while at least 2 pixels stay between it and the opposite one; otherwise
    // it keeps its last position.
    if ((s->edges & kLeft) && f.right - p.x > 1) f.left = p.x;
    if ((s->edges & kRight) && p.x - f.left > 1) f.right = p.x;
    if ((s->edges & kTop) && f.bottom - p.y > 1) f.top = p.y;
    if ((s->edges & kBottom) && p.y - f.top > 1) f.bottom = p.y;
  }
  HDC dc = GetDC(dialog);
  // The old outline has to be inverted away before s->frame changes, or it would stay on the
  // screen.
  if (s->dotted) DottedFrame(dc, s->frame);
  s->frame = f;
  DottedFrame(dc, s->frame);
  s->dotted = true;
  ReleaseDC(dialog, dc);
}

// Also called for OK and Cancel, which can come from the keyboard in mid-drag; without a drag it
// does nothing.
void Release(HWND dialog, CropState* s) {
  if (!s->dragging) return;
  s->dragging = false;
  ReleaseCapture();
  HDC dc = GetDC(dialog);
  if (s->dotted) DottedFrame(dc, s->frame);
  s->dotted = false;
  InvertHandles(dc, s->frame);
  ReleaseDC(dialog, dc);
}

// The frame as a crop of the stored pixels, scaled along the side that fitted.
void Accept(CropState* s) {
  ImageRecord* r = ImageGet(s->slot);
  const int32_t sw = static_cast<int32_t>(r->storedWidth), sh = static_cast<int32_t>(r->storedHeight);
  // One ratio serves both axes, taken from the side that was fitted, because the other side was
  // rounded. With 200 stored pixels shown as 300, an offset of 75 becomes 50.
  const int32_t stored = s->heightFits ? sh : sw;
  const int32_t shown = std::max(1, s->heightFits ? Height(s->picture) : Width(s->picture));
  int32_t v[4] = {s->frame.left - s->picture.left, s->frame.top - s->picture.top, Width(s->frame), Height(s->frame)};
  for (int i = 0; i < 4; ++i) {
    // A zero offset stays zero, so the extra pixel below cannot push the crop off the first row or
    // column.
    if (v[i] == 0) continue;
    v[i] = v[i] * stored / shown;
    // Small pictures gain a pixel, so that a frame drawn on them keeps its last row or column.
    if ((i % 2 == 0 ? sw : sh) < 50) ++v[i];
  }
  // The crop stays inside the stored pixels.
  const int32_t cx = std::clamp(v[2], 1, std::max(1, sw)), cy = std::clamp(v[3], 1, std::max(1, sh));
  r->cropCx = static_cast<int16_t>(cx);
  r->cropCy = static_cast<int16_t>(cy);
  // The offset is limited by the size already clamped. A full frame on a 40-pixel picture gives
  // 41, is cut to 40, and leaves 0 as the only offset.
  r->cropX = static_cast<int16_t>(std::clamp(v[0], 0, sw - cx));
  r->cropY = static_cast<int16_t>(std::clamp(v[1], 0, sh - cy));
}

BOOL CropProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  CropState* s = State(dialog);
  if (s == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: Init(dialog, s); return TRUE;
    case WM_PAINT: Paint(dialog, s); return TRUE;
    case WM_LBUTTONDOWN: Press(dialog, s, lParam); return TRUE;
    case WM_MOUSEMOVE: Drag(dialog, s, lParam); return TRUE;
    case WM_LBUTTONUP: Release(dialog, s); return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        Release(dialog, s);
        Accept(s);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        Release(dialog, s);
        ImageGet(s->slot)->cropX = -1;  // the cancel mark
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// Rotations that mirror an axis on the page count the crop from the other side.
void MirrorForRotation(ImageRecord* r) {
  // Applying this twice gives the first value back: width 200, offset 30 and size 50 give 120,
  // then 30 again. ImageCropDialog relies on that before and after the dialog.
  if (r->rotation == 1) r->cropX = static_cast<int16_t>(static_cast<int32_t>(r->storedWidth) - r->cropX - r->cropCx);
  if (r->rotation == 3) r->cropY = static_cast<int16_t>(static_cast<int32_t>(r->storedHeight) - r->cropCy - r->cropY);
}

}  // namespace

int ImageCropDialog(OogsObject* object) {
  if (object == nullptr || object->type != OOGS_IMAGE) return 0;
  const int16_t slot = ImageObjSlot(object);
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr || r->dib == nullptr) return 0;
  // The stored pixels turned as the page shows them, so the frame matches the picture.
  if (((r->rotation ^ r->transposed) & 1) != 0 && ImageTranspose(slot) != 0) return 0;
  // Copied after the turn and before the mirroring, so a cancelled crop is restored as it stands,
  // without MirrorForRotation.
  const ImageRecord saved = *r;
  r->brightness = r->contrast = r->sharpness = 0;
  r->mirror = 0;
  r->rop = SRCCOPY;
  ImageApplyTone(slot);
  MirrorForRotation(r);
  CropState state{};
  state.slot = slot;
  const int result = DlgRun(kCropDialog, CropProc, &state);
  r = ImageGet(slot);
  r->brightness = saved.brightness;
  r->contrast = saved.contrast;
  r->sharpness = saved.sharpness;
  r->rop = saved.rop;
  r->mirror = saved.mirror;
  r->x = saved.x;
  r->y = saved.y;
  r->cx = saved.cx;
  r->cy = saved.cy;
  // The tone fields must be back in the record before this call, which undoes the neutral tone
  // used in the dialog.
  ImageApplyTone(slot);
  if (result != 1 || r->cropX == -1) {
    r->cropX = saved.cropX;
    r->cropY = saved.cropY;
    r->cropCx = saved.cropCx;
    r->cropCy = saved.cropCy;
    return 0;
  }
  MirrorForRotation(r);
  object->flags |= OF_CHANGED;
  return 1;
}
