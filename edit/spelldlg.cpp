// The dialogs of the spelling front end: the check (543), its alternatives (544), the
// user-dictionary editor (545), the message box (546) and the language choice (547).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "app/loadres.h"
#include "app/modeind.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "edit/spellint.h"
#include "files/iofile.h"
#include "win/windows.h"

namespace {

// Pushed by AddOne when the list box answers a new word with a negative value.
constexpr uint16_t kNoMemory = 9367;
// Bounds what one run of the user-dictionary editor may add, counting two bytes of line end per
// word. A total of exactly 3072 is still accepted.
constexpr size_t kAddedBytesMax = 3072;
// A word added together with its other case form uses two of these.
constexpr size_t kAddedWordsMax = 256;

// The buffer has room for the 64 characters the edits are limited to, plus the terminating null.
// Longer text would come back cut.
std::string ItemText(HWND dialog, int id) {
  char buf[SPELL_WORD_MAX + 8] = {};
  GetDlgItemText(dialog, id, buf, sizeof buf);
  return buf;
}

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

void SetDefault(HWND dialog, int id) { SendMessage(dialog, DM_SETDEFID, static_cast<WPARAM>(id), 0); }

bool ValidWord(const std::string& w) {
  // The explicit length 4 makes the set exactly space, CR, LF and 0xFF. CR and LF end a word in
  // the user dictionary file, so a word holding one would be read back as two.
  return !w.empty() && w.find_first_of(std::string(" \r\n\xFF", 4)) == std::string::npos;
}

// ---- 543: Tools Spell Check ----

enum : int {
  kCheckContext = 12, kCheckNote = 13, kCheckPlace = 15, kCheckEdit = 17, kCheckCancel = 23, kCheckReplace = 25,
  kCheckSkipAll = 27, kCheckSkip = 28, kCheckAdd = 29, kCheckAlternatives = 30, kCheckReplaceAll = 31,
  kCheckUnderline = 32
};

// Used when the dialog opens and again on Esc, so it must set each control that an edit or a flag
// can change.
void FirstState(HWND dialog, SpellCheckState* st) {
  const bool longWord = (st->flags & SPELL_FLAG_LONG) != 0;
  const bool fixed = (st->flags & SPELL_FLAG_FIXED) != 0;
  SetDlgItemText(dialog, kCheckEdit, st->word.c_str());
  const int n = static_cast<int>(st->word.size());
  // The caret at the end of a short word, at the start of a long one.
  SendDlgItemMessage(dialog, kCheckEdit, EM_SETSEL, 0, n <= 40 ? MAKELPARAM(n, n) : MAKELPARAM(0, 0));
  Enable(dialog, kCheckReplace, false);
  Enable(dialog, kCheckReplaceAll, false);
  // A word over the 64-character limit cannot be handed to the spelling program, which rules out
  // alternatives, adding and skipping all of its occurrences.
  Enable(dialog, kCheckAlternatives, !longWord);
  Enable(dialog, kCheckAdd, !longWord);
  Enable(dialog, kCheckSkipAll, !longWord);
  Enable(dialog, kCheckEdit, !fixed);
  SetDefault(dialog, longWord ? kCheckSkip : kCheckSkip);
}

// A replacement that would make a text of limited length (a chart text) too long is
// refused with the room there is: true when it fits.
bool Fits(HWND dialog, const SpellCheckState* st, const std::string& text) {
  // A negative room means the text has no limit. With a room of 12, a replacement of 12 characters
  // passes and one of 13 is refused, the message giving 12 and the text's limit.
  const int room = SpellReplacementRoom(st);
  if (room < 0 || static_cast<int>(text.size()) <= room) return true;
  const std::string most = std::to_string(room), limit = std::to_string(st->textLimit);
  ErrPush2(ERR_ERROR, SPELL_ERR_REPLACE_LENGTH, most.c_str(), limit.c_str());
  ErrShowOwned(dialog);
  return false;
}

// Replace with the edit's text: 1 when the dialog ends.
bool ChooseReplacement(HWND dialog, SpellCheckState* st, const std::string& text, bool all) {
  if (!Fits(dialog, st, text)) return false;
  int start = 0, length = 0;
  char checked[SPELL_WORD_MAX + 1] = {};
  // The replacement is itself verified first. A negative answer, for an unknown or too long word,
  // sets recheck so that the caller looks at the new text again.
  const int r = SpellCheckWord(text.c_str(), &start, &length, checked, nullptr);
  st->replacement = text;
  st->recheck = r < 0 ? 1 : 0;
  // For Replace All the pair is kept in two places, the map of this command and the spelling
  // program. An unknown replacement is recorded in neither and applies to this one occurrence.
  if (all && r >= 0) {
    st->replaceAll[st->word] = text;
    SpellSkipWord(st->word.c_str(), text.c_str());
  }
  st->dialogResult = SPELL_DLG_REPLACE;
  EndDialog(dialog, SPELL_DLG_REPLACE);
  return true;
}

// Runs on the same state as the check dialog that opened it. It answers 0 for no choice, 1 for
// Replace and 2 for Replace All, and leaves acting on the answer to CheckProc.
BOOL AlternativesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* st = static_cast<SpellCheckState*>(DlgData(dialog));
  if (st == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      for (int i = 0; i < st->alternativeCount; ++i)
        SendDlgItemMessage(dialog, 11, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(st->alternatives[i]));
      const bool fixed = (st->flags & SPELL_FLAG_FIXED) != 0;
      // When the text cannot be changed the alternatives are still listed for reading, but both
      // replace buttons are off and the default button closes the list.
      if (fixed) {
        Enable(dialog, 25, false);
        Enable(dialog, 31, false);
        SetDefault(dialog, 23);
      } else {
        SendDlgItemMessage(dialog, 11, LB_SETCURSEL, 0, 0);
        SetDefault(dialog, 31);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == 11 && HIWORD(lParam) == LBN_DBLCLK && (st->flags & SPELL_FLAG_FIXED) == 0) {
        EndDialog(dialog, 2);
        return TRUE;
      }
      if (id == 31 || id == 25) {
        const LRESULT at = SendDlgItemMessage(dialog, 11, LB_GETCURSEL, 0, 0);
        // LB_GETCURSEL gives a negative value when nothing is selected. The dialog then stays
        // open.
        if (at < 0 || at >= st->alternativeCount) return TRUE;
        // The list position is used directly as the array index, so the list box must keep the
        // order in which the alternatives were added.
        st->replacement = st->alternatives[at];
        EndDialog(dialog, id == 31 ? 2 : 1);
        return TRUE;
      }
      if (id == 23 || id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

BOOL CheckProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* st = static_cast<SpellCheckState*>(DlgData(dialog));
  if (st == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      // The place, the note and the context line stay fixed while the dialog is open. What the
      // user can change is set up by FirstState.
      SetDlgItemText(dialog, kCheckPlace, st->place.c_str());
      uint16_t note = 0;
      // The note on a long word takes precedence over those on charts and metafiles.
      if (st->flags & SPELL_FLAG_LONG) note = SPELL_STR_LONG;
      else if (st->targetKind == 1) note = (st->flags & SPELL_FLAG_FIXED) ? SPELL_STR_LINKED : SPELL_STR_GRAPH;
      else if (st->targetKind == 2) note = SPELL_STR_METAFILE;
      SetDlgItemText(dialog, kCheckNote, note ? SpellText(note).c_str() : "");
      const std::string line = SpellText(SPELL_STR_PREFIX) + st->context + SpellText(SPELL_STR_SUFFIX);
      SetDlgItemText(dialog, kCheckContext, line.c_str());
      // Keeps typed text within what SpellCheckWord accepts and what ItemText can read back.
      SendDlgItemMessage(dialog, kCheckEdit, EM_LIMITTEXT, SPELL_WORD_MAX, 0);
      FirstState(dialog, st);
      return TRUE;
    }
    case WM_DRAWITEM: {
      // The context line with the unknown word underlined.
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item == nullptr || item->CtlID != kCheckUnderline) return FALSE;
      const std::string prefix = SpellText(SPELL_STR_PREFIX);
      // Must be put together exactly as in WM_INITDIALOG, because wordOffset is counted from the
      // end of the prefix.
      const std::string line = prefix + st->context + SpellText(SPELL_STR_SUFFIX);
      RECT r = item->rcItem;
      FillRect(item->hDC, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      SetBkMode(item->hDC, TRANSPARENT);
      // WM_GETFONT gives 0 when the dialog uses the system font. The device context then keeps the
      // font it has.
      HFONT font = static_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
      HGDIOBJ old = font ? SelectObject(item->hDC, font) : 0;
      TextOut(item->hDC, r.left, r.top, line.c_str(), static_cast<int>(line.size()));
      // With a prefix of 3 characters and a word offset of 10, the word starts at character 13 of
      // the line.
      const int before = static_cast<int>(prefix.size()) + st->wordOffset;
      // Cuts the underline at the end of the line. For a line of 20 characters, a word of 10
      // starting at 13 gets 7 of them underlined; a start beyond the line gives 0.
      const int n = static_cast<int>(std::min(st->word.size(), line.size() > static_cast<size_t>(before) ? line.size() - before : 0));
      // The extent comes packed, with the width in the low word and the height in the high word.
      // The first call gives where the underline starts, the second how long it is.
      const DWORD a = GetTextExtent(item->hDC, line.c_str(), before);
      const DWORD b = GetTextExtent(item->hDC, line.c_str() + before, n);
      // The last pixel row of the text: with the top at 10 and a height of 16, the line is drawn
      // at 25.
      const int y = r.top + HIWORD(a) - 1;
      MoveTo(item->hDC, static_cast<int16_t>(r.left + LOWORD(a)), static_cast<int16_t>(y));
      LineTo(item->hDC, static_cast<int16_t>(r.left + LOWORD(a) + LOWORD(b)), static_cast<int16_t>(y));
      if (old) SelectObject(item->hDC, old);
      return TRUE;
    }
    case WM_COMMAND: {
      // A control's notification comes in the high word of lParam.
      const int id = LOWORD(wParam);
      const int code = HIWORD(lParam);
      if (id == kCheckEdit && code == EN_CHANGE) {
        // The comparison matters because FirstState sets this edit too. A change notification for
        // the unchanged word must not switch the replace buttons on.
        if (ItemText(dialog, kCheckEdit) != st->word) {
          Enable(dialog, kCheckReplace, true);
          Enable(dialog, kCheckReplaceAll, true);
          // Add is meant for the word as found in the text, so it goes off once the edit differs,
          // and Enter now means Replace All.
          Enable(dialog, kCheckAdd, false);
          SetDefault(dialog, kCheckReplaceAll);
        }
        return TRUE;
      }
      switch (id) {
        case IDCANCEL:  // Esc: the word and the first state again
          FirstState(dialog, st);
          return TRUE;
        case kCheckSkip:
          EndDialog(dialog, SPELL_DLG_SKIP);
          return TRUE;
        case kCheckSkipAll:
          // The answer is the same as for Skip. The difference is that the spelling program is
          // told to pass over the word, with no replacement given.
          if ((st->flags & SPELL_FLAG_LONG) == 0) SpellSkipWord(st->word.c_str(), nullptr);
          EndDialog(dialog, SPELL_DLG_SKIP);
          return TRUE;
        case kCheckAdd: {
          const std::string w = ItemText(dialog, kCheckEdit);
          if (!ValidWord(w)) {
            ErrPush(ERR_ERROR, SPELL_ERR_ADD_CHAR);
            ErrShowOwned(dialog);
            return TRUE;
          }
          // Size of the new lines in the file: the word plus CR LF, twice when the word has
          // another case form. "Paris" takes 5 + 2 = 7 bytes, doubled to 14 for "paris".
          const uint32_t grow = static_cast<uint32_t>(w.size() + 2) * (SpellCaseVariant(w).empty() ? 1u : 2u);
          // Reaching the limit already counts as full: a file of 57330 bytes plus 14 makes 57344,
          // which is 0xE000, and is refused.
          if (SpellUserDictionarySize() + grow >= SPELL_USERDICT_MAX) {
            ErrPush(ERR_ERROR, SPELL_ERR_ADD_SIZE);
            ErrShowOwned(dialog);
            return TRUE;
          }
          SpellAddWord(w.c_str());
          // The word is now an accepted one and the text stays as it is, so the caller gets the
          // answer for Skip.
          EndDialog(dialog, SPELL_DLG_SKIP);
          return TRUE;
        }
        case kCheckAlternatives: {
          // Asked for once per word, and the stored list serves when the button is pressed again.
          // The flag is set before the call, so an empty result is not asked for again either.
          if (!st->alternativesFetched) {
            st->alternativesFetched = 1;
            st->alternativeCount = 0;
            // Alternatives are requested just for the answer -500. After another answer the count
            // stays 0 and the message below appears.
            if (st->lastResult == -500) SpellGetAlternatives(&st->alternativeCount, st->alternatives);
          }
          if (st->alternativeCount <= 0) {
            SpellMessage(SpellText(SPELL_STR_NO_ALTS), "");
            return TRUE;
          }
          const int answer = DlgRunOwned(SPELL_DLG_ALTERNATIVES, AlternativesProc, st, dialog);
          if ((answer == 1 || answer == 2) && !Fits(dialog, st, st->replacement)) {
            // The chosen alternative did not fit, so the word itself is put back as the
            // replacement and the check dialog stays open for another choice.
            st->replacement = st->word;
            return TRUE;
          }
          if (answer == 1 || answer == 2) {
            if (answer == 2) {
              // Done after Fits, so that a refused alternative is not remembered for later
              // occurrences.
              st->replaceAll[st->word] = st->replacement;
              SpellSkipWord(st->word.c_str(), st->replacement.c_str());
            }
            // The alternatives were supplied by the spelling program, so they need no second
            // check, unlike text typed into the edit.
            st->recheck = 0;
            EndDialog(dialog, SPELL_DLG_REPLACE);
          }
          return TRUE;
        }
        case kCheckReplace:
        case kCheckReplaceAll:
          // When the text is refused as too long, the dialog stays open with the edit untouched.
          ChooseReplacement(dialog, st, ItemText(dialog, kCheckEdit), id == kCheckReplaceAll);
          return TRUE;
        case kCheckCancel:
          // This button ends the dialog with the cancel answer, whereas Esc merely restores the
          // first state.
          EndDialog(dialog, SPELL_DLG_CANCEL);
          return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

// ---- 546, 547 ----

struct MessageData {
  // An empty second text selects the one-line form of the dialog.
  std::string first, second;
};

BOOL MessageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* m = static_cast<MessageData*>(DlgData(dialog));
  if (m == nullptr) return FALSE;
  if (message == WM_INITDIALOG) {
    // The one-line text (11) and the two lines (12, 13) overlap: the form not used is hidden,
    // so that its empty lines do not paint over the other's text.
    const bool one = m->second.empty();
    if (one) {
      SetDlgItemText(dialog, 11, m->first.c_str());
    } else {
      SetDlgItemText(dialog, 12, m->first.c_str());
      SetDlgItemText(dialog, 13, m->second.c_str());
    }
    ShowWindow(GetDlgItem(dialog, 11), one ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, 12), one ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(dialog, 13), one ? SW_HIDE : SW_SHOW);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, 1);
    return TRUE;
  }
  return FALSE;
}

struct LanguageData {
  // Borrowed from the caller of SpellRunLanguageDialog, and must stay alive until the dialog has
  // closed.
  const std::vector<std::string>* names;
  int current;
};

BOOL LanguageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = static_cast<LanguageData*>(DlgData(dialog));
  if (d == nullptr) return FALSE;
  if (message == WM_INITDIALOG) {
    for (const std::string& n : *d->names) SendDlgItemMessage(dialog, 11, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    SendDlgItemMessage(dialog, 11, LB_SETCURSEL, static_cast<WPARAM>(d->current), 0);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    const int id = LOWORD(wParam);
    if (id == IDOK || (id == 11 && HIWORD(lParam) == LBN_DBLCLK)) {
      // The answer is the list position, which matches the names as long as the list box keeps
      // their order. With nothing selected it is -1, the same as cancelling.
      EndDialog(dialog, static_cast<int>(SendDlgItemMessage(dialog, 11, LB_GETCURSEL, 0, 0)));
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dialog, -1);
      return TRUE;
    }
  }
  return FALSE;
}

// ---- 545: the user-dictionary editor ----

struct UserDict {
  std::string path;
  std::vector<std::string> order;  // the file's order, as saved
  // Totals of what AddOne has put in, with CR LF counted in the bytes. AddWord holds them against
  // the two limits.
  size_t addedBytes = 0, addedWords = 0;
  // Set by adding and deleting. Without it, closing the editor leaves the file unwritten.
  bool changed = false;
};

// An exact comparison, so "Paris" and "paris" are two separate entries.
bool InList(const UserDict& u, const std::string& w) { return std::find(u.order.begin(), u.order.end(), w) != u.order.end(); }

// Adds one word to the sorted list and to the saved order before the first word that
// sorts after it; false (with the message pushed) when the list takes no more.
bool AddOne(HWND dialog, UserDict* u, const std::string& w) {
  const LRESULT at = SendDlgItemMessage(dialog, 14, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
  // Tested before the saved order is touched, so that a refused word ends up in neither the list
  // box nor the file.
  if (at < 0) {
    ErrPush(ERR_ERROR, kNoMemory);
    return false;
  }
  // Adding "fig" to "apple", "pear" puts it before "pear". Existing words are not rearranged, even
  // when the file was not sorted by lstrcmp, and a word that sorts after all others goes to the
  // end.
  auto pos = std::find_if(u->order.begin(), u->order.end(), [&](const std::string& o) { return lstrcmp(o.c_str(), w.c_str()) > 0; });
  u->order.insert(pos, w);
  u->addedBytes += w.size() + 2;
  ++u->addedWords;
  u->changed = true;
  return true;
}

// Takes the word in the edit and its other case form, tests them in a fixed order with the first
// failure giving the message, and hands those not yet listed to AddOne.
void AddWord(HWND dialog, UserDict* u) {
  const std::string w = ItemText(dialog, 18);
  if (w.empty()) return;
  uint16_t error = 0;
  int start = 0, length = 0;
  char checked[SPELL_WORD_MAX + 1] = {};
  std::vector<std::string> words{w};
  // Typing "paris" also yields "Paris"; since 'P' is 0x50 and 'p' is 0x70, "Paris" is added first.
  const std::string variant = SpellCaseVariant(w);
  if (!variant.empty()) {
    // The two in the order of their first characters.
    if (static_cast<unsigned char>(variant[0]) < static_cast<unsigned char>(w[0])) words.insert(words.begin(), variant);
    else words.push_back(variant);
  }
  size_t bytes = 0;
  for (const std::string& x : words) bytes += x.size() + 2;
  // The characters are tested first, so that a word with a space or line end is not sent to the
  // spelling program.
  if (!ValidWord(w)) error = SPELL_ERR_ADD_CHAR;
  else if (SpellCheckWord(w.c_str(), &start, &length, checked, nullptr) >= 0)
    // A spelling program that went away answers "known" for every word.
    error = SpellProgramLost() ? SPELL_ERR_START : SPELL_ERR_IN_MAIN;
  else if (u->addedBytes + bytes > kAddedBytesMax || u->addedWords + words.size() > kAddedWordsMax) error = SPELL_ERR_ADD_FULL;
  else if (InList(*u, w)) error = SPELL_ERR_IN_USER;
  if (error == 0) {
    for (const std::string& x : words)
      if (!InList(*u, x) && !AddOne(dialog, u, x)) break;
    SetDlgItemText(dialog, 18, "");
  } else {
    ErrPush(ERR_ERROR, error);
  }
  // Called on both paths, because AddOne may have pushed a message of its own.
  ErrShowOwned(dialog);
  // Returning the focus raises EN_SETFOCUS, through which UserDictProc selects the text and makes
  // Add the default again.
  SetFocus(GetDlgItem(dialog, 18));
}

void DeleteWord(HWND dialog, UserDict* u) {
  const LRESULT at = SendDlgItemMessage(dialog, 14, LB_GETCURSEL, 0, 0);
  if (at < 0) return;
  char buf[SPELL_WORD_MAX + 8] = {};
  // The text must be read before the entry is deleted, since it is the key to the saved order,
  // whose positions need not match those of the list box.
  SendDlgItemMessage(dialog, 14, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(buf));
  SendDlgItemMessage(dialog, 14, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
  // Just the selected form is removed; its other case form stays until it is deleted itself.
  auto it = std::find(u->order.begin(), u->order.end(), std::string(buf));
  if (it != u->order.end()) u->order.erase(it);
  u->changed = true;
}

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  // The separator is kept so that a file name can be appended directly: "C:\DICT\USER.DIC" gives
  // "C:\DICT\". A bare name gives an empty folder, meaning the current one.
  return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}

// Writes the words to the temporary file beside the dictionary and puts it in the
// dictionary's place in one step, so that the old file or the new one is whole at every
// moment; false with the message pushed.
bool SaveUserDictionary(const UserDict& u) {
  // LoadUserDictionary looks for this same name and refuses to open the editor while such a file
  // exists.
  const std::string temp = FolderOf(u.path) + SpellText(SPELL_STR_TEMP_FILE);
  const std::string text = SpellFormatUserDictionary(u.order);
  IOFile* f = nullptr;
  if (IOOpen(temp.c_str(), 0x24, &f) != 0) {
    // Two messages are pushed: the particular one naming the file, then the general one that the
    // update failed.
    ErrPush1(ERR_ERROR, 9343, temp.c_str());
    ErrPush(ERR_ERROR, SPELL_ERR_UPDATE);
    return false;
  }
  bool ok = true;
  for (size_t at = 0; ok && at < text.size();) {
    // IOWrite takes a 16-bit count, so the text goes out in pieces of at most 4096 bytes: 10000
    // bytes become 4096, 4096 and 1808.
    const uint16_t n = static_cast<uint16_t>(std::min<size_t>(text.size() - at, 4096));
    uint16_t wrote = 0;
    // A write that succeeds but stores fewer bytes, as on a full disk, counts as a failure too.
    ok = IOWrite(f, text.data() + at, n, &wrote) == 0 && wrote == n;
    at += n;
  }
  // Committed and closed before the replacement below, so that an error in either still leaves the
  // old dictionary in place.
  ok = ok && IOCommit(f) == 0;
  // IOClose stands first in the condition so that the file is closed even when an earlier step
  // failed.
  ok = IOClose(f, 0) == 0 && ok;
  if (!ok) ErrPush1(ERR_ERROR, 9342, temp.c_str());
  if (ok && IOSysReplace(temp.c_str(), u.path.c_str()) != 0) ok = false;
  if (!ok) {
    // A temporary file left behind would keep the editor from opening the next time.
    IOSysDelete(temp.c_str());
    ErrPush(ERR_ERROR, SPELL_ERR_UPDATE);
  }
  return ok;
}

// The default button follows the focus: Enter adds while the edit has it, deletes while the list
// has it, and at first closes with saving.
BOOL UserDictProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* u = static_cast<UserDict*>(DlgData(dialog));
  if (u == nullptr) return FALSE;
  if (message == WM_INITDIALOG) {
    SetDlgItemText(dialog, 11, u->path.c_str());
    SendDlgItemMessage(dialog, 18, EM_LIMITTEXT, SPELL_WORD_MAX, 0);
    for (const std::string& w : u->order) {
      if (SendDlgItemMessage(dialog, 14, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str())) < 0) {
        // The message is just pushed here. SpellRunUserDictionary shows it after the dialog has
        // gone.
        ErrPush(ERR_ERROR, SPELL_ERR_LISTBOX);
        EndDialog(dialog, 0);
        return TRUE;
      }
    }
    SetDefault(dialog, 17);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam), code = HIWORD(lParam);
  switch (id) {
    case 18:
      if (code == EN_SETFOCUS) {
        SetDefault(dialog, 15);
        // The range 0 to -1 selects the whole text, so that typing replaces it.
        SendDlgItemMessage(dialog, 18, EM_SETSEL, 0, MAKELPARAM(0, -1));
      }
      return TRUE;
    case 14:
      if (code == LBN_SETFOCUS || code == LBN_SELCHANGE) {
        SetDefault(dialog, 16);
        const LRESULT at = SendDlgItemMessage(dialog, 14, LB_GETCURSEL, 0, 0);
        if (at >= 0) {
          char buf[SPELL_WORD_MAX + 8] = {};
          SendDlgItemMessage(dialog, 14, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(buf));
          // Copies the selected word to the edit, from where a changed form can be added.
          SetDlgItemText(dialog, 18, buf);
        }
      }
      return TRUE;
    case 15: AddWord(dialog, u); return TRUE;
    case 16: DeleteWord(dialog, u); return TRUE;
    case IDOK:
    case 17:
      if (u->changed && !SaveUserDictionary(*u)) ErrShowOwned(dialog);
      EndDialog(dialog, 1);
      return TRUE;
    case IDCANCEL:
    // Changes live in the UserDict alone until saved, so leaving this way drops them.
    case 20: EndDialog(dialog, 0); return TRUE;
  }
  return FALSE;
}

