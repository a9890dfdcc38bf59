// The driver file only has to be there: its image stands for the installed
// card, and the functions are served by the software driver (voicedrv).
#include "blaster.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "byteorder.h"
#include "dosfile.h"
#include "voicedrv.h"
#include "zellib.h"

uint8_t* VOICE_DRV = nullptr;

namespace {

constexpr size_t kPathBuffer = 128;
constexpr char kDriverSubPath[] = "\\DRV\\CT-VOICE.DRV";
constexpr char kDriverHere[] = "CT-VOICE.DRV";
constexpr size_t kPiece = 16384;
constexpr size_t kHeaderBytes = 26;
constexpr long kMaxDriverBytes = 640L * 1024;  // no more fitted into conventional memory

char* gDriverBlock = nullptr;  // the allocation VOICE_DRV points into

// What the last LOAD_DRV tried, for DRV_FAILURE.
struct LoadAttempt {
  char path[kPathBuffer] = {};
  const char* sound = nullptr;  // the "SOUND" value, null when unset
  bool soundTooLong = false;
  int error = 0;       // errno of the failed open, or 0
  int64_t length = 0;  // bytes of the file, -1 when it cannot be read
};
LoadAttempt gLoad;

const uint8_t kVocHeader[kHeaderBytes] = {
    'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c', 'e', ' ', 'F', 'i', 'l', 'e',
    26,       // end-of-file mark
    26,  0,   // offset of the first data block
    10,  1,   // version 1.10
    41,  17,  // check value of the version
};

uint16_t call(uint16_t function, uint16_t value = 0, void* ref = nullptr) {
  return kvx::voiceDriverCall(VOICE_DRV, function, value, ref);
}

// A new registered sample buffer of `length` bytes, or null.
uint8_t* newSample(size_t length) {
  char* block = new (std::nothrow) char[std::max<size_t>(length, 1)];
  if (!block) return nullptr;
  uint8_t* p = reinterpret_cast<uint8_t*>(block);
  kvx::voiceRegisterBuffer(p, length);
  return p;
}

}  // namespace

uint16_t GET_VERS() { return call(kvx::kVoiceGetVersion); }
uint16_t SET_BASE_IO(uint16_t port) { return call(kvx::kVoiceSetBaseIo, port); }
uint16_t SET_INTERRUPT_NUM(uint16_t irq) { return call(kvx::kVoiceSetInterrupt, irq); }
uint16_t INIT_DRV() { return call(kvx::kVoiceInit); }
uint16_t SET_SPEAKER(uint16_t state) { return call(kvx::kVoiceSetSpeaker, state); }
uint16_t SET_STATUS(uint16_t* status) { return call(kvx::kVoiceSetStatus, 0, status); }
uint16_t PLAY_SND(uint8_t* sample) {
  return call(kvx::kVoicePlay, 0, sample ? sample + kHeaderBytes : nullptr);
}
uint16_t STOP_SND() { return call(kvx::kVoiceStop); }
uint16_t PAUSE_SND() { return call(kvx::kVoicePause); }
uint16_t CONT_SND() { return call(kvx::kVoiceContinue); }
uint16_t BRK_REPEAT(uint16_t mode) { return call(kvx::kVoiceBreakRepeat, mode); }

uint16_t UNINSTALL_DRV() {
  const uint16_t result = call(kvx::kVoiceUninstall);
  delete[] gDriverBlock;
  gDriverBlock = nullptr;
  VOICE_DRV = nullptr;
  return result;
}

uint16_t LOAD_DRV() {
  gLoad = LoadAttempt{};
  char* path = gLoad.path;
  if (const char* sound = kvx::dosGetenv("SOUND")) {
    gLoad.sound = sound;
    // A value that does not fit the path buffer is refused, not cut.
    if (std::strlen(sound) + sizeof kDriverSubPath > kPathBuffer) {
      gLoad.soundTooLong = true;
      return 2;
    }
    std::snprintf(path, kPathBuffer, "%s%s", sound, kDriverSubPath);
  } else {
    std::snprintf(path, kPathBuffer, "%s", kDriverHere);
  }
  char* block = nullptr;
  char* image = nullptr;
  const kvx::DosRead r = kvx::dosReadFile(
      path, kMaxDriverBytes,
      [&](size_t n) {
        block = new (std::nothrow) char[n + 15];
        if (block) image = block + ((16 - reinterpret_cast<uintptr_t>(block) % 16) % 16);
        return reinterpret_cast<uint8_t*>(image);
      },
      gLoad.length);
  if (r == kvx::DosRead::cannotOpen || r == kvx::DosRead::unreadable) {
    gLoad.error = errno;
    return 2;
  }
  if (r != kvx::DosRead::ok && r != kvx::DosRead::readFailed) return 1;
  delete[] gDriverBlock;  // a second LOAD_DRV replaces the first image
  gDriverBlock = block;
  VOICE_DRV = reinterpret_cast<uint8_t*>(image);
  return 0;
}

