// The resource compiler: what it accepts, what it refuses (with the place of
// the fault), and that what it writes reads back through the layer's parsers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "resource/directory.h"
#include "resource/format.h"
#include "resource/templates.h"
#include "tools/rc/rc.h"

namespace {

// Scripts below name their pictures by bare file name, so the picture cases work only when this
// directory holds those files. Without TAV_TEST_DATA the current directory is used.
std::string DataDir() {
  const char* d = std::getenv("TAV_TEST_DATA");
  return d ? d : ".";
}

// The script is always called t.rc, which is the file name the refusal cases expect in their
// diagnostics.
rc::Result CompileText(const std::string& text) { return rc::Compile({{"t.rc", text, DataDir()}}); }

// A menu of n popups, each inside the one before, one item in the deepest.
std::string Nested(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "POPUP \"p\"\n";
  s += "ITEM 1 \"a\"\n";
  // One END more than there are popups: the last closes the MENU line that the caller puts in
  // front. With n = 2 that is two popup lines, one item and three END lines.
  for (int i = 0; i <= n; ++i)
    s += "END\n";
  return s;
}

// Lines and columns count from 1. The message is a fragment that the reported text must contain,
// not the whole of it.
struct BadCase {
  const char* what;
  std::string script;
  int line;
  int column;  // 0: not checked
  const char* message;
};

TEST(ResourceCompiler, RefusesBadScriptsAndNamesThePlace) {
  // One character over the limit; LimitsAreInclusive checks that 255 characters still compile.
  const std::string longText(256, 'x');
  const BadCase cases[] = {
      {"duplicate menu id", "MENU 1\n  ITEM 1 \"a\"\nEND\nMENU 1\n  ITEM 2 \"b\"\nEND\n", 4, 1, "duplicate menu id 1"},
      {"duplicate string", "STRINGTABLE\n  5 \"a\"\n  5 \"b\"\nEND\n", 3, 3, "duplicate string id 5"},
      {"duplicate name, other case", "DIALOG PrintBox 0 0 9 9\nEND\nDIALOG PRINTBOX 0 0 9 9\nEND\n", 3, 1,
       "duplicate dialog id PRINTBOX"},
      {"duplicate cursor", "CURSOR 2 \"arrow.pix\"\nCURSOR 2 \"arrow.pix\"\n", 2, 1, "duplicate cursor id 2"},
      {"unknown control class", "DIALOG 5 0 0 50 50\n  CONTROL WIDGET 1 \"x\" 0 0 10 10\nEND\n", 2, 11,
       "unknown control class 'WIDGET'"},
      {"string over 255", "STRINGTABLE\n  7 \"" + longText + "\"\nEND\n", 2, 5, "string longer than 255"},
      {"menu text over 255", "MENU 1\n  ITEM 1 \"" + longText + "\"\nEND\n", 2, 10, "string longer than 255"},
      {"string not closed", "STRINGTABLE\n  7 \"abc\nEND\n", 2, 5, "string not closed"},
      {"unknown statement", "\n\n  TOOLBAR 1\n", 3, 3, "unknown statement 'TOOLBAR'"},
      {"unknown style", "DIALOG 5 0 0 50 50\n  STYLE WS_POPUP | WS_FANCY\nEND\n", 2, 20, "unknown style 'WS_FANCY'"},
      {"unknown key", "ACCELERATORS 1\n  VIRTKEY VK_F17 5\nEND\n", 2, 11, "unknown virtual key 'VK_F17'"},
      {"shift on a character", "ACCELERATORS 1\n  CHAR \"a\" 5 SHIFT\nEND\n", 2, 14, "need a VIRTKEY"},
      {"list count", "RCDATA 2 STRINGS 3\n  \"a\"\n  \"b\"\nEND\n", 1, 18, "holds 2 strings, not 3"},
      {"id out of range", "MENU 70000\n  ITEM 1 \"a\"\nEND\n", 1, 6, "out of range"},
      {"id zero", "BITMAP 0 \"tiny.pix\"\n", 1, 8, "out of range"},
      {"not ANSI", "STRINGTABLE\n  1 \"price \xe2\x82\xac\"\nEND\n", 2, 12, "not in the ANSI set"},
      {"NUL in a text", "STRINGTABLE\n  1 \"a\\x00\"\nEND\n", 2, 7, "NUL"},
      {"menu not closed", "MENU 1\n  POPUP \"&File\"\n    ITEM 1 \"a\"\n", 4, 1, "menu not closed"},
      {"empty popup", "MENU 1\n  POPUP \"&File\"\n  END\nEND\n", 3, 3, "at least one item"},
      {"popups 17 deep", "MENU 1\n" + Nested(17), 18, 1, "nested deeper than 16 levels"},
      {"popups 100000 deep", "MENU 1\n" + Nested(100000), 18, 1, "nested deeper than 16 levels"},
      {"missing image", "ICON 199 \"nothere.pix\"\n", 1, 10, "cannot read image file"},
      {"bitmap with clear pixels", "BITMAP 5 \"arrow.pix\"\n", 1, 10, "no transparent"},
      {"icon of the wrong size", "ICON 5 \"tiny.pix\"\n", 1, 8, "32 x 32"},
      {"coloured cursor", "CURSOR 5 \"box.pix\"\n", 1, 10, "black (0), white (F)"},
  };
  for (const BadCase& c : cases) {
    rc::Result r = CompileText(c.script);
    // This has to stop the test, because front() below must not be called on an empty list.
    ASSERT_FALSE(r.ok()) << c.what;
    // A refused script yields no bytes at all, not the resources that came before the fault.
    EXPECT_TRUE(r.blob.empty()) << c.what;
    // Just the first diagnostic is compared, so a case may produce further ones after it.
    const rc::Diagnostic& d = r.errors.front();
    EXPECT_EQ(d.file, "t.rc") << c.what;
    EXPECT_EQ(d.line, c.line) << c.what << ": " << d.Text();
    if (c.column)
      EXPECT_EQ(d.column, c.column) << c.what << ": " << d.Text();
    EXPECT_NE(d.message.find(c.message), std::string::npos) << c.what << ": " << d.Text();
  }
}

// A fault inside a picture is placed in the picture's own lines, not at the BITMAP statement. The
// file name is searched for rather than compared, which allows a directory in front of it.
TEST(ResourceCompiler, ImageFaultsNameTheImageFile) {
  rc::Result r = CompileText("BITMAP 5 \"badletter.pix\"\n");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.errors[0].file.find("badletter.pix"), std::string::npos);
  EXPECT_EQ(r.errors[0].line, 3);
  EXPECT_EQ(r.errors[0].column, 2);
  EXPECT_NE(r.errors[0].message.find("unknown pixel letter 'x'"), std::string::npos);

