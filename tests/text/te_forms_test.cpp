// The text forms: style sheets, tagged text and the numbered attribute table, and
// the range operations they stand on (styles and attribute sets over a range,
// deletion up to the end).
#include <cstring>
#include <string>
#include <vector>

#include "tests/text/te_fixture.h"

namespace {

// Feeds tagged text, style sheets and attribute table entries into blocks and compares what the
// blocks write back. The round trips build a block, write its form with Tagged or Sheet, read that
// into a second block and require the same output again. The range tests edit the fixture's block
// through Apply and Insert, which run Check before they leave the frame. The error tests zero
// g_hookCalls right before the call and then look at the count, the last code and the state left
// behind. Table calls have to stand between a Begin and its matching End.
class FormsTest : public TextFixture {
 public:
  std::string Tagged(TeBlock* b) {
    // The writer is given no length, so the buffer must have exactly the size asked for just
    // before, with no change to the block in between.
    std::string s(TeBlockTextSize(b), '\0');
    TeBlockGetText(b, s.data());
    return s;
  }
  std::string Sheet(TeBlock* b) {
    std::string s(TeBlockStyleSheetSize(b), '\0');
    TeBlockWriteStyleSheet(b, s.data());
    return s;
  }
  TeBlock* Make(const std::string& tagged) {
    TeBlock* b = TeBlockCreate(story, tagged.data(), static_cast<uint32_t>(tagged.size()), 0);
    // ASSERT cannot be used in a function that returns a value, so a null block is reported here
    // and still handed to the caller.
    EXPECT_NE(b, nullptr);
    return b;
  }
  void CheckBlock(TeBlock* b) {
    // Blocks other than the fixture's need a frame of their own, which In does not give them.
    TeFrame(TeBindKind::Block, b, [&] { Check(b->text); });
  }
  // Applies style and set to the absolute range [from, to) of the fixture's block.
  uint16_t Apply(int32_t from, int32_t to, TeStyle* style, const TeAttrSet* set) {
    // Stays 0 when the frame is left before the call returns.
    uint16_t result = 0;
    In([&] {
      // A negative end stands for the final position of the text; the start has no such form.
      TePosition s = At(from), e = to < 0 ? TeTextFinalPosition(text()) : At(to);
      result = TeRangeApplyAttributes(&e, style, set, &s);
      Check(text());
    });
    return result;
  }
  void Insert(const std::string& tagged, int32_t at, uint16_t mode = 0) {
    In([&] {
      TePosition p = at < 0 ? TeTextFinalPosition(text()) : At(at);
      TeInsertTagged(tagged.data(), static_cast<uint32_t>(tagged.size()), mode, 0, &p);
      Check(text());
    });
  }
  static TeAttrSet SizeSet(const uint16_t* size) {
    TeAttrSet set{};
    // The set holds the pointer, not the number, so the variable behind it must live as long as
    // the set is used. The other entries stay zeroed.
    set.entries[TE_FONTSIZE] = {size, TE_STATE_SET};
    return set;
  }
  int Runs(TeBlock* b) {
    int n = 0;
    // A run can span several pieces, and only its first one carries the flag, so each run counts
    // once.
    for (const TePiece* p = &b->text->first; p != nullptr; p = p->next)
      if (p->runFlags & TE_RUN_FIRST) ++n;
    return n;
  }
};

// ---- tagged text ----

TEST_F(FormsTest, TaggedReadingOfEscapesAndModes) {
  struct Case {
    // A std::string because one case holds NUL characters, at which a plain C string would end.
    std::string input;
    // In mode 0 a tag creates the style it names. In the cases with modes 1 and 2 the tags are
    // consumed without leaving a named style, while escapes and breaks still work. Escapes are
    // taken in pairs from the left: "T<<<=" is T, then "<<" for one "<", then "<=" for a paragraph
    // end.
    uint16_t mode;
    std::string content;  // '\n' paragraph end, '\v' line break, '\t' tab
    const char* styles;   // named styles the text has afterwards, in order
  } cases[] = {
      {"a<<b", 0, "a<b", ""},
      {"x<=y", 0, "x\ny", ""},
      {"1<-2<|3", 0, "1\v2\t3", ""},
      {"<Head>T<=<>b", 0, "T\nb", "Head,"},
      {"<Head>T<=<Body+fs=240>b", 1, "T\nb", ""},
      {"<Head>T<<<=<Body>b", 2, "T<\nb", ""},
      {"<>", 0, "", ""},
      {"ab<", 0, "ab", ""},            // a "<" with nothing after it
      {"ab<Head+fs=2", 0, "ab", ""},   // a tag never closed: dropped, and the text ends
      {"ab<Head x<=cd", 0, "ab", ""},  // "<=" inside an unclosed tag is not a break
      {"<+zz=1+fs=240>q", 0, "q", ""},  // an unknown key is ignored
      {std::string("n\0\0m", 4), 0, std::string("n\0m", 3), ""},  // a NUL pair is one NUL
  };
  for (const Case& c : cases) {
    // A new block for each case, since styles created by one input would otherwise show up in the
    // names of the next.
    TeBlock* b = TeBlockCreate(story, nullptr, 0, 0);
    const std::string& input = c.input;
    TeFrame(TeBindKind::Block, b, [&] {
      TePosition p{&b->text->first, 0};
      TeInsertTagged(input.data(), static_cast<uint32_t>(input.size()), c.mode, 0, &p);
      Check(b->text);
      EXPECT_EQ(Content(b->text), c.content) << c.input;
      std::string names;
      // The walk starts behind the default style, which is part of the text itself and is there
      // for any input.
      for (TeStyle* s = b->text->defaultStyle.next; s != nullptr; s = s->next) names += std::string(s->name) + ",";
      EXPECT_EQ(names, c.styles) << c.input;
    });
    TeBlockDestroy(b);
  }
}

TEST_F(FormsTest, WrittenTagsOfRuns) {
  EXPECT_EQ(Tagged(block), "<>") << "an empty text is the tag of its only run";
  TeBlock* b = Make("abc<+fs=240>def");
  EXPECT_EQ(Tagged(b), "<>abc<+fs=240>def");
  // 2 for the empty tag, 3 letters, 9 for the size tag and 3 letters make 17.
  EXPECT_EQ(TeBlockTextSize(b), 17u);
  TeBlock* c = Make("<Head>x<<y<=z");
  EXPECT_EQ(Tagged(c), "<Head>x<<y<=z");
  TeBlock* d = Make("ab<+fs=240>");
  EXPECT_EQ(Tagged(d), "<>ab<+fs=240>") << "the run waiting at the end survives";
  // The plain variant has no tags but the same escapes.
  uint32_t n = 0;
  std::string plain;
  TeFrame(TeBindKind::Block, c, [&] {
    TePosition s{&c->text->first, 0}, e = TeTextFinalPosition(c->text);
    // The 1 selects the form without tags. The size and write calls must get the same value, or
    // the buffer would not fit what is written.
    n = TeRangeTaggedSize(&e, 1, &s);
    plain.assign(n, '?');
    EXPECT_EQ(TeRangeWriteTagged(&e, plain.data(), 1, &s), n);
  });
  EXPECT_EQ(plain, "x<<y<=z");
  // A range that stops where a run starts leaves that run's tag out.
  TeFrame(TeBindKind::Block, b, [&] {
    TePosition s{&b->text->first, 0};
    TePosition e = s;
    // Three characters on, the end lies exactly where the run with size 240 starts.
    TePositionAdd(&e, 3);
    std::string part(TeRangeTaggedSize(&e, 0, &s), '?');
    TeRangeWriteTagged(&e, part.data(), 0, &s);
    EXPECT_EQ(part, "<>abc");
  });
}

TEST_F(FormsTest, TaggedRoundTripsOverStories) {
  std::string big;
  for (int i = 0; big.size() < 65536; ++i) {
    // The word in angle brackets is not escaped, so it is read as a tag that names a style.
    big += "Line " + std::to_string(i) + " with <angle> & words";
    if (i % 7 == 3) big += "<+fe=1+fn=Courier>bold part<>";
    if (i % 11 == 5) big += "<Quote+fc=3>quoted <<text><>";
    big += i % 5 == 0 ? "<-" : (i % 9 == 0 ? "<|" : "<=");
  }
  std::string longPara(70000, 'w');  // more characters than one piece can hold
  const std::string stories[] = {
      "",
      "plain",
      "a<<b<=c<-d<|e",
      "<>x<Head+fs=240>Title<=<>body <+fe=1+fc=3>bold<> tail",
      "ab<+fs=240>",
      "<+bu=<2<0<1+ts=100,L|>bullet<=",
      big,
      longPara + "<=" + longPara.substr(0, 100),
  };
  for (const std::string& input : stories) {
    TeBlock* first = Make(input);
    // The first output is the reference, not the input, because writing normalises: "plain" comes
    // back as "<>plain".
    std::string written = Tagged(first);
    std::string sheet = Sheet(first);
    TeBlock* second = Make(written);
    // Tagged text names styles without their attributes, so the sheet must be read too before the
    // second block can match the first.
    TeBlockReadStyleSheet(second, sheet.data(), static_cast<uint32_t>(sheet.size()));
    EXPECT_EQ(Tagged(second), written) << input.substr(0, 40);
    EXPECT_EQ(Sheet(second), sheet) << input.substr(0, 40);
    CheckBlock(second);
    TeBlockDestroy(first);
    TeBlockDestroy(second);
  }
}

TEST_F(FormsTest, InsertingTaggedTextInsideARunKeepsItsLocalSettings) {
  TeBlock* b = Make("<+fs=240>abcd");
  TeFrame(TeBindKind::Block, b, [&] {
    TePosition p{&b->text->first, 2};
    // The 12 is the length of the literal: X, a tag of 7, Y, an empty tag of 2, and Z. It goes in
    // between b and c.
    TeInsertTagged("X<+fe=1>Y<>Z", 12, 0, 0, &p);
    Check(b->text);
  });
  // Y carries both; Z gets back the run's size, and the emphasis is reset.
  EXPECT_EQ(Tagged(b), "<+fs=240>abX<+fs=240+fe=1>Y<+fs=240>Zcd");
}

// ---- ranges ----

TEST_F(FormsTest, ApplyingAStyleToRanges) {
  TeStyle* head = TeStyleCreate(block, "Head", nullptr);
  Insert("abcdefgh", 0);
  // The result is 0 when nothing had to change, and the run must then not have been split.
  EXPECT_EQ(Apply(2, 4, &text()->defaultStyle, nullptr), 0) << "a range inside a run given its own style";
  EXPECT_EQ(Runs(block), 1);
  EXPECT_EQ(Apply(2, 4, head, nullptr), 1);
  EXPECT_EQ(Tagged(block), "<>ab<Head>cd<>efgh") << "a range inside one run makes three runs";
  // The range takes in b, the existing Head run cd, and ef. All three end up with equal attributes
  // and must become one run.
  EXPECT_EQ(Apply(1, 6, head, nullptr), 1);
  EXPECT_EQ(Tagged(block), "<>a<Head>bcdef<>gh") << "ranges across runs merge the equal ones";
  EXPECT_EQ(Apply(3, -1, nullptr, nullptr), 1);
  // Index 5 is f, so b to e keep Head while f joins g and h.
  EXPECT_EQ(Apply(5, -1, &text()->defaultStyle, nullptr), 1);
  EXPECT_EQ(Tagged(block), "<>a<Head>bcde<>fgh") << "up to the end: no copy after the range";
  EXPECT_EQ(Apply(4, 4, head, nullptr), 0) << "an empty range away from the end";
  uint16_t big = 240;
  TeAttrSet set = SizeSet(&big);
  // Index 8 is the end of the text. An empty range there leaves a run without characters that
  // waits for what is typed next.
  EXPECT_EQ(Apply(8, 8, nullptr, &set), 1) << "the empty range at the end";
  EXPECT_EQ(Tagged(block), "<>a<Head>bcde<>fgh<+fs=240>");
}

TEST_F(FormsTest, DeletingToTheEndKeepsTheAttributesOfTheStart) {
  Insert("ab<+fe=1>bold<>tail", 0);
  In([&] {
    // Index 4 is the l of bold, so the range starts in the emphasised run and ends in a plain one.
    TePosition s = At(4), e = TeTextFinalPosition(text());
    TeRangeDelete(&e, &s);
    Check(text());
    EXPECT_EQ(Content(text()), "abbo");
    // Fetched again because the deletion has changed the piece chain that e was taken from.
    TePosition end = TeTextFinalPosition(text());
    TeInsertTagged("X", 1, 0, 0, &end);
  });
  EXPECT_EQ(Tagged(block), "<>ab<+fe=1>boX") << "what is typed at the end is bold";
}

// ---- style sheets ----

TEST_F(FormsTest, StyleSheetOfTheDefaultStyle) {
  std::string sheet = Sheet(block);
  // The header has seven characters: six digits for the length and one check digit.
  ASSERT_GE(sheet.size(), 7u);
  char header[8];
  // The length counts the header as well. A sheet of 212 characters would start with 000212 and
  // the check digit 5, the digit sum 2 + 1 + 2 modulo ten.
  std::snprintf(header, sizeof header, "%06zu", sheet.size());
  EXPECT_EQ(sheet.substr(0, 6), header);
  int check = 0;
  for (int i = 0; i < 6; ++i) check += sheet[i] - '0';
  EXPECT_EQ(sheet[6], '0' + check % 10);
  EXPECT_EQ(sheet.substr(7, 9), "{name=,fn");
  int commas = 0;
  // Each attribute follows a comma, the first one being set off from the name, so twenty
  // attributes give twenty commas.
  for (char c : sheet) commas += c == ',';
  EXPECT_EQ(commas, 20) << "all twenty attributes";
  EXPECT_EQ(sheet.back(), '}');
}

TEST_F(FormsTest, NamedStylesWriteOnlyWhatDiffers) {
  TeStyle* same = TeStyleCreate(block, "Same", nullptr);
  TeStyle* big = TeStyleCreate(block, "Big", nullptr);
  uint16_t size = 360;
  TeAttrSet set = SizeSet(&size);
  TeStyleSetAttributes(big, &set);
  std::string sheet = Sheet(block);
  EXPECT_NE(sheet.find("{name=Same}"), std::string::npos);
  EXPECT_NE(sheet.find("{name=Big,fs=360}"), std::string::npos);
  // Read into a block where Same differs: it falls back to the default style.
  TeBlock* other = Make("");
  TeStyle* otherSame = TeStyleCreate(other, "Same", nullptr);
  // Gives Same a value that the sheet does not mention, so that reading has something to undo.
  TeStyleSetAttributes(otherSame, &set);
  TeBlockReadStyleSheet(other, sheet.data(), static_cast<uint32_t>(sheet.size()));
  // Also shows that Big, which this block did not have, was created with its size.
  EXPECT_EQ(Sheet(other), sheet);
  (void)same;
}

// Names holding the sheet's own separators read back, and so do the styles after
// them (a "}" in a name used to end its group early and lose every later style).
TEST_F(FormsTest, StyleNamesWithBracesAndCommasReadBack) {
  uint16_t size = 240;
  TeAttrSet set = SizeSet(&size);
  // "H=24<0" holds the escape of a comma as it stands; "x<<y" two of them.
  const char* names[] = {"Part}One", "a,b", "{x}", "H=24<0", "H=240", "x<<y", "Last"};
  for (const char* n : names) TeStyleSetAttributes(TeStyleCreate(block, n, nullptr), &set);
  const std::string sheet = Sheet(block);
  TeBlock* other = Make("");
  g_hookCalls = 0;
  TeBlockReadStyleSheet(other, sheet.data(), static_cast<uint32_t>(sheet.size()));
  EXPECT_EQ(g_hookCalls, 0) << "the sheet reads without an error";
  for (const char* n : names) {
    TeStyle* s = TeStyleFind(other, n);
    ASSERT_NE(s, nullptr) << n;
    TeAttrSet got{};
    TeStyleGetAttributes(s, &got);
    ASSERT_NE(got.entries[TE_FONTSIZE].value, nullptr);
    EXPECT_EQ(*static_cast<const uint16_t*>(got.entries[TE_FONTSIZE].value), 240) << n;
  }
  EXPECT_EQ(Sheet(other), sheet);
}

TEST_F(FormsTest, HostileStyleSheetsAreRefusedAndKeepWhatWasRead) {
  std::string good = Sheet(block);
  auto withHeader = [](const std::string& body) {
    char h[8];
    // The stated length includes the seven header characters. "{name=A}" has 8, so the header is
    // 000015 with the check digit 6.
    std::snprintf(h, sizeof h, "%06zu", body.size() + 7);
    int c = 0;
    for (int i = 0; i < 6; ++i) c += h[i] - '0';
    return std::string(h, 6) + char('0' + c % 10) + body;
  };
  struct Case {
    std::string sheet;
    uint32_t length;  // what the caller has; 0: the sheet's size
    const char* why;
  } cases[] = {
      {"0000874{name=A}", 0, "wrong check digit"},
      {"00a0874", 0, "a non-digit in the header"},
      {"000006", 0, "shorter than a header"},
      {"0000000", 0, "a stated length below the header"},
      {"9999996", 0, "a stated length beyond what the caller has"},
      {withHeader("{name=A}"), 10, "the caller's length is shorter than the sheet says"},
      {withHeader("{name=B}x{name=C}"), 0, "a group that does not start with a brace"},
      {withHeader("{name=B}{name=C"), 0, "no closing brace within the length"},
      {withHeader("{name=B}{nome=C}"), 0, "a key that is not name"},
      {withHeader("{name=B}{C}"), 0, "a group without ="},
  };
  for (const Case& c : cases) {
    TeBlock* b = Make("");
    g_hookCalls = 0;
    uint32_t n = c.length != 0 ? c.length : static_cast<uint32_t>(c.sheet.size());
    // Holds only the bytes the caller claims to have, so that reading beyond them leaves the
    // allocation instead of hitting the rest of the string.
    std::vector<char> exact(c.sheet.begin(), c.sheet.begin() + std::min<size_t>(n, c.sheet.size()));
    TeBlockReadStyleSheet(b, exact.data(), n);
    EXPECT_EQ(g_hookCalls, 1) << c.why;
    EXPECT_EQ(g_hookLast, TE_ERR_STYLESHEET) << c.why;
    // Only the groups before the fault were taken.
    EXPECT_EQ(TeStyleFind(b, "C"), nullptr) << c.why;
    // A appears only in sheets refused by their header or length, so not even a complete group may
    // be taken from those.
    EXPECT_EQ(TeStyleFind(b, "A"), nullptr) << c.why;
    CheckBlock(b);
    TeBlockDestroy(b);
  }
  EXPECT_EQ(std::string("0000875").substr(6), "5") << "8 + 7 = 15";
  TeBlock* b = Make("");
  // A well-formed sheet from the same helper is the counter-check that the refusals do not come
  // from the header it builds.
  std::string ok = withHeader("{name=B}{name=C,fs=200}");
  g_hookCalls = 0;
  TeBlockReadStyleSheet(b, ok.data(), static_cast<uint32_t>(ok.size()));
  EXPECT_EQ(g_hookCalls, 0);
  EXPECT_NE(TeStyleFind(b, "B"), nullptr);
  EXPECT_NE(TeStyleFind(b, "C"), nullptr);
  (void)good;
}

TEST_F(FormsTest, LargeStyleSheetsReadBack) {
  // Styles enough for a sheet past 32 KB: the header still counts it.
  std::string longTabs(400, '1');
  for (int i = 0; i < 120; ++i) {
    TeStyle* s = TeStyleCreate(block, ("Style" + std::to_string(i)).c_str(), nullptr);
    std::string tabs = longTabs + std::to_string(i);
    TeAttrSet set{};
    set.entries[TE_TABSPEC] = {tabs.c_str(), TE_STATE_SET};
    // The string goes away with this pass of the loop, so the style has to keep its own copy for
    // the sheet written later.
    TeStyleSetAttributes(s, &set);
  }
  std::string sheet = Sheet(block);
  ASSERT_GT(sheet.size(), 40000u);
  TeBlock* other = Make("");
  g_hookCalls = 0;
  TeBlockReadStyleSheet(other, sheet.data(), static_cast<uint32_t>(sheet.size()));
  EXPECT_EQ(g_hookCalls, 0);
  EXPECT_EQ(Sheet(other), sheet);
}

// ---- the numbered attribute table ----

TEST_F(FormsTest, NumberedTableSaveAndLoad) {
  TeStyle* big = TeStyleCreate(block, "Big", nullptr);
  uint16_t size = 360;
  TeAttrSet set = SizeSet(&size);
  TeStyleSetAttributes(big, &set);
  // One entry for the default style and one for Big, whose size differs.
  uint16_t count = TeAttrTableBeginSave(engine);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(TeAttrTableBeginSave(engine), 0) << "a table is open";
  EXPECT_EQ(TeAttrTableBeginLoad(engine, 1), 0);
  std::vector<std::string> entries;
  for (uint16_t i = 0; i < count; ++i) {
    // The entry size leaves out the terminating NUL, hence the extra byte. The filler lets the
    // check below prove that the NUL lands exactly there.
    std::string e(TeAttrTableEntrySize(engine, i) + 1, '?');
    TeAttrTableWriteEntry(engine, i, e.data());
    EXPECT_EQ(e.back(), '\0');
    e.pop_back();
    // An entry has no name in front, so commas stand only between the twenty attributes.
    EXPECT_EQ(std::count(e.begin(), e.end(), ','), 19);
    entries.push_back(e);
  }
  // While the table is open for saving, the sheet refers to entries by number instead of writing
  // attributes, so it has to be taken before the table is closed.
  std::string sheet = Sheet(block);
  EXPECT_NE(sheet.find("{name=,r=0}"), std::string::npos);
  EXPECT_NE(sheet.find("{name=Big,r=1}"), std::string::npos);
  g_hookCalls = 0;
  EXPECT_EQ(TeAttrTableEntrySize(engine, 2), 0u);
  EXPECT_EQ(g_hookLast, TE_ERR_ATTRTABLE);
  TeAttrTableEndSave(engine);

  // Load into a fresh engine.
  TeDeviceParams dev{heap, 0, nullptr, nullptr, 0};
  TeEngine* other = TeEngineCreate(&dev, CountingHook);
  TeStory* otherStory = TeStoryCreate(other, &client);
  TeBlock* b = TeBlockCreate(otherStory, nullptr, 0, 0);
  ASSERT_EQ(TeAttrTableBeginLoad(other, 2), 1);
  g_hookCalls = 0;
  EXPECT_EQ(TeAttrTableDefine(other, 2, 3, "fs="), 0) << "index beyond the count";
  EXPECT_EQ(g_hookCalls, 1);
  for (uint16_t i = 0; i < 2; ++i)
    EXPECT_EQ(TeAttrTableDefine(other, i, static_cast<uint32_t>(entries[i].size()), entries[i].data()), 1);
  // The numbers in the sheet are looked up in the loaded table, so it is read after the entries
  // are defined and before loading ends. The styles are examined only after that and must still
  // have their values.
  TeBlockReadStyleSheet(b, sheet.data(), static_cast<uint32_t>(sheet.size()));
  TeAttrTableEndLoad(other);
  TeStyle* otherBig = TeStyleFind(b, "Big");
  ASSERT_NE(otherBig, nullptr);
  TeAttrSet got{};
  TeStyleGetAttributes(otherBig, &got);
  EXPECT_EQ(*static_cast<const uint16_t*>(got.entries[TE_FONTSIZE].value), 360);
  // TearDown destroys just the fixture's engine, so this pair has to go here, the story before its
  // engine.
  TeStoryDestroy(otherStory, 1);
  TeEngineDestroy(other);
}

TEST_F(FormsTest, NumberedTableMisuseAndMissingEntries) {
  g_hookCalls = 0;
  EXPECT_EQ(TeAttrTableDefine(engine, 0, 3, "fs="), 0) << "no table loading";
  EXPECT_EQ(TeAttrTableEntrySize(engine, 0), 0u) << "no table saving";
  // One report for each of the two calls made without an open table.
  EXPECT_EQ(g_hookCalls, 2);
  ASSERT_EQ(TeAttrTableBeginLoad(engine, 5), 1);
  // With five entries the valid indices are 0 to 4.
  EXPECT_EQ(TeAttrTableDefine(engine, 5, 3, "fs="), 0);
  // An entry without FontName gets the built-in face, not the engine's default.
  TeAttrSet set{};
  set.entries[TE_FONTNAME] = {"Courier", TE_STATE_SET};
  TeEngineSetDefaultAttributes(engine, &set);
  EXPECT_EQ(TeAttrTableDefine(engine, 1, 6, "fs=200"), 1);
  TeStyle* s = TeStyleCreate(block, "S", nullptr);
  // Differs from the default size 120 and from the 200 of entry 1, so the value found later tells
  // where it came from.
  uint16_t size = 333;
  TeAttrSet sizeSet = SizeSet(&size);
  TeStyleSetAttributes(s, &sizeSet);
  // Entry 3 was never defined and 9 lies outside: the style keeps its values.
  auto sheetWith = [](const std::string& body) {
    char h[8];
    // "{name=S,r=3}" has 12 characters, so the length is 000019. Its digits add up to 10, which
    // gives the check digit 0.
    std::snprintf(h, sizeof h, "%06zu", body.size() + 7);
    int c = 0;
    for (int i = 0; i < 6; ++i) c += h[i] - '0';
    return std::string(h, 6) + char('0' + c % 10) + body;
  };
  for (const char* body : {"{name=S,r=3}", "{name=S,r=9}"}) {
    std::string sheet = sheetWith(body);
    g_hookCalls = 0;
    TeBlockReadStyleSheet(block, sheet.data(), static_cast<uint32_t>(sheet.size()));
    EXPECT_EQ(g_hookCalls, 1) << body;
    EXPECT_EQ(g_hookLast, TE_ERR_ATTRTABLE) << body;
    TeAttrSet got{};
    TeStyleGetAttributes(s, &got);
    EXPECT_EQ(*static_cast<const uint16_t*>(got.entries[TE_FONTSIZE].value), 120) << "reset to the default style";
  }
  std::string sheet = sheetWith("{name=S,r=1}");
  TeBlockReadStyleSheet(block, sheet.data(), static_cast<uint32_t>(sheet.size()));
  TeAttrSet got{};
  TeStyleGetAttributes(s, &got);
  EXPECT_EQ(*static_cast<const uint16_t*>(got.entries[TE_FONTSIZE].value), 200);
  EXPECT_STREQ(static_cast<const char*>(got.entries[TE_FONTNAME].value), "Helvetica");
  TeAttrTableEndLoad(engine);
  // Opening succeeds only if the previous load was really closed; a count of zero is accepted.
  EXPECT_EQ(TeAttrTableBeginLoad(engine, 0), 1) << "closed again";
  TeAttrTableEndLoad(engine);
}

TEST_F(FormsTest, ReadingFailsCleanlyAtEveryAllocation) {
  const std::string input = "<>x<Head+fs=240>Title<=<>body <+fe=1+fc=3>bold<> tail";
  // Each pass lets the failure come later, until the insertion gets through without one; 200 is
  // only an upper bound.
  for (int32_t k = 0; k < 200; ++k) {
    // Built before the failure is armed, so that only the insertion can run into it.
    TeBlock* b = Make("keep");
    MMTestFailAllocAfter(k);
    bool done = false;
    TeFrame(TeBindKind::Block, b, [&] {
      TePosition p{&b->text->first, 0};
      TeInsertTagged(input.data(), static_cast<uint32_t>(input.size()), 0, 0, &p);
      // Reached only if the insertion returned, since a failed allocation leaves the frame before
      // this line.
      done = true;
    });
    MMTestFailAllocAfter(-1);
    // The lists must hold after an insertion that was cut off, not just after a complete one.
    CheckBlock(b);
    TeBlockDestroy(b);
    if (done) break;
  }
}

}  // namespace
