// The status line: the readout's number texts in the five units, the selection
// names in field 0, and renaming the page from field 1.
#include "app/statline.h"

#include <cstring>
#include <string>

#include "app/ctlline.h"
#include "app/loadres.h"
#include "app/prefs.h"
#include "app/tavicon.h"
#include "controls_fixture.h"

using namespace plat::test;

namespace {

// Every hook gets this record as a bare void pointer and reads its answer from it, so a test
// steers the status line by changing a field between calls.
struct FakePres {
  void* heaps = nullptr;  // a record with the ten heap slots
  StatusReadout* readout = nullptr;
  int active = 1, coordinates = 1, unit = 0, pixels = 0, idle = 0, view = 0;
  StatusSelection sel{};
  std::string page = "Title";
  std::string other = "Chart";  // the other page of the list
  // Counted by the hooks, so a test can tell a rename that was carried out from one that left the
  // same name behind.
  int renames = 0, relayouts = 0, removed = 0;
};
FakePres* P(void* p) { return static_cast<FakePres*>(p); }

// The lambdas capture nothing, which lets them convert to plain function pointers; state has to
// come in through the argument. Hooks not set here stay null because of the empty braces.
StatusPresHooks Hooks() {
  StatusPresHooks h{};
  h.readout = [](void* p) { return P(p)->readout; };
  h.setReadout = [](void* p, StatusReadout* r) { P(p)->readout = r; };
  h.isActive = [](void* p) { return P(p)->active; };
  h.coordinates = [](void* p) { return P(p)->coordinates; };
  h.unitIndex = [](void* p) { return P(p)->unit; };
  h.pixels = [](void* p) { return P(p)->pixels; };
  h.pointerIdle = [](void* p) { return P(p)->idle; };
  h.viewMode = [](void* p) { return P(p)->view; };
  // The selection record itself serves as the page context, and FakeEngine casts it back to a
  // StatusSelection.
  h.pageContext = [](void* p) -> void* { return &P(p)->sel; };
  // Copies just the fields FakeEngine leaves alone. Count, type and attribute47 are not touched
  // here, so the two together rebuild the chosen selection.
  h.objectMarks = [](void* p, void*, StatusSelection* out) {
    const StatusSelection& s = P(p)->sel;
    out->hasProperty1 = s.hasProperty1;
    out->hasProperty2 = s.hasProperty2;
    out->property2 = s.property2;
    out->hasProperty4 = s.hasProperty4;
    out->chart = s.chart;
    std::memcpy(out->chartName, s.chartName, sizeof out->chartName);
    out->metafile = s.metafile;
    out->linkedMetafile = s.linkedMetafile;
  };
  h.pageName = [](void* p) { return P(p)->page.c_str(); };
  // Compares with the other page only and ignores case, so "chart" collides with "Chart" while the
  // page's own name passes.
  h.pageNameIsUnique = [](void* p, const char* name) { return strcasecmp(name, P(p)->other.c_str()) != 0 ? 1 : 0; };
  h.setPageName = [](void* p, const char* name) {
    P(p)->page = name;
    ++P(p)->renames;
  };
  h.sorterRelayout = [](void* p) { ++P(p)->relayouts; };
  h.servPageRemoved = [](void* p) { ++P(p)->removed; };
  return h;
}

// The engine's part of a selection: the count, type and attribute 47, with the
// presentation's marks added by objectMarks.
void FakeEngine(void* context, void** front, StatusSelection* out) {
  const auto* s = static_cast<const StatusSelection*>(context);
  // The front object is set to null for a count of 0, so the caller's pointer never keeps an old
  // value.
  out->count = s->count;
  out->type = s->type;
  out->attribute47 = s->attribute47;
  *front = s->count > 0 ? const_cast<StatusSelection*>(s) : nullptr;
}

class StatusLine : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_TRUE(LoadResTable(App().resources, APP_STRING_LIST, APP_STRING_LIST_COUNT));
    // The expected texts are written with a point, so the separator is fixed here before each
    // test.
    PrefSetSeparator(PREF_DECIMAL_SEP, '.');
    IconBoxRegister(App().instance);
    CtrlLineRegister(App().instance);
    ASSERT_NE(CtrlLineCreate(App().frame, App().instance), 0);
    StatusPresHooks h = Hooks();
    StatusSetPresHooks(&h);
    StatusSetEngineSelection(FakeEngine);
    pres.heaps = PresHeapsCreate(64);
    ASSERT_NE(pres.heaps, nullptr);
    // The readout lives in the presentation's heap 0.
    StatusPresHooks bound = h;
    // StatusReadoutCreate is given the heap record, not a FakePres, so the usual hooks would cast
    // the wrong memory. These two ignore their argument and keep the readout in g_readout.
    bound.setReadout = [](void*, StatusReadout* r) { g_readout = r; };
    bound.readout = [](void*) { return g_readout; };
    StatusSetPresHooks(&bound);
    ASSERT_EQ(StatusReadoutCreate(pres.heaps), 1);
    pres.readout = g_readout;
    // From here the hooks find the readout through pres.readout, which must be filled in first.
    StatusSetPresHooks(&h);
    PumpUntilIdle();
  }
  // The hooks go before the heaps, because the readout they hand out lives in heap 0.
  void TearDown() override {
    StatusSetPresHooks(nullptr);
    StatusSetEngineSelection(nullptr);
    PresHeapsKill(pres.heaps);
    LoadResTableRelease(APP_STRING_LIST);
    ControlsTest::TearDown();
  }
  // Returns a copy, so a text saved before an update can be compared with the field afterwards.
  std::string Field(int f) { return CtrlLineFieldText(f); }
  std::string EditText() {
    char t[100] = {};
    GetWindowText(CtrlLineEdit(), t, sizeof t);
    return t;
  }
  // Static so that lambdas without a capture can reach it.
  static inline StatusReadout* g_readout = nullptr;
  FakePres pres;
};

