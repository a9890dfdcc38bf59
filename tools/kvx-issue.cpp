// kvx-issue: makes all of an issue's files from a folder of ordinary files.
//
//   kvx-issue build [--strict] [--with DIR]... SOURCE-FOLDER OUT-FOLDER
//
// SOURCE-FOLDER holds the manifest issue.txt and the folders articles/
// (UTF-8 texts), voice/ (WAV or VOC speech), icons/ (PNG or text grids);
// the manifest names the pictures (indexed PNG) and songs (MOD). A file the
// manifest names is looked for in SOURCE-FOLDER, then in each --with DIR
// (where a build keeps what it generated). OUT-FOLDER receives kvx-mag.zar,
// kvx-mag.dat, the two songs and CT-VOICE.DRV. docs/making-an-issue.md is
// the maker's guide.
//
// Everything is read and checked before anything is written. Files are
// taken only from SOURCE-FOLDER and the --with folders (regular files, links
// that stay inside them), each within a size fit for its kind. The issue is
// written into a hidden folder beside OUT-FOLDER, which then takes
// OUT-FOLDER's place in one step: a build that fails or is stopped leaves
// the old issue, a finished one exactly the new. Problems go to standard
// error as "kvx-issue: FILE:LINE:COL: message"; any error gives exit status
// 1 (2 for a usage error).

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codepage.h"
#include "dosfile.h"
#include "icon_source.h"
#include "issue_description.h"
#include "issue_one.h"
#include "issue_output.h"
#include "issue_source.h"
#include "issue_starter.h"
#include "message_text.h"
#include "modkit.h"
#include "pictures.h"
#include "speech.h"
#include "tool_options.h"
#include "voicedrv.h"
#include "web_page.h"
#include "xkit.h"
#include "zellib.h"

namespace fs = std::filesystem;

extern const unsigned char kVoiceDriverStandIn[];
extern const size_t kVoiceDriverStandInSize;

namespace codepage = kvx::codepage;
namespace issue = kvx::issue;
namespace issueOne = kvx::issueOne;
using issue::at;
using issue::Manifest;
using issue::PictureLine;
using issue::SongLine;
using kvx::kIssuePictureNames;
using kvx::kIssueSongs;

namespace {

// The maker's manifest in the source folder. It shares its file name with
// the description resource of the archive (kvx::kIssueDescriptionName) but
// is a format of its own: picture lines name PNG files, song lines MOD files
// to copy.
constexpr const char* kManifest = "issue.txt";
constexpr size_t kMaxName = 14;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string extensionOf(const fs::path& p) { return lower(p.extension().string()); }

// Why `name` cannot be a resource or a file beside the archive, or "".
std::string badName(const std::string& name) {
  if (name.empty() || name.size() > kMaxName) return "a name has 1 to 14 characters";
  if (name != lower(name)) return "a name is lower case";
  if (!zelLib::isSafeName(name.c_str()) || name.find('/') != std::string::npos)
    return "not a plain file name";
  return "";
}

// ---- inputs -----------------------------------------------------------------

struct Build {
  fs::path source;
  std::vector<fs::path> with;
  issue::SourceFolders folders;
  issue::Reporter r;
  std::vector<std::pair<std::string, std::string>> resources;  // archive entries in order
  std::vector<std::pair<std::string, std::string>> files;      // beside the archive
  std::set<std::string> resourceNames;
  std::set<std::string> refusedNames;  // inputs with errors: not missing, only bad
  std::set<int> linesReported;         // manifest lines whose fault is named
  std::set<int> quitRowLines;          // manifest lines of rows that quit
  std::map<std::string, double> speechSeconds;
  std::vector<std::pair<std::string, size_t>> pictureSizes;  // PCX bytes, in the pictures' order

  // A file the manifest names, read: in the source folder, then in each
  // --with folder. False after an error at `where`.
  bool read(const std::string& name, issue::FileKind kind, const std::string& where, fs::path& path,
            std::string& bytes) {
    std::string why;
    path = folders.find(name, why);
    if (path.empty()) return r.error(where, why), false;
    if (!issue::readSourceFile(path, kind, bytes, why))
      return r.error(where, path.string() + ": " + why), false;
    return true;
  }
  void addResource(const std::string& name, std::string bytes, const std::string& where) {
    if (const std::string why = badName(name); !why.empty())
      return r.error(where, "resource " + kvx::messageField(name) + ": " + why);
    if (!resourceNames.insert(name).second)
      return r.error(where, "a second resource named " + kvx::messageField(name));
    resources.emplace_back(name, std::move(bytes));
  }
};

// The files of the source's folder `sub`, by name, without hidden ones. A
// link that leads out of the source folder, or to something that is not a
// regular file, is an error.
std::vector<fs::path> filesIn(Build& b, const std::string& sub) {
  std::vector<fs::path> out;
  const fs::path dir = b.source / sub;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) return out;
  const fs::path& root = b.folders.roots().front();
  const fs::path real = fs::canonical(dir, ec);
  if (ec || !fs::is_directory(real, ec) ||
      real.string().compare(0, (root / "").string().size(), (root / "").string()) != 0) {
    b.r.error(
        dir.string(),
        ec ? ec.message() : "a link out of the source folder or no folder; make it a folder of the source");
    return out;
  }
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().filename().string()[0] == '.') continue;
    if (const std::string why = issue::SourceFolders::refusal(e.path(), root); !why.empty()) {
      b.r.error(e.path().string(), why);
      continue;
    }
    out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The most characters named in one file; the rest are counted.
constexpr int kNamedPerFile = 10;

// Every character of a file that cannot be converted, at its line and column.
void reportCharacters(Build& b, const std::string& shown, const std::vector<codepage::Problem>& problems) {
  kvx::MessageBudget budget(kNamedPerFile);
  for (const codepage::Problem& p : problems)
    if (budget.take()) b.r.error(at(shown, p.line, p.column), p.message);
  if (const int more = budget.leftOut()) {
    b.r.error(shown, "and " + std::to_string(more) + " more character" + (more == 1 ? "" : "s") +
                         " the code page cannot hold");
    b.r.errors += more - 1;
  }
}

