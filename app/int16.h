// The period's 16-bit arithmetic, without signed overflow: sums, differences and
// products wrap to 16 (or 32) bits as the original machine did, halving rounds
// toward minus infinity (an arithmetic shift), and division truncates toward 0.
#pragma once

#include <cstdint>

// Low 16 bits of a value, read as signed or unsigned.
inline constexpr int16_t Int16Wrap(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
inline constexpr uint16_t UInt16Wrap(int64_t v) { return static_cast<uint16_t>(v); }
inline constexpr int32_t Int32Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

inline constexpr int16_t Int16Add(int16_t a, int16_t b) { return Int16Wrap(int32_t{a} + b); }
inline constexpr int16_t Int16Sub(int16_t a, int16_t b) { return Int16Wrap(int32_t{a} - b); }
inline constexpr int16_t Int16Mul(int16_t a, int16_t b) { return Int16Wrap(int32_t{a} * b); }
inline constexpr int16_t Int16Neg(int16_t a) { return Int16Wrap(-int32_t{a}); }

inline constexpr int32_t Int32Add(int32_t a, int32_t b) { return Int32Wrap(int64_t{a} + b); }
inline constexpr int32_t Int32Sub(int32_t a, int32_t b) { return Int32Wrap(int64_t{a} - b); }
inline constexpr int32_t Int32Mul(int32_t a, int32_t b) { return Int32Wrap(int64_t{a} * b); }
inline constexpr int32_t Int32Neg(int32_t a) { return Int32Wrap(-int64_t{a}); }

// Halving as the period's "sar" did: -3 halves to -2, 3 to 1.
inline constexpr int16_t Int16Half(int16_t a) { return static_cast<int16_t>(a >> 1); }
inline constexpr int32_t Int32Half(int32_t a) { return a >> 1; }

// Truncating division (toward 0). A zero divisor gives 0 instead of a fault, and the
// one quotient that does not fit (most negative / -1) wraps to itself.
inline constexpr int16_t Int16Div(int16_t a, int16_t b) {
  return b == 0 ? int16_t{0} : Int16Wrap(int32_t{a} / b);
}
inline constexpr int16_t Int16Mod(int16_t a, int16_t b) {
  return b == 0 ? int16_t{0} : Int16Wrap(int32_t{a} % b);
}
inline constexpr int32_t Int32Div(int32_t a, int32_t b) {
  return b == 0 ? 0 : Int32Wrap(int64_t{a} / b);
}
inline constexpr int32_t Int32Mod(int32_t a, int32_t b) {
  return b == 0 ? 0 : Int32Wrap(int64_t{a} % b);
}

// Multiply then divide in a wider type (the period's MulDiv), truncating; 0 divisor gives 0.
inline constexpr int32_t Int32MulDiv(int32_t a, int32_t b, int32_t c) {
  return c == 0 ? 0 : Int32Wrap(int64_t{a} * b / c);
}
