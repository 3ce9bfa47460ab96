// The built libtavres.so: the frame's menu and accelerators hold every item,
// id, text and key the program relies on, and the string table, string lists,
// dialogs, cursors and icon are there with the counts the program loads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resource/directory.h"
#include "resource/format.h"
#include "resource/templates.h"
#include "win/windows.h"

namespace {

namespace res = plat::res;

// Virtual keys of the period.
enum : uint16_t {
  kBack = 0x08,
  kPrior = 0x21,
  kNext = 0x22,
  kInsert = 0x2D,
  kDelete = 0x2E,
  kF1 = 0x70,
  // The keys from here on take the next value after the one before, so F1 at 0x70 leads to F10 at
  // 0x79. A name put in between would shift those after it and break the accelerator comparisons.
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
};

// One load of the library serves the whole suite. The tests share the module handle and only read
// from it, so none may free it. The handle is opened before the first test and released after the
// last.
class Tavres : public ::testing::Test {
protected:
  // In 16-bit Windows style, LoadLibrary returns a value below 32 as an error code instead of a
  // handle. The result is stored unchecked here because SetUp does the checking.
  static void SetUpTestSuite() { s_module = LoadLibrary("TAVRES.DLL"); }
  static void TearDownTestSuite() {
    // A value below 32 is not a handle, so it must not reach FreeLibrary.
    if (s_module >= 32)
      FreeLibrary(s_module);
  }
  // A fatal failure in SetUp keeps the test body from running, so the bodies use s_module without
  // checking it again. With a failed load, each test reports this message.
  void SetUp() override { ASSERT_GE(s_module, 32) << "TAVRES.DLL did not load"; }
  static HINSTANCE s_module;
};
HINSTANCE Tavres::s_module = 0;

// The menu flattened to lines: "[popup text" opens a popup, "]" closes it,
// "-" is a separator, items are "id text" with " grayed"/" checked" added.
void Flatten(const std::vector<res::MenuItemTemplate>& items, std::vector<std::string>& out) {
  // Walks depth first in menu order and appends to out without clearing it, which is what lets the
  // recursive calls add to the same list.
  for (const res::MenuItemTemplate& i : items) {
    // Popups are handled before ids and flags are looked at, so a popup's line shows its text
    // alone, with no id and no grayed or checked state.
    if (i.IsPopup()) {
      out.push_back("[" + i.text);
      Flatten(i.items, out);
      out.push_back("]");
      continue;
    }
    if (i.IsSeparator()) {
      out.push_back("-");
      continue;
    }
    // The text keeps its ampersand and its tab, so a state word lands after the key name: id 65
    // becomes "65 &Save\tCtrl+F1 grayed".
    std::string line = std::to_string(i.id) + " " + i.text;
    // Grayed is added before checked. An item with both flags would read " grayed checked", and
    // the expected lines have to follow that order.
    if (i.flags & res::kMenuGrayed)
      line += " grayed";
    if (i.flags & res::kMenuChecked)
      line += " checked";
    out.push_back(line);
  }
}

TEST_F(Tavres, FrameMenuHoldsEveryItem) {
  // The order counts, since lines are compared by position. Each "[" line needs its own "]": the
  // Edit menu ends in "]", "]" because the Select popup closes just before Edit itself does. A
  // menu item that is added, moved or given another starting state needs the same edit here.
  const std::vector<std::string> expected = {
      "[&File", "61 &New", "62 &Open...", "64 &Close", "-", "65 &Save\tCtrl+F1 grayed", "66 Save &As... grayed", "-",
      "73 &Import... grayed", "77 Import G&raph... grayed", "75 &Export... grayed", "-", "67 &Directory...", "-",
      "68 Net&work Options... grayed", "-", "71 Pa&ge Setup...", "69 &Print...\tCtrl+F7", "70 Printer Se&tup...", "-",
      "76 E&xit", "]",
      "[&Edit", "141 &Undo\tAlt+BkSp grayed", "-", "143 Cu&t\tShift+Del grayed", "142 &Copy\tCtrl+Ins grayed",
      "144 &Paste\tShift+Ins grayed", "145 Cl&ear\tDel grayed", "-", "147 Paste &Link grayed", "[Link &Options",
      "204 &Edit... grayed", "206 &Mode... grayed", "202 &Update... grayed", "205 &Delete... grayed", "]", "-",
      "146 &Replicate\tCtrl+F3 grayed", "-", "[&Select", "165 &All\tF4", "166 &None", "164 &Cycle... grayed",
      "163 &Like... grayed", "-", "161 &Inside grayed", "162 &Touching grayed", "]", "]",
      "[&View", "221 &Full Page grayed", "222 &In grayed", "223 &Out grayed", "224 &Last grayed",
      "227 &Redraw\tF9 grayed", "-", "228 &Current Page grayed", "229 Page &Sorter grayed", "230 &Text Outliner", "-",
      "225 Look&sheet Pages\tShift+F9 grayed", "226 &Presentation Pages\tShift+F9 grayed", "-",
      "231 Scree&n Show...\tAlt+F10 grayed", "]",
      "[&Page", "241 &New...\tF7 grayed", "242 &Remove grayed", "243 &Duplicate\tAlt+F7 grayed", "-",
      "244 &Choose Page Layout... grayed", "245 &Unlink Page Layout grayed", "-", "250 &Background...", "]",
      "[&Style", "261 &Attributes... grayed", "262 &Default Attributes...", "-", "263 Choose Look&sheet Set...",
      "264 Choose &Palette...", "267 &Edit Palette...", "-", "268 &Units && Grids...", "]",
      "[&Text", "304 &Edit\tF2", "-", "[&Face", "321 &Reset To Level", "]", "[&Size", "422 8", "423 10", "424 12",
      "425 14", "426 18", "427 24", "428 36", "429 48", "430 72", "431 &Other...", "421 &Reset To Level", "]",
      "[&Appearance", "442 &Normal", "444 &Bold", "443 &Italic", "445 &Underline", "446 &Strikeout",
      "441 &Reset To Level", "]", "460 &Color... grayed", "-", "303 &Bullet... grayed", "305 B&ullet Color... grayed",
      "-", "302 F&rame... grayed", "301 &Level Settings... grayed", "]",
      "[&Graph", "5001 &New...", "5002 &Edit Data && Titles...", "-", "[&Type", "5039 &Gallery...", "-", "5022 &Bar",
      "5030 &Stacked Bar", "5023 Ho&rizontal Bar", "5031 Hori&zontal Stacked Bar", "-", "5021 &Line checked",
      "5029 Bar-Li&ne", "-", "5033 Single &Pie", "5024 &Multiple Pie", "-", "5028 &Area", "5025 &XY (Scatter)",
      "5027 &High-Low-Close-Open", "5026 &Table", "-", "5032 &3D Bar (XYZ)", "]", "5004 &Attributes...", "-",
      "5008 &Scale...", "5007 &Grid...", "5006 &Frame...", "-", "5005 &Legend...", "5009 &Headings && Notes...",
      "[Ax&is Titles && Labels", "5041 &Titles...", "5042 &Labels...", "]", "5014 &Pie Titles && Labels...",
      "5010 &Value Labels...", "5016 All Te&xt...", "-", "5011 Ta&ble...", "-", "5013 Bac&kground...", "-",
      "[&Options", "5061 &Pie...", "5062 &XY Scatter...", "5063 &Date Fill...", "5064 &Enter goes down...", "]",
      "5015 &Replace Defaults", "]",
      "[&Arrange", "501 &Group grayed", "502 &Ungroup grayed", "-", "[&Priority", "521 &Top", "522 &Bottom",
      "524 &Send Forward One\tShift+F8", "523 &Fall Back One\tF8", "]", "-", "503 &Align... grayed", "504 &Rotate",
      "[&Flip", "541 &Left to Right", "542 &Top to Bottom", "]", "-", "507 Points &Mode\tShift+F6",
      "[&Edit Points", "561 &Add Point\tIns", "207 &Delete Points\tDel", "562 &Break", "]", "-", "[Con&vert",
      "581 To &Lines", "582 To &Polygons", "]", "-", "505 &Connect Lines", "-", "506 Crop &Bitmap... grayed", "]",
      "[T&ools", "[&Spell Check\tCtrl+F2", "641 &Word...", "642 &Current Page...", "643 &Presentation...", "-",
      "645 &Include Graphs checked", "-", "644 &Language Options...", "646 &Dictionary...", "]", "-",
      "[&Icon Palette", "701 &Hide", "-", "702 &Floating", "703 &Left", "704 &Right", "705 &Top", "706 &Bottom", "-",
      "707 &Customize", "]", "-", "621 &Add to Symbol Library...", "628 Save &Default Presentation", "-",
      "622 &User Setup...", "-", "623 Prerelease &Options...", "630 S&ystem Information...", "631 &Profiler On/Off",
      "624 Debu&g", "629 &Memory Manager Info", "-", "625 Version ", "]",
      "[&Window", "661 &Tile grayed", "662 &Cascade grayed", "]",
      "[&Help", "681 &Index", "685 &Using Help", "686 &Keyboard", "683 &How Do I?", "-", "687 Vexamo &Basics",
      "688 &What's New", "-", "689 &Tutorial", "-", "684 &About Vexamo Graphics...", "]",
  };
  res::MenuTemplate menu;
  ASSERT_TRUE(res::LoadMenuTemplate(s_module, MAKEINTRESOURCE(1), menu));
  std::vector<std::string> got;
  Flatten(menu.items, got);
  // The sizes must agree before the loop, which indexes both lists with one counter. A fatal check
  // also avoids a long run of mismatches after a single missing line.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], expected[i]) << "line " << i;
}

TEST_F(Tavres, PopupGroupIdsAreTheOnesTheGrayingUses) {
  // The group id of a popup is its first plain item's id rounded down to 20.
  res::MenuTemplate menu;
  ASSERT_TRUE(res::LoadMenuTemplate(s_module, MAKEINTRESOURCE(1), menu));
  std::vector<int> groups;
  // Only top-level popups give a group, and their order in the menu bar is the order of the
  // expected ids.
  for (const res::MenuItemTemplate& popup : menu.items) {
    int id = 0;
    for (const res::MenuItemTemplate& i : popup.items)
      if (!i.IsPopup() && !i.IsSeparator()) {
        // Nested popups and separators are passed over, not entered. The Tools menu opens with the
        // Spell Check and Icon Palette popups, so its first plain item is 621 and its group is
        // 620. A popup without a plain item would leave id at 0.
        id = i.id;
        break;
      }
    // Integer division drops the remainder: 304 / 20 is 15, and 15 * 20 gives 300 for the Text
    // menu, although its first item is not its lowest id.
    groups.push_back(id / 20 * 20);
  }
  EXPECT_EQ(groups, (std::vector<int>{60, 140, 220, 240, 260, 300, 5000, 500, 620, 660, 680}));
}

TEST_F(Tavres, AcceleratorTableHoldsEveryKey) {
  constexpr uint8_t S = res::kAccelShift, C = res::kAccelControl, A = res::kAccelAlt;
  // mods is the exact set of Shift, Control and Alt bits, not a minimum, so F4 and Shift+F4 are
  // separate rows with different commands.
  struct Key {
    uint16_t key;
    uint8_t mods;
    uint16_t command;
  };
  const Key expected[] = {
      {kF1, 0, 958},      {kF1, C, 65},        {kF2, 0, 951},       {kF2, C, 641},
      {kF3, C, 146},      {kF4, 0, 165},       {kF4, S, 953},       {kF6, 0, 959},
      {kF6, S, 507},      {kF7, 0, 247},       {kF7, S, 954},       {kF7, C, 69},
      {kF7, A, 243},      {kF8, 0, 523},       {kF8, S, 524},       {kF9, 0, 227},
      {kF9, S, 956},      {kF9, A, 957},       {kF10, A, 231},      {kBack, A, 141},
      {kDelete, S, 143},  {kDelete, C, 207},   {kInsert, 0, 561},   {kInsert, C, 142},
      {kInsert, S, 144},  {kDelete, 0, 145},   {kPrior, C, 249},    {kNext, C, 248},
  };
  std::vector<res::AccelEntry> table;
  ASSERT_TRUE(res::LoadAccelTable(s_module, MAKEINTRESOURCE(1), table));
  // The expected rows have no key and modifier pair twice. Equal sizes together with exactly one
  // match for each row therefore leave no room for an extra entry in the table.
  EXPECT_EQ(table.size(), std::size(expected));
  for (const Key& k : expected) {
    int matches = 0;
    // The scan goes on after a match so that a duplicate is counted. Two entries for the same key
    // would make the command depend on which one is found first.
    for (const res::AccelEntry& e : table) {
      // The mask removes the other flag bits before comparing. Those are checked separately below,
      // so a wrong one is reported as such and not as a missing key.
      if (e.key == k.key && (e.flags & (S | C | A)) == k.mods) {
        ++matches;
        EXPECT_EQ(e.command, k.command) << "key " << k.key << " mods " << int(k.mods);
        EXPECT_EQ(e.flags & (res::kAccelVirtKey | res::kAccelNoInvert), res::kAccelVirtKey | res::kAccelNoInvert);
      }
    }
    EXPECT_EQ(matches, 1) << "key " << k.key << " mods " << int(k.mods);
  }
}

TEST_F(Tavres, SaveLabelNamesTheKeyThatSaves) {
  std::vector<res::AccelEntry> table;
  ASSERT_TRUE(res::LoadAccelTable(s_module, MAKEINTRESOURCE(1), table));
  res::MenuTemplate menu;
  ASSERT_TRUE(res::LoadMenuTemplate(s_module, MAKEINTRESOURCE(1), menu));
  // Separators take a position too: New, Open, Close and a separator are 0 to 3, which puts Save
  // at 4. The id check that follows catches a menu whose order has changed.
  const res::MenuItemTemplate& save = menu.items[0].items[4];
  ASSERT_EQ(save.id, 65);
  // In "&Save\tCtrl+F1" the tab is at 5, so the label starts at 6. Without a tab, find returns
  // npos, adding 1 wraps to 0, and the whole text is compared and fails.
  std::string label = save.text.substr(save.text.find('\t') + 1);
  EXPECT_EQ(label, "Ctrl+F1");
  bool found = false;
  // Ties the menu to the accelerator table: the key named in the label must send the same command,
  // 65, as the item. Alt is not looked at here; the test of the whole table compares it.
  for (const res::AccelEntry& e : table)
    found |= e.command == 65 && e.key == kF1 && (e.flags & res::kAccelControl) && !(e.flags & res::kAccelShift);
  EXPECT_TRUE(found);
}

// The strings of a list: NUL-terminated, up to the 0xFF after the last.
std::vector<std::string> ListStrings(HINSTANCE module, uint16_t id, bool& terminated) {
  const uint8_t* data;
  size_t size;
  std::vector<std::string> out;
  // Set before the first return, so a resource that is not found and a string that runs off the
  // end both report false. Callers can pass an uninitialized flag.
  terminated = false;
  if (!res::FindBytes(module, RT_RCDATA, MAKEINTRESOURCE(id), data, size))
    return out;
  size_t at = 0;
  // 0xFF ends the list only where a string would start; inside a string it is kept as text. The
  // bytes 'a', 0, 0, 0xFF give "a" and "", then stop at offset 3.
  while (at < size && data[at] != 0xFF) {
    size_t end = at;
    while (end < size && data[end])
      ++end;
    // The data ended without a NUL. The partial string is dropped and terminated stays false.
    if (end == size)
      return out;
    // An empty string is stored as well, since strings are looked up by position and skipping one
    // would shift all later indexes. List 3 has such an entry at index 1.
    out.emplace_back(reinterpret_cast<const char*>(data + at), end - at);
    at = end + 1;
  }
  // True only if the 0xFF is the very last byte. Bytes after it, or data that ends without it,
  // give false.
  terminated = at + 1 == size;
  return out;
}

TEST_F(Tavres, StringListsHaveTheirCountsAndNamedStrings) {
  // Indexes count from 0. The samples include the first and last string of each list, such as 0
  // and 255 of the 256 in list 1, so a shift at either end shows up.
  struct Named {
    uint16_t list;
    size_t index;
    const char* text;
  } named[] = {
      {1, 0, "dark red gray"},   {1, 15, "black"},
      {1, 255, "white"},         {2, 0, "Default"},
      {2, 1, "Attributes"},      {2, 2, "Mixed"},
      {2, 3, "Rectangle"},       {2, 16, "Vexamo Graphics"},
      {2, 17, "Untitled"},       {2, 51, "Type text here"},
      {2, 52, "Place graphic here"}, {2, 101, "&Undo %s"},
      {2, 102, "\tAlt+BkSp"},    {2, 140, "List Files"},
      {2, 226, "DEFAULT.PRE"},   {2, 237, "VXW"},
      {2, 246, "&Hide"},         {2, 247, "&Show"},
      {2, 250, "PRE"},           {2, 252, "&Current Page..."},
      {2, 253, "&Outline Text..."}, {2, 257, "American"},
      {2, 276, "Russian"},       {2, 277, "L021"},
      {2, 286, "L030"},          {3, 0, ".."},
      {3, 1, ""},                {3, 2, "Delete Objects"},
      {3, 57, ""},               {3, 59, "Close Graph Data"},
      {4, 0, "brick gray"},      {4, 119, "50% gray"},
  };
  // Indexed by list id; slot 0 is only there because the ids start at 1.
  const size_t counts[] = {0, 256, 287, 60, 120};
  std::vector<std::string> lists[5];
  for (uint16_t id = 1; id <= 4; ++id) {
    bool terminated;
    lists[id] = ListStrings(s_module, id, terminated);
    EXPECT_EQ(lists[id].size(), counts[id]) << "list " << id;
    EXPECT_TRUE(terminated) << "list " << id << " must end with one 0xFF byte";
  }
  for (const Named& n : named) {
    // A list that came out short ends the test here, before the next line would index past its
    // end.
    ASSERT_LT(n.index, lists[n.list].size());
    EXPECT_EQ(lists[n.list][n.index], n.text) << "list " << n.list << " index " << n.index;
  }
}

TEST_F(Tavres, StringTableTexts) {
  // The last rows are message names, stored at 10301 plus the message number: WM_COMMAND is
  // 0x0111, or 273, so its name has id 10574.
  struct Case {
    UINT id;
    const char* text;
  } cases[] = {
      {65, "Save the current file"},
      {8911, "Wait"},
      {8912, "Ready"},
      {8919, "Mem"},
      {9361, "This program does not run in real mode."},
      {9423, "Warning: ATM or other scalable font system not installed."},
      {9628, "Not enough memory is available"},
      {9841, "File not found."},
      {9844, "Access denied."},
      {9941, "Value must be between %s and %s for control %s"},
      {10301, "WM_NULL"},
      {10302, "WM_CREATE"},
      {10301 + 0x0111, "WM_COMMAND"},
      {10301 + 0x0311, "WM_PALETTECHANGED"},
  };
  for (const Case& c : cases) {
    char buf[256];
    // LoadString returns the number of characters copied without the NUL, which is why it is
    // compared with strlen. A text cut to fit the buffer would fail here.
    EXPECT_EQ(LoadString(s_module, c.id, buf, sizeof buf), static_cast<int>(std::strlen(c.text))) << c.id;
    EXPECT_STREQ(buf, c.text) << c.id;
  }
  int names = 0;
  // Covers message numbers 0 to 1023, the range below WM_USER. Numbers without a name load nothing
  // and add 0, so the total catches a name that was lost or added outside the samples above.
  for (UINT n = 0; n < 1024; ++n) {
    char buf[64];
    names += LoadString(s_module, 10301 + n, buf, sizeof buf) > 0;
  }
  EXPECT_EQ(names, 124);
}

TEST_F(Tavres, DialogsCursorsAndIcon) {
  res::DialogTemplate about;
  ASSERT_TRUE(res::LoadDialogTemplate(s_module, MAKEINTRESOURCE(574), about));
  EXPECT_EQ(about.caption, "About Vexamo Graphics");
  // Fatal, because the lines below index all three items.
  ASSERT_EQ(about.items.size(), 3u);
  // "#199" is the text form of integer resource id 199, the icon loaded at the end of this test.
  EXPECT_EQ(about.items[0].text, "#199");
  EXPECT_EQ(about.items[1].text, "About Vexamo Graphics...");
  EXPECT_EQ(about.items[2].id, 1);  // OK

  res::DialogTemplate error;
  ASSERT_TRUE(res::LoadDialogTemplate(s_module, MAKEINTRESOURCE(68), error));
  EXPECT_EQ(error.caption, "Error");
  // Gathering the ids first lets one comparison check their number and their order together.
  std::vector<uint16_t> ids;
  for (const auto& i : error.items)
    ids.push_back(i.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{13, 1, 23}));

