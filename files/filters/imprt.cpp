// File Import and Import Graph: the dialog, the probes in their fixed order, the
// picture and text importers, and the reader of each kind through the table.
#include "files/filters/imprt.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/modeind.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "chart/draw/chobjpres.h"
#include "edit/arrange.h"
#include "edit/otl.h"
#include "edit/txtplain.h"
#include "files/cgm.h"
#include "files/dchart.h"
#include "files/export.h"
#include "files/filters/decomp.h"
#include "files/filters/dosdrw.h"
#include "files/filters/portfol.h"
#include "files/imptab.h"
#include "files/picimp.h"
#include "files/iofile.h"
#include "graphics/image_obj.h"
#include "graphics/oogs.h"
#include "links/tlm_pres.h"
#include "pres/drawwnd.h"
#include "pres/metaobj.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "pres/presedit.h"

namespace {

constexpr uint16_t kStrImportGraph = 159;  // "File Import Graph"
constexpr uint16_t kDlgNamedGraphs = 548;
// The limit also keeps the count within the 16 bits that IORead takes.
constexpr uint32_t kTextLimit = 10000;     // bytes of a text file a page takes
constexpr uint16_t kTextProbeBytes = 2000;

struct Row {
  const char* ext;
  const char* desc;
};

// The list is cleared first, so entries past n stay disabled. Texts too long for their field are
// cut. The count comes back so that callers can return it directly.
uint16_t FillList(FileTypeList* list, const Row* rows, uint16_t n) {
  *list = {};
  for (uint16_t i = 0; i < n; ++i) {
    list->enabled[i] = 1;
    std::snprintf(list->ext[i], sizeof list->ext[i], "%s", rows[i].ext);
    std::snprintf(list->desc[i], sizeof list->desc[i], "%s", rows[i].desc);
  }
  return n;
}

// Reads `count` bytes from the start of the file; false on any failure.
bool ReadHead(IOFile* file, uint8_t* out, uint16_t count) {
  if (file == nullptr || IOSeek(file, 0, 0, nullptr) != 0) {
    ErrClear();
    return false;
  }
  uint16_t got = 0;
  const bool ok = IORead(file, out, count, &got) == 0 && got == count;
  ErrClear();
  return ok;
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The path from its last "." on.
const char* LastDot(const char* path) {
  const char* dot = std::strrchr(path != nullptr ? path : "", '.');
  return dot;
}

// Empty until ImportSetGraphHooks is called, so each hook is tested before use.
ImportGraphHooks g_graphHooks;
// The choice of the Import Graph run in progress (the callback's data word holds
// only 32 bits, so the record travels beside it).
NamedGraphChoice* g_commandChoice = nullptr;

}  // namespace

// The row number chosen in the dialog is remembered in pres->importKind, so changing the order
// here changes what a remembered number means. The choice serves the dialog alone; ImportFile
// finds the kind by probing the file.
uint16_t ImportKindList(FileTypeList* list) {
  static const Row rows[] = {{"CGM", "ANSI metafile (CGM)"},    {"DRW", "Vexamo (DRW)"},
                             {"PFL", "Vexamo Portfolio (PFL)"}, {"PRN", "ASCII (PRN)"},
                             {"WMF", "Windows metafile (WMF)"}, {"PIC", "Tabulo PIC (PIC)"},
                             {"BMP", "Windows bitmap (BMP)"},   {"TIF", "TIF bitmap (TIF)"},
                             {"PCX", "Paint bitmap (PCX)"}};
  return FillList(list, rows, 9);
}

uint16_t ImportGraphKindList(FileTypeList* list) {
  static const Row rows[] = {{"GPH", "Vexamo for OS/2 (GPH)"}, {"CH1", "Vexamo (CH1)"}, {"CHT", "Plotwise (CHT)"},
                             {"WK?", "Tabulo Worksheet (WK?)"}, {"WR?", "Quartine (WR?)"}};
  return FillList(list, rows, 5);
}

uint16_t ImportBitmapKindList(FileTypeList* list) {
  static const Row rows[] = {
      {"BMP", "Windows bitmap (BMP)"}, {"TIF", "TIF bitmap (TIF)"}, {"PCX", "Paint bitmap (PCX)"}};
  return FillList(list, rows, 3);
}

// ---- probes

int ImportIsDrw(PresInst*, IOFile* file, const char*) {
  uint8_t head[9];
  return ReadHead(file, head, 9) && Get16(head) == 7 && std::memcmp(head + 2, "pwtree", 7) == 0 ? 1 : 0;
}

// The header must pass its own check and also hold the name, closing zero included, from byte 6
// on.
int ImportIsPortfolio(PresInst*, IOFile* file, const char*) {
  uint8_t head[18];
  if (!ReadHead(file, head, 18) || !BatchartCheckHeader(head)) return 0;
  return std::memcmp(head + 6, "BATCHART", 9) == 0 ? 1 : 0;
}

int ImportIsPic(PresInst*, IOFile* file, const char*) {
  static const uint8_t magic[17] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                    0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};
  uint8_t head[17];
  return ReadHead(file, head, 17) && std::memcmp(head, magic, 17) == 0 ? 1 : 0;
}

