/*
 * Builds the folder that serves one issue on the web. `publish` gathers the module's and the
 * issue's files in memory, fills in the title and file lists, adds a manifest and two icons, then
 * writes everything with compressed copies into a working folder and renames that into place.
 * Title, songs and first intro picture come from the description inside the issue's archive, with
 * issue 1's values where it gives none. The order of steps matters: the other files must be final
 * before they are hashed, and the service worker receives the hash before it is written.
 */
#include "web_page.h"

#include <brotli/encode.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "dosfile.h"
#include "issue_description.h"
#include "issue_one.h"
#include "png_write.h"
#include "zellib.h"

namespace fs = std::filesystem;

namespace kvx::webpage {
namespace {

constexpr const char* kDefaultTitle = "KVX Magazine";
constexpr const char* kPictureFile = "kvx-mag.dat";
constexpr uint32_t kIntro1Distance = 147890;  // issue 1's first intro picture
// The largest file a page takes (the module is about a megabyte).
constexpr uintmax_t kFileMax = 64u << 20;

bool readFile(const fs::path& path, std::vector<uint8_t>& out) {
  std::error_code ec;
  // A failed `file_size` returns the largest uintmax_t, so the size test refuses that case too.
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kFileMax || ec) return false;
  std::ifstream in(path, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool writeFile(const fs::path& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Closing flushes the buffer, so a disk that fills up at the very end still shows in `fail()`.
  out.close();
  return !out.fail();
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// FNV-1a, 64 bits, as 16 hex digits: the version of a page's files.
struct Fnv {
  // The hash runs on across calls of `add`, so the order in which names and contents are added is
  // part of the result.
  uint64_t h = 14695981039346656037ull;
  void add(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  std::string hex() const {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
    return s;
  }
};

// Escapes the double quote too, so the result also fits an attribute in double quotes; apostrophes
// pass unchanged.
std::string htmlText(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

std::string jsonText(const std::string& s) {
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", u);
      out += e;
    } else {
      out += c;
    }
  }
  return out;
}

// `from` must not be empty, or the search would match forever. Each search resumes behind the
// inserted text, so a replacement that contains `from` itself is not expanded again.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// One file of the page: its name under the page and its bytes.
struct PageFile {
  std::string name;
  std::vector<uint8_t> data;
};

// PNG data is already deflated, so a second compression would gain next to nothing.
bool compressible(const std::string& name) {
  return !(name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0);
}

// The addresses are relative, so the page works under any path of a server. The two icon names and
// sizes must match those `publish` makes.
std::string manifest(const std::string& title) {
  return "{\n"
         "  \"name\": \"" +
         jsonText(title) +
         "\",\n"
         "  \"short_name\": \"" +
         jsonText(title) +
         "\",\n"
         "  \"start_url\": \"./\",\n"
         "  \"scope\": \"./\",\n"
         "  \"display\": \"standalone\",\n"
         "  \"orientation\": \"landscape\",\n"
         "  \"background_color\": \"#000000\",\n"
         "  \"theme_color\": \"#000000\",\n"
         "  \"icons\": [\n"
         "    {\"src\": \"icon-192.png\", \"sizes\": \"192x192\", \"type\": \"image/png\"},\n"
         "    {\"src\": \"icon-512.png\", \"sizes\": \"512x512\", \"type\": \"image/png\"}\n"
         "  ]\n"
         "}\n";
}

// An icon as PNG bytes (through a file: the PNG writer writes files).
bool iconPng(const std::vector<uint8_t>& rgb, int size, const fs::path& scratch, std::vector<uint8_t>& png) {
  // The scratch file stays on disk; `publish` removes it after the last icon.
  return writePngRgb(kvx::dosFsString(scratch).c_str(), size, size, rgb.data()) && readFile(scratch, png);
}

// Where the issue's first intro picture lies: its description's, else issue 1's.
uint32_t introDistance(const std::string& descriptionText) {
  if (descriptionText.empty()) return kIntro1Distance;
  const DescriptionReading r = readIssueDescription(descriptionText);
  const auto& p = r.description.pictures[static_cast<int>(IssuePicture::intro1)];
  return p && *p > 0 ? static_cast<uint32_t>(*p) : kIntro1Distance;
}

// The text of the description in the issue's archive, or an empty string when the archive or the
// entry in it is missing. Callers take the empty string as the sign to use issue 1's values.
std::string descriptionOf(const fs::path& issueFolder) {
  const fs::path archive = issueFolder / "kvx-mag.zar";
  std::error_code ec;
  if (!fs::is_regular_file(archive, ec)) return {};
  zelLib lib(kvx::dosFsString(archive).c_str());
  char name[16];
  std::snprintf(name, sizeof name, "%s", kIssueDescriptionName);
  char* text = nullptr;
  const int32_t size = lib.loadSizeToMem(text, name);
  if (!text) return {};
  std::string out(text, static_cast<size_t>(size));
  // The loaded buffer belongs to this function, so it is copied into the string and freed here.
  delete[] text;
  return out;
}

}  // namespace

std::string issueTitle(const fs::path& issueFolder) {
  const std::string text = descriptionOf(issueFolder);
  if (text.empty()) return kDefaultTitle;
  const DescriptionReading r = readIssueDescription(text);
  return r.description.title && !r.description.title->empty() ? *r.description.title : kDefaultTitle;
}

std::vector<std::string> issueFiles(const fs::path& issueFolder, std::string& error) {
  const std::string text = descriptionOf(issueFolder);
  const DescriptionReading r = readIssueDescription(text);
  std::vector<std::string> files = {"kvx-mag.zar", kPictureFile};
  for (int n = 0; n < kIssueSongs; ++n) {
    const std::string song = r.description.songs[n] ? *r.description.songs[n] : issueOne::kSongs[n];
    // The name becomes part of a path, of a list separated by spaces and of a quoted string in the
    // service worker's script, so separators, spaces, quotes and HTML's special characters would
    // break one of them. A leading dot is refused too, which rules out "..".
    if (song.empty() || song[0] == '.' || song.find_first_of("/\\ \"'<>&") != std::string::npos) {
      error = "song " + std::to_string(n + 1) + " \"" + song + "\" is no plain file name";
      return {};
    }
    files.push_back(song);
  }
  files.emplace_back("CT-VOICE.DRV");
  return files;
}

std::vector<uint8_t> pictureIcon(const std::vector<uint8_t>& file, uint32_t distance, int size) {
  // A PCX picture: a 128-byte header (8 bits a pixel, one plane, 320 x 200),
  // the rows run-length coded, then byte 12 and the 768-byte palette.
  if (size <= 0 || distance < 128 + 769 || distance > file.size()) return {};
  const uint8_t* p = file.data() + (file.size() - distance);
  const uint8_t* end = file.data() + file.size();
  const auto word = [&](int at) { return p[at] | (p[at + 1] << 8); };
  // The corners are inclusive: 319 - 0 + 1 = 320. `line` is the stored length of a row and may
  // exceed the width by padding.
  const int w = word(8) - word(4) + 1, h = word(10) - word(6) + 1, line = word(66);
  if (p[0] != 10 || p[3] != 8 || p[65] != 1 || w != 320 || h != 200 || line < w) return {};
  // Padding is decoded along with the pixels, so the rows lie `line` bytes apart, not 320.
  std::vector<uint8_t> pixels(static_cast<size_t>(line) * h);
  const uint8_t* q = p + 128;
  for (size_t n = 0; n < pixels.size();) {
    if (q >= end) return {};
    uint8_t v = *q++;
    size_t run = 1;
    // The low six bits count the run: 195 followed by 7 gives three pixels of 7. A count of 0
    // writes nothing, and whatever a run has beyond the last pixel is dropped.
    if (v >= 192) {
      run = v - 192u;
      if (q >= end) return {};
      v = *q++;
    }
    for (; run > 0 && n < pixels.size(); --run) pixels[n++] = v;
  }
  // The palette is looked for right behind the pixels and not at the end of the file, because
  // other pictures may follow this one.
  if (end - q < 769 || *q != 12) return {};
  const uint8_t* palette = q + 1;
  // The middle 200 x 200, nearest pixels.
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The margin of 60 is (320 - 200) / 2. At size 512 the last x, 511, gives 60 + 199 = 259, so
      // the columns run from 60 to 259.
      const int sx = 60 + x * 200 / size, sy = y * 200 / size;
      const uint8_t index = pixels[static_cast<size_t>(sy) * line + sx];
      for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * size + x) * 3 + c] = palette[index * 3 + c];
    }
  return rgb;
}

