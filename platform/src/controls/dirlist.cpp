// Directory listings in list and combo boxes: files, "[dir]" entries and
// "[-x-]" drives through the DOS file services, and the dialog functions that
// fill a list from a path and read a choice back.
#include "controls/dirlist.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "win/codepage.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/dosfile.h"
#include "win/strings.h"
#include "win/user.h"

namespace plat::controls {

namespace {

// Fills list and combo boxes with directory entries and turns a chosen entry back into a path.
// DirList splits the caller's pattern, makes its drive and directory current and only then has
// DirItems search for the bare file part, so the process's current directory links the steps and
// stays changed afterwards. Text is ANSI towards windows and callers but OEM towards the DOS
// calls, and is converted at each crossing. DirSelect undoes the bracket notation DirItems writes,
// so both must change together.
constexpr UINT kFileBits = DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_ARCHIVE;
constexpr size_t kSelectBuffer = 128;  // what DlgDirSelect writes at most, terminator included

std::string ToOem(const std::string& ansi) {
  std::string s = ansi;
  AnsiToOem(s.c_str(), s.data());
  return s;
}

std::string ToAnsiLower(const char* oem) {
  std::string s = oem;
  OemToAnsi(s.c_str(), s.data());
  AnsiLower(s.data());
  return s;
}

// Relies on the DDL_ and DOS_ATTR_ bits having equal values. With DDL_EXCLUSIVE one requested
// attribute on the file is enough; otherwise each read-only, hidden or system bit it carries must
// be requested, so a hidden read-only file is refused when only DDL_HIDDEN is set.
bool WantFile(BYTE a, UINT attrs) {
  UINT kinds = a & (DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
  if (attrs & DDL_EXCLUSIVE)
    return (attrs & kFileBits) != 0 && (a & attrs & kFileBits) != 0;
  // Normal files always; read-only, hidden and system files when asked for.
  return (kinds & ~attrs) == 0;
}

void SortGroup(std::vector<std::string>& v) {
  std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
    return lstrcmpi(a.c_str(), b.c_str()) < 0;
  });
}

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Splits an ANSI pattern into its drive-and-directory part and its file part.
void SplitSpec(const std::string& pattern, std::string* dir, std::string* file) {
  // The separator stays with the directory: "c:\docs\*.txt" gives "c:\docs\" and "*.txt", while
  // "c:*.txt" is cut after the colon.
  size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string::npos && pattern.size() >= 2 && pattern[1] == ':')
    cut = 1;
  if (cut == std::string::npos) {
    dir->clear();
    *file = pattern;
  } else {
    *dir = pattern.substr(0, cut + 1);
    *file = pattern.substr(cut + 1);
  }
}

// Makes the drive and directory of dir current. 0 or a DOS error.
WORD ChangeTo(const std::string& dirAnsi) {
  std::string dir = ToOem(dirAnsi);
  if (dir.size() >= 2 && dir[1] == ':') {
    char d[2] = {dir[0], 0};
    AnsiUpper(d);
    if (d[0] < 'A' || d[0] > 'Z' || GetDriveType(d[0] - 'A') == 0)
      return 15;
    // The drive comes first, because the rest of the path is then resolved on the selected drive.
    if (WORD e = DosSelectDrive(static_cast<BYTE>(d[0] - 'A')))
      return e;
    dir = dir.substr(2);
  }
  // "\docs\" loses its trailing separator, but a lone "\" must stay, since it names the root.
  if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
    dir.pop_back();
  // A bare "c:" ends here: the drive is selected and keeps its own current directory.
  if (dir.empty())
    return 0;
  return DosChangeDir(dir.c_str());
}

// "d:\path" of the current drive and directory, in lower case.
std::string CurrentDirectory() {
  char buf[260] = {0};
  BYTE drive = DosGetDrive();
  std::string out;
  out += static_cast<char>('a' + drive);
  out += ":\\";
  // If DOS gives no directory, the result is just the root of the drive.
  if (DosGetCurrentDir(0, buf, sizeof buf) == 0)
    out += ToAnsiLower(buf);
  return out;
}

