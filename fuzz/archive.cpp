// The resource archive as a hostile file: opened, listed, its entries looked
// up and loaded, a few extracted (names as stored), then one deleted and one
// added, which rewrites the archive.
#include <cstring>

#include "fuzz_support.h"
#include "zellib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvxfuzz::quietStdout();
  kvxfuzz::clearScratch();
  kvxfuzz::writeFile("fuzz.zar", data, size);
  kvxfuzz::writeFile("added.txt", data, size < 64 ? size : 64);

  zelLib lib("fuzz");
  lib.listFiles();
  char fixed[][16] = {"instruc.txt", "KVX-MAG1.VOC", "light.zel", "", "a"};
  for (char* name : fixed) {
    lib.fileSize(name);
    delete[] lib.loadToMem(name);
  }

  // Stored names, read straight from the directory: the first 64 and the
  // last 16 (a lookup is linear, so every name of a full directory would
  // cost a million reads).
  const int16_t n = lib.numberOfEntries;
  int extracted = 0;
  for (int16_t i = 0; i < n; ++i) {
    if (i == 64 && n > 80) i = static_cast<int16_t>(n - 16);
    directoryEntry e;
    const int64_t at = int64_t{lib.directoryIndex} + int64_t{23} * i;
    if (at < 0 || static_cast<uint64_t>(at) + sizeof e > size) break;
    std::memcpy(&e, data + at, sizeof e);
    char name[16] = {};
    std::memcpy(name, e.filename, 15);
    char* buf = nullptr;
    const int32_t got = lib.loadSizeToMem(buf, name);
    if (buf && got > 0 && buf[got] != 0) __builtin_trap();  // the zero byte after the data
    delete[] buf;
    if (extracted < 4 && lib.extractFile(name) == zelLib::done) ++extracted;
  }

  if (n > 0) {
    directoryEntry first;
    if (lib.directoryIndex >= 0 && uint64_t(lib.directoryIndex) + sizeof first <= size) {
      std::memcpy(&first, data + lib.directoryIndex, sizeof first);
      char name[16] = {};
      std::memcpy(name, first.filename, 15);
      lib.deleteFile(name);
    }
  }
  char added[] = "added.txt";
  lib.addFile(added);
  char again[] = "added.txt";
  delete[] lib.loadToMem(again);
  return 0;
}
