// The MOD file as a hostile file, through the kit's MODSETUP (the check
// every song passes, then the module library) and a little mixing; the
// pre-check is also run on the bytes directly.
#include <vector>

#include "audio.h"
#include "fuzz_support.h"
#include "modkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvx::modCheck(data, size);
  kvxfuzz::writeFile("fuzz.mod", data, size);
  MODINIT();
  MODVOLUME(255, 128, 64, 0);
  uint16_t status = 0;
  MODSETUP("fuzz.mod", kModPlayLoop, 0, 22050, kModDeviceCard, status);
  if (status == kModPlaying) {
    std::vector<int16_t> out(2 * 2048);
    for (int i = 0; i < 2; ++i) kvx::audioMix(out.data(), 2048);
  }
  MODSTOP();
  return 0;
}
