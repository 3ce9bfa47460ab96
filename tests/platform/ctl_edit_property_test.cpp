// Random sequences of selections, replacements, undos and keys on edit fields
// keep the text equal to a simple model and the line table consistent.
#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "ctl_listbox_fixture.h"

using namespace ctltest;

namespace {

// Applies random operations to edit fields of three shapes and compares the text with a string
// model after each step. The model copies what a replacement or an undo should do, while selection
// and key steps leave it unchanged. CheckInvariants then tests the selection and, for multi-line
// fields, that the lines cover the text in order. The random generator has a fixed seed per shape,
// so a failing step can be repeated.
std::string TextOf(HWND e) {
  int n = GetWindowTextLength(e);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowText(e, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

// EM_GETSEL packs both ends into 16-bit words. At most 400 insertions of 19 characters give 7600,
// well within that range.
std::pair<int, int> SelOf(HWND e) {
  LRESULT r = SendMessage(e, EM_GETSEL, 0, 0);
  return {LOWORD(r), HIWORD(r)};
}

// ASSERT stops this helper at the first broken rule, and the where text names the shape and step
// to look at.
void CheckInvariants(HWND e, const std::string& text, bool multi, const std::string& where) {
  auto [a, b] = SelOf(e);
  const int n = static_cast<int>(text.size());
  ASSERT_LE(0, a) << where;
  ASSERT_LE(a, b) << where;
  ASSERT_LE(b, n) << where;
  for (int p : {a, b}) {
    // Neither end may stand between \r and \n, because the pair counts as one break. The ends of
    // the text are skipped, as they have no character on one side.
    if (p > 0 && p < n) {
      ASSERT_FALSE(text[static_cast<size_t>(p) - 1] == '\r' && text[static_cast<size_t>(p)] == '\n') << where;
    }
  }
  LRESULT lines = SendMessage(e, EM_GETLINECOUNT, 0, 0);
  ASSERT_GE(lines, 1) << where;
  if (!multi) {
    ASSERT_EQ(lines, 1) << where;
    return;
  }
  // End of the line before. Starts may not fall behind it, and the gap up to the next start may
  // hold only break characters or blanks.
  int prevEnd = 0;
  for (int l = 0; l < lines; ++l) {
    LRESULT start = SendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(l), 0);
    LRESULT len = SendMessage(e, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    ASSERT_GE(start, prevEnd) << where << " line " << l;
    ASSERT_LE(start + len, n) << where << " line " << l;
    ASSERT_EQ(SendMessage(e, EM_LINEFROMCHAR, static_cast<WPARAM>(start), 0), l) << where;
    // The characters between two lines are a break or the blanks of a wrap.
    for (int k = prevEnd; k < start; ++k) {
      char c = text[static_cast<size_t>(k)];
      ASSERT_TRUE(c == '\r' || c == '\n' || c == ' ') << where << " line " << l;
    }
    prevEnd = static_cast<int>(start + len);
  }
  // Asking for one line beyond the last must give -1.
  ASSERT_EQ(SendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(lines), 0), -1) << where;
}

class EditProperty : public CtlTest {};

TEST_F(EditProperty, RandomEditsMatchTheModel) {
  const char* pieces[] = {"a", "bb", " ", "word ", "\r\n", "x\r\ny", "", "\t", "long piece of text "};
  struct Shape {
    DWORD style;
    int w, h;
  } shapes[] = {
      {ES_AUTOHSCROLL, 120, 24},
      {ES_MULTILINE | ES_AUTOVSCROLL, 90, 200},
      {ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 120, 60},
  };
  int id = 1;
  for (const Shape& shape : shapes) {
    HWND e = Make("EDIT", WS_BORDER | shape.style, 10, 10, shape.w, shape.h, id++);
    SetFocus(e);
    const bool multi = (shape.style & ES_MULTILINE) != 0;
    // id has been raised already, so the first shape uses the seed 1236.
    std::mt19937 rng(1234u + static_cast<unsigned>(id));
    std::string model, undoModel;
    bool canUndo = false;
    for (int step = 0; step < 400; ++step) {
      std::string where = "shape " + std::to_string(id - 1) + " step " + std::to_string(step);
      int op = static_cast<int>(rng() % 10);
      const int n = static_cast<int>(model.size());
      if (op < 3) {
        // Gives -1 to n, while the other end goes from 0 to n + 1. The ranges thus include the
        // special start value and an end one past the text.
        int a = static_cast<int>(rng() % static_cast<unsigned>(n + 2)) - 1;
        int b = static_cast<int>(rng() % static_cast<unsigned>(n + 2));
        SendMessage(e, EM_SETSEL, 0, MAKELONG(a < 0 ? 0xFFFF : a, b));
      } else if (op < 7) {
        std::string ins = pieces[rng() % (sizeof pieces / sizeof *pieces)];
        // A single-line field keeps the text up to the first break, so the model cuts "x\r\ny"
        // down to "x" and "\r\n" down to nothing.
        if (!multi) {
          size_t cut = ins.find_first_of("\r\n");
          if (cut != std::string::npos)
            ins.resize(cut);
        }
        // The selection has to be read before the replacement is sent, since the message moves it.
        auto [a, b] = SelOf(e);
        // Replacing nothing with nothing changes no text and must leave the undo step alone, so
        // the model skips it as well.
        if (!(ins.empty() && a == b)) {
          undoModel = model;
          canUndo = true;
          model = model.substr(0, static_cast<size_t>(a)) + ins + model.substr(static_cast<size_t>(b));
        }
        SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(ins.c_str()));
      } else if (op == 7) {
        ASSERT_EQ(SendMessage(e, EM_CANUNDO, 0, 0) != 0, canUndo) << where;
        if (canUndo) {
          SendMessage(e, EM_UNDO, 0, 0);
          // A swap, not a copy: undoing a second time brings the later text back.
          std::swap(model, undoModel);
        }
      } else {
        static const int keys[] = {VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_UP, VK_DOWN};
        // These keys move or extend the selection, so the model stays as it is and the comparison
        // below shows that no text was changed.
        KeyWith(rng() % 2 ? VK_SHIFT : VK_CONTROL, keys[rng() % 6]);
      }
      std::string text = TextOf(e);
      ASSERT_EQ(text, model) << where;
      CheckInvariants(e, text, multi, where);
    }
    EXPECT_FALSE(model.empty());  // the run did build up text
  }
}

}  // namespace
