// Catch and throw, and the 16-bit arithmetic helpers others build on.
#include <gtest/gtest.h>

#include "app/catch.h"
#include "app/int16.h"

namespace {

// CatchCall runs each small function below with a catch record between its two arguments, and
// gives 0 when the function returns or the thrown code when it throws. Whether code past a throw
// ran shows in g_afterThrow and in values written through pointer arguments. The integer helpers
// are checked separately, mostly at the edges of their ranges.
int g_afterThrow = 0;
CatchRecord g_copy;

int32_t ReturnsSeven(uintptr_t, CatchRecord*, uintptr_t) { return 7; }
int32_t ThrowsCode(uintptr_t code, CatchRecord* rec, uintptr_t) { CatchThrow(rec, static_cast<uint16_t>(code)); }
void Deep(int depth, CatchRecord* rec) {
  if (depth < 0) return;
  if (depth == 0) {
    CatchThrow(rec, 9);
  } else {
    Deep(depth - 1, rec);
    // Reached only if the deeper call returns; were the throw to return, Deep(5) would add 5 here
    // and ThrowsDeep one more.
    ++g_afterThrow;
  }
}
int32_t ThrowsDeep(uintptr_t, CatchRecord* rec, uintptr_t) {
  Deep(5, rec);
  ++g_afterThrow;
  return 0;
}
int32_t ThrowsThroughCopy(uintptr_t, CatchRecord* rec, uintptr_t) {
  // A throw through a plain copy must still land in the CatchCall that filled the original, which
  // is active here.
  g_copy = *rec;
  CatchThrow(&g_copy, 4);
}
// The added 1 proves the record is not null: 41 arrives as 42.
int32_t PassesArgs(uintptr_t first, CatchRecord* rec, uintptr_t second) {
  *reinterpret_cast<uintptr_t*>(second) = first + (rec != nullptr ? 1 : 0);
  return 0;
}
// Inner frame that lets the outer record's throw pass through it.
int32_t InnerFrame(uintptr_t outer, CatchRecord*, uintptr_t) {
  CatchThrow(reinterpret_cast<CatchRecord*>(outer), 3);
}
// The store happens only if the inner CatchCall returns, so the caller's marker value survives a
// throw to the outer record.
int32_t OuterFrame(uintptr_t result, CatchRecord* rec, uintptr_t) {
  *reinterpret_cast<uint16_t*>(result) = CatchCall(InnerFrame, reinterpret_cast<uintptr_t>(rec), 0);
  return 0;
}

TEST(CatchTest, Results) {
  EXPECT_EQ(CatchCall(ReturnsSeven, 0, 0), 0) << "the function's own result is discarded";
  EXPECT_EQ(CatchCall(ThrowsCode, 0, 0), 1) << "a thrown 0 arrives as 1";
  EXPECT_EQ(CatchCall(ThrowsCode, 6, 0), 6);
  g_afterThrow = 0;
  EXPECT_EQ(CatchCall(ThrowsDeep, 0, 0), 9);
  EXPECT_EQ(g_afterThrow, 0) << "nothing after the throw point runs";
  EXPECT_EQ(CatchCall(ThrowsThroughCopy, 0, 0), 4);
  uintptr_t out = 0;
  EXPECT_EQ(CatchCall(PassesArgs, 41, reinterpret_cast<uintptr_t>(&out)), 0);
  EXPECT_EQ(out, 42u);
}

TEST(CatchTest, ThrowThroughOuterRecordAbandonsInnerFrame) {
  uint16_t inner = 0xAAAA;
  EXPECT_EQ(CatchCall(OuterFrame, reinterpret_cast<uintptr_t>(&inner), 0), 3);
  EXPECT_EQ(inner, 0xAAAA) << "the inner CatchCall never returned";
}

TEST(Int16Test, WrapHalveDivide) {
  EXPECT_EQ(Int16Add(32767, 1), -32768);
  EXPECT_EQ(Int16Sub(-32768, 1), 32767);
  EXPECT_EQ(Int16Mul(300, 300), static_cast<int16_t>(90000 - 65536));
  EXPECT_EQ(Int16Neg(-32768), -32768);
  EXPECT_EQ(UInt16Wrap(-5), 65531);
  EXPECT_EQ(Int32Add(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(Int32Neg(INT32_MIN), INT32_MIN);
  // Halving rounds down, so -3 gives -2 where C++ division would give -1.
  struct Half {
    int16_t in, out;
  } halves[] = {{3, 1}, {-3, -2}, {-1, -1}, {0, 0}, {-32768, -16384}};
  for (const Half& h : halves) EXPECT_EQ(Int16Half(h.in), h.out) << h.in;
  // Quotients round toward zero and the remainder takes the dividend's sign; -32768 / -1 wraps,
  // and a zero divisor gives 0 for both.
  struct Div {
    int16_t a, b, q, r;
  } divs[] = {{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-32768, -1, -32768, 0}, {5, 0, 0, 0}};
  for (const Div& d : divs) {
    EXPECT_EQ(Int16Div(d.a, d.b), d.q) << d.a << "/" << d.b;
    EXPECT_EQ(Int16Mod(d.a, d.b), d.r) << d.a << "%" << d.b;
  }
  EXPECT_EQ(Int32Div(INT32_MIN, -1), INT32_MIN);
  // The product, 10000000000, exceeds 32 bits, so it must be held wider until divided.
  EXPECT_EQ(Int32MulDiv(100000, 100000, 1000), 10000000);
  EXPECT_EQ(Int32MulDiv(1, 2, 0), 0);
}

}  // namespace
