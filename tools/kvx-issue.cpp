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
// Everything is read and checked before anything is written; the files are
// written into a temporary folder inside OUT-FOLDER and moved into place at
// the end, so a failed build leaves OUT-FOLDER as it was. Problems go to
// standard error as "kvx-issue: FILE:LINE:COL: message"; any error gives
// exit status 1 (2 for a usage error).
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codepage.h"
#include "icon_source.h"
#include "issue_description.h"
#include "issue_one.h"
#include "issue_source.h"
#include "message_text.h"
#include "modkit.h"
#include "pictures.h"
#include "speech.h"
#include "voicedrv.h"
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

bool readBytes(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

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
  issue::Reporter r;
  std::vector<std::pair<std::string, std::string>> resources;  // archive entries in order
  std::vector<std::pair<std::string, std::string>> files;      // beside the archive
  std::set<std::string> resourceNames;
  std::set<std::string> refusedNames;  // inputs with errors: not missing, only bad

  // A file the manifest names: in the source folder, then in each --with folder.
  fs::path find(const std::string& name) const {
    fs::path p = source / name;
    if (fs::exists(p)) return p;
    for (const fs::path& w : with)
      if (fs::exists(w / name)) return w / name;
    return p;
  }
  void addResource(const std::string& name, std::string bytes, const std::string& where) {
    if (const std::string why = badName(name); !why.empty())
      return r.error(where, "resource " + kvx::messageField(name) + ": " + why);
    if (!resourceNames.insert(name).second)
      return r.error(where, "a second resource named " + kvx::messageField(name));
    resources.emplace_back(name, std::move(bytes));
  }
};

// The folder's regular files, by name.
std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

