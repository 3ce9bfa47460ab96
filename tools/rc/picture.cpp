// The image file format: a few header lines, then one text row per pixel row.
//
//   # a comment
//   size 32 32
//   hotspot 4 0          (cursors only)
//   ....00000000....     one letter per pixel
//
// Letters: 0-9 and A-F (either case) the 16 standard colours by palette index,
// "." clear (the screen shows through) and "~" inverting (cursors and icons).
#include <cctype>
#include <sstream>

#include "tools/rc/rc.h"

namespace rc {

namespace {

// Reads the text form of an image into a Picture, one palette index or marker per pixel, left to
// right and top row first. ParsePicture walks the lines once: header lines are taken until the
// first pixel row, and ReadInts takes their numbers apart. The first fault is added to the
// caller's error list and ends the parse with false, so the Picture may then be half filled.
bool ReadInts(const std::string& rest, int count, int* out) {
  std::istringstream in(rest);
  for (int i = 0; i < count; ++i)
    if (!(in >> out[i]))
      return false;
  // Anything left after the numbers is a fault, so "32 32 8" is no valid size.
  std::string extra;
  return !(in >> extra);
}

}  // namespace

bool ParsePicture(const std::string& file, const std::string& text, Picture& out, std::vector<Diagnostic>& errors) {
  out = Picture{};
  auto fail = [&](int line, int column, const std::string& message) {
    errors.push_back({file, line, column, message});
    return false;
  };
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool haveSize = false;
  int rows = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    // Skipped lines have already been counted in lineNo, so error positions match the file as an
    // editor shows it.
    if (line.empty() || line[0] == '#')
      continue;
    // Once a pixel row has been read, header words are no longer recognised and such a line is
    // judged as pixels.
    if (!haveSize || rows == 0) {
      if (line.rfind("size", 0) == 0) {
        int v[2];
        if (haveSize)
          return fail(lineNo, 1, "size given twice");
        if (!ReadInts(line.substr(4), 2, v) || v[0] < 1 || v[1] < 1 || v[0] > 1024 || v[1] > 1024)
          return fail(lineNo, 1, "size needs a width and a height of 1 to 1024");
        out.width = v[0];
        out.height = v[1];
        haveSize = true;
        continue;
      }
      if (line.rfind("hotspot", 0) == 0) {
        int v[2];
        if (!ReadInts(line.substr(7), 2, v) || v[0] < 0 || v[1] < 0)
          return fail(lineNo, 1, "hotspot needs two coordinates");
        out.hotX = v[0];
        out.hotY = v[1];
        continue;
      }
    }
    if (!haveSize)
      return fail(lineNo, 1, "the size line must come first");
    if (rows == out.height)
      return fail(lineNo, 1, "more rows than the height " + std::to_string(out.height));
    if (static_cast<int>(line.size()) != out.width)
      return fail(lineNo, static_cast<int>(line.size()) + 1,
                  "row of " + std::to_string(line.size()) + " pixels, the width is " + std::to_string(out.width));
    // The row has exactly width letters here, which keeps pixels at width * rows entries.
    for (size_t i = 0; i < line.size(); ++i) {
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
      if (c >= '0' && c <= '9')
        out.pixels.push_back(c - '0');
      else if (c >= 'A' && c <= 'F')
        out.pixels.push_back(c - 'A' + 10);
      else if (c == '.')
        out.pixels.push_back(Picture::kClear);
      else if (c == '~')
        out.pixels.push_back(Picture::kInvert);
      else
        return fail(lineNo, static_cast<int>(i) + 1, std::string("unknown pixel letter '") + line[i] + "'");
    }
    ++rows;
  }
  if (!haveSize)
    return fail(lineNo, 1, "no size line");
  if (rows != out.height)
    return fail(lineNo, 1, "only " + std::to_string(rows) + " rows, the height is " + std::to_string(out.height));
  // Checked last because a hotspot line may come before the size line. With a width of 32, column
  // 31 is the last one allowed.
  if (out.hotX >= out.width || out.hotY >= out.height)
    return fail(1, 1, "the hot spot lies outside the image");
  return true;
}

}  // namespace rc
