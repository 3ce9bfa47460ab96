// Unit fields: conversions, the decimals rule, reads that keep the stored value
// exact, and the range and precision messages.
#include "app/unitfld.h"

#include <cmath>
#include <string>

#include "app/prefs.h"
#include "controls_fixture.h"

namespace {

// Checks the unit-field functions against edit controls on the application frame, with a fake
// presentation supplying scale and unit. SetUp installs the two hooks that let the unit functions
// read a FakePres, and creates the fields. The tests then put text or a stored value into a field,
// read it back and compare result, value and buffer. Errors turn up in two places: the fixture's
// list of shown errors, or the error stack when they were only pushed.
struct FakePres {
  double scale;
  int unit;
};
// The hooks get the presentation as an untyped pointer, so whatever a test hands to a unit
// function must be a FakePres.
double Scale(const void* p) { return static_cast<const FakePres*>(p)->scale; }
int Unit(const void* p) { return static_cast<const FakePres*>(p)->unit; }

class UnitFields : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    UnitPresHooks hooks{Scale, Unit};
    UnitSetPresHooks(&hooks);
    dialog = App().frame;
    // Each label is created directly before its edit field and has the id one lower. The range
    // message for field 19 is expected to carry the text of label 18.
    for (int id : {18, 19, 20, 21})
      CreateWindow(id == 18 || id == 20 ? "static" : "edit", id == 18 ? "&Horizontal:" : (id == 20 ? "Spacing:" : ""),
                   WS_CHILD | WS_VISIBLE | (id == 19 || id == 21 ? WS_BORDER : 0), 10, id * 20, 100, 18, dialog,
                   static_cast<HMENU>(id), App().instance, nullptr);
  }
  void TearDown() override {
    UnitSetPresHooks(nullptr);
    ControlsTest::TearDown();
  }
  std::string Text(int id) {
    char t[64] = {};
    GetDlgItemText(dialog, id, t, sizeof t);
    return t;
  }
  HWND dialog = 0;
  // 900 internal units per inch shown in millimetres, which makes 900 / 25.4 = 35.433 internal
  // units per shown unit.
  FakePres mm{900, 0};
};

TEST_F(UnitFields, DecimalsFollowTheInternalResolution) {
  struct Case {
    double x;
    int d;
  } cases[] = {{900 / 25.4, -1}, {900 / 2.54, -2}, {900, -2}, {900 / 72.0, -1}, {900 / 6.0, -2},
               {10, 0},         {10.5, -1},       {1, 1},    {0.5, 1},         {0.05, 2},
               // A scale of 0 or a broken number shows whole numbers instead of looping.
               {0, 0},          {-3, 0},          {NAN, 0},  {INFINITY, 0}};
  for (const Case& c : cases) EXPECT_EQ(UnitDecimals(c.x), c.d) << c.x;
}

TEST_F(UnitFields, ConversionsTruncateAndRoundTrip) {
  double x = 0;
  UnitFactor(&mm, &x);
  EXPECT_NEAR(x, 35.433, 0.001);
  EXPECT_EQ(UnitToInternal(&mm, 2.8), 99);  // 99.2 truncated
  double back = 0;
  UnitFromInternal(&mm, 900, &back);
  EXPECT_NEAR(back, 25.4, 1e-9);
  FakePres odd{900, 9};  // an unknown unit counts as inches
  UnitFactor(&odd, &x);
  EXPECT_EQ(x, 900);
  // The high word is the whole part and the low word the fraction: 0x18000 / 65536 = 1.5.
  UnitFixedToDouble(0x00018000u, &back);
  EXPECT_EQ(back, 1.5);
}

TEST_F(UnitFields, WritingTrimsTrailingZeros) {
  HWND field = GetDlgItem(dialog, 19);
  // 100 / 35.433 = 2.822, shown with one decimal.
  UnitFieldSetValue(&mm, field, 100);
  EXPECT_EQ(Text(19), "2.8");
  FakePres cm{900, 1};
  UnitFieldSetValue(&cm, field, 4430);  // 12.50 cm
  EXPECT_EQ(Text(19), "12.5");
  // Trimming stops at one digit after the separator, so 30.00 becomes 30.0 and not 30.
  UnitFieldSetValue(&cm, field, 10630);  // 30.00 cm
  EXPECT_EQ(Text(19), "30.0");
  FakePres whole{1, 2};  // one unit per inch: no decimals
  UnitFieldSetValue(&whole, field, 120);
  EXPECT_EQ(Text(19), "120");
}

TEST_F(UnitFields, AnUnchangedFieldKeepsTheStoredValueExactly) {
  double x = 0;
  UnitFactor(&mm, &x);
  UnitFieldSetValue(&mm, GetDlgItem(dialog, 19), 100);
  int32_t stored = 100;
  char buffer[32];
  ASSERT_EQ(UnitFieldGet(dialog, 19, buffer, &stored, 1, 10000, x), 1);
  EXPECT_EQ(stored, 100);  // not 99, the rounding of 2.8 x 35.4
  EXPECT_STREQ(buffer, "2.8");
  SetDlgItemText(dialog, 19, "5");
  ASSERT_EQ(UnitFieldGet(dialog, 19, buffer, &stored, 1, 10000, x), 1);
  // The text no longer matches what 100 is shown as, so it is converted: 5 x 35.433 = 177.2,
  // truncated.
  EXPECT_EQ(stored, 177);
}