  // The ids have a gap: 7 is not among the cursors loaded here. The true argument asks for a
  // cursor, where the icon below passes false.
  for (uint16_t id : {2, 3, 4, 5, 6, 8, 9}) {
    res::CursorImage c;
    ASSERT_TRUE(res::LoadCursorImage(s_module, MAKEINTRESOURCE(id), true, c)) << "cursor " << id;
    EXPECT_EQ(c.width, 32);
    EXPECT_EQ(c.height, 32);
  }
  res::CursorImage icon;
  ASSERT_TRUE(res::LoadCursorImage(s_module, MAKEINTRESOURCE(199), false, icon));
  EXPECT_EQ(icon.width, 32);
}

TEST_F(Tavres, FunctionKeyLabelSetsHaveEightyLabels) {
  for (uint16_t id : {401, 402, 403, 404}) {
    const uint8_t* data;
    size_t size;
    ASSERT_TRUE(res::FindBytes(s_module, RT_RCDATA, MAKEINTRESOURCE(id), data, size)) << id;
    // Built with an explicit size so that NUL bytes are kept; the check of the last byte depends
    // on it.
    std::string text(reinterpret_cast<const char*>(data), size);
    // Must stay fatal and come first, since back() and pop_back() are undefined on an empty
    // string.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\0');
    // Without this the NUL would become part of the last label.
    text.pop_back();
    // Starting with one empty label makes the count one more than the commas: 79 commas give 80
    // labels. Two commas in a row give an empty label, which keeps its position.
    std::vector<std::string> labels(1);
    for (char c : text) {
      if (c == ',')
        labels.emplace_back();
      else
        labels.back() += c;
    }
    // Fatal, so the fixed indexes below are within range.
    ASSERT_EQ(labels.size(), 80u) << id;
    EXPECT_EQ(labels[0], "Help");
    // Each modifier takes ten labels, so Shift+F1 is at 10 and Ctrl+F1 at 20. "File Save" there
    // agrees with the accelerator table, where Ctrl+F1 sends 65. Sets 402 and 404 are checked only
    // for their count and first label.
    if (id == 403) {
      EXPECT_EQ(labels[10], "");           // Shift+F1
      EXPECT_EQ(labels[20], "File Save");  // Ctrl+F1
    }
    if (id == 401)
      EXPECT_EQ(labels[20], "File Save");
  }
}

}  // namespace
