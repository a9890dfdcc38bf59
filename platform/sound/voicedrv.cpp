// The software voice driver: VOC parsing bounded by the sample buffer, a
// linear resampler to the output rate, and the status word written from
// the mixer as the card's driver wrote it from its interrupt.
#include "voicedrv.h"

#include <algorithm>
#include <atomic>

#include "audio.h"
#include "byteorder.h"
#include "sound_state.h"

namespace kvx {

namespace {

constexpr uint32_t kMaxRateHz = 192000;  // time constants can ask for up to 1 MHz; nothing plays that fast
constexpr float kFadeFrames = 0.005f * kAudioRateHz;

uint32_t clampRate(uint64_t hz) { return uint32_t(std::min<uint64_t>(hz, kMaxRateHz)); }
uint32_t rateOfTimeConstant(uint8_t tc) { return clampRate(1000000u / (256u - tc)); }

int16_t alawToLinear(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  int seg = (a & 0x70) >> 4;
  if (seg == 0)
    t += 8;
  else if (seg == 1)
    t += 0x108;
  else
    t = (t + 0x108) << (seg - 1);
  return int16_t((a & 0x80) ? t : -t);
}

int16_t mulawToLinear(uint8_t u) {
  u = uint8_t(~u);
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return int16_t((u & 0x80) ? 0x84 - t : t - 0x84);
}

}  // namespace

// ---- VocReader ---------------------------------------------------------------

VocReader::VocReader(const uint8_t* buf, size_t length, size_t offset)
    : buf_(buf), len_(length), pos_(offset), done_(buf == nullptr || offset >= length) {}

void VocReader::breakRepeat(uint16_t mode) {
  if (!inLoop_) return;
  if (mode == 0)
    breakAtEnd_ = true;
  else
    breakNow_ = true;
}

bool VocReader::takeMarker(uint16_t& value) {
  if (!marker_) return false;
  marker_ = false;
  value = markerValue_;
  return true;
}

float VocReader::decode(size_t at) const {
  switch (cur_.codec) {
    case Codec::u8:
      return float(int(buf_[at]) - 128) / 128.0f;
    case Codec::s16:
      return float(int16_t(le16(buf_ + at))) / 32768.0f;
    case Codec::alaw:
      return float(alawToLinear(buf_[at])) / 32768.0f;
    case Codec::mulaw:
      return float(mulawToLinear(buf_[at])) / 32768.0f;
    case Codec::none:
      break;
  }
  return 0.0f;
}

bool VocReader::skipBlock() {
  if (pos_ >= len_ || len_ - pos_ < 4 || buf_[pos_] == 0) return false;
  const uint8_t type = buf_[pos_];
  ++blocksRead_;
  pos_ = size_t(std::min<uint64_t>(uint64_t(pos_) + 4 + le24(buf_ + pos_ + 1), len_));
  if (type == 7) leaving_ = false;
  return true;
}

bool VocReader::startBlock() {
  if (pos_ >= len_ || len_ - pos_ < 4) return false;  // no terminator, or a torn block head
  const uint8_t type = buf_[pos_];
  if (type == 0) return false;
  ++blocksRead_;
  const uint32_t blockLen = le24(buf_ + pos_ + 1);
  const size_t data = pos_ + 4;
  const size_t n = std::min<size_t>(blockLen, len_ - data);  // what lies inside the buffer
  pos_ = data + n;  // a block running past the end ends the chain there
  const uint8_t* d = buf_ + data;
  switch (type) {
    case 1: {  // sound data: time constant, pack, samples
      if (n < 2) break;
      Format f;
      if (extPending_) {
        f = ext_;  // an extended block sets rate, packing and channels of this one
        extPending_ = false;
      } else {
        f.rate = rateOfTimeConstant(d[0]);
        f.codec = d[1] == 0 ? Codec::u8 : Codec::none;  // 1..3: ADPCM, skipped
      }
      last_ = f;
      cur_ = f;
      dataPos_ = data + 2;
      dataEnd_ = data + n;
      break;
    }
    case 2:  // continuation in the format of the last sound block
      cur_ = last_;
      dataPos_ = data;
      dataEnd_ = data + n;
      break;
    case 3:  // silence: length - 1, time constant
      if (n < 3) break;
      silence_ = uint32_t(le16(d)) + 1;
      silenceRate_ = rateOfTimeConstant(d[2]);
      break;
    case 4:  // marker
      if (n < 2) break;
      marker_ = true;
      markerValue_ = le16(d);
      break;
    case 6:  // repeat start: count - 1, 0xFFFF endless
      if (n < 2) break;
      inLoop_ = true;
      loopPos_ = pos_;
      loopLeft_ = le16(d);
      passSamples_ = 0;
      breakAtEnd_ = breakNow_ = false;
      break;
    case 7:  // repeat end
      if (!inLoop_) break;
      // A pass that played nothing would loop without end: leave it.
      if (breakAtEnd_ || loopLeft_ == 0 || passSamples_ == 0) {
        inLoop_ = false;
        break;
      }
      if (loopLeft_ != 0xFFFF) --loopLeft_;
      pos_ = loopPos_;
      passSamples_ = 0;
      break;
    case 8: {  // extended: 16-bit time constant, pack, mode (0 mono, 1 stereo)
      if (n < 4) break;
      ext_ = Format{};
      ext_.channels = d[3] ? 2 : 1;
      ext_.rate = clampRate(256000000u / (65536u - le16(d)) / ext_.channels);
      ext_.codec = d[2] == 0 ? Codec::u8 : Codec::none;
      extPending_ = true;
      break;
    }
    case 9: {  // new format: rate, bits, channels, codec, reserved, samples
      if (n < 12) break;
      Format f;
      f.rate = clampRate(le32(d));
      f.channels = d[5];
      switch (le16(d + 6)) {
        case 0:
          f.codec = d[4] == 8 ? Codec::u8 : Codec::none;
          break;
        case 4:
          f.codec = d[4] == 16 ? Codec::s16 : Codec::none;
          break;
        case 6:
          f.codec = Codec::alaw;
          break;
        case 7:
          f.codec = Codec::mulaw;
          break;
        default:
          f.codec = Codec::none;
          break;  // ADPCM variants
      }
      if (f.rate == 0 || f.channels == 0) f.codec = Codec::none;
      last_ = f;
      cur_ = f;
      dataPos_ = data + 12;
      dataEnd_ = data + n;
      break;
    }
    default:  // text (5) and unknown blocks are skipped
      break;
  }
  return true;
}

bool VocReader::next(float& sample, uint32_t& rateHz) {
  size_t blocks = 0;  // read in this call
  while (!done_) {
    if (breakNow_) {
      breakNow_ = false;
      silence_ = 0;
      cur_.codec = Codec::none;
      inLoop_ = false;
      leaving_ = true;
      continue;
    }
    if (silence_ > 0) {
      --silence_;
      ++passSamples_;
      sample = 0.0f;
      rateHz = silenceRate_;
      return true;
    }
    if (cur_.codec != Codec::none) {
      const size_t bytes = cur_.codec == Codec::s16 ? 2 : 1;
      const size_t frame = bytes * cur_.channels;
      if (dataPos_ <= dataEnd_ && dataEnd_ - dataPos_ >= frame) {
        float sum = 0.0f;
        for (size_t c = 0; c < cur_.channels; ++c) sum += decode(dataPos_ + c * bytes);
        dataPos_ += frame;
        ++passSamples_;
        sample = sum / float(cur_.channels);
        rateHz = cur_.rate;
        return true;
      }
      cur_.codec = Codec::none;
    }
    if (blocks == kMaxBlocksPerSample) {
      // Many blocks without sound: time passes as one silent output frame,
      // so no chain can keep the mixer reading blocks for long.
      sample = 0.0f;
      rateHz = kAudioRateHz;
      return true;
    }
    ++blocks;
    if (!(leaving_ ? skipBlock() : startBlock())) done_ = true;
  }
  return false;
}

// ---- Driver ------------------------------------------------------------------

namespace {

VoiceDriver& drv() { return sound().voice; }

void writeStatus(uint16_t value) {
  // The compilers' builtin: the same as std::atomic_ref's store, which not
  // every standard library has (libc++ 14 of the web build lacks it).
  if (uint16_t* s = drv().status) __atomic_store_n(s, value, __ATOMIC_RELAXED);
}

// Pulls the next sample into s1; false at the end of the sample.
bool pull(Voice& v) {
  float x;
  uint32_t r;
  if (!v.reader.next(x, r)) return false;
  uint16_t marker;
  if (&v == &drv().cur && v.reader.takeMarker(marker)) writeStatus(marker);
  v.out.s1[0] = x;
  v.rate1 = r;
  return true;
}

void startVoice(Voice& v, const uint8_t* buffer, size_t length, size_t offset) {
  v = Voice{};
  v.buffer = buffer;
  v.reader = VocReader(buffer, length, offset);
  if (!pull(v)) return;  // nothing to play
  v.out.shift();
  v.out.setRate(v.rate1);
  if (!pull(v)) {
    v.out.s1[0] = 0;
    v.endPending = true;
  }
  v.active = true;
}

// Adds frames of one voice; the voice ends when its sample or its fade does.
void renderVoice(Voice& v, float* acc, int frames, float gain) {
  for (int i = 0; i < frames && v.active; ++i) {
    if (!v.out.fadeOn(kFadeFrames)) {
      v.active = false;
      break;
    }
    acc[i] += v.out.at(0) * v.out.gain * gain;
    for (uint32_t n = v.out.advance(); n > 0; --n) {
      if (v.endPending) {
        v.active = false;
        if (&v == &drv().cur) writeStatus(0);
        break;
      }
      v.out.shift();
      v.out.setRate(v.rate1);
      if (!pull(v)) {
        v.out.s1[0] = 0;
        v.endPending = true;
      }
    }
  }
}

void stopCurrent(VoiceDriver& d) {
  if (!d.cur.active) return;
  d.old = d.cur;  // fades out instead of breaking off with a click
  d.old.out.fading = true;
  d.cur.active = false;
  writeStatus(0);
}

}  // namespace

void voiceRegisterBuffer(const uint8_t* start, size_t length) {
  if (start && length) drv().buffers[start] = length;
}

void voiceForgetBuffer(const uint8_t* start) {
  VoiceDriver& d = drv();
  {
    AudioGuard g;
    if (d.cur.active && d.cur.buffer == start) {
      d.cur.active = false;
      writeStatus(0);
    }
    if (d.old.active && d.old.buffer == start) d.old.active = false;
  }
  d.buffers.erase(start);
}

size_t voiceBufferLength(const uint8_t* start) {
  auto it = drv().buffers.find(start);
  return it == drv().buffers.end() ? 0 : it->second;
}

bool voicePlaying() {
  AudioGuard g;
  return drv().cur.active;
}

void voiceRender(float* acc, int frames) {
  VoiceDriver& d = drv();
  if (d.paused) return;
  const float gain = d.speakerOn ? 1.0f : 0.0f;
  if (d.cur.active) renderVoice(d.cur, acc, frames, gain);
  if (d.old.active) renderVoice(d.old, acc, frames, gain);
}

bool voiceSilent() {
  const VoiceDriver& d = drv();
  return d.paused || (!d.cur.active && !d.old.active);
}

void voiceReset() {
  AudioGuard g;
  VoiceDriver& d = drv();
  d.cur.active = d.old.active = false;
  writeStatus(0);
  d.status = nullptr;
  d.paused = false;
  d.speakerOn = true;
}

uint16_t voiceDriverCall(const uint8_t* image, uint16_t function, uint16_t value, void* ref) {
  if (!image) return kVoiceFailed;
  VoiceDriver& d = drv();
  switch (function) {
    case kVoiceGetVersion:
      return kVoiceDriverVersion;
    case kVoiceSetBaseIo:
      d.baseIo = value;  // accepted; the output needs no port
      return 0;
    case kVoiceSetInterrupt:
      d.irq = value;
      return 0;
    case kVoiceInit: {
      {
        AudioGuard g;
        d.speakerOn = true;
        d.paused = false;
      }
      // Without a sound device the output is silent but ready: the
      // program runs on without speech.
      audioEnsureStarted();
      return 0;
    }
    case kVoiceSetSpeaker: {
      AudioGuard g;
      d.speakerOn = value != 0;
      return 0;
    }
    case kVoiceSetStatus: {
      AudioGuard g;
      d.status = static_cast<uint16_t*>(ref);
      return 0;
    }
    case kVoicePlay: {
      const uint8_t* p = static_cast<const uint8_t*>(ref);
      auto it = d.buffers.upper_bound(p);
      if (!p || it == d.buffers.begin()) return 0;
      --it;
      const size_t offset = size_t(p - it->first);
      if (offset >= it->second) return 0;  // inside no registered buffer: nothing to read safely
      {
        AudioGuard g;
        stopCurrent(d);
        startVoice(d.cur, it->first, it->second, offset);
        d.paused = false;
        writeStatus(d.cur.active ? kVoiceStatusPlaying : 0);
      }
      audioEnsureStarted();
      return 0;
    }
    case kVoiceStop: {
      AudioGuard g;
      stopCurrent(d);
      d.paused = false;
      return 0;
    }
    case kVoiceUninstall:
      voiceReset();
      return 0;
    case kVoicePause: {
      AudioGuard g;
      if (d.cur.active) d.paused = true;
      return 0;
    }
    case kVoiceContinue: {
      {
        AudioGuard g;
        d.paused = false;
      }
      audioEnsureStarted();  // an output let go during the pause comes back
      return 0;
    }
    case kVoiceBreakRepeat: {
      AudioGuard g;
      if (d.cur.active) d.cur.reader.breakRepeat(value);
      return 0;
    }
    default:
      return kVoiceFailed;
  }
}

}  // namespace kvx
