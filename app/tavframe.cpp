// The frame window "VXWApp": menu bar, MDI client, command routing, help, error
// display, palette bookkeeping and the compose key.
#include <cstdio>
#include <cstring>

#include "app/codepage.h"
#include "app/ctlline.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/fkeys.h"
#include "app/menugray.h"
#include "app/modeind.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "app/taviconhost.h"
#include "app/subsys.h"
#include "app/tavclip.h"

namespace {

// The popup's group id: its first plain command (60-5999) rounded down to 20.
UINT PopupGroupId(HMENU popup) {
  // Separators (id 0) and nested popups (id -1) are skipped. The first plain command decides
  // alone: 127 gives 120, while an id outside the range gives 0 without looking at later items.
  int n = GetMenuItemCount(popup);
  for (int i = 0; i < n; ++i) {
    UINT id = GetMenuItemID(popup, i);
    if (id == static_cast<UINT>(-1) || id == 0) continue;
    return (id >= 60 && id <= 5999) ? id / 20 * 20 : 0;
  }
  return 0;
}

bool KeyIsDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

FrameState& Frame() {
  static FrameState s;
  return s;
}

bool MainWndHelpKeyPressed() {
  // A modal loop goes idle again after every message, so a held F1 would ask for
  // help over and over; one press makes one request.
  FrameState& f = Frame();
  if (!KeyIsDown(VK_F1)) {
    f.f1Answered = 0;
    return false;
  }
  // Alt+F1 starts a compose sequence, so it is not a help request. The latch f1Answered is shared
  // by the idle handling of the frame and of TAVDLGPROC, so one press is not answered by both.
  if (KeyIsDown(VK_MENU) || f.f1Answered) return false;
  f.f1Answered = 1;
  return true;
}

const char* MainWndHelpFile() {
  // The result points to this static buffer, which the next call overwrites. If the module path
  // can't be found, the bare file name is returned instead.
  static char file[APP_PATH_SIZE];
  char dir[APP_PATH_SIZE];
  if (ModulePath(dir) != 0) return "tav.hlp";
  std::snprintf(file, sizeof file, "%s", dir);
  AppSubsystems().ioAppendPath(file, "tav.hlp");
  return file;
}

void MainWndSetMenu(HWND frame, UINT kind) {
  FrameState& f = Frame();
  if (f.menuKind == kind) return;
  HMENU old = GetMenu(frame);
  HMENU menu = LoadMenu(App().resources, MAKEINTRESOURCE(APP_MENU));
  // A failed load leaves the old menu and menuKind as they were, so a later call for the same kind
  // tries again.
  if (menu == 0) return;
  if (kind == MENU_KIND_FILE_ONLY)
    while (GetMenuItemCount(menu) > 1) DeleteMenu(menu, 1, MF_BYPOSITION);
  char version[32];
  std::snprintf(version, sizeof version, "Version %d.%d", TAV_VERSION_MAJOR, TAV_VERSION_MINOR);
  // The item keeps its id while its text changes, so the search for CMD_VERSION_ITEM below still
  // finds it.
  ModifyMenu(menu, CMD_VERSION_ITEM, MF_BYCOMMAND | MF_STRING, CMD_VERSION_ITEM, version);
  if (kind == MENU_KIND_FULL && DebugFlags() == 0) {
    // The developer items between User Setup and the version item.
    int top = GetMenuItemCount(menu);
    for (int p = 0; p < top; ++p) {
      HMENU sub = GetSubMenu(menu, p);
      if (sub == 0) continue;
      int n = GetMenuItemCount(sub);
      int from = -1, to = -1;
      for (int i = 0; i < n; ++i) {
        UINT id = GetMenuItemID(sub, i);
        if (id == CMD_USER_SETUP) from = i;
        if (id == CMD_VERSION_ITEM) to = i;
      }
      // Both end items stay, and deleting from the bottom up keeps the remaining positions valid:
      // with from 4 and to 7, items 6 and 5 go. If either end is missing from this popup, nothing
      // is deleted.
      if (from >= 0 && to > from)
        for (int i = to - 1; i > from; --i) DeleteMenu(sub, static_cast<UINT>(i), MF_BYPOSITION);
    }
  }
  // SetMenu doesn't destroy the menu it replaces, so the old one is freed here, and only once the
  // window no longer uses it.
  SetMenu(frame, menu);
  if (old != 0) DestroyMenu(old);
  f.menuKind = kind;
  if (App().mdiClient != 0) {
    HMENU windowMenu = GetSubMenu(menu, MENU_WINDOW_POPUP);
    SendMessage(App().mdiClient, WM_MDISETMENU, 0, MAKELONG(menu, windowMenu));
  }
  DrawMenuBar(frame);
}

HWND MainWndCreateClient(HWND frame, HINSTANCE instance) {
  CLIENTCREATESTRUCT ccs{};
  // The Window popup is taken from the frame's current menu, so MainWndSetMenu has to run first,
  // as it does in WM_CREATE.
  ccs.hWindowMenu = GetSubMenu(GetMenu(frame), MENU_WINDOW_POPUP);
  ccs.idFirstChild = MDI_FIRST_CHILD;
  RECT rc;
  GetClientRect(frame, &rc);
  return CreateWindow("mdiclient", nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                      rc.right - rc.left, rc.bottom - rc.top, frame,
                      static_cast<HMENU>(MDI_CLIENT_ID), instance, &ccs);
}

void MainWndLayout() {
  HWND frame = App().frame;
  HWND client = App().mdiClient;
  if (frame == 0 || client == 0) return;
  RECT rc;
  GetClientRect(frame, &rc);
  const int caption = Metrics().captionHeight;
  int x = 0;
  int y = caption - 1;  // just below the control line
  int width = rc.right - rc.left;
  CtrlLinePlace(frame);
  // The client overlaps the caption height by one pixel and ends where the space given by
  // FKeyLayout begins. With a frame client area 400 high, a caption of 20 and 30 from FKeyLayout,
  // y is 19 and the height 351, so the bottom is at 370. An icon host of 40 on side 1 moves y to
  // 59 and cuts the height to 311, keeping the same bottom.
  int height = rc.bottom - rc.top - caption + 1 - FKeyLayout(1);
  int thickness = 0;
  // Sides 0 to 3 are bottom, top, left and right; any other result takes no space from the client.
  switch (IconHostSide(&thickness)) {
    case 0: height -= thickness; break;
    case 1: y += thickness; height -= thickness; break;
    case 2: x = thickness; width -= thickness; break;
    case 3: width -= thickness; break;
    default: break;
  }
  MoveWindow(client, x, y, width, height, TRUE);
  IconHostSetPos(0);
}

uint16_t HelpContextForCommand(UINT id) {
  // Ranges of related commands share one help topic: 350 gives 320 and 425 gives 420, while 419
  // passes unchanged. Ids above 8000 give 0, which makes MainWndHelp open the index.
  if (id > 8000) return 0;
  if (id >= 321 && id <= 418) return 320;
  if (id >= 420 && id <= 430) return 420;
  if (id == 431) return 551;
  if (id >= 440 && id <= 446) return 440;
  return static_cast<uint16_t>(id);
}

int MainWndHelp(uint16_t requestLow, uint16_t requestHigh, UINT command) {
  HWND frame = App().frame;
  const char* file = MainWndHelpFile();
  switch (command) {
    case 0: WinHelp(frame, file, HELP_QUIT, 0); break;
    case 681: WinHelp(frame, file, HELP_INDEX, 0); break;
    case 682: WinHelp(frame, file, HELP_CONTEXT, 40); break;
    case 683: WinHelp(frame, file, HELP_CONTEXT, 41); break;
    // With a null handler the dialog runs on DlgDefaultProc, so OK and Cancel close it without
    // further code.
    case 684: DlgRun(574, nullptr, nullptr); break;
    case 685: case 686: case 687: case 688: WinHelp(frame, file, HELP_CONTEXT, 0); break;
    case 689: break;
    case CMD_HELP_REQUEST: {
      TavHelpRequest req{requestLow, requestHigh};
      if (req.kind == HELP_KIND_COMMAND) req.context = HelpContextForCommand(req.context);
      // A presentation request without a context is passed to the active presentation, which can
      // fill in req during the call. If the context is still 0 afterwards, the index opens.
      if (req.context == 0 && req.kind == HELP_KIND_PRESENTATION && Frame().activePres != 0)
        SendMessage(Frame().activePres, WM_TAV_HELPQUERY, HELP_KIND_PRESENTATION, reinterpret_cast<LPARAM>(&req));
      // The help file is addressed by both parts, context in the low word and kind in the high
      // word, so equal numbers of different kinds lead to different topics.
      DWORD whole = MAKELONG(req.context, req.kind);
      if ((DebugFlags() & DBG_GENERAL) && Dbg().debugLevel >= 1)
        DbgPrint("WinHelp context %ld 0x%lx\r\n", static_cast<LONG>(whole), whole);  // "%l": 32 bits
      if (req.context == 0) WinHelp(frame, file, HELP_INDEX, 0);
      else WinHelp(frame, file, HELP_CONTEXT, whole);
      break;
    }
    default: break;
  }
  return 1;
}

void MainWndBroadcastPalette(HWND except) {
  // A null window to leave out means that every presentation window gets the message, since the
  // loop ends before it could visit handle 0.
  for (HWND w = AppSubsystems().presFirstWindow(App().mdiClient); w != 0; w = AppSubsystems().presNextWindow(w))
    if (w != except) SendMessage(w, WM_PALETTECHANGED, 0, 0);
}

LRESULT MAINWNDPROC(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(frame, message, wParam, lParam, Dbg().mainWindowLog);
  FrameState& f = Frame();
  AppState& app = App();
  switch (message) {
    case WM_CREATE:
      // The order matters: the frame handle is stored for code that reads App().frame, and the
      // menu must exist before the client takes its Window popup from it. Returning -1 makes the
      // creation of the frame fail.
      app.frame = frame;
      MainWndSetMenu(frame, MENU_KIND_FULL);
      app.mdiClient = MainWndCreateClient(frame, app.instance);
      if (app.mdiClient == 0) return -1;
      ShowWindow(app.mdiClient, SW_SHOW);
      return 0;
    case WM_DESTROY:
      f.destroying = 1;
      // Command 0 tells WinHelp that this program is done with it, which needs the frame handle
      // while it is still valid.
      MainWndHelp(0, 0, 0);
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      if (app.mdiClient != 0) MainWndLayout();
      else IconHostSetPos(0);
      return 0;
    case WM_ACTIVATE:
      // Back from a dialog: the keys let go there no longer show on the panel.
      if (wParam != 0) FKeyTrackModifiers(message);
      if (wParam != 0 && !IsIconic(frame)) {
        ModeIndSet(frame, static_cast<uint16_t>(f.modeText));
        if (f.activePres != 0) ModeIndPaint(f.activePres);
      }
      // While a data sheet is open it takes the focus back from the frame, and WM_CLOSE below is
      // ignored.
      if (HWND sheet = AppSubsystems().chObjDataSheetWindow()) {
        SetFocus(sheet);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (AppSubsystems().chObjDataSheetWindow() != 0) return 0;
      if (!AppSubsystems().fileCmdQueryExit()) return 0;
      // Nothing is torn down until the exit query has agreed. The icon host and the flush come
      // before DestroyWindow, because the flush is given the client window, which goes with the
      // frame.
      IconHostDestroy();
      AppSubsystems().tlmServFlushAll(app.mdiClient);
      DestroyWindow(frame);
      return 0;
    case WM_QUERYENDSESSION:
      // Asking lets the user save modified presentations (or refuse the log-off).
      return AppSubsystems().fileCmdQueryExit();
    case WM_DEVMODECHANGE:
      AppSubsystems().prtPrinterSetupCmd(nullptr, 0);
      return 0;
    case WM_ACTIVATEAPP:
      IconHostActivate(wParam != 0);
      break;
    case WM_GETMINMAXINFO: {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
      mmi->ptMinTrackSize.x = 150;
      mmi->ptMinTrackSize.y = 150;
      break;
    }
    case WM_COMMAND: {
      UINT cmd = static_cast<UINT>(wParam);
      LRESULT result = 0;
      // Help commands are handled here and never reach the presentation, so they work the same
      // with or without one.
      if ((cmd >= CMD_HELP_FIRST && cmd <= CMD_HELP_LAST) || cmd == CMD_HELP_REQUEST)
        return MainWndHelp(0, 0, cmd);
      if (f.activePres != 0) result = SendMessage(f.activePres, WM_COMMAND, wParam, lParam);
      else AppSubsystems().fileCmdDispatch(0, cmd);
      // The default procedure must also see the command, because it activates the document chosen
      // from the Window menu. It is skipped for exit and when the command has destroyed the frame;
      // its own result is dropped in favour of the presentation's.
      if (cmd != CMD_FILE_EXIT && IsWindow(frame)) DefFrameProc(frame, app.mdiClient, message, wParam, lParam);
      return result;
    }
    case WM_INITMENU:
      if (f.activePres != 0) return SendMessage(f.activePres, message, wParam, lParam);
      MenuGrayNoPresentation(frame);
      break;
    case WM_INITMENUPOPUP:
      if (f.activePres != 0) return SendMessage(f.activePres, message, wParam, lParam);
      break;
    case WM_MENUSELECT: {
      UINT flags = LOWORD(lParam);
      HMENU menu = static_cast<HMENU>(HIWORD(lParam));
      // Flags of 0xFFFF with a null menu are how Windows reports that the menu has closed.
      if (flags == 0xFFFF && menu == 0) {
        FKeyTrackModifiers(message);  // the menu took the Alt key's release
        f.modeText = MODE_TEXT_READY;
        f.helpId = 0;
        f.lastItemId = 0;  // the next menu starts afresh
        SetWindowText(frame, app.title);
        if (!IsIconic(frame)) ModeIndPaint(frame);
      } else if (wParam == 0) {
        // On a separator the help text of the last real item stays.
        f.helpId = f.lastItemId;
      } else if (flags & MF_POPUP) {
        f.helpId = PopupGroupId(static_cast<HMENU>(wParam));
      } else {
        UINT id = static_cast<UINT>(wParam);
        // Leaving the Window popup's own items for one of its document entries.
        if (f.lastItemId >= 660 && f.lastItemId <= 679 && !(id >= 660 && id <= 665) && id >= MDI_FIRST_CHILD) {
          f.helpId = 665;
          f.lastItemId = 0;
        } else {
          f.helpId = id;
          f.lastItemId = id;
        }
      }
      // Repaints the caption at once through WM_NCPAINT below, which shows the help for the new
      // helpId or, when that is 0, leaves the plain title.
      SendMessage(frame, WM_NCPAINT, 1, 0);
      return 0;
    }
    case WM_SETREDRAW: {
      // Windows made or shown while drawing was off collected nothing to paint
      // (a new presentation, even a new client): with drawing on again, all of
      // them are painted, not only the frame itself.
      LRESULT result = DefFrameProc(frame, app.mdiClient, message, wParam, lParam);
      if (wParam != 0) {
        SendMessage(frame, WM_NCPAINT, 1, 0);  // the caption with its mode indicator
        InvalidateRect(frame, nullptr, TRUE);
        EnumChildWindows(frame, [](HWND child, LPARAM) -> BOOL {
          InvalidateRect(child, nullptr, TRUE);
          return TRUE;
        }, 0);
      }
      return result;
    }
    case WM_NCPAINT: {
      LRESULT result = DefFrameProc(frame, app.mdiClient, message, wParam, lParam);
      // The default painting comes first because it would wipe out the indicator and help text
      // drawn over the caption.
      if (GetActiveWindow() == frame && !IsIconic(frame)) {
        ModeIndPaint(frame);
        if (f.helpId != 0) CaptionShowHelp(f.helpId);
      }
      return result;
    }
    case WM_ENTERIDLE:
      if ((wParam == MSGF_MENU || wParam == MSGF_DIALOGBOX) && MainWndHelpKeyPressed()) {
        TavHelpRequest req{};
        if (wParam == MSGF_MENU) {
          req = {static_cast<uint16_t>(f.helpId), HELP_KIND_COMMAND};
          // The posted Escape closes the menu, which resets helpId; req has already taken its
          // value. The help request is posted after it and so is handled later.
          PostMessage(frame, WM_KEYDOWN, VK_ESCAPE, 0);
        } else {
          req = {0, HELP_KIND_DIALOG};
          // SendMessage returns only after the dialog has answered, so req can live on this stack.
          // A dialog that doesn't answer leaves context 0, and the help index opens.
          SendMessage(static_cast<HWND>(lParam), WM_TAV_HELPQUERY, HELP_KIND_DIALOG, reinterpret_cast<LPARAM>(&req));
        }
        PostMessage(frame, WM_TAV_HELP, 0, MAKELONG(req.context, req.kind));
        return 0;
      }
      break;
    case WM_QUERYNEWPALETTE:
      break;  // the drawing palette arrives with the presentations' page views
    case WM_PALETTEISCHANGING:
      MainWndBroadcastPalette(f.paletteChanger);
      return 0;
    case WM_PALETTECHANGED:
      f.paletteChanger = static_cast<HWND>(wParam);
      return 0;
    case WM_RENDERFORMAT:
    case WM_RENDERALLFORMATS:
    case WM_DESTROYCLIPBOARD:
      return ClipRenderMessage(frame, message, wParam, lParam);
    case WM_DDE_INITIATE:
      return AppSubsystems().tlmServInitiate(app.mdiClient, wParam, lParam);
    case WM_TAV_SHOWERROR:
      ErrShow();
      return 0;
    case WM_TAV_HELP:
      return MainWndHelp(LOWORD(lParam), HIWORD(lParam), CMD_HELP_REQUEST);
    default:
      break;
  }
  return DefFrameProc(frame, app.mdiClient, message, wParam, lParam);
}

// ---- The compose key -----------------------------------------------------------

int ComposeKeyFilter(MSG* msg) {
  // Returns -1 to pass the message on to the next hook, 0 to let it through without asking that
  // hook, and 1 when it was consumed. A consumed message is also turned into WM_NULL, so it does
  // nothing if it is still delivered. The state is in Frame(), shared by both hook procedures.
  FrameState& f = Frame();
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (msg->wParam == VK_MENU) f.composeAlt = 1;
      return -1;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (msg->wParam == VK_MENU) {
        f.composeAlt = 0;
        return -1;
      }
      // The sequence starts when F1 is released while Alt is still held. Releasing another key in
      // between clears composeAlt, so that combination doesn't start one.
      if (msg->wParam == VK_F1 && f.composeAlt && KeyIsDown(VK_MENU)) {
        f.composeAlt = 0;
        msg->message = WM_NULL;
        f.composing = 1;
        f.composeFirst = 0;
        return 1;
      }
      f.composeAlt = 0;
      return 0;
    case WM_CHAR:
      if (!f.composing) return -1;
      // Zero means that no first character has been stored. After Alt+F1, typing codes 97 and 34
      // swallows the 97 and then calls XlateCompose(97, 34), whose result replaces the 34 in the
      // message.
      if (f.composeFirst == 0) {
        f.composeFirst = static_cast<unsigned>(msg->wParam & 0xFF);
        msg->message = WM_NULL;
        return 1;
      } else {
        int c = XlateCompose(f.composeFirst, static_cast<unsigned>(msg->wParam & 0xFF));
        // The sequence ends here whether or not the pair composes, so the next character is typed
        // normally.
        f.composing = 0;
        f.composeFirst = 0;
        if (c == XLATE_NO_COMPOSE) {
          // A pair that composes to nothing types nothing.
          msg->message = WM_NULL;
          MessageBeep(0);
          return 1;
        }
        msg->wParam = static_cast<WPARAM>(c & 0xFF);
        return 0;
      }
    default:
      return -1;
  }
}

LRESULT COMPOSEKEYFILTERPROC(int code, WPARAM wParam, LPARAM lParam) {
  AppState& app = App();
  if (code >= 0) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // Only windows created by the program or its resource library are filtered; messages for
    // windows of other modules go straight to the next hook.
    HINSTANCE owner = msg->hwnd ? static_cast<HINSTANCE>(GetWindowWord(msg->hwnd, GWW_HINSTANCE)) : 0;
    if (owner == app.instance || owner == app.resources) {
      int r = ComposeKeyFilter(msg);
      if (r != -1) return r;
    }
  }
  return DefHookProc(code, wParam, lParam, &app.messageHookChain);
}

LRESULT COMPOSEKEYFILTERDLGPROC(int code, WPARAM wParam, LPARAM lParam) {
  AppState& app = App();
  if (code >= 0) {
    // Unlike COMPOSEKEYFILTERPROC, this one doesn't check which module owns the window. A negative
    // code must go to the next hook untouched, as Windows requires of hooks.
    int r = ComposeKeyFilter(reinterpret_cast<MSG*>(lParam));
    if (r != -1) return r;
  }
  return DefHookProc(code, wParam, lParam, &app.filterHookChain);
}
