// The outline and the pages: each page's title and body text become outline
// paragraphs, edited paragraphs go back into the pages (reused, copied, created,
// reordered and removed to match the outline), and plain text files come into the
// outline one paragraph a line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/cmd.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/modeind.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "edit/attrtab.h"
#include "edit/otl.h"
#include "edit/txtplain.h"
#include "files/iofile.h"
#include "graphics/oogs_text.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"

namespace {

constexpr uint16_t ERR_FIRST_NOT_TITLE = 9422;
constexpr uint16_t ERR_IMPORT_TOO_LARGE = 9424;
// The largest text file the outline takes in one import.
constexpr uint32_t kImportLimit = 4u * 1024 * 1024;

// Gives null both for a null presentation and for one that has no outliner, so callers need to
// test one pointer only.
OtlView* Of(PresInst* pres) { return pres ? static_cast<OtlView*>(pres->outliner) : nullptr; }

// Zeros at the end of the engine's text are cut off here, because OtlSplitParagraphs would count
// each of them as a character of the last paragraph.
std::string WholeText(TeBlock* block) {
  std::string s(TeBlockTextSize(block), '\0');
  if (!s.empty()) TeBlockGetText(block, s.data());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// The text of a text object as tagged text.
std::string ObjectText(OogsObject* object) {
  TeBlock* b = TextObjBlock(object);
  return b ? WholeText(b) : std::string();
}

// Unit 7 is the whole text, so the count covers everything in the block. The selection is saved
// and put back because the caller is only asking a question.
bool ObjectHasChars(OogsObject* object) {
  TeBlock* b = TextObjBlock(object);
  if (b == nullptr) return false;
  TeBlockSaveSelection(b);
  TeBlockSelectUnit(b, 7, 1, 0);
  const bool any = TeBlockCountSelectedUnits(b, 0) != 0;
  TeBlockRestoreSelection(b);
  return any;
}

// ---- tagged text split into paragraphs ----

using Para = OtlParagraph;

// From "<P00003+c2=1>" this takes "P00003". Both "<>" and "<+.1=01>" give an empty name, which
// stands for the default style. A tag with neither "+" nor ">" gives an empty name too.
std::string TagStyle(const std::string& tag) {
  // "<name+k=v...>" or "<>": the name ends at "+" or ">".
  size_t end = tag.find_first_of("+>", 1);
  return end == std::string::npos ? std::string() : tag.substr(1, end - 1);
}

// The empty name counts as body because the default style is the first body level. A name outside
// this set makes its paragraph a title.
bool BodyName(const std::string& name) {
  return name.empty() || name == "Level2" || name == "Level3" || name == "LevelG";
}

}  // namespace

// Walks the text once and cuts it at each "<=". "<P00001>Hi<=<>Body" gives "<P00001>Hi" with 2
// characters, a title of page 1, and "<>Body" with 4, body text. An empty text still gives one
// paragraph, so the result is never empty.
std::vector<OtlParagraph> OtlSplitParagraphs(const std::string& text) {
  std::vector<Para> out;
  std::string tag = "<>";
  Para cur;
  bool startPending = true;
  auto begin = [&] {
    // A paragraph opens with the tag last in force, so each one can stand alone. In "<P00001>A<=B"
    // the second paragraph becomes "<P00001>B" and is a title as well.
    cur = Para{};
    cur.text = tag;
    cur.style = TagStyle(tag);
    startPending = true;
  };
  begin();
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    if (c != '<') {
      cur.text += c;
      ++cur.chars;
      startPending = false;
      ++i;
      continue;
    }
    // A "<" at the very end, or a tag that never closes, ends the scan. What was gathered before
    // it is still stored as the last paragraph.
    if (i + 1 >= n) break;
    const char d = text[i + 1];
    if (d == '=') {
      out.push_back(cur);
      i += 2;
      begin();
      continue;
    }
    // These two-character codes each stand for one character and are not tags. Copying them as a
    // pair keeps the second "<" of "<<" from being read as the start of a tag.
    if (d == '<' || d == '-' || d == '|') {
      cur.text.append(text, i, 2);
      ++cur.chars;
      startPending = false;
      i += 2;
      continue;
    }
    const size_t close = text.find('>', i + 1);
    if (close == std::string::npos) break;
    tag = text.substr(i, close - i + 1);
    if (startPending) {
      // The paragraph's own first tag replaces the one carried over.
      cur.text = tag;
      cur.style = TagStyle(tag);
      startPending = false;
    } else {
      cur.text += tag;
    }
    i = close + 1;
  }
  out.push_back(cur);
  for (Para& p : out) {
    // Titles are known by their style alone. "P00003" gives page 3, while "P00000" gives page 0,
    // which OtlUpdatePages treats as a page still to be made.
    p.title = !BodyName(p.style);
    if (p.title && !p.style.empty() && p.style[0] == 'P') p.page = std::atoi(p.style.c_str() + 1);
  }
  return out;
}

