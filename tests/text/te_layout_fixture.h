// A text engine with a font context on the headless display: the reference device is
// a memory DC at 96 pixels per inch with one logical unit a pixel, the output device a
// recording DC, and the engine's default face Helvetica, which the platform draws with
// Liberation Sans. Helpers load text, give runs attributes and compose every line.
#pragma once

#include <string>
#include <vector>

#include "graphics/gfxstart.h"
#include "graphics/marker.h"
#include "graphics/pbc.h"
#include "tests/text/te_fixture.h"
#include "text/te_compose.h"
#include "win/test_gdi.h"

struct SegInfo {
  int x, alignOffset, width, naturalGap, targetGap;
};
struct LineInfo {
  int start, end;  // absolute positions
  std::string text;
  std::vector<SegInfo> segments;
  int baseline, leading, indentCarry;
};

class LayoutFixture : public TextFixture {
 public:
  void SetUp() override {
    TextFixture::SetUp();
    GfxStartup();
    screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_EQ(FMInit(0, heap, screen), 1) << "the display has scalable faces";
    reference = CreateCompatibleDC(screen);
    output = plat::test::CreateRecordingDC();
    pbc = PBCCreate(heap, output, nullptr, 0);
    markers = MarkerPortCreate(heap, output, pbc);
    fonts = FMCreateContext(0, pbc, markers, heap, reference, &kIdentity);
    ASSERT_NE(fonts, nullptr);
    FMAttachDC(fonts, output, 0);
    TeDeviceParams dev{heap, 0, fonts, pbc, DT_RASDISPLAY};
    TeEngineSetDevice(engine, &dev);
    SetDefault(TE_FONTSIZE, uint16_t{20});
    Rebuild();
  }
  // A fresh block, so its default style takes the engine's defaults as they are now.
  void Rebuild() {
    TeBlockDestroy(block);
    block = TeBlockCreate(story, nullptr, 0, 77);
    ASSERT_NE(block, nullptr);
  }
  void TearDown() override {
    if (block != nullptr) TeBlockDestroy(block);
    block = nullptr;
    FMDestroyContext(fonts);
    MarkerPortDestroy(markers);
    PBCDestroy(pbc);
    DeleteDC(output);
    DeleteDC(reference);
    DeleteDC(screen);
    FMTerminate();
    TextFixture::TearDown();
  }

  static constexpr XfMapping kIdentity{0, 0, 1, 1, 0, 0, 1, 1};

  template <class V>
  void SetDefault(uint16_t attr, V value) {
    TeAttrSet set{};
    set.entries[attr] = {&value, TE_STATE_SET};
    TeEngineSetDefaultAttributes(engine, &set);
  }
  void SetDefaultString(uint16_t attr, const char* value) {
    TeAttrSet set{};
    set.entries[attr] = {value, TE_STATE_SET};
    TeEngineSetDefaultAttributes(engine, &set);
  }

  // '\n' a paragraph end, '\v' a line break, '\t' a tab.
  void Load(const std::string& s) {
    In([&] {
      for (char c : s) {
        int32_t end = static_cast<int32_t>(Content(text()).size());
        TePosition p = At(end);
        if (c == '\n' || c == '\v' || c == '\t') {
          uint8_t kind = c == '\n' ? TE_PARA_END : c == '\v' ? TE_PARA_LINE : TE_PARA_TAB;
          TeTextInsertParaEnd(p.offset, kind, 0, p.piece);
        } else {
          TeTextInsert(p.offset, &c, 1, 0, p.piece);
        }
      }
    });
  }

  // Applies the set to the characters [from, to).
  void SetRun(int32_t from, int32_t to, const TeAttrSet& set) {
    In([&] {
      TePosition s = At(from), e = At(to);
      TeRangeApplyAttributes(&e, nullptr, &set, &s);
      Check(text());
    });
  }

  // Composes and places every line, then applies deferred alignment as the block's
  // layout driver does; returns the lines.
  std::vector<LineInfo> Compose(uint16_t formatWidth) {
    block->formatWidth = formatWidth;
    std::vector<LineInfo> lines;
    In([&] {
      if (TeTextFirstLine(text()) == nullptr) TeLineCreate(block, nullptr);
      int16_t y = 0;
      int widest = 0;
      bool deferred = false;
      for (TeLine* l = TeTextFirstLine(text()); l != nullptr; l = TeLineNext(&l->segment.element)) {
        TeLineCompose(l);
        deferred |= TeLinePlace(&y, l) != 0;
        TeSegment* last = TeLineLastSegment(l);
        widest = std::max(widest, last->x + last->width - last->alignOffset);
      }
      int width = formatWidth != 0 ? formatWidth : widest;
      if (deferred)
        for (TeLine* l = TeTextFirstLine(text()); l != nullptr; l = TeLineNext(&l->segment.element))
          TeLineAlignDeferred(static_cast<int16_t>(width), 0, l);
      lines = Lines();
    });
    return lines;
  }

  // The lines as they stand (inside a frame).
  std::vector<LineInfo> Lines() {
    std::vector<LineInfo> out;
    std::string all = Content(text());
    for (TeLine* l = TeTextFirstLine(text()); l != nullptr; l = TeLineNext(&l->segment.element)) {
      LineInfo info{};
      info.start = Abs(text(), TePosition{l->segment.element.start->piece, l->segment.element.start->offset});
      TeSegment* last = TeLineLastSegment(l);
      info.end = Abs(text(), TeElementEnd(&last->element));
      info.text = all.substr(static_cast<size_t>(info.start), static_cast<size_t>(info.end - info.start));
      for (TeSegment* s = &l->segment; s != nullptr; s = TeSegmentNext(s))
        info.segments.push_back({s->x, s->alignOffset, s->width, s->naturalGap, s->targetGap});
      info.baseline = l->baseline;
      info.leading = l->leading;
      info.indentCarry = l->indentCarry;
      out.push_back(info);
    }
    return out;
  }

  // The logical width of a string in the current default font.
  int Width(const std::string& s, uint16_t size = 20, const char* face = "Helvetica", uint8_t style = 0) {
    FMSelectFont(fonts, face, size, style, 0);
    FMPoint origin{0, 0};
    FMTextRun run{static_cast<uint16_t>(s.size()), s.data()};
    FMMeasureTextAt(fonts, &run, &origin);
    return FMGetAdvance(fonts);
  }

  // Moves the fonts and the drawing context back to the output DC from a memory DC a
  // test drew on, and frees that DC and its bitmap (old is what the DC held first).
  void ReturnToOutput(HDC dc, HBITMAP bm, HGDIOBJ old) {
    FMReleaseDC(fonts, dc);
    FMAttachDC(fonts, output, 0);
    PBCSetDC(pbc, output, 0);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }

  HDC screen = 0, reference = 0, output = 0;
  PBCContext* pbc = nullptr;
  MarkerPort* markers = nullptr;
  FMContext* fonts = nullptr;
};