  struct Case {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"0\n", 1, "size line must come first"},
      {"size 2 2\n00\n", 2, "only 1 rows"},
      {"size 2 1\n000\n", 2, "row of 3 pixels"},
      {"size 2 1\n00\n00\n", 3, "more rows"},
      {"size 2 1\nhotspot 5 0\n00\n", 1, "outside the image"},
      {"size 0 1\n", 1, "width and a height"},
  };
  for (const Case& c : cases) {
    rc::Picture pic;
    // A new list for each case keeps errors[0] from being a leftover of the case before.
    std::vector<rc::Diagnostic> errors;
    EXPECT_FALSE(rc::ParsePicture("p.pix", c.text, pic, errors)) << c.text;
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].line, c.line) << c.text;
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].Text();
  }
}

// Scripts compiled together share one set of ids, and the later one in the list takes the blame.
// The whole text is compared, which fixes the file:line:column form of a diagnostic.
TEST(ResourceCompiler, DuplicateAcrossScriptsNamesTheSecondScript) {
  rc::Result r = rc::Compile({{"a.rc", "STRINGTABLE\n  3 \"x\"\nEND\n", DataDir()},
                              {"b.rc", "\nSTRINGTABLE\n  3 \"y\"\nEND\n", DataDir()}});
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].Text(), "b.rc:3:3: error: duplicate string id 3");
}

