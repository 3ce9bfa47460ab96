// Random editing of a block against the text's own invariants: every list stays
// whole, the selections stay inside the text, and the tagged form reads back as it
// was written. With layout steps the block is also laid out, narrowed and widened,
// indented, turned, clicked and dragged, as a person editing a text object does.
#pragma once

#include <random>
#include <string>

#include "tests/text/te_fixture.h"

// Drives a fixture's block through a repeatable series of random user actions and checks the text
// after each one. A random number picks the action by ranges, and the layout option opens further
// ranges for width, indents, rotation and the mouse. After each step the text's structure and both
// ends of the current and saved selections are checked. On step 0 and each fiftieth step after it,
// the tagged text is read into a second block and must be written out the same.
struct RandomEditOptions {
  uint32_t start = 19;
  bool layout = false;  // width, indents, rotation, clicks and drags among the steps
};

// All choices come from one generator, and unit and dir are drawn even in steps that do not use
// them. Adding, removing or reordering a draw therefore changes all later steps for the same start
// value. block is a reference to the fixture's pointer, so both name the same block throughout.
inline void RandomEdits(TextFixture* f, int steps, RandomEditOptions options = {}) {
  TeBlock*& block = f->block;
  TeStyle* head = TeStyleCreate(block, "Head", nullptr);
  auto tagged = [](TeBlock* b) {
    std::string s(TeBlockTextSize(b), '\0');
    TeBlockGetText(b, s.data());
    return s;
  };
  std::mt19937 rng(options.start);
  // The layout actions lie at 100 and above, where a draw modulo 100 cannot reach.
  const uint32_t kinds = options.layout ? 112 : 100;
  for (int step = 0; step < steps; ++step) {
    uint32_t r = rng() % kinds;
    auto unit = static_cast<uint16_t>(rng() % 8);
    auto dir = static_cast<uint16_t>(rng() % 2);
    if (r < 40) {
      // "<" also opens a tag in the tagged form, so typing it tests how a literal one is written
      // and read back.
      TeBlockTypeChar(block, static_cast<uint8_t>("ab c.<?!"[rng() % 8]));
    } else if (r < 45) {
      TeBlockInsertBreak(block, static_cast<uint16_t>(1 + rng() % 3));
    } else if (r < 55) {
      // Unit 7 is the whole text; using 0 instead makes such a step delete a character rather than
      // empty the block.
      TeBlockDeleteUnit(block, unit == 7 ? 0 : unit, dir);
    } else if (r < 75) {
      TeBlockMoveSelection(block, unit, dir, static_cast<uint16_t>(rng() % 2));
    } else if (r < 80) {
      TeBlockSelectUnit(block, unit, static_cast<uint16_t>(rng() % 5), static_cast<uint16_t>(rng() % 4));
    } else if (r < 84) {
      TeBlockApplyStyle(block, rng() % 2 ? head : &block->text->defaultStyle, unit);
    } else if (r < 88) {
      // The remainder binds before the product, so layout runs use 40 to 140 in steps of 20 and
      // the others 100, 120 or 140.
      auto size = static_cast<uint16_t>(options.layout ? 40 + rng() % 6 * 20 : 100 + rng() % 3 * 20);
      TeAttrSet set{};
      set.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
      TeBlockApplyAttributes(block, static_cast<uint16_t>(rng() % 2 ? 0 : 3), &set);
    } else if (r < 91) {
      if (options.layout && rng() % 2)
        TeBlockInsertText(block, 0, "x<+fe=1>y<=z<|w<-v", 18);
      else
        TeBlockInsertText(block, 0, "x<+fe=1>y<=z", 12);
    } else if (r < 93) {
      TeBlockSaveSelection(block);
    } else if (r < 95) {
      TeBlockRestoreSelection(block);
    } else if (r < 96) {
      TeBlockSwapSelection(block);
    } else if (r < 97) {
      TeBlockSetOvertype(block, static_cast<uint16_t>(rng() % 2));
    } else if (r < 98 && step % 7 == 0) {
      // Reached when r is 97 on a step divisible by 7. On other steps 97 falls through to
      // selecting whole units, so the text is seldom cleared and has time to grow.
      TeBlockClear(block);
    } else if (r < 100) {
      TeBlockSelectWholeUnits(block, unit, dir);
    } else if (r < 102) {
      // About one width in five is 0, no format width; the rest run from 20 to 419.
      TeBlockSetWidth(block, static_cast<uint16_t>(rng() % 5 == 0 ? 0 : 20 + rng() % 400));
    } else if (r < 105) {
      static const uint16_t kIndents[] = {TE_FIRSTINDENT, TE_PARAINDENT, TE_PARARINDENT};
      auto indent = static_cast<int32_t>(rng() % 200);
      TeAttrSet set{};
      set.entries[kIndents[rng() % 3]] = {&indent, TE_STATE_SET};
      TeBlockApplyAttributes(block, static_cast<uint16_t>(rng() % 2 ? 0 : 3), &set);
    } else if (r < 106) {
      static const int16_t kAngles[] = {0, 900, 1800, 2700, 450, 3150};
      TeBlockSetRotation(block, kAngles[rng() % 6]);
    } else {
      // A click or a drag somewhere on or near the frame.
      TeRect frame{};
      TeBlockGetBounds(block, &frame);
      // Sorts the two edges first, since either may be the larger, then adds 20 on both sides:
      // edges 0 and 100 give -20 to 120. Some points thus miss the frame.
      auto around = [&](int16_t a, int16_t b) {
        const int lo = std::min(a, b) - 20, hi = std::max(a, b) + 20;
        return static_cast<int16_t>(lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)));
      };
      const TePoint at{around(frame.left, frame.right), around(frame.bottom, frame.top)};
      if (r < 110) TeBlockClickAt(block, static_cast<uint16_t>(rng() % 4), &at, static_cast<uint16_t>(rng() % 2));
      else TeBlockDragTo(block, static_cast<uint16_t>(rng() % 4), &at);
    }
    f->In([&] {
      TeText* t = block->text;
      ASSERT_NO_FATAL_FAILURE(TextFixture::Check(t)) << "start " << options.start << " step " << step;
      int32_t final = TextFixture::Abs(t, TeTextFinalPosition(t));
      for (TeSelection* s = block->selection; s != nullptr; s = s->saved) {
        ASSERT_LE(TextFixture::Abs(t, s->active.pos), final) << "start " << options.start << " step " << step;
        ASSERT_LE(TextFixture::Abs(t, s->anchor.pos), final) << "start " << options.start << " step " << step;
      }
    });
    if (step % 50 != 0) continue;
    std::string written = tagged(block);
    TeBlock* copy = TeBlockCreate(f->story, written.data(), static_cast<uint32_t>(written.size()), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(tagged(copy), written) << "start " << options.start << " step " << step;
    TeBlockDestroy(copy);
  }
}
