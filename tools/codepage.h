// The PC code page of the reader's font: which Unicode character each of
// its 256 codes shows, and UTF-8 text turned into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx::codepage {

// The character code `code` shows in the font (codes 1-31 and 127 are the
// font's pictures: smileys, arrows, the menu marker at 16 ...; 0 shows nothing).
char32_t unicodeOf(uint8_t code);

// The code that shows `c`, or -1 when the code page has none. Besides the
// table, a few look-alikes that editors produce are taken (Greek beta for
// the sharp s at 225, the micro sign, the ohm sign, a no-break space) and
// U+0010, the marker's code as other converters write it.
int codeOf(char32_t c);

struct Problem {
  int line = 0;    // 1-based
  int column = 0;  // 1-based, in characters
  std::string message;
};

// UTF-8 text with LF, CR LF or CR line ends into the code page with CR LF
// after every line (also the last). False at the first character that is not
// UTF-8 or that the code page lacks, a tab, another control character, or
// one of the pictures at codes 10 and 13 (which would be line ends);
// `problem` says where.
bool fromUtf8(const std::string& utf8, std::string& out, Problem& problem);

// The same, naming every such character in `problems` (appended, in the
// order of the text); each is written as '?' and the rest is converted.
bool fromUtf8(const std::string& utf8, std::string& out, std::vector<Problem>& problems);

// Code-page characters as UTF-8 (for messages; line ends pass as they are).
std::string toUtf8(const std::string& text);

}  // namespace kvx::codepage
