// The VOC sample as a hostile file: loaded as the magazine loads it, read
// through to its end sample by sample, then played through the voice driver
// and mixed, with pause, continue and both repeat breaks on the way, played
// again from inside the buffer and stopped.
#include <vector>

#include "audio.h"
#include "blaster.h"
#include "fuzz_support.h"
#include "voicedrv.h"

namespace {
// Mixes until the sample ends or `limit` frames have passed.
void mix(int limit) {
  std::vector<int16_t> out(2 * 4096);
  for (int done = 0; done < limit && kvx::voicePlaying(); done += 4096) kvx::audioMix(out.data(), 4096);
}
uint8_t gDriverImage[16];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VOICE_DRV = gDriverImage;  // the loaded driver stands for the card only
  kvxfuzz::writeFile("fuzz.voc", data, size);
  uint8_t* snd = nullptr;
  if (LOAD_SND("fuzz.voc", snd) != 0 || !snd) return 0;
  // The whole block chain, sample by sample (a repeat loop forever is cut);
  // the reader never reads more than its bound of blocks for one sample.
  {
    kvx::VocReader r(snd, size, 26);
    float v = 0;
    uint32_t rate = 0;
    uint16_t marker = 0;
    for (size_t n = 0; n < 4 * size + 100000 && r.next(v, rate); ++n) {
      if (v < -1.001f || v > 1.001f || rate == 0) __builtin_trap();  // samples are -1..1 at some rate
      if (r.blocksRead() > kvx::VocReader::kMaxBlocksPerSample * (n + 1)) __builtin_trap();
      r.takeMarker(marker);
    }
  }
  uint16_t status = 0;
  INIT_DRV();
  SET_STATUS(&status);
  PLAY_SND(snd);
  mix(4096);
  PAUSE_SND();
  mix(1024);
  CONT_SND();
  BRK_REPEAT(0);
  mix(8192);
  BRK_REPEAT(1);
  mix(8192);
  PLAY_SND(snd + (size > 40 ? size / 3 : 0));
  mix(2048);
  STOP_SND();
  UNLOAD_SND(snd);
  UNINSTALL_DRV();
  return 0;
}
