// VOC samples made to load the reader: shared by the sound tests, the
// mixing benchmark and the fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vocgen {

// An endless repeat around `pieces` times one one-sample sound block
// (10 kHz by default) and `textBlocks` text blocks of an empty string: the
// reader steps over all the text for one sample each time. One piece of
// 100000 text blocks makes 500 KB.
inline std::vector<uint8_t> endlessLoopOverText(size_t textBlocks = 100000, size_t pieces = 1,
                                                uint8_t timeConstant = 156) {
  std::vector<uint8_t> b;
  b.reserve(48 + pieces * (7 + textBlocks * 5));
  auto add = [&b](std::initializer_list<uint8_t> bytes) {
    for (uint8_t x : bytes) b.push_back(x);
  };
  for (char c :
       {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c', 'e', ' ', 'F', 'i', 'l', 'e'})
    b.push_back(uint8_t(c));
  add({26, 26, 0, 10, 1, 41, 17});
  add({6, 2, 0, 0, 0xFF, 0xFF});  // repeat start, endless
  for (size_t p = 0; p < pieces; ++p) {
    add({1, 3, 0, 0, timeConstant, 0, 200});  // one 8-bit sample
    for (size_t i = 0; i < textBlocks; ++i) add({5, 1, 0, 0, 0});
  }
  add({7, 0, 0, 0, 0});  // repeat end, terminator
  return b;
}

}  // namespace vocgen
