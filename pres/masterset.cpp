// Style Choose Looksheet Set: the chooser dialog with its master previews, and
// the command that reads the chosen set into the presentation.
#include "pres/masterset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/mm.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "files/filedlg.h"
#include "files/iofile.h"
#include "files/ospio.h"
#include "files/tool.h"
#include "pres/drawwnd.h"
#include "pres/pres.h"
#include "pres/presfile.h"
#include "pres/toolbox.h"
#include "pres/ttextblk.h"

namespace {

// Dialog 533's controls.
constexpr int kList = 7;
// The left preview shows master c->first and the right one the master after it, so the two always
// show neighbours.
constexpr int kPreviewLeft = 5;
constexpr int kPreviewRight = 6;
constexpr int kScroll = 19;
constexpr int kDirectory = 22;

// Records of a set file that carry the master thumbnails.
constexpr uint16_t kTagThumbHeader = 33;
constexpr uint16_t kTagThumb = 35;
// Either of these tags, like kTagEnd, stops the reading loop, so thumbnails count only when they
// come before them.
constexpr uint16_t kTagEndA = 14;
constexpr uint16_t kTagEndB = 19;
constexpr uint16_t kTagEnd = 0xFF00;
constexpr int kHeaderBlock = 60;
constexpr int kReadBuffer = 32768;
// MasterSetInit registers the handler under this number and MasterSetChooseCmd executes it, so
// both must use the same one.
constexpr uint16_t kLoadCommand = 1303;

// General strings (list 2).
constexpr uint16_t kList2 = 2;
constexpr uint16_t kStrSwitchCaption = 63;
constexpr uint16_t kStrEditedQuestion = 227;
constexpr uint16_t kStrExtension = 104;

MMHeapHandle TempHeap(PresInst* pres) { return pres ? pres->heaps.heaps[PRES_HEAP_TEMP] : nullptr; }

// The heap takes a 16-bit size, so larger requests are refused here; without the test 65536 would
// be cast to 0. GHND asks for zeroed memory, which TakeThumb relies on when it frees the old bits
// of a slot that was not filled yet.
void* TempAlloc(PresInst* pres, size_t size) {
  if (size == 0 || size > 0xFFFF) return nullptr;
  MMHeapHandle heap = TempHeap(pres);
  return heap ? MMHeapSBlkAlloc(heap, static_cast<uint16_t>(size), GHND) : nullptr;
}
void TempFree(void* block) {
  if (block) MMHeapSBlkFree(block);
}

const char* Str(uint16_t index, char* buffer, uint16_t size) { return LoadResStringCopy(kList2, index, size, buffer); }

// The file part of a path (after the last backslash, slash or colon).
const char* FilePart(const char* path) {
  const char* part = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
  return part;
}

// These four read the bitmap header at the start of c->header, so their values mean something only
// after TakeThumbHeader has copied it in.
uint16_t ThumbWidth(const MasterSetChooser* c) { return OspGet16(c->header + 4); }
uint16_t ThumbHeight(const MasterSetChooser* c) { return OspGet16(c->header + 6); }
uint16_t ThumbPlanes(const MasterSetChooser* c) { return OspGet16(c->header + 8); }
uint16_t ThumbBits(const MasterSetChooser* c) { return OspGet16(c->header + 10); }

void UpdateScrollBar(MasterSetChooser* c) {
  if (c->dialog == 0) return;
  HWND bar = GetDlgItem(c->dialog, kScroll);
  // Two masters fit side by side, so there is something to scroll to only from the third on.
  EnableWindow(bar, c->count > 2);
  if (c->count > 1) {
    SetScrollRange(bar, SB_CTL, 0, c->count - 1, FALSE);
    // From the middle on the thumb is set one further, so that it reaches the end of the range.
    // With 6 masters the range is 0 to 5 and first = 0, 2, 4 gives the positions 0, 3, 5;
    // MasterSetScroll rounds these down to 0, 2, 4 again.
    int position = c->first + 1 >= c->count / 2 ? c->first + 1 : c->first;
    SetScrollPos(bar, SB_CTL, position, TRUE);
  }
}

// The record holds the count at 0, the version at 2 and the bitmap header with its colours from
// 12, so 72 bytes are the least it can have. A later header record starts the set afresh.
void TakeThumbHeader(MasterSetChooser* c, const uint8_t* data, uint16_t length) {
  if (length < 12 + kHeaderBlock || OspGet16(data + 2) != 2) return;  // only version 2 is understood
  // This must come before the new count is stored, because the old count tells how many bit blocks
  // there are to free.
  MasterSetFreeImages(c);
  c->count = OspGet16(data);
  c->headerRead = 1;
  std::memcpy(c->header, data + 12, kHeaderBlock);
  if (c->count == 0) return;
  c->images = static_cast<MasterSetImage*>(TempAlloc(c->pres, sizeof(MasterSetImage) * c->count));
  // At 80 bytes a name, 819 masters take 65520 bytes and still fit one block, while 820 would need
  // 65600 and get null.
  c->names = static_cast<char(*)[MASTERSET_NAME_SIZE]>(TempAlloc(c->pres, sizeof(*c->names) * c->count));
  // One array without the other is of no use: both go and the count returns to 0, so every
  // thumbnail record that follows is turned away.
  if (!c->images || !c->names) MasterSetFreeImages(c);
}

// The record holds the 0-based master number at 0, the name in the 80 bytes from 4 and the bits
// from 84 to its end.
void TakeThumb(MasterSetChooser* c, const uint8_t* data, uint16_t length) {
  if (length < 84) return;
  uint16_t number = OspGet16(data);
  if (number >= c->count) {
    DbgReport("Bad master number %d", number);
    return;
  }
  if (!c->headerRead || !c->images || !c->names) return;
  uint16_t size = static_cast<uint16_t>(length - 84);
  // A number that comes twice replaces the earlier picture, whose block would otherwise be lost.
  TempFree(c->images[number].bits);
  c->images[number] = {};
  auto* bits = static_cast<uint8_t*>(TempAlloc(c->pres, size));
  // Without memory, or with a record of exactly 84 bytes, the slot stays empty but still gets its
  // name; MasterSetDrawItem then leaves that preview blank.
  if (bits) {
    std::memcpy(bits, data + 84, size);
    c->images[number] = {bits, size};
  }
  // The name is zero-terminated within its 80 bytes (cut where it is not).
  size_t n = strnlen(reinterpret_cast<const char*>(data + 4), MASTERSET_NAME_SIZE - 1);
  std::memcpy(c->names[number], data + 4, n);
  c->names[number][n] = '\0';
}

}  // namespace