// Follows the same tag rules as OtlSplitParagraphs, so the count for the text before a place is
// the index of the paragraph at that place. CaretParagraph relies on this.
size_t OtlCountParagraphEnds(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '<') continue;
    const char d = text[i + 1];
    if (d == '=') ++n;
    if (d == '=' || d == '<' || d == '-' || d == '|') {
      // Together with the loop's own step this passes both characters, so "<<=" counts as a "<"
      // followed by a plain "=", not as a paragraph end.
      ++i;
    } else {
      const size_t close = text.find('>', i + 1);
      if (close == std::string::npos) break;
      i = close;
    }
  }
  return n;
}

namespace {

// ---- pages to outline ----

// The outline text of the pages is loaded in pieces of about 20 KB.
constexpr size_t kFlushAt = 20480;

// The buffer is emptied after the insertion so that the caller can go on filling it. An empty
// buffer causes no call to the engine.
void Flush(TeBlock* block, std::string& buffer) {
  if (buffer.empty()) return;
  TeBlockInsertText(block, 0, buffer.data(), static_cast<uint32_t>(buffer.size()));
  buffer.clear();
}

// The value of the last assignment in a tag, with the bit set; "<X+a=1+c2=3>" gives
// "<X+a=1+c2=259>".
std::string MarkBreakTag(const std::string& tag) {
  // The last assignment is the level, because RewriteTitle puts it just before ">". A tag without
  // any assignment comes back unchanged.
  const size_t eq = tag.rfind('=');
  if (eq == std::string::npos) return tag;
  const int value = std::atoi(tag.c_str() + eq + 1);
  char number[16];
  std::snprintf(number, sizeof number, "%d>", value | 0x100);
  return tag.substr(0, eq + 1) + number;
}

// Applies OtlRewriteLevelTags' rules to one title paragraph.
std::string RewriteTitle(const std::string& para, const char* pageStyle) {
  // With the page style "P00003", "<>A<=<>B" becomes
  // "<P00003+c2=1>A<P00003+c2=257><-<P00003+c2=1>B". The whole title block is then one outline
  // paragraph, and the 257 records that its line break was a paragraph end. ToPageText reads that
  // mark to restore the break.
  if (para.empty() || para[0] != '<') return para;
  std::string s = para;
  int level = 0;
  std::string lastTag;
  const std::string name = pageStyle;
  size_t i = 0;
  while ((i = s.find('<', i)) != std::string::npos) {
    if (i + 1 >= s.size()) break;
    const char d = s[i + 1];
    if (d == '-' || d == '<' || d == '|') {
      i += 2;
      continue;
    }
    if (d == '=') {
      // A paragraph break inside the title becomes a line break, after a copy of
      // the last style tag marked as standing at a former break.
      if (lastTag.empty()) {
        // No tag to repeat: a tag of the page style carries the mark.
        lastTag = "<" + name + "+c2=" + std::to_string(level ? level : 1) + ">";
      }
      // A marked copy goes in and lastTag itself stays unmarked, so the next break starts again
      // from a clean level. The index then moves past the copy and the "<-", so neither is
      // rewritten a second time.
      const std::string marked = MarkBreakTag(lastTag);
      s.replace(i, 2, "<-");
      s.insert(i, marked);
      i += marked.size() + 2;
      continue;
    }
    const size_t close = s.find('>', i + 1);
    if (close == std::string::npos) {
      DbgReport("(otlupdt) Bad Cstrchr");
      return s;
    }
    size_t tagEnd = close;  // index of ">"
    if (d == '>' || d == '+') {
      s.insert(i + 1, name);
      tagEnd += name.size();
      if (level == 0) level = 1;
    } else if (s.compare(i + 1, 5, "Level") == 0 && i + 7 <= tagEnd) {
      // The first tag settles the level for the whole title; later tags are given that same level
      // even when their names differ.
      if (level == 0 && i + 6 < s.size() && s[i + 6] >= '1' && s[i + 6] <= '9') level = s[i + 6] - '0';
      s.replace(i + 1, 6, name);
    } else {
      // A tag in any other style ends the rewriting. What was rewritten up to there is kept and
      // the rest stays as it came.
      return s;
    }
    const std::string levelTag = "+c2=" + std::to_string(level);
    s.insert(tagEnd, levelTag);
    tagEnd += levelTag.size();
    lastTag = s.substr(i, tagEnd - i + 1);
    i = tagEnd + 1;
  }
  return s;
}

// ---- outline to pages ----

// Outline text of one paragraph to page text (same length): page styles become
// "Level<n>" and "Level1" the default style; level tags do not reach the page.
std::string ToPageText(const std::string& para) {
  // Reverses RewriteTitle. "<P00003+c2=1>A<P00003+c2=257><-B" becomes
  // "<+.1=01+.2=1>A<+.1=01+.2=257><=B", while a "<-" without a marked tag before it stays a line
  // break.
  std::string s = para;
  size_t i = 0;
  bool breakPending = false;
  while ((i = s.find('<', i)) != std::string::npos) {
    if (i + 1 >= s.size()) break;
    const char d = s[i + 1];
    if (d == '-' && breakPending) {
      s[i + 1] = '=';
      breakPending = false;
      i += 2;
      continue;
    }
    if (d == '-' || d == '<' || d == '|' || d == '=') {
      i += 2;
      continue;
    }
    const size_t close = s.find('>', i + 1);
    if (close == std::string::npos) break;
    if (d == '>' || d == '+' || d == 'L' || d == 'P') {
      std::string tag = s.substr(i, close - i + 1);
      int value = 0;
      const size_t c2 = tag.find("+c2=");
      if (c2 != std::string::npos) value = std::atoi(tag.c_str() + c2 + 4);
      // Bit 0x100 is the mark set by MarkBreakTag. It is remembered until the next "<-", which
      // then turns back into a paragraph end.
      if (value & 0x100) breakPending = true;
      const int level = value & 0xFF;
      if (d == 'P' && tag.size() >= 8) {
        // All names involved have six characters, so the swap keeps the length. "<P00003+c2=2>"
        // becomes "<Level2+.2=2>", and level 1 goes on to the default style just below.
        tag.replace(1, 6, "Level1");
        if (level > 0 && level <= 9) tag[6] = static_cast<char>('0' + level);
      }
      if (tag.compare(1, 6, "Level1") == 0 && (tag.size() == 8 || tag[7] == '+' || tag[7] == '>'))
        tag.replace(1, 6, "+.1=01");
      for (size_t k = 0; (k = tag.find("+c2=", k)) != std::string::npos; k += 4) tag.replace(k, 4, "+.2=");
      s.replace(i, close - i + 1, tag);
    }
    // This index is still right after the replacement because the new tag is exactly as long as
    // the old one. A replacement of another length would make the scan skip text or read it twice.
    i = close + 1;
  }
  return s;
}

// A paragraph's end cut: the trailing "<=" and anything after it.
void TrimParaEnd(std::string& s) {
  // A tag after the paragraph end is cut along with it: in "A<=<>" the last "<" is at 3, "<=" is
  // found at 1 and "A" is left. Text without such an ending is unchanged.
  size_t at = s.size();
  if (!s.empty() && s.back() == '>') {
    const size_t lt = s.rfind('<');
    if (lt != std::string::npos) at = lt;
  }
  if (at >= 2 && s.compare(at - 2, 2, "<=") == 0) s.resize(at - 2);
}

// Takes the text between the first tag and the next "<", cut to 20 characters. "<P00000>Plans<-for
// May" gives "Plans". An empty title takes a word from the resources and its place in the outline,
// so the third title, with counter 2, gets the number 3.
std::string TitleToPageName(const std::string& tagged, int counter) {
  std::string name;
  const size_t gt = tagged.find('>');
  if (gt != std::string::npos) {
    const size_t lt = tagged.find('<', gt + 1);
    name = tagged.substr(gt + 1, (lt == std::string::npos ? tagged.size() : lt) - gt - 1);
  }
  if (name.size() > 20) name.resize(20);
  if (name.empty()) {
    char word[64] = {};
    LoadResStringCopy(APP_STRING_LIST, 18, sizeof word, word);
    name = std::string(word) + " " + std::to_string(counter + 1);
  }
  return name;
}

OogsObject* CreateTextBlock(PresInst* pres, GPage* page, int j) {
  const RECT& pr = pres->pageRect;
  // The y axis points up, so top is the larger value. With top 900 and bottom 0 the title gets 900
  // to 600 and the body 600 to 0.
  const int third = (pr.top - pr.bottom) / 3;
  RECT r = pr;
  if (j == 0) r.bottom = pr.top - third;
  else r.top = pr.top - third;
  RectStyle style{};
  style.base = 0x2FF0;
  ObjAttrSetLine(&style.line, 0, 0, 8);
  ObjAttrSetFill(&style.fill, 0, 15);
  style.fill.background = 12;
  OogsObject* o = TextObjCreateStyled(page->context, &r, &style);
  if (o != nullptr) AttrApplyDefaults(pres, page, o);
  return o;
}

// Called after each change to an object's text, so that its change count, its levels and the
// drawing all follow the new text.
void Touch(OogsObject* o) {
  if (TextObjData* d = TextObjDataOf(o)) {
    d->modified = 1;
    ++d->changeCount;
  }
  TextObjLookUpLevels(o);
  OogsMarkChanged(o, 1);
}

void ResetPageBlocks(GPage* page) {
  for (int n = 0; n < 2; ++n) {
    OogsObject* o = OtlFindTextBlock(page, n);
    // A block that already shows its prompt has no text of its own to clear. The others are
    // emptied and given the prompt back, so a title or body that is gone from the outline does not
    // leave its old text on the page.
    if (o == nullptr || ObjPropHas(o, PROP_PROMPT)) continue;
    if (TeBlock* b = TextObjBlock(o)) TeBlockClear(b);
    ObjPropSet(page, o, PROP_PROMPT, 1);
    Touch(o);
    GPageObjectsMoved(page, o, 4, 0);
  }
}

// One title and its body as the write-back has them ready.
struct PageWork {
  int titleIndex = 0;     // paragraph index of the title
  int number = 0;         // page number the title carries
  // False leaves the text of the page alone. The page still takes its new place in the order.
  bool changed = true;
  GPage* page = nullptr;  // reused, copied or created
  bool made = false;      // created or copied by this write-back
  std::vector<size_t> paras;  // the title and its body, paragraph indexes
};

BOOL DeleteDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // The count travels in the dialog's data pointer itself, so nothing has to be allocated or
    // freed. One page and several pages use different strings, each of which serves as the format
    // for the number.
    const int count = static_cast<int>(reinterpret_cast<intptr_t>(DlgData(dialog)));
    char format[200] = {}, text[240];
    LoadResStringCopy(APP_STRING_LIST, count == 1 ? 242 : 243, sizeof format, format);
    std::snprintf(text, sizeof text, format, count);
    SetDlgItemText(dialog, 16, text);
    return 1;
  }
  if (message == WM_COMMAND) {
    const int id = LOWORD(wParam);
    // The button's id becomes the answer. OtlUpdatePages gives up on 2, keeps the pages with
    // graphics on 18 and goes ahead with the deletion on 17.
    if (id == 17 || id == 18 || id == 2) {
      EndDialog(dialog, id);
      return 1;
    }
  }
  return 0;
}

}  // namespace