int ImportIsPlaceableWmf(PresInst*, IOFile* file, const char*) {
  uint8_t head[4];
  return ReadHead(file, head, 4) && head[0] == 0xD7 && head[1] == 0xCD && head[2] == 0xC6 && head[3] == 0x9A ? 1 : 0;
}

// Goes by the extension and does not look into the file. The comparison is case-sensitive, so the
// path must arrive in upper case.
int ImportIsImageFile(PresInst*, IOFile*, const char* path) {
  const char* dot = LastDot(path);
  if (dot == nullptr) return 0;
  return std::strcmp(dot, ".BMP") == 0 || std::strcmp(dot, ".TIF") == 0 || std::strcmp(dot, ".PCX") == 0 ? 1 : 0;
}

// Looks at up to 2000 bytes and accepts the file if fewer than six are control characters. Tab,
// line feed, form feed and carriage return do not count, nor do bytes from 0x80 up. An empty file
// is not text.
int ImportIsPlainText(PresInst*, IOFile* file, const char*) {
  uint32_t size = 0;
  if (file == nullptr || IOGetSize(file, &size) != 0) {
    ErrClear();
    return 0;
  }
  const uint16_t n = static_cast<uint16_t>(size < kTextProbeBytes ? size : kTextProbeBytes);
  if (n == 0) return 0;
  std::vector<uint8_t> bytes(n);
  if (!ReadHead(file, bytes.data(), n)) return 0;
  int controls = 0;
  for (uint16_t i = 0; i < n && controls < 6; ++i) {
    const uint8_t b = bytes[i];
    if (b < 0x20 && b != 9 && b != 10 && b != 12 && b != 13) ++controls;
  }
  return controls < 6 ? 1 : 0;
}

// Both words are read low byte first, so the file must begin with the bytes 00 01 40 00.
int ImportIsChartFile(PresInst*, IOFile* file, const char*) {
  uint8_t head[4];
  return ReadHead(file, head, 4) && Get16(head) == 256 && Get16(head + 2) == 64 ? 1 : 0;
}

// Compares the dot and two letters, so .WK1 and .WK3 both match. Like the image probe, it expects
// upper case and does not read the file.
int ImportIsWorksheet(PresInst*, IOFile*, const char* path) {
  const char* dot = LastDot(path);
  if (dot == nullptr || std::strlen(dot) < 3) return 0;
  return std::strncmp(dot, ".WR", 3) == 0 || std::strncmp(dot, ".WK", 3) == 0 ? 1 : 0;
}

// The first probe to accept the file wins, so the order of the kinds decides when two would accept
// it. This matters most for loose tests such as plain text. Kinds without a probe are passed over,
// and -1 means that none matched.
int ImportProbeFile(PresInst* pres, IOFile* file, const char* path) {
  for (int kind = 0; kind < IMPORT_KIND_COUNT; ++kind) {
    const ImportFilter& f = ImportFilterOf(kind);
    if (f.probe != nullptr && f.probe(pres, file, path)) return kind;
  }
  return -1;
}

