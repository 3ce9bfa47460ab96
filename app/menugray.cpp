/*
 * Runs the commands of a presentation window and sets the gray state, check marks and captions of
 * the frame menu when one of its popups opens. MenuGrayInitPopup counts the selection into one
 * shared census, recognises the popup by its group id and hands both to the helper for that group,
 * which sets items through MenuGraySetItem. CmdDispatch looks up the presentation, lets several
 * guards stop the command, then runs it directly, through a hook or from the command table, and
 * otherwise reports it as not implemented. Work that belongs to other subsystems goes through the
 * hooks that CmdSeams returns. Some state, such as the marks of items 507 and 631, is read back
 * from the menu itself.
 */
#include "app/menugray.h"

#include "app/mmdlg.h"

#include <cstdio>

#include "app/cmd.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/mm.h"
#include "app/mmdlg.h"
#include "app/prefs.h"
#include "app/subsys.h"
#include "app/sysinfo.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "app/taviconhost.h"

namespace {

struct MenuGrayState {
  MenuGrayCensus census;
} g_gray;

const CmdSeamHooks& H() { return CmdSeams(); }

HMENU FrameMenu() { return GetMenu(H().frame()); }

// The presentation pointer sits in the window's extra bytes at offset 4. GetWindowLong gives 0
// when the window is gone or nothing was stored there, so callers see null in those cases too.
PresInst* PresOf(HWND window) { return window ? reinterpret_cast<PresInst*>(GetWindowLong(window, 4)) : nullptr; }

// Hi and Lo split a number into the two 16-bit words CmdExecute takes. Going through an unsigned
// type keeps the bit pattern of a negative number: -1 becomes 0xFFFF and 0xFFFF.
uint16_t Hi(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16); }
uint16_t Lo(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF); }

// The return value tells whether the hook took the command; the hook's own result goes to
// `result`. A caller that doesn't want it still gives the hook a valid place to write.
int MenuCommand(PresInst* pres, HWND window, UINT command, WPARAM w1, LPARAM w2, LRESULT* result = nullptr) {
  LRESULT unused = 0;
  return H().menuCommand(pres, window, command, w1, w2, result ? result : &unused);
}

// GetMenuState gives -1 for an id the menu lacks, and -1 has every bit set, so without the first
// test a missing item would count as checked.
int ItemChecked(UINT id) {
  UINT state = GetMenuState(FrameMenu(), id, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & MF_CHECKED);
}

// An id that is no plain item is tried by MenuGraySetItem as the group id of a popup; one found
// neither way changes nothing.
void Gray(PresInst* pres, UINT id, bool gray) { MenuGraySetItem(pres, id, MENUGRAY_KIND_ENABLE, gray ? 1 : 0); }

// The parent of the presentation window is the MDI client, which knows the active child. In 16-bit
// Windows its answer holds the child's handle in the low word and the maximized flag in the high
// word, so only the low word is tested.
bool NoActivePresentation(PresInst* pres) {
  HWND client = pres && pres->hwndPres ? GetParent(pres->hwndPres) : 0;
  return !client || LOWORD(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) == 0;
}

// ModifyMenu replaces the item's flags together with its text, so an item has to be grayed after
// it is renamed, as GrayEdit does for CMD_UNDO. The id is given twice: once to find the item and
// once as the id it keeps.
void SetText(HMENU popup, UINT id, const char* text) {
  ModifyMenu(popup, id, MF_BYCOMMAND | MF_STRING, id, text);
}

void GrayFile(PresInst* pres) {
  const int v = pres->viewMode;
  const bool master = H().masterShown(pres);
  Gray(pres, 73, v == VIEWMODE_SORTER);
  Gray(pres, 77, v != VIEWMODE_PAGE);
  Gray(pres, 75, v == VIEWMODE_OUTLINER || master);
  Gray(pres, 74, v != VIEWMODE_PAGE);
  // A handle can outlive its window, so a nonzero field alone does not prove that there is one.
  const bool noWindow = !pres->hwndPres || !IsWindow(pres->hwndPres);
  Gray(pres, 65, noWindow);
  Gray(pres, 66, noWindow);
  Gray(pres, 63, noWindow);
  Gray(pres, 68, pres->file == nullptr);
}

