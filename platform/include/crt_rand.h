// The runtime library's pseudo-random generator: one shared 32-bit state that
// starts at 1 and is never seeded, so every run draws the same numbers.
// Each draw: state = state * 22695477 + 1 (mod 2^32); result = bits 16..30.
// Whoever draws (a window's colours, a starfield) takes the next
// numbers of the one sequence.
#pragma once

#include <cstdint>

namespace kvx {

constexpr int kCrtRandMax = 32767;

// The next number, 0..32767.
int crtRand();

// A number below n from one draw: (n * draw) div 32768, formed in 32 bits.
inline int32_t crtRandBelow(int32_t n) { return static_cast<int32_t>((int64_t{n} * crtRand()) / 32768); }

// Test seam: the generator's state, to save it and put it back (a test that
// needs the numbers of a fresh run sets 1). The program itself never sets it.
uint32_t crtRandState();
void setCrtRandState(uint32_t state);

}  // namespace kvx
