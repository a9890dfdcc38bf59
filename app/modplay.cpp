// A missing or damaged song leaves the magazine silent: the kit's status
// word is not looked at.
#include "modplay.h"

#include <string>

#include "issue_one.h"
#include "modkit.h"

namespace {

struct Songs {
  Songs() {
    for (int i = 0; i < kvx::kIssueSongs; ++i) files[i] = kvx::issueOne::kSongs[i];
  }
  std::string files[kvx::kIssueSongs];
};
Songs gSongs;

bool isSong(int n) { return n >= 1 && n <= kvx::kIssueSongs; }

}  // namespace

void kvx::setSong(int n, const char* file) {
  if (isSong(n)) gSongs.files[n - 1] = file;
}

void kvx::playSong(int n, int16_t vol, int16_t dev) {
  if (!isSong(n)) return;
  MODINIT();
  const uint16_t v = uint16_t(vol);
  MODVOLUME(v, v, v, v);
  uint16_t status = 0;
  MODSETUP(gSongs.files[n - 1].c_str(), kModPlayLoop, 0, 9000, dev, status);
}

void STOPIT() { MODSTOP(); }
