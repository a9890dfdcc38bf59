/*
 * Draws numbers 0..32767 from the upper half of a 32-bit congruential state that callers can save
 * and restore.
 */
#include "crt_rand.h"

#include "kit_state.h"

namespace kvx {

int crtRand() {
  uint32_t& state = kit().random.state;
  state = state * 22695477u + 1u;
  return static_cast<int>((state >> 16) & 0x7fff);
}

uint32_t crtRandState() { return kit().random.state; }
void setCrtRandState(uint32_t state) { kit().random.state = state; }

}  // namespace kvx
