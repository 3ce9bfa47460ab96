// Presentation documents and views: the presentation record, its lifetime and
// its window, and the operations the application frame calls.
#pragma once

#include <cstdint>

#include "app/mm.h"
#include "graphics/xform.h"
#include "win/windows.h"

inline constexpr int PRES_CREATE_NEW = 61;
inline constexpr int PRES_CREATE_OPENED = 62;
inline constexpr int PRES_MAX_OPEN = 10;

// View modes.
inline constexpr int16_t PRES_VIEW_PAGE = 0;
inline constexpr int16_t PRES_VIEW_OUTLINER = 1;
inline constexpr int16_t PRES_VIEW_SORTER = 2;
inline constexpr int16_t PRES_VIEW_SHOW = 3;

// Child windows of a presentation window, by id.
inline constexpr int PRES_CHILD_FIRST = 975;
inline constexpr int PRES_ID_PAGEVIEW_BUTTON = 975;
inline constexpr int PRES_ID_SORTER_BUTTON = 976;
inline constexpr int PRES_ID_PREV_BUTTON = 977;
inline constexpr int PRES_ID_NEXT_BUTTON = 978;
inline constexpr int PRES_ID_PAGE_STATUS = 979;
inline constexpr int PRES_ID_LAYOUT_STATUS = 980;
inline constexpr int PRES_ID_VSCROLL = 981;
inline constexpr int PRES_ID_HSCROLL = 982;
inline constexpr int PRES_ID_PAGEVIEW = 983;
inline constexpr int PRES_ID_SORTER = 984;
inline constexpr int PRES_ID_OUTLINER_BUTTON = 985;
inline constexpr int PRES_ID_OUTLINER = 986;
inline constexpr int PRES_CHILD_COUNT = 12;

// Bitmaps of the resource library.
inline constexpr uint16_t PRES_BMP_NEXT = 17;
inline constexpr uint16_t PRES_BMP_PREV = 18;
inline constexpr uint16_t PRES_BMP_SORTER = 19;
inline constexpr uint16_t PRES_BMP_PAGEVIEW = 20;
inline constexpr uint16_t PRES_BMP_OUTLINER = 24;
inline constexpr uint16_t PRES_BMP_MASTER_EDIT = 42;
inline constexpr int PRES_SELECT_PAGE_DIALOG = 576;
inline constexpr int PRES_SELECT_PAGE_LIST = 11;

// Private messages of the presentation window.
inline constexpr UINT WM_PRES_CHART_FIRST = 1126;
inline constexpr UINT WM_PRES_CHART_LAST = 1225;
inline constexpr UINT WM_PRES_SERVER_SLOW = 1239;
inline constexpr UINT WM_PRES_QUERY_CHANGED = 1238;
inline constexpr UINT WM_PRES_PAGE_RENAMED = 1329;
inline constexpr UINT WM_PRES_CTLLINE_DONE = 1330;
inline constexpr UINT WM_PRES_CTLLINE_TOOK = 1333;
inline constexpr UINT WM_PRES_FIELD_TEXT = 1025;  // text of the status fields 979, 980
inline constexpr UINT WM_PRES_DDE_INITIATE = 992;

// Message of an eleventh presentation.
inline constexpr uint16_t ERR_PRES_TOO_MANY = 9629;

struct PresDocFile;     // an opened document file (files/filecmd.h)
struct UndoState;       // the undo ring and change counts (app/cmd.h)
struct AppSubsystemHooks;  // app/subsys.h
struct GPage;
struct GPageList;
struct OogsView;
struct OogsContext;
struct OogsObject;
struct PBCContext;
struct MarkerPort;
struct TeEngine;
struct FMContext;
struct XfRecord;
struct StatusReadout;
struct UserSetupRec;  // the presentation's user setup (app/prefs.h)
struct CmdArgs;       // app/cmd_seams.h

// Zoom and scroll position of the page view: fitted to the window, or the
// mapping of the page view's device mapping with its zoom factor.
struct ViewState {
  int16_t fit;
  XfMapping mapping;
  double scale;
};

