// Metafiles another office suite wrote from SVG drawings (kept with their SVGs in
// data/): played here, every shape shows the colour its SVG gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/gdi_test_util.h"

namespace {

std::string Data(const std::string& name) {
  const char* dir = std::getenv("TAV_TEST_DATA");
  return std::string(dir ? dir : "tests/platform/data") + "/" + name;
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A point of the drawing (SVG user units) and the colour the SVG paints there.
struct Probe {
  double x, y;
  uint32_t colour;  // 0x00RRGGBB
  std::string what;
};

double Attr(const std::string& element, const char* name) {
  std::smatch m;
  std::regex re(std::string("\\b") + name + "=\"(-?[0-9.]+)\"");
  return std::regex_search(element, m, re) ? std::stod(m[1]) : 0;
}

uint32_t Colour(const std::string& element, const char* name) {
  std::smatch m;
  std::regex re(std::string("\\b") + name + "=\"#([0-9a-fA-F]{6})\"");
  return std::regex_search(element, m, re) ? static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)) : 0xFFFFFFFF;
}

struct Box {
  double x0, y0, x1, y1;
  bool Holds(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Where an element can paint: its box widened by its stroke.
Box Bounds(const std::string& e, const std::string& kind) {
  const double s = Attr(e, "stroke-width");
  Box b{};
  if (kind == "rect") {
    b = {Attr(e, "x"), Attr(e, "y"), Attr(e, "x") + Attr(e, "width"), Attr(e, "y") + Attr(e, "height")};
  } else if (kind == "ellipse") {
    b = {Attr(e, "cx") - Attr(e, "rx"), Attr(e, "cy") - Attr(e, "ry"), Attr(e, "cx") + Attr(e, "rx"),
         Attr(e, "cy") + Attr(e, "ry")};
  } else if (kind == "line") {
    b = {std::min(Attr(e, "x1"), Attr(e, "x2")), std::min(Attr(e, "y1"), Attr(e, "y2")),
         std::max(Attr(e, "x1"), Attr(e, "x2")), std::max(Attr(e, "y1"), Attr(e, "y2"))};
  } else {  // polygon, polyline: points="x,y x,y ..."
    std::smatch m;
    std::regex_search(e, m, std::regex("points=\"([^\"]*)\""));
    std::stringstream pts(m[1]);
    double x, y;
    char comma;
    b = {1e9, 1e9, -1e9, -1e9};
    while (pts >> x >> comma >> y)
      b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
  }
  return {b.x0 - s, b.y0 - s, b.x1 + s, b.y1 + s};
}

// The fill inside each rectangle and ellipse and the stroke at the middle of each line,
// each at a point (the centre, else a quarter point) that nothing drawn later covers.
std::vector<Probe> Probes(const std::string& svg) {
  struct Element {
    std::string text, kind;
    Box box;
  };
  std::vector<Element> all;
  std::regex element("<(rect|ellipse|line|polygon|polyline)\\b[^>]*>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it)
    all.push_back({it->str(), (*it)[1], Bounds(it->str(), (*it)[1])});
  std::vector<Probe> out;
  for (size_t i = 0; i < all.size(); ++i) {
    const Element& e = all[i];
    std::vector<std::pair<double, double>> points;
    uint32_t colour;
    if (e.kind == "line") {
      points = {{(Attr(e.text, "x1") + Attr(e.text, "x2")) / 2, (Attr(e.text, "y1") + Attr(e.text, "y2")) / 2}};
      colour = Colour(e.text, "stroke");
    } else if (e.kind == "rect" || e.kind == "ellipse") {
      const Box& b = e.box;
      const double s = Attr(e.text, "stroke-width"), cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
      const double qx = (b.x1 - b.x0 - 2 * s) / (e.kind == "rect" ? 3 : 5), qy = (b.y1 - b.y0 - 2 * s) / (e.kind == "rect" ? 3 : 5);
      points = {{cx, cy}, {cx - qx, cy - qy}, {cx + qx, cy - qy}, {cx - qx, cy + qy}, {cx + qx, cy + qy}};
      colour = Colour(e.text, "fill");
    } else {
      continue;
    }
    for (const auto& [x, y] : points) {
      bool covered = false;
      for (size_t j = i + 1; j < all.size(); ++j)
        covered = covered || all[j].box.Holds(x, y);
      if (!covered) {
        out.push_back({x, y, colour, e.text});
        break;
      }
    }
  }
  return out;
}

TEST(MetafileOtherPrograms, ShapesPlayInTheColoursOfTheirDrawing) {
  for (const char* name : {"office_shapes", "office_overlap"}) {
    const std::string svg = ReadText(Data(std::string(name) + ".svg"));
    ASSERT_FALSE(svg.empty()) << name;
    const int w = static_cast<int>(Attr(svg.substr(0, svg.find('>')), "width"));
    const int h = static_cast<int>(Attr(svg.substr(0, svg.find('>')), "height"));
    const std::string wmf = Data(std::string(name) + ".wmf");
    HMETAFILE mf = GetMetaFile(wmf.c_str());
    ASSERT_NE(mf, 0) << name;
    // The placeable header gives the picture's size; it is the drawing's page with an
    // equal margin cut on every side. The metafile sets its window to the picture, the
    // viewport places it on the page at 96 pixels to the inch.
    const std::string head = ReadText(wmf).substr(0, 22);
    ASSERT_EQ(head.size(), 22u);
    auto word = [&](size_t at) { return static_cast<int16_t>(static_cast<uint8_t>(head[at]) | (head[at + 1] << 8)); };
    const double inch = static_cast<uint16_t>(word(14));
    const double pw = (word(10) - word(6)) * 96.0 / inch, ph = (word(12) - word(8)) * 96.0 / inch;
    MemDC m(w, h);
    SetMapMode(m.dc, MM_ANISOTROPIC);
    SetViewportOrg(m.dc, static_cast<int>(std::lround((w - pw) / 2)), static_cast<int>(std::lround((h - ph) / 2)));
    SetViewportExt(m.dc, static_cast<int>(std::lround(pw)), static_cast<int>(std::lround(ph)));
    EXPECT_TRUE(PlayMetaFile(m.dc, mf)) << name;
    const std::vector<uint32_t> px = m.Pixels();
    const std::vector<Probe> probes = Probes(svg);
    EXPECT_GE(probes.size(), 3u) << name;
    for (const Probe& p : probes) {
      const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
      ASSERT_TRUE(x >= 0 && y >= 0 && x < w && y < h) << p.what;
      EXPECT_EQ(px[static_cast<size_t>(y) * w + x], p.colour) << name << ": " << p.what << " at " << x << "," << y;
    }
    DeleteMetaFile(mf);
  }
}

}  // namespace