// Reads the user dictionary for the editor; false with the message pushed.
bool LoadUserDictionary(UserDict* u) {
  const std::string temp = FolderOf(u->path) + SpellText(SPELL_STR_TEMP_FILE);
  int isDir = 0;
  // A result of 0 means the temporary file exists, left from an earlier update that did not
  // finish.
  if (IOCheckPath(temp.c_str(), &isDir) == 0) {
    ErrPush(ERR_ERROR, SPELL_ERR_PREVIOUS);
    return false;
  }
  IOFile* f = nullptr;
  if (IOOpen(u->path.c_str(), 0x21, &f) != 0) {
    ErrPush1(ERR_ERROR, 9340, u->path.c_str());
    return false;
  }
  uint32_t size = 0;
  IOGetSize(f, &size);
  // Must come before the read: it keeps the size within the 16-bit count that IORead takes, as
  // 0xE000 is below 0xFFFF.
  if (size > SPELL_USERDICT_MAX) {
    IOClose(f, 0);
    ErrPush(ERR_ERROR, SPELL_ERR_TOO_LARGE);
    return false;
  }
  std::string text(size, '\0');
  uint16_t got = 0;
  // An empty file skips the read, and is then reported as a format error because the final Ctrl-Z
  // is missing.
  const bool read = size == 0 || (IORead(f, text.data(), static_cast<uint16_t>(size), &got) == 0 && got == size);
  // Closed before the text is examined, so the file is not held open while the editor runs and
  // later replaces it.
  IOClose(f, 0);
  if (!read || !SpellParseUserDictionary(text, &u->order)) {
    ErrPush(ERR_ERROR, SPELL_ERR_FORMAT);
    return false;
  }
  return true;
}

}  // namespace