// Works in layers: settings shared by the views come first and the branches by view then overwrite
// some of the same ids, so the order decides. In the sorter, item 200 is set twice and the second
// value stands.
void GrayEdit(PresInst* pres, HMENU popup, const MenuGrayCensus& c) {
  const int v = pres->viewMode;
  char text[96];
  SetText(popup, CMD_UNDO, UndoMenuText(pres, text, sizeof text));
  Gray(pres, CMD_UNDO, !UndoAvailable(pres));
  const bool link = H().ownsLink(pres) != 0;
  Gray(pres, 202, !link);
  Gray(pres, 205, !link);
  Gray(pres, 206, !link);
  const bool oneLinkable = c.total == 1 && (c.metafiles == 1 || c.charts == 1);
  // Outside the page view 204 keeps its earlier state here; only the sorter branch further down
  // sets it again.
  if (v == VIEWMODE_PAGE) Gray(pres, 204, !oneLinkable);
  // While there is a data sheet the chart hook takes over the rest of this popup, and nothing
  // below may overwrite what it set.
  if (H().dataSheet()) {
    H().chartUpdateEditMenu(pres);
    return;
  }
  Gray(pres, 200, v == VIEWMODE_OUTLINER || (!link && !oneLinkable));
  int canPaste = 0, canLink = 0;
  H().queryPaste(pres, &canPaste, &canLink);
  Gray(pres, 144, !canPaste);
  Gray(pres, 147, !canLink);
  const bool editing = H().textEditObject(pres) != nullptr;
  Gray(pres, 160, editing);
  Gray(pres, 164, v != VIEWMODE_PAGE);
  Gray(pres, 163, !(v == VIEWMODE_PAGE && c.total > 0));
  Gray(pres, 161, v != VIEWMODE_PAGE);
  Gray(pres, 162, v != VIEWMODE_PAGE);
  // The branches differ in what counts as a selection: selected text in the outliner and during a
  // text edit, the sorter's selected count in the sorter, and the census total otherwise.
  if (v == VIEWMODE_OUTLINER) {
    const bool none = !H().textHasSelection(pres);
    Gray(pres, 142, none);
    Gray(pres, 143, none);
    Gray(pres, 145, none);
    Gray(pres, 160, true);
    Gray(pres, 146, true);
  } else if (v == VIEWMODE_SORTER) {
    Gray(pres, 204, true);
    // Replaces the value set for all views: here a pasteable link makes 200 live, and a single
    // linkable object no longer does.
    Gray(pres, 200, !link && !canLink);
    const bool none = H().sorterSelectedCount(pres) == 0;
    Gray(pres, 142, none);
    Gray(pres, 143, none);
    Gray(pres, 145, none);
    Gray(pres, 146, true);
  } else if (editing) {
    const bool none = !H().textHasSelection(pres);
    Gray(pres, 142, none);
    Gray(pres, 143, none);
    Gray(pres, 145, true);
    Gray(pres, 146, true);
  } else {
    const bool none = c.total == 0;
    for (UINT id : {142u, 143u, 145u, 146u}) Gray(pres, id, none);
  }
}

void GrayView(PresInst* pres) {
  const int v = pres->viewMode;
  const bool master = H().masterShown(pres);
  Gray(pres, 229, v == VIEWMODE_SORTER);
  Gray(pres, 230, v == VIEWMODE_OUTLINER || master);
  Gray(pres, 225, v == VIEWMODE_OUTLINER || master);
  Gray(pres, 226, !master);
  Gray(pres, 231, false);
  if (v == VIEWMODE_PAGE) {
    Gray(pres, 221, false);
    Gray(pres, 224, false);
    Gray(pres, 227, false);
    Gray(pres, 222, !H().zoomCanGrow(pres));
    Gray(pres, 223, !H().zoomCanShrink(pres));
    // 228 runs against the other items of this group: gray in the page view and live elsewhere.
    Gray(pres, 228, true);
  } else {
    for (UINT id : {221u, 222u, 223u, 224u, 227u}) Gray(pres, id, true);
    Gray(pres, 228, false);
  }
}

