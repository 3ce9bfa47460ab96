// Text storage: the chunked buffer, pieces, insertion, deletion, markers and the
// layout index, with a property test against a plain string model.
#include <random>

#include "tests/text/te_fixture.h"

namespace {

using StorageTest = TextFixture;

void Type(TextFixture* f, int32_t at, const std::string& s) {
  TePosition pos = f->At(at);
  TeTextInsert(pos.offset, s.data(), static_cast<uint16_t>(s.size()), 0, pos.piece);
}

// An empty text already has one piece of length 0 that carries the end-of-text mark. Typing fills
// that piece, and further typing at its end lengthens it, because its characters are the last ones
// in the buffer. In returns 0 when the work finished without an error.
TEST_F(StorageTest, TypingIntoAnEmptyTextUsesTheFirstPiece) {
  ASSERT_EQ(In([&] { Type(this, 0, "abc"); }), 0);
  TeText* t = text();
  EXPECT_EQ(t->appendPiece, &t->first);
  EXPECT_EQ(t->first.offset, 0u);
  EXPECT_EQ(t->first.length, 3);
  EXPECT_EQ(t->first.paraEnd, TE_PARA_END_OF_TEXT);
  EXPECT_EQ(PieceCount(t), 1);
  In([&] { Type(this, 3, "de"); });
  EXPECT_EQ(PieceCount(t), 1) << "typing on at the end extends the same piece";
  EXPECT_EQ(Content(t), "abcde");
  ASSERT_NO_FATAL_FAILURE(Check(t));
}

// Typing inside "abcdef" splits it into abc, XY and def. XY was written to the buffer last, so it
// is the append piece, and "Z" typed at its end lengthens it without a fourth piece.
TEST_F(StorageTest, InsertInTheMiddleMakesThreePieces) {
  In([&] {
    Type(this, 0, "abcdef");
    Type(this, 3, "XY");
  });
  TeText* t = text();
  EXPECT_EQ(Content(t), "abcXYdef");
  EXPECT_EQ(PieceCount(t), 3);
  EXPECT_EQ(t->first.next->length, 2);
  EXPECT_EQ(t->appendPiece, t->first.next) << "the middle piece takes further typing";
  In([&] { Type(this, 5, "Z"); });
  EXPECT_EQ(PieceCount(t), 3);
  EXPECT_EQ(Content(t), "abcXYZdef");
  ASSERT_NO_FATAL_FAILURE(Check(t));
}

TEST_F(StorageTest, InsertAtPieceStartJoinsThePredecessorUnlessTakingFollowing) {
  In([&] {
    Type(this, 0, "abcdef");
    Type(this, 3, "XY");  // pieces: abc | XY | def
  });
  TeText* t = text();
  // The split left "def" as a piece of its own, so offset 0 in it is also the end of "XY". The
  // flag in the fourth argument decides which side the new text joins.
  TePiece* def = t->first.next->next;
  // At offset 0 of "def": the characters join "XY" (the append piece) and its run.
  In([&] { TeTextInsert(0, "1", 1, 0, def); });
  EXPECT_EQ(Content(t), "abcXY1def");
  EXPECT_EQ(PieceCount(t), 3);
  // A piece that starts a run keeps inserted text to itself with the flag set.
  In([&] {
    TePiece* d = t->first.next->next;
    TeRun* run = TeRunCreateFrom(d->run, nullptr, nullptr);
    TeRunStartAt(run, d);
    TeTextInsert(0, "2", 1, 1, d);
  });
  EXPECT_EQ(Content(t), "abcXY12def");
  const TePiece* two = t->first.next->next;
  // "2" follows "1" directly in the buffer, yet it gets its own piece: a piece belongs to one run,
  // and the two characters are in different runs.
  EXPECT_EQ(two->length, 1);
  EXPECT_NE(two->run, t->first.next->run) << "the new text took the following run";
  ASSERT_NO_FATAL_FAILURE(Check(t));
}

TEST_F(StorageTest, DeletingWhatWasJustTypedGivesTheBufferBack) {
  TeText* t = text();
  In([&] { Type(this, 0, "hello world"); });
  // The deleted " world" is the last text in the buffer, so the write position goes back by its 6
  // characters, from 11 to 5.
  uint32_t before = TeCharBufferWritePos(&t->buffer);
  In([&] {
    TePosition s = At(5), e = At(11);
    TeTextDelete(s.offset, e.piece, e.offset, s.piece);
  });
  EXPECT_EQ(Content(t), "hello");
  EXPECT_EQ(TeCharBufferWritePos(&t->buffer), before - 6);
  // A paragraph end gives nothing back.
  In([&] {
    TeTextInsertParaEnd(5, TE_PARA_END, 0, &t->first);
    Type(this, 6, "x");
  });
  EXPECT_EQ(Content(t), "hello\nx");
  // A paragraph end is a mark on a piece and takes no room in the buffer, so deleting it leaves
  // the write position where it was.
  uint32_t mid = TeCharBufferWritePos(&t->buffer);
  In([&] {
    TePosition s = At(5), e = At(6);
    TeTextDelete(s.offset, e.piece, e.offset, s.piece);
  });
  EXPECT_EQ(Content(t), "hellox");
  EXPECT_EQ(TeCharBufferWritePos(&t->buffer), mid);
  ASSERT_NO_FATAL_FAILURE(Check(t));
}

TEST_F(StorageTest, ParagraphEnds) {
  TeText* t = text();
  In([&] {
    // The third argument is 1 where a paragraph already starts, at the beginning of the text or
    // right after a paragraph end, and 0 inside a paragraph, as in the last insertion here.
    TeTextInsertParaEnd(0, TE_PARA_END, 1, &t->first);  // at the very start: an empty paragraph
  });
  EXPECT_EQ(Content(t), "\n");
  In([&] {
    TePosition p = At(1);
    TeTextInsertParaEnd(p.offset, TE_PARA_END, 1, p.piece);  // right after a paragraph end
  });
  EXPECT_EQ(Content(t), "\n\n");
  In([&] {
    Type(this, 2, "abcd");
    TePosition p = At(4);
    TeTextInsertParaEnd(p.offset, TE_PARA_LINE, 0, p.piece);  // in the middle of a piece
  });
  EXPECT_EQ(Content(t), "\n\nab\vcd");
  ASSERT_NO_FATAL_FAILURE(Check(t));
}

TEST_F(StorageTest, DeletingEverythingKeepsTheAttributesOfWhatFollowed) {
  TeText* t = text();
  uint16_t size = 240;
  TeAttrSet set{};
  set.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
  In([&] {
    Type(this, 0, "abcdef");
    TePosition p = At(3);
    // TeRunStartAt takes a piece and no offset, so the text is split before "d" first. The new run
    // with size 240 then covers "def" and the end of the text.
    TePiece* second = TePieceSplit(p.offset, p.piece);
    TeRun* big = TeRunCreateFrom(second->run, nullptr, &set);
    TeRunStartAt(big, second);
    TePosition s = At(0), e = At(6);
    TeTextDelete(s.offset, e.piece, e.offset, s.piece);
  });
  EXPECT_EQ(Content(t), "");
  EXPECT_EQ(t->first.length, 0);
  // Nothing is left but the empty first piece. It must have taken the run in force at the end of
  // the deletion, size 240, and not the run that "abc" had.
  ASSERT_NE(t->first.run->attrs.localValues, nullptr);
  EXPECT_EQ(t->first.run->attrs.localValues->fontSize, 240);
  ASSERT_NO_FATAL_FAILURE(Check(t));
}

TEST_F(StorageTest, BufferChunksTableGrowthUnappendAndReset) {
  TeText* t = text();
  std::string big;
  // The letters repeat after 26, so characters read from the wrong place show up unless they are
  // off by a multiple of 26.
  for (int i = 0; i < 3000; ++i) big += static_cast<char>('a' + i % 26);
  In([&] {
    uint32_t o1 = TeCharBufferAppend(big.data(), 1500, &t->buffer);
    uint32_t o2 = TeCharBufferAppend(big.data() + 1500, 1500, &t->buffer);
    EXPECT_EQ(o1, 0u);
    EXPECT_EQ(o2, 1500u);
  });
  EXPECT_EQ(t->buffer.capacity, 30) << "the table grows by 10 entries";
  std::string back(3000, '\0');
  TeCharBufferRead(back.data(), 0, 3000, &t->buffer);
  EXPECT_EQ(back, big);
  // The amounts add up from the 3000 characters written: 3000 - 8 = 2992, then 2992 - 120 = 2872,
  // and so on to 2443. They vary from a single character to several hundred.
  struct Case {
    uint32_t give;
    uint32_t pos;
  } cases[] = {{8, 2992}, {120, 2872}, {128, 2744}, {300, 2444}, {1, 2443}};
  for (const Case& c : cases) {
    TeCharBufferUnappend(c.give, &t->buffer);
    EXPECT_EQ(TeCharBufferWritePos(&t->buffer), c.pos) << c.give;
  }
  char** chunk0 = &t->buffer.chunks[0];
  char* kept = *chunk0;
  TeCharBufferReset(&t->buffer);
  EXPECT_EQ(TeCharBufferWritePos(&t->buffer), 0u);
  EXPECT_EQ(t->buffer.chunks[0], kept) << "chunks are kept for reuse";
}

// ---- markers ----

TEST_F(StorageTest, MarkersAroundATypedCharacter) {
  TeText* t = text();
  In([&] { Type(this, 0, "abcdef"); });
  const TeMarker* head = t->markers;  // the text's and the block's own markers
  In([&] {
    // A saved range [2, 4): its earlier end stays before what is typed there,
    // its later end moves after it, so both typed characters land inside.
    TeFrameMarker from(At(2)), to(At(4));
    // The range starts as [2, 4). "X" typed at 2 leaves the earlier end at 2 and pushes the later
    // one to 5; "Y" typed at 5 pushes it to 6. Without this flag the earlier end would move past
    // "X" and leave it outside.
    from.get()->staysBefore = 1;
    Type(this, 2, "X");
    Type(this, 5, "Y");
    EXPECT_EQ(Abs(t, from.pos()), 2);
    EXPECT_EQ(Abs(t, to.pos()), 6);
    EXPECT_EQ(Content(t).substr(2, 4), "XcdY");
  });
  // Frame markers join the text's marker list while they live, so an unchanged head shows that
  // their destructors took them out again.
  EXPECT_EQ(t->markers, head) << "frame markers are gone with their frame";
}

TEST_F(StorageTest, MarkerOnAParagraphEndAndDeletions) {
  TeText* t = text();
  In([&] {
    Type(this, 0, "abc");
    TeTextInsertParaEnd(3, TE_PARA_END, 0, &t->first);
    Type(this, 4, "def");
  });
  ASSERT_EQ(Content(t), "abc\ndef");
  In([&] {
    // An offset equal to the piece's length means the paragraph end that closes the piece, so this
    // marker has to follow that length when "Z" is added: from 3 to 4.
    TeFrameMarker onEnd(TePosition{&t->first, 3});  // on the paragraph end
    TeFrameMarker inside(TePosition{&t->first, 1});
    TeTextInsert(3, "Z", 1, 0, &t->first);
    EXPECT_EQ(onEnd.pos().offset, onEnd.pos().piece->length);
    EXPECT_EQ(onEnd.pos().piece->paraEnd, TE_PARA_END) << "stays on the paragraph end";
    EXPECT_EQ(Abs(t, onEnd.pos()), 4);
    // Delete "bcZ" before the paragraph end: both move to the deletion's start.
    TePosition s = At(1), e = At(4);
    // The deletion covers 1 to 4, with "inside" at its start and "onEnd" at its end. The two meet
    // at 1, which is now the paragraph end after "a".
    TeTextDelete(s.offset, e.piece, e.offset, s.piece);
    EXPECT_EQ(Content(t), "a\ndef");
    EXPECT_EQ(Abs(t, inside.pos()), 1);
    EXPECT_EQ(Abs(t, onEnd.pos()), 1);
    EXPECT_EQ(onEnd.pos().piece->paraEnd, TE_PARA_END);
    // Deleting a whole piece moves a marker in it to offset 0 of the next piece.
    s = At(2);
    e = At(5);
    TeFrameMarker inDef(At(3));
    TeTextDelete(s.offset, e.piece, e.offset, s.piece);
    EXPECT_EQ(Content(t), "a\n");
    // Positions 2 to 5 held "def". The marker on "e" at 3 falls back to the start of the deletion,
    // 2.
    EXPECT_EQ(Abs(t, inDef.pos()), 2);
    EXPECT_EQ(inDef.pos().offset, 0);
    ASSERT_NO_FATAL_FAILURE(Check(t));
  });
}

// ---- positions ----

TEST_F(StorageTest, PositionArithmeticStopsAtTheEnds) {
  TeText* t = text();
  In([&] {
    Type(this, 0, "ab");
    TePosition p{&t->first, 0};
    // A move returns 1 if it went the full distance and 0 if it met an end of the text; in that
    // case the position rests on that end and stays usable. In "ab" the final position is 2, so an
    // offset of 50 ends there as well.
    EXPECT_EQ(TePositionAdd(&p, -1), 0);
    EXPECT_EQ(Abs(t, p), 0);
    TePosition f = TeTextFinalPosition(t);
    EXPECT_EQ(TePositionAdd(&f, 1), 0);
    EXPECT_TRUE(TePositionIsFinal(&f));
    TePosition q{&t->first, 0};
    EXPECT_EQ(TePositionAdd(&q, 2), 1);
    EXPECT_TRUE(TePositionIsFinal(&q));
    EXPECT_EQ(TePositionSetOffset(&q, 50), 0);
    EXPECT_TRUE(TePositionIsFinal(&q));
  });
}

TEST_F(StorageTest, ParagraphAndRunNavigation) {
  TeText* t = text();
  In([&] {
    Type(this, 0, "ab");
    TeTextInsertParaEnd(2, TE_PARA_LINE, 0, &t->first);  // ab\v
    TePosition p = At(3);
    TeTextInsert(p.offset, "cd", 2, 0, p.piece);
    p = At(5);
    TeTextInsertParaEnd(p.offset, TE_PARA_END, 0, p.piece);  // ab\vcd\n
    p = At(6);
    TeTextInsert(p.offset, "ef", 2, 0, p.piece);
  });
  ASSERT_EQ(Content(t), "ab\vcd\nef");
  In([&] {
    TePosition p = At(2);  // on the line break
    // The text's positions are a 0, b 1, line break 2, c 3, d 4, paragraph end 5, e 6, f 7 and
    // final 8. A kind given as argument makes the search skip other ends, and 0 accepts the final
    // position too.
    EXPECT_EQ(TePositionNextParaEnd(&p, TE_PARA_END), 1);
    EXPECT_EQ(Abs(t, p), 5) << "passes the line break to the paragraph end";
    EXPECT_EQ(TePositionNextParaEnd(&p, 0), 1);
    EXPECT_TRUE(TePositionIsFinal(&p));
    EXPECT_EQ(TePositionNextParaEnd(&p, 0), 0);
    TePosition s = At(7);
    EXPECT_EQ(TePositionParaStart(&s, TE_PARA_END), 1);
    EXPECT_EQ(Abs(t, s), 6);
    EXPECT_EQ(TePositionParaStart(&s, TE_PARA_END), 1);
    EXPECT_EQ(Abs(t, s), 0) << "from a paragraph start to the previous one";
    EXPECT_EQ(TePositionParaStart(&s, 0), 0);
    // Runs: give "cd\n" onwards a run of its own.
    TePosition c = At(3);
    // Position 3 follows a line break, which closes a piece, so it may already be the start of
    // one; a split is made just when it is not.
    TePiece* cp = c.offset == 0 ? c.piece : TePieceSplit(c.offset, c.piece);
    TeRun* r = TeRunCreateFrom(cp->run, nullptr, nullptr);
    TeAttrSet set{};
    uint16_t size = 200;
    set.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
    TeRunAttrsApplySet(&r->attrs, &set);
    TeRunStartAt(r, cp);
    TePosition m = At(1);
    EXPECT_EQ(TePositionNextRunStart(&m), 1);
    EXPECT_EQ(Abs(t, m), 3);
    EXPECT_EQ(m.offset, 0);
    EXPECT_NE(m.piece->runFlags & TE_RUN_FIRST, 0);
    TePosition n = At(4);
    EXPECT_EQ(TePositionPrevRunStart(&n), 1);
    EXPECT_EQ(Abs(t, n), 3);
    EXPECT_EQ(TePositionPrevRunStart(&n), 1);
    EXPECT_EQ(Abs(t, n), 0);
    EXPECT_EQ(TePositionPrevRunStart(&n), 0);
    // From the start of the text the next run start is 3. The step after that finds no further
    // run, goes to the final position and still returns 1; a 0 would mean that the position could
    // not move.
    EXPECT_EQ(TePositionNextRunStart(&n), 1);
    EXPECT_EQ(TePositionNextRunStart(&n), 1);
    EXPECT_TRUE(TePositionIsFinal(&n));
    EXPECT_EQ(TePositionRunAttrs(&m), &r->attrs);
    ASSERT_NO_FATAL_FAILURE(Check(t));
  });
}

TEST(TeNumberTest, ParseAndFormat) {
  // Parsing skips leading spaces but not a tab, stops at the first character that is no digit and
  // gives 0 when there are none. Too large values wrap at 32 bits: 4294967297 is 2^32 + 1 and
  // gives 1.
  struct Parse {
    const char* text;
    int32_t value;
  } parses[] = {{"  -42x", -42}, {"+", 0}, {"", 0}, {"12", 12}, {"\t5", 0}, {"2147483648", INT32_MIN},
                {"4294967297", 1}, {"-2147483648", INT32_MIN}};
  for (const Parse& p : parses) EXPECT_EQ(TeParseDecimal(p.text), p.value) << p.text;
  struct Format {
    // INT32_MIN is the edge case for formatting, since its positive value does not fit in 32 bits.
    // Its 11 characters and the terminator fit in the 16-byte buffer.
    int32_t value;
    const char* text;
  } formats[] = {{-305, "-305"}, {0, "0"}, {7, "7"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
  for (const Format& f : formats) {
    char buf[16];
    EXPECT_STREQ(TeFormatNumber(10, buf, f.value), f.text);
  }
  TeRect a{1, 2, 3, 4}, b{1, 2, 3, 5};
  EXPECT_EQ(TeRectEqual(&a, &a), 1);
  EXPECT_EQ(TeRectDiffers(&a, &b), 1);
  TePoint tl{1, 2}, br{3, 4};
  TeRect r;
  TeRectFromPoints(&tl, &br, &r);
  EXPECT_EQ(TeRectEqual(&r, &a), 1);
}

// ---- layout index ----

struct FakeLine {
  // Must stay the first member: the callbacks get a TeElement pointer and cast it to FakeLine,
  // which works because both have the same address.
  TeElement base{};
  int inserted = 0, deleted = 0, changed = 0, destroyed = 0;
};
// Counts and frees nothing, since these lines are local variables of the tests.
void FakeDestroy(uint16_t, TeElement* e) { reinterpret_cast<FakeLine*>(e)->destroyed++; }
// The 5 is an arbitrary mark that TeTextInsert is expected to hand back to its caller, which shows
// that the element's answer gets through.
int16_t FakeInserted(TeElement* e, const TePosition*, uint16_t n) {
  reinterpret_cast<FakeLine*>(e)->inserted += n;
  return 5;
}
void FakeDeleted(TeElement* e, const TePosition*, uint16_t n) { reinterpret_cast<FakeLine*>(e)->deleted += n; }
void FakeChanged(TeElement* e, const TePosition*, int32_t) { reinterpret_cast<FakeLine*>(e)->changed++; }
const TeElementClass kFakeClass{nullptr, FakeDestroy, nullptr, FakeInserted, FakeDeleted, FakeChanged,
                                nullptr, nullptr,     nullptr, nullptr};

TEST_F(StorageTest, LayoutNodesFollowTheirCharacters) {
  TeText* t = text();
  FakeLine l1, l2;
  l1.base.cls = l2.base.cls = &kFakeClass;
  In([&] {
    Type(this, 0, "abcdef");
    TeElementInit(0, &l1.base);
    TePosition at = At(3);
    // The text now has two lines, "abc" and "def". A line stores just its start, so the end of the
    // first is the start of the second, 3.
    TeElementInitAt(&at, 0, &l2.base);  // a second line from "d"
    EXPECT_EQ(TeLayoutObjectAt(1, 0, &t->first), &l1.base);
    EXPECT_EQ(TeElementNext(&l1.base), &l2.base);
    EXPECT_EQ(TeElementPrev(&l2.base), &l1.base);
    TePosition end1 = TeElementEnd(&l1.base);
    EXPECT_EQ(Abs(t, end1), 3);
    // Inserting exactly at the start of the second line adds to that line.
    TePosition p = At(3);
    // Position 3 is both the end of the first line and the start of the second. The second line
    // gets the characters and its start stays at 3, now before "X".
    EXPECT_EQ(TeTextInsert(p.offset, "XY", 2, 0, p.piece), 5);
    EXPECT_EQ(l2.inserted, 2);
    EXPECT_EQ(l1.inserted, 0);
    EXPECT_EQ(Content(t), "abcXYdef");
    EXPECT_EQ(Abs(t, TePosition{l2.base.start->piece, l2.base.start->offset}), 3);
    ASSERT_NO_FATAL_FAILURE(Check(t));
    // Deleting the piece that holds the line's start moves the node to the next piece.
    TePosition s = At(3), e = At(5);
    // The line's node sat on the piece "XY", which goes away, so the node has to move on to "def"
    // for the line to keep its start at 3.
    TeTextDelete(s.offset, e.piece, e.offset, s.piece);
    EXPECT_EQ(Content(t), "abcdef");
    EXPECT_EQ(l2.deleted, 2);
    EXPECT_EQ(Abs(t, TePosition{l2.base.start->piece, l2.base.start->offset}), 3);
    EXPECT_EQ(TeLayoutObjectAt(l2.base.start->offset, 0, l2.base.start->piece), &l2.base);
    ASSERT_NO_FATAL_FAILURE(Check(t));
    // Merging pieces keeps the node on "d".
    TePieceMergeNext(&t->first);
    EXPECT_EQ(Abs(t, TePosition{l2.base.start->piece, l2.base.start->offset}), 3);
    ASSERT_NO_FATAL_FAILURE(Check(t));
    // Attribute changes reach the element in force at the run's start.
    TeRunChanged(&t->first);
    EXPECT_EQ(l1.changed, 1);
    // Absorbing the second line removes its node and destroys it.
    TeElementSetEnd(nullptr, &l1.base);
    EXPECT_EQ(l2.destroyed, 1);
    EXPECT_EQ(t->root.upper, nullptr);
    ASSERT_NO_FATAL_FAILURE(Check(t));
  });
  // The block's layout still points to l1, a local variable, so the block has to go before this
  // function returns. The pointer is cleared because the fixture would otherwise hold a destroyed
  // block.
  TeBlockDestroy(block);  // while the elements still exist
  block = nullptr;
}

TEST_F(StorageTest, LookupAtSharedPositionGivesTheLowestNode) {
  TeText* t = text();
  FakeLine l1, l2, l3;
  l1.base.cls = l2.base.cls = l3.base.cls = &kFakeClass;
  In([&] {
    Type(this, 0, "abcdef");
    TeElementInit(0, &l1.base);
    TePosition at = At(2);
    TeElementInitAt(&at, 0, &l2.base);
    TeLayoutNode* extra = TeLayoutNodeInsert(&at, nullptr);  // a second node at "c"
    TeLayoutAssignUp(&l3.base, 0, extra);
    // Two nodes now start at "c", one for l2 and one for l3. The lookup at level 0 must give l2,
    // whose node was there first.
    EXPECT_EQ(TeLayoutLookup(0, at.piece, at.offset, at.piece->layout), &l2.base);
    ASSERT_NO_FATAL_FAILURE(Check(t));
    // An element that starts exactly there is replaced, its node reused.
    FakeLine l4;
    l4.base.cls = &kFakeClass;
    // Starting a new element where l2 starts destroys l2 and takes over its node, so no further
    // node piles up at that position.
    TeElementInitAt(&at, 0, &l4.base);
    EXPECT_EQ(l2.destroyed, 1);
    EXPECT_EQ(l4.base.start, l2.base.start);
    ASSERT_NO_FATAL_FAILURE(Check(t));
    // l4 lives inside this lambda, so the block must be freed before the lambda ends and not after
    // In returns, as the test before does it.
    TeBlockFree(block);  // while the elements still exist
  });
  block = nullptr;
}

// ---- the property test ----

TEST_F(StorageTest, RandomEditsMatchAStringAndMarkerModel) {
  // Each trial repeats exactly from its seed. The model is a string with one character for each
  // text position, paragraph ends included, and a plain index for each marker.
  for (unsigned trial : {12345u, 7u, 2026u}) {
    block = TeBlockCreate(story, nullptr, 0, trial);
    TeText* t = text();
    std::mt19937 rng(trial);
    std::string model;
    struct ModelMarker {
      TeMarker* marker;
      int32_t abs;
    };
    std::vector<ModelMarker> markers;
    uint16_t sizes[] = {100, 200, 300};
    for (int step = 0; step < 3000; ++step) {
      // One more than the characters, because the final position is a valid place for insertions
      // and markers.
      int32_t total = static_cast<int32_t>(model.size()) + 1;
      unsigned op = rng() % 100;
      // A return inside this lambda ends just the current step; the comparisons after it still
      // run.
      uint16_t code = In([&] {
        if (markers.size() < 12 && op < 5) {
          int32_t at = static_cast<int32_t>(rng() % total);
          TePosition pos = At(at);
          TeMarker* m = TeMarkerCreateAt(&pos, nullptr);
          m->staysBefore = rng() % 2;
          markers.push_back({m, at});
        } else if (op < 55 || model.empty()) {
          int32_t at = static_cast<int32_t>(rng() % total);
          std::string s(1 + rng() % 5, static_cast<char>('a' + rng() % 26));
          TePosition pos = At(at);
          // The random flag decides which run the new characters join. It does not change the
          // content, so the model leaves it out.
          TeTextInsert(pos.offset, s.data(), static_cast<uint16_t>(s.size()), rng() % 2, pos.piece);
          model.insert(static_cast<size_t>(at), s);
          // A marker behind the insertion moves along with the text; one exactly at it moves
          // unless it stays before. With 3 characters inserted at 4, a marker at 4 goes to 7 or
          // stays at 4.
          for (ModelMarker& m : markers)
            if (m.abs > at || (m.abs == at && m.marker->staysBefore == 0)) m.abs += static_cast<int32_t>(s.size());
        } else if (op < 65) {
          int32_t at = static_cast<int32_t>(rng() % total);
          TePosition pos = At(at);
          // Works out the boundary argument from the pieces: true at the start of the text, or at
          // the start of a piece whose predecessor ends with a break of some kind.
          uint16_t boundary = at == 0 || (pos.offset == 0 && pos.piece->prev != nullptr &&
                                          pos.piece->prev->paraEnd != TE_PARA_NONE);
          TeTextInsertParaEnd(pos.offset, TE_PARA_END, boundary, pos.piece);
          model.insert(static_cast<size_t>(at), "\n");
          for (ModelMarker& m : markers)
            if (m.abs > at || (m.abs == at && m.marker->staysBefore == 0)) m.abs += 1;
        } else if (op < 72) {
          // Give the rest of a run a derived run of its own.
          int32_t at = static_cast<int32_t>(rng() % total);
          TePosition pos = At(at);
          TePiece* p = pos.offset == 0 ? pos.piece : TePieceSplit(pos.offset, pos.piece);
          TeAttrSet set{};
          set.entries[TE_FONTSIZE] = {&sizes[rng() % 3], TE_STATE_SET};
          TeRun* r = TeRunCreateFrom(p->run, nullptr, &set);
          // If the drawn size is the one already in force, the derived run would be no different,
          // so it is dropped. If p already starts its run, a new run there would take over all of
          // the old one, so the old run's attributes are changed instead.
          if (TeRunAttrsEqual(&r->attrs, &p->run->attrs)) {
            TeRunDestroy(1, r);
          } else if (p->runFlags & TE_RUN_FIRST) {
            TeRunDestroy(1, r);
            TeRunChangeAttrs(p->run, &set, nullptr);
          } else {
            TeRunStartAt(r, p);
          }
        } else if (op < 75) {
          // A derived run takes over the head of a run up to a piece.
          int32_t at = static_cast<int32_t>(rng() % total);
          TePosition pos = At(at);
          TePiece* p = pos.offset == 0 ? pos.piece : TePieceSplit(pos.offset, pos.piece);
          TeRun* r = p->run;
          // With p as the run's first piece there is no head to take over.
          if (r->firstPiece == p) return;
          TeAttrSet set{};
          set.entries[TE_FONTSIZE] = {&sizes[rng() % 3], TE_STATE_SET};
          TeRun* d = TeRunCreateFrom(r, nullptr, &set);
          if (TeRunAttrsEqual(&d->attrs, &r->attrs)) {
            TeRunDestroy(1, d);
            return;
          }
          TeRunTakeHead(d, r, p);
          // The new head may now equal the run before it: with sizes 200 and 100 in a row, a head
          // set to 200 matches its neighbour, and the two are joined.
          TeRun* before = TeRunPrev(d);
          if (before != nullptr && TeRunAttrsEqual(&before->attrs, &d->attrs)) TeRunAbsorbNext(before);
        } else if (op < 78 && !markers.empty()) {
          size_t i = rng() % markers.size();
          TeMarkerDestroy(1, markers[i].marker);
          markers.erase(markers.begin() + static_cast<long>(i));
        } else {
          int32_t a = static_cast<int32_t>(rng() % total);
          int32_t b = a + static_cast<int32_t>(rng() % 12);
          // total - 1 is the final position. It can end a deletion but cannot be deleted itself.
          if (b > total - 1) b = total - 1;
          if (a >= b) return;
          TePosition s = At(a), e = At(b);
          TeTextDelete(s.offset, e.piece, e.offset, s.piece);
          model.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
          // For a deletion from 3 to 7, a marker at 9 moves to 5, one at 5 falls back to 3, and
          // one at 3 stays.
          for (ModelMarker& m : markers) {
            if (m.abs >= b) m.abs -= b - a;
            else if (m.abs > a) m.abs = a;
          }
        }
      });
      ASSERT_EQ(code, 0);
      ASSERT_EQ(Content(t), model) << "trial " << trial << " step " << step;
      for (const ModelMarker& m : markers) ASSERT_EQ(Abs(t, m.marker->pos), m.abs) << "step " << step;
      // Content and markers are compared after each step, while the check of the whole structure
      // runs on each fiftieth step and once more at the end of the trial.
      if (step % 50 == 0) {
        ASSERT_NO_FATAL_FAILURE(Check(t)) << "trial " << trial << " step " << step;
      }
    }
    ASSERT_NO_FATAL_FAILURE(Check(t));
  }
}

// ---- allocation failure at every allocation of an operation ----

TEST_F(StorageTest, FailureAtEveryAllocationLeavesTheTextWhole) {
  // An operation is repeated on fresh blocks, with k allocations let through before one fails,
  // until it finishes without meeting the failure. expected is the content after success; for the
  // new run it equals the starting text, since a run changes attributes alone.
  struct Op {
    const char* name;
    std::string expected;
    void (*run)(TextFixture*);
  } ops[] = {
      {"insert in the middle", "0123XYZ456789\n", [](TextFixture* f) { Type(f, 4, "XYZ"); }},
      {"insert many", "0123456789" + std::string(300, 'q') + "\n",
       [](TextFixture* f) { Type(f, 10, std::string(300, 'q')); }},
      {"paragraph end", "01\n23456789\n",
       [](TextFixture* f) {
         TePosition p = f->At(2);
         TeTextInsertParaEnd(p.offset, TE_PARA_END, 0, p.piece);
       }},
      {"delete across pieces", "0129\n",
       [](TextFixture* f) {
         TePosition s = f->At(3), e = f->At(9);
         TeTextDelete(s.offset, e.piece, e.offset, s.piece);
       }},
      {"new run", "0123456789\n",
       [](TextFixture* f) {
         TePosition p = f->At(5);
         TePiece* q = TePieceSplit(p.offset, p.piece);
         uint16_t size = 300;
         TeAttrSet set{};
         set.entries[TE_FONTNAME] = {"Courier", TE_STATE_SET};
         set.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
         TeRun* r = TeRunCreateFrom(q->run, nullptr, &set);
         TeRunStartAt(r, q);
       }},
  };
  for (const Op& op : ops) {
    bool finished = false;
    int failures = 0;
    for (int32_t k = 0; !finished && k < 200; ++k) {
      // A fresh block with "0123456789", a paragraph end and a frame marker pair.
      TeBlock* b = TeBlockCreate(story, nullptr, 0, 0);
      ASSERT_NE(b, nullptr);
      // At and Type work on the fixture's current block, so the new block takes its place for this
      // round and the old one is put back at the end.
      TeBlock* keep = block;
      block = b;
      In([&] {
        Type(this, 0, "0123456789");
        TePosition p = At(10);
        TeTextInsertParaEnd(p.offset, TE_PARA_END, 0, p.piece);
        Type(this, 3, "");
      });
      std::string before = Content(b->text);
      g_hookCalls = 0;
      const TeMarker* head = b->text->markers;
      // Armed after the setup and turned off with -1 straight after the call, so that the failure
      // can strike just the operation and the frame marker before it.
      MMTestFailAllocAfter(k);
      uint16_t code = In([&] {
        // The marker is alive when the operation fails. Its registration has to be undone on the
        // way out of In, which the comparison with head confirms.
        TeFrameMarker m(At(4));
        op.run(this);
      });
      MMTestFailAllocAfter(-1);
      // In must clear the current engine, story and text on success and on failure alike, or the
      // next call would start with leftovers.
      EXPECT_EQ(TeCurrentEngine(), nullptr);
      EXPECT_EQ(engine->currentStory, nullptr);
      EXPECT_EQ(engine->currentText, nullptr);
      ASSERT_NO_FATAL_FAILURE(Check(b->text)) << op.name << " failing at " << k;
      EXPECT_EQ(b->text->markers, head) << "the frame marker was unregistered";
      std::string after = Content(b->text);
      if (code == 0) {
        finished = true;
        EXPECT_EQ(after, op.expected) << op.name;
        EXPECT_EQ(g_hookCalls, 0);
      } else {
        ++failures;
        EXPECT_EQ(code, 6);
        EXPECT_EQ(g_hookCalls, 1);
        EXPECT_EQ(g_hookLast, TE_ERR_NOMEMORY);
        // A failed operation may stop before or after its change, but nothing in between is
        // accepted. For the deletion that means "0123456789\n" or "0129\n".
        EXPECT_TRUE(after == before || after == op.expected) << op.name << " at " << k << ": " << after;
      }
      TeBlockDestroy(b);
      block = keep;
    }
    EXPECT_TRUE(finished) << op.name;
    // At least one failure must have been seen; an operation that allocates nothing would pass
    // without testing its error path.
    EXPECT_GT(failures, 0) << op.name << " allocates";
  }
}

}  // namespace
