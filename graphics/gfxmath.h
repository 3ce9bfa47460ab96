// Small numeric helpers of the drawing services: conversions from doubles to the
// period's integer widths without undefined behaviour for values out of range.
#pragma once

#include <cmath>
#include <cstdint>

#include "app/int16.h"

// Truncation toward zero as a 32-bit integer; values beyond the range saturate and a
// NaN gives 0, so a degenerate scale never turns into undefined behaviour.
inline int32_t GfxTrunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The same, kept to 16 bits the way the period's code stored such results.
inline int16_t GfxTrunc16(double v) { return Int16Wrap(GfxTrunc(v)); }

inline constexpr double GfxPi = 3.14159265358979323846;