// ---- the picture and text importers

int ImportImageFile(PresInst* pres, const char* path) {
  if (pres == nullptr || pres->currentPage == nullptr || pres->currentContext == nullptr) return 0;
  BusyBegin();
  UndoDiscardAll(pres);
  // Stands in for the client area when there is no drawing window.
  RECT client{0, 0, 640, 480};
  if (pres->hwndDraw != 0) GetClientRect(pres->hwndDraw, &client);
  const int w = client.right - client.left, h = client.bottom - client.top;
  // With 640 by 480 the bottom is 432, the top 216, the left 64 and the right 214.
  const int bottom = h - h / 10;
  // Device points, y down: left w/10, right w - 2w/3, bottom h - h/10, top half of it.
  POINT corners[2] = {{static_cast<int16_t>(w / 10), static_cast<int16_t>(bottom / 2)},
                      {static_cast<int16_t>(w - (2 * w) / 3), static_cast<int16_t>(bottom)}};
  // Converts to page coordinates, where y may run the other way. The corners are therefore sorted
  // again below, with the larger y as top.
  if (pres->view != nullptr) OogsToLogical(pres->view, corners, 2);
  RECT placement{};
  placement.left = std::min(corners[0].x, corners[1].x);
  placement.right = std::max(corners[0].x, corners[1].x);
  placement.top = std::max(corners[0].y, corners[1].y);
  placement.bottom = std::min(corners[0].y, corners[1].y);
  // A box that has shrunk to no width gets 1000 units.
  if (placement.right - placement.left < 1) placement.right = static_cast<int16_t>(placement.left + 1000);
  ImageStyle style{};
  style.kind = 0;
  std::snprintf(style.path, sizeof style.path, "%s", path);
  OogsObject* image = ImageImport(pres->currentContext, &placement, &style, nullptr);
  if (image != nullptr) {
    // Done before the new image is selected, so that the old selection does not stay beside it.
    DrawWndDeselectAll(pres->currentContext);
    OogsSelect(image);
    OogsShowMarks(image, 1);
    OogsInvalidateObject(pres->currentContext, image);
    UndoDataChanged(pres, 1, 1);
  } else if (ErrCount(0, nullptr, nullptr) == 0) {
    // Added only if the image code left no error of its own, which would say more.
    ErrPush1(ERR_ERROR, ERR_CANT_OPEN, path);
  }
  PageBmpDrop(pres->currentPage);
  BusyEnd();
  return image != nullptr ? 1 : 0;
}

// In the outliner the file goes to the outline's own reader. Elsewhere its first 10000 bytes are
// placed as plain text, and anything beyond that is left out without a message.
int ImportTextFile(PresInst* pres, IOFile* file, const char* path) {
  if (pres == nullptr || file == nullptr) return 0;
  if (pres->viewMode == PRES_VIEW_OUTLINER) return OtlImportTextFile(pres, file) != 0 ? 1 : 0;
  uint32_t size = 0;
  if (IOGetSize(file, &size) != 0 || IOSeek(file, 0, 0, nullptr) != 0) return 0;
  const uint32_t n = size < kTextLimit ? size : kTextLimit;
  // One byte more than is read, for the closing zero.
  std::vector<char> text(n + 1, 0);
  uint16_t got = 0;
  if (n > 0 && IORead(file, text.data(), static_cast<uint16_t>(n), &got) != 0) return 0;
  // Ends the text at what was really read, which may be less than was asked for.
  text[got] = 0;
  const int ok = TxtImportPlain(pres, text.data(), 1);
  if (ok) UndoDataChanged(pres, 1, 1);
  if (pres->currentContext != nullptr) OogsInvalidateObject(pres->currentContext, nullptr);
  (void)path;
  return ok;
}

