// The outliner: view mode 1 of a presentation. Every page gives a title paragraph
// (a page bullet) followed by its body paragraphs (levels 1 to 3), all one block of
// the text engine in a story and heap of its own. Edits change only the outline;
// the pages follow when it is written back, before the commands that need real
// pages and when the view is left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pres/pres.h"
#include "text/te.h"

struct GPage;
struct MarkerPort;
struct IOFile;

// One page of the outline as it was built, in page-list order.
struct OtlPageEntry {
  TeStyle* style;       // "P%05d"
  GPage* page;
  int16_t hasGraphics;  // more than its title and body text on it
  int16_t changed;      // edited in the outline
  int16_t deleted;      // worked out by one write-back
  int16_t used;         // titles that took this page in one write-back
};

// Style slots of the outline block.
enum : int { OTL_STYLE_NEWPAGE = 0, OTL_STYLE_LEVEL1, OTL_STYLE_LEVEL2, OTL_STYLE_LEVEL3, OTL_STYLE_GRAPHICS };

struct OtlView {
  PresInst* pres = nullptr;
  HWND frame = 0, edit = 0;
  HWND buttons[4] = {};  // promote, demote, move up, move down
  HDC dc = 0, ic = 0;
  int16_t scrollMaxLines = 0, scrollPos = 0, scrollMax = 0;
  int16_t lineHeight = 16, textTop = 0, originY = 0;
  int16_t pageScroll = 0, linesPerPage = 1;
  int16_t stripHeight = 18, formatWidth = 0;
  int16_t fontSize = 16, descent = 3;
  int16_t ruleX = 95, ruleGap = 4;
  int16_t redisplayPending = 0;
  TeRect lastFrame{};
  PBCContext* pbc = nullptr;
  FMContext* fonts = nullptr;
  TeEngine* engine = nullptr;
  TeStory* story = nullptr;
  TeBlock* block = nullptr;
  TeStyle* styles[5] = {};
  std::vector<OtlPageEntry> pages;
  MarkerPort* markers = nullptr;
  MMHeapHandle heap = nullptr;  // "Outliner", while the view is active
  POINT savedWindowOrg{}, savedWindowExt{}, savedViewportOrg{}, savedViewportExt{};
  TeRect bounds{};
  HBRUSH paper = 0;
  HPEN bluePen = 0, redPen = 0;
  int16_t mouseMode = 0;  // 0 none, 1 selecting text, 2 dragging a page
  POINT down{}, last{};
  int16_t bulletHit = 0;
  RECT update{}, client{};
  int16_t changed = 0;
  int16_t caretPage = 0;  // 1-based into pages, 0 a title without a page
  std::string shownName;  // what the control line shows last
};

// The window procedures of the outliner's frame and its text area.
LRESULT OTLWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OTLEDITWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

int16_t OtlEnterView(PresInst* pres);
void OtlLeaveView(PresInst* pres);
void OtlDestroy(PresInst* pres);
int16_t OtlBeforeCommand(PresInst* pres, uint16_t command);
TeBlock* OtlGetText(PresInst* pres);
void OtlRebuild(PresInst* pres);
void OtlTextChanged(PresInst* pres);
void OtlClearSelection(PresInst* pres);
void OtlPasteText(PresInst* pres, uint16_t sourceKind, const char* tagged, uint32_t length);
void OtlSetParaMark(TeBlock* block, uint16_t value);
void OtlEnterKey(OtlView* otl);

// Used by the view and its write-back.
int16_t OtlBuildText(OtlView* otl);
void OtlFindCaretPage(OtlView* otl);
void OtlMarkChanged(OtlView* otl);
void OtlShowPageName(OtlView* otl);
void OtlChangeLevel(OtlView* otl, int step);
void OtlMovePage(OtlView* otl, int kind, const TePoint* drop);
void OtlDelete(OtlView* otl, uint16_t unit, int forward, int redisplay);
int16_t OtlWriteBack(OtlView* otl, int stay);
void OtlKey(OtlView* otl, UINT message, WPARAM key, LPARAM lParam);
// The outline's typing mode, shared by every outline (1 insert).
uint16_t OtlTypingMode();

// A style slot of the block (OTL_STYLE_*), or -1 for a page style or another one.
int OtlStyleSlot(const OtlView* otl, TeStyle* style);
bool OtlIsBodyStyle(const OtlView* otl, TeStyle* style);
// The page number of a title style ("P%05d"), 0 for "P00000" and other names.
int OtlStylePageNumber(TeStyle* style);

// ---- the write-back (otlupdt.cpp) ----

// The text of the pages from the 1-based position `first` on, appended to the block.
int16_t OtlPagesToMarkup(PresInst* pres, TeBlock* block, int first);
// One page's outline text appended to `out`; the first page gets no leading break.
int16_t OtlPageToMarkup(PresInst* pres, GPage* page, int& first, std::string& out);
// The page's text placeholder n (0 title, 1 body), or null.
OogsObject* OtlFindTextBlock(GPage* page, int n);
// 1 when the write-back ran, 0 when refused (no title first) or cancelled.
int16_t OtlUpdatePages(PresInst* pres);
// Reads the whole open stream file into the outline at the caret. 1 when text went in.
int16_t OtlImportTextFile(PresInst* pres, IOFile* file);
// Plain lines to outline text (a line's leading tabs and blanks its level); with a
// block the text is inserted there. `converted` tells whether a line was converted.
int OtlPlainToOutline(int* converted, const char* plain, size_t length, TeBlock* block, std::string* out);
// One paragraph of an outline's tagged text: its text starting with the tag in
// force, and whether it is a page title (with the page number of its style).
struct OtlParagraph {
  std::string text;
  std::string style;
  uint32_t chars = 0;
  bool title = false;
  int page = 0;
};
std::vector<OtlParagraph> OtlSplitParagraphs(const std::string& tagged);
// The paragraph ends ("<=") of tagged text.
size_t OtlCountParagraphEnds(const std::string& tagged);
// One title paragraph's tagged text as the outline keeps it, for page style `name`.
std::string OtlRewriteLevelTags(const std::string& para, const char* name);

// What the write-back asks of the page commands and placeholder blocks. Installed
// by the code that owns them; until then page lists are worked directly and pages
// have no placeholder layouts.
struct OtlPageHooks {
  void (*makeUniqueName)(PresInst* pres, GPageList* list, GPage* page);
  int (*assignLayout)(PresInst* pres, GPage* page, GPage* master);
  void (*removeFromList)(PresInst* pres, GPage* page);
  void (*setCurrent)(PresInst* pres, GPage* page);
  // The selected text object takes text placeholder n (1-based) of its page's layout.
  void (*takeTextBlock)(GPage* page, int16_t n);
};
void OtlSetPageHooks(const OtlPageHooks* hooks);
const OtlPageHooks& OtlPages();

// Joins the outliner into the program (start-up): window procedures, the view
// switch, the dispatcher's outliner gate.
struct AppSubsystemHooks;
void OtlJoinApp(AppSubsystemHooks* hooks);
