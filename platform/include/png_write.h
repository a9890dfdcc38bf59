// PNG files of screens: what the viewer sees (RGB) and video memory (indexed).
// Output is byte-for-byte deterministic: no time stamps, fixed compression.
#pragma once

#include <cstdint>

namespace kvx {

// width x height pixels of 8-bit red, green, blue. False on any failure.
bool writePngRgb(const char* path, int width, int height, const uint8_t* rgb);
// width x height palette indices with a 256-entry palette of 8-bit RGB
// triples; with `zeroTransparent` index 0 is marked transparent.
bool writePngIndexed(const char* path, int width, int height, const uint8_t* indices,
                     const uint8_t palette[768], bool zeroTransparent = false);

// The visible window as the viewer sees it (DAC scaled to 8 bits, pointer
// composed when shown), 320 x 200 RGB.
bool writeShotPng(const char* path);
// The whole logical screen of the page at `page` (W x SCRNLOGICALHEIGHT) as
// indices with the DAC as palette.
bool writeVramPng(const char* path, uint16_t page = 0);

}  // namespace kvx