int SpellRunCheckDialog(SpellCheckState* st) {
  // The busy indication is lifted while the user has to answer, and taken up again for the rest of
  // the check.
  BusyEnd();
  const int answer = DlgRun(SPELL_DLG_CHECK, CheckProc, st);
  BusyBegin();
  // Reduces the answer to the three the caller knows. Zero or less, as when the dialog could not
  // run, becomes cancel; other values, 6 among them, become skip.
  return answer == SPELL_DLG_CANCEL || answer == SPELL_DLG_REPLACE ? answer : answer <= 0 ? SPELL_DLG_CANCEL : SPELL_DLG_SKIP;
}

void SpellMessage(const std::string& first, const std::string& second) {
  MessageData m{first, second};
  DlgRun(SPELL_DLG_MESSAGE, MessageProc, &m);
}

int SpellRunLanguageDialog(const std::vector<std::string>& names, int current) {
  LanguageData d{&names, current};
  return DlgRun(SPELL_DLG_LANGUAGE, LanguageProc, &d);
}

void SpellRunUserDictionary(const std::string& path) {
  UserDict u;
  u.path = path;
  if (!LoadUserDictionary(&u)) {
    ErrShow();
    return;
  }
  DlgRun(SPELL_DLG_USERDICT, UserDictProc, &u);
  // Shows what was pushed when the list box could not be filled.
  ErrShow();
}
