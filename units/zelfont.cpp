#include "zelfont.h"

#include <cstdio>
#include <string>

#include "byteorder.h"
#include "dosfile.h"
#include "xkit.h"
#include "zellib.h"

zelFont::zelFont(const char* filename, zelLib* myZelLib) { load(filename, myZelLib); }

zelFont::~zelFont() {
  // The kit lets go of these bytes (registered or current) before they go.
  X_REPLACE_FONT(data(), nullptr, 0);
}

void zelFont::load(const char* filename, zelLib* myZelLib) {
  std::unique_ptr<char[]> bytes;
  uint32_t size = 0;
  if (filename && myZelLib) {
    std::string name(filename);  // the archive folds the name in place
    char* buffer = nullptr;
    const int32_t got = myZelLib->loadSizeToMem(buffer, name.data());
    bytes.reset(buffer);
    size = buffer && got > 0 ? static_cast<uint32_t>(got) : 0;
  } else if (filename) {
    if (std::FILE* f = kvx::dosOpen(filename, "rb")) {
      // The length is taken to 16 bits, and no more than that is read.
      const int64_t length = kvx::dosFileLength(f);
      const uint16_t want = length > 0 ? static_cast<uint16_t>(length) : 0;
      if (want > 0) {
        bytes.reset(new char[want]);
        size = static_cast<uint32_t>(std::fread(bytes.get(), 1, want, f));
      }
      std::fclose(f);
    }
  }
  if (size == 0) bytes.reset();

  // The old bytes live until the kit refers to the new ones (or its own set).
  const std::unique_ptr<char[]> old = std::move(fontData);
  fontData = std::move(bytes);
  mySize = size;
  const uint8_t* d = data();
  startChar = size >= 4 ? kvx::le16(d) : 0;
  charHeight = size >= 4 ? d[2] : 0;
  charWidth = size >= 4 ? d[3] : 0;
  // (size - 4) div H in signed 16-bit arithmetic, kept to 8 bits; the count
  // divides by H also for proportional fonts, whose glyphs take H + 1 bytes.
  numberOfChars = 0;
  if (charHeight != 0) {
    const int16_t body = static_cast<int16_t>(static_cast<uint16_t>(size - 4));
    numberOfChars = static_cast<uint8_t>(static_cast<int16_t>(body / charHeight));
  }

  X_REPLACE_FONT(reinterpret_cast<const uint8_t*>(old.get()), data(), mySize);
}

bool zelFont::isUsable() const { return fontData && mySize >= 4 && charHeight != 0; }

void zelFont::registerMe() {
  if (!isUsable()) return;
  X_REGISTER_USERFONT(data(), mySize);
}

void zelFont::use() {
  if (!isUsable()) return;  // the current font stays
  registerMe();
  X_SET_FONT(2);
}

void zelFont::save(const char* filename) {
  if (!filename || !fontData) return;
  uint32_t length = static_cast<uint32_t>(numberOfChars) * charHeight + 4;
  if (length > mySize) length = mySize;
  if (std::FILE* f = kvx::dosOpen(filename, "wb")) {
    std::fwrite(fontData.get(), 1, length, f);
    std::fclose(f);
  }
}
