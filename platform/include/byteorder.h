// Integers in files: little-endian in the project's own formats (archives,
// icons, fonts, samples, WAV), big-endian in MOD and PNG headers. Readers
// take a pointer to the first byte; writers store to one or append to a
// byte container (std::vector<uint8_t>, std::string).
#pragma once

#include <cstdint>

namespace kvx {

constexpr uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
constexpr uint32_t le24(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}
constexpr uint32_t le32(const uint8_t* p) { return le24(p) | uint32_t{p[3]} << 24; }
constexpr uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
constexpr uint32_t be32(const uint8_t* p) { return uint32_t{be16(p)} << 16 | be16(p + 2); }

// The low 16 or 32 bits of v.
constexpr void putLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
constexpr void putLe32(uint8_t* p, uint32_t v) {
  putLe16(p, v);
  putLe16(p + 2, v >> 16);
}

constexpr void putBe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Appends the low `bytes` bytes of v (1 to 4), lowest first or highest first.
template <typename Bytes>
void appendLe(Bytes& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<typename Bytes::value_type>(v >> (8 * i)));
}
template <typename Bytes>
void appendBe(Bytes& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<typename Bytes::value_type>(v >> (8 * i)));
}

}  // namespace kvx