// Brings the record back to the state of no file read. The header block is kept, since
// MasterSetChooseCmd owns it and the next file fills it again.
void MasterSetFreeImages(MasterSetChooser* c) {
  if (c->images)
    for (uint16_t i = 0; i < c->count; ++i) TempFree(c->images[i].bits);
  TempFree(c->images);
  TempFree(c->names);
  c->images = nullptr;
  c->names = nullptr;
  c->count = 0;
  c->headerRead = 0;
}

// Returns 1 once the file could be opened and a buffer was had, even when it held no thumbnails or
// a record failed; 0 otherwise. The caller must have freed the images of the file before, as
// MasterSetBrowse does.
int MasterSetReadFile(MasterSetChooser* c) {
  PresDocFile* binding = nullptr;
  uint32_t version = 0;
  if (OspIOOpenFile(c->path, &binding, &version, 1) != 0) {
    ErrClear();  // a file that is no set shows no previews
    return 0;
  }
  auto* buffer = static_cast<uint8_t*>(TempAlloc(c->pres, kReadBuffer));
  if (buffer == nullptr) {
    DbgReport("Can't allocate file reading buffer");
    ToolCloseFile(binding);
    return 0;
  }
  IOFile* file = ToolFileRecHandle(binding);
  for (;;) {
    uint16_t tag = 0, length = 0;
    uint8_t* record = buffer;
    if (uint32_t e = OspIOReadRec(file, &tag, &length, record); e != 0) {
      // A failed record ends the reading quietly, and the thumbnails taken so far remain to be
      // shown.
      DbgReport("DrwRead - OspIOReadRec returned 0x%x", static_cast<unsigned>(e));
      ErrClear();
      break;
    }
    if (tag == kTagEnd || tag == kTagEndA || tag == kTagEndB) break;
    if (tag == kTagThumbHeader) TakeThumbHeader(c, record, length);
    else if (tag == kTagThumb) TakeThumb(c, record, length);
  }
  TempFree(buffer);
  ToolCloseFile(binding);
  return 1;
}

