/*
 * Checks the sources an issue is made from and reports what is wrong with them through a Reporter.
 * readManifest sorts the manifest's lines into a Manifest and goes on after a bad line, so one run
 * can name several mistakes. displayLines and checkWrapping lay a text out with zelScroller
 * itself, so their answers follow its wrapping, while modSeconds walks a MOD's bytes. The caller
 * sets the kit's font before either scroller function runs and calls finish after the last
 * problem.
 */
#include "issue_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codepage.h"
#include "message_text.h"
#include "zelscrol.h"

namespace kvx::issue {

void Reporter::say(const std::string& where, const std::string& message, Kind kind) {
  std::string line = where.empty() ? "" : where + ": ";
  if (kind == Kind::warning) line += "warning: ";
  if (kind == Kind::note) line += "note: ";
  line += message;
  // Counted before the budget is asked, so `errors` also covers the messages that are not shown.
  if (kind == Kind::error) ++errors;
  if (!budget.take()) return;
  if (collected)
    collected->push_back(line);
  else
    std::fprintf(stderr, "kvx-issue: %s\n", line.c_str());
}

void Reporter::finish() {
  const std::string more = budget.summary();
  // An empty summary leaves `finished` unset, so a later call can still report what has been held
  // back by then.
  if (more.empty() || finished) return;
  finished = true;
  if (collected)
    collected->push_back(more);
  else
    std::fprintf(stderr, "kvx-issue: %s\n", more.c_str());
}

std::string at(const std::string& file, int line, int column) {
  std::string s = file;
  s += ':';
  s += std::to_string(line);
  if (column > 0) {
    s += ':';
    s += std::to_string(column);
  }
  return s;
}

namespace {

bool number(const std::string& s, unsigned long& v) {
  // Nine digits at most: 999999999 fits an unsigned long of 32 bits, so stoul cannot throw, and a
  // sign or a space is refused here.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  v = std::stoul(s);
  return true;
}

// The song line's number, or 0 when it names no song.
int songNumber(const std::string& field) {
  // The text is compared, not the value, so "01" or "+1" names no song.
  for (int n = 1; n <= kIssueSongs; ++n)
    if (field == std::to_string(n)) return n;
  return 0;
}

}  // namespace

void forEachLine(const std::string& text, const std::function<void(int, const std::string&)>& each) {
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    each(++number, line);
    // Steps over the '\n'. A text that ends in one gives no extra empty line: "a\n" makes one
    // call, "a\n\n" two.
    start = end + 1;
  }
}

size_t commentStart(const std::string& line) {
  const auto blank = [&](size_t i) { return line[i] == ' ' || line[i] == '\t'; };
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(i)) ++i;
    if (i == line.size()) break;
    // Only reached at the start of a field, so the '#' in `a#b` is text. In `row "a # b" # x` the
    // quoted one is passed over and 12 is returned.
    if (line[i] == '#') return i;
    if (line[i] == '"') {
      // To the closing quote; "" inside stands for one.
      for (++i; i < line.size(); ++i) {
        if (line[i] != '"') continue;
        if (i + 1 < line.size() && line[i + 1] == '"') {
          ++i;
          continue;
        }
        ++i;
        break;
      }
    }
    while (i < line.size() && !blank(i)) ++i;
  }
  return line.size();
}

void readManifest(const std::string& utf8, const std::string& file, Manifest& m, Reporter& r) {
  int lineNo = 0;
  for (size_t start = 0; start < utf8.size();) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string text = utf8.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    Line line{lineNo, {}};
    std::string problem;
    if (!kvx::splitDescriptionLine(text, line.fields, problem)) {
      r.error(at(file, lineNo), problem);
      continue;
    }
    if (line.fields.empty()) continue;
    const std::vector<std::string>& f = line.fields;
    const std::string& key = f[0];
    const auto fail = [&](const std::string& why) { r.error(at(file, lineNo), why); };
    if (key == "title" || key == "row" || key == "first" || key == "caption") {
      // Checked by the description's reader once the files are known.
      m.hasRows = m.hasRows || key == "row";
      m.description.push_back(line);
    } else if (key == "song") {
      const int n = f.size() == 3 ? songNumber(f[1]) : 0;
      if (n == 0) {
        fail("expected: song " + issueSongChoices() + " FILE.mod");
        continue;
      }
      SongLine& s = m.songs[n - 1];
      // Lines count from 1, so a `line` of 0 means the song is not set yet. A second line for a
      // song is an error but still replaces the first; a second picture line leaves the first in
      // place.
      if (s.line) fail("song " + f[1] + " is given twice (line " + std::to_string(s.line) + ")");
      s = SongLine{lineNo, f[2]};
    } else if (key == "picture") {
      const bool known =
          f.size() >= 2 && std::any_of(std::begin(kIssuePictureNames), std::end(kIssuePictureNames),
                                       [&](const char* name) { return f[1] == name; });
      unsigned long d = 0;
      // `number` allows at most 999999999, so the cast to uint32_t below loses nothing. Without
      // the fourth field `distance` stays unset, which differs from an offset of 0, refused here.
      if (f.size() < 3 || f.size() > 4 || !known || (f.size() == 4 && (!number(f[3], d) || d == 0))) {
        fail("expected: picture " + issuePictureChoices() + " FILE.png [OFFSET]");
        continue;
      }
      if (m.pictures.count(f[1])) {
        fail("picture " + f[1] + " is given twice (line " + std::to_string(m.pictures[f[1]].line) + ")");
        continue;
      }
      PictureLine p{lineNo, f[2], {}};
      if (f.size() == 4) p.distance = static_cast<uint32_t>(d);
      m.pictures[f[1]] = p;
    } else {
      fail("unknown keyword " + messageQuoted(key));
    }
  }
}