namespace {

int ReadImage(PresInst* pres, const char* path, const char*) { return ImportImageFile(pres, path); }

// GETFLDRW answers 0 for success, the readers here answer 1, so the result is turned round.
int ReadDrw(PresInst* pres, const char* path, const char*) {
  if (pres == nullptr || pres->currentContext == nullptr) return 0;
  const int e = GETFLDRW(pres, 1, pres->currentContext, path);
  if (e == 0) UndoDataChanged(pres, 1, 1);
  return e == 0 ? 1 : 0;
}

int ReadMetafile(PresInst* pres, const char* path, const char*) {
  return pres != nullptr ? MfImportFile(pres, path, pres->currentPage) : 0;
}

// Like the probes through ReadHead, it rewinds first and leaves no errors behind, so a kind that
// does not match adds nothing to the messages shown later.
int ProbeCgm(PresInst*, IOFile* file, const char*) {
  if (file == nullptr || IOSeek(file, 0, 0, nullptr) != 0) {
    ErrClear();
    return 0;
  }
  const int yes = CGMIsMetafile(file) != 0;
  ErrClear();
  return yes;
}

int ReadCgm(PresInst* pres, const char* path, const char*) { return CGMImport(pres, path); }
int ReadPic(PresInst* pres, const char* path, const char*) { return PicImport(pres, path, 0); }

int ProbeDosChartDrawn(PresInst*, IOFile* file, const char*) {
  const int yes = file != nullptr && IOSeek(file, 0, 0, nullptr) == 0 && ImportIsDosChartDrawn(file) != 0;
  ErrClear();
  return yes;
}
int ProbeDosChart(PresInst*, IOFile* file, const char*) {
  const int yes = file != nullptr && IOSeek(file, 0, 0, nullptr) == 0 && ImportIsDosChart(file) != 0;
  ErrClear();
  return yes;
}
// The drawn kind reads the open file; its result is not shown.
int ReadDosChartDrawn(PresInst* pres, IOFile* file, const char*) {
  if (pres == nullptr || pres->currentContext == nullptr) return 0;
  ImportDrawDosChart(pres, file, pres->currentContext);
  return 1;
}
int ReadDosChart(PresInst* pres, const char* path, const char*) { return DosChartImport(pres, path); }
// A chart file of the record format: its interchange stream becomes a chart object.
int ReadChartFile(PresInst* pres, const char* path, const char*) {
  return ChObjImportChartFile(pres, path, 1, nullptr) != nullptr ? 1 : 0;
}

// A worksheet's graph (the one chosen in Named Graphs, else its current graph) as a chart.
int ReadWorksheet(PresInst* pres, const char* path, const char* graphName) {
  return ChObjImportChartFile(pres, path, 3, graphName) != nullptr ? 1 : 0;
}

int ReadPortfolio(PresInst* pres, const char* path, const char*) {
  const int r = BatchartImport(pres, path);
  // An answer other than 1 counts as failure and leaves the presentation unmarked.
  if (r == 1) UndoDataChanged(pres, 1, 1);
  return r == 1 ? 1 : 0;
}

// The link update shows what goes wrong with the links itself. What the reader
// left on the error stack is kept aside meanwhile and put back on top, so the
// import shows it once, after the update.
void UpdateLinksKeepingErrors(HWND owner) {
  // A copy, taken before the stack is cleared. The next line takes a reference to the stack
  // itself, whose pool address is needed below.
  const ErrorStack kept = ErrStackView();
  const ErrorStack& live = ErrStackView();
  ErrClear();
  TlmUpdateOwner(owner);
  // Pushed in their old order, after anything the link update may have left.
  for (int i = 0; i < kept.count; ++i) {
    const ErrorEntry& e = kept.entries[i];
    const char* args[3] = {"", "", ""};
    // The copied entries still point into the live pool, which has been reused since. Their offset
    // there is applied to the copied pool: an argument 12 bytes into the one is read 12 bytes into
    // the other.
    for (int a = 0; a < e.argCount && a < 3; ++a)
      if (e.args[a] != nullptr) args[a] = kept.pool + (e.args[a] - live.pool);
    // Moves the upper part of the flags to the top byte, where ErrPushArgs takes it: 0x0200
    // becomes 0x02000000.
    ErrPushArgs(static_cast<uint32_t>(e.flags >> 8) << 24, e.messageId, e.argCount, args);
  }
}

// After a reader: links, the page's cached image.
void AfterImport(PresInst* pres) {
  if (pres->hwndPres != 0) UpdateLinksKeepingErrors(pres->hwndPres);
  if (pres->currentPage != nullptr) PageBmpDrop(pres->currentPage);
  if (pres->hwndDraw != 0) InvalidateRect(pres->hwndDraw, nullptr, FALSE);
}

}  // namespace