std::vector<uint8_t> gzip(const std::vector<uint8_t>& data) {
  z_stream z{};
  // Window bits of 15 ask for the largest window; the added 16 selects a gzip wrapper instead of
  // zlib's.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<uint8_t> out(deflateBound(&z, data.size()) + 32);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The buffer is sized by `deflateBound`, so one call with Z_FINISH can complete the stream; any
  // result but Z_STREAM_END counts as failure.
  const int r = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return r == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> brotli(const std::vector<uint8_t>& data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  // The bound is 0 when it would overflow size_t, so a size with some room is used instead. `size`
  // goes in as the capacity and comes back as the length written.
  if (size == 0) size = data.size() + 1024;
  std::vector<uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             data.data(), &size, out.data()))
    return {};
  out.resize(size);
  return out;
}

std::string fillTemplate(std::string text, const std::string& title) {
  replaceAll(text, "@TITLE@", htmlText(title));
  replaceAll(text, "@NAME@", jsonText(title));
  return text;
}

bool publish(const fs::path& issueFolder, const fs::path& moduleFolder, const fs::path& out,
             std::string& error) {
  // Everything is read into memory before a folder is made, so a missing module or issue file
  // leaves the disk untouched.
  std::vector<PageFile> files;
  for (const char* name : kModuleFiles) {
    PageFile f{name, {}};
    if (!readFile(moduleFolder / name, f.data)) {
      error = (moduleFolder / name).string() + ": cannot be read (is the web edition built?)";
      return false;
    }
    files.push_back(std::move(f));
  }
  std::vector<uint8_t> pictures;
  const std::vector<std::string> issueNames = issueFiles(issueFolder, error);
  if (issueNames.empty()) return false;
  std::string issueList;
  for (const std::string& name : issueNames) {
    issueList += (issueList.empty() ? "" : " ") + name;
    PageFile f{"issue/" + name, {}};
    if (!readFile(issueFolder / name, f.data)) {
      error = (issueFolder / name).string() + ": cannot be read (is the issue built?)";
      return false;
    }
    // Copied before `f` is moved away, because the icons are cut from these bytes later.
    if (name == kPictureFile) pictures = f.data;
    files.push_back(std::move(f));
  }

  const std::string description = descriptionOf(issueFolder);
  const std::string title = issueTitle(issueFolder);
  for (PageFile& f : files)
    if (f.name == "index.html") {
      std::string text = fillTemplate(std::string(f.data.begin(), f.data.end()), title);
      replaceAll(text, "@ISSUE_FILES@", issueList);
      f.data = bytes(text);
    }
  files.push_back({"manifest.webmanifest", bytes(manifest(title))});

  // Beside the old page, then in its place at once.
  std::error_code ec;
  const fs::path target = fs::absolute(out, ec);
  const fs::path parent = target.parent_path();
  fs::create_directories(parent, ec);
  // A sibling of the target, so the final rename stays within one file system. For a target "web"
  // and process 1234 the folder is ".web.new-1234".
  const fs::path work =
      parent / (std::string(".").append(target.filename().string()) + ".new-" + std::to_string(::getpid()));
  fs::remove_all(work, ec);
  // `create_directories` returns false for a folder that already exists, so a leftover of the same
  // name has to be removed first.
  if (!fs::create_directories(work / "issue", ec)) {
    error = work.string() + ": cannot be made: " + ec.message();
    return false;
  }
  // Callers build `why` before the call, so a message from `ec` is complete when the clean-up here
  // overwrites it.
  const auto fail = [&](const std::string& why) {
    error = why;
    fs::remove_all(work, ec);
    return false;
  };
  const uint32_t distance = introDistance(description);
  for (const int size : {192, 512}) {
    std::vector<uint8_t> rgb = pictureIcon(pictures, distance, size);
    if (rgb.empty()) rgb.assign(static_cast<size_t>(size) * size * 3, 0);  // no picture: a black square
    PageFile f{"icon-" + std::to_string(size) + ".png", {}};
    if (!iconPng(rgb, size, work / ".icon.png", f.data)) return fail("the icon cannot be written");
    files.push_back(std::move(f));
  }
  fs::remove(work / ".icon.png", ec);

  // The service worker keeps the page's files in one cache named after all
  // of them: another version of any file is another cache.
  Fnv version;
  std::string list;
  for (const PageFile& f : files) {
    // The worker cannot be part of a hash that is written into it.
    if (f.name == "sw.js") continue;
    // The added 1 takes in the string's closing zero byte, which separates the name from the
    // contents.
    version.add(reinterpret_cast<const uint8_t*>(f.name.data()), f.name.size() + 1);
    version.add(f.data.data(), f.data.size());
    if (f.name == "serve.py") continue;  // the server's, not the browser's
    list += (list.empty() ? "" : ", ") + std::string("'") + f.name + "'";
  }
  for (PageFile& f : files) {
    if (f.name != "sw.js") continue;
    std::string text(f.data.begin(), f.data.end());
    replaceAll(text, "@VERSION@", version.hex());
    // The mark is replaced together with its quotes, since each name in the list brings its own.
    replaceAll(text, "'@FILES@'", list);
    f.data = bytes(text);
  }

  for (const PageFile& f : files) {
    const fs::path path = work / f.name;
    if (!writeFile(path, f.data)) return fail(path.string() + ": cannot be written");
    if (!compressible(f.name)) continue;
    // A copy is kept only when it is smaller than the file. A failed compression gives an empty
    // result and is skipped, but a copy that cannot be written ends the publishing.
    const std::vector<uint8_t> gz = gzip(f.data), br = brotli(f.data);
    if (!gz.empty() && gz.size() < f.data.size() && !writeFile(path.string() + ".gz", gz))
      return fail(path.string() + ".gz: cannot be written");
    if (!br.empty() && br.size() < f.data.size() && !writeFile(path.string() + ".br", br))
      return fail(path.string() + ".br: cannot be written");
  }
  // serve.py runs the page's server from the page's own folder.
  fs::permissions(work / "serve.py", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, ec);

  const fs::path old = parent / ("." + target.filename().string() + ".old-" + std::to_string(::getpid()));
  fs::remove_all(old, ec);
  // A folder cannot be renamed onto one that has contents, so the old page is moved aside first.
  // On a first publishing there is none, and `ec` stays clear.
  if (fs::exists(target, ec)) fs::rename(target, old, ec);
  if (ec) return fail(target.string() + ": cannot be replaced: " + ec.message());
  fs::rename(work, target, ec);
  if (ec) {
    // Puts the old page back; without one this rename fails and nothing changes.
    fs::rename(old, target, ec);
    return fail(target.string() + ": cannot be written");
  }
  fs::remove_all(old, ec);
  return true;
}

fs::path findModule(const fs::path& given, const fs::path& program) {
  const auto holds = [](const fs::path& dir) {
    std::error_code ec;
    return !dir.empty() && fs::is_regular_file(dir / "kvx-mag.wasm", ec);
  };
  // A folder named by the caller or the environment is final: if it lacks the module the result is
  // empty, and no later place is tried.
  if (!given.empty()) return holds(given) ? given : fs::path{};
  if (const char* env = std::getenv("KVX_WEB_MODULE"); env && *env)
    return holds(env) ? fs::path(env) : fs::path{};
  std::error_code ec;
  // Resolves symbolic links, so a program started through a link still finds the folders beside
  // its real location.
  const fs::path self = fs::canonical(program, ec);
  if (ec) return {};
  const fs::path bin = self.parent_path();
  // The installed place comes before the build tree. Normalising turns
  // "/usr/bin/../share/kvx-mag/web" into "/usr/share/kvx-mag/web".
  for (const fs::path& dir : {bin / ".." / "share" / "kvx-mag" / "web", bin / ".." / "build-web" / "module"})
    if (holds(dir)) return dir.lexically_normal();
  return {};
}

}  // namespace kvx::webpage
