// The starter issue of `kvx-issue new`: a source folder that builds and
// plays at once (three rows, two short articles, four pictures whose
// palettes set the colours the magazine draws with, two short songs, the
// intro's speech and a manifest with comments), for a maker to change.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kvx::issue {

struct StarterFile {
  std::string path;  // inside the folder
  std::string bytes;
};

// The palette entries the magazine draws with on a picture, and what for.
struct ReservedColour {
  const char* picture;  // the picture whose palette holds it
  int index;
  uint8_t rgb[3];  // the starter's colour
  const char* role;
};
extern const std::vector<ReservedColour> kReservedColours;

// The starter's files, made here (the speech is issue 1's, built in).
std::vector<StarterFile> starterFiles();

// Writes them into `dir`, which must be new or empty. False with `why`.
bool writeStarter(const std::filesystem::path& dir, std::string& why);

// A minimal four-channel MOD: each of `notes` (a period, 0 for a rest) one
// row apart on channel 1 with `bass` under it on channel 2, looping.
std::string makeSong(const std::string& title, const std::vector<int>& notes, const std::vector<int>& bass,
                     int speed);

}  // namespace kvx::issue
