// The filters' part of the join step.
#include "files/filters.h"

#include "app/cmd_seams.h"
#include <cstdio>

#include "app/err.h"
#include "files/cgm.h"
#include "files/dchart.h"
#include "files/filedlg.h"
#include "files/iofile.h"
#include "files/picimp.h"
#include "graphics/oogs.h"
#include "pres/pagebmp.h"
#include "files/export.h"
#include "files/rtfin.h"
#include "files/showexp.h"
#include "pres/pres.h"

namespace {

struct Previous {
  int (*menuCommand)(PresInst*, HWND, UINT, WPARAM, LPARAM, LRESULT*) = nullptr;
  void (*queryPaste)(PresInst*, int*, int*) = nullptr;
};
Previous& Before() {
  static Previous p;
  return p;
}

constexpr UINT kEditPaste = 144;
constexpr UINT kFileImport = 73;

// File Import until the import command with its own dialog and probe table
// comes: the kinds these filters read, told apart by their content.
void ImportFiltered(PresInst* pres) {
  FileTypeList types{};
  static constexpr const char* kinds[3][2] = {{"CGM", "CGM (*.CGM)"}, {"PIC", "Picture (*.PIC)"}, {"CHT", "Chart File (*.CHT)"}};
  for (int i = 0; i < 3; ++i) {
    types.enabled[i] = 1;
    std::snprintf(types.ext[i], sizeof types.ext[i], "%s", kinds[i][0]);
    std::snprintf(types.desc[i], sizeof types.desc[i], "%s", kinds[i][1]);
  }
  uint16_t selected = 0, replace = 0;
  char path[IO_PATH_SIZE] = "";
  if (FileDlgOpen(3, &types, &selected, &replace, path) != 0) return;
  IOFile* file = nullptr;
  if (IOOpen(path, 0x21, &file) != 0) {
    ErrShow();
    return;
  }
  const bool pic = PicProbe(file) != 0;
  const bool chart = !pic && (ImportIsDosChartDrawn(file) || ImportIsDosChart(file));
  const bool cgm = !pic && !chart && CGMIsMetafile(file) != 0;
  IOClose(file, 1);
  ErrClear();
  if (pic) PicImport(pres, path, 0);
  else if (chart) DosChartImport(pres, path);
  else if (cgm) CGMImport(pres, path);
  else ErrPush1(ERR_ERROR, 9303, path);  // "%s, unknown file type."
  if (pres->currentPage) PageBmpDrop(pres->currentPage);
  if (pres->currentContext) OogsInvalidateObject(pres->currentContext, nullptr);
  ErrShow();
}

int MenuCommand(PresInst* pres, HWND window, UINT command, WPARAM w1, LPARAM w2, LRESULT* result) {
  if (command == kFileImport && pres && pres->viewMode == PRES_VIEW_PAGE) {
    ImportFiltered(pres);
    return 1;
  }
  if (command == kEditPaste && pres && pres->viewMode == PRES_VIEW_OUTLINER) {
    RtfOutlinePaste(pres);
    return 1;
  }
  return Before().menuCommand ? Before().menuCommand(pres, window, command, w1, w2, result) : 0;
}

void QueryPaste(PresInst* pres, int* canPaste, int* canLink) {
  if (Before().queryPaste) Before().queryPaste(pres, canPaste, canLink);
  if (pres && pres->viewMode == PRES_VIEW_OUTLINER && canPaste && RtfOutlineCanPaste(pres)) *canPaste = 1;
}

}  // namespace

void FiltersJoinApp() {
  CmdSeamHooks seams = CmdSeams();
  if (seams.menuCommand != MenuCommand) Before().menuCommand = seams.menuCommand;
  if (seams.queryPaste != QueryPaste) Before().queryPaste = seams.queryPaste;
  seams.menuCommand = MenuCommand;
  seams.queryPaste = QueryPaste;
  CmdSeamInstall(&seams);
  Exporters().writers[EXPORT_KIND_CGM] = [](PresInst* pres, const char* path) -> uint32_t { return CGMExport(pres, path); };
  Exporters().writers[EXPORT_KIND_SHW] = [](PresInst* pres, const char* path) -> uint32_t { return ShwExport(pres, path); };
}
