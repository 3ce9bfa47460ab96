// Random editing through the block operations, as keys and menus give them: after
// every step each list of the text is whole, every selection lies in the text, and
// the tagged text read back into a fresh block writes the same again.
#pragma once

#include <random>
#include <string>

#include "tests/text/te_fixture.h"

inline void RandomEdits(TextFixture* f, int steps) {
  TeBlock*& block = f->block;
  TeStyle* head = TeStyleCreate(block, "Head", nullptr);
  auto tagged = [](TeBlock* b) {
    std::string s(TeBlockTextSize(b), '\0');
    TeBlockGetText(b, s.data());
    return s;
  };
  std::mt19937 rng(19);
  for (int step = 0; step < steps; ++step) {
    uint32_t r = rng() % 100;
    auto unit = static_cast<uint16_t>(rng() % 8);
    auto dir = static_cast<uint16_t>(rng() % 2);
    if (r < 40) {
      TeBlockTypeChar(block, static_cast<uint8_t>("ab c.<?!"[rng() % 8]));
    } else if (r < 45) {
      TeBlockInsertBreak(block, static_cast<uint16_t>(1 + rng() % 3));
    } else if (r < 55) {
      TeBlockDeleteUnit(block, unit == 7 ? 0 : unit, dir);
    } else if (r < 75) {
      TeBlockMoveSelection(block, unit, dir, static_cast<uint16_t>(rng() % 2));
    } else if (r < 80) {
      TeBlockSelectUnit(block, unit, static_cast<uint16_t>(rng() % 5), static_cast<uint16_t>(rng() % 4));
    } else if (r < 84) {
      TeBlockApplyStyle(block, rng() % 2 ? head : &block->text->defaultStyle, unit);
    } else if (r < 88) {
      auto size = static_cast<uint16_t>(100 + rng() % 3 * 20);
      TeAttrSet set{};
      set.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
      TeBlockApplyAttributes(block, static_cast<uint16_t>(rng() % 2 ? 0 : 3), &set);
    } else if (r < 91) {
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
      TeBlockClear(block);
    } else {
      TeBlockSelectWholeUnits(block, unit, dir);
    }
    f->In([&] {
      TeText* t = block->text;
      ASSERT_NO_FATAL_FAILURE(TextFixture::Check(t)) << "step " << step;
      int32_t final = TextFixture::Abs(t, TeTextFinalPosition(t));
      for (TeSelection* s = block->selection; s != nullptr; s = s->saved) {
        ASSERT_LE(TextFixture::Abs(t, s->active.pos), final) << "step " << step;
        ASSERT_LE(TextFixture::Abs(t, s->anchor.pos), final) << "step " << step;
      }
    });
    if (step % 50 != 0) continue;
    std::string written = tagged(block);
    TeBlock* copy = TeBlockCreate(f->story, written.data(), static_cast<uint32_t>(written.size()), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(tagged(copy), written) << "step " << step;
    TeBlockDestroy(copy);
  }
}
