// The language rules on the dictionaries the build makes from the word lists:
// French elisions, inverted pronouns and accents left out of capitals; Italian
// elided articles, apostrophes for accents and enclitic pronouns; Spanish
// accents on capitals; German nouns, capitals patterns and the sharp s; Dutch
// diaeresis; compounds split at a joint. Texts are in code page 850, as the
// spelling program receives them.
#include <gtest/gtest.h>

#include <cstring>

#include "speller/dictengine.h"
#include "support.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace spelltest;

namespace {

// Lies apart from the codes the tables ask for exactly, such as 5 and 181, so a row can demand
// either one certain code or just any result from 0 up.
constexpr int kAccepted = 1000;  // any class

struct Case {
  const char* text;
  int expect;  // kAccepted or the code
};

// Holds one context whose main dictionary each test opens for itself, since SetUp loads none. A
// test may open a second language in the same context; Open closes the first before it loads the
// next.
class Languages : public ::testing::Test {
 protected:
  void SetUp() override { plat::test::StartHeadless(); }
  void TearDown() override { dict::DictMainClose(c.main); }
  // Opens the built dictionary of a language; false (and the test skipped) when
  // the word list was not installed.
  bool Open(const char* key, int language) {
    dict::DictMainClose(c.main);
    // A fresh DictMain keeps values of the language before, such as its class base, from reaching
    // the next one.
    c.main = dict::DictMain{};
    std::string dos = ProgramFolder() + "\\" + key + ".dic";
    if (dict::DictMainLoad(c.main, dos.c_str()) != 0) return false;
    c.language = language;
    dict::DictResetState(c);
    dict::DictSkipClear(c.user);
    // Hyphenated words and compounds are judged part by part only with this on. It is set at each
    // open, so a test that turned it off gets it back with its next language.
    c.optSplit = true;
    return true;
  }
  // All rows run on the same context, one after the other; key serves only to name the language in
  // a failure message.
  void Expect(const Case* cases, size_t n, const char* key) {
    for (size_t i = 0; i < n; ++i) {
      int r = dict::DictCheck(c, cases[i].text);
      if (cases[i].expect == kAccepted)
        EXPECT_GE(r, 0) << key << ": " << cases[i].text;
      else
        EXPECT_EQ(r, cases[i].expect) << key << ": " << cases[i].text;
    }
  }
  dict::DictContext c;
};

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so within a helper it
// would end the helper and let the test run on without a dictionary.
#define OPEN_OR_SKIP(key, number) \
  if (!Open(key, number)) GTEST_SKIP() << key << ".dic was not built"

TEST_F(Languages, FrenchElisions) {
  OPEN_OR_SKIP("french", 3);
  // The refusals have their own codes: -10 for letters before the apostrophe that are no elision,
  // -11 for a word beginning with a consonant, -4 for a plural after l', -3 for a verb form that
  // does not go with j'. The forms of c' that pass answer 181, so they are compared exactly.
  const Case cases[] = {
      {"l'homme", kAccepted},  {"L'homme", kAccepted},   {"L'HOMME", kAccepted},  {"d'accord", kAccepted},
      {"qu'il", kAccepted},    {"qu'elles", kAccepted},  {"s'il", kAccepted},     {"n'est", kAccepted},
      {"j'ai", kAccepted},     {"j'aime", kAccepted},    {"m'appelle", kAccepted}, {"l'a", kAccepted},
      {"l'y", kAccepted},      {"j'y", kAccepted},       {"j'en", kAccepted},     {"lorsqu'il", kAccepted},
      {"quelqu'un", kAccepted}, {"aujourd'hui", kAccepted}, {"l'\x82t\x82", kAccepted}, {"l'Homme", kAccepted},
      {"c'est", 181},          {"C'EST", 181},           {"c'\x82tait", 181},     {"c'homme", -13},
      {"j'a", -12},            {"j'aimes", -3},          {"j'aimer", -3},         {"j'homme", -8},
      {"l'hommes", -4},        {"l'bateau", -11},        {"zzx'homme", -10},
  };
  Expect(cases, std::size(cases), "french");
  // The checked span moves past the elided article.
  ASSERT_GE(dict::DictCheck(c, "(l'homme)"), 0);
  // Offset 3 passes the parenthesis, the l and the apostrophe, which leaves the five letters of
  // "homme".
  EXPECT_EQ(c.checkedOff, 3);
  EXPECT_EQ(c.checkedLen, 5);
}

TEST_F(Languages, FrenchInvertedPronounsAndCapitals) {
  OPEN_OR_SKIP("french", 3);
  // The linking t is taken after a vowel, as in "a-t-il", but gives -6 after "dit", which ends in
  // t already. A verb that disagrees with its pronoun gives -18 and a noun before one -7. Accents
  // may be missing from capitals only: "Ecole" passes, "etait" does not.
  const Case cases[] = {
      {"dit-il", kAccepted},     {"a-t-il", kAccepted},    {"va-t-elle", kAccepted}, {"chante-je", kAccepted},
      {"est-ce", kAccepted},     {"qu'est-ce", kAccepted}, {"rendez-vous", kAccepted}, {"dit-t-il", -6},
      {"chantons-ils", -18},     {"maison-moi", -7},       {"ETAIT", kAccepted},     {"ECOLE", kAccepted},
      {"Ecole", kAccepted},      {"Etre", kAccepted},      {"etait", -500},
  };
  Expect(cases, std::size(cases), "french");
}

TEST_F(Languages, ItalianApostrophesAndEnclitics) {
  OPEN_OR_SKIP("italian", 5);
  // The codes differ from the French ones: here -3 is an unknown article and -2 an unknown word
  // after a known article. "mangiarlo" is accepted as the shortened infinitive with "lo", and an
  // ending that is no pronoun leaves the word unknown.
  const Case cases[] = {
      {"dell'anno", kAccepted}, {"l'uomo", kAccepted},   {"c'era", kAccepted},      {"un'altra", kAccepted},
      {"L'anno", kAccepted},    {"dell'Italia", kAccepted}, {"CITTA'", kAccepted},  {"mangiarlo", kAccepted},
      {"portandoli", kAccepted}, {"prendendolo", kAccepted}, {"guardalo", kAccepted}, {"zzx'anno", -3},
      {"dell'zanno", -2},       {"mangiarxo", -500},     {"mangiarqlo", -500},
  };
  Expect(cases, std::size(cases), "italian");
  ASSERT_GE(dict::DictCheck(c, "dell'anno"), 0);
  EXPECT_EQ(c.checkedOff, 5);
  EXPECT_EQ(c.checkedLen, 4);
}

TEST_F(Languages, SpanishAccentsOnCapitals) {
  OPEN_OR_SKIP("spanish", 6);
  // Only a letter written as a capital may lack its accent. "Arbol" passes because the bare letter
  // is the capital A; in "Nacion" it is the small o, so the word is unknown, while "NACION"
  // passes.
  const Case cases[] = {
      {"\xA0rbol", kAccepted}, {"\xB5rbol", kAccepted}, {"\xA3ltimo", kAccepted}, {"Arbol", kAccepted}, {"ARBOL", kAccepted},
      {"ULTIMO", kAccepted}, {"arbol", -500},         {"NACION", kAccepted}, {"Nacion", -500},
  };
  Expect(cases, std::size(cases), "spanish");
}

TEST_F(Languages, GermanNounsPatternsAndSharpS) {
  OPEN_OR_SKIP("german", 7);
  // A leading hyphen marks the rest of a compound, so "-haus" may be small where "haus" gives -30.
  // SS stands for the sharp s only in capitals, hence "Strasse" is refused. The literal "Stra\xE1"
  // "e" is in two pieces because the e would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"Haus", kAccepted},  {"HAUS", kAccepted},    {"haus", -30},          {"-haus", kAccepted},
      {"GmbH", kAccepted},  {"GMBH", kAccepted},    {"Gmbh", -41},          {"gmbh", -41},
      {"STRASSE", kAccepted}, {"Stra\xE1" "e", kAccepted}, {"Strasse", -500}, {"GROSSSTADT", kAccepted},
  };
  Expect(cases, std::size(cases), "german");
}