// The shared body of DlgDirList and DlgDirListComboBox.
int DirList(HWND dlg, LPSTR pathSpec, int idList, int idStatic, UINT attrs, bool combo) {
  // An idList of 0 means there is no list to fill; the directory still changes and the static text
  // is still set.
  HWND list = idList ? GetDlgItem(dlg, idList) : 0;
  if (idList && !list)
    return 0;
  std::string pattern = (pathSpec && *pathSpec) ? pathSpec : "*.*";
  std::string dir, file;
  SplitSpec(pattern, &dir, &file);
  // A name without wildcards that is a directory means that directory's files.
  if (!HasWildcards(file) && !file.empty()) {
    // For "c:\docs" the probe finds a directory, so dir becomes "c:\docs" and file "*.*". The
    // search also returns plain files, hence the attribute test.
    std::string whole = dir + file;
    DOSFINDDATA fd;
    std::string oem = ToOem(whole);
    WORD e = DosFindFirst(oem.c_str(), DOS_ATTR_DIRECTORY, &fd);
    bool isDir = e == 0 && (fd.attributes & DOS_ATTR_DIRECTORY);
    if (e == 0)
      DosFindClose(&fd);
    if (isDir) {
      dir = whole;
      file = "*.*";
    }
  }
  if (file.empty())
    file = "*.*";
  // This must come before DirItems, which gets the file part without its directory.
  if (!dir.empty() && ChangeTo(dir) != 0)
    return 0;
  if (list) {
    // The items are collected before the list is emptied, so a failed search leaves the old
    // contents in place.
    std::vector<std::string> items;
    if (!DirItems(file.c_str(), attrs, &items))
      return 0;
    SendMessage(list, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    for (const std::string& s : items)
      SendMessage(list, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
  // The caller's buffer size is unknown, so the file part is written back only if it fits in the
  // length of the string passed in.
  if (pathSpec && file.size() <= std::strlen(pathSpec))
    std::memcpy(pathSpec, file.c_str(), file.size() + 1);
  if (idStatic)
    if (HWND st = GetDlgItem(dlg, idStatic))
      SetWindowText(st, CurrentDirectory().c_str());
  return 1;
}

// TRUE means a directory or drive was chosen. FALSE means a file, or no selection, in which case
// path is made empty.
BOOL DirSelect(HWND dlg, LPSTR path, int id, bool combo) {
  HWND list = GetDlgItem(dlg, id);
  if (!list || !path)
    return FALSE;
  LRESULT sel = SendMessage(list, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  if (sel < 0) {
    path[0] = 0;
    return FALSE;
  }
  LRESULT len = SendMessage(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
  if (len < 0) {
    path[0] = 0;
    return FALSE;
  }
  std::string item(static_cast<size_t>(len) + 1, '\0');
  SendMessage(list, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(sel),
              reinterpret_cast<LPARAM>(item.data()));
  item.resize(std::strlen(item.c_str()));
  std::string out;
  BOOL isDir = FALSE;
  // Drives are tested first because they also match the directory form: "[-c-]" becomes "c:" and
  // "[docs]" becomes "docs\", both ready for a file name to be appended.
  if (item.size() == 5 && item.compare(0, 2, "[-") == 0 && item.compare(3, 2, "-]") == 0) {
    out = std::string(1, item[2]) + ":";
    isDir = TRUE;
  } else if (item.size() >= 2 && item.front() == '[' && item.back() == ']') {
    out = item.substr(1, item.size() - 2) + "\\";
    isDir = TRUE;
  } else {
    out = item;
  }
  lstrcpyn(path, out.c_str(), static_cast<int>(kSelectBuffer));
  return isDir;
}

}  // namespace

bool DirItems(const char* specIn, UINT attrs, std::vector<std::string>* out) {
  std::string pattern = (specIn && *specIn) ? specIn : "*.*";
  std::vector<std::string> files, dirs, drives;
  const bool exclusive = (attrs & DDL_EXCLUSIVE) != 0;
  // DDL_EXCLUSIVE without any file attribute asks for directories or drives alone.
  const bool wantFiles = !exclusive || (attrs & kFileBits);
  if (wantFiles || (attrs & DDL_DIRECTORY)) {
    // Read-only and archive are left out, because DOS returns such files anyway; WantFile does
    // that filtering.
    WORD search = static_cast<WORD>(attrs & (DDL_HIDDEN | DDL_SYSTEM | DDL_DIRECTORY));
    DOSFINDDATA fd;
    std::string oem = ToOem(pattern);
    WORD e = DosFindFirst(oem.c_str(), search, &fd);
    // Errors 18 and 2 count as an empty listing, so drives can still be added; other errors reject
    // the path.
    if (e != 0 && e != 18 && e != 2)
      return false;
    while (e == 0) {
      if (fd.attributes & DOS_ATTR_DIRECTORY) {
        if ((attrs & DDL_DIRECTORY) && std::strcmp(fd.name, ".") != 0)
          dirs.push_back("[" + ToAnsiLower(fd.name) + "]");
      } else if (!(fd.attributes & (DOS_ATTR_VOLUME | DOS_ATTR_DEVICE)) && wantFiles && WantFile(fd.attributes, attrs)) {
        files.push_back(ToAnsiLower(fd.name));
      }
      e = DosFindNext(&fd);
    }
    if (e != 18)
      DosFindClose(&fd);
  }
  if (attrs & DDL_DRIVES)
    for (int d = 0; d < 26; ++d)
      if (GetDriveType(d) != 0)
        drives.push_back(std::string("[-") + static_cast<char>('a' + d) + "-]");
  SortGroup(files);
  SortGroup(dirs);
  // out is touched only after success; the drives need no sorting, as the loop adds them from a to
  // z.
  out->clear();
  out->insert(out->end(), files.begin(), files.end());
  out->insert(out->end(), dirs.begin(), dirs.end());
  out->insert(out->end(), drives.begin(), drives.end());
  return true;
}

}  // namespace plat::controls

int DlgDirList(HWND dlg, LPSTR pathSpec, int idListBox, int idStaticPath, UINT fileType) {
  return plat::controls::DirList(dlg, pathSpec, idListBox, idStaticPath, fileType, false);
}

int DlgDirListComboBox(HWND dlg, LPSTR pathSpec, int idComboBox, int idStaticPath, UINT fileType) {
  return plat::controls::DirList(dlg, pathSpec, idComboBox, idStaticPath, fileType, true);
}

BOOL DlgDirSelect(HWND dlg, LPSTR path, int idListBox) {
  return plat::controls::DirSelect(dlg, path, idListBox, false);
}

BOOL DlgDirSelectComboBox(HWND dlg, LPSTR path, int idComboBox) {
  return plat::controls::DirSelect(dlg, path, idComboBox, true);
}
