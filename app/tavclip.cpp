// The clipboard layer.
#include "app/tavclip.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/dbg.h"
#include "app/err.h"
#include "app/tavapp.h"

namespace {

ClipState g_clip;

constexpr const char* kRegisteredNames[CLIP_REGISTERED_COUNT] = {
    "Link", "ObjectLink", "Rich Text Format", "CorvaTabuloPrivate", "CorvaTabuloGraph"};

bool IsPrivateSlot(UINT format) { return format >= CF_TAV_OBJ && format <= CF_TAV_FVLINK; }
bool InPrivateRange(UINT format) { return format >= 512 && format <= 767; }

// Private formats beyond the five slots break the layer's contract.
int SlotOf(UINT format) {
  if (!IsPrivateSlot(format)) DbgAssert("tavclip", __LINE__);
  return static_cast<int>(format - CF_TAV_OBJ);
}

void RememberDelayed(UINT format) {
  ClipState& s = g_clip;
  for (int i = 0; i < s.delayedCount; ++i)
    if (s.delayed[i] == format) return;
  if (s.delayedCount < static_cast<int>(std::size(s.delayed))) s.delayed[s.delayedCount++] = format;
}

void RenderInto(UINT format) {
  ClipState& s = g_clip;
  HGLOBAL data = s.renderProc(s.context, format);
  if (data != 0) SetClipboardData(format, data);
}

}  // namespace

const ClipState& ClipView() { return g_clip; }
void ClipResetForTest() { g_clip = ClipState{}; }

int ClipOpen() {
  ClipState& s = g_clip;
  if (s.openCount == 0 && !OpenClipboard(App().frame)) {
    ErrPush(ERR_ERROR, ERR_CLIP_OPEN);
    return 1;
  }
  ++s.openCount;
  return 0;
}

void ClipClose() {
  ClipState& s = g_clip;
  if (s.openCount == 0) return;
  if (--s.openCount == 0) CloseClipboard();
}

int ClipEmpty(uint32_t context, ClipFreeProc freeProc, ClipRenderProc renderProc) {
  // Emptying tells the previous owner (this program too) WM_DESTROYCLIPBOARD, which
  // drops the previous copy's items through the previous free procedure; the new
  // procedures are stored only afterwards.
  if (!EmptyClipboard()) {
    ErrPush(ERR_ERROR, ERR_CLIP_EMPTY);
    return 1;
  }
  ClipState& s = g_clip;
  s.freeProc = freeProc;
  s.renderProc = renderProc;
  s.context = context;
  s.owner = 1;
  s.delayedCount = 0;
  return 0;
}

int ClipSetData(HANDLE handle, UINT format) {
  ClipState& s = g_clip;
  if (handle == 0 && s.renderProc == nullptr) DbgAssert("tavclip", __LINE__);
  if (SetClipboardData(format, handle) == 0 && handle != 0) {
    // Nothing reached the clipboard: the copy must not look successful.
    ErrPush(ERR_ERROR, ERR_CLIP_EMPTY);
    return 1;
  }
  if (handle == 0) RememberDelayed(format);
  return 0;
}

void ClipSetPrivate(void* item, UINT format) {
  if (g_clip.freeProc == nullptr) DbgAssert("tavclip", __LINE__);
  g_clip.items[SlotOf(format)] = item;
}

void* ClipGetPrivate(UINT format) { return g_clip.items[SlotOf(format)]; }

int ClipIsAvailable(UINT format) {
  // What another program copied becomes this program's clipboard when the
  // clipboard is next opened (ours is then let go): a question asked with the
  // clipboard closed, as the Edit menu asks, opens it briefly to see that copy.
  const bool look = g_clip.openCount == 0 && App().frame != 0 && OpenClipboard(App().frame);
  int available = 0;
  if (IsPrivateSlot(format) && g_clip.owner) available = g_clip.items[format - CF_TAV_OBJ] != nullptr ? 1 : 0;
  else available = IsClipboardFormatAvailable(format) ? 1 : 0;
  if (look) CloseClipboard();
  return available;
}

HANDLE ClipGetData(UINT format) {
  HANDLE h = GetClipboardData(format);
  if (h == 0) ErrPush(ERR_ERROR, ERR_CLIP_GET);
  return h;
}

UINT ClipEnumFormats(UINT format) {
  const ClipState& s = g_clip;
  // First the program's own items in ascending order, then the clipboard's formats
  // without the private range.
  if (format == 0 || IsPrivateSlot(format)) {
    UINT from = format == 0 ? CF_TAV_OBJ : format + 1;
    if (s.owner)
      for (UINT f = from; f <= CF_TAV_FVLINK; ++f)
        if (s.items[f - CF_TAV_OBJ] != nullptr) return f;
    format = 0;
  }
  for (UINT f = EnumClipboardFormats(format); f != 0; f = EnumClipboardFormats(f))
    if (!InPrivateRange(f)) return f;
  return 0;
}