std::string DRV_FAILURE(uint16_t loadResult, uint16_t initResult) {
  constexpr const char* kOrSpeaker = "or start with p to read without speech";
  const std::string shown = kvx::dosShownPath(gLoad.path);
  const std::string issue = kvx::dosShownPath(".");
  std::string why;
  std::string fix;
  if (loadResult == 0) {
    why = "the voice driver " + shown + " did not start (status " + std::to_string(initResult) + ")";
    fix = "replace it with the issue's own CT-VOICE.DRV, ";
  } else if (gLoad.soundTooLong) {
    why = "the SOUND folder " + std::string(gLoad.sound) + " is too long to look for the voice driver in (" +
          std::to_string(std::strlen(gLoad.sound)) + " characters, at most " +
          std::to_string(kPathBuffer - sizeof kDriverSubPath) + ")";
    fix = "set SOUND to a shorter folder that holds DRV\\CT-VOICE.DRV, unset it to use CT-VOICE.DRV from " +
          issue + ", ";
  } else if (gLoad.error == ENOENT || gLoad.error == ENOTDIR) {
    if (gLoad.sound) {
      why = "the voice driver DRV\\CT-VOICE.DRV is not in the SOUND folder " +
            kvx::dosShownPath(gLoad.sound) + " (looked for " + shown + ")";
      fix = "set SOUND to the folder that holds DRV\\CT-VOICE.DRV, unset it to use CT-VOICE.DRV from " +
            issue + ", ";
    } else {
      why = "the voice driver CT-VOICE.DRV is not in " + issue + " (SOUND is not set)";
      fix = "put CT-VOICE.DRV there, set SOUND to the folder that holds DRV\\CT-VOICE.DRV, ";
    }
  } else if (gLoad.error != 0 || gLoad.length < 0) {
    why = "the voice driver " + shown + " cannot be read (" +
          (gLoad.error ? std::strerror(gLoad.error) : "not a file") + ")";
    fix = "replace it with a readable CT-VOICE.DRV, ";
  } else if (gLoad.length > kMaxDriverBytes) {
    why = "the voice driver " + shown + " is " + std::to_string(gLoad.length) +
          " bytes, more than a driver can take (" + std::to_string(kMaxDriverBytes) + ")";
    fix = "replace it with the issue's own CT-VOICE.DRV, ";
  } else {
    why = "not enough memory to load the voice driver " + shown + " (" + std::to_string(gLoad.length) +
          " bytes)";
    fix = "close other programs and start again, ";
  }
  return why + ": " + fix + kOrSpeaker;
}

uint16_t ALLOC_SND(uint8_t*& out, uint32_t length) {
  // Where size_t is 32 bits wide, the header can take the size past it.
  const uint64_t bytes = uint64_t{length} + kHeaderBytes;
  out = bytes <= SIZE_MAX ? newSample(size_t(bytes)) : nullptr;
  return out ? 0 : 1;
}

uint16_t LOAD_SND(const char* filename, uint8_t*& out) {
  out = nullptr;
  uint8_t* buf = nullptr;
  int64_t length = 0;
  const kvx::DosRead r = kvx::dosReadFile(
      filename, UINT64_MAX, [&](size_t n) { return buf = newSample(n); }, length);
  if (r == kvx::DosRead::noMemory) return 2;
  if (r != kvx::DosRead::ok && r != kvx::DosRead::readFailed) return 1;
  out = buf;
  return 0;
}

uint16_t LOAD_SND(zelLib& lib, char* name, uint8_t*& out) {
  out = nullptr;
  char* data = nullptr;
  const int32_t size = lib.loadSizeToMem(data, name);
  if (size <= 0) return 1;
  if (!data) return 2;
  // The archive's buffer (size + 1 bytes, new[] of char) becomes the sample.
  out = reinterpret_cast<uint8_t*>(data);
  kvx::voiceRegisterBuffer(out, size_t(size) + 1);
  return 0;
}

uint16_t SAVE_SND(const char* filename, uint8_t* sample) {
  const size_t have = sample ? kvx::voiceBufferLength(sample) : 0;
  if (have == 0) return 2;  // not a buffer of ours: its length is unknown
  std::FILE* f = filename ? kvx::dosOpen(filename, "wb") : nullptr;
  if (!f) return 1;
  std::memcpy(sample, kVocHeader, std::min(have, kHeaderBytes));
  auto byteAt = [&](size_t i) -> uint8_t {
    if (i < have) return sample[i];
    return i < kHeaderBytes ? kVocHeader[i] : 0;
  };
  const uint8_t firstBlockLength[3] = {byteAt(27), byteAt(28), byteAt(29)};
  const size_t size = size_t(kvx::le24(firstBlockLength)) + 31;
  // Bytes the buffer does not hold are written as 0: the last one is the
  // terminating block.
  uint8_t piece[kPiece];
  for (size_t at = 0; at < size;) {
    const size_t n = std::min(kPiece, size - at);
    if (at + n <= have) {
      std::memcpy(piece, sample + at, n);
    } else {
      for (size_t i = 0; i < n; ++i) piece[i] = byteAt(at + i);
    }
    if (std::fwrite(piece, 1, n, f) != n) {
      std::fclose(f);
      return 2;
    }
    at += n;
  }
  if (std::fclose(f) != 0) return 2;
  return 0;
}

uint16_t UNLOAD_SND(uint8_t* sample) {
  if (!sample) return 0;
  kvx::voiceForgetBuffer(sample);
  delete[] reinterpret_cast<char*>(sample);
  return 0;
}