// The input is in tenths of unit 0: 1250 gives 125.0 there and 12.50 in unit 1. Larger numbers
// lose decimals, so 4567.8 shows as 4567, cut and not rounded. A leading space takes the place of
// the minus sign.
TEST_F(StatusLine, NumberTextsInTheFiveUnits) {
  struct Case {
    int32_t tenths;
    int unit;
    const char* text;
  } cases[] = {
      {1250, 0, " 125.0"}, {1250, 1, " 12.50"}, {1250, 2, " 4.92"},  {254, 3, " 72.00"}, {254, 4, " 6.00"},
      {-25, 0, "-2.50"},   {-2, 1, "-0.02"},     {-20, 0, "-2.00"},  {45678, 0, " 4567"},  {4568, 0, " 456.7"},
      {-452, 0, "-45.20"}, {0, 0, " 0.00"},
  };
  for (const Case& c : cases) {
    char out[16];
    StatusNumberText(StatusToUnit(c.tenths, c.unit), '.', out);
    EXPECT_STREQ(out, c.text) << c.tenths << " in unit " << c.unit;
  }
  char out[16];
  // The value is fixed point with 65536 to one, so -16384 is -0.25; the sign must survive although
  // the whole part is zero.
  StatusNumberText(-16384, '.', out);  // -0.25
  EXPECT_STREQ(out, "-0.25");
}

TEST_F(StatusLine, PositionsUseTheDecimalSeparatorAndSizesKeepThePoint) {
  PrefSetSeparator(PREF_DECIMAL_SEP, ',');
  pres.unit = 1;
  StatusReadoutUpdate(&pres, POINT{1250, 0});
  EXPECT_EQ(std::string(pres.readout->position).substr(0, 8), "X: 12,50");
  EXPECT_EQ(pres.readout->lastKind, STATUS_KIND_POSITION);
  pres.readout->mode = STATUS_MODE_OFFSET;
  // The size is taken from the previous point: 2500 - 1250 = 1250 tenths, or 12.50 in unit 1. It
  // shows a point even though the separator is now a comma.
  StatusReadoutUpdate(&pres, POINT{2500, 0});
  EXPECT_EQ(std::string(pres.readout->size).substr(0, 6), " 12.50");
  EXPECT_EQ(pres.readout->lastKind, STATUS_KIND_SIZE);
  EXPECT_NE(Field(2).find(" 12.50  x  0.00"), std::string::npos);
  PrefSetSeparator(PREF_DECIMAL_SEP, '.');
}

TEST_F(StatusLine, AnchorModeShowsOffsetsAndIdlePointerFallsBack) {
  POINT a{100, 100};
  // Anchor mode takes the point and passes straight on to offset mode.
  StatusReadoutSetMode(&pres, STATUS_MODE_ANCHOR, &a);
  EXPECT_EQ(pres.readout->mode, STATUS_MODE_OFFSET);
  // Across, 150 - 100 = 50 tenths gives 5.00; down, 80 - 100 = -20 gives -2.00.
  StatusReadoutUpdate(&pres, POINT{150, 80});
  EXPECT_NE(std::string(pres.readout->size).find(" 5.00"), std::string::npos);
  EXPECT_NE(std::string(pres.readout->size).find("-2.00"), std::string::npos);
  pres.idle = 1;
  StatusReadoutUpdate(&pres, POINT{10, 10});
  EXPECT_EQ(pres.readout->mode, STATUS_MODE_POSITION);
  EXPECT_STREQ(pres.readout->size, "");
  StatusReadoutShowAngle(&pres, 45);
  EXPECT_NE(Field(2).find("45 deg"), std::string::npos);
}