// In a view that is neither page nor sorter no branch runs, and the items keep the state they had.
void GrayPage(PresInst* pres) {
  const int v = pres->viewMode;
  const bool onePage = H().pageCount(pres) <= 1;
  if (v == VIEWMODE_PAGE) {
    Gray(pres, 241, false);
    Gray(pres, 243, false);
    Gray(pres, 244, false);
    Gray(pres, 242, onePage);
    Gray(pres, 245, false);
  } else if (v == VIEWMODE_SORTER) {
    const int selected = H().sorterSelectedCount(pres);
    // 241 needs exactly one selected page, the others at least one, and 242 also needs a
    // presentation of more than one page.
    Gray(pres, 241, selected != 1);
    Gray(pres, 242, selected == 0 || onePage);
    for (UINT id : {243u, 244u, 245u}) Gray(pres, id, selected == 0);
  }
}

void GrayStyle(PresInst* pres, const MenuGrayCensus& c) {
  const bool none = NoActivePresentation(pres);
  for (UINT id : {261u, 263u, 264u, 267u, 268u}) Gray(pres, id, none);
  Gray(pres, 262, false);
  // This test and the next only add a gray to 261, so they cannot enable it again after the loop
  // grayed it for want of an active presentation.
  if (pres->viewMode == VIEWMODE_PAGE && c.total == 0) Gray(pres, 261, true);
  if (pres->viewMode == VIEWMODE_SORTER) Gray(pres, 261, true);
}

void GrayText(PresInst* pres, const MenuGrayCensus& c) {
  const bool editing = H().textEditObject(pres) != nullptr;
  // With texts 2 and layoutTexts 2 the count is 0. An edit in progress raises it to 1; without
  // one, groupsWithText decides. Layout texts alone therefore gray the whole list of items.
  int count = c.texts - c.layoutTexts;
  if (editing && count < 1) count = 1;
  if (count == 0) count = c.groupsWithText;
  const UINT items[] = {301, 302, 303, 304, 305, 320, 420, 440, 460};
  if (count == 0) {
    for (UINT id : items) Gray(pres, id, true);
    return;
  }
  for (UINT id : {303u, 304u, 305u, 320u, 420u, 440u, 460u}) Gray(pres, id, false);
  const bool layoutEdit = editing && H().textEditIsLayoutBlock(pres);
  Gray(pres, 301, layoutEdit);
  Gray(pres, 302, layoutEdit);
  // Comes last, because the loop above would overwrite what the hook sets for 320.
  H().txtMenuInit(pres, 320);
}

void GrayArrange(PresInst* pres, const MenuGrayCensus& c) {
  const int t = c.total;
  // Also true for an empty selection, so 503 and 520 need at least one object that is not a layout
  // text.
  const bool onlyLayout = t == 0 || c.layoutTexts == t;
  Gray(pres, 501, t < 2);
  Gray(pres, 502, c.metafiles + c.groups + c.charts == 0);  // a chart is a group Ungroup breaks up
  Gray(pres, 503, onlyLayout);
  // With nothing selected both sides are 0 and the item is gray, so no separate test is needed.
  // One metafile and two layout texts out of 3 objects gray it too; a fourth object of another
  // kind makes it live.
  Gray(pres, 504, c.metafiles + c.layoutTexts + c.charts == t);
  Gray(pres, 520, onlyLayout);
  Gray(pres, 540, t == 0 || (t == 1 && c.texts == 1));
  Gray(pres, 507, false);
  Gray(pres, 560, !(c.lines + c.polygons > 0 && ItemChecked(507)));
  Gray(pres, 561, false);
  Gray(pres, 207, false);
  Gray(pres, 562, false);
  const int arcs = c.openArcs + c.closedArcs;
  // Each sum leaves out the objects that already are of the target kind. Two lines alone give
  // toLines 0 and toPolygons 2, so 581 is gray while 582 and 580 are live.
  const int toLines = c.rectsEllipses + arcs + c.groups + c.polygons;
  const int toPolygons = c.rectsEllipses + arcs + c.groups + c.lines;
  Gray(pres, 580, t == 0 || toLines + toPolygons == 0);
  Gray(pres, 581, toLines == 0);
  Gray(pres, 582, toPolygons == 0);
  Gray(pres, 505, c.lines < 2);
  Gray(pres, 506, !(t == 1 && c.images == 1 && !c.imageStyleFlag));
}