// Why a file's name cannot be an archive name, said at the file, or "".
std::string nameProblem(const std::string& name) {
  if (name.size() > kMaxName)
    return "the archive keeps names of at most 14 characters (" + std::to_string(name.size()) +
           " here); rename the file";
  if (name != lower(name)) return "the archive keeps names in lower case; rename the file";
  if (!badName(name).empty()) return "not a plain file name the archive keeps; rename the file";
  return "";
}

// A text's first line, when an empty line follows it, is its heading: one
// the window wraps reads as two lines of heading.
void checkHeading(Build& b, const std::string& shown, const std::string& text, const issue::Window& w) {
  const size_t end = text.find("\r\n");
  if (end == std::string::npos || text.compare(end, 4, "\r\n\r\n") != 0) return;
  const auto width = static_cast<size_t>((w.x2 - w.x1 - 8) / 8);  // as the scroller counts
  if (end <= width) return;
  b.r.doubt(at(shown, 1), "the heading is " + std::to_string(end) + " characters and the window shows " +
                              std::to_string(width) + " a line, so it wraps; shorten it");
}

void readTexts(Build& b, const std::set<std::string>& named) {
  X_TEXT_INIT();  // the reader's 8 x 8 font sets the characters a line
  for (const fs::path& p : filesIn(b, "articles")) {
    const std::string shown = p.string();
    const std::string name = p.filename().string();
    const std::string ext = extensionOf(p);
    // Texts are *.txt and *.art (issue 1's names) and what the manifest
    // names; an editor's backup or a picture kept beside them stays out.
    if (ext != ".txt" && ext != ".art" && named.count(lower(name)) == 0) {
      b.r.note(shown, "left out: the texts are the .txt and .art files and those the manifest names");
      continue;
    }
    if (const std::string why = nameProblem(name); !why.empty()) {
      b.r.error(shown, why);
      b.refusedNames.insert(lower(name));
      continue;
    }
    std::string utf8, text, why;
    if (!issue::readSourceFile(p, issue::FileKind::text, utf8, why)) {
      b.r.error(shown, why);
      b.refusedNames.insert(name);
      continue;
    }
    std::vector<codepage::Problem> problems;
    if (!codepage::fromUtf8(utf8, text, problems)) {
      reportCharacters(b, shown, problems);
      b.refusedNames.insert(name);
      continue;
    }
    if (text.empty()) {
      b.r.error(shown, "an empty text");
      b.refusedNames.insert(name);
      continue;
    }
    checkHeading(b, shown, text, issue::windowOf(name));
    issue::checkWrapping(shown, text, issue::windowOf(name), b.r);
    b.addResource(name, std::move(text), shown);
  }
}

// The sound a VOC file holds, as the voice driver reads it.
bool vocHasSound(const std::string& voc) {
  if (voc.size() < 26 || voc.compare(0, 19, "Creative Voice File") != 0) return false;
  kvx::VocReader reader(reinterpret_cast<const uint8_t*>(voc.data()), voc.size(), 26);
  float sample = 0;
  uint32_t rate = 0;
  for (int i = 0; i < 64; ++i)
    if (!reader.next(sample, rate)) return false;
  return true;
}

// Speech the intro plays: its length, and warnings for a sample that is
// silent or larger than a sample of the time (the magazine holds it in
// memory while the picture shows).
constexpr size_t kSpeechBytesAdvised = 60 * 1024;

void checkSpeech(Build& b, const std::string& shown, const std::string& voc) {
  kvx::VocReader reader(reinterpret_cast<const uint8_t*>(voc.data()), voc.size(), 26);
  // Silence is a level that never changes: zero, or in an 8-bit file of
  // zero bytes the lowest level throughout.
  float sample = 0, lowest = 0, highest = 0;
  uint32_t rate = 0;
  double seconds = 0;
  for (bool first = true; reader.next(sample, rate); first = false) {
    lowest = first ? sample : std::min(lowest, sample);
    highest = first ? sample : std::max(highest, sample);
    if (rate) seconds += 1.0 / rate;
  }
  b.speechSeconds[shown] = seconds;
  char length[32];
  std::snprintf(length, sizeof length, "%.1f", seconds);
  if (highest - lowest < 1.0f / 128)
    b.r.warn(shown, "the sound is silent (" + std::string(length) + " seconds of one unchanging level)");
  if (voc.size() > kSpeechBytesAdvised)
    b.r.warn(shown, std::to_string(voc.size() / 1024) + " KB of speech (" + length +
                        " seconds); keep a sample under about 60 KB (five seconds at 11025 Hz)");
}

void readSpeech(Build& b) {
  for (const fs::path& p : filesIn(b, "voice")) {
    const std::string ext = extensionOf(p), shown = p.string();
    if (ext != ".wav" && ext != ".voc") continue;  // scripts and notes stay out
    std::string bytes, why;
    if (!issue::readSourceFile(p, ext == ".wav" ? issue::FileKind::wav : issue::FileKind::voc, bytes, why)) {
      b.r.error(shown, why);
      continue;
    }
    if (ext == ".wav") {
      std::vector<uint8_t> voc;
      if (!wavToVoc(std::vector<uint8_t>(bytes.begin(), bytes.end()), voc, why)) {
        b.r.error(shown, why);
        continue;
      }
      bytes.assign(voc.begin(), voc.end());
    } else if (!vocHasSound(bytes)) {
      b.r.error(shown, "not a Creative Voice File with sound the voice driver plays");
      continue;
    }
    checkSpeech(b, shown, bytes);
    b.addResource(p.stem().string() + ".voc", std::move(bytes), shown);
  }
}

void readIcons(Build& b) {
  for (const fs::path& p : filesIn(b, "icons")) {
    const std::string ext = extensionOf(p);
    if (ext != ".txt" && ext != ".png") continue;
    IconPicture pic;
    std::vector<uint8_t> file;
    std::string bytes, why;
    if (!issue::readSourceFile(p, issue::FileKind::icon, bytes, why)) {
      b.r.error(p.string(), why);
      continue;
    }
    const bool read =
        ext == ".txt" ? readIconGrid(bytes, p.string(), pic, why) : readIconSource(p.string(), pic, why);
    if (!read || !iconFileBytes(pic, file, why)) {
      b.r.error("", why);
      continue;
    }
    b.addResource(p.stem().string() + ".zel", std::string(file.begin(), file.end()), p.string());
  }
}