// A master page painted once into a bitmap at one zoom, for the page view to
// copy onto every page that shows that master.
struct PaintCache {
  HBITMAP bitmap;   // 0 when empty
  int16_t width, height;
  RECT rect;        // the window rectangle it covers
  POINT origin;     // where the page frame's top-left corner stood in the window
  double scale;     // the view scale it was drawn at
  GPage* page;      // the master page it shows
  int16_t misses;   // lookups in a row that did not use it
};

// Units and grid: the measuring unit, the grid and four display switches. The
// layout is stored with the presentation, field for field.
struct UnitsGrid {
  int16_t showRuler;
  int16_t bigCrosshair;
  int16_t pageBorders;  // 1 margins, 2 printable area, 3 none
  int16_t showCoordinates;
  int16_t displayGrid;
  int16_t snapToGrid;
  uint32_t gridX;  // 16.16 page units
  uint32_t gridY;
  int16_t unit;    // 0 mm, 1 cm, 2 inches, 3 points, 4 picas
  int16_t replicateOffset;
  int16_t reserved;
};

// What Replicate and the arrange commands keep between runs.
struct ReplicateState {
  GPage* page;
  int16_t count;
  int16_t stepX, stepY;
  int16_t kept1, kept2;
  int16_t centreX, centreY;
  double angle;
  RECT box;
  int16_t lastRight, lastBottom;
};

// What PresCreateWindow hands to the new window.
struct PresCreateParams {
  PresDocFile* file;
  uint16_t command;  // 61 new, 62 opened
};

// One open presentation. Allocated zero-filled from heap 0 of its own heap set;
// every field starts at zero until a creation step sets it.
struct PresInst {
  PresHeapSet heaps{};
  HMENU hMenuFrame = 0;
  TeEngine* textEngine = nullptr;
  OogsView* view = nullptr;
  PBCContext* pbc = nullptr;
  MarkerPort* markerPort = nullptr;
  HINSTANCE hResInst = 0;
  HWND hwndPres = 0;
  HWND hwndDraw = 0;
  HWND hwndSorter = 0;
  int16_t toolboxRight = 0;
  int16_t toolboxBottom = 0;
  HWND hwndRuler = 0;
  HWND hwndOutliner = 0;
  HWND hwndShow = 0;
  HWND children[PRES_CHILD_COUNT] = {};
  HCURSOR hcurArrow = 0;
  HCURSOR hcurCross = 0;
  int16_t isActive = 0;
  int16_t printing = 0;
  int16_t viewMode = 0;
  int16_t pageWidth = 0, pageHeight = 0;  // tenths of a millimetre
  RECT pageFrame{};
  RECT pageRect{};
  int16_t thumbWidth = 0, thumbHeight = 0;
  GPageList* pages = nullptr;
  GPageList* masters = nullptr;
  GPageList* shownList = nullptr;
  GPage* currentPage = nullptr;
  OogsContext* currentContext = nullptr;
  int16_t currentTool = 0;
  HDC hdcDraw = 0;
  XfRecord* xfDraw = nullptr;
  ViewState viewState{};
  ViewState lastViewState{};
  uint16_t pointsMode = 0;
  int16_t engineMode = 0;
  int16_t replicateArmed = 0;
  int16_t moving = 0;
  int16_t buttonDown = 0;
  POINT panPoint{};
  char importFileName[256] = {};
  int16_t options[50] = {};
  const COLORREF* palColors = nullptr;
  void* palette = nullptr;
  void* sorter = nullptr;
  void* outliner = nullptr;
  void* ddeServer = nullptr;
  void* toolbox = nullptr;
  void* ruler = nullptr;
  void* attributes = nullptr;
  StatusReadout* readout = nullptr;
  void* device = nullptr;
  void* symbols = nullptr;
  UndoState* undo = nullptr;
  UnitsGrid* unitsGrid = nullptr;
  void* showExport = nullptr;
  ReplicateState* replicate = nullptr;
  void* selectLike = nullptr;
  int16_t spellAvailable = 0;
  UserSetupRec* userSetup = nullptr;
  uint8_t colourMap[18] = {};
  int16_t customColourMap = 0;
  int16_t colourDevice = 0;
  int16_t optimizeForShow = 0;
  double pageScale = 0;
  void* show = nullptr;
  int16_t exportKind = 0;
  int16_t importKind = 0;
  int16_t openKind = 0;
  uint8_t readoutSaved = 0;
  uint8_t paintFlags = 0;
  int16_t keyboardMove = 0;
  PaintCache backCache{}, frontCache{};
  char lookSheetPath[256] = {};
  double zoomMin = 0, zoomMax = 0;
  PresDocFile* file = nullptr;
  FMContext* fontContext = nullptr;
  HDC fontReference = 0;  // the screen information context text is measured on
  void* chartContext = nullptr;
  void* defaultChart = nullptr;
  void* textEditObject = nullptr;
  int16_t textEditMode = 0;
  int16_t initFailed = 0;
  char importGraphFileName[256] = {};
  int16_t importGraphKind = 0;  // the type last chosen in Import Graph
  void* palOldMap = nullptr;
  void* ddeConversations = nullptr;  // the DDE server's conversations on this presentation
};

