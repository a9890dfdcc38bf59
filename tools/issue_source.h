// What kvx-issue reads out of the maker's manifest and texts, on bytes
// already in memory: the manifest's lines under the builder's rules, and
// the check that a text's window does not cut its words. Problems go to a
// Reporter as "FILE:LINE[:COL]: message".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "issue_description.h"
#include "message_text.h"

namespace kvx::issue {

struct Reporter {
  bool strict = false;
  int errors = 0;
  // Where the messages go: standard error, or this list when it is set.
  std::vector<std::string>* collected = nullptr;
  // The first problems are shown, the rest only counted.
  MessageBudget budget;
  enum class Kind { error, warning, note };
  void say(const std::string& where, const std::string& message, Kind kind = Kind::error);
  void error(const std::string& where, const std::string& message) { say(where, message); }
  // A warning, or an error with --strict: what the reader would see cut.
  void doubt(const std::string& where, const std::string& message) {
    say(where, message, strict ? Kind::error : Kind::warning);
  }
  // Always a warning: what works but was likely not meant.
  void warn(const std::string& where, const std::string& message) { say(where, message, Kind::warning); }
  // What the build did that a maker should know (a file left out).
  void note(const std::string& where, const std::string& message) { say(where, message, Kind::note); }
  // After the last problem: how many were not shown, if any (said once).
  void finish();
  bool finished = false;
};

// "FILE:LINE" or "FILE:LINE:COLUMN" (a column of 0 is left out).
std::string at(const std::string& file, int line, int column = 0);

struct Line {
  int number = 0;
  std::vector<std::string> fields;  // fields[0] is the keyword
};
struct PictureLine {
  int line = 0;
  std::string file;
  // The distance of the picture's first byte from the end of kvx-mag.dat.
  std::optional<uint32_t> distance;
};
struct SongLine {
  int line = 0;
  std::string file;
};

// The manifest: the description's lines, where a picture line names a PNG
// file (and may give its offset) and a song line a MOD file to copy.
struct Manifest {
  std::vector<Line> description;  // title, row, first and caption lines, in order
  bool hasRows = false;
  std::map<std::string, PictureLine> pictures;
  SongLine songs[kIssueSongs];  // song N at N - 1
};

// Calls `each` with every line of `text` and its number from 1, without its
// line end (LF, CR LF).
void forEachLine(const std::string& text, const std::function<void(int, const std::string&)>& each);

// Where the comment of a manifest or description line starts: a field
// outside quotes that starts with '#'; the line's length when it has none.
size_t commentStart(const std::string& line);

// Reads the manifest's text (UTF-8); `file` names it in the messages.
void readManifest(const std::string& utf8, const std::string& file, Manifest& m, Reporter& r);

// A text window of the magazine (its corners).
using Window = TextWindow;

// The window the magazine shows the text resource `name` in: the demonstration
// panel's help texts have their own, every other text is an article.
inline const Window& windowOf(const std::string& name) { return textWindowOf(name); }

// The lines the scroller of `w` shows `text` in (code page, CR LF). The
// kit's font must be set (X_TEXT_INIT).
unsigned displayLines(const std::string& text, const Window& w);

// How long a MOD plays through its order once, in seconds (speed and tempo
// changes, pattern breaks and jumps followed; a jump back ends it); 0 for a
// file too short to be a MOD.
double modSeconds(const std::string& mod);

// Each word of `text` (code page, CR LF) that the scroller of `w` cuts is
// doubted at its first cut, its place in `shown`; a word longer than a line
// once. The kit's font must be set (X_TEXT_INIT).
void checkWrapping(const std::string& shown, const std::string& text, const Window& w, Reporter& r);

}  // namespace kvx::issue