// Opens the file, finds its kind by the probes and hands it to that kind's reader. Answers the
// kind, or -1 if the file cannot be opened or recognised. A kind is returned even when its reader
// fails, so the caller must look at the error stack, as ImportCmd does.
int ImportFile(PresInst* pres, const char* path, const char* graphName) {
  if (pres == nullptr || path == nullptr) return -1;
  IOFile* file = nullptr;
  if (IOOpen(path, IO_STREAM_READ, &file) != 0) {
    ErrClear();
    ErrPush1(ERR_ERROR, ERR_CANT_OPEN, path);
    return -1;
  }
  BusyBegin();
  // The undo history goes before the probing, so it is lost even if the file turns out to be
  // unknown.
  UndoDiscardAll(pres);
  const int kind = ImportProbeFile(pres, file, path);
  if (kind < 0) {
    IOClose(file, 0);
    ErrClear();
    ErrPush(ERR_ERROR, ERR_IMPORT_UNKNOWN);
    BusyEnd();
    return -1;
  }
  const ImportFilter& f = ImportFilterOf(kind);
  bool after = true;
  if (f.readOpen != nullptr) {
    // The probes have moved the position, so the reader gets the file back at its start.
    IOSeek(file, 0, 0, nullptr);
    const int r = f.readOpen(pres, file, path);
    IOClose(file, 0);
    // The result counts for text alone. After another reader fails, the page is still refreshed.
    if (kind == IMPORT_TEXT && !r) after = false;
  } else {
    // Closed first, because this sort of reader is given the path and not the open file.
    IOClose(file, 0);
    if (f.readPath != nullptr) {
      // A reader never gets a null graph name; an empty one means that none was chosen.
      f.readPath(pres, path, graphName != nullptr ? graphName : "");
    } else {
      ErrPush1(ERR_ERROR, ERR_IMPORT_NO_READER, ImportKindName(kind));
      after = false;
    }
  }
  if (after) AfterImport(pres);
  BusyEnd();
  return kind;
}

// ---- the command

void ImportCmd(PresInst* pres, int graph) {
  if (pres == nullptr) return;
  FileTypeList list;
  const uint16_t count = graph ? ImportGraphKindList(&list) : ImportKindList(&list);
  char* remembered = graph ? pres->importGraphFileName : pres->importFileName;
  // A reference, so the new choice is stored in the field of the command that ran.
  int16_t& kind = graph ? pres->importGraphKind : pres->importKind;
  // A remembered number outside the list falls back to the first row.
  uint16_t selected = kind >= 0 && kind < count ? static_cast<uint16_t>(kind) : 0;
  char path[IO_PATH_SIZE];
  std::snprintf(path, sizeof path, "%s", remembered);
  NamedGraphChoice choice{};
  char title[40] = "";
  if (graph) {
    const char* t = LoadResString(APP_STRING_LIST, kStrImportGraph);
    std::snprintf(title, sizeof title, "%s", t != nullptr && t[0] ? t : "File Import Graph");
  }
  // Points to a local record and must be reset as soon as the dialog returns, or a later callback
  // would write to a dead one.
  g_commandChoice = &choice;
  const int cancelled = FileDlgImport(graph ? title : nullptr, count, &list,
                                      graph ? ImportNamedGraphsCallback : nullptr, 0, path, &selected);
  g_commandChoice = nullptr;
  // Cancelling leaves the remembered path and kind as they were.
  if (cancelled) {
    ErrClear();
    return;
  }
  kind = static_cast<int16_t>(selected);
  std::snprintf(remembered, 256, "%s", path);
  ErrClear();
  ImportFile(pres, path, choice.chosen);
  if (ErrCount(0, nullptr, nullptr) > 0) ErrShow();
}