TEST_F(Languages, CompoundsSplitAtAJoint) {
  OPEN_OR_SKIP("german", 7);
  // "Regierungsflugzeug" is cut behind "Regierungs" and both parts are found, which answers 5 as
  // for hyphenated words. One unknown part, on either side of the joint, gives -50.
  const Case cases[] = {
      {"Regierungsflugzeug", 5}, {"Wohnungsmarkt", 5}, {"Zeitungsleser", 5},
      {"Zeitungsxqzwrt", -50},   {"Xqzwungsleser", -50},
      {"Angsleser", -500},  // a joint before the fifth letter is not used
  };
  Expect(cases, std::size(cases), "german");
  // Without splitting at hyphens a compound stays unknown.
  c.optSplit = false;
  EXPECT_EQ(dict::DictCheck(c, "Regierungsflugzeug"), -500);
  // A missing Dutch dictionary leaves out only these rows, as the German part has already run.
  if (Open("dutch", 8)) {
    const Case dutch[] = {{"gezondheidskaart", 5}, {"BEEINDIGEN", kAccepted}, {"beeindigen", -500},
                          {"gezondheidsxqzw", -50}};
    Expect(dutch, std::size(dutch), "dutch");
  }
}

TEST_F(Languages, BadInput) {
  OPEN_OR_SKIP("french", 3);
  std::string longWord(70, 'a');
  EXPECT_EQ(dict::DictCheck(c, longWord.c_str()), -5);
  // With its article this makes 2 + 62 = 64 characters, fewer than the text above, yet the part
  // after the apostrophe is still too long.
  std::string longElision = "l'" + std::string(62, 'e');
  EXPECT_EQ(dict::DictCheck(c, longElision.c_str()), -5);
  // Apostrophes alone hold no word: the text is accepted with an empty span. Around a word they
  // count as quotes and stay outside the span.
  EXPECT_GE(dict::DictCheck(c, "'''"), 0);
  EXPECT_EQ(c.checkedLen, 0);
  EXPECT_GE(dict::DictCheck(c, "'homme'"), 0);
  EXPECT_EQ(c.checkedOff, 1);
  EXPECT_EQ(c.checkedLen, 5);
  EXPECT_GE(dict::DictCheck(c, "l'"), 0);
  // Behind the first apostrophe comes another one and not a vowel, so the code is that of
  // "l'bateau".
  EXPECT_EQ(dict::DictCheck(c, "l''homme"), -11);
  // Where French was built Italian is required too: its absence fails the test and does not skip
  // it.
  ASSERT_TRUE(Open("italian", 5));
  EXPECT_EQ(dict::DictCheck(c, "dell''anno"), -2);
  EXPECT_EQ(dict::DictCheck(c, longElision.c_str()), -5);
  EXPECT_GE(dict::DictCheck(c, "'''"), 0);
}

}  // namespace