// The colours the magazine draws with on a picture must be seen: the stars
// (colour 17) over the closing picture's colour-0 pixels, the speaker-mode
// captions (15 on 0) over the intro pictures. As the VGA shows them: 6 bits
// a component. Captions are measured by the contrast ratio of the two
// colours' relative luminances, (L1 + 0.05) / (L2 + 0.05), 1 to 21; below
// 3 they are hard to read.
constexpr double kCaptionContrastMin = 3.0;

double luminance(const std::array<uint8_t, 768>& palette, int index) {
  double l = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (int c = 0; c < 3; ++c) {
    const double v = (palette.at(static_cast<size_t>(index) * 3 + static_cast<size_t>(c)) >> 2) / 63.0;
    l += weights[c] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return l;
}

void checkPalette(Build& b, int picture, const std::array<uint8_t, 768>& palette, const std::string& where) {
  const auto vga = [&palette](int index, int c) {
    return palette.at(static_cast<size_t>(index) * 3 + static_cast<size_t>(c)) >> 2;
  };
  const auto same = [&vga](int x, int y) {
    return vga(x, 0) == vga(y, 0) && vga(x, 1) == vga(y, 1) && vga(x, 2) == vga(y, 2);
  };
  if (picture == static_cast<int>(kvx::IssuePicture::closing) && same(17, 0))
    b.r.warn(where,
             "colour 17, the stars' colour, is colour 0, which the stars are drawn over: no star shows");
  if (picture == static_cast<int>(kvx::IssuePicture::intro1) ||
      picture == static_cast<int>(kvx::IssuePicture::intro2)) {
    const double l15 = luminance(palette, 15), l0 = luminance(palette, 0);
    const double ratio = (std::max(l15, l0) + 0.05) / (std::min(l15, l0) + 0.05);
    if (ratio < kCaptionContrastMin) {
      char text[16];
      std::snprintf(text, sizeof text, "%.1f", ratio);
      b.r.warn(where, "speaker mode's captions, colour 15 on colour 0, have a contrast of " +
                          std::string(text) + " (under 3 is hard to read; black on white is 21)");
    }
  }
}

// The picture file; the distances chosen go into `distances`.
std::string makePictures(Build& b, const Manifest& m, bool described,
                         std::map<std::string, uint32_t>& distances) {
  const std::string manifest = (b.source / kManifest).string();
  std::vector<PicturePiece> pieces;
  std::vector<int> lines;
  size_t fixed = 0;
  const int errorsBefore = b.r.errors;
  for (int i = 0; i < kvx::kIssuePictures; ++i) {
    const auto it = m.pictures.find(kIssuePictureNames[i]);
    if (it == m.pictures.end()) {
      b.r.error(manifest, std::string("no picture line for ") + kIssuePictureNames[i]);
      continue;
    }
    const PictureLine& pl = it->second;
    kvx::PngPicture png;
    std::string why, bytes;
    fs::path path;
    if (!b.read(pl.file, issue::FileKind::picture, at(manifest, pl.line), path, bytes)) continue;
    if (!readPicturePng(path.string(), png, why)) {
      b.r.error(at(manifest, pl.line), why);
      continue;
    }
    checkPalette(b, i, png.palette, at(manifest, pl.line));
    PicturePiece piece;
    piece.name = pl.file;
    const std::vector<uint8_t> pcx = encodePcx(png);
    b.pictureSizes.emplace_back(kIssuePictureNames[i], pcx.size());
    piece.bytes.assign(pcx.begin(), pcx.end());
    if (!described) {
      // Without a description the magazine looks for each picture at issue 1's place.
      const auto issueOne = static_cast<uint32_t>(issueOne::kPictures[i]);
      if (pl.distance && *pl.distance != issueOne)
        b.r.error(at(manifest, pl.line), std::string("without menu rows the magazine reads ") +
                                             kIssuePictureNames[i] + " at offset " +
                                             std::to_string(issueOne));
      piece.distance = issueOne;
      ++fixed;
    } else if (pl.distance) {
      piece.distance = *pl.distance;
      ++fixed;
    }
    pieces.push_back(std::move(piece));
    lines.push_back(pl.line);
  }
  if (b.r.errors != errorsBefore) return {};
  if (fixed != 0 && fixed != pieces.size()) {
    b.r.error(manifest, "either every picture line gives its offset or none does");
    return {};
  }
  if (fixed == 0) {
    // Back to back in the order of the pictures, the first at the file's start.
    uint32_t total = 0;
    for (const PicturePiece& p : pieces) total += static_cast<uint32_t>(p.bytes.size());
    for (PicturePiece& p : pieces) {
      p.distance = total;
      total -= static_cast<uint32_t>(p.bytes.size());
    }
  }
  std::vector<uint8_t> dat;
  std::string why;
  size_t culprit = 0;
  if (!assemblePictureFile(pieces, dat, why, &culprit)) {
    b.r.error(at(manifest, lines[culprit]), why);
    return {};
  }
  for (size_t i = 0; i < pieces.size(); ++i) distances[kIssuePictureNames[i]] = pieces[i].distance;
  return std::string(dat.begin(), dat.end());
}

void readSongs(Build& b, const Manifest& m, bool described) {
  const std::string manifest = (b.source / kManifest).string();
  std::map<std::string, int> earlierSongs;
  for (int i = 0; i < kIssueSongs; ++i) {
    const SongLine& s = m.songs[i];
    if (!s.line) {
      b.r.error(manifest, "no song " + std::to_string(i + 1) + " line");
      continue;
    }
    const std::string where = at(manifest, s.line), name = fs::path(s.file).filename().string();
    const auto [earlier, fresh] = earlierSongs.emplace(name, i);  // the name of a song before it
    if (const std::string why = badName(name); !why.empty()) {
      b.r.error(where, "song " + kvx::messageField(name) + ": " + why);
      continue;
    }
    if (!described && name != issueOne::kSongs[i]) {
      b.r.error(where, "without menu rows the magazine plays " + std::string(issueOne::kSongs[i]) +
                           " as song " + std::to_string(i + 1));
      continue;
    }
    if (!fresh) {
      b.r.error(where, "song " + name + " is song " + std::to_string(earlier->second + 1) +
                           " too; each song needs a file of its own name");
      continue;
    }
    // The issue's own files, and the source's manifest: a song of that name
    // beside the archive would be taken for it.
    if (name == "kvx-mag.zar" || name == "kvx-mag.dat" || lower(name) == "ct-voice.drv" ||
        name == kManifest) {
      b.r.error(where,
                "song " + kvx::messageField(name) + ": that name is taken by another file of the issue");
      continue;
    }
    std::string bytes;
    fs::path path;
    if (!b.read(s.file, issue::FileKind::song, where, path, bytes)) continue;
    const uint16_t check = kvx::modCheck(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (check == kModNotModule) {
      b.r.error(where, kvx::messageField(s.file) +
                           ": not a MOD the player takes (a four-channel, 31-sample module: M.K., M!K!, FLT4 "
                           "or 4CHN)");
      continue;
    }
    if (check != 0) {
      b.r.error(where, kvx::messageField(s.file) +
                           ": a damaged MOD (song length, orders, patterns or samples outside the file)");
      continue;
    }
    b.files.emplace_back(name, std::move(bytes));
  }
}

// The description stored in the archive: the manifest's menu lines, the
// songs by their names beside the archive and the pictures at their offsets.
// lines[n] is the manifest's line for the description's line n.
std::string describe(const Build& b, const Manifest& m, const std::map<std::string, uint32_t>& distances,
                     std::vector<int>& lines) {
  std::string d = "# The issue's description, made by kvx-issue from its manifest.\n";
  lines = {0, 0};
  const auto add = [&](const std::vector<std::string>& fields, int line) {
    for (size_t k = 0; k < fields.size(); ++k) {
      if (k) d += ' ';
      d += kvx::quoteDescriptionField(fields[k]);
    }
    d += "\n";
    lines.push_back(line);
  };
  for (const issue::Line& line : m.description) add(line.fields, line.number);
  for (int i = 0; i < kIssueSongs; ++i)
    add({"song", std::to_string(i + 1), b.files[static_cast<size_t>(i)].first}, m.songs[i].line);
  for (const char* name : kIssuePictureNames)
    add({"picture", name, std::to_string(distances.at(name))}, m.pictures.at(name).line);
  std::string text;
  codepage::Problem problem;
  codepage::fromUtf8(d, text, problem);  // the manifest passed the same conversion
  return text;
}

// What the magazine does with a line it cannot use ("; the row is left
// out", "; issue 1's title is used") does not matter to a build that is
// refused: the message keeps its cause, and says what to do where the
// magazine would mend it itself.
struct Fallback {
  const char* starts;  // how the part after the last "; " starts
  const char* advice;  // what to say instead, or "" for nothing
};
constexpr Fallback kFallbacks[] = {
    {"the line is left out", ""},
    {"this line is left out", ""},
    {"the row is left out", ""},
    {"the caption is left out", ""},
    {"issue 1's", ""},
    {"a Quit row", "add a row LABEL KEY quit"},
    {"row ", ""},
};

std::string causeOf(const std::string& message) {
  const size_t cut = message.rfind("; ");
  if (cut == std::string::npos) return message;
  const std::string tail = message.substr(cut + 2);
  for (const Fallback& f : kFallbacks)
    if (tail.rfind(f.starts, 0) == 0) return message.substr(0, cut) + (*f.advice ? "; " : "") + f.advice;
  return message;
}

// Every problem the magazine's reader finds in the description is an error
// at the manifest's line, unless the builder named that line's fault already.
void checkDescription(Build& b, const std::string& text, const std::vector<int>& lines,
                      const std::string& dat) {
  kvx::IssueFiles files;
  files.hasResource = [&b](const std::string& name) {
    return b.resourceNames.count(name) > 0 || b.refusedNames.count(name) > 0;
  };
  files.hasFile = [&b](const std::string& name) {
    return std::any_of(b.files.begin(), b.files.end(), [&](const auto& f) { return f.first == name; });
  };
  files.holdsPicture = [&dat](int32_t offset) {
    return offset > 0 && static_cast<size_t>(offset) <= dat.size() && dat[dat.size() - offset] == 10;
  };
  const std::string manifest = (b.source / kManifest).string();
  const std::vector<kvx::DescriptionProblem> problems = kvx::readIssueDescription(text, files).problems;
  // A quit row refused for its form leaves the menu without one: that is
  // the same fault, named at the row.
  bool quitRowRefused = false;
  for (const kvx::DescriptionProblem& p : problems) {
    const int line = p.line >= 0 && static_cast<size_t>(p.line) < lines.size() ? lines[p.line] : 0;
    quitRowRefused = quitRowRefused || b.quitRowLines.count(line) > 0;
  }
  for (const kvx::DescriptionProblem& p : problems) {
    const int line = p.line >= 0 && static_cast<size_t>(p.line) < lines.size() ? lines[p.line] : 0;
    if (line && b.linesReported.count(line)) continue;  // its cause is named already
    if (quitRowRefused && p.message.rfind("no row quits", 0) == 0) continue;
    b.r.error(line ? at(manifest, line) : manifest, causeOf(codepage::toUtf8(p.message)));
  }
}

// ---- writing ----------------------------------------------------------------

// Makes kvx-mag.zar in `folder` as kvx-zar builds it: the entries added one by
// one, from copies in a scratch folder that is removed afterwards.
bool writeArchive(const Build& b, const fs::path& folder, std::string& why) {
  std::error_code ec;
  const fs::path scratch = folder / ".archive";
  fs::create_directories(scratch / "res", ec);
  for (const auto& [name, bytes] : b.resources) {
    std::FILE* f = kvx::dosOpenPath(scratch / "res" / name, "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!f || std::fclose(f) != 0 || !ok) return why = "cannot write " + name, false;
  }
  const fs::path old = fs::current_path();
  fs::current_path(scratch);
  bool ok = true;
  {
    zelLib lib("kvx-mag.zar");
    ok = lib.myDataFile != nullptr;
    for (size_t i = 0; ok && i < b.resources.size(); ++i) {
      std::vector<char> name(b.resources[i].first.begin(), b.resources[i].first.end());
      name.push_back('\0');
      ok = lib.addFile(name.data(), ("res/" + b.resources[i].first).c_str()) == zelLib::done;
    }
  }
  fs::current_path(old);
  if (ok) fs::rename(scratch / "kvx-mag.zar", folder / "kvx-mag.zar", ec);
  if (!ok || ec) return why = "cannot write kvx-mag.zar", false;
  fs::remove_all(scratch, ec);
  return true;
}

// Puts the issue in the place of `out`, as a whole.
bool writeIssue(const Build& b, const fs::path& out, const std::string& dat, const issue::StepHook& step) {
  std::vector<issue::OutputFile> files;
  for (const auto& [name, bytes] : b.files) files.push_back({name, bytes});
  files.push_back({"kvx-mag.dat", dat});
  files.push_back({"CT-VOICE.DRV",
                   std::string(reinterpret_cast<const char*>(kVoiceDriverStandIn), kVoiceDriverStandInSize)});
  std::string why;
  const auto archive = [&b](const fs::path& folder, std::string& w) { return writeArchive(b, folder, w); };
  if (issue::replaceIssue(out, files, archive, step, why)) return true;
  if (issue::stoppedBy()) issue::endAsStopped();
  std::fprintf(stderr, "kvx-issue: %s: %s\n", kvx::dosFsString(out).c_str(), why.c_str());
  return false;
}

int usage(std::FILE* to, int status) {
  std::fputs(
      "usage: kvx-issue build [--strict] [--quiet] [--with DIR]... SOURCE-FOLDER OUT-FOLDER\n"
      "       kvx-issue new FOLDER\n"
      "       kvx-issue run [--watch] [--strict] [--with DIR]... [--program CMD] SOURCE-FOLDER\n"
      "       kvx-issue web [--module DIR] ISSUE-FOLDER OUT\n"
      "\n"
      "new: writes a starter issue into FOLDER (new or empty): a manifest with\n"
      "comments, two texts, four pictures, two songs and the intro's speech.\n"
      "\n"
      "run: builds SOURCE-FOLDER into a cache folder ($KVX_ISSUE_CACHE, else\n"
      "~/.cache/kvx-issue) and starts kvx-mag on it (CMD instead, through the shell,\n"
      "in that folder). --watch: every change to a source file rebuilds and, when the\n"
      "build succeeds, restarts it where the reader was (past the intro, at the same\n"
      "article and menu row); errors show here and the last good build stays.\n"
      "\n"
      "Makes kvx-mag.zar, kvx-mag.dat, the songs and CT-VOICE.DRV in OUT-FOLDER from\n"
      "SOURCE-FOLDER: its manifest issue.txt, articles/ (UTF-8 texts), voice/ (WAV\n"
      "or VOC), icons/ (PNG or text grids) and the pictures (indexed 320 x 200 PNG)\n"
      "and songs (MOD) the manifest names. Files the manifest names are looked for\n"
      "in SOURCE-FOLDER, then in each DIR. --strict: a word cut by its window is an\n"
      "error, not a warning. Nothing is written when there is an error; otherwise\n"
      "OUT-FOLDER is replaced as a whole by the new issue, and a summary of it goes\n"
      "to standard output (--quiet: none).\n"
      "\n"
      "web: writes the web edition's page for the built issue in ISSUE-FOLDER into OUT\n"
      "(replaced as a whole): the page with the issue's title and an icon from its\n"
      "first picture, the module, the issue's files, each compressed beside it.\n"
      "Copy OUT to any web server, or run python3 OUT/serve.py. DIR: the web\n"
      "edition's module (default: $KVX_WEB_MODULE, the tools' share folder).\n",
      to);
  return status;
}

// 2880 sectors of 512 bytes, less the boot sector, two FATs of 9 sectors
// and a root folder of 14: what a freshly formatted 1.44 MB disk holds.
constexpr size_t kFloppyBytes = (2880 - 1 - 18 - 14) * 512;

// The DOS heap the magazine's '+' mode counts down from (400 KB), and what
// the magazine holds of it with an issue, as measured on issues of one to
// fifteen rows: its own windows, fonts and tables; for each menu row its
// label and the label's part of the open menu, which grows with the
// label's characters; a described issue's labels and window titles of more
// than 15 characters (shorter ones are kept inside their string); each icon
// the demonstration panel loads (its bytes and a header, as often as the
// panel shows it); the text shown and the song playing. At the start both
// intro samples are held as well, with the first text and no song. The
// estimate is within about 1 KB of the figure the magazine shows with
// 64-bit pointers, and within 2 KB where pointers are 32 bits wide (test
// MagazineStarter.SummaryGivesTheFreeMemoryFigure).
constexpr long kHeapBytes = 400 * 1024;
constexpr long kMagazineOwnBytes = 56169;
constexpr long kBytesPerRow = 128;
constexpr long kBytesPerLabelCharacter = 12;
constexpr size_t kStringKeptInside = 15;
constexpr long kBytesPerIcon = 76;
constexpr long kSamplesHeldLess = 318;  // the samples' file headers, not kept
struct PanelIcon {
  const char* resource;
  int uses;
};
constexpr PanelIcon kPanelIcons[] = {
    {"button.zel", 1}, {"grumjug.zel", 1}, {"grumjug2.zel", 1}, {"grumjug3.zel", 1}, {"grumjug4.zel", 1},
    {"light.zel", 3},  {"light2.zel", 3},  {"toggl.zel", 3},    {"toggl2.zel", 3},
};

struct FreeMemory {
  long menu = 0;    // at the menu, with the first text and song 1
  long lowest = 0;  // the least at any time: the start, or the largest text with the largest song
  const char* when = "";
};

FreeMemory freeMemory(const Build& b, const Manifest& m) {
  const auto sizeOf = [&b](const std::string& name) -> long {
    for (const auto& [n, bytes] : b.resources)
      if (n == name) return static_cast<long>(bytes.size());
    return 0;
  };
  // Labels and titles as the magazine holds them: in the code page, the
  // label after the marker's place.
  const auto held8 = [](const std::string& utf8) {
    std::string text;
    codepage::Problem problem;
    codepage::fromUtf8(utf8, text, problem);
    return static_cast<long>(text.size()) - 2;  // without the CR LF it ends with
  };
  const auto inString = [](long length) {
    return length > static_cast<long>(kStringKeptInside) ? length + 1 : 0;
  };
  long held = kMagazineOwnBytes;
  std::string first = issueOne::kArticles[0].resource;
  for (const issue::Line& line : m.description) {
    const std::vector<std::string>& f = line.fields;
    if (f[0] == "first" && f.size() > 1) first = lower(f[1]);
    if (f[0] == "first" && f.size() > 2) held += inString(held8(f[2]));
    if (f[0] != "row" || f.size() < 2) continue;
    const long label = 1 + held8(f[1]);
    held += kBytesPerRow + kBytesPerLabelCharacter * label + inString(label);
    if (f.size() > 5 && f[3] == "article") held += inString(held8(f[5]));
  }
  if (!m.hasRows)
    for (const issueOne::MenuRow& row : issueOne::kMenu)
      held += kBytesPerRow + kBytesPerLabelCharacter * static_cast<long>(std::strlen(row.text));
  for (const PanelIcon& icon : kPanelIcons)
    if (const long bytes = sizeOf(icon.resource)) held += icon.uses * (bytes + kBytesPerIcon);
  long largestText = 0, largestSong = 0;
  for (const auto& [name, bytes] : b.resources)
    if (name != kvx::kIssueDescriptionName && extensionOf(name) != ".voc" && extensionOf(name) != ".zel")
      largestText = std::max(largestText, static_cast<long>(bytes.size()));
  for (const auto& [name, bytes] : b.files)
    largestSong = std::max(largestSong, static_cast<long>(bytes.size()));
  const long song1 = b.files.empty() ? 0 : static_cast<long>(b.files.front().second.size());
  const long samples = sizeOf("kvx-mag1.voc") + sizeOf("kvx-mag2.voc");
  const long atStart = held + sizeOf(first) + (samples ? samples - kSamplesHeldLess : 0);
  const long reading = held + largestText + largestSong;
  return {kHeapBytes - (held + sizeOf(first) + song1), kHeapBytes - std::max(atStart, reading),
          atStart > reading
              ? "at the start, the intro's speech and the first text held; make the speech shorter"
              : "with the largest text and the largest song; make them smaller"};
}

size_t issueBytes(const fs::path& out) {
  size_t total = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(out, ec)) total += e.file_size(ec);
  return total;
}

// What the build made, on standard output: the menu, each text with its
// size and the lines its window shows it in, the pictures, songs and
// speech, the free memory the magazine shows, and the issue's size against
// a floppy disk's.
void summarise(Build& b, const Manifest& m, const fs::path& out) {
  std::printf("kvx-issue: built %s\n", kvx::dosFsString(out).c_str());
  int rows = 0;
  std::string title = "KVX Magazine (issue 1's menu)";
  for (const issue::Line& line : m.description) {
    rows += line.fields[0] == "row";
    if (line.fields[0] == "title" && line.fields.size() > 1) title = line.fields[1];
  }
  if (m.hasRows)
    std::printf("  menu: \"%s\", %d row%s\n", title.c_str(), rows, rows == 1 ? "" : "s");
  else
    std::printf("  menu: issue 1's\n");
  for (const auto& [name, bytes] : b.resources) {
    if (name == kvx::kIssueDescriptionName || extensionOf(name) == ".voc" || extensionOf(name) == ".zel")
      continue;
    std::printf("  text %-14s %6zu bytes, %u lines\n", name.c_str(), bytes.size(),
                issue::displayLines(bytes, issue::windowOf(name)));
  }
  for (const auto& [shown, seconds] : b.speechSeconds)
    std::printf("  speech %s: %.1f seconds\n", kvx::dosFsString(fs::path(shown).filename()).c_str(), seconds);
  for (size_t i = 0; i < b.files.size(); ++i) {
    const double s = issue::modSeconds(b.files[i].second);
    std::printf("  song %zu %s: %d:%02d, 4 channels, %zu bytes\n", i + 1, b.files[i].first.c_str(),
                static_cast<int>(s) / 60, static_cast<int>(s) % 60, b.files[i].second.size());
  }
  const FreeMemory memory = freeMemory(b, m);
  std::printf("  free memory (the + figure): about %ld bytes at the menu, %ld at the least\n", memory.menu,
              std::max(memory.lowest, 0L));
  const size_t total = issueBytes(out);
  for (const auto& [name, offset] : b.pictureSizes)
    std::printf("  picture %s: %zu bytes\n", name.c_str(), offset);
  std::printf("  total: %zu bytes in %s; %s a 1.44 MB floppy disk (%zu bytes)\n", total,
              kvx::dosFsString(out).c_str(), total <= kFloppyBytes ? "fits" : "does not fit", kFloppyBytes);
}

// An issue the magazine's medium or its memory would not have held, with
// the summary or without it.
void warnAboutFit(Build& b, const Manifest& m, const fs::path& out) {
  if (const size_t total = issueBytes(out); total > kFloppyBytes)
    b.r.warn(kvx::dosFsString(out), "the issue is " + std::to_string(total) +
                                        " bytes, more than a 1.44 MB floppy disk holds (" +
                                        std::to_string(kFloppyBytes) + ")");
  if (const FreeMemory memory = freeMemory(b, m); memory.lowest < 0)
    b.r.warn(kvx::dosFsString(out), "the magazine would need about " + std::to_string(-memory.lowest) +
                                        " bytes more than its DOS heap of 400 KB holds, " + memory.when);
}

int build(const std::vector<std::string>& args) {
  Build b;
  bool quiet = false;
  std::vector<std::string> folders;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--strict") {
      b.r.strict = true;
    } else if (args[i] == "--quiet") {
      quiet = true;
    } else if (args[i] == "--with" && i + 1 < args.size()) {
      b.with.emplace_back(args[++i]);
    } else if (!args[i].empty() && args[i][0] == '-') {
      return usage(stderr, 2);
    } else {
      folders.push_back(args[i]);
    }
  }
  if (folders.size() != 2) return usage(stderr, 2);
  const issue::StepHook step = issue::stopAtSignals();
  b.source = folders[0];
  const fs::path out = folders[1];
  const fs::path manifestPath = b.source / kManifest;
  std::string utf8, why;
  const auto refused = [&b] {
    b.r.finish();
    std::fprintf(stderr, "kvx-issue: %d error%s, nothing written\n", b.r.errors, b.r.errors == 1 ? "" : "s");
    return 1;
  };
  if (!b.folders.set(b.source, b.with, why)) {
    b.r.error("", why);
    return refused();
  }
  // A build into its own input would read its output the next time, or
  // write over its input now.
  if (const std::string overlap = issue::overlapOf(out, b.folders.roots()); !overlap.empty())
    b.r.error(out.string(), overlap + "; build into a folder outside it");
  else if (const std::string notIssue = issue::replaceableRefusal(out); !notIssue.empty())
    b.r.error(out.string(), notIssue);
  if (b.r.errors) return refused();
  fs::path found;
  if (!b.read(kManifest, issue::FileKind::manifest, manifestPath.string(), found, utf8)) return refused();
  // Comments are the maker's: only the rest must fit the code page.
  std::vector<codepage::Problem> problems;
  issue::forEachLine(utf8, [&](int number, const std::string& text) {
    std::vector<codepage::Problem> onLine;
    std::string converted;
    codepage::fromUtf8(text.substr(0, issue::commentStart(text)), converted, onLine);
    for (codepage::Problem& p : onLine) problems.push_back({number, p.column, p.message});
  });
  if (!problems.empty()) {
    reportCharacters(b, manifestPath.string(), problems);
    return refused();
  }
  Manifest m;
  issue::readManifest(utf8, manifestPath.string(), m, b.r);
  const bool described = m.hasRows;
  if (!described && !m.description.empty())
    b.r.error(
        at(manifestPath.string(), m.description.front().number),
        "title, first and caption lines need menu rows; without rows the magazine shows issue 1's menu");
  // The texts the manifest names, and each row's key.
  std::set<std::string> named;
  std::map<std::string, int> keys;
  for (const issue::Line& line : m.description) {
    const std::vector<std::string>& f = line.fields;
    if (f[0] == "row" && f.size() >= 5 && f[3] == "article") named.insert(lower(f[4]));
    if (f[0] == "first" && f.size() >= 2) named.insert(lower(f[1]));
    if (f[0] == "row" && f.size() >= 4 && f[3] == "quit") b.quitRowLines.insert(line.number);
    if (f[0] != "row" || f.size() < 3 || f[2] == "!") continue;
    if (const auto [it, fresh] = keys.emplace(f[2], line.number); !fresh) {
      b.r.error(at(manifestPath.string(), line.number),
                "the key " + f[2] + " is the key of the row on line " + std::to_string(it->second) +
                    " too; give each row its own key, or ! for none");
      b.linesReported.insert(line.number);
    }
  }

  readTexts(b, named);
  // A text the manifest names that is not there, said at its line.
  for (const issue::Line& line : m.description) {
    const std::vector<std::string>& f = line.fields;
    const std::string name = f[0] == "row" && f.size() >= 5 && f[3] == "article" ? lower(f[4])
                             : f[0] == "first" && f.size() >= 2                  ? lower(f[1])
                                                                                 : "";
    if (b.refusedNames.count(name)) b.linesReported.insert(line.number);  // named at the file
    if (name.empty() || b.resourceNames.count(name) || b.refusedNames.count(name)) continue;
    if (!badName(name).empty()) continue;  // the description's reader says why
    b.r.error(at(manifestPath.string(), line.number), (b.source / "articles" / name).string() + " not found");
    b.linesReported.insert(line.number);
  }
  readSpeech(b);
  readIcons(b);
  readSongs(b, m, described);
  std::map<std::string, uint32_t> distances;
  const std::string dat = makePictures(b, m, described, distances);
  // The description needs every song and every picture's offset; with those
  // it is checked even when other inputs failed, so one run names every problem.
  if (described && b.files.size() == kIssueSongs && distances.size() == kvx::kIssuePictures) {
    std::vector<int> lines;
    const std::string text = describe(b, m, distances, lines);
    checkDescription(b, text, lines, dat);
    b.addResource(kvx::kIssueDescriptionName, text, manifestPath.string());
  }
  if (issue::stoppedBy()) issue::endAsStopped();
  if (b.r.errors) return refused();
  b.r.finish();
  if (!writeIssue(b, out, dat, step)) {
    ++b.r.errors;
    return refused();
  }
  if (!quiet) summarise(b, m, out);
  warnAboutFit(b, m, out);
  return 0;
}

