// Speech for the intro: a PCM WAV file (mono or stereo, 8 or 16 bit) turned
// into the Creative Voice File the voice driver plays: one 8-bit unsigned
// mono sound block whose time constant gives a rate of 1000000 / (256 - tc)
// Hz, the rate nearest the WAV's, resampled to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kSpeechMinRateHz = 4000;
constexpr uint32_t kSpeechMaxRateHz = 44100;

// `wav` is the file's bytes. On failure `error` says why.
bool wavToVoc(const std::vector<uint8_t>& wav, std::vector<uint8_t>& voc, std::string& error);
