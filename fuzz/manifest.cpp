// The builder's manifest as a hostile file: every line splits into fields
// (the description's splitter) or is refused at its line; every message names
// a line of the manifest; and a manifest the code page takes gives menu lines
// that, quoted into the stored description as the builder writes it, read
// back line for line into the same fields.
#include <string>
#include <vector>

#include "codepage.h"
#include "issue_description.h"
#include "issue_source.h"

namespace codepage = kvx::codepage;
namespace issue = kvx::issue;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string utf8(reinterpret_cast<const char*>(data), size);
  int lines = 1;
  for (char c : utf8) lines += c == '\n';

  issue::Manifest m;
  issue::Reporter r;
  std::vector<std::string> said;
  r.collected = &said;
  issue::readManifest(utf8, "issue.txt", m, r);
  for (const std::string& s : said) {
    int line = 0;
    if (std::sscanf(s.c_str(), "issue.txt:%d: ", &line) != 1 || line < 1 || line > lines) __builtin_trap();
  }
  for (const issue::SongLine& s : m.songs)
    if (s.line < 0 || s.line > lines) __builtin_trap();
  for (const auto& [name, p] : m.pictures)
    if (p.line < 1 || p.line > lines || (p.distance && *p.distance == 0)) __builtin_trap();

  std::string checked;
  codepage::Problem problem;
  if (!codepage::fromUtf8(utf8, checked, problem)) return 0;  // the builder stops here
  std::string d;
  for (const issue::Line& line : m.description) {
    if (line.number < 1 || line.number > lines || line.fields.empty()) __builtin_trap();
    for (size_t k = 0; k < line.fields.size(); ++k) {
      if (k) d += ' ';
      d += kvx::quoteDescriptionField(line.fields[k]);
    }
    d += "\n";
  }
  std::string text;
  if (!codepage::fromUtf8(d, text, problem)) __builtin_trap();
  // The description's reader splits at LF and drops a CR before it.
  size_t at = 0;
  for (const issue::Line& line : m.description) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos || end == at || text[end - 1] != '\r') __builtin_trap();
    const std::string_view read = std::string_view(text).substr(at, end - 1 - at);
    at = end + 1;
    // A character of the font's pictures below 32 is refused there, at this line.
    bool pictures = false;
    for (char c : read) pictures = pictures || (static_cast<unsigned char>(c) < 32 && c != 16);
    if (pictures) continue;
    std::vector<std::string> fields;
    std::string error;
    if (!kvx::splitDescriptionLine(read, fields, error) || fields.size() != line.fields.size())
      __builtin_trap();
    for (size_t k = 0; k < fields.size(); ++k) {
      std::string field;
      codepage::fromUtf8(line.fields[k], field, problem);
      if (!field.empty()) field.resize(field.size() - 2);  // the line end it is given
      if (fields[k] != field) __builtin_trap();
    }
  }
  if (at != text.size()) __builtin_trap();
  return 0;
}