// The largest value, 10000, is shown as 282.2, which converts back to only 9999; the bound itself
// must be stored. Likewise 0.1 converts to 3 but yields the minimum 1. A refused text leaves the
// stored 500 alone.
TEST_F(UnitFields, GetRefusesZeroEmptyAndOutOfRangeAndClampsAtTheBounds) {
  double x = 0;
  UnitFactor(&mm, &x);
  struct Case {
    const char* text;
    int result;
    int32_t stored;  // after, starting from 500
  } cases[] = {{"", 0, 500}, {"0", 0, 500}, {"abc", 0, 500}, {"400", 0, 500},
               // exactly the largest shown value is taken as the maximum
               {"282.2", 1, 10000},
               // one shown step above the minimum may still stand for it
               {"0.1", 1, 1}};
  for (const Case& c : cases) {
    SetDlgItemText(dialog, 19, c.text);
    int32_t stored = 500;
    EXPECT_EQ(UnitFieldGet(dialog, 19, nullptr, &stored, 1, 10000, x), c.result) << c.text;
    EXPECT_EQ(stored, c.stored) << c.text;
  }
}

TEST_F(UnitFields, ReadRejectsBadNumbersWithTheRangeMessage) {
  for (const char* text : {"12.5.3", "0", "", "300"}) {
    // Emptied on every pass, because the check below expects exactly one error per text.
    controls_test::ShownErrors().clear();
    SetDlgItemText(dialog, 19, text);
    EXPECT_EQ(UnitFieldRead(&mm, dialog, 19, 1, 10000, 1), 0) << text;
    ASSERT_EQ(controls_test::ShownErrors().size(), 1u) << text;
    EXPECT_EQ(controls_test::ShownErrors()[0].id, ERR_FIELD_RANGE);
    // The label loses its ampersand and everything from its colon.
    EXPECT_EQ(controls_test::ShownErrors()[0].text, "Value must be between 0.0 and 282.2 for control \"Horizontal\"")
        << text;
    // The rejected field must hold the focus, ready to be corrected.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 19));
  }
  SetDlgItemText(dialog, 19, "12.5");
  EXPECT_EQ(UnitFieldRead(&mm, dialog, 19, 1, 10000, 1), 1);
}

TEST_F(UnitFields, ReadRejectsMoreDecimalsThanTheUnitHas) {
  SetDlgItemText(dialog, 21, "2.85");
  EXPECT_EQ(UnitFieldRead(&mm, dialog, 21, 1, 10000, 1), 0);
  DWORD id = 0;
  ASSERT_EQ(ErrCount(0, nullptr, &id), 1);  // pushed for the normal path, not shown yet
  EXPECT_EQ(id, ERR_UNIT_PRECISION);
  const ErrorEntry& e = ErrStackView().entries[0];
  EXPECT_STREQ(e.args[0], "2.85");
  // The suggested text is 2.8, where rounding to the nearest would give 2.9.
  EXPECT_STREQ(e.args[1], "2.8");
  ErrClear();
  FakePres whole{1, 2};
  SetDlgItemText(dialog, 21, "12.");  // a separator at the very end is allowed
  EXPECT_EQ(UnitFieldRead(&whole, dialog, 21, 1, 1000, 1), 1);
  SetDlgItemText(dialog, 21, "12.5");
  EXPECT_EQ(UnitFieldRead(&whole, dialog, 21, 1, 1000, 0), 0);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);  // without report nothing is pushed
}

TEST_F(UnitFields, IntegerAndRealChecks) {
  int v = 0;
  SetDlgItemText(dialog, 19, "12a");
  // The caller supplies the quotes around the name here; the message adds none.
  EXPECT_EQ(DlgCheckInt(dialog, 19, 1, 99, &v, "\"Count\""), 0);
  ASSERT_EQ(controls_test::ShownErrors().size(), 1u);
  EXPECT_EQ(controls_test::ShownErrors()[0].text, "Value must be between 1 and 99 for control \"Count\"");
  SetDlgItemText(dialog, 19, "-5");
  EXPECT_EQ(DlgCheckInt(dialog, 19, -10, 10, &v, "x"), 1);
  EXPECT_EQ(v, -5);
  // SetUp creates no control 99, and a missing control passes the check.
  EXPECT_EQ(DlgCheckInt(dialog, 99, 1, 2, &v, "missing"), 1);

  double d = 0;
  SetDlgItemText(dialog, 19, "7.25");
  EXPECT_EQ(DlgCheckReal(dialog, 19, 0, 10, &d, "r", 2), 1);
  EXPECT_EQ(d, 7.25);
  // Drops the error left by the integer check, so that the count below covers the real check
  // alone.
  controls_test::ShownErrors().clear();
  EXPECT_EQ(DlgCheckReal(dialog, 19, 0, 5, &d, "\"r\"", -1), 0);
  ASSERT_EQ(controls_test::ShownErrors().size(), 1u);
  EXPECT_EQ(controls_test::ShownErrors()[0].text, "Value must be between 0 and 5 for control \"r\"");
  SetDlgItemText(dialog, 19, "nonsense");
  EnableWindow(GetDlgItem(dialog, 19), FALSE);
  EXPECT_EQ(DlgCheckReal(dialog, 19, 0, 5, &d, "r", 1), 1);  // a disabled field accepts anything
}

}  // namespace