// Asks for a file and imports nothing. The path serves as the starting value and takes the choice;
// the answer is 0 on cancel.
int ImportBitmapFileDlg(PresInst* pres, char* path) {
  if (pres == nullptr || path == nullptr) return 0;
  FileTypeList list;
  const uint16_t count = ImportBitmapKindList(&list);
  uint16_t selected = pres->importKind >= 0 && pres->importKind < count ? static_cast<uint16_t>(pres->importKind) : 0;
  if (FileDlgImport(nullptr, count, &list, nullptr, 0, path, &selected) != 0) return 0;
  pres->importKind = static_cast<int16_t>(selected);
  return 1;
}

// ---- Named Graphs

void ImportSetGraphHooks(const ImportGraphHooks& hooks) { g_graphHooks = hooks; }


// Serves two questions of the file dialog. For query 1 the name is an extension, and the answer is
// 1 for CH1 and GPH. Otherwise it is a path whose graphs are listed for choice: 0 means one was
// accepted, 1 that the file did not open or the user cancelled.
uint32_t ImportNamedGraphsCallback(HWND dialog, uint16_t query, const char* name, uintptr_t) {
  if (query == 1) {
    return name != nullptr && (std::strcmp(name, "CH1") == 0 || std::strcmp(name, "GPH") == 0) ? 1 : 0;
  }
  IOFile* file = nullptr;
  if (IOOpen(name, IO_STREAM_READ, &file) != 0) {
    ErrClear();
    ErrPush1(ERR_ERROR, ERR_CANT_OPEN, name);
    ErrShowOwned(dialog);
    return 1;
  }
  // A separate record, so that cancelling leaves the command's earlier choice alone.
  NamedGraphChoice choice{};
  if (g_graphHooks.listGraphs != nullptr) g_graphHooks.listGraphs(file, &choice);
  const int r = DlgRunOwned(kDlgNamedGraphs, NamedGraphsDlgProc, &choice, dialog);
  IOClose(file, 0);
  if (g_graphHooks.freeList != nullptr) g_graphHooks.freeList(&choice);
  if (r != 0) return 1;
  // The pointer is null unless ImportCmd is running, and then the choice is dropped.
  if (g_commandChoice != nullptr) std::snprintf(g_commandChoice->chosen, sizeof choice.chosen, "%s", choice.chosen);
  return 0;
}