LRESULT PRESWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The procedures of the presentation's inner windows, registered at start-up.
LRESULT DRAWWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TOOLBOXWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SORTERWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OTLWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OTLEDITWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT MASTERSAMPLEPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SSWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Lifetime.
HWND PresCreateWindow(const char* path, const char* title, PresDocFile* file, int kind, int startup);
PresInst* PresInstCreate(HWND window, const PresCreateParams* params);
void PresInstDestroy(PresInst* pres);
int PresLoadInitial(PresInst* pres, const PresCreateParams* params);
void PresSetInitFailed(PresInst* pres);
void PresResetFileFields(PresInst* pres);
int PresCreateChildren(PresInst* pres, HWND window);
int PresInitMarkersAndFonts(PresInst* pres);
int PresInitTextEngine(PresInst* pres);
int PresInitObjectView(PresInst* pres);
int PresInitPageLists(PresInst* pres);
int UnitsGridCreate(PresInst* pres);
void UnitsGridDefaults(PresInst* pres);
void ReplicateCreate(PresInst* pres);
void PresResetReplicate(PresInst* pres, OogsObject* object);
void ReplicateFree(PresInst* pres);
int PresOpenCount();
HBITMAP PresMasterBitmap();  // bitmap 42, loaded by the first presentation

// The window.
PresInst* PresFromWindow(HWND window);
void PresLayoutChildren(HWND window, HDWP* defer);
void PresSetViewMode(PresInst* pres, int16_t mode);
HWND PresActiveView(PresInst* pres);
void PresToggleMasters(PresInst* pres);
int PresViewDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int PresViewUndo(PresInst* pres, int mode, void* undoData);
int PresMastersDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int PresMastersUndo(PresInst* pres, int mode, void* undoData);
void PresShowPageStatus(PresInst* pres);
void PresInvalidatePage(PresInst* pres);
int PresSetTextEditMode(PresInst* pres, int on);
void PresGrayViewMenus(PresInst* pres);
HWND PresFirstWindow(HWND mdiClient);
HWND PresNextWindow(HWND window);
void PagePopupMenu(HWND window, HWND field);
void LayoutPopupMenu(HWND window, HWND field);
int PresMenuSelect(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SelectPageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The page status text of a presentation as field 979 shows it.
void PresPageStatusText(PresInst* pres, char* out, int size);
// The popup's item text for page n of the list ("%d.  %s"), cut to maxWidth
// pixels as measured by extent (a null extent cuts nothing).
void PresPopupItemText(int n, const char* name, int maxWidth, int (*extent)(const char*), char* out, int size);

// The data of dialog 576 "Select Page".
struct SelectPageData {
  GPageList* list;
  int16_t index;  // 0-based, -1 while nothing is selected
};

int PrtInit();
void PrtPrintAllAndExit(PresInst* pres);
void PrtPrinterSetupCmd(PresInst* pres, int flag);

// Message of a command that no handler takes yet ("Command %d not implemented.").
inline constexpr uint16_t ERR_CMD_NOT_IMPLEMENTED = 9990;
void PresReportNotImplemented(UINT command);

// Installs the presentation's menu-command, undo-page, status-line and unit
// entries in the frame's seams (start-up, before the first presentation is made).
void PresInstallHooks();
// Fills the frame's entries of presentations and printing (the join step at start-up).
void PresJoinApp(AppSubsystemHooks* hooks);

// Test support: forgets every presentation and the program-wide values.
void PresResetForTest();