// kvx-issue web [--module DIR] ISSUE-FOLDER OUT: the web edition's page for
// a built issue (tools/web_page.h).
int web(const std::vector<std::string>& args) {
  fs::path module;
  std::vector<std::string> folders;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--module" && i + 1 < args.size()) {
      module = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return usage(stderr, 2);
    } else {
      folders.push_back(args[i]);
    }
  }
  if (folders.size() != 2) return usage(stderr, 2);
  std::error_code ec;
  const fs::path found = kvx::webpage::findModule(module, fs::read_symlink("/proc/self/exe", ec));
  if (found.empty()) {
    std::fprintf(stderr,
                 "kvx-issue: the web edition's module (kvx-mag.wasm and its page) is not found%s%s: give its "
                 "folder with --module or KVX_WEB_MODULE\n",
                 module.empty() ? "" : " in ", module.string().c_str());
    return 1;
  }
  std::string error;
  if (!kvx::webpage::publish(folders[0], found, folders[1], error)) {
    std::fprintf(stderr, "kvx-issue: %s; nothing written\n", error.c_str());
    return 1;
  }
  std::printf("kvx-issue: the page of %s is in %s: serve it with python3 %s/serve.py\n", folders[0].c_str(),
              folders[1].c_str(), folders[1].c_str());
  return 0;
}

