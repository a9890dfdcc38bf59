// Where kvx-issue reads and writes: the maker's files read with checks
// (regular files inside the source folders, each within a size fit for its
// kind), and the output folder replaced as a whole, so a build that fails
// or is stopped at any step leaves the old issue and a finished build the
// new one, never a mix.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kvx::issue {

// The kinds of file a source folder holds, with the largest of each that is
// read. Larger files are refused from their size, before they are read.
enum class FileKind { manifest, text, wav, voc, picture, song, icon };
struct KindLimit {
  FileKind kind;
  const char* what;
  size_t maxBytes;
};
inline constexpr KindLimit kKindLimits[] = {
    {FileKind::manifest, "a manifest", 64 * 1024},
    {FileKind::text, "a text", 256 * 1024},
    {FileKind::wav, "a WAV file", 16 * 1024 * 1024},
    {FileKind::voc, "a Creative Voice File", 4 * 1024 * 1024},
    {FileKind::picture, "a picture", 1024 * 1024},  // 320 x 200 indexed is 64 KB unpacked
    {FileKind::song, "a song", 8 * 1024 * 1024},    // 31 samples of 128 KB and 128 patterns
    {FileKind::icon, "an icon", 1024 * 1024},
};
const KindLimit& limitOf(FileKind kind);

// The folders files are taken from: the source folder, then each --with
// folder. A file is taken only when it is a regular file and its real
// place (links followed) lies inside the folder it was found in.
class SourceFolders {
 public:
  // False with `why` when a folder is missing or no folder.
  bool set(const std::filesystem::path& source, const std::vector<std::filesystem::path>& with,
           std::string& why);
  const std::vector<std::filesystem::path>& roots() const { return roots_; }

  // Where a path of the manifest (relative, without "..") lies: in the first
  // folder that has it. Empty with `why` when it is refused or found nowhere.
  std::filesystem::path find(const std::string& relative, std::string& why) const;

  // Why `path` (found in the folder `root`) cannot be read as a file of
  // the issue, or "": a link leading out of `root`, not a regular file.
  static std::string refusal(const std::filesystem::path& path, const std::filesystem::path& root);

 private:
  std::vector<std::filesystem::path> roots_;  // real paths
};

// Reads a regular file of at most the kind's size into `bytes`, without
// following it anywhere a FIFO or a device would block or never end. False
// with `why` ("not a regular file", "N bytes; KIND is taken up to M").
bool readSourceFile(const std::filesystem::path& path, FileKind kind, std::string& bytes, std::string& why);

// Why a build into `out` could overwrite or read its own input: `out` is,
// lies inside or holds one of `roots`. "" when it is apart from them all.
std::string overlapOf(const std::filesystem::path& out, const std::vector<std::filesystem::path>& roots);

// A file of the issue: its name in the output folder and its bytes.
struct OutputFile {
  std::string name;
  std::string bytes;
};

// Why the folder `out` cannot be replaced by an issue, or "": it is missing,
// empty or holds only an issue's files (kvx-mag.*, *.mod, CT-VOICE.DRV).
// Anything else there would be lost with the old issue.
std::string replaceableRefusal(const std::filesystem::path& out);

// Each step of replaceIssue calls this with its number, from 0; false stops
// the build there (the old issue stays). Tests kill the process at a step.
using StepHook = std::function<bool(int step)>;

// Writes `files` into a new hidden folder beside `out` (`more`, when given,
// adds files to it), then puts that folder in the place of `out` in one
// step and removes the old one. Hidden folders left by builds that were
// killed are removed first. False with `why` when the issue could not be
// written; the old folder then stays as it was.
bool replaceIssue(const std::filesystem::path& out, const std::vector<OutputFile>& files,
                  const std::function<bool(const std::filesystem::path& folder, std::string& why)>& more,
                  const StepHook& step, std::string& why);

// SIGINT and SIGTERM stop a build at its next step instead of at once, so
// that what it wrote is removed: the hook returned says false once one has
// come. stoppedBy() is that signal (0 for none); endAsStopped() ends the
// process by it, as it would have ended at once.
StepHook stopAtSignals();
int stoppedBy();
[[noreturn]] void endAsStopped();

}  // namespace kvx::issue