void GrayTools(PresInst* pres, HMENU popup, const MenuGrayCensus& c) {
  char text[64];
  const int iconPos = PrefGetBits(PREF_ICONBAR_POS);
  LoadResStringCopy(APP_STRING_LIST, iconPos < 5 ? 246 : 247, sizeof text, text);
  // Windows copies the text of an MF_STRING item, so the local buffer can be filled again for 642
  // and given up on return.
  SetText(popup, 701, text);
  Gray(pres, 628, NoActivePresentation(pres));
  Gray(pres, 640, !H().spellUsable(pres));
  Gray(pres, 645, pres->viewMode == VIEWMODE_OUTLINER);
  Gray(pres, 641, !(pres->viewMode == VIEWMODE_OUTLINER || H().textEditObject(pres)));
  LoadResStringCopy(APP_STRING_LIST, pres->viewMode == VIEWMODE_OUTLINER ? 253 : 252, sizeof text, text);
  SetText(popup, 642, text);
  Gray(pres, 621, pres->viewMode != VIEWMODE_PAGE || c.total == 0);
}

}  // namespace

// The reference leads to the shared census, which the next opening popup clears and counts anew;
// copy what has to last longer.
const MenuGrayCensus& MenuGrayLastCensus() { return g_gray.census; }

// A first item 73 gives 73 / 20 = 3, times 20 = 60, the File case of MenuGrayInitPopup. The search
// ends at the first plain item: when that lies outside 60-5999 the group is 0, whatever follows
// it.
UINT MenuFirstCommandId(HMENU popup) {
  const int n = GetMenuItemCount(popup);
  for (int i = 0; i < n; ++i) {
    UINT id = GetMenuItemID(popup, i);
    if (id == 0 || id == static_cast<UINT>(-1)) continue;  // separator or sub-popup
    return id >= 60 && id <= 5999 ? id / 20 * 20 : 0;
  }
  return 0;
}

// Looks at the direct items of each popup, then inside that popup, before going on to the next. On
// success `parent` and the 0-based `position` name the popup for calls by position; on failure
// both are left alone. Any item of the group is a match, not just the first, and `group` must be a
// multiple of 20 to match at all.
int MenuGrayFindPopup(HMENU menu, UINT group, HMENU* parent, int* position) {
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    HMENU sub = GetSubMenu(menu, i);
    if (!sub) continue;
    const int m = GetMenuItemCount(sub);
    for (int j = 0; j < m; ++j) {
      UINT id = GetMenuItemID(sub, j);
      if (id != 0 && id != static_cast<UINT>(-1) && id / 20 * 20 == group) {
        *parent = menu;
        *position = i;
        return 1;
      }
    }
    if (MenuGrayFindPopup(sub, group, parent, position)) return 1;
  }
  return 0;
}

// Tries the id as a command item first and then as the group id of a popup. Returns the state that
// was set, with a toggle resolved to 0 or 1; when nothing is found it returns the requested state,
// or 0 for a toggle.
int MenuGraySetItem(PresInst*, UINT id, int kind, int state) {
  HMENU menu = FrameMenu();
  // If the assertion returns, an unknown kind goes on as a check.
  if (kind != MENUGRAY_KIND_ENABLE && kind != MENUGRAY_KIND_CHECK) DbgAssert("menugray", 271);
  const UINT bit = kind == MENUGRAY_KIND_ENABLE ? MF_GRAYED : MF_CHECKED;
  UINT current = GetMenuState(menu, id, MF_BYCOMMAND);
  // An id that is absent or belongs to a popup goes on to the search by position.
  if (current != static_cast<UINT>(-1) && !(current & MF_POPUP)) {
    if (state == MENUGRAY_TOGGLE) state = (current & bit) ? 0 : 1;
    if (kind == MENUGRAY_KIND_ENABLE) {
      EnableMenuItem(menu, id, MF_BYCOMMAND | (state ? MF_GRAYED : MF_ENABLED));
    } else {
      CheckMenuItem(menu, id, MF_BYCOMMAND | (state ? MF_CHECKED : MF_UNCHECKED));
    }
    return state;
  }
  HMENU parent = 0;
  int position = 0;
  if (!MenuGrayFindPopup(menu, id, &parent, &position)) return state == MENUGRAY_TOGGLE ? 0 : state;
  if (state == MENUGRAY_TOGGLE) state = (GetMenuState(parent, position, MF_BYPOSITION) & bit) ? 0 : 1;
  if (kind == MENUGRAY_KIND_ENABLE) {
    EnableMenuItem(parent, position, MF_BYPOSITION | (state ? MF_GRAYED : MF_ENABLED));
  } else {
    CheckMenuItem(parent, position, MF_BYPOSITION | (state ? MF_CHECKED : MF_UNCHECKED));
  }
  return state;
}

