// The software voice driver. The program loads a driver file and calls it
// by function number; no driver code is run here: the loaded image only
// stands for the installed card, and every function is served by this
// driver behind one entry point. Samples are Creative Voice Files played on
// the one audio output. See docs/sound.md.
//
// Sample buffers are untrusted and the driver never reads outside one, so it
// must know each buffer's length: buffers are registered (the app's
// ALLOC_SND and LOAD_SND do it) and PLAY_SND plays only from inside a
// registered buffer; a reference into no registered buffer plays nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx {

// Driver function numbers.
enum VoiceFunction : uint16_t {
  kVoiceGetVersion = 0,
  kVoiceSetBaseIo = 1,
  kVoiceSetInterrupt = 2,
  kVoiceInit = 3,
  kVoiceSetSpeaker = 4,
  kVoiceSetStatus = 5,
  kVoicePlay = 6,
  kVoiceStop = 8,
  kVoiceUninstall = 9,
  kVoicePause = 10,
  kVoiceContinue = 11,
  kVoiceBreakRepeat = 12,
};

constexpr uint16_t kVoiceDriverVersion = 0x0100;  // 1.00
constexpr uint16_t kVoiceFailed = 0xFFFF;         // no driver image, or a function it does not have
constexpr uint16_t kVoiceStatusPlaying = 0xFFFF;  // status word while a sample plays

// The driver's one entry point. `image` is the loaded driver (it must not be
// null); `value` is the 16-bit argument, `ref` the reference argument (the
// status word for function 5, a pointer into a sample buffer for 6).
uint16_t voiceDriverCall(const uint8_t* image, uint16_t function, uint16_t value, void* ref);

// Buffer registry.
void voiceRegisterBuffer(const uint8_t* start, size_t length);
// Forgets the buffer; a sample playing from it stops first.
void voiceForgetBuffer(const uint8_t* start);
// Length of the registered buffer that starts at `start`, or 0.
size_t voiceBufferLength(const uint8_t* start);

// True while a sample plays (paused counts as playing).
bool voicePlaying();

// Mixer side (audio lock held): adds `frames` mono frames at kAudioRateHz
// into acc, about 1.0 for a full-scale sample.
void voiceRender(float* acc, int frames);
// Mixer side: true while voiceRender would add nothing.
bool voiceSilent();

// Stops playback and returns the driver to its state before INIT (output shutdown, tests).
void voiceReset();

// Reads the sound of a VOC block chain in buf[0, length) from `offset` (the
// first block head, 26 in a whole file) one sample at a time, never outside
// the buffer: sound data with its time constant, continuation, silence,
// marker, text, repeat start and end, extended, new-format data (8 and 16
// bit PCM, A-law, mu-law). Packed (ADPCM) data is skipped; stereo is mixed
// to mono. Ends at a terminator, at the end of the buffer or at a block that
// does not fit.
class VocReader {
 public:
  // Block heads read for one sample at most: a longer run of blocks without
  // sound plays as silent frames at the output rate, one per this many.
  static constexpr size_t kMaxBlocksPerSample = 16;

  VocReader() = default;
  VocReader(const uint8_t* buf, size_t length, size_t offset);
  // The next sample, -1..1, and the rate it plays at. False at the end.
  bool next(float& sample, uint32_t& rateHz);
  // 0: finish the pass of the repeat loop being played, then go on after it;
  // otherwise leave the loop at once.
  void breakRepeat(uint16_t mode);
  // A marker block passed since the last call: true and its value.
  bool takeMarker(uint16_t& value);
  // Block heads read so far: the reader's work.
  size_t blocksRead() const { return blocksRead_; }

 private:
  enum class Codec : uint8_t { none, u8, s16, alaw, mulaw };
  struct Format {
    Codec codec = Codec::none;
    uint8_t channels = 1;
    uint32_t rate = 0;
  };
  bool startBlock();  // parses the block at pos_; false at the end
  bool skipBlock();   // steps over the block at pos_ while leaving a loop; false at the end
  float decode(size_t at) const;

  const uint8_t* buf_ = nullptr;
  size_t len_ = 0;
  size_t pos_ = 0;  // next block head
  bool done_ = true;
  // The data being played: PCM bytes [dataPos_, dataEnd_) or a silence.
  Format cur_{};
  size_t dataPos_ = 0, dataEnd_ = 0;
  uint32_t silence_ = 0, silenceRate_ = 0;
  Format last_{};  // format of the last sound block, for continuation blocks
  bool extPending_ = false;
  Format ext_{};
  // One repeat loop (blocks 6 and 7).
  bool inLoop_ = false;
  size_t loopPos_ = 0;
  uint16_t loopLeft_ = 0;  // passes still to play after this one; 0xFFFF endless
  uint64_t passSamples_ = 0;
  bool breakAtEnd_ = false, breakNow_ = false;
  bool leaving_ = false;  // skipping blocks up to the repeat end after a break
  bool marker_ = false;
  uint16_t markerValue_ = 0;
  size_t blocksRead_ = 0;
};

}  // namespace kvx
