/*
 * Makes 15-bit pseudo-random numbers from one shared state that callers can save and restore.
 */
#include "crt_rand.h"

namespace kvx {
namespace {
uint32_t gState = 1;
}

int crtRand() {
  // Wraps at 32 bits; from state 1 the first number is 346.
  gState = gState * 22695477u + 1u;
  return static_cast<int>((gState >> 16) & 0x7fff);
}

uint32_t crtRandState() { return gState; }
void setCrtRandState(uint32_t state) { gState = state; }

}  // namespace kvx