// A starter issue to change: it builds and plays at once.
int makeNew(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return usage(stderr, 2);
  std::string why;
  if (!issue::writeStarter(args[0], why)) {
    std::fprintf(stderr, "kvx-issue: %s\n", why.c_str());
    return 1;
  }
  std::printf("kvx-issue: a new issue in %s; build it with: kvx-issue build %s OUT-FOLDER\n", args[0].c_str(),
              args[0].c_str());
  return 0;
}

// ---- run: the issue as the reader sees it -------------------------------------

#ifndef _WIN32
// Where `run` builds: $KVX_ISSUE_CACHE, else the user's cache folder, one
// folder a source (by its real path).
fs::path runCache(const fs::path& source) {
  fs::path root;
  if (const char* c = std::getenv("KVX_ISSUE_CACHE"); c && *c)
    root = c;
  else if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
    root = fs::path(x) / "kvx-issue";
  else if (const char* h = std::getenv("HOME"); h && *h)
    root = fs::path(h) / ".cache" / "kvx-issue";
  else
    root = fs::temp_directory_path() / "kvx-issue";
  std::error_code ec;
  const std::string real = fs::weakly_canonical(fs::absolute(source, ec), ec).string();
  char hash[32];
  std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(real));
  return root / (fs::path(real).filename().string() + "-" + hash) / "issue";
}

