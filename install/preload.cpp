// The install preloader's run: the checks, the direct road (INSTMAIN.EXE started
// from where INSTALL is) and the floppy road (the installer's files copied to a
// private temporary folder first, with a wait dialog, and started from there).
#include "install/preload.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kCopyBuffer = 16384;
constexpr const char* kTempName = "CORVATMP";
constexpr const char* kInstaller = "INSTMAIN.EXE";
// Copied in this order. DeleteCopies and the end of FloppyRoad's command line spell out the same
// three names, so a change here has to be made there too.
constexpr const char* kFiles[] = {"INSTALL.INI", "INSTMAIN.EXE", "DISKLIST.INI"};
constexpr const char* kLockName = "INSTALL.LCK";
constexpr int kPictureControl = 105;
constexpr int kPictureId = 9999;
// The WM_COMMAND wParam with which MaxIconWndProc loads the bitmap resource named by lParam.
constexpr WPARAM kSetPicture = 0x7B;

// The process-wide state of one run.
struct PreloadState {
  std::string sourceDir;  // ends in a backslash: A:\ or A:\DISK1\ .
  // Has no closing backslash; whoever builds a file path from it adds one.
  std::string tempDir;
  // Shared by all copies, so PreloadCopyFile must not be entered again while a copy is under way.
  char buffer[kCopyBuffer];
  HWND waitDialog = 0;
  FARPROC waitProc = nullptr;
  std::string commandLine;
  HINSTANCE instance = 0;
  std::string traceFile;
};
PreloadState& S() {
  static PreloadState s;
  return s;
}

void Message(const std::string& text, HWND owner) { MessageBox(owner, text.c_str(), kPreloadCaption, MB_OK | MB_ICONSTOP); }
void Message(const std::string& text) { Message(text, GetFocus()); }

// One argument of a command line; one holding blanks goes in double quotes so
// that it reaches the installer whole.
std::string Arg(const std::string& a) { return a.find_first_of(" \t") == std::string::npos ? a : "\"" + a + "\""; }

void DeleteCopies() {
  PreloadDeleteFromTemp("INSTMAIN.EXE");
  PreloadDeleteFromTemp("INSTALL.INI");
  PreloadDeleteFromTemp("DISKLIST.INI");
}

// May be called when the dialog was not created or has already ended: each handle is tested first
// and cleared afterwards.
void EndWaitDialog() {
  PreloadState& s = S();
  if (s.waitDialog)
    DestroyWindow(s.waitDialog);
  s.waitDialog = 0;
  if (s.waitProc)
    FreeProcInstance(s.waitProc);
  s.waitProc = nullptr;
}

// The running installer: its backdrop window's active popup comes to the front.
bool InstallerRunning() {
  HWND backdrop = FindWindow("BACKDROP", nullptr);
  if (!backdrop)
    return false;
  HWND popup = GetLastActivePopup(backdrop);
  BringWindowToTop(popup);
  if (IsIconic(popup))
    ShowWindow(popup, SW_RESTORE);
  return true;
}

int DirectRoad(int show) {
  PreloadState& s = S();
  s.commandLine = std::string(kInstaller) + " " + TAV_INSTALL_START_TOKEN + " " + Arg(s.sourceDir);
  UINT r = WinExec(s.commandLine.c_str(), static_cast<UINT>(show));
  if (r < 33) {
    char text[64];
    std::snprintf(text, sizeof text, "ExecError is:  %d. ", static_cast<int>(r));
    Message(text);
  }
  return 0;
}

