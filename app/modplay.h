// Background music: the two songs of the issue through the MOD player kit.
#pragma once

#include <cstdint>

// Starts "funkychs.mod" at volume `vol` (0..255) on output device `dev`
// (7 the sound card, 0 the PC speaker), looping from its first position.
void PLAYITA(int16_t vol, int16_t dev);
// The same for "quorbeas.mod".
void PLAYITB(int16_t vol, int16_t dev);
// Stops whatever plays.
void STOPIT();