unsigned displayLines(const std::string& text, const Window& w) {
  char* buf = new char[text.size() + 1];
  std::memcpy(buf, text.c_str(), text.size() + 1);
  zelScroller sc(w.x1, w.y1, w.x2, w.y2, buf, 0);  // owns buf
  unsigned n = 0;
  while (*sc.getLine(n) != '\0') ++n;
  return n;
}

double modSeconds(const std::string& mod) {
  constexpr size_t kOrders = 952, kPatterns = 1084, kPatternBytes = 64 * 4 * 4;
  if (mod.size() < kPatterns) return 0;
  const auto byte = [&mod](size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(mod[at])); };
  const unsigned length = std::min(byte(950), 128u);
  double seconds = 0;
  unsigned speed = 6, tempo = 125;
  std::vector<bool> played(128, false);
  unsigned order = 0, row = 0;
  // `order < length` is tested first and keeps the index below 128. An order is played once at
  // most, so a jump back ends the walk instead of looping.
  while (order < length && !played[order]) {
    played[order] = true;
    const size_t pattern = kPatterns + byte(kOrders + order) * kPatternBytes;
    unsigned nextOrder = order + 1, nextRow = 0;
    for (; row < 64; ++row) {
      bool leave = false;
      for (unsigned ch = 0; ch < 4; ++ch) {
        const size_t cell = pattern + (row * 4 + ch) * 4;
        // A cell past the end of the file counts as empty; its row still takes time.
        if (cell + 4 > mod.size()) continue;
        const unsigned effect = byte(cell + 2) & 0x0F, param = byte(cell + 3);
        if (effect == 0xF && param) (param < 32 ? speed : tempo) = param;
        if (effect == 0xB) {
          nextOrder = param;
          leave = true;
        }
        if (effect == 0xD) {
          // The parameter holds two decimal digits: 0x12 means row 12, not 18.
          nextRow = (param >> 4) * 10 + (param & 0x0F);
          leave = true;
        }
      }
      // A row lasts `speed` ticks of 2.5 / tempo seconds: 6 and 125 give 0.12 s, so a full pattern
      // takes 7.68 s. The row that jumps or breaks is counted too, as the loop is left only after
      // this.
      seconds += speed * 2.5 / tempo;
      if (leave) break;
    }
    order = nextOrder;
    row = nextRow < 64 ? nextRow : 0;
  }
  return seconds;
}

void checkWrapping(const std::string& shown, const std::string& text, const Window& w, Reporter& r) {
  char* buf = new char[text.size() + 1];
  std::memcpy(buf, text.c_str(), text.size() + 1);
  zelScroller sc(w.x1, w.y1, w.x2, w.y2, buf, 0);
  const int n = sc.charsInALine();
  // Where the cuts lie in the source, found as they come (they only move on):
  // the source line, its start and how far the text is counted.
  const char* lineStart = buf;
  const char* counted = buf;
  int sourceLine = 1;
  const char* doubtedEnd = buf;  // the end of the last word doubted
  for (unsigned line = 0; n > 0 && *sc.getLine(line) != '\0'; ++line) {
    const char* p = sc.getLine(line);
    if (sc.lineLength(line) != n) continue;
    const char* cut = p + n;
    if (*cut == ' ' || *cut == '\r' || *cut == '\0') continue;
    if (cut < doubtedEnd) continue;  // a word longer than a line is doubted once
    for (; counted < cut; ++counted)
      if (*counted == '\r') {
        ++sourceLine;
        lineStart = counted + 2;
      }
    const char* wordStart = cut;
    while (wordStart > lineStart && wordStart[-1] != ' ') --wordStart;
    const char* wordEnd = cut;
    while (*wordEnd && *wordEnd != ' ' && *wordEnd != '\r') ++wordEnd;
    doubtedEnd = wordEnd;
    const std::string word = codepage::toUtf8(std::string(wordStart, wordEnd));
    // A code page character is one byte, so the distance is a count of characters: a cut 26 bytes
    // into its source line is column 27.
    r.doubt(at(shown, sourceLine, static_cast<int>(cut - lineStart) + 1),
            "\"" + word + "\" is cut: the window shows " + std::to_string(n) + " characters a line");
  }
}

}  // namespace kvx::issue