// The dialog is modeless, so the call returns and copying can begin. If it can't be created,
// waitDialog stays 0 and the run goes on without it.
void ShowWaitDialog() {
  PreloadState& s = S();
  s.waitProc = MakeProcInstance(ProcToFar(PREWAITDLGPROC), s.instance);
  s.waitDialog = CreateDialog(s.instance, "DB_PREWAIT", 0, PREWAITDLGPROC);
  if (!s.waitDialog)
    return;
  RECT rc{};
  GetWindowRect(s.waitDialog, &rc);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // Centred: a dialog 200 wide on a 640 wide screen starts at (640 - 200) / 2 = 220. SWP_NOSIZE
  // makes the two zero sizes count for nothing.
  SetWindowPos(s.waitDialog, 0, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(s.waitDialog, SW_SHOW);
  // Paints now, since no message loop runs during the copying to deliver a WM_PAINT later.
  UpdateWindow(s.waitDialog);
}

// Removes what the floppy road made: the copies, then the folder.
void CleanUp(bool leaveFirst) {
  PreloadState& s = S();
  DeleteCopies();
  // DOS does not remove a current directory, nor one that still holds files. Pass true only once
  // the change into tempDir has succeeded.
  if (leaveFirst)
    DosChangeDir("..");
  DosRemoveDir(s.tempDir.c_str());
}

int FloppyRoad(int show) {
  PreloadState& s = S();
  // Must come before the wait dialog, whose WM_INITDIALOG creates a window of this class.
  if (!MaxIconRegister(s.instance))
    return 0;
  ShowWaitDialog();

  char windows[250];
  UINT n = GetWindowsDirectory(windows, sizeof windows);
  // 0 means failure; a value as large as the buffer or larger means that the path did not fit.
  if (n == 0 || n >= sizeof windows) {
    EndWaitDialog();
    Message("Can't find Windows dir; Install cannot continue");
    return 0;
  }
  s.tempDir = std::string(windows);
  // A Windows folder that is a drive's root already ends in a backslash. C:\WINDOWS becomes
  // C:\WINDOWS\CORVATMP.
  if (s.tempDir.empty() || s.tempDir.back() != '\\')
    s.tempDir += "\\";
  s.tempDir += kTempName;
  // A folder of this user's alone: one that exists already is taken only when it
  // is private and the user's own, so nobody can plant the installer in it.
  switch (DosMakePrivateDir(s.tempDir.c_str())) {
    case 0:
      break;
    case 2:
    case 3:
      EndWaitDialog();
      Message("Got ENOENT");
      return 0;
    case 5:
      EndWaitDialog();
      Message("The folder " + s.tempDir + " exists and is not private to you; Install cannot continue");
      return 0;
    default:
      EndWaitDialog();
      Message("Got a different error creating temp dir");
      return 0;
  }

  for (size_t i = 0; i < std::size(kFiles); ++i) {
    if (PreloadCopyToTemp(kFiles[i]))
      continue;
    // Goes back over the files copied before this one: with i = 2, j takes 1 and then 0; with i =
    // 0 the body never runs. The test precedes the decrement, so the unsigned j can't wrap inside
    // the loop. PreloadCopyToTemp has already told the user what failed.
    for (size_t j = i; j-- > 0;)
      PreloadDeleteFromTemp(kFiles[j]);
    DosRemoveDir(s.tempDir.c_str());
    EndWaitDialog();
    return 0;
  }
  EndWaitDialog();

  s.commandLine = Arg(s.tempDir + "\\" + kInstaller) + " " + TAV_INSTALL_START_TOKEN + " " + Arg(s.sourceDir) + " " +
                  "INSTALL.INI " + "INSTMAIN.EXE " + "DISKLIST.INI";

  char drive[2] = {s.tempDir[0], 0};
  AnsiUpperBuff(drive, 1);
  // 'C' is 67, so number is 3 and DosSelectDrive gets the zero-based 2. A path starting with a
  // backslash (92) gives 28 and is refused. Reading the drive back confirms that the switch took
  // place.
  int number = drive[0] - 64;  // A = 1
  if (number < 1 || number > 26 || DosSelectDrive(static_cast<BYTE>(number - 1)) != 0 ||
      DosGetDrive() != number - 1) {
    Message("_chdrive failed");
    CleanUp(false);
    return 0;
  }
  // The drive is selected first because changing directory in DOS sets a drive's current directory
  // without making that drive current.
  if (DosChangeDir(s.tempDir.c_str()) != 0) {
    Message("chdir failed");
    CleanUp(false);
    return 0;
  }
  UINT r = WinExec(s.commandLine.c_str(), static_cast<UINT>(show));
  if (r > 32)
    return 0;  // the folder and its files are the installer's now
  char text[64];
  std::snprintf(text, sizeof text, "ExecError is:  %d. \n CommLine is: >", static_cast<int>(r));
  Message(std::string(text) + s.commandLine + "<");
  // The temporary folder is the current directory by now, so it has to be left before it can be
  // removed.
  CleanUp(true);
  return 0;
}

}  // namespace

int PreloadMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  // Zero-filled, so a failed GetModuleFileName leaves an empty path, which PreloadRun accepts.
  char module[260] = {};
  GetModuleFileName(instance, module, sizeof module);
  return PreloadRun(instance, module, show);
}

int PreloadRun(HINSTANCE instance, const char* modulePath, int show) {
  PreloadState& s = S();
  s.instance = instance;
  if (InstallerRunning())
    return 0;
  if (!(GetWinFlags() & WF_PMODE)) {
    Message("The Vexamo Graphics for Windows Install program requires either the Standard or Enhanced mode of Windows "
            "3.0 in order to run.  Please restart Windows 3.0 in either Standard or Enhanced mode, and then start the "
            "Vexamo for Windows Install program again. ",
            0);
    return 0;
  }
  // One preloader at a time: the lock is held for the whole run.
  char windows[250];
  UINT n = GetWindowsDirectory(windows, sizeof windows);
  HFILE lock = HFILE_ERROR;
  if (n > 0 && n < sizeof windows) {
    std::string lockPath = std::string(windows) + (windows[n - 1] == '\\' ? "" : "\\") + kLockName;
    OFSTRUCT of{};
    // The exclusive open is the lock, not the file's existence, so a file left by an earlier run
    // blocks nobody. Error 32 is the DOS sharing violation: another preloader holds it. After any
    // other failure the run goes on with lock at HFILE_ERROR.
    lock = OpenFile(lockPath.c_str(), &of, OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE);
    if (lock == HFILE_ERROR && of.nErrCode == 32) {
      Message("Install is already running.");
      return 0;
    }
  }

  std::string path = modulePath ? modulePath : "";
  size_t slash = path.rfind('\\');
  s.sourceDir = slash == std::string::npos ? path.substr(0, path.empty() ? 0 : 1) : path.substr(0, slash + 1);
  char first = path.empty() ? 0 : path[0];
  if (first == 'A' || first == 'B')
    FloppyRoad(show);
  else
    DirectRoad(show);
  if (lock != HFILE_ERROR)
    _lclose(lock);
  return 0;
}

BOOL PREWAITDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      MaxIconCreate(dialog, kPictureControl, "maxinst_5");
      return FALSE;
    case WM_CTLCOLOR: {
      int type = HIWORD(lParam);
      if (type == CTLCOLOR_MSGBOX || type == CTLCOLOR_EDIT || type == CTLCOLOR_LISTBOX)
        return static_cast<BOOL>(GetStockObject(WHITE_BRUSH));
      // Lets the light gray brush show behind the text. Both brushes returned here are stock
      // objects, which nobody has to delete.
      SetBkMode(static_cast<HDC>(wParam), TRANSPARENT);
      return static_cast<BOOL>(GetStockObject(LTGRAY_BRUSH));
    }
    default:
      return FALSE;
  }
}

int MaxIconRegister(HINSTANCE instance) {
  WNDCLASS wc{};
  if (GetClassInfo(instance, "MaxIcon", &wc))
    return 1;  // registered by an earlier run in this process
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MaxIconWndProc;
  // Room for one 16-bit bitmap handle, which MaxIconWndProc keeps at offset 0.
  wc.cbWndExtra = 2;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = "MaxIcon";
  return RegisterClass(&wc) != 0 ? 1 : 0;
}

