// mktemplates SCRIPT OUTDIR: draws the templates that come with the program (the default
// presentation, Looksheet sets, symbol library) from the script's lines with the program's own
// objects, and writes each file in the program's format into OUTDIR. It runs the program
// without a display, so what it writes is what a user drawing the same would save.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/drwfile.h"
#include "graphics/oogs.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "graphics/pbc.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagecmd.h"
#include "pres/pres.h"
#include "pres/presfile.h"
#include "win/entry.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

// One script line that holds at least one word. The number counts from 1 over all lines, blank and
// comment lines included, so that messages point at the right place in the script.
struct Line {
  int number = 0;
  std::vector<std::string> words;  // quotes taken off
};

// One output file and the lines between its "file" line and the next. The lines are kept as words
// only; Draw checks their verbs and numbers later.
struct TemplateFile {
  std::string name;
  int kind = 0;
  std::vector<Line> lines;
};

// Cuts a line into words at spaces and tabs, and fails only on an unclosed quote. A quote counts
// only at the start of a word, has no escapes, and may hold nothing, which gives an empty word.
bool Split(const std::string& text, std::vector<std::string>& out) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // "#" starts a comment only where a word would begin: a#b stays one word, and a quoted "#1" is
    // kept.
    if (i >= text.size() || text[i] == '#') break;
    std::string word;
    if (text[i] == '"') {
      const size_t end = text.find('"', i + 1);
      if (end == std::string::npos) return false;
      word = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') word += text[i++];
    }
    out.push_back(word);
  }
  return true;
}

// 0 means an unknown kind. ReadScript refuses it, so each stored TemplateFile has a kind that was
// recognised here.
int KindOf(const std::string& word) {
  if (word == "presentation") return DRW_KIND_PRE;
  if (word == "looksheets") return DRW_KIND_MAS;
  if (word == "symbols") return DRW_KIND_SYM;
  return 0;
}

// Reads the whole script and stops at the first error. Blank lines are dropped here, which is why
// Draw may use words[0] without a check.
bool ReadScript(const char* path, std::vector<TemplateFile>& files, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = std::string("cannot read ") + path;
    return false;
  }
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    Line line;
    line.number = number;
    if (!Split(text, line.words)) {
      error = "line " + std::to_string(number) + ": a quote is not closed";
      return false;
    }
    if (line.words.empty()) continue;
    if (line.words[0] == "file") {
      if (line.words.size() != 3 || KindOf(line.words[2]) == 0) {
        error = "line " + std::to_string(number) + ": file NAME presentation|looksheets|symbols";
        return false;
      }
      files.push_back(TemplateFile{line.words[1], KindOf(line.words[2]), {}});
    } else if (files.empty()) {
      error = "line " + std::to_string(number) + ": no file started";
      return false;
    } else {
      files.back().lines.push_back(line);
    }
  }
  return true;
}

// Looked up anew at each call, because every file is drawn into a presentation of its own and the
// active window changes between them.
PresInst* Pres() { return PresFromWindow(Frame().activePres); }

// Starts from the view's default style and replaces just the edge and area colours, so the other
// settings follow the program's defaults.
RectStyle Style(PresInst* p, uint16_t edge, uint16_t area) {
  RectStyle s{};
  OogsDefaultStyle(p->view, &s);
  s.line.color = edge;
  s.fill.foreground = area;
  return s;
}

// Numbers from words [from, end): false when one is no number.
bool Numbers(const Line& line, size_t from, std::vector<long>& out) {
  for (size_t i = from; i < line.words.size(); ++i) {
    char* end = nullptr;
    const long v = std::strtol(line.words[i].c_str(), &end, 10);
    // Refuses empty words, trailing characters and anything outside 16 bits, so the casts to
    // int16_t in Box and for points lose nothing. Numbers read before the bad word stay in out.
    if (end == line.words[i].c_str() || *end != 0 || v < -32768 || v > 32767) return false;
    out.push_back(v);
  }
  return true;
}

RECT Box(long l, long t, long r, long b) {
  return RECT{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b)};
}