// Item 14 is the list of graphs and item 12 the edit field. Selecting in the list copies the name
// into the field, and OK reads the field, so a typed name works as well as a picked one.
BOOL NamedGraphsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* c = static_cast<NamedGraphChoice*>(DlgData(dialog));
  if (c == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      for (uint16_t i = 0; i < c->count && c->names != nullptr; ++i)
        SendDlgItemMessage(dialog, 14, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c->names[i]));
      SendDlgItemMessage(dialog, 14, LB_SETCURSEL, 0, 0);
      if (c->count > 0 && c->names != nullptr) SetDlgItemText(dialog, 12, c->names[0]);
      SendDlgItemMessage(dialog, 12, EM_LIMITTEXT, 32, 0);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 14:
          // The notification code is taken from the high word of lParam, the layout of 16-bit
          // Windows.
          if (HIWORD(lParam) == LBN_SELCHANGE) {
            char text[256] = "";
            const LRESULT i = SendDlgItemMessage(dialog, 14, LB_GETCURSEL, 0, 0);
            // A negative index means nothing is selected. The length must stay below 256 to leave
            // room for the closing zero.
            if (i >= 0 && SendDlgItemMessage(dialog, 14, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < 256) {
              SendDlgItemMessage(dialog, 14, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
              SetDlgItemText(dialog, 12, text);
            }
          }
          return TRUE;
        case IDOK:
          GetDlgItemText(dialog, 12, c->chosen, sizeof c->chosen);
          // 0 for accepted and 1 for cancelled; the callback tests for these values.
          EndDialog(dialog, 0);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, 1); return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// ---- start-up

namespace {
// File Export's writers of the drawing kinds and its dialog.
uint32_t WriteDrawing(PresInst* pres, const char* path) {
  return pres != nullptr && DosDrwExport(pres, path, pres->currentPage) ? 1 : 0;
}
// PortfolioExport answers 0 for success while the writer table expects 1.
uint32_t WritePortfolio(PresInst* pres, const char* path) { return PortfolioExport(pres, path) == 0 ? 1 : 0; }
int ExportDialog(const ExportDialogArgs* a) {
  return FileDlgExport(a->count, a->kinds, a->optionsKind, a->options, a->optionsData, a->name, a->kind);
}
}  // namespace

namespace {
// The menu handler that was in place before this one, or null.
int (*g_nextMenuCommand)(PresInst*, int) = nullptr;

// Takes the two import commands itself and passes the rest to the earlier handler. An answer of 0
// means nobody took the command.
int FiltersMenuCommand(PresInst* pres, int command) {
  if (command == static_cast<int>(CMD_FILE_IMPORT) || command == static_cast<int>(CMD_FILE_IMPORT_GRAPH)) {
    ImportCmd(pres, command == static_cast<int>(CMD_FILE_IMPORT_GRAPH));
    return 1;
  }
  return g_nextMenuCommand != nullptr ? g_nextMenuCommand(pres, command) : 0;
}
}  // namespace

// Enters the probes and readers of the import kinds, the export writers and the menu handler into
// their tables. It must run before the first import, since ImportFile finds its readers there.
void FiltersJoin() {
  ImportSetProbe(IMPORT_DRW, ImportIsDrw);
  ImportSetProbe(IMPORT_PORTFOLIO, ImportIsPortfolio);
  ImportSetProbe(IMPORT_PIC, ImportIsPic);
  ImportSetProbe(IMPORT_WMF, ImportIsPlaceableWmf);
  ImportSetProbe(IMPORT_IMAGE, ImportIsImageFile);
  ImportSetProbe(IMPORT_TEXT, ImportIsPlainText);
  ImportSetProbe(IMPORT_CHARTFILE, ImportIsChartFile);
  ImportSetReader(IMPORT_CHARTFILE, ReadChartFile);
  ImportSetProbe(IMPORT_WORKSHEET, ImportIsWorksheet);
  ImportSetReader(IMPORT_WORKSHEET, ReadWorksheet);
  ImportSetReader(IMPORT_DRW, ReadDrw);
  ImportSetReader(IMPORT_PORTFOLIO, ReadPortfolio);
  ImportSetReader(IMPORT_IMAGE, ReadImage);
  ImportSetReader(IMPORT_WMF, ReadMetafile);
  ImportSetProbe(IMPORT_CGM, ProbeCgm);
  ImportSetReader(IMPORT_CGM, ReadCgm);
  ImportSetReader(IMPORT_PIC, ReadPic);
  ImportSetProbe(IMPORT_DOSCHART_DRAWN, ProbeDosChartDrawn);
  ImportSetOpenReader(IMPORT_DOSCHART_DRAWN, ReadDosChartDrawn);
  ImportSetProbe(IMPORT_DOSCHART, ProbeDosChart);
  ImportSetReader(IMPORT_DOSCHART, ReadDosChart);
  Exporters().writers[EXPORT_KIND_DRW] = WriteDrawing;
  Exporters().writers[EXPORT_KIND_PFL] = WritePortfolio;
  Exporters().dialog = ExportDialog;
  ImportSetOpenReader(IMPORT_TEXT, ImportTextFile);
  ArrSetChartExplode(ExplodeUngroup);
  PresEditHooks hooks = PresEdit();
  // On a second call the handler is already in place. Chaining it again would make it its own
  // successor, and an unknown command would recurse without end.
  if (hooks.menuCommand != FiltersMenuCommand) {
    g_nextMenuCommand = hooks.menuCommand;
    hooks.menuCommand = FiltersMenuCommand;
    PresSetEditHooks(&hooks);
  }
}