void readTexts(Build& b) {
  X_TEXT_INIT();  // the reader's 8 x 8 font sets the characters a line
  for (const fs::path& p : filesIn(b.source / "articles")) {
    const std::string shown = p.string();
    const std::string name = p.filename().string();
    std::string utf8, text;
    if (!readBytes(p, utf8)) {
      b.r.error(shown, "cannot read");
      continue;
    }
    codepage::Problem problem;
    if (!codepage::fromUtf8(utf8, text, problem)) {
      b.r.error(at(shown, problem.line, problem.column), problem.message);
      b.refusedNames.insert(name);
      continue;
    }
    if (text.empty()) {
      b.r.error(shown, "an empty text");
      continue;
    }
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

void readSpeech(Build& b) {
  for (const fs::path& p : filesIn(b.source / "voice")) {
    const std::string ext = extensionOf(p), shown = p.string();
    if (ext != ".wav" && ext != ".voc") continue;  // scripts and notes stay out
    std::string bytes;
    if (!readBytes(p, bytes)) {
      b.r.error(shown, "cannot read");
      continue;
    }
    if (ext == ".wav") {
      std::vector<uint8_t> voc;
      std::string why;
      if (!wavToVoc(std::vector<uint8_t>(bytes.begin(), bytes.end()), voc, why)) {
        b.r.error(shown, why);
        continue;
      }
      bytes.assign(voc.begin(), voc.end());
    } else if (!vocHasSound(bytes)) {
      b.r.error(shown, "not a Creative Voice File with sound the voice driver plays");
      continue;
    }
    b.addResource(p.stem().string() + ".voc", std::move(bytes), shown);
  }
}

void readIcons(Build& b) {
  for (const fs::path& p : filesIn(b.source / "icons")) {
    const std::string ext = extensionOf(p);
    if (ext != ".txt" && ext != ".png") continue;
    IconPicture pic;
    std::vector<uint8_t> file;
    std::string why;
    if (!readIconSource(p.string(), pic, why) || !iconFileBytes(pic, file, why)) {
      b.r.error("", why);
      continue;
    }
    b.addResource(p.stem().string() + ".zel", std::string(file.begin(), file.end()), p.string());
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
    std::string why;
    if (!readPicturePng(b.find(pl.file).string(), png, why)) {
      b.r.error(at(manifest, pl.line), why);
      continue;
    }
    PicturePiece piece;
    piece.name = pl.file;
    const std::vector<uint8_t> pcx = encodePcx(png);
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
  std::set<std::string> earlierSongs;
  for (int i = 0; i < kIssueSongs; ++i) {
    const SongLine& s = m.songs[i];
    if (!s.line) {
      b.r.error(manifest, "no song " + std::to_string(i + 1) + " line");
      continue;
    }
    const std::string where = at(manifest, s.line), name = fs::path(s.file).filename().string();
    const bool clash = !earlierSongs.insert(name).second;  // the name of a song before it
    if (const std::string why = badName(name); !why.empty()) {
      b.r.error(where, "song " + kvx::messageField(name) + ": " + why);
      continue;
    }
    if (!described && name != issueOne::kSongs[i]) {
      b.r.error(where, "without menu rows the magazine plays " + std::string(issueOne::kSongs[i]) +
                           " as song " + std::to_string(i + 1));
      continue;
    }
    if (name == "kvx-mag.zar" || name == "kvx-mag.dat" || lower(name) == "ct-voice.drv" || clash) {
      b.r.error(where,
                "song " + kvx::messageField(name) + ": that name is taken by another file of the issue");
      continue;
    }
    std::string bytes;
    if (!readBytes(b.find(s.file), bytes)) {
      b.r.error(where, "cannot read " + kvx::messageField(b.find(s.file).string()));
      continue;
    }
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

// Every problem the magazine's reader finds in the description is an error
// at the manifest's line.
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
  for (const kvx::DescriptionProblem& p : kvx::readIssueDescription(text, files).problems) {
    const int line = p.line >= 0 && static_cast<size_t>(p.line) < lines.size() ? lines[p.line] : 0;
    b.r.error(line ? at(manifest, line) : manifest, p.message);
  }
}

// ---- writing ----------------------------------------------------------------

bool writeFile(const fs::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Writes every file into a temporary folder in `out`, then moves them in.
bool writeIssue(const Build& b, const fs::path& out, const std::string& dat) {
  std::error_code ec;
  fs::create_directories(out, ec);
  std::string pattern = (out / ".kvx-issue-XXXXXX").string();
  if (ec || !::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "kvx-issue: %s: cannot create a folder there\n", out.c_str());
    return false;
  }
  const fs::path tmp = pattern;
  const auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "kvx-issue: %s: %s\n", out.c_str(), why.c_str());
    fs::remove_all(tmp, ec);
    return false;
  };
  fs::create_directories(tmp / "res", ec);
  for (const auto& [name, bytes] : b.resources)
    if (!writeFile(tmp / "res" / name, bytes)) return fail("cannot write " + name);
  {
    // The archive as kvx-zar builds it: the entries added one by one.
    const fs::path old = fs::current_path();
    fs::current_path(tmp);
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
    if (!ok) return fail("cannot write kvx-mag.zar");
  }
  std::vector<std::pair<std::string, std::string>> beside = b.files;
  beside.emplace_back("kvx-mag.dat", dat);
  beside.emplace_back("CT-VOICE.DRV", std::string(reinterpret_cast<const char*>(kVoiceDriverStandIn),
                                                  kVoiceDriverStandInSize));
  for (const auto& [name, bytes] : beside)
    if (!writeFile(tmp / name, bytes)) return fail("cannot write " + name);
  beside.emplace_back("kvx-mag.zar", "");
  for (const auto& entry : beside) {
    fs::rename(tmp / entry.first, out / entry.first, ec);
    if (ec) return fail("cannot move " + entry.first + " into place: " + ec.message());
  }
  fs::remove_all(tmp, ec);
  return true;
}

int usage(std::FILE* to, int status) {
  std::fputs(
      "usage: kvx-issue build [--strict] [--with DIR]... SOURCE-FOLDER OUT-FOLDER\n"
      "\n"
      "Makes kvx-mag.zar, kvx-mag.dat, the songs and CT-VOICE.DRV in OUT-FOLDER from\n"
      "SOURCE-FOLDER: its manifest issue.txt, articles/ (UTF-8 texts), voice/ (WAV\n"
      "or VOC), icons/ (PNG or text grids) and the pictures (indexed 320 x 200 PNG)\n"
      "and songs (MOD) the manifest names. Files the manifest names are looked for\n"
      "in SOURCE-FOLDER, then in each DIR. --strict: a word cut by its window is an\n"
      "error, not a warning. Nothing is written when there is an error.\n",
      to);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::find(args.begin(), args.end(), "--help") != args.end()) return usage(stdout, 0);
  if (args.empty() || args[0] != "build") return usage(stderr, 2);
  Build b;
  std::vector<std::string> folders;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--strict") {
      b.r.strict = true;
    } else if (args[i] == "--with" && i + 1 < args.size()) {
      b.with.emplace_back(args[++i]);
    } else if (!args[i].empty() && args[i][0] == '-') {
      return usage(stderr, 2);
    } else {
      folders.push_back(args[i]);
    }
  }
  if (folders.size() != 2) return usage(stderr, 2);
  b.source = folders[0];
  const fs::path manifestPath = b.source / kManifest;
  std::string utf8, checked;
  const auto refused = [&b] {
    b.r.finish();
    std::fprintf(stderr, "kvx-issue: %d error%s, nothing written\n", b.r.errors, b.r.errors == 1 ? "" : "s");
    return 1;
  };
  if (!readBytes(manifestPath, utf8)) {
    b.r.error(manifestPath.string(), "cannot read the manifest");
    return refused();
  }
  codepage::Problem problem;
  if (!codepage::fromUtf8(utf8, checked, problem)) {
    b.r.error(at(manifestPath.string(), problem.line, problem.column), problem.message);
    return refused();
  }
  Manifest m;
  issue::readManifest(utf8, manifestPath.string(), m, b.r);
  const bool described = m.hasRows;
  if (!described && !m.description.empty())
    b.r.error(
        at(manifestPath.string(), m.description.front().number),
        "title, first and caption lines need menu rows; without rows the magazine shows issue 1's menu");

  readTexts(b);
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
  if (b.r.errors) return refused();
  b.r.finish();
  return writeIssue(b, folders[1], dat) ? 0 : 1;
}