// Texts and blocks show their words alone: no edge, a hollow area. The area colour is
// the white a text is edited on, as for a text drawn with the text tool.
OogsObject* MakeText(GPage* page, const RECT& box, const std::string& text) {
  RectStyle style = Style(page->pres, 2, 1);
  style.line.style = PBC_PEN_NONE;
  style.fill.style = PBC_BRUSH_HOLLOW;
  OogsObject* o = TextObjCreateStyled(page->context, &box, &style);
  if (o && !text.empty()) TextObjAppendLevelText(o, text.c_str(), static_cast<uint32_t>(text.size()), 1);
  return o;
}

// Draws one file's lines into the active presentation; an error names the line.
bool Draw(const TemplateFile& tpl, std::string& error) {
  PresInst* p = Pres();
  if (p == nullptr) {
    error = "no presentation";
    return false;
  }
  // The page that drawing lines go to; null until the first "looksheet" or "page" line.
  GPage* page = nullptr;
  int looksheets = 0, pages = 0;
  auto fail = [&](const Line& l, const char* what) {
    error = tpl.name + ", line " + std::to_string(l.number) + ": " + what;
    return false;
  };
  for (const Line& l : tpl.lines) {
    const std::string& verb = l.words[0];
    if (verb == "looksheet" || verb == "page") {
      if (l.words.size() < 2) return fail(l, "a name is needed");
      const bool master = verb == "looksheet";
      GPageList* list = master ? p->masters : p->pages;
      int& count = master ? looksheets : pages;
      ++count;
      // The first page or Looksheet takes over the entry already in its list. Later ones are
      // created and inserted at position count, which keeps the list in script order.
      if (count == 1) {
        page = GPageListNth(list, 1);
      } else {
        page = GPageCreate(p, l.words[1].c_str());
        if (page == nullptr || !GPageListInsert(list, count, page)) return fail(l, "no room for the page");
      }
      // Names the reused first page too; a name too long for the field is cut.
      std::snprintf(page->name, sizeof page->name, "%s", l.words[1].c_str());
      if (!master) {
        std::vector<long> n;
        // The Looksheet number counts those read so far, so a Looksheet must come before the pages
        // that use it. After two "looksheet" lines, "page Intro 2" passes and "page Intro 3"
        // fails. Without a number the page gets 0.
        if (!Numbers(l, 2, n) || n.size() > 1 || (n.size() == 1 && (n[0] < 0 || n[0] > looksheets)))
          return fail(l, "page NAME [LOOKSHEET]");
        PageAssignMasterNumber(p, page, n.empty() ? 0 : static_cast<int>(n[0]));
      } else {
        PageAssignMasterNumber(p, page, 0);
      }
      continue;
    }
    if (page == nullptr) return fail(l, "no page or Looksheet started");
    std::vector<long> n;
    const bool words = verb == "text" || verb == "graphic" || verb == "label";
    // Numbers runs for every verb, since the branches below use n. Its failure is ignored for the
    // three text verbs, whose last word is free text and whose box is parsed again below.
    if (!Numbers(l, 1, n) && !words) return fail(l, "numbers expected");
    if (verb == "background") {
      if (n.size() != 3) return fail(l, "background C1 C2 PATTERN");
      PageSetBackground(page, static_cast<uint32_t>(n[0]), static_cast<uint32_t>(n[1]), static_cast<uint32_t>(n[2]));
    } else if (verb == "rect" || verb == "ellipse") {
      if (n.size() != 6) return fail(l, "L T R B EDGE AREA");
      const RECT box = Box(n[0], n[1], n[2], n[3]);
      const RectStyle s = Style(p, static_cast<uint16_t>(n[4]), static_cast<uint16_t>(n[5]));
      if ((verb == "rect" ? RectCreate(page->context, &box, &s) : EllipseCreate(page->context, &box, &s)) == nullptr)
        return fail(l, "the object could not be made");
    } else if (verb == "line" || verb == "polygon") {
      const bool polygon = verb == "polygon";
      // Leading colours: edge and area for a polygon, edge alone for a line. "polygon 2 1 0 0 10 0
      // 10 10" has 8 numbers, 2 of them colours, which leaves 3 points. At least two points are
      // required, so points[1] below exists.
      const size_t head = polygon ? 2 : 1;
      if (n.size() < head + 4 || (n.size() - head) % 2 != 0) return fail(l, "colours, then two points or more");
      const RectStyle s = Style(p, static_cast<uint16_t>(n[0]), static_cast<uint16_t>(polygon ? n[1] : 0));
      std::vector<POINT> points;
      for (size_t i = head; i + 1 < n.size(); i += 2) points.push_back(POINT{static_cast<int16_t>(n[i]), static_cast<int16_t>(n[i + 1])});
      // The first point is passed apart from the rest, so the count is one less than the number of
      // points.
      if (PolyCreate(page->context, polygon ? POLY_KIND_POLYGON : POLY_KIND_LINE, &points[0],
                     static_cast<uint16_t>(points.size() - 1), &points[1], &s.fill, &s.line) == nullptr)
        return fail(l, "the object could not be made");
    } else if (words) {
      std::vector<long> box;
      // The size is tested first because begin() + 5 needs that many words. Only the verb and the
      // four box numbers go to Numbers, so the text may be anything.
      if (l.words.size() != 6 || !Numbers(Line{l.number, {l.words.begin(), l.words.begin() + 5}}, 1, box))
        return fail(l, "L T R B \"TEXT\"");
      const RECT r = Box(box[0], box[1], box[2], box[3]);
      OogsObject* o = MakeText(page, r, l.words[5]);
      if (o == nullptr) return fail(l, "the text could not be made");
      // A "label" stays a plain text object and may stand on any page. "text" and "graphic" mark
      // the object as a block, which is accepted only while the current page is in the Looksheet
      // list.
      if (verb != "label") {
        if (looksheets == 0 || page->list != p->masters) return fail(l, "blocks belong to Looksheets");
        ObjPropSet(page, o, verb == "text" ? PROP_MASTER_TEXT : PROP_GRAPHIC_PLACE, 0);
      }
    } else {
      return fail(l, "unknown line");
    }
  }
  // Pages take their Looksheets' blocks (the prompts) as the program shows them.
  PageResolveMasters(p, 1, 1);
  return true;
}