// The magazine beside this program, else the one on PATH.
std::string magazineProgram() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && fs::exists(self.parent_path() / "kvx-mag")) return (self.parent_path() / "kvx-mag").string();
  return "kvx-mag";
}

// Starts the magazine on the issue in `dir` (or `command` through the
// shell, in `dir`); its process id, or -1. With `resume`, the magazine
// keeps the reader's place in that file and opens there when restarted.
pid_t startProgram(const fs::path& dir, const std::string& command, const fs::path& resume = {}) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);  // its own group, so that it and its children end together
  if (!resume.empty()) ::setenv("KVX_MAG_RESUME", resume.c_str(), 1);
#ifdef __linux__
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // and with the watcher, however it ends
#endif
  if (::chdir(dir.c_str()) != 0) std::_Exit(127);
  if (!command.empty()) {
    const std::string exec = "exec " + command;
    ::execl("/bin/sh", "sh", "-c", exec.c_str(), static_cast<char*>(nullptr));
  } else {
    const std::string program = magazineProgram();
    ::execlp(program.c_str(), program.c_str(), "--issue", dir.c_str(), static_cast<char*>(nullptr));
  }
  std::fprintf(stderr, "kvx-issue: cannot start %s\n", command.empty() ? "kvx-mag" : command.c_str());
  std::_Exit(127);
}

