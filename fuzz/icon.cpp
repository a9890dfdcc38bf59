// The icon file as a hostile file, in both forms: loaded from a plain file
// (normal) and from memory (fast), drawn plain, masked and hidden at places
// taken from the input, its collision map dumped and tested against the
// other form, every pixel read, and zoomed.
//
// Input: 8 bytes of places (x 2, y 2, zoom table side 1, zoomed side 1,
// 2 spare), then the icon file.
#include "icon.h"

#include "fuzz_support.h"
#include "xkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvxfuzz::quietStdout();
  kvxfuzz::freshScreen(640);
  kvxfuzz::Taker t{data, size};
  const auto x = static_cast<int16_t>(t.word());
  const auto y = static_cast<int16_t>(t.word());
  const int16_t tableSide = static_cast<int16_t>(t.byte() % 40);
  const int16_t zoomSide = t.byte();
  t.word();
  kvxfuzz::writeFile("fuzz.zel", t.p, t.n);

  icon plain;
  plain.load("fuzz.zel", icon::normal, nullptr);
  icon quick;
  quick.useData(t.p, t.n, icon::fast);

  for (icon* i : {&plain, &quick}) {
    i->show(x, y, 0);
    i->showMasked(static_cast<int16_t>(x + 3), y, 0);
    i->hide(x, y, 0, 0);
    i->spewCollisionTable();
    i->getCollisionBit(x, y);
    i->setCollisionBit(x, y, icon::on);
  }
  plain.hitXY(0, 0, &quick, x, y);
  quick.hitXY(x, y, &plain, 0, 0);
  plain.hitXY(0, 0, &plain, static_cast<int16_t>(x % 16), static_cast<int16_t>(y % 16));

  uint32_t sum = 0;
  for (int16_t py = -1; py <= plain.height && py < 300; ++py)
    for (int16_t px = -1; px <= plain.width && px < 600; ++px) sum += plain.getPixel(px, py);
  (void)sum;

  icon::setZoomTable(tableSide);
  icon::spewZoomTable();
  plain.showZoomed(x, y, 0, zoomSide);
  if (icon* z = plain.zoomedIcon(zoomSide)) {
    z->makeCollisionMap();
    z->hitXY(0, 0, &plain, 1, 1);
    delete z;
  }
  icon::setZoomTable(0);

  plain.save("saved.zel");
  return 0;
}