// Each switch is turned off while the other is on, so either one alone must stop the update.
TEST_F(StatusLine, NothingChangesWithTheCoordinatesSwitchOff) {
  StatusReadoutUpdate(&pres, POINT{10, 10});
  std::string before = Field(2);
  pres.coordinates = 0;
  StatusReadoutUpdate(&pres, POINT{500, 500});
  EXPECT_EQ(Field(2), before);
  pres.coordinates = 1;
  pres.active = 0;
  StatusReadoutUpdate(&pres, POINT{500, 500});
  EXPECT_EQ(Field(2), before);
}

TEST_F(StatusLine, FieldZeroNamesTheSelection) {
  // A count above one gives "Collection" whatever the type. For type 14, the value 50 gives the
  // looksheet name and 101 the plain one. Type 40 without metafile marks gives an empty text,
  // while a nonzero view gives a single space.
  struct Case {
    StatusSelection sel;
    int view;
    const char* text;
  } cases[] = {
      {{0}, 0, "No Selection"},
      {{2, 2}, 0, "Collection"},
      {{1, 2}, 0, "Rectangle"},
      {{1, 13, 0}, 0, "Line/Curve"},
      {{1, 13, 1}, 0, "Polygon/Shape"},
      {{1, 14, 0, 0, 1, 50}, 0, "Looksheet Text Block"},
      {{1, 14, 0, 0, 1, 101}, 0, "Text Block"},
      {{1, 14, 0, 0, 0, 0, 1}, 0, "Placement Block"},
      {{1, 14}, 0, "Text Block"},
      {{1, 15}, 0, "Circle/Ellipse"},
      {{1, 9}, 0, "Group"},
      {{1, 9, 0, 0, 0, 0, 0, 1, "Legend"}, 0, "Legend"},
      {{1, 40, 0, 0, 0, 0, 0, 0, "", 1, 1}, 0, "Linked Metafile"},
      {{1, 40, 0, 0, 0, 0, 0, 0, "", 1, 0}, 0, "Metafile"},
      {{1, 40}, 0, ""},
      {{1, 2}, 1, " "},
      {{1, 2}, 2, " "},
  };
  for (const Case& c : cases) {
    pres.sel = c.sel;
    pres.view = c.view;
    StatusShowSelection(&pres);
    EXPECT_EQ(Field(0), c.text) << c.text;
    EXPECT_STREQ(pres.readout->selection, c.text);
  }
  // A null presentation clears the field, unlike a selection of nothing, which shows "No
  // Selection".
  StatusShowSelection(nullptr);
  EXPECT_EQ(Field(0), "");
}

TEST_F(StatusLine, RenamingThePage) {
  Frame().activePres = App().frame;
  StatusShowText(pres.page.c_str());
  EXPECT_EQ(EditText(), "Title");
  // The cases run in order on one page. The rename that succeeds comes last, since the checks
  // after an error expect "Title" to be back.
  struct Case {
    const char* typed;
    std::string page;
    uint16_t error;
  } cases[] = {
      {"TITLE  \t", "Title", 0},  // the same name in other capitals changes nothing
      {"   ", "Title", ERR_PAGE_NAME_BLANK},
      {"chart", "Title", ERR_PAGE_NAME_NOT_UNIQUE},
      {"Summary ", "Summary", 0},
  };
  for (const Case& c : cases) {
    controls_test::ShownErrors().clear();
    // The typed name is written into the buffer of field 1, where StatusRenamePage picks it up;
    // trailing blanks and tabs are dropped before it is compared or stored.
    lstrcpy(CtrlLineFieldText(1), c.typed);
    StatusRenamePage(&pres);
    EXPECT_EQ(pres.page, c.page) << c.typed;
    if (c.error != 0) {
      // Stops the test here if the list is empty, since the next line reads its first entry.
      ASSERT_EQ(controls_test::ShownErrors().size(), 1u) << c.typed;
      EXPECT_EQ(controls_test::ShownErrors()[0].id, c.error);
      EXPECT_EQ(EditText(), "Title");  // the old name is back
      EXPECT_EQ(GetFocus(), CtrlLineEdit());
    } else {
      EXPECT_TRUE(controls_test::ShownErrors().empty());
    }
  }
  EXPECT_EQ(controls_test::ShownErrors().size(), 0u);
  // Of the four cases just "Summary " reaches the setter; the same name in capitals must not count
  // as a rename.
  EXPECT_EQ(pres.renames, 1);
  EXPECT_EQ(pres.removed, 1);
  Frame().activePres = 0;
}

}  // namespace