std::string OtlRewriteLevelTags(const std::string& para, const char* name) { return RewriteTitle(para, name); }

// Number 0 is the title and 1 the body. With fewer than two layout text blocks the n-th text
// object in drawing-list order is taken; otherwise the object whose property is n + 1 is. Null
// means that the page has no such block.
OogsObject* OtlFindTextBlock(GPage* page, int n) {
  if (page == nullptr) return nullptr;
  int seen = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
    if (OogsGetType(o) != OOGS_TEXT) continue;
    if (page->textCount < 2) {
      if (seen++ == n) return o;
    } else if (static_cast<int>(ObjPropGet(o, PROP_TEXT_BLOCK)) == n + 1) {
      return o;
    }
  }
  return nullptr;
}

// The flag "first" is shared by all pages of one run, so "<=" stands between paragraphs but never
// before the first. The number in the title style is the page's place in the list, by which
// OtlUpdatePages later finds the page in its table.
int16_t OtlPageToMarkup(PresInst* pres, GPage* page, int& first, std::string& out) {
  if (pres == nullptr || page == nullptr) return 0;
  const int position = GPageListIndexOf(pres->pages, page);
  char tag[32];
  std::snprintf(tag, sizeof tag, "<P%05d+c2=1>", position);
  char style[8];
  std::snprintf(style, sizeof style, "P%05d", position);
  auto separator = [&] {
    if (!first) out += "<=";
  };
  int taken = 0;
  for (int n = 0; n < 2; ++n) {
    OogsObject* o = OtlFindTextBlock(page, n);
    // Prompt text is not the user's, so a block showing it counts as empty and does not get into
    // the outline.
    if (o == nullptr || ObjPropHas(o, PROP_PROMPT) || !ObjectHasChars(o)) continue;
    std::string text = ObjectText(o);
    if (text.empty()) continue;
    // A body without a title gets an empty title paragraph first. Without it the body text would
    // fall under the title of the page before.
    if (n == 1 && taken == 0) {
      separator();
      out += tag;
      first = 0;
    }
    separator();
    if (n == 0) {
      // Each paragraph of the title block as one title paragraph... joined into
      // one outline paragraph by line breaks.
      out += RewriteTitle(text, style);
    } else {
      out += text;
    }
    ++taken;
    first = 0;
  }
  // A page with no text still gives one title paragraph. If it gave none, the next write-back
  // would find no title naming the page and delete it.
  if (taken == 0) {
    separator();
    out += tag;
    first = 0;
  }
  return 1;
}

