// The MOD player kit: plays a four-channel MOD file in the background on
// the one audio output. Songs are files anyone can replace, so a file is
// first checked to be a four-channel module of the 31-sample layout whose
// patterns and samples lie inside the file; only then does the module
// library see it. See docs/sound.md.
#pragma once

#include <cstddef>
#include <cstdint>

// Status numbers of MODSETUP (the status word). 0: the song plays.
enum ModStatus : uint16_t {
  kModPlaying = 0,
  kModBusy = 1,           // a song is still playing: MODSTOP first
  kModNoFile = 2,         // the file cannot be opened or read
  kModNotModule = 3,      // not a four-channel 31-sample module (no M.K., M!K!, FLT4, 4CHN tag)
  kModDamaged = 4,        // song length, orders, patterns or sample data outside the file
  kModLibraryFailed = 5,  // the module library refused the file
  kModNoMemory = 6,
};

// Output devices. Any other number plays on the card.
constexpr int16_t kModDeviceSpeaker = 0;  // PC speaker: a model of its pulse-width output
constexpr int16_t kModDeviceCard = 7;     // sound card

// Play mode 4: the song starts again from its first position when it ends.
// Any other mode plays the song once.
constexpr int16_t kModPlayLoop = 4;

// Prepares the kit. Called before every MODSETUP; does nothing else here.
void MODINIT();
// Volumes of the four channels, 0..255 (the low byte of each argument), as
// gains of v / 255; they apply from the next mixed frame to a song that
// plays and to every song started later.
void MODVOLUME(uint16_t v1, uint16_t v2, uint16_t v3, uint16_t v4);
// Loads `filename` and starts it. `rate` is the mixing rate in Hz (clamped
// to 8000..48000; the output resamples it). `status` receives a ModStatus.
void MODSETUP(const char* filename, int16_t mode, int16_t option, uint16_t rate, int16_t device,
              uint16_t& status);
// Stops the song and releases it; nothing when nothing plays.
void MODSTOP();

namespace kvx {

// The check every file passes before the module library sees it: 0 for a
// four-channel module of the 31-sample layout whose song length, orders,
// patterns and sample data fit `size`, otherwise kModNotModule or kModDamaged.
uint16_t modCheck(const uint8_t* data, size_t size);

// The file check of MODSETUP on `filename`: 0 when the file can be read and
// passes modCheck, otherwise kModNoFile, kModNoMemory, kModNotModule or
// kModDamaged. The module library is not asked: its first module in a
// process costs some 25 ms of tables, which a start-up check should not.
// Nothing plays.
uint16_t modCheckFile(const char* filename);

// True while a song plays: from a successful MODSETUP until MODSTOP or, in
// a play mode other than 4, until the song has played to its end.
bool modPlaying();

// Mixer side (audio lock held): adds `frames` stereo frames of music at
// kAudioRateHz into acc (interleaved L, R), about 1.0 for four full channels.
void modRender(float* acc, int frames);
// Mixer side: true while modRender would add nothing (no song, or one that
// has played to its end and gone quiet).
bool modSilent();

// Drops every song at once (output shutdown).
void modReset();

}  // namespace kvx
