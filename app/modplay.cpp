// A missing or damaged song leaves the magazine silent: the kit's status
// word is not looked at.
#include "modplay.h"

#include "modkit.h"

namespace {

void playSong(const char* file, int16_t vol, int16_t dev) {
  MODINIT();
  const uint16_t v = uint16_t(vol);
  MODVOLUME(v, v, v, v);
  uint16_t status = 0;
  MODSETUP(file, kModPlayLoop, 0, 9000, dev, status);
}

}  // namespace

void PLAYITA(int16_t vol, int16_t dev) { playSong("funkychs.mod", vol, dev); }

void PLAYITB(int16_t vol, int16_t dev) { playSong("quorbeas.mod", vol, dev); }

void STOPIT() { MODSTOP(); }