void stopProgram(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 40 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(25000);
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  pid = -1;
}

// What the watched folders hold: every file's path, size and time.
std::string fingerprint(const std::vector<fs::path>& roots) {
  std::string f;
  std::error_code ec;
  for (const fs::path& root : roots)
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code e2;
      const auto time = fs::last_write_time(it->path(), e2).time_since_epoch().count();
      const auto size = it->is_regular_file(e2) ? it->file_size(e2) : 0;
      f += it->path().string() + ' ' + std::to_string(size) + ' ' + std::to_string(time) + '\n';
    }
  return f;
}

#endif

int run(const std::vector<std::string>& args) {
#ifdef _WIN32
  (void)args;
  std::fputs("kvx-issue: run is not on Windows yet; build, then start kvx-mag --issue OUT-FOLDER\n", stderr);
  return 2;
#else
  bool watch = false;
  std::string command;
  std::vector<std::string> buildArgs;
  std::vector<fs::path> with;
  std::string source;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--watch") {
      watch = true;
    } else if (args[i] == "--program" && i + 1 < args.size()) {
      command = args[++i];
    } else if (args[i] == "--with" && i + 1 < args.size()) {
      buildArgs.push_back(args[i]);
      buildArgs.push_back(args[++i]);
      with.emplace_back(args[i]);
    } else if (args[i] == "--strict") {
      buildArgs.push_back(args[i]);
    } else if (!args[i].empty() && args[i][0] != '-' && source.empty()) {
      source = args[i];
    } else {
      return usage(stderr, 2);
    }
  }
  if (source.empty()) return usage(stderr, 2);
  const fs::path cache = runCache(source);
  std::error_code ec;
  fs::create_directories(cache.parent_path(), ec);
  buildArgs.push_back("--quiet");
  buildArgs.push_back(source);
  buildArgs.push_back(cache.string());
  const int built = build(buildArgs);
  if (!watch) {
    if (built != 0) return built;
    pid_t pid = startProgram(cache, command);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  // Watching: a change to a source file rebuilds; a good build restarts the
  // program on it, a failed one leaves the last good one running.
  // SIGINT and SIGTERM end the watch (a build they stop ends at once, and
  // the program with it).
  const issue::StepHook running = issue::stopAtSignals();
  std::vector<fs::path> roots{source};
  roots.insert(roots.end(), with.begin(), with.end());
  // The first start is a reader's (the intro first); each restart opens
  // where the reader was.
  const fs::path place = cache.parent_path() / "place";
  fs::remove(place, ec);
  pid_t pid = built == 0 ? startProgram(cache, command, place) : -1;
  std::fprintf(stderr, "kvx-issue: watching %s (Ctrl+C ends)\n", source.c_str());
  std::string seen = fingerprint(roots);
  while (running(0)) {
    ::usleep(150000);
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;  // ended by itself
    std::string now = fingerprint(roots);
    if (now == seen) continue;
    ::usleep(100000);  // an editor's save may take more than one write
    seen = fingerprint(roots);
    if (build(buildArgs) != 0) continue;
    std::fprintf(stderr, "kvx-issue: rebuilt; restarting\n");
    stopProgram(pid);
    pid = startProgram(cache, command, place);
  }
  stopProgram(pid);
  return 0;
#endif
}

// The subcommands, by name.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
};
constexpr Command kCommands[] = {
    {"build", build},
    {"new", makeNew},
    {"run", run},
    {"web", web},
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (std::find(args.begin(), args.end(), "--help") != args.end()) return usage(stdout, 0);
  if (args.size() == 1 && args[0] == "--version") return kvx::toolHelpOrVersion(argc, argv, "kvx-issue", "");
  if (args.empty()) return usage(stderr, 2);
  for (const Command& c : kCommands) {
    if (args[0] != c.name) continue;
    try {
      return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const std::bad_alloc&) {
      std::fputs("kvx-issue: out of memory; nothing written\n", stderr);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kvx-issue: %s; nothing written\n", e.what());
    }
    return 1;
  }
  return usage(stderr, 2);
}
