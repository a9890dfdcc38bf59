// Background music: the songs through the MOD player kit.
#pragma once

#include <cstdint>

#include "issue_description.h"

namespace kvx {

// The file song `n` (1 to kIssueSongs) plays, beside the archive;
// issue 1's (issue_one.h) until set. Another n is ignored.
void setSong(int n, const char* file);
// Starts song `n` at volume `vol` (0..255) on output device `dev` (7 the
// sound card, 0 the PC speaker), looping from its first position. Another
// n plays nothing.
void playSong(int n, int16_t vol, int16_t dev);

}  // namespace kvx

// The DOS-era names of songs 1 and 2.
inline void PLAYITA(int16_t vol, int16_t dev) { kvx::playSong(1, vol, dev); }
inline void PLAYITB(int16_t vol, int16_t dev) { kvx::playSong(2, vol, dev); }
// Stops whatever plays.
void STOPIT();
