// Arithmetic in the x87's extended precision, done in integers so that every
// platform gets the same results, whatever its long double is (the slider's
// value is defined by it).
//
// Each operation rounds its exact result to a 64-bit significand, to nearest
// with ties to even, as the x87 does with its precision control at 64 bits.
// The exponent has no limits: the operands here are small integers.
#pragma once

#include <cstdint>

namespace extended {

// (-1)^negative x significand x 2^exponent; the significand's top bit is set
// unless the value is 0 (which has no sign here).
struct Value {
  bool negative = false;
  uint64_t significand = 0;
  int exponent = 0;
};

Value fromInteger(int32_t v);        // exact
Value divide(int32_t a, int32_t b);  // a / b; b != 0
Value multiply(Value a, int32_t b);
Value add(Value a, Value b);
// Toward zero to a 64-bit integer; a magnitude of 2^63 or more gives the
// x87's "integer indefinite", the lowest 64-bit integer.
int64_t truncate(Value v);

}  // namespace extended
