// The animated-icon series as hostile files: the input is an archive (as in
// the archive target) holding the frames; addAll loads the series of one
// base name from it in the form the first byte picks, then every frame is
// shown, drawn, zoomed and hidden while the ring turns, and frames are
// removed from the tail.
//
// Input: 1 byte (bit 0 fast form, bit 1 the eight-character base name,
// bits 2-7 the zoomed side), then the archive.
#include "animicon.h"

#include "fuzz_support.h"
#include "zellib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvxfuzz::freshScreen(640);
  kvxfuzz::Taker t{data, size};
  const uint8_t mode = t.byte();
  kvxfuzz::clearScratch();
  kvxfuzz::writeFile("frames.zar", t.p, t.n);

  zelLib lib("frames");
  const icon::flagType form = (mode & 1) ? icon::fast : icon::normal;
  animicon a;
  a.addAll((mode & 2) ? "grumjugs" : "light", form, &lib);
  icon::setZoomTable(8);
  const int16_t side = static_cast<int16_t>(mode >> 2);
  for (int i = 0; i < a.numberOfFrames + 2; ++i) {
    a.show(10, 20, 0);
    a.hide(10, 20, 0, 0);
    a.draw(300, 190, 0);
    a.showZoomed(40, 40, 0, side);
    a.drawZoomed(600, 180, 0, side);
  }
  animslave s(a.firstFrame);
  s.advance(static_cast<int16_t>(mode));
  s.show(5, 5, 0);
  s.drawZoomed(5, 5, 0, side);
  a.advance(-3);
  while (a.numberOfFrames > 1) a.removeTail();
  a.show(0, 0, 0);
  icon::setZoomTable(0);
  return 0;
}
