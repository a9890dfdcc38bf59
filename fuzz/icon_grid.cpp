// The builder's icon text grid as a hostile file: a grid it takes is a
// picture of its size that becomes an icon file the icon unit loads; a grid
// it refuses says why, at a line of the text.
#include <string>
#include <vector>

#include "icon.h"
#include "icon_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  IconPicture pic;
  std::string error;
  if (!readIconGrid(text, "grid.txt", pic, error)) {
    if (error.compare(0, 9, "grid.txt:") != 0 || error.size() < 12) __builtin_trap();
    return 0;
  }
  if (pic.width < 1 || pic.height < 1 || pic.width > icon::maxWidth || pic.height > icon::maxHeight ||
      pic.pixels.size() != static_cast<size_t>(pic.width) * pic.height)
    __builtin_trap();
  std::vector<uint8_t> file;
  if (!iconFileBytes(pic, file, error)) __builtin_trap();
  icon loaded;
  if (!loaded.useData(file.data(), file.size(), icon::normal) || loaded.width != pic.width ||
      loaded.height != pic.height)
    __builtin_trap();
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      if (loaded.getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) !=
          pic.pixels[static_cast<size_t>(y) * pic.width + x])
        __builtin_trap();
  return 0;
}