// Sets the items by command id straight in the menu of the given frame, since without a
// presentation the popup handler returns before it grays anything.
void MenuGrayNoPresentation(HWND frame) {
  HMENU menu = GetMenu(frame);
  for (UINT id : {73u, 77u, 75u, 74u, 65u, 66u, 64u, 68u, 69u, 70u, 71u})
    EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
}

void MenuGrayInitPopup(PresInst* pres, HMENU popup) {
  if (!pres) return;
  MenuGrayCensus& c = g_gray.census;
  // Cleared before counting, so nothing from the previous popup is left in a field.
  c = MenuGrayCensus{};
  H().countSelection(pres, &c);
  // The cases are group ids: a popup is known by its contents, not by its place in the menu bar.
  switch (MenuFirstCommandId(popup)) {
    case 60: GrayFile(pres); break;
    case 140: GrayEdit(pres, popup, c); break;
    case 220: GrayView(pres); break;
    case 240: GrayPage(pres); break;
    case 260: GrayStyle(pres, c); break;
    case 300: GrayText(pres, c); break;
    case 500: GrayArrange(pres, c); break;
    case 620: GrayTools(pres, popup, c); break;
    case 660: {
      const bool none = NoActivePresentation(pres);
      Gray(pres, 661, none);
      Gray(pres, 662, none);
      break;
    }
    case 5000:
      H().chartUpdateGraphMenu(pres, popup);
      // Both work on the selected chart: without one they have nothing to do.
      if (H().chartFindSelected(pres) == nullptr) {
        Gray(pres, 5002, true);
        Gray(pres, 5015, true);
      }
      break;
    default: break;
  }
}

namespace {

// While a menu command runs, a missing handler is reported with its number.
struct ChosenCommand {
  // Keeps the number that was set before and puts it back on every way out, so a dispatch nested
  // inside another command leaves the outer command's number in place.
  explicit ChosenCommand(UINT command) : before(CmdSeamSetChosen(static_cast<uint16_t>(command))) {}
  ~ChosenCommand() { CmdSeamSetChosen(before); }
  uint16_t before;
};

}  // namespace