TEST(ResourceCompiler, LimitsAreInclusive) {
  const std::string text255(255, 'y');
  // 65535 is tried as a string id, a menu id and an item id at once, each with a text of the full
  // 255 characters.
  rc::Result r = CompileText("STRINGTABLE\n  65535 \"" + text255 + "\"\nEND\nMENU 65535\n  ITEM 65535 \"" + text255 +
                             "\"\nEND\n");
  ASSERT_TRUE(r.ok()) << r.errors[0].Text();
  plat::res::Directory d;
  ASSERT_TRUE(d.Parse(r.blob.data(), r.blob.size()));
  // Strings are stored sixteen to a block, and blocks count from 1: 65535 / 16 + 1 = 4096. The
  // string's place in the block is 65535 % 16 = 15, the last one.
  const plat::res::Entry* block = d.Find(plat::res::kTypeString, 4096);
  ASSERT_NE(block, nullptr);
  // Strings 65520..65535: fifteen empty ones, then 255 characters.
  ASSERT_EQ(block->size, 15u + 1u + 255u);
  // Each empty string takes one zero length byte, so bytes 0 to 14 are those and byte 15 is the
  // length of the long text.
  EXPECT_EQ(block->data[15], 255);
}

TEST(ResourceCompiler, TextsAreWrittenInTheAnsiSet) {
  // The script is UTF-8: the two bytes of the accented e must become the single byte E9, and the
  // curly quotes 91 and 92. The doubled backslashes leave escapes for the resource compiler itself
  // to resolve.
  rc::Result r = CompileText("STRINGTABLE\n  1 \"caf\xc3\xa9 \xe2\x80\x98q\xe2\x80\x99 a\\tb \\\"c\\\" \\x41\"\nEND\n");
  ASSERT_TRUE(r.ok()) << r.errors[0].Text();
  plat::res::Directory d;
  ASSERT_TRUE(d.Parse(r.blob.data(), r.blob.size()));
  const plat::res::Entry* block = d.Find(plat::res::kTypeString, 1);
  ASSERT_NE(block, nullptr);
  // Byte 0 is the zero length of string 0, which shares the block; byte 1 is the length of string
  // 1 and its text starts at byte 2.
  std::string s(reinterpret_cast<const char*>(block->data + 2), block->data[1]);
  EXPECT_EQ(s, "caf\xe9 \x91q\x92 a\tb \"c\" A");
}

TEST(ResourceCompiler, StringListsEndWithOneFFByte) {
  rc::Result r = CompileText("RCDATA 3 STRINGS 3\n  \"..\"\n  \"\"\n  \"Delete Objects\"\nEND\n");
  ASSERT_TRUE(r.ok());
  plat::res::Directory d;
  ASSERT_TRUE(d.Parse(r.blob.data(), r.blob.size()));
  const plat::res::Entry* e = d.Find(plat::res::kTypeRcData, 3);
  ASSERT_NE(e, nullptr);
  std::string bytes(reinterpret_cast<const char*>(e->data), e->size);
  // The length is given because the bytes contain NULs. It adds up as 3 for "..", 1 for the empty
  // string, 15 for "Delete Objects" and 1 for the closing FF.
  EXPECT_EQ(bytes, std::string("..\0\0Delete Objects\0\xFF", 20));
}

TEST(ResourceCompiler, MenusAsDeepAsTheLoaderTakesCompile) {
  rc::Result r = CompileText("MENU 1\n" + Nested(16));
  ASSERT_TRUE(r.ok()) << r.errors[0].Text();
  plat::res::Directory dir;
  ASSERT_TRUE(dir.Parse(r.blob.data(), r.blob.size()));
  const plat::res::Entry* e = dir.Find(plat::res::kTypeMenu, 1);
  ASSERT_NE(e, nullptr);
  plat::res::MenuTemplate m;
  ASSERT_TRUE(plat::res::ParseMenuTemplate(e->data, e->size, m));
  int depth = 0;
  // Follows the first entry of each level down until it meets the plain item, so depth ends as the
  // number of popups passed.
  for (const auto* items = &m.items; !items->empty() && items->front().IsPopup(); items = &items->front().items)
    ++depth;
  EXPECT_EQ(depth, 16);
}

