// A missing or damaged song leaves the magazine silent: the kit's status
// word is not looked at.
#include "modplay.h"

#include <string>

#include "issue_description.h"
#include "modkit.h"

namespace {

std::string gSongs[2] = {kvx::kIssueOneSongs[0], kvx::kIssueOneSongs[1]};

void playSong(const char* file, int16_t vol, int16_t dev) {
  MODINIT();
  const uint16_t v = uint16_t(vol);
  MODVOLUME(v, v, v, v);
  uint16_t status = 0;
  MODSETUP(file, kModPlayLoop, 0, 9000, dev, status);
}

}  // namespace

void SETSONGS(const char* first, const char* second) {
  gSongs[0] = first;
  gSongs[1] = second;
}

void PLAYITA(int16_t vol, int16_t dev) { playSong(gSongs[0].c_str(), vol, dev); }

void PLAYITB(int16_t vol, int16_t dev) { playSong(gSongs[1].c_str(), vol, dev); }

void STOPIT() { MODSTOP(); }
