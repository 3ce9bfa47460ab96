// Random sequences: profile writes against a model, and DOS spellings of
// existing paths in random case.
#include <fstream>
#include <map>
#include <random>

#include "kernel_b_fixture.h"
#include "kernel/cp_850.h"

namespace {

// Model keys go through here so that names differing only in case share one map entry, as they
// share one entry in the profile. The cast matters: tolower on a negative char is undefined.
std::string Fold(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One random bit is spent on each byte, so the seed fixes the spellings. The OEM case table is
// used, not the C one: 0x82 (e acute) can become 0x90, while digits and blanks stay as they are.
std::string RandomCase(const std::string& s, std::mt19937& rng) {
  std::string r = s;
  for (char& c : r)
    if (rng() & 1)
      c = static_cast<char>(plat::cp::OemUpper(static_cast<uint8_t>(c)));
    else
      c = static_cast<char>(plat::cp::OemLower(static_cast<uint8_t>(c)));
  return r;
}

TEST(ProfileProperty, RandomWritesReadBackAndKeepOtherLines) {
  const std::string path = plat::dos::ConfigDir() + "/random.ini";
  unlink(path.c_str());
  {
    std::ofstream f(path);
    f << "; head comment\n[Alpha]\nfixed=1\n; alpha comment\n\nnot a key line\n";
  }
  const char* sections[] = {"Alpha", "Beta", "Gamma Delta", "e"};
  const char* keys[] = {"k0", "Key1", "key two", "K3", "x", "Long_Key_Name", "n", "m"};
  std::map<std::pair<std::string, std::string>, std::string> model;
  // The loop never names "fixed", so this entry leaves the model only when the whole section is
  // deleted. The last check relies on that.
  model[{"alpha", "fixed"}] = "1";
  std::mt19937 rng(20261227);
  for (int step = 0; step < 400; ++step) {
    std::string section = RandomCase(sections[rng() % 4], rng);
    std::string key = RandomCase(keys[rng() % 8], rng);
    // 0 deletes the section, 1 and 2 delete one key, 3 to 9 write a value.
    int what = static_cast<int>(rng() % 10);
    if (what == 0) {
      ASSERT_TRUE(WritePrivateProfileString(section.c_str(), nullptr, nullptr, "RANDOM.INI"));
      for (auto it = model.begin(); it != model.end();)
        it = it->first.first == Fold(section) ? model.erase(it) : std::next(it);
    } else if (what < 3) {
      ASSERT_TRUE(WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, "RANDOM.INI"));
      model.erase({Fold(section), Fold(key)});
    } else {
      std::string value = "v" + std::to_string(rng() % 50) + (rng() % 3 ? "" : " with blanks");
      ASSERT_TRUE(WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), "RANDOM.INI"));
      model[{Fold(section), Fold(key)}] = value;
    }
    // All 32 section and key pairs are read back after each step, so damage to a neighbouring
    // entry shows at the step that caused it.
    for (const char* s : sections)
      for (const char* k : keys) {
        char buf[64];
        GetPrivateProfileString(RandomCase(s, rng).c_str(), RandomCase(k, rng).c_str(), "<none>", buf, sizeof buf,
                                "random.ini");
        auto it = model.find({Fold(s), Fold(k)});
        ASSERT_EQ(std::string(buf), it == model.end() ? "<none>" : it->second)
            << "step " << step << " [" << s << "] " << k;
      }
  }
  std::ifstream f(path);
  std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(text.rfind("; head comment\n", 0), 0u);
  // Lines of the first section stay unless the section was deleted.
  if (model.count({"alpha", "fixed"}))
    EXPECT_NE(text.find("; alpha comment\n"), std::string::npos);
}

class PathProperty : public DosTree {};

TEST_F(PathProperty, AnySpellingOfAnExistingPathFindsIt) {
  const std::string parts[] = {"Data", "Sales 2024", "caf\xC3\xA9", "Report.final.pre"};
  std::string rel;
  for (size_t i = 0; i < 3; ++i) {
    rel += (i ? "/" : "") + parts[i];
    ASSERT_EQ(mkdir(L(rel).c_str(), 0755), 0);
  }
  rel += "/" + parts[3];
  WriteFile(L(rel), "x");
  // Random case is applied to this OEM form: the two UTF-8 bytes of e acute are one byte here,
  // which the OEM table can fold.
  const std::string dos = plat::dos::FromLinux(L(rel));
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::string spelling = RandomCase(dos, rng);
    if (rng() & 1)
      for (char& c : spelling)
        if (c == '\\')
          c = '/';
    std::string out;
    ASSERT_EQ(plat::dos::ToLinux(spelling, out), 0) << spelling;
    ASSERT_EQ(out, L(rel)) << spelling;
    // The way back gives the one spelling on disk, whatever case or slashes came in.
    ASSERT_EQ(plat::dos::FromLinux(out), dos);
  }
}

}  // namespace