// The guards come first and each can end the command with 0. After that `handled` carries the
// outcome: when it is false, the code after the switch tries the command table and then the
// report.
LRESULT CmdDispatch(HWND window, UINT command, WPARAM w1, LPARAM w2) {
  const ChosenCommand chosen(command);
  PresInst* pres = PresOf(window);
  if (!pres) {
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return 0;
  }
  // Cleared per command, so a low-memory flag found set afterwards stems from this command or
  // later work.
  MMClearLowMemory();
  H().setViewAttr(pres, 8, 1);
  if (!CmdAllowed(pres, static_cast<uint16_t>(command))) return 0;
  if (H().dataSheet() && H().chartCommand(pres, command)) return 0;
  if (pres->viewMode == VIEWMODE_OUTLINER && !H().otlBeforeCommand(pres, command)) return 0;

  const int v = pres->viewMode;
  LRESULT result = 0;
  bool handled = true;
  // 2005 stands for page 5. A page beyond the last or the current one does nothing, but still
  // counts as handled.
  if (command >= 2001 && command <= 2999) {
    const int n = static_cast<int>(command) - 2000;
    if (n <= H().pageCount(pres) && n != H().currentPagePos(pres)) CmdExecute(pres, 1287, Hi(n), Lo(n), 0, 0);
  } else if (command >= 3000 && command <= 3999) {
    const int n = static_cast<int>(command) - 3000;
    // A layout that nothing assigns yet is reported as not implemented below.
    if (n <= H().masterPageCount(pres)) handled = MenuCommand(pres, window, command, w1, w2) != 0;
  } else {
    switch (command) {
      case 76: SendMessage(H().frame(), WM_CLOSE, 0, 0); break;
      case 145:
        // With tool 3 and an object in text edit nothing is run here. Otherwise the view decides,
        // and outside the sorter the check mark of 507 turns the command into 207.
        if (pres->currentTool == 3 && H().textEditObject(pres)) break;
        if (v == VIEWMODE_SORTER) {
          CmdExecute(pres, 1290, 0, 0, 0, 1);
        } else if (ItemChecked(507)) {
          CmdExecute(pres, 207, 0, 0, 0, 0);
        } else {
          CmdExecute(pres, 1300, 0, 0, 0, 0);
        }
        break;
      case 161:
      case 162:
        MenuCommand(pres, window, command, w1, w2);  // selects the pointer tool 15
        // The start of the dispatch already set attribute 8 to 1, so it is 162 that makes a
        // difference here.
        H().setViewAttr(pres, 8, command == 161 ? 1 : 2);
        break;
      case 304:
      case 951:
        // Only in the page view and while no text is being edited.
        if (v == VIEWMODE_PAGE && !H().textEditObject(pres)) MenuCommand(pres, window, command, w1, w2);
        break;
      case 202:
      case 204:
      case 205:
      case 206: handled = MenuCommand(pres, window, command, w1, w2, &result) != 0; break;
      case 227: {
        HWND view = H().pageViewWindow(pres);
        if (view) InvalidateRect(view, nullptr, FALSE);
        break;
      }
      case 228:
      // Command 1295 gets 0 here and 2 and 1 in the next two cases; GrayView grays the items 228,
      // 229 and 230 in the page, sorter and outliner view.
      case 975: CmdExecute(pres, 1295, 0, 0, 0, 0); break;
      case 229:
      case 976: CmdExecute(pres, 1295, 0, 2, 0, 0); break;
      case 230:
      case 985: CmdExecute(pres, 1295, 0, 1, 0, 0); break;
      case 247: {
        char name[80] = "";
        H().pageMakeName(pres, name);
        const int layout = H().currentLayoutNumber(pres);
        CmdArgs args;
        args.w3 = Hi(layout);
        args.w4 = Lo(layout);
        // Points at a local buffer, so the name must have been used or copied by the time
        // CmdExecuteWith returns.
        args.object = name;  // the new page's name
        CmdExecuteWith(pres, 1289, args);
        break;
      }
      case 248:
      case 978: CmdExecute(pres, 1287, 0, 1, 0, 1); break;
      case 249:
      // The two words are -1 split in halves, against the 1 of the case above.
      case 977: CmdExecute(pres, 1287, 0xFFFF, 0xFFFF, 0, 1); break;
      // Without their dialogs these fall through to "not implemented".
      case 622: handled = UserSetupDialog(pres) != 0 || UserSetupHasDialog(pres); break;
      case 623:
        handled = DlgRunOwned(PRERELEASE_DIALOG, PrereleaseDlgProc, pres, H().frame()) != -1;
        break;
      case 624: DlgRunOwned(DBG_OPTIONS_DIALOG, DbgOptionsDlgProc, nullptr, H().frame()); break;
      case 629: MMStatsDialog(H().frame()); break;
      case 630: SysInfoRun(H().frame(), "TAV", "TAVRES"); break;
      case 631:
        // The check mark is the record of whether profiling is on. It changes only after Yes,
        // together with the profiler call, so the two stay in step.
        if (ItemChecked(631)) {
          if (MessageBox(H().frame(), "Stop Profiling?", "Profiler", MB_YESNO) == IDYES) {
            MenuGraySetItem(pres, 631, MENUGRAY_KIND_CHECK, 0);
            ProfilerControl(512, 0, 0);
          }
        } else if (MessageBox(H().frame(), "Start Profiling?", "Profiler", MB_YESNO) == IDYES) {
          MenuGraySetItem(pres, 631, MENUGRAY_KIND_CHECK, 1);
          ProfilerControl(256, 0, 0);
        }
        break;
      case 645: MenuGraySetItem(pres, 645, MENUGRAY_KIND_CHECK, MENUGRAY_TOGGLE); break;
      case 701:
      case 702:
      case 703:
      case 704:
      case 705:
      case 706: IconHostSetPos(command); break;
      case 707: IconHostCustomize(); break;
      case 661:
      case 662:
      case 663: {
        HWND client = GetParent(window);
        const UINT message = command == 661 ? WM_MDITILE : command == 662 ? WM_MDICASCADE : WM_MDIICONARRANGE;
        SendMessage(client, message, 0, 0);
        break;
      }
      case 953: {
        const int flag = H().toggleBigCrosshair(pres);
        const int t = pres->currentTool;
        // With one of these tools attribute 29 becomes 0 even when the crosshair was just switched
        // on; the toggle itself still counts.
        const bool plainTool = t == 0 || t == 1 || t == 2 || t == 4 || t == 13 || t == 16;
        H().setViewAttr(pres, 29, flag && !plainTool ? 1 : 0);
        break;
      }
      case 954: H().setViewAttr(pres, 9, H().toggleSnap(pres, H().getViewAttr(pres, 9))); break;
      case 956:
        // A toggle made of two commands: the number is replaced by 226 or 225 and left unhandled,
        // so that the table lookup after the switch runs it.
        command = H().masterShown(pres) ? 226 : 225;
        handled = false;
        break;
      case 957:
        if (H().paletteToggleOutput(pres)) H().redrawViews(pres);
        break;
      case 959: H().chartCommand(pres, command); break;
      case 5001: {
        void* chart = H().chartGraphNew(pres);
        if (chart) {
          MenuCommand(pres, window, command, w1, w2);  // selects the new object
          CmdArgs args;
          args.object = chart;
          CmdExecuteWith(pres, 1281, args);
          CmdExecuteWith(pres, 1323, args);
        } else if (ErrCount(0, nullptr, nullptr) == 0 && H().chartGraphNew == CmdSeamFallbacks().chartGraphNew) {
          handled = false;  // no chart subsystem to make one, and nothing said why
          command = 5001;
        }  // else the user cancelled the gallery
        break;
      }
      case 5002: {
        void* chart = H().chartFindSelected(pres);
        if (chart) {
          CmdArgs args;
          args.object = chart;
          CmdExecuteWith(pres, 1323, args);
        } else if (ErrCount(0, nullptr, nullptr) == 0) {
          handled = false;  // no chart to edit and nothing said why
        }
        break;
      }
      case 5015: handled = MenuCommand(pres, window, command, w1, w2) != 0 || H().chartCommand(pres, command) != 0; break;
      default:
        if (command >= 5000 && command <= 5999 && command != 5015) {
          handled = H().chartCommand(pres, command) != 0;
        } else if (MenuCommand(pres, window, command, w1, w2)) {
          handled = true;  // a command of another subsystem
        } else {
          // The text hook is the last to be asked. From 4096 up a command that nobody took still
          // counts as handled and is dropped without a report.
          handled = H().txtMenuCommand(pres, command) != 0 || command >= 4096;
        }
        break;
    }
  }

  if (handled) {
    // The command may have closed the window, so the status line is refreshed only while the
    // window exists.
    if (IsWindow(window)) H().statusShowSelection(pres);
    return result;
  }
  // Looks the presentation up again, because a handler that was tried may have closed the window.
  // The command number also travels as an argument, which lets one table handler tell its commands
  // apart.
  if (PresOf(window) == pres && CmdInTable(pres, static_cast<uint16_t>(command))) {
    CmdExecute(pres, static_cast<uint16_t>(command), 0, static_cast<uint16_t>(command), 0, 0);
  } else if (command <= 8000) {
    AppReportNotImplemented(command);
  }
  return result;
}