void MasterSetBrowse(MasterSetChooser* c, const char* name) {
  // A null or empty name, or one that ends in a separator, names no file: the path becomes empty,
  // and MasterSetChooseCmd then loads nothing even after OK.
  if (name && *FilePart(name)) std::snprintf(c->path, sizeof c->path, "%s", name);
  else c->path[0] = '\0';
  // The old images go before the read, so a file without thumbnails does not leave the previous
  // set's pictures on view.
  MasterSetFreeImages(c);
  c->first = 0;
  if (c->path[0]) MasterSetReadFile(c);
  UpdateScrollBar(c);
}

// The two controls are owner-drawn: invalidating them brings WM_DRAWITEM to MasterSetDlgProc,
// which calls MasterSetDrawItem for each.
void MasterSetRepaint(MasterSetChooser* c) {
  if (c->dialog == 0) return;
  for (int id : {kPreviewLeft, kPreviewRight}) InvalidateRect(GetDlgItem(c->dialog, id), nullptr, TRUE);
}

void MasterSetDirectory(MasterSetChooser* c) {
  char path[IO_PATH_SIZE] = {};
  if (FileDlgDirectory(path) != 0) return;  // Cancel changes nothing
  char ext[8];
  Str(kStrExtension, ext, sizeof ext);
  int index = DrwDlgDirList(c->dialog, kList, nullptr, ext);
  char name[IO_PATH_SIZE] = {};
  // When the new folder lists no set, the name stays empty and the browse below clears the
  // previews.
  if (index >= 0) SendDlgItemMessage(c->dialog, kList, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
  if (std::strcmp(name, c->path) != 0) {
    MasterSetBrowse(c, name);
    MasterSetRepaint(c);
  }
  SetFocus(GetDlgItem(c->dialog, kList));
}

void MasterSetScroll(MasterSetChooser* c, HWND, int code, int position) {
  // Kept as an int so that a step back from 0 gives -2, which the clamp can bring to 0; the
  // unsigned field would wrap.
  int first = c->first;
  switch (code) {
    case SB_LINEDOWN:
    case SB_PAGEDOWN: first += 2; break;
    case SB_LINEUP:
    case SB_PAGEUP: first -= 2; break;
    // The position is rounded down to an even master, so the pairs stay the same however the thumb
    // is dropped: 5 gives 4.
    case SB_THUMBPOSITION: first = position / 2 * 2; break;
    // Dragging turns no page; the previews change when the thumb is let go.
    case SB_THUMBTRACK: break;
    default: return;  // codes above 5 mean nothing here
  }
  // The last pair starts at an even number: 5 masters give 4, with the right preview blank, and 6
  // give 4 as well.
  int last = c->count > 0 ? (c->count - 1) / 2 * 2 : 0;
  first = std::clamp(first, 0, last);
  if (first != c->first) {
    c->first = static_cast<uint16_t>(first);
    MasterSetRepaint(c);
  }
  UpdateScrollBar(c);
}

void MasterSetDrawItem(MasterSetChooser* c, const DRAWITEMSTRUCT* item) {
  RECT rc{};
  GetClientRect(item->hwndItem, &rc);
  HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(item->hDC, &rc, back);
  DeleteObject(back);
  int index = c->first + (item->CtlID == kPreviewRight ? 1 : 0);
  // The background is painted already, so a preview past the last master or without bits comes out
  // plain instead of keeping its old picture.
  if (index >= c->count || !c->images || !c->images[index].bits) return;

  RECT area = rc;
  // The lowest 12 rows are kept for the name.
  area.bottom = static_cast<int16_t>(area.bottom - 12);
  int w = ThumbWidth(c), h = ThumbHeight(c);
  RECT pic{};
  bool stretch = false;
  int x = area.left + std::max(0, ((area.right - area.left) - w) / 2);
  int y = area.top + std::max(0, ((area.bottom - area.top) - h) / 2);
  // A picture that leaves no free pixel at the right or bottom is stretched to the whole area,
  // whatever its proportions. In an area 100 wide, a width of 99 is drawn as it is and 100 is
  // stretched.
  if (x + w > area.right - 1 || y + h > area.bottom - 1) {
    stretch = true;
    pic = area;
  } else {
    pic = RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
  }
  RECT frame{static_cast<int16_t>(pic.left - 1), static_cast<int16_t>(pic.top - 1), static_cast<int16_t>(pic.right + 1),
             static_cast<int16_t>(pic.bottom + 1)};
  HBRUSH frameFill = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
  FillRect(item->hDC, &frame, frameFill);
  DeleteObject(frameFill);
  FrameRect(item->hDC, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

  // A 40-byte header with the 16 colours; bits smaller than the plain size are RLE4.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[16];
  } info{};
  info.h.biSize = 40;
  info.h.biWidth = w;
  info.h.biHeight = h;
  info.h.biPlanes = ThumbPlanes(c);
  info.h.biBitCount = ThumbBits(c);
  // Rows are padded to 4 bytes: 50 pixels of 4 bits are 200 bits, which take 28 bytes, so 40 rows
  // make 1120.
  const uint32_t plain = static_cast<uint32_t>(((w * info.h.biBitCount + 31) / 32) * 4 * h);
  info.h.biCompression = c->images[index].size != plain ? BI_RLE4 : 0;
  info.h.biSizeImage = c->images[index].size;
  HDC screen = GetDC(0);
  // Dots per inch become dots per metre: 96 gives 3779.
  int ppm = screen ? GetDeviceCaps(screen, LOGPIXELSX) * 10000 / 254 : 3780;
  if (screen) ReleaseDC(0, screen);
  info.h.biXPelsPerMeter = info.h.biYPelsPerMeter = ppm;
  for (int i = 0; i < 16; ++i) {
    // The 16 colours of 3 bytes follow the 12-byte header and end exactly at byte 60, the size of
    // the block.
    const uint8_t* q = c->header + 12 + i * 3;
    info.colours[i] = RGBQUAD{q[0], q[1], q[2], 0};
  }
  // A plain image must hold all its rows; a compressed one is checked by the decoder.
  if (info.h.biCompression == 0 && c->images[index].size < plain) return;
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
  if (stretch) {
    SetStretchBltMode(item->hDC, COLORONCOLOR);
    StretchDIBits(item->hDC, pic.left, pic.top, pic.right - pic.left, pic.bottom - pic.top, 0, 0, w, h,
                  c->images[index].bits, bmi, DIB_RGB_COLORS, SRCCOPY);
  } else {
    SetDIBitsToDevice(item->hDC, pic.left, pic.top, w, h, 0, 0, 0, h, c->images[index].bits, bmi, DIB_RGB_COLORS);
  }
  if (c->names) {
    int oldMode = SetBkMode(item->hDC, TRANSPARENT);
    RECT text{rc.left, pic.bottom, rc.right, rc.bottom};
    DrawText(item->hDC, c->names[index], -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetBkMode(item->hDC, oldMode);
  }
}

BOOL MasterSetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* c = static_cast<MasterSetChooser*>(DlgData(dialog));
  if (c == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      c->dialog = dialog;
      char ext[8];
      Str(kStrExtension, ext, sizeof ext);
      int index = DrwDlgDirList(dialog, kList, nullptr, ext);
      char name[IO_PATH_SIZE] = {};
      if (index >= 0) SendDlgItemMessage(dialog, kList, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
      MasterSetBrowse(c, name);
      return TRUE;
    }
    case WM_COMMAND: {
      if (c->dialog == 0) return TRUE;  // nothing before the dialog is set up
      int id = static_cast<int>(wParam);
      // The control's id comes in wParam and the notification code in the high word of lParam, as
      // 16-bit Windows packs them.
      int code = HIWORD(lParam);
      if (id == kList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        LRESULT index = SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0);
        char name[IO_PATH_SIZE] = {};
        if (index >= 0) SendDlgItemMessage(dialog, kList, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
        // A double click follows a selection change that has read the file already, so the same
        // name is not read again.
        if (std::strcmp(name, c->path) != 0) {
          MasterSetBrowse(c, name);
          MasterSetRepaint(c);
        }
        if (code == LBN_DBLCLK) EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == kDirectory) {
        MasterSetDirectory(c);
        return TRUE;
      }
      if (id == IDOK) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_VSCROLL:
      MasterSetScroll(c, dialog, static_cast<int>(wParam), static_cast<int16_t>(LOWORD(lParam)));
      return TRUE;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID == kPreviewLeft || item->CtlID == kPreviewRight) {
        MasterSetDrawItem(c, item);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

int MasterSetLoadDo(PresInst* pres, int, void** undoData, const CmdArgs& args) {
  if (undoData) *undoData = nullptr;
  const char* path = static_cast<const char*>(args.object);
  if (pres == nullptr || path == nullptr || path[0] == '\0') return 0;
  return DrwReadFileByName(pres, path, kLoadCommand, 0, 0);
}

void MasterSetChooseCmd(PresInst* pres) {
  if (pres == nullptr) return;
  auto* c = new (std::nothrow) MasterSetChooser;
  if (c == nullptr) return;
  c->pres = pres;
  c->header = static_cast<uint8_t*>(TempAlloc(pres, kHeaderBlock));
  if (c->header == nullptr) {
    delete c;
    return;
  }
  ToolboxSelectTool(pres, TOOL_POINTER, 1);
  char before[IO_PATH_SIZE] = {};
  IOGetCurDir(before, sizeof before);
  const char* templates = PrefGetString(PREF_TEMPLATE_DIR);
  if (templates && templates[0]) IOSetCurDir(templates);

  int answer = DlgRun(MASTERSET_DIALOG, MasterSetDlgProc, c);
  // The dialog answers 1 for OK and for a double click, 0 for Cancel.
  if (answer == 1 && c->path[0]) {
    bool go = true;
    if (UndoMasterEdited(pres) && PrefGetBits(PREF_SAVE_MODE) != 2) {
      char question[256], caption[64];
      Str(kStrEditedQuestion, question, sizeof question);
      Str(kStrSwitchCaption, caption, sizeof caption);
      go = MessageBox(App().frame, question, caption, MB_YESNO) == IDYES;
    }
    // The set is named by its full path, so the read finds it after the folder changes back.
    char full[IO_PATH_SIZE] = {};
    std::snprintf(full, sizeof full, "%s", c->path);
    char cwd[IO_PATH_SIZE] = {};
    if (IOGetCurDir(cwd, sizeof cwd) == 0 && std::strchr(c->path, ':') == nullptr) {
      std::snprintf(full, sizeof full, "%s", cwd);
      IOAppendPath(full, c->path);
    }
    if (go) {
      CmdArgs args;
      args.object = full;
      if (CmdExecuteWith(pres, kLoadCommand, args)) {
        // Only a set that was really read clears the count of master edits and becomes the
        // presentation's looksheet, of which the file name without its folder is kept.
        UndoMasterEditCount(pres, 0);
        std::snprintf(pres->lookSheetPath, sizeof pres->lookSheetPath, "%s", FilePart(full));
      }
    }
  }
  DrawWndApplyView(pres, &pres->viewState);
  if (pres->currentPage) TBlkSyncPage(pres->currentPage, 1);
  MasterSetFreeImages(c);
  TempFree(c->header);
  delete c;
  // The folder is put back last, after the command has run, on the way out of Cancel as well as
  // OK.
  if (before[0]) IOSetCurDir(before);
}

void MasterSetInit() { CmdSeamRegister(kLoadCommand, MasterSetLoadDo, nullptr, nullptr); }