// Joins folder and name into a drive path: "/tmp/out" and "a.pre" give "C:\tmp\out\a.pre". The
// folder must start with "/", which main checks, or the result would lack the backslash after the
// drive.
std::string DosPath(const std::string& folder, const std::string& name) {
  std::string path = "C:" + folder + "/" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace

// Reads the script before starting the program, then queues the work as idle steps and lets
// WinMain run them. Returns 2 for wrong arguments, 1 for a bad script or any failed file, 0 when
// all were written.
int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] != '/') {
    std::fprintf(stderr, "usage: mktemplates SCRIPT /ABSOLUTE/OUTDIR\n");
    return 2;
  }
  std::vector<TemplateFile> files;
  std::string error;
  if (!ReadScript(argv[1], files, error)) {
    std::fprintf(stderr, "mktemplates: %s\n", error.c_str());
    return 1;
  }
  const std::string out = argv[2];
  int failed = 0;
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  std::vector<std::function<void()>> steps;
  // Two steps per file: the first creates a presentation, the second draws into the active one and
  // saves it, so their order matters. The steps hold references to files, failed and out, which
  // must stay alive and unmoved until WinMain returns.
  for (const TemplateFile& tpl : files) {
    steps.push_back([] { SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0); });
    steps.push_back([&failed, &tpl, &out] {
      std::string why;
      if (!Draw(tpl, why)) {
        std::fprintf(stderr, "mktemplates: %s\n", why.c_str());
        // A file that fails to draw is not written, but the steps of the following files still
        // run.
        ++failed;
        return;
      }
      const std::string path = DosPath(out, tpl.name);
      // Only a result of 1 counts as written.
      if (DrwWriteNamedFile(Pres(), path.c_str(), DrwSaveFlags(tpl.kind)) != 1) {
        std::fprintf(stderr, "mktemplates: %s could not be written\n", path.c_str());
        ++failed;
        return;
      }
    });
  }
  // The steps must be handed over before WinMain, which does not return until the program's run is
  // over; failed is read only after that.
  plat::test::SetIdleScript(std::move(steps));
  std::string line;
  WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  if (failed == 0) std::printf("mktemplates: %zu files written to %s\n", files.size(), out.c_str());
  return failed == 0 ? 0 : 1;
}