// Puts a MaxIcon window where the dialog's placeholder control stands and hides that control. The
// width and height passed on are provisional, as the window's WM_SIZE sets its own.
HWND MaxIconCreate(HWND dialog, int controlId, const char* bitmapName) {
  HWND control = GetDlgItem(dialog, controlId);
  RECT rc{};
  GetWindowRect(control, &rc);
  int w = rc.right - rc.left + 1, h = rc.bottom - rc.top + 1;
  POINT at{rc.left, rc.top};
  // A child window is placed in its parent's client coordinates, while GetWindowRect gives screen
  // coordinates.
  ScreenToClient(dialog, &at);
  ShowWindow(control, SW_HIDE);
  HWND icon = CreateWindow("MaxIcon", nullptr, WS_CHILD, at.x, at.y, w, h, dialog, static_cast<HMENU>(kPictureId),
                           S().instance, nullptr);
  if (!icon)
    return 0;
  // Sent while the window is still hidden, so the bitmap is in place before the first paint.
  // SendMessage returns after the load, so bitmapName need not outlive this call.
  SendMessage(icon, WM_COMMAND, kSetPicture, reinterpret_cast<LPARAM>(bitmapName));
  ShowWindow(icon, SW_SHOW);
  return icon;
}

// The window owns the bitmap in its extra word: replacing the picture or destroying the window
// deletes it.
LRESULT MaxIconWndProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  int size2x = GetSystemMetrics(SM_CXICON) * 2, size2y = GetSystemMetrics(SM_CYICON) * 2;
  auto instance = [&] { return static_cast<HINSTANCE>(GetWindowWord(w, GWW_HINSTANCE)); };
  switch (message) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      HBITMAP b = cs && cs->lpszName && *cs->lpszName ? LoadBitmap(cs->hInstance, cs->lpszName) : 0;
      SetWindowWord(w, 0, b);
      return 0;
    }
    case WM_DESTROY:
      if (HBITMAP b = GetWindowWord(w, 0))
        DeleteObject(b);
      SetWindowWord(w, 0, 0);
      return 0;
    case WM_SIZE:
      // Holds the window at twice the icon size. The resize brings another WM_SIZE, which then
      // matches and ends the recursion.
      if (LOWORD(lParam) != size2x || HIWORD(lParam) != size2y)
        SetWindowPos(w, 0, 0, 0, size2x, size2y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      return 0;
    case WM_SETTEXT:
    case WM_COMMAND: {
      // Other commands go to DefWindowProc.
      if (message == WM_COMMAND && wParam != kSetPicture)
        break;
      if (HBITMAP old = GetWindowWord(w, 0))
        DeleteObject(old);
      auto* name = reinterpret_cast<const char*>(lParam);
      HBITMAP b = name ? LoadBitmap(instance(), name) : 0;
      SetWindowWord(w, 0, b);
      if (IsWindowVisible(w)) {
        InvalidateRect(w, nullptr, FALSE);
        UpdateWindow(w);
      }
      return message == WM_SETTEXT ? TRUE : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      HBITMAP b = GetWindowWord(w, 0);
      if (b) {
        int oldMode = SetMapMode(dc, MM_TEXT);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, b);
        // With 32-pixel icons the target is 64 by 64 and the picture is copied unscaled.
        StretchBlt(dc, 0, 0, size2x, size2y, mem, 0, 0, 64, 64, SRCCOPY);
        // The bitmap must leave the memory DC, because GDI can't delete one that is still
        // selected.
        SelectObject(mem, old);
        DeleteDC(mem);
        SetMapMode(dc, oldMode);
      } else {
        // Without a bitmap, a crossed box is drawn; XOR with the white pen inverts the pixels
        // beneath it.
        int oldRop = SetROP2(dc, R2_XORPEN);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 0, 0, size2x, size2y);
        MoveTo(dc, 0, 0);
        LineTo(dc, size2x, size2y);
        MoveTo(dc, size2x, 0);
        LineTo(dc, 0, size2y);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        SetROP2(dc, oldRop);
      }
      EndPaint(w, &ps);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProc(w, message, wParam, lParam);
}

