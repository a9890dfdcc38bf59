#include "extended.h"

#include <bit>
#include <utility>

namespace extended {

namespace {

// An unsigned 128-bit integer, wide enough for every exact intermediate.
struct Wide {
  uint64_t hi = 0, lo = 0;
};

bool isZero(Wide a) { return a.hi == 0 && a.lo == 0; }

Wide plus(Wide a, Wide b) {
  const uint64_t lo = a.lo + b.lo;
  return {a.hi + b.hi + (lo < a.lo ? 1 : 0), lo};
}

Wide minus(Wide a, Wide b) {  // a >= b
  return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo};
}

Wide shiftLeft(Wide a, int n) {  // 0 <= n < 128, no set bit lost
  if (n == 0) return a;
  if (n >= 64) return {a.lo << (n - 64), 0};
  return {a.hi << n | a.lo >> (64 - n), a.lo << n};
}

// Shifts right by n >= 0; sticky becomes true when a set bit falls off.
Wide shiftRight(Wide a, int n, bool& sticky) {
  if (n == 0) return a;
  if (n >= 128) {
    sticky = sticky || !isZero(a);
    return {};
  }
  if (n >= 64) {
    sticky = sticky || a.lo != 0 || (n > 64 && (a.hi << (128 - n)) != 0);
    return {0, n == 64 ? a.hi : a.hi >> (n - 64)};
  }
  sticky = sticky || (a.lo << (64 - n)) != 0;
  return {a.hi >> n, a.lo >> n | a.hi << (64 - n)};
}

// Rounds (exact + f) x 2^exponent, where 0 < f < 1 if sticky and f = 0
// otherwise. With sticky, exact must be at least 2^64, so that f lies below
// the rounding bit.
Value rounded(bool negative, Wide exact, int exponent, bool sticky) {
  if (isZero(exact)) return {};
  const int n = exact.hi != 0 ? std::countl_zero(exact.hi) : 64 + std::countl_zero(exact.lo);
  exact = shiftLeft(exact, n);
  Value r{negative, exact.hi, exponent - n + 64};
  const bool half = (exact.lo >> 63) != 0;
  const bool aboveHalf = (exact.lo << 1) != 0 || sticky;
  if (half && (aboveHalf || (r.significand & 1) != 0) && ++r.significand == 0) {
    r.significand = uint64_t{1} << 63;
    ++r.exponent;
  }
  return r;
}

uint64_t magnitude(int32_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

}  // namespace

Value fromInteger(int32_t v) { return rounded(v < 0, Wide{0, magnitude(v)}, 0, false); }

Value divide(int32_t a, int32_t b) {
  // The quotient to 96 binary places in 32-bit digits (every remainder is
  // below |b| <= 2^31), at least 2^65 unless a is 0; the rest as a sticky bit.
  const uint64_t d = magnitude(b);
  uint64_t remainder = magnitude(a);
  uint64_t digits[4];
  for (uint64_t& digit : digits) {
    digit = remainder / d;
    remainder = remainder % d << 32;
  }
  const Wide exact{digits[0] << 32 | digits[1], digits[2] << 32 | digits[3]};
  return rounded((a < 0) != (b < 0), exact, -96, remainder != 0);
}

Value multiply(Value a, int32_t b) {
  // Exact: 64 x 32 bits in two partial products.
  const uint64_t m = magnitude(b);
  const uint64_t low = (a.significand & 0xffffffffu) * m, high = (a.significand >> 32) * m;
  const Wide exact = plus(Wide{high >> 32, high << 32}, Wide{0, low});
  return rounded(a.negative != (b < 0), exact, a.exponent, false);
}

Value add(Value a, Value b) {
  if (b.significand == 0) return a;
  if (a.significand == 0) return b;
  if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) std::swap(a, b);
  // Both significands 62 places up: the larger stays exact, the smaller keeps
  // 62 bits below the larger's last one and the rest as a sticky bit. The
  // result is at least 2^123 then, whenever the sticky bit is set.
  const Wide x = shiftLeft(Wide{0, a.significand}, 62);
  bool sticky = false;
  const Wide y = shiftRight(shiftLeft(Wide{0, b.significand}, 62), a.exponent - b.exponent, sticky);
  const int exponent = a.exponent - 62;
  if (a.negative == b.negative) return rounded(a.negative, plus(x, y), exponent, sticky);
  // The bits lost make the smaller one a little larger: x - (y + f) equals
  // (x - y - 1) + (1 - f).
  Wide difference = minus(x, y);
  if (sticky) difference = minus(difference, Wide{0, 1});
  return rounded(a.negative, difference, exponent, sticky);
}

int64_t truncate(Value v) {
  if (v.exponent >= 0) return INT64_MIN;
  const uint64_t m = v.exponent <= -64 ? 0 : v.significand >> -v.exponent;
  return v.negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
}

}  // namespace extended