TEST(ResourceCompiler, MenuRoundTrip) {
  rc::Result r = CompileText(
      "MENU 1\n"
      "  POPUP \"&Edit\"\n"
      "    ITEM 141 \"&Undo\\tAlt+BkSp\" GRAYED\n"
      "    SEPARATOR\n"
      "    POPUP \"&Select\"\n"
      "      ITEM 165 \"&All\\tF4\"\n"
      "      ITEM 164 \"&Cycle...\" GRAYED CHECKED\n"
      "    END\n"
      "  END\n"
      "  ITEM 9 \"&Help\" HELP MENUBREAK\n"
      "END\n");
  ASSERT_TRUE(r.ok()) << r.errors[0].Text();
  plat::res::Directory d;
  ASSERT_TRUE(d.Parse(r.blob.data(), r.blob.size()));
  const plat::res::Entry* e = d.Find(plat::res::kTypeMenu, 1);
  ASSERT_NE(e, nullptr);
  plat::res::MenuTemplate m;
  ASSERT_TRUE(plat::res::ParseMenuTemplate(e->data, e->size, m));
  ASSERT_EQ(m.items.size(), 2u);
  const auto& edit = m.items[0];
  EXPECT_TRUE(edit.IsPopup());
  EXPECT_EQ(edit.text, "&Edit");
  ASSERT_EQ(edit.items.size(), 3u);
  EXPECT_EQ(edit.items[0].id, 141);
  EXPECT_EQ(edit.items[0].text, "&Undo\tAlt+BkSp");
  // The flags are compared whole rather than bit by bit, so a stray extra flag fails too.
  EXPECT_EQ(edit.items[0].flags, plat::res::kMenuGrayed);
  EXPECT_TRUE(edit.items[1].IsSeparator());
  ASSERT_EQ(edit.items[2].items.size(), 2u);
  EXPECT_EQ(edit.items[2].items[1].flags, plat::res::kMenuGrayed | plat::res::kMenuChecked);
  EXPECT_EQ(m.items[1].id, 9);
  EXPECT_EQ(m.items[1].flags, plat::res::kMenuHelp | plat::res::kMenuBreak);
}

TEST(ResourceCompiler, ProgramExitsNonZeroWithFileLineColumn) {
  std::string dir = ::testing::TempDir();
  std::string script = dir + "/bad.rc";
  {
    // The inner block closes the stream, so the script is fully on disk before the program reads
    // it.
    std::ofstream out(script);
    out << "DIALOG 5 0 0 50 50\n  CONTROL GADGET 1 \"x\" 0 0 10 10\nEND\n";
  }
  std::string errFile = dir + "/bad.err";
  // Errors are expected on the standard error stream, which the shell sends to a file that is read
  // back below.
  std::string cmd = std::string(TAVRC_PATH) + " -o " + dir + "/bad.cpp " + script + " 2>" + errFile;
  int status = std::system(cmd.c_str());
  EXPECT_NE(status, 0);
  std::ifstream err(errFile);
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line, script + ":2:11: error: unknown control class 'GADGET'");

  std::string good = dir + "/good.rc";
  {
    std::ofstream out(good);
    out << "STRINGTABLE\n  1 \"a\"\nEND\n";
  }
  cmd = std::string(TAVRC_PATH) + " -o " + dir + "/good.cpp -d " + dir + "/good.d " + good;
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  // The dependency file must hold a make rule naming the output and then the script; this script
  // uses no picture, so nothing else follows.
  std::ifstream dep(dir + "/good.d");
  std::getline(dep, line);
  EXPECT_EQ(line, dir + "/good.cpp: " + good);
}

}  // namespace
