// The web edition's page for a built issue (kvx-issue web): the page and the
// module of the web build, the issue's files, the issue's own title and
// icons, a service worker that keeps one version of them all for offline
// reading, and each file compressed beside it (gzip, Brotli) for servers
// that send those as they are (the page's serve.py does).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvx::webpage {

// The files of the web build that every page takes (docs/web.md).
inline constexpr const char* kModuleFiles[] = {"index.html", "page.js",    "sw.js",
                                               "serve.py",   "kvx-mag.js", "kvx-mag.wasm"};
// The title of the issue in `issueFolder`: its description's, else issue 1's.
std::string issueTitle(const std::filesystem::path& issueFolder);

// The issue's files, in issue/ beside the page: the archive, the picture
// file, its songs (its description's, else issue 1's), the voice driver.
// Empty, with the reason, when a song's name is no plain file name.
std::vector<std::string> issueFiles(const std::filesystem::path& issueFolder, std::string& error);

// A square icon of `size` pixels (RGB) from the picture file's picture at
// `distance` from its end: its middle, scaled. Empty when that is no
// readable 320 x 200 picture of 256 colours.
std::vector<uint8_t> pictureIcon(const std::vector<uint8_t>& pictureFile, uint32_t distance, int size);

// gzip (level 9) and Brotli (quality 11) of `data`; empty on failure.
std::vector<uint8_t> gzip(const std::vector<uint8_t>& data);
std::vector<uint8_t> brotli(const std::vector<uint8_t>& data);

// The page's text with "@TITLE@" as HTML text and "@NAME@" as a JSON string.
std::string fillTemplate(std::string text, const std::string& title);

// Writes the page into `out` (replaced as a whole; nothing is written when a
// file cannot be read). False with the reason in `error`.
bool publish(const std::filesystem::path& issueFolder, const std::filesystem::path& moduleFolder,
             const std::filesystem::path& out, std::string& error);

// Where the web build's files are: `given` when not empty, else
// $KVX_WEB_MODULE, else the tools' share folder (../share/kvx-mag/web
// beside the program), else the web build beside a build tree
// (../build-web/module). Empty when none holds them.
std::filesystem::path findModule(const std::filesystem::path& given, const std::filesystem::path& program);

}  // namespace kvx::webpage
