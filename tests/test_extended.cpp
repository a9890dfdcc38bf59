// The integer extended-precision arithmetic against the x87 itself, bit for
// bit, where long double is the x87 format.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "extended.h"

#if (defined(__i386__) || defined(__x86_64__)) && LDBL_MANT_DIG == 64
#define KVX_X87 1
#endif

namespace {

#ifdef KVX_X87
// The fields of an x87 value: the 64-bit significand with its explicit top
// bit, then the sign and the exponent biased by 16383.
extended::Value fields(long double v) {
  unsigned char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  uint64_t significand;
  uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  if (significand == 0) return {};
  return {(signAndExponent & 0x8000) != 0, significand, (signAndExponent & 0x7fff) - 16383 - 63};
}

long double toX87(extended::Value v) {
  const long double m = std::ldexp(static_cast<long double>(v.significand), v.exponent);
  return v.negative ? -m : m;
}

std::string show(extended::Value v) {
  std::ostringstream s;
  s << (v.negative ? "-" : "+") << std::hex << v.significand << std::dec << " x 2^" << v.exponent;
  return s.str();
}

// Counts the results that differ from the x87's and reports the first.
struct Comparison {
  int mismatches = 0;
  template <typename Describe>
  void check(extended::Value got, long double x87, Describe what) {
    const extended::Value want = fields(x87);
    if (got.significand == want.significand &&
        (got.significand == 0 || (got.negative == want.negative && got.exponent == want.exponent)))
      return;
    if (mismatches++ == 0) ADD_FAILURE() << what() << ": " << show(got) << ", x87 " << show(want);
  }
};

// Random operands: half of them with a full 64-bit significand, half with a
// sparse one (its top bit and two more), whose sums and products land
// exactly on ties and drop bits beyond them, so that every rounding case
// comes up.
struct Operands {
  std::mt19937_64 random{19};
  extended::Value value(int lowestExponent, int highestExponent) {
    const uint64_t s =
        (random() & 1) != 0 ? random() : uint64_t{1} << (random() % 64) | uint64_t{1} << (random() % 64);
    const int e = std::uniform_int_distribution<int>(lowestExponent, highestExponent)(random);
    return {(random() & 1) != 0, s | uint64_t{1} << 63, e};
  }
  int32_t integer() {
    const int bits = std::uniform_int_distribution<int>(1, 32)(random);
    return static_cast<int32_t>(static_cast<uint32_t>(random()) >> (32 - bits));
  }
};
#endif

#ifdef KVX_X87
#define KVX_NEEDS_X87()
#else
#define KVX_NEEDS_X87() GTEST_SKIP() << "long double is not the x87 format here"
#endif

TEST(Extended, DivideAsX87) {
  KVX_NEEDS_X87();
#ifdef KVX_X87
  Comparison c;
  for (int32_t b : {1, 2, 3, 7, 45, 95, -7, 32762, 32767, -32768, INT32_MAX, INT32_MIN})
    for (int32_t a = -32768; a <= 32767; ++a)
      c.check(extended::divide(a, b), static_cast<long double>(a) / b,
              [&] { return std::to_string(a) + " / " + std::to_string(b); });
  Operands o;
  for (int i = 0; i < 200000; ++i) {
    const int32_t a = o.integer(), b = o.integer();
    if (b != 0)
      c.check(extended::divide(a, b), static_cast<long double>(a) / b,
              [&] { return std::to_string(a) + " / " + std::to_string(b); });
  }
  EXPECT_EQ(c.mismatches, 0);
#endif
}

TEST(Extended, MultiplyAsX87) {
  KVX_NEEDS_X87();
#ifdef KVX_X87
  Comparison c;
  Operands o;
  // A product by 3 needs 65 or 66 bits: half of them are ties.
  for (int i = 0; i < 200000; ++i) {
    const extended::Value a = o.value(-100, 0);
    for (int32_t b : {3, -3, 5, 100, 65535, -65535, INT32_MIN, o.integer(), 0})
      c.check(extended::multiply(a, b), toX87(a) * b, [&] { return show(a) + " * " + std::to_string(b); });
  }
  EXPECT_EQ(c.mismatches, 0);
#endif
}

TEST(Extended, AddAsX87) {
  KVX_NEEDS_X87();
#ifdef KVX_X87
  Comparison c;
  // 1 minus a little more than half of its last place: aligned, the smaller
  // operand makes an exact tie, and only the bits it lost beyond it (shifted
  // by 63, or by 65 out of the low or the high word) make the result round
  // down.
  const uint64_t top = uint64_t{1} << 63;
  const extended::Value one{false, top, -63};
  for (const extended::Value b : {extended::Value{true, top + (uint64_t{1} << 61) + 1, -126},
                                  extended::Value{true, top + 1, -128}, extended::Value{true, top + 4, -128}})
    c.check(extended::add(one, b), toX87(one) + toX87(b), [&] { return show(b); });
  Operands o;
  for (int i = 0; i < 400000; ++i) {
    // Exponents 0 to 140 apart, both orders and signs; one in four the
    // negation of the other or of its neighbour, which cancels all bits or
    // all but one; one in eight an integer.
    const extended::Value a = o.value(-70, 70);
    extended::Value b = o.value(a.exponent - 140, a.exponent);
    if (i % 4 == 0) b = {!a.negative, (i & 4) != 0 ? a.significand : a.significand ^ 1, a.exponent};
    if (i % 8 == 1) b = extended::fromInteger(o.integer());
    c.check(extended::add(a, b), toX87(a) + toX87(b), [&] { return show(a) + " + " + show(b); });
    c.check(extended::add(b, a), toX87(b) + toX87(a), [&] { return show(b) + " + " + show(a); });
  }
  EXPECT_EQ(c.mismatches, 0);
#endif
}

TEST(Extended, TruncateAndFromIntegerAsX87) {
  KVX_NEEDS_X87();
#ifdef KVX_X87
  Comparison c;
  Operands o;
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    const int32_t n = o.integer();
    c.check(extended::fromInteger(n), static_cast<long double>(n), [&] { return std::to_string(n); });
    const extended::Value v = o.value(-130, -1);
    if (extended::truncate(v) != static_cast<long long>(toX87(v)) && mismatches++ == 0)
      ADD_FAILURE() << show(v) << " truncates to " << extended::truncate(v);
  }
  EXPECT_EQ(c.mismatches + mismatches, 0);
#endif
}

}  // namespace