UINT ClipRegisteredFormat(int index) {
  if (index < 0 || index >= CLIP_REGISTERED_COUNT) DbgAssert("tavclip", __LINE__);
  UINT& number = g_clip.registered[index];
  if (number == 0) number = RegisterClipboardFormat(kRegisteredNames[index]);  // 0: asked again next time
  return number;
}

void ClipFormatName(UINT format, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  static constexpr const char* kStandard[] = {"",       "CF_TEXT", "CF_BITMAP",  "CF_METAFILEPICT", "CF_SYLK",
                                              "CF_DIF", "CF_TIFF", "CF_OEMTEXT", "CF_DIB",          "CF_PALETTE"};
  static constexpr const char* kDisplay[] = {"CF_OWNERDISPLAY", "CF_DSPTEXT", "CF_DSPBITMAP", "CF_DSPMETAFILEPICT"};
  static constexpr const char* kPrivate[] = {"CF_TAV_OBJ", "CF_TAV_PAGES", "CF_TAV_TEXT", "CF_TAV_DATABASE",
                                             "CF_TAV_FVLINK"};
  const char* name = nullptr;
  if (format <= 9) name = kStandard[format];
  else if (format >= 128 && format <= 131) name = kDisplay[format - 128];
  else if (IsPrivateSlot(format)) name = kPrivate[format - CF_TAV_OBJ];
  if (name != nullptr) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
    return;
  }
  if (format >= 0xC000) {
    buffer[0] = 0;
    GetClipboardFormatName(format, buffer, size);
    return;
  }
  std::snprintf(buffer, static_cast<size_t>(size), "0x%x", format);
}

void ClipFreePrivate() {
  ClipState& s = g_clip;
  for (int i = 0; i < CLIP_PRIVATE_SLOTS; ++i) {
    if (s.items[i] != nullptr && s.freeProc != nullptr) {
      if (!s.owner) DbgAssert("tavclip", __LINE__);
      s.freeProc(s.context, s.items[i], CF_TAV_OBJ + static_cast<UINT>(i));
    }
    s.items[i] = nullptr;
  }
}

LRESULT ClipRenderMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
  ClipState& s = g_clip;
  switch (message) {
    case WM_RENDERFORMAT:
      if (s.renderProc == nullptr) {
        DbgReport("WM_RENDERFORMAT with no RenderProc");
        break;
      }
      RenderInto(static_cast<UINT>(wParam));
      break;
    case WM_RENDERALLFORMATS:
      if (!s.owner) DbgAssert("tavclip", __LINE__);
      // The program is going: what was copied is rendered now, while the copying
      // code's data still exist, so it stays on the clipboard for other programs.
      if (s.renderProc != nullptr)
        for (int i = 0; i < s.delayedCount; ++i) RenderInto(s.delayed[i]);
      s.delayedCount = 0;
      ClipFreePrivate();
      break;
    case WM_DESTROYCLIPBOARD:
      ClipFreePrivate();
      s.owner = 0;
      s.freeProc = nullptr;
      s.renderProc = nullptr;
      s.delayedCount = 0;
      break;
    default: break;
  }
  return 0;
}

namespace {

void* AllocLocked(UINT flags, DWORD size, int zero) {
  HGLOBAL h = GlobalAlloc(flags | (zero ? GMEM_ZEROINIT : 0), size);
  if (h == 0) return nullptr;
  void* p = GlobalLock(h);
  if (p == nullptr) GlobalFree(h);
  return p;
}

}  // namespace

void* GMemAlloc(DWORD size, int zero) { return AllocLocked(GMEM_MOVEABLE, size, zero); }
void* GMemAllocShared(DWORD size, int zero) { return AllocLocked(GMEM_MOVEABLE | GMEM_DDESHARE, size, zero); }

void* GMemReAlloc(void* pointer, DWORD size, int zero) {
  HGLOBAL h = GlobalHandle(pointer);
  if (h == 0) return nullptr;
  GlobalUnlock(h);
  if (GlobalReAlloc(h, size, zero ? GMEM_ZEROINIT : 0) == 0) {
    GlobalLock(h);  // the old block stays as it was, locked for the caller
    return nullptr;
  }
  return GlobalLock(h);
}

HGLOBAL GMemHandle(const void* pointer) { return GlobalHandle(pointer); }
void GMemUnlock(const void* pointer) {
  if (HGLOBAL h = GlobalHandle(pointer)) GlobalUnlock(h);
}
void* GMemLock(HGLOBAL handle) { return GlobalLock(handle); }
