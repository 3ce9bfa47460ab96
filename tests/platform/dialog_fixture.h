// Shared set-up for the dialog and control tests: dialog templates in the binary
// form the resource compiler writes, a resource blob to serve them by number,
// and a dialog procedure that records what it receives.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "resource/directory.h"
#include "resource/format.h"
#include "user_fixture.h"
#include "win/testing.h"
#include "win/windows.h"

namespace dlgtest {

// ---- Templates ---------------------------------------------------------------

struct Item {
  int x, y, cx, cy;
  int id;
  DWORD style;
  std::string cls;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX" or a class name
  std::string text;
};

inline void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline void Put32(std::vector<uint8_t>& b, DWORD v) {
  Put16(b, static_cast<int>(v & 0xFFFF));
  Put16(b, static_cast<int>(v >> 16));
}
inline void PutStr(std::vector<uint8_t>& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// A dialog template; font "" leaves DS_SETFONT out.
inline std::vector<uint8_t> Template(DWORD style, int x, int y, int cx, int cy, const std::string& caption,
                                     const std::vector<Item>& items, const std::string& face = "Helv",
                                     int points = 8, const std::string& dialogClass = "", int menuId = 0) {
  std::vector<uint8_t> b;
  if (!face.empty())
    style |= DS_SETFONT;
  Put32(b, style);
  b.push_back(static_cast<uint8_t>(items.size()));
  Put16(b, x);
  Put16(b, y);
  Put16(b, cx);
  Put16(b, cy);
  if (menuId) {
    b.push_back(0xFF);
    Put16(b, menuId);
  } else {
    PutStr(b, "");  // no menu
  }
  PutStr(b, dialogClass);  // empty: the dialog class
  PutStr(b, caption);
  if (!face.empty()) {
    Put16(b, points);
    PutStr(b, face);
  }
  static const char* const kClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  for (const Item& it : items) {
    Put16(b, it.x);
    Put16(b, it.y);
    Put16(b, it.cx);
    Put16(b, it.cy);
    Put16(b, it.id);
    Put32(b, it.style);
    int code = -1;
    for (int i = 0; i < 6; ++i)
      if (it.cls == kClasses[i])
        code = 0x80 + i;
    if (code >= 0)
      b.push_back(static_cast<uint8_t>(code));
    else
      PutStr(b, it.cls);
    PutStr(b, it.text);
    b.push_back(0);  // no creation data
  }
  return b;
}

// A resource blob holding resources by type and number.
inline std::vector<uint8_t> Blob(const std::map<std::pair<int, int>, std::vector<uint8_t>>& resources) {
  std::vector<uint8_t> b(plat::res::kBlobMagic, plat::res::kBlobMagic + 8);
  Put32(b, static_cast<DWORD>(resources.size()));
  size_t entries = plat::res::kBlobHeaderSize;
  size_t data = entries + resources.size() * plat::res::kBlobEntrySize;
  Put32(b, static_cast<DWORD>(data));  // empty name pool
  Put32(b, 0);
  size_t at = data;
  for (auto& [key, bytes] : resources) {
    Put32(b, static_cast<DWORD>(key.first));
    Put32(b, static_cast<DWORD>(key.second));
    Put32(b, static_cast<DWORD>(at));
    Put32(b, static_cast<DWORD>(bytes.size()));
    at += bytes.size();
  }
  for (auto& [key, bytes] : resources)
    b.insert(b.end(), bytes.begin(), bytes.end());
  return b;
}

// A resource blob holding dialog templates by number.
inline std::vector<uint8_t> Blob(const std::map<int, std::vector<uint8_t>>& dialogs) {
  std::map<std::pair<int, int>, std::vector<uint8_t>> all;
  for (auto& [id, bytes] : dialogs)
    all[{plat::res::kTypeDialog, id}] = bytes;
  return Blob(all);
}

// ---- A recording dialog procedure ----------------------------------------------

struct DlgSeen {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

using DlgHandler = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;

struct DlgRecorder {
  std::vector<DlgSeen> seen;
  std::map<UINT, DlgHandler> on;
  BOOL initAnswer = TRUE;
  bool endOnCommand = true;  // WM_COMMAND from a button ends the dialog with its id
};

inline DlgRecorder& DRec() {
  static DlgRecorder r;
  return r;
}

inline BOOL RecordingDlgProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  DRec().seen.push_back(DlgSeen{h, m, w, l});
  auto it = DRec().on.find(m);
  if (it != DRec().on.end())
    return it->second(h, m, w, l);
  if (m == WM_INITDIALOG)
    return DRec().initAnswer;
  if (m == WM_COMMAND && DRec().endOnCommand && HIWORD(static_cast<uintptr_t>(l)) == BN_CLICKED) {
    LONG type = static_cast<LONG>(GetWindowLong(GetDlgItem(h, static_cast<int>(w)), GWL_STYLE)) & 0x0F;
    bool push = !GetDlgItem(h, static_cast<int>(w)) || type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
    if (push) {
      EndDialog(h, static_cast<int>(w));
      return TRUE;
    }
  }
  return FALSE;
}

// WM_COMMAND (id, code) pairs the dialog procedure received, in order.
inline std::vector<std::pair<int, int>> Commands() {
  std::vector<std::pair<int, int>> out;
  for (const DlgSeen& s : DRec().seen)
    if (s.msg == WM_COMMAND)
      out.emplace_back(static_cast<int>(s.wp), HIWORD(static_cast<uintptr_t>(s.lp)));
  return out;
}

inline std::vector<UINT> DlgMessages(std::initializer_list<UINT> only = {}) {
  std::vector<UINT> out;
  for (const DlgSeen& s : DRec().seen)
    if (!only.size() || std::find(only.begin(), only.end(), s.msg) != only.end())
      out.push_back(s.msg);
  return out;
}

constexpr HINSTANCE kModule = 0x4343;

class DialogTest : public usertest::UserTest {
protected:
  void SetUp() override {
    usertest::UserTest::SetUp();
    DRec() = DlgRecorder{};
    plat::test::ClearMessageBoxAnswers();
    plat::test::ClearMessageBoxLog();
    plat::test::SetUnansweredMessageBox(plat::test::UnansweredBox::Show);
  }
  void TearDown() override {
    plat::res::AttachBlob(kModule, nullptr, 0);
    DRec() = DlgRecorder{};
    usertest::UserTest::TearDown();
  }
  void Serve(const std::map<int, std::vector<uint8_t>>& dialogs) {
    blob_ = Blob(dialogs);
    plat::res::AttachBlob(kModule, blob_.data(), blob_.size());
  }
  void Serve(const std::map<std::pair<int, int>, std::vector<uint8_t>>& resources) {
    blob_ = Blob(resources);
    plat::res::AttachBlob(kModule, blob_.data(), blob_.size());
  }
  static HWND Modeless(const std::vector<uint8_t>& t, HWND owner = 0) {
    return CreateDialogIndirectSized(kModule, t.data(), t.size(), owner, RecordingDlgProc, 0);
  }
  std::vector<uint8_t> blob_;
};

// Steps for an idle script: each runs when a modal loop waits for input.
inline std::function<void()> Key(int vk) {
  return [vk] { plat::test::KeyPress(vk); };
}

}  // namespace dlgtest
