// Plain-text conversion: two small state machines over tagged and plain text,
// and the three places imported plain text can go.
#include "edit/txtplain.h"

#include <algorithm>
#include <new>

#include "app/codepage.h"
#include "win/codepage.h"
#include "app/err.h"
#include "app/prefs.h"
#include "edit/attrtab.h"
#include "edit/otl.h"
#include "graphics/oogs_text.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "text/te.h"

// Converts between tagged and plain text and inserts converted text into the outline, the edited
// text or a new text object. Both converters append to the caller's string and cut it back to its
// old length when memory runs out. TxtImportPlain picks the destination and hands the insertion to
// TxtInsertPlain, which converts the text and puts it at the block's selection. As TxtInsertPlain
// reports no failure, TxtImportPlain first does a trial conversion before it changes anything.
int TxtMarkupToPlain(std::string& out, std::string_view tagged) {
  const size_t before = out.size();
  try {
    enum { Text, AfterLess, InTag } state = Text;
    // Counts characters since the last line break written by this call, for the tab stops; text
    // already in the output is not counted.
    size_t column = 0;
    out.reserve(before + tagged.size() + 2);
    for (char c : tagged) {
      switch (state) {
        case Text:
          if (c == '<') {
            state = AfterLess;
          } else {
            out += c;
            ++column;
          }
          break;
        case AfterLess:
          // Assumes a two-character code, which ends here; only the last branch below turns it
          // into a longer tag.
          state = Text;
          if (c == '=' || c == '-') {
            out += "\r\n";
            column = 0;
          } else if (c == '<') {
            out += '<';
            ++column;
          } else if (c == '|') {
            // Writes at least one space and goes on to the next multiple of 8: from column 3 it
            // adds 5, from column 8 another 8.
            do {
              out += ' ';
              ++column;
            } while (column % 8 != 0);
          } else if (c != '>') {
            state = InTag;
          }
          break;
        case InTag:
          if (c == '>') state = Text;
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    out.resize(before);
    return 0;
  }
  return 1;
}

std::string TxtTranslateToInternal(std::string_view text, uint16_t from) {
  const XlateTable* table = nullptr;
  // Text already in the program's code page, or without a table for the pair, comes back as it is.
  if (from == CP_ANSI1 || !XlateFindTable(from, CP_ANSI1, &table) || table == nullptr) return std::string(text);
  std::string source(text);
  // Translation into the program's code page is one byte for one byte; the room
  // for a wider table's extras keeps a translation from being cut.
  std::string dest(source.size() * 4 + 1, '\0');
  size_t count = 0;
  if (!XlateString(table, source.c_str(), dest.data(), dest.size(), &count)) return source;
  // The buffer was filled with zeros, so the first NUL marks the end of the translated text.
  dest.resize(std::char_traits<char>::length(dest.c_str()));
  return dest;
}

int TxtPlainToMarkup(std::string& out, std::string_view plain, int translate) {
  const size_t before = out.size();
  try {
    // A file written in UTF-8 (as the desktop's programs write text) comes in as the
    // characters it holds, not as the file code page's reading of its bytes.
    std::string ansi;
    bool utf8 = false;
    if (translate) {
      // With no NUL, find returns the largest size, and the minimum then gives the full length.
      const size_t n = std::min(plain.find('\0'), plain.size());
      ansi.resize(n + 1);
      utf8 = n > 0 && Utf8ToAnsiBuff(plain.data(), static_cast<UINT>(n), ansi.data());
      if (utf8) {
        ansi.resize(std::char_traits<char>::length(ansi.c_str()));
        // From here the view points into the converted copy, which is why that string is declared
        // outside this block and must not change while the loop reads it.
        plain = ansi;
      }
    }
    std::string tagged;
    tagged.reserve(plain.size() + 256);
    char previous = 0;
    for (char c : plain) {
      if (c == '\0') break;
      // The preceding character, not the saved length of the output that has the same name outside
      // the loop. It makes "a\r\nb" one paragraph end and "a\n\nb" two.
      const char before = previous;
      previous = c;
      switch (c) {
        // The LF of a CR LF pair adds nothing; a lone LF, as Linux text files
        // end their lines, ends the line as a CR does.
        case '\n':
          if (before != '\r') tagged += "<=";
          break;
        case '\r': tagged += "<="; break;
        case '\t': tagged += "<|"; break;
        case '<': tagged += "<<"; break;
        default: tagged += c;
      }
    }
    const uint16_t cp = PrefView().fileTranslationCP;
    // Text converted from UTF-8 is already in the program's code page; a second translation would
    // garble it.
    if (translate && !utf8 && cp != CP_ANSI1) tagged = TxtTranslateToInternal(tagged, cp);
    out += tagged;
  } catch (const std::bad_alloc&) {
    out.resize(before);
    return 0;
  }
  return 1;
}

int TxtPlainToMarkupStr(std::string& out, const char* plain, int translate) {
  if (plain == nullptr) return 1;
  return TxtPlainToMarkup(out, std::string_view(plain), translate);
}

// Converts before touching the block, so a failed conversion leaves the text as it was. The caret
// is hidden and the selection saved around the insertion.
void TxtInsertPlain(TeBlock* block, const char* plain, int translate) {
  std::string tagged;
  if (block == nullptr || !TxtPlainToMarkupStr(tagged, plain, translate)) return;
  TeBlockShowCaret(block, 0);
  TeBlockSaveSelection(block);
  TeBlockInsertText(block, 1, tagged.data(), static_cast<uint32_t>(tagged.size()));
  TeBlockRestoreSelection(block);
  TeBlockShowCaret(block, 1);
}

int TxtImportPlain(PresInst* pres, const char* plain, int translate) {
  if (pres == nullptr || plain == nullptr) return 1;
  // The result is thrown away; the trial only finds a memory shortage while the outline or page is
  // still unchanged.
  std::string probe;
  if (!TxtPlainToMarkupStr(probe, plain, translate)) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  // The outline comes first, then the text being edited, and a new object is made only when
  // neither is there.
  if (TeBlock* outline = OtlGetText(pres)) {
    OtlEnterKey(static_cast<OtlView*>(pres->outliner));
    OtlSetParaMark(outline, 0);
    TxtInsertPlain(outline, plain, translate);
    OtlTextChanged(pres);
    return 1;
  }
  if (auto* edited = static_cast<OogsObject*>(pres->textEditObject)) {
    TxtInsertPlain(TextObjBlock(edited), plain, translate);
    OogsMarkChanged(edited, 1);
    return 1;
  }
  // Without a page there is nowhere to put the text, and that counts as done, not as an error.
  if (pres->currentPage == nullptr) return 1;
  const RECT r{pres->pageRect.left, pres->pageRect.top,
               static_cast<int16_t>((pres->pageRect.right - pres->pageRect.left) / 2), 0};
  RectStyle style{};
  style.base = 0x2FF0;
  ObjAttrSetLine(&style.line, 0, 255, 8);
  style.fill.foreground = 0;
  style.fill.style = 15;
  OogsObject* object = TextObjCreateStyled(pres->currentPage->context, &r, &style);
  if (object == nullptr) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  AttrApplyDefaults(pres, pres->currentPage, object);
  TxtInsertPlain(TextObjBlock(object), plain, translate);
  OogsMarkChanged(object, 1);
  // Selected last, once the object has its attributes and its text.
  DrawWndSelectNew(pres, object, 0);
  return 1;
}