int PreloadCopyFile(const char* source, const char* destination, bool append) {
  char* buffer = S().buffer;
  OFSTRUCT of{};
  HFILE in = OpenFile(source, &of, OF_READ);
  if (in == HFILE_ERROR)
    return 0;
  HFILE out = OpenFile(destination, &of, append ? OF_READWRITE : OF_CREATE | OF_WRITE);
  if (out == HFILE_ERROR) {
    _lclose(in);
    return 0;
  }
  bool failed = false;
  if (append) {
    // A text file's closing Ctrl-Z is written over.
    char last = 0;
    // Reading the last byte leaves the position at the end; after a Ctrl-Z it steps back one. With
    // 3 bytes ending in 26 it goes 2, 3, 2, and the new data starts over the Ctrl-Z. An empty
    // destination can't seek to -1, so appending to it fails.
    if (_llseek(out, -1, SEEK_END) == HFILE_ERROR || _lread(out, &last, 1) != 1 ||
        (last == 26 && _llseek(out, -1, SEEK_CUR) == HFILE_ERROR)) {
      _lclose(in);
      _lclose(out);
      return 0;
    }
  }
  LONG size = _llseek(in, 0, SEEK_END);
  if (size == HFILE_ERROR || _llseek(in, 0, SEEK_SET) == HFILE_ERROR)
    failed = true;
  // 40000 bytes make 2 full blocks (32768) and a rest of 7232. An empty source makes neither and
  // still succeeds.
  LONG blocks = failed ? 0 : size / kCopyBuffer;
  for (LONG i = 0; i < blocks && !failed; ++i) {
    UINT got = _lread(in, buffer, kCopyBuffer);
    // The read result is tested before the write, so an error value is never used as a byte count.
    failed = got == static_cast<UINT>(HFILE_ERROR) || got == 0 || _lwrite(out, buffer, got) != got;
  }
  UINT rest = failed ? 0 : static_cast<UINT>(size % kCopyBuffer);
  if (rest > 0) {
    UINT got = _lread(in, buffer, rest);
    failed = got == static_cast<UINT>(HFILE_ERROR) || got == 0 || _lwrite(out, buffer, got) != got;
  }
  bool closed = _lclose(in) == 0;
  // The close stands left of && so that it runs even when closing the source failed. A failed
  // close makes the whole copy fail.
  closed = _lclose(out) == 0 && closed;
  return !failed && closed ? 1 : 0;
}

int PreloadCopyToTemp(const char* name) {
  PreloadState& s = S();
  std::string source = s.sourceDir + name;
  std::string destination = s.tempDir + "\\" + name;
  if (PreloadCopyFile(source.c_str(), destination.c_str(), false))
    return 1;
  Message("There was an error copying " + source + " to " + destination +
          ". Please correct the problem and run Install again.");
  return 0;
}

// A missing file is passed over silently.
void PreloadDeleteFile(const char* path) {
  OFSTRUCT of{};
  if (OpenFile(path, &of, OF_EXIST) != HFILE_ERROR)
    OpenFile(path, &of, OF_DELETE);
}

void PreloadDeleteFromTemp(const char* name) { PreloadDeleteFile((S().tempDir + "\\" + name).c_str()); }

// INSTALL.EXE gives INSTALL.trc. Call this before PreloadTrace, which takes the file name from
// here and ends the program if it can't open it. Opening with "w" also empties an earlier trace.
void PreloadTraceOpen(const char* name) {
  std::string file = name ? name : "";
  size_t dot = file.rfind('.');
  if (dot != std::string::npos)
    file.resize(dot);
  file += ".trc";
  S().traceFile = file;
  FILE* f = std::fopen(file.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "\n\nProgram abort. Unable to open the trace file \"%s\". \n\n", file.c_str());
    std::exit(255);
  }
  std::fclose(f);
}

// Opens and closes the file for each line, so earlier lines survive a crash. The values for format
// follow line, not format itself.
void PreloadTrace(const char* format, const char* sourceFile, int line, ...) {
  const std::string& file = S().traceFile;
  FILE* f = std::fopen(file.c_str(), "a");
  if (!f) {
    std::fprintf(stderr, "\n\nProgram abort. Unable to open the trace file \"%s\". \n\n", file.c_str());
    std::exit(255);
  }
  std::fprintf(f, "%-10s %3d: ", sourceFile ? sourceFile : "", line);
  va_list args;
  va_start(args, line);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}