int16_t OtlPagesToMarkup(PresInst* pres, TeBlock* block, int firstPage) {
  if (pres == nullptr || block == nullptr) return 0;
  std::string buffer;
  int first = 1;
  try {
    buffer.reserve(512);
    const int n = GPageListCount(pres->pages);
    for (int i = 1; i <= n; ++i) {
      if (i < firstPage) continue;
      GPage* page = GPageListNth(pres->pages, i);
      std::string piece;
      if (!OtlPageToMarkup(pres, page, first, piece)) break;
      buffer += piece;
      if (buffer.size() > kFlushAt) {
        // Ends inside a paragraph are fine: the next piece continues at the end.
        Flush(block, buffer);
      }
    }
  } catch (const std::bad_alloc&) {
    // What was gathered so far is still inserted, but the result is 0, so OtlBuildText reports
    // failure.
    Flush(block, buffer);
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  Flush(block, buffer);
  return 1;
}

// Works in steps: read the outline, find the pages to delete and ask about them, prepare all
// texts, give each title a page, write the changed pages, then reorder and delete. Returning 0
// leaves the "changed" marks set, so the write-back can be tried again.
int16_t OtlUpdatePages(PresInst* pres) {
  OtlView* otl = Of(pres);
  if (otl == nullptr || otl->block == nullptr) return 0;
  std::vector<Para> paras;
  std::vector<PageWork> work;
  std::vector<std::vector<std::string>> texts;  // page text of each paragraph of each page
  try {
    paras = OtlSplitParagraphs(WholeText(otl->block));
  } catch (const std::bad_alloc&) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  // Body text before the first title would belong to no page. Making sure of a title here also
  // guarantees that the list of work has an entry before the first body paragraph is added to it.
  if (paras.empty() || !paras[0].title) {
    ErrPush(ERR_ERROR, ERR_FIRST_NOT_TITLE);
    return 0;
  }
  std::vector<OtlPageEntry>& table = otl->pages;
  // Page numbers count from 1 and the table from 0. Number 0 and numbers past the table give null,
  // which leads to a new page.
  auto entryOf = [&](int n) -> OtlPageEntry* {
    return n > 0 && static_cast<size_t>(n) <= table.size() ? &table[static_cast<size_t>(n - 1)] : nullptr;
  };
  // Deletions: pages no title names any more.
  for (OtlPageEntry& e : table) {
    // Every page is taken as deleted until a title names it. The "used" counter starts at 0 so
    // that the first title naming a page can be told from a repeated one.
    e.deleted = 1;
    e.used = 0;
  }
  for (const Para& p : paras)
    if (p.title)
      if (OtlPageEntry* e = entryOf(p.page)) e->deleted = 0;
  int withGraphics = 0;
  for (const OtlPageEntry& e : table)
    if (e.deleted && e.hasGraphics) ++withGraphics;
  if (withGraphics > 0) {
    const int answer = DlgRunOwned(575, DeleteDialog, reinterpret_cast<void*>(static_cast<intptr_t>(withGraphics)),
                                   pres->hwndPres);
    // No page has been touched yet, so cancelling needs nothing undone.
    if (answer == 2 || answer <= 0) return 0;
    if (answer == 18)
      for (OtlPageEntry& e : table)
        if (e.hasGraphics) e.deleted = 0;
  }
  // Every new text is made before any page changes, so that running out of memory
  // here leaves the pages and the outline as they were.
  try {
    for (size_t i = 0; i < paras.size(); ++i) {
      if (paras[i].title) {
        PageWork w;
        w.titleIndex = static_cast<int>(i);
        w.number = paras[i].page;
        OtlPageEntry* e = entryOf(w.number);
        w.changed = e ? e->changed != 0 : true;
        work.push_back(w);
      }
      work.back().paras.push_back(i);
    }
    texts.resize(work.size());
    for (size_t w = 0; w < work.size(); ++w) {
      for (size_t k = 0; k < work[w].paras.size(); ++k) {
        std::string t = paras[work[w].paras[k]].text;
        TrimParaEnd(t);
        texts[w].push_back(ToPageText(t));
      }
    }
  } catch (const std::bad_alloc&) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  BusyBegin();
  // The page of every title: reused, copied for a repeated title, or new.
  bool failed = false;
  for (size_t w = 0; w < work.size() && !failed; ++w) {
    PageWork& pw = work[w];
    OtlPageEntry* e = entryOf(pw.number);
    if (e != nullptr && e->page != nullptr) {
      // The first title naming a page takes the page itself and each later one a copy. Two titles
      // "P00002" therefore end up as page 2 and a copy of it, each with its own text.
      if (e->used == 0) {
        pw.page = e->page;
      } else {
        pw.page = GPageCopy(pres, e->page, 0);
        if (pw.page) {
          PageBmpCopy(pres, pw.page, e->page);
          GPageListInsert(pres->pages, GPageListCount(pres->pages) + 1, pw.page);
          pw.made = true;
          pw.changed = true;
        }
      }
      ++e->used;
    } else {
      // Page number 0, an unknown number and an entry whose page has been removed all come here.
      // Names need not be unique yet; that is settled during the reordering.
      const std::string name = TitleToPageName(paras[static_cast<size_t>(pw.titleIndex)].text, static_cast<int>(w));
      pw.page = GPageCreate(pres, name.c_str());
      if (pw.page) {
        GPageListInsert(pres->pages, GPageListCount(pres->pages) + 1, pw.page);
        pw.made = true;
        pw.changed = true;
        const char* masterName = PrefView().outlineMaster;
        if (masterName && *masterName)
          for (int m = 1; m <= GPageListCount(pres->masters); ++m) {
            GPage* master = GPageListNth(pres->masters, m);
            // Master names are compared without regard to case. If none matches, the page stays as
            // GPageCreate made it.
            if (master && lstrcmpi(master->name, masterName) == 0) {
              OtlPages().assignLayout(pres, pw.page, master);
              break;
            }
          }
      }
    }
    if (pw.page == nullptr) failed = true;
  }
  if (failed) {
    // Nothing was written yet: the pages made here go again and the outline stays.
    for (PageWork& pw : work)
      if (pw.made && pw.page) {
        GPageListUnlink(pw.page);
        GPageDelete(pw.page);
      }
    BusyEnd();
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  // The text of every changed page.
  for (size_t w = 0; w < work.size() && !failed; ++w) {
    PageWork& pw = work[w];
    if (!pw.changed) continue;
    GPage* page = pw.page;
    PageBmpDrop(page);
    ResetPageBlocks(page);
    for (size_t k = 0; k < pw.paras.size(); ++k) {
      const Para& para = paras[pw.paras[k]];
      // The first paragraph goes into the title block and all the others into the body. For three
      // paragraphs j is 0, 1, 1 and bodyIndex 0, 0, 1.
      const int j = k == 0 ? 0 : 1;
      const size_t bodyIndex = k == 0 ? 0 : k - 1;
      // An empty title or a single empty body leaves the prompt standing. From the second body
      // paragraph on even an empty one is written, because its paragraph break has to reach the
      // page.
      const bool creates = para.chars > 0 || (j && bodyIndex);
      OogsObject* o = OtlFindTextBlock(page, j);
      bool created = false;
      if (o == nullptr && creates) {
        o = CreateTextBlock(pres, page, j);
        if (o == nullptr) {
          failed = true;
          break;
        }
        created = true;
      }
      if (o == nullptr) continue;
      TeBlock* b = TextObjBlock(o);
      // The prompt text must go before the first insertion, or the new text would be added behind
      // it.
      if (creates && ObjPropHas(o, PROP_PROMPT)) {
        ObjPropRemove(o, PROP_PROMPT);
        TeBlockClear(b);
      }
      TeBlockMoveSelection(b, 7, 1, 1);
      if (j && bodyIndex) TeBlockInsertText(b, 2, "<=", 2);
      if (para.chars > 0) {
        const std::string& t = texts[w][k];
        TeBlockMoveSelection(b, 7, 1, 1);
        TeBlockInsertText(b, 0, t.data(), static_cast<uint32_t>(t.size()));
      }
      Touch(o);
      if (page->textCount > j) {
        // The hook below receives a page and a number but no object, so the object is made the
        // sole selection before the call.
        DrawWndDeselectAll(page->context);
        OogsSelect(o);
        OtlPages().takeTextBlock(page, static_cast<int16_t>(j + 1));
      } else if (created) {
        // A block the layout has no place for is marked 101 or 102, apart from the 1 and 2 by
        // which OtlFindTextBlock knows the layout's own blocks.
        ObjPropSet(page, o, PROP_TEXT_BLOCK, static_cast<uintptr_t>(j + 101));
      }
      DrawWndDeselectAll(page->context);
    }
  }
  if (failed) {
    BusyEnd();
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  // The outline's pages first, in outline order; pages no title took follow.
  for (size_t w = work.size(); w-- > 0;) {
    GPage* page = work[w].page;
    // Going backwards and inserting at place 1 gives the outline's order: C, then B, then A ends
    // as A, B, C. The page leaves the list before its name is checked, so it cannot clash with
    // itself.
    if (page->list) GPageListUnlink(page);
    OtlPages().makeUniqueName(pres, pres->pages, page);
    GPageListInsert(pres->pages, 1, page);
  }
  bool currentDeleted = false;
  for (const OtlPageEntry& e : table)
    if (e.deleted && e.page == pres->currentPage) currentDeleted = true;
  // The current page changes before any removal, so the view does not stand on a page that is
  // being deleted. Page 1 is by now the page of the first title.
  if (currentDeleted) OtlPages().setCurrent(pres, GPageListNth(pres->pages, 1));
  for (OtlPageEntry& e : table)
    if (e.deleted && e.page) {
      OtlPages().removeFromList(pres, e.page);
      e.page = nullptr;
    }
  if (pres->currentPage == nullptr) OtlPages().setCurrent(pres, GPageListNth(pres->pages, 1));
  for (OtlPageEntry& e : table) e.changed = 0;
  BusyEnd();
  return 1;
}

// Indentation sets the level and each line becomes a paragraph: "Plans", a line end, a tab and
// "Goals" give "<P00000>Plans<=<>Goals". With a block the text goes in by pieces; without one the
// whole markup goes to "out". "converted" tells whether any line was found.
int OtlPlainToOutline(int* converted, const char* plain, size_t length, TeBlock* block, std::string* out) {
  if (converted) *converted = 0;
  if (plain == nullptr) return 0;
  std::string buffer;
  bool firstLine = true;
  try {
    size_t i = 0;
    while (i < length && plain[i] != '\0') {
      int depth = 0;
      while (i < length && (plain[i] == '\t' || plain[i] == ' ')) {
        // Each tab or space counts as one level, up to three. A line indented by eight spaces is
        // therefore at level 3, like one indented by three tabs.
        if (depth < 3) ++depth;
        ++i;
      }
      const size_t start = i;
      while (i < length && plain[i] != '\r' && plain[i] != '\n' && plain[i] != '\0') ++i;
      const size_t end = i;
      while (i < length && (plain[i] == '\r' || plain[i] == '\n')) ++i;
      // Lines that are empty or hold nothing but indentation make no paragraph.
      if (end == start) continue;
      static const char* const kStyles[4] = {"P00000", "", "Level2", "Level3"};
      buffer += firstLine ? "" : "<=";
      buffer += "<";
      buffer += kStyles[depth];
      buffer += ">";
      firstLine = false;
      // A conversion that fails is handled as lack of memory, so both kinds of failure end in the
      // one handler below.
      if (!TxtPlainToMarkup(buffer, std::string_view(plain + start, end - start), 1)) throw std::bad_alloc();
      if (converted) *converted = 1;
      if (block && buffer.size() > kFlushAt) {
        // Insert in pieces; the caret moves on after each.
        TeBlockInsertText(block, 0, buffer.data(), static_cast<uint32_t>(buffer.size()));
        buffer.clear();
      }
    }
  } catch (const std::bad_alloc&) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  if (block) {
    if (!buffer.empty()) TeBlockInsertText(block, 0, buffer.data(), static_cast<uint32_t>(buffer.size()));
  } else if (out) {
    *out = std::move(buffer);
  }
  return 1;
}

int16_t OtlImportTextFile(PresInst* pres, IOFile* file) {
  TeBlock* block = OtlGetText(pres);
  if (block == nullptr || file == nullptr) return 0;
  uint32_t size = 0;
  if (IOGetSize(file, &size) != 0) return 0;
  // Checked before the buffer is made, so a huge file costs no memory.
  if (size > kImportLimit) {
    char limit[16];
    std::snprintf(limit, sizeof limit, "%u", kImportLimit);
    ErrPush1(ERR_ERROR, ERR_IMPORT_TOO_LARGE, limit);
    return 0;
  }
  std::string text;
  try {
    text.assign(size, '\0');
  } catch (const std::bad_alloc&) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  uint32_t at = 0;
  if (IOSeek(file, 0, 0, &at) != 0) return 0;
  for (uint32_t done = 0; done < size;) {
    // IORead counts in 16 bits, so a larger file is read in pieces of at most 0xF000 bytes.
    const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(size - done, 0xF000));
    uint16_t got = 0;
    if (IORead(file, text.data() + done, want, &got) != 0) return 0;
    // The file ended before its stated size. The text is cut to what was read, so the filler zeros
    // do not count as content.
    if (got == 0) {
      text.resize(done);
      break;
    }
    done += got;
  }
  // NUL bytes are no text: they are dropped rather than ending the import.
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  TeBlockShowCaret(block, 0);
  TeBlockDisplayOff(block);
  int converted = 0;
  const int ok = OtlPlainToOutline(&converted, text.data(), text.size(), block, nullptr);
  TeBlockDisplayOn(block);
  if (ok && converted) OtlTextChanged(pres);
  // A file with no usable line gives 0 and does not mark the outline as changed.
  return ok && converted ? 1 : 0;
}
