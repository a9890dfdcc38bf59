// Background music: the two songs of the issue through the MOD player kit.
#pragma once

#include <cstdint>

// The song files PLAYITA and PLAYITB play, beside the archive; issue
// 1's "funkychs.mod" and "quorbeas.mod" until set.
void SETSONGS(const char* first, const char* second);
// Starts the first song file at volume `vol` (0..255) on output device `dev`
// (7 the sound card, 0 the PC speaker), looping from its first position.
void PLAYITA(int16_t vol, int16_t dev);
// The same for the second song file.
void PLAYITB(int16_t vol, int16_t dev);
// Stops whatever plays.
void STOPIT();
