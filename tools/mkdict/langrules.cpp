// The classes, groups and tables the spelling program's language rules read.
#include "tools/mkdict/langrules.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "tools/mkdict/language.h"

namespace mkdict {
namespace {

// Derives word classes, endings and rule tables for one language from its word list.
// LanguageCategories fills fixed and endings for French and Italian, accepting a regular
// infinitive only when enough of its forms are in the list as well. PlanFor supplies the class
// plan. WriteLanguageTables puts prefixes, compound joints, vowels and verb tables into fixed
// regions of the rules block, and names the French words to preload. Words are in capitals, with
// marks as digits after the letter.
bool EndsWith(const std::string& w, const std::string& s) {
  return w.size() >= s.size() && w.compare(w.size() - s.size(), s.size(), s) == 0;
}
// When w is shorter than s, compare sees only what is there and the result is false.
bool StartsWith(const std::string& w, const std::string& s) { return w.compare(0, s.size(), s) == 0; }
std::string NoMarks(const std::string& w) {
  // Drops the digits 1 to 9, so E1TAIT becomes ETAIT.
  std::string s;
  for (char c : w)
    if (c < '1' || c > '9') s.push_back(c);
  return s;
}

// French: the verbs of the first group take every regular ending; other verb
// forms are known by their endings and an infinitive that begins like them.
void FrenchCategories(const std::unordered_map<std::string, Kind>& kinds, std::unordered_map<std::string, int>& fixed,
                      std::vector<CategoryEnding>& endings) {
  // Each row holds an ending and what replaces it to give the infinitive: PARLAIT without AIT plus
  // ER is PARLER.
  static const char* const kEr[][2] = {
      {"ENT", "ER"},  {"ONS", "ER"},   {"EZ", "ER"},    {"AIT", "ER"},   {"AIS", "ER"},  {"E", "ER"},
      {"ES", "ER"},   {"E1", "ER"},    {"E1E", "ER"},   {"E1S", "ER"},   {"E1ES", "ER"}, {"AIENT", "ER"},
      {"IONS", "ER"}, {"IEZ", "ER"},   {"ERA", "ER"},   {"ERAIT", "ER"}, {"ERONT", "ER"}, {"ANT", "ER"},
      {"A", "ER"},    {"AI", "ER"},    {"ERAI", "ER"},  {"ERAS", "ER"},  {"ERAIS", "ER"}};
  auto plain = [&](const std::string& w) {
    auto it = kinds.find(w);
    return it != kinds.end() && it->second == Kind::Plain;
  };
  // The ending ER alone proves nothing, since nouns have it too. At least three of five common
  // forms must be plain words: PARLER passes with PARLE, PARLENT and PARLONS.
  std::set<std::string> er;
  for (const auto& [w, k] : kinds) {
    if (k != Kind::Plain || w.size() < 4 || !EndsWith(w, "ER")) continue;
    const std::string x = w.substr(0, w.size() - 2);
    int forms = 0;
    for (const char* f : {"E", "ENT", "ONS", "EZ", "AIT"}) forms += plain(x + f);
    if (forms >= 3) er.insert(w);
  }
  for (const std::string& w : er) fixed[w] = 1;
  for (auto& e : kEr) endings.push_back({e[0], e[1], 1});
  // The forms the first group's endings make from its verbs are not fixed here:
  // they come through the rules with the verb's class.
  std::set<std::string> erForms;
  // These forms are collected so that the ending test further down does not give them class 9. The
  // length test keeps the stem from being empty.
  for (const auto& [w, k] : kinds) {
    if (k != Kind::Plain) continue;
    for (auto& e : kEr)
      if (w.size() > std::strlen(e[0]) && EndsWith(w, e[0]) &&
          er.count(w.substr(0, w.size() - std::strlen(e[0])) + e[1]))
        erForms.insert(w);
  }
  // Infinitives, without marks, for the other verb forms.
  std::set<std::string> infinitives;
  // This set is wider than er: a plain word with one of these endings is enough, with no test of
  // its forms. Marks are dropped here and from the forms compared with it, so a change of accent
  // between the two does not matter.
  for (const auto& [w, k] : kinds)
    if (k == Kind::Plain && (EndsWith(w, "ER") || EndsWith(w, "IR") || EndsWith(w, "RE"))) infinitives.insert(NoMarks(w));
  auto beginsInfinitive = [&](const std::string& stem) {
    // A stem of one letter would match too many words. OIR and DRE serve stems that lose more than
    // two letters: PREN plus DRE finds PRENDRE.
    if (stem.size() < 2) return false;
    for (const char* e : {"ER", "IR", "RE", "OIR", "DRE"})
      if (infinitives.count(stem + e)) return true;
    return false;
  };
  static const char* const kFinite[] = {
      "E",     "ES",   "ENT",   "ONS",  "EZ",    "AIS",   "AIT",   "AI",     "AIENT", "IONS",  "IEZ",   "A",
      "AS",    "IS",   "IT",    "US",   "UT",    "RAI",   "RAS",   "RA",     "RONS",  "REZ",   "RONT",  "RAIS",
      "RAIT",  "S",    "T",     "X",    "ISSONS", "ISSEZ", "ISSENT", "ISSAIS", "ISSAIT", "IRENT", "URENT", "ANT"};
  for (const auto& [w, k] : kinds) {
    // Words that already have a class keep it, whether it came from the caller or from the first
    // group above.
    if (k != Kind::Plain || fixed.count(w) || erForms.count(w)) continue;
    const std::string bare = NoMarks(w);
    bool verb = false;
    for (const char* e : kFinite) {
      if (verb) break;
      const size_t el = std::strlen(e);
      // At least two letters must remain before the ending. For PRENONS, taking off ONS leaves
      // PREN, which begins PRENDRE, so the word gets class 9. A failed ending does not settle the
      // matter; the loop goes on to the next one.
      if (bare.size() <= el + 1 || !EndsWith(bare, e)) continue;
      std::string stem = bare.substr(0, bare.size() - el);
      verb = beginsInfinitive(stem);
      // A doubled consonant before the ending ("appelle", "jette").
      if (!verb && stem.size() >= 3 && stem[stem.size() - 1] == stem[stem.size() - 2])
        verb = beginsInfinitive(stem.substr(0, stem.size() - 1));
    }
    if (verb) fixed[w] = 9;
  }
  // The forms of avoir, etre and aller that begin with a vowel.
  static const char* const kIrregular[] = {
      "AI",     "AS",      "AVONS",   "AVEZ",   "ONT",     "AVAIS",   "AVAIT",   "AVIONS",  "AVIEZ",  "AVAIENT",
      "AURAI",  "AURAS",   "AURA",    "AURONS", "AUREZ",   "AURONT",  "AURAIS",  "AURAIT",  "AURIONS", "AURIEZ",
      "AURAIENT", "EUS",   "EUT",     "EU3MES", "EU3TES",  "EURENT",  "AIE",     "AIES",    "AIT",    "AYONS",
      "AYEZ",   "AIENT",   "EUSSE",   "EU3T",   "AYANT",   "AVOIR",   "ES",      "EST",     "E3TES",  "E1TAIS",
      "E1TAIT", "E1TIONS", "E1TIEZ",  "E1TAIENT", "E1TANT", "E3TRE",  "IRAI",    "IRAS",    "IRA",    "IRONS",
      "IREZ",   "IRONT",   "IRAIS",   "IRAIT",  "IRIONS",  "IRIEZ",   "IRAIENT", "AILLE",   "AILLES", "AILLENT",
      "ALLONS", "ALLEZ",   "ALLAIS",  "ALLAIT", "ALLIONS", "ALLIEZ",  "ALLAIENT", "ALLANT", "ALLER",
      // and of the verbs that come before an inverted pronoun most.
      "VA",     "VAS",     "VAIS",    "VONT",   "SONT",    "SUIS",    "SOMMES",  "FONT",    "FAIS",   "FAIT",
      "DIT",    "DIS",     "PEUT",    "PEUX",   "PEUVENT", "VEUT",    "VEUX",    "VEULENT", "SAIT",   "SAIS",
      "DOIT",   "DOIS",    "DOIVENT", "VIENT",  "VIENS",   "VIENNENT", "TIENT",  "TIENS",   "FAUT",   "VOIT",
      "VOIS",   "CROIS",   "CROIT",   "MET",    "METS",    "PREND",   "PRENDS"};
  // This runs last and overwrites: ALLER can get class 1 above through ALLONS, ALLEZ and ALLAIT,
  // and ends with 9 here. Forms missing from the list, or there as another kind, are left out.
  for (const char* w : kIrregular)
    if (plain(w)) fixed[w] = 9;
}

// Italian: infinitives in classes 165-167 by their ending, the first person
// of the present in class 172; the regular endings make forms from the infinitives.
void ItalianCategories(const std::unordered_map<std::string, Kind>& kinds, int base,
                       std::unordered_map<std::string, int>& fixed, std::vector<CategoryEnding>& endings) {
  // The classes are stored as offsets from base, which would turn negative above 165. With base
  // 120, classes 165 to 167 become 45 to 47, and 172 becomes 52.
  if (base > 165) throw std::runtime_error("the base class lies above the verb classes");
  auto plain = [&](const std::string& w) {
    auto it = kinds.find(w);
    return it != kinds.end() && it->second == Kind::Plain;
  };
  struct Conjugation {
    const char* infinitive;
    int cls;
    std::vector<const char*> forms;
  };
  const Conjugation conj[] = {
      {"ARE", 165, {"A", "I", "ANO", "ATO", "ATA", "ATI", "ATE", "ANDO"}},
      {"ERE", 166, {"E", "ONO", "UTO", "ENDO"}},
      {"IRE", 167, {"E", "ONO", "ITO", "ENDO"}},
  };
  for (const Conjugation& k : conj) {
    // The endings are added whatever the word list holds. E, ONO and ENDO occur under both ERE and
    // IRE, so such a form can lead back to either infinitive.
    for (const char* f : k.forms) endings.push_back({f, k.infinitive, k.cls - base});
    for (const auto& [w, kind] : kinds) {
      if (kind != Kind::Plain || w.size() < 5 || !EndsWith(w, k.infinitive)) continue;
      // All three infinitive endings have three letters, hence the fixed cut.
      const std::string x = w.substr(0, w.size() - 3);
      int forms = plain(x + "O");
      for (const char* f : k.forms) forms += plain(x + f);
      // The form in O counts as one of the two needed: PARLARE passes with PARLO and PARLA. PARLO
      // then gets the class of the first person.
      if (forms < 2) continue;
      fixed[w] = k.cls - base;
      if (plain(x + "O")) fixed[x + "O"] = 172 - base;
    }
  }
}

std::vector<std::string> SeparablePrefixes(int language) {
  // The words for 7 are German, those for 8 Dutch. Other languages get an empty list, and so a
  // prefix count of 0.
  if (language == 7)
    return {"AB",     "AN",     "AUF",    "AUS",      "BEI",     "DA",      "DAR",    "DURCH",  "EIN",
            "EMPOR",  "FEST",   "FORT",   "HER",      "HERAB",   "HERAN",   "HERAUF", "HERAUS", "HERBEI",
            "HEREIN", "HERUNTER", "HERVOR", "HIN",    "HINAB",   "HINAUF",  "HINAUS", "HINEIN", "HINUNTER",
            "HINZU",  "LOS",    "MIT",    "NACH",     "NIEDER",  "VOR",     "VORAN",  "VORAUS", "VORBEI",
            "WEG",    "WEITER", "WIEDER", "ZU",       "ZURU1CK", "ZUSAMMEN", "U1BER", "UM",     "UNTER"};
  if (language == 8)
    return {"AAN",  "AF",   "BIJ",  "DOOR",  "IN",    "MEE",   "NA",    "NEER",   "OM",  "ON",
            "OP",   "OVER", "TEGEN", "TERUG", "TOE",  "UIT",   "VAST",  "VOOR",   "WEG", "SAMEN",
            "VOORT", "WEER", "THUIS", "ACHTER", "NAAR", "HEEN"};
  return {};
}

// Joints of compounds: a part's last letters and the linking S, chosen where they
// split the most words of the list into two words of the list.
std::vector<std::string> ChooseJoints(const std::unordered_map<std::string, Kind>& kinds) {
  // The pointers refer to the keys of kinds, which stay in place as long as the map is not
  // changed; they also serve as the identity of a word in covered.
  std::map<std::string, std::vector<const std::string*>> byJoint;
  for (const auto& [w, k] : kinds) {
    if (w.size() < 10 || (k != Kind::Plain && k != Kind::Name)) continue;
    for (size_t p = 5; p + 4 <= w.size(); ++p) {
      // Both sides of the S must be words of the list, of whatever kind. ARBEITSPLATZ splits at p
      // = 6 into ARBEIT and PLATZ.
      if (w[p] != 'S' || !kinds.count(w.substr(0, p)) || !kinds.count(w.substr(p + 1))) continue;
      for (size_t len : {3u, 4u}) {
        if (p + 1 < len) continue;
        // The joint ends with the S. In ARBEITSPLATZ length 3 gives ITS at i = 4, which is kept,
        // while length 4 gives EITS at i = 3, too near the start.
        size_t i = p + 1 - len;
        std::string joint = w.substr(i, len);
        if (joint.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) continue;
        // Only the first occurrence of the joint in the word counts, so a search for the joint
        // would find this very split. It also means a word enters one joint's list no more than
        // once.
        if (w.find(joint) != i || i < 4 || i + 6 > w.size()) continue;
        byJoint[joint].push_back(&w);
      }
    }
  }
  std::vector<std::string> chosen;
  std::set<const std::string*> covered;
  // Each round takes the joint that splits the most words not yet covered, so a longer joint gains
  // nothing from words its shorter form already splits. Equal counts go to the first in
  // alphabetical order, and a joint that adds fewer than 20 words ends the search.
  for (int round = 0; round < 3; ++round) {
    std::string best;
    size_t bestCount = 0;
    for (const auto& [j, words] : byJoint) {
      size_t n = 0;
      for (const std::string* w : words) n += !covered.count(w);
      if (n > bestCount) {
        bestCount = n;
        best = j;
      }
    }
    if (bestCount < 20) break;
    chosen.push_back(best);
    for (const std::string* w : byJoint[best]) covered.insert(w);
    byJoint.erase(best);
  }
  return chosen;
}

}  // namespace

// Starts from the defaults of ClassPlan and changes only what a language needs; languages without
// a case get the defaults as they are.
ClassPlan PlanFor(int language) {
  ClassPlan p;
  switch (language) {
    case 3:
    case 4:
      // Other words above the verb classes 1-10 and below 35: the elision rules
      // tell verbs from them.
      p.plainOffset = 24;
      p.plainBits = 3;
      break;
    case 5:
      // Clear of the verb classes 165-174.
      p.plainOffset = 16;
      p.special = {80, 81, 82, 83, 84, 85, 86, 87};
      break;
    case 7:
      // Small words below the noun classes 21 and up; nouns take endings too;
      // special class 6 under the capitals patterns above it.
      p.plainBits = 4;
      p.nounOffset = 21;
      p.nounBits = 4;
      // The order matters: counted from 0, entry 6 is 50, while the others run from 40 to 46.
      p.special = {40, 41, 42, 43, 44, 45, 50, 46};
      p.possessive = false;
      p.firstGroup = 20;
      for (int e : {4, 11, 12, 13, 15, 16}) p.named.push_back({e, 0, 15});
      break;
    default:
      break;
  }
  return p;
}

// Adds to fixed and endings without clearing them. Languages 3 and 4 share the French rules, and
// base is used for Italian alone.
void LanguageCategories(int language, const std::unordered_map<std::string, Kind>& kinds, int base,
                        std::unordered_map<std::string, int>& fixed, std::vector<CategoryEnding>& endings) {
  if (language == 3 || language == 4) FrenchCategories(kinds, fixed, endings);
  if (language == 5) ItalianCategories(kinds, base, fixed, endings);
}

// Writes only the regions its language uses; the other bytes of r, gaps within entries included,
// stay as the caller passed them. Regions have fixed sizes, so the longer lists are checked
// against their ends.
void WriteLanguageTables(int language, const Alphabet& a, const std::unordered_map<std::string, Kind>& kinds,
                         std::array<uint8_t, dict::kRulesSize>& r, std::vector<std::string>& preload) {
  using namespace dict::rb;
  auto codes = [&](const std::string& canon) { return a.Codes(canon); };
  // Separable prefixes, sorted by their codes.
  std::vector<std::vector<uint8_t>> prefixes;
  for (const std::string& p : SeparablePrefixes(language)) prefixes.push_back(codes(p));
  std::sort(prefixes.begin(), prefixes.end());
  size_t np = 0;
  for (const auto& p : prefixes) {
    // A slot has 10 bytes and takes at most 9 codes. Prefixes that are too long, or that would
    // reach offset 4475 where the strong verb table begins, are passed over without leaving a gap.
    if (p.size() > 9 || np >= (4475 - Prefixes) / 10) continue;
    std::copy(p.begin(), p.end(), r.begin() + Prefixes + 10 * np++);
  }
  r[PrefixCount] = static_cast<uint8_t>(np);
  // Compound joints.
  if (language >= 7) {
    std::vector<std::string> joints = ChooseJoints(kinds);
    for (size_t j = 0; j < joints.size(); ++j) {
      uint8_t* e = &r[Joints + 8 * j];
      // Unlike the prefixes, joints are stored as plain characters, not as alphabet codes. They
      // have 3 or 4 letters, so they stay clear of the length at byte 6.
      std::memcpy(e, joints[j].data(), joints[j].size());
      dict::Put16(e + 6, static_cast<uint16_t>(joints[j].size()));
    }
    dict::Put16(&r[JointCount], static_cast<uint16_t>(joints.size()));
  }
  // Italian: the vowels an elided word may stand before, the first four of them
  // completing the word before the apostrophe.
  if (language == 5) {
    const char* v = "AEIOUHY";
    for (int i = 0; i < 7; ++i) r[Vowels + i] = codes(std::string(1, v[i]))[0];
  }
  if (language == 7) {
    // Strong verbs: the vowel group of a past form, the one of its infinitive.
    static const char* const kStrong[][2] = {
        {"ANG", "ING"}, {"ANK", "INK"}, {"AND", "IND"}, {"AB", "EB"},   {"AM", "OMM"}, {"IEF", "AUF"},
        {"IEL", "ALL"}, {"ING", "EH"},  {"OG", "IEG"},  {"IEB", "EIB"}, {"IEG", "EIG"}, {"ITT", "EID"},
        {"IFF", "EIF"}, {"ACH", "ECH"}, {"AHM", "EHM"}, {"AS", "ES"},   {"AH", "EH"},  {"UG", "AG"},
        {"UHR", "AHR"}, {"IELT", "ALT"}, {"IES", "AS"}, {"OR", "IER"},  {"OB", "EB"},  {"OT", "IET"},
        {"ARF", "ERF"}, {"ARB", "ERB"}, {"ALF", "ELF"}, {"ANN", "INN"}, {"IEH", "EIH"}, {"UCHS", "ACHS"}};
    constexpr int kItems = 9727, kTexts = 9926, kTable = 4475;
    constexpr uint8_t kPersons = 1 | 2 | 8 | 16 | 32 | 64;
    int at = 0, text = 0, entry = 0;
    // The opening stop gives the first item a stop on both sides, like those after it.
    r[kItems + at++] = dict::kCodeStop;
    for (auto& s : kStrong) {
      std::vector<uint8_t> item = codes(s[0]), repl = codes(s[1]);
      // An item needs room for its codes and a stop, a replacement for its codes, and the table
      // for 4 more bytes. The first pair that fails ends the list, so nothing is half written.
      if (kItems + at + static_cast<int>(item.size()) + 1 > kTexts || kTexts + text + repl.size() > FinalLetters ||
          entry >= (StringLists - kTable) / 4)
        break;
      uint8_t* t = &r[kTable + 4 * entry++];
      // The item's position is stored counted from 1, the replacement's from 0. If each letter
      // takes one code, ANG gives 2, 0, 3 and ANK gives 6, 3, 3. The item region has 199 bytes, so
      // the position fits a byte.
      t[0] = static_cast<uint8_t>(at + 1);
      t[1] = static_cast<uint8_t>(text);
      t[2] = static_cast<uint8_t>(repl.size());
      t[3] = kPersons;
      std::copy(item.begin(), item.end(), r.begin() + kItems + at);
      at += static_cast<int>(item.size());
      r[kItems + at++] = dict::kCodeStop;
      std::copy(repl.begin(), repl.end(), r.begin() + kTexts + text);
      text += static_cast<int>(repl.size());
    }
    // Participles whose stem is the infinitive's: GE + stem + EN.
    static const char* const kParticiples[] = {"FALL", "LAUF", "HALT", "FAHR", "TRAG", "SCHLAG", "LES", "SEH",
                                               "GEB", "KOMM", "SCHLAF", "LASS", "RAT", "BRAT", "WASCH", "GRAB",
                                               "BACK", "FANG", "HANG", "MESS", "ESS", "TRET", "GRAB", "LAD"};
    constexpr int kStems = 4923;
    int ns = 0;
    for (const char* s : kParticiples) {
      std::vector<uint8_t> c = codes(s);
      // Each record is 10 bytes, up to nine codes and a closing 1, and the region from 4923 to
      // 5323 holds 40 of them.
      if (c.size() > 9 || kStems + 10 * (ns + 1) > 5323) break;
      uint8_t* e = &r[kStems + 10 * ns++];
      std::copy(c.begin(), c.end(), e);
      e[9] = 1;
    }
    dict::Put16(&r[34], static_cast<uint16_t>(ns));
  }
  // French words that the elision and inversion rules would take apart are
  // known whole from the start.
  if (language == 3 || language == 4) {
    static const char* const kTails[] = {"JE", "TU", "IL", "ON", "ELLE", "NOUS", "VOUS", "ILS", "ELLES", "EN", "Y",
                                         "MOI", "TOI", "LUI", "LE", "LA", "LES"};
    for (const auto& [w, k] : kinds) {
      // A word with an apostrophe is taken whatever follows it.
      if (w.find('\'') != std::string::npos) {
        preload.push_back(w);
        continue;
      }
      size_t h = w.find('-');
      if (h == std::string::npos) continue;
      // The tail is everything after the first hyphen: RENDEZ-VOUS is taken for VOUS, A-T-IL for
      // its leading T-, and PORTE-MONNAIE is not taken.
      std::string tail = w.substr(h + 1);
      for (const char* t : kTails)
        if (tail == t || StartsWith(tail, "T-") || StartsWith(tail, "T'")) {
          preload.push_back(w);
          break;
        }
    }
    // The hash map has no set order, so sorting makes the list the same on every run.
    std::sort(preload.begin(), preload.end());
  }
}

}  // namespace mkdict
