/*
 * Reads an issue's source files under checks and puts a finished issue in the place of the old
 * one. SourceFolders finds a file inside its folders, and readSourceFile then checks the opened
 * file's kind and size before taking its bytes. replaceIssue clears what killed builds left,
 * writes everything into a hidden folder beside the output, flushes it, and only then swaps the
 * names, so a failure before the swap costs just the hidden folder. Its step hook can come from
 * stopAtSignals, which shares one signal flag with stoppedBy and endAsStopped.
 */
#include "issue_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <random>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dosfile.h"

namespace fs = std::filesystem;

namespace kvx::issue {

// A kind without an entry gets the first one, the manifest's 64 KiB.
const KindLimit& limitOf(FileKind kind) {
  for (const KindLimit& k : kKindLimits)
    if (k.kind == kind) return k;
  return kKindLimits[0];
}

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// `inner` is `outer` or lies inside it (both real paths).
bool within(const fs::path& inner, const fs::path& outer) {
  // Compares whole path components, not characters: /a/bc is not inside /a/b, though its text
  // starts the same way.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty() && std::next(o) == outer.end()) break;  // a trailing "/"
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// Uses a larger unit only when it divides evenly: 65536 gives "64 KiB", while 1536 stays "1536
// bytes".
std::string sizeText(size_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

// The order of the list is the search order of find, with the source folder first. After false,
// the list may cover only some of the folders.
bool SourceFolders::set(const fs::path& source, const std::vector<fs::path>& with, std::string& why) {
  roots_.clear();
  std::vector<fs::path> all{source};
  all.insert(all.end(), with.begin(), with.end());
  for (const fs::path& p : all) {
    std::error_code ec;
    if (!fs::is_directory(p, ec)) {
      why = p.string() + ": no such folder";
      return false;
    }
    // Stored with links resolved, because refusal compares them component by component with a
    // file's resolved path.
    roots_.push_back(fs::canonical(p, ec));
    if (ec) {
      why = p.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

std::string SourceFolders::refusal(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  // Resolving also fails for a link whose target is missing, so that is reported as unreadable.
  const fs::path real = fs::canonical(path, ec);
  if (ec) return "cannot be read (" + ec.message() + ")";
  if (!within(real, root))
    return "a link to " + real.string() + ", outside the folder " + root.string() +
           "; copy the file in instead";
  if (!fs::is_regular_file(real, ec)) return "not a regular file";
  return "";
}

fs::path SourceFolders::find(const std::string& relative, std::string& why) const {
  const fs::path rel(relative);
  if (relative.empty() || rel.is_absolute()) {
    why = "\"" + relative + "\": give a path inside the source folder";
    return {};
  }
  // Refused by its text, before any folder is searched, even where the ".." would stay inside the
  // folder.
  for (const fs::path& part : rel)
    if (part == "..") {
      why = "\"" + relative + "\": a path with \"..\"; give a path inside the source folder";
      return {};
    }
  for (const fs::path& root : roots_) {
    std::error_code ec;
    fs::path p = root / rel;
    // Looks at the name itself without following a link. A dangling link therefore counts as found
    // and is refused below, instead of letting a later folder supply the file.
    if (!fs::exists(fs::symlink_status(p, ec))) continue;
    // A refusal ends the search: a file of the same name in a later folder does not stand in for
    // it.
    if (std::string r = refusal(p, root); !r.empty()) {
      why = p.string() + ": " + r;
      return {};
    }
    return p;
  }
  why = (roots_.empty() ? rel : roots_.front() / rel).string() + " not found";
  return {};
}

bool readSourceFile(const fs::path& path, FileKind kind, std::string& bytes, std::string& why) {
  bytes.clear();
#ifdef _WIN32
  // Only a file on a disk is read: no folder, no device (NUL, CON).
  bool notRegular = false;
  errno = 0;
  std::FILE* f = kvx::dosOpenRegular(kvx::dosFsString(path).c_str(), notRegular);
  if (!f) {
    why = notRegular ? "not a regular file" : std::strerror(errno);
    return false;
  }
  const KindLimit& limit = limitOf(kind);
  const int64_t size = kvx::dosLength(f);
  bool ok = false;
  if (size < 0 || kvx::dosSeek(f, 0) != 0) {
    why = std::strerror(errno);
  } else if (static_cast<unsigned long long>(size) > limit.maxBytes) {
    why = std::to_string(size) + " bytes; " + limit.what + " is taken up to " + sizeText(limit.maxBytes);
  } else {
    bytes.resize(static_cast<size_t>(size));
    // Cut to what was really read, in case the file is shorter by now than its measured length.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    ok = !std::ferror(f);
    if (!ok) why = std::strerror(errno);
  }
  std::fclose(f);
  return ok;
#else
  // Non-blocking: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = false;
  const KindLimit& limit = limitOf(kind);
  // Asks about the open descriptor, not the path, so the file checked is the file read even if the
  // name is given to another meanwhile.
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > limit.maxBytes) {
    // A size equal to the limit passes. A manifest of 65537 bytes gives "65537 bytes; a manifest
    // is taken up to 64 KiB".
    why =
        std::to_string(st.st_size) + " bytes; " + limit.what + " is taken up to " + sizeText(limit.maxBytes);
  } else {
    // The size as stat saw it, and no more even if the file grows meanwhile.
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    ok = true;
    // One read may return less than asked for, so it goes on until the buffer is full or the file
    // ends.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;  // shrunk meanwhile: what is there
        break;
      }
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    if (!ok) why = std::strerror(errno);
  }
  ::close(fd);
  return ok;
#endif
}

// The roots must be real paths, as SourceFolders::roots() gives them, since they are compared with
// the resolved output path.
std::string overlapOf(const fs::path& out, const std::vector<fs::path>& roots) {
  std::error_code ec;
  // The output folder may not exist yet; the weak form resolves the part that does and keeps the
  // rest.
  const fs::path real = fs::weakly_canonical(fs::absolute(out, ec), ec);
  for (const fs::path& root : roots) {
    // Tested first, because within is also true for equal paths and would give the less exact
    // reason.
    if (real == root) return "the output folder is the source folder " + root.string();
    if (within(real, root)) return "the output folder lies inside the source folder " + root.string();
    if (within(root, real)) return "the output folder holds the source folder " + root.string();
  }
  return "";
}

// ---- the output folder ------------------------------------------------------

namespace {

// Hidden folders beside OUT: ".OUT.kvx-issue-PID-XXXXXX" while a build
// writes, and ".OUT.kvx-issue-PID-old" for the old issue where the two
// names cannot be exchanged in one step.
std::string stagingPrefix(const fs::path& out) {
  return std::string(".").append(out.filename().string()) + ".kvx-issue-";
}

bool processLives(long pid) { return kvx::dosProcessLives(pid); }

// The hidden folders that builds into `out` left when they were killed:
// the new issues they were writing are removed; an old issue moved aside
// while `out` is missing is put back.
void cleanUpAfterKilledBuilds(const fs::path& out) {
  const fs::path parent = out.parent_path();
  const std::string prefix = stagingPrefix(out);
  std::error_code ec;
  std::vector<fs::path> stale, old;
  for (const auto& e : fs::directory_iterator(parent, ec)) {
    const std::string name = e.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // The number ends at the next '-': after the prefix, "1234-old" gives 1234.
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // A folder with this process's own number must come from an earlier process that had it, as
    // replaceIssue cleans up before it makes its own.
    if (processLives(pid) && pid != ::getpid()) continue;  // a build still running
    (name.size() > 4 && name.compare(name.size() - 4, 4, "-old") == 0 ? old : stale).push_back(e.path());
  }
  // With the output in place, the killed build had got past its swap, and the old issue is only a
  // leftover. Once one folder has been put back, further ones are removed by the same test.
  for (const fs::path& p : old) {
    if (!fs::exists(fs::symlink_status(out, ec)))
      fs::rename(p, out, ec);
    else
      fs::remove_all(p, ec);
  }
  for (const fs::path& p : stale) fs::remove_all(p, ec);
}

// Case is ignored, and a bare ".mod" without a name before it does not count.
bool isIssueFileName(const std::string& name) {
  const std::string l = lower(name);
  if (l == "kvx-mag.zar" || l == "kvx-mag.dat" || l == "ct-voice.drv") return true;
  return l.size() > 4 && l.compare(l.size() - 4, 4, ".mod") == 0;
}

// Succeeds only once the bytes are flushed to disk, so the later swap of names cannot put a folder
// in place whose data is still unwritten.
bool writeWhole(const fs::path& path, const std::string& bytes, std::string& why) {
#ifdef _WIN32
  // The staging folder is new: nothing there to keep from being overwritten.
  std::FILE* f = kvx::dosOpenPath(path, "wb");
  const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && kvx::dosSync(f) == 0;
  // fclose stands before the test of ok so that an opened file is closed even after a failed
  // write.
  if (!f || std::fclose(f) != 0 || !ok) {
    why = "cannot write " + path.filename().string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
#else
  // O_EXCL makes an existing name an error, so two output files of the same name fail the build
  // instead of one replacing the other.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = "cannot write " + path.filename().string() + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  // Closed before ok is looked at, so the descriptor is released either way; an error from close
  // also counts as a failed write.
  if (::close(fd) != 0 || !ok) {
    why = "cannot write " + path.filename().string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
#endif
}

// Windows writes a folder's names through without being asked.
void syncFolder(const fs::path& dir) {
#ifdef _WIN32
  (void)dir;
#else
  // Flushes the folder's entries, which fsync on the files does not cover. A failure is ignored
  // and does not fail the build.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#endif
}

// A folder renamed (wide names on Windows). 0 on success, errno set otherwise.
int renameFolder(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) errno = ec.value();
  return ec ? -1 : 0;
#else
  return ::rename(from.c_str(), to.c_str());
#endif
}

// A new folder of the mkdtemp pattern (its last six X replaced), made 0755.
bool makeStaging(std::string& pattern) {
#ifdef _WIN32
  std::random_device random;
  // There is no '-' among these, so a staging name can never end in "-old" and be taken for an old
  // issue by the clean-up.
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = pattern.size() - 6; i < pattern.size(); ++i) pattern[i] = kChars[random() % 36];
    std::error_code ec;
    // False without an error means the name is already there, so another one is tried.
    if (fs::create_directory(kvx::dosFsPath(pattern), ec)) return true;
    if (ec) {
      errno = ec.value();
      return false;
    }
  }
  errno = EEXIST;
  return false;
#else
  // mkdtemp writes the chosen name into the pattern, where the caller reads it.
  if (!::mkdtemp(pattern.data())) return false;
  ::chmod(pattern.c_str(), 0755);  // mkdtemp's 0700 would hide the issue from other users
  return true;
#endif
}

// Exchanges the two names in one step where the system can.
bool exchangeNames(const fs::path& a, const fs::path& b) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  // Also fails where the file system cannot exchange names; the caller then falls back to two
  // renames.
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)a;
  (void)b;
  errno = EINVAL;
  return false;
#endif
}

}  // namespace

std::string replaceableRefusal(const fs::path& out) {
  std::error_code ec;
  // Follows links, so a link to a folder is judged by that folder's contents.
  const fs::file_status st = fs::status(out, ec);
  if (!fs::exists(st)) return "";
  if (!fs::is_directory(st)) return "not a folder";
  for (const auto& e : fs::directory_iterator(out, ec)) {
    const std::string name = e.path().filename().string();
    if (name.compare(0, 11, ".kvx-issue-") == 0) continue;  // an older builder's leftover
    // A link is refused even under an issue file's name, and so is a subfolder.
    if (!e.is_regular_file(ec) || e.is_symlink(ec) || !isIssueFileName(name))
      return "it holds " + name +
             ", which is no file of an issue; the output folder is replaced as a whole, so give a new or "
             "empty folder";
  }
  return "";
}

// Up to the swap, each failure or stop leaves the output folder untouched. From the swap on, the
// hook is still called but its answer is ignored, since stopping there could leave the name
// missing.
bool replaceIssue(const fs::path& outGiven, const std::vector<OutputFile>& files,
                  const std::function<bool(const fs::path&, std::string&)>& more, const StepHook& step,
                  std::string& why) {
  std::error_code ec;
  // A link to a folder stands for that folder.
  const fs::path out = fs::weakly_canonical(fs::absolute(outGiven, ec), ec);
  const fs::path parent = out.parent_path();
  fs::create_directories(parent, ec);
  // Must come before the check below: it may put an old issue back under the output name, which
  // then has to be judged too.
  cleanUpAfterKilledBuilds(out);
  if (std::string refused = replaceableRefusal(out); !refused.empty()) {
    why = refused;
    return false;
  }
  int n = 0;
  // An empty hook never stops. With two files the numbers are 0 before the staging folder, 1 and 2
  // before the files, 3 before `more`, 4 before the swap and 5 after the exchange; with two
  // renames, 5 falls between them and 6 after them.
  const auto next = [&] { return !step || step(n++); };
  // Made in the output's own parent, because a rename cannot move a folder to another file system.
  std::string pattern = (parent / (stagingPrefix(out) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!next()) return why = "stopped", false;
  if (!makeStaging(pattern)) {
    why = "cannot create a folder beside it: " + std::string(std::strerror(errno));
    return false;
  }
  // Taken only now, since makeStaging has replaced the X's in the pattern.
  const fs::path staging = pattern;
  // The way out for failures once the staging folder exists; it removes that folder with all that
  // was written.
  const auto abandon = [&](const std::string& reason) {
    why = reason;
    fs::remove_all(staging, ec);
    return false;
  };
  for (const OutputFile& f : files) {
    if (!next()) return abandon("stopped");
    if (!writeWhole(staging / f.name, f.bytes, why)) return abandon(why);
  }
  if (!next()) return abandon("stopped");
  if (more && !more(staging, why)) return abandon(why);
  // Flushed before the swap, so that the folder's names are on disk before it takes the output's
  // place.
  syncFolder(staging);
  if (!next()) return abandon("stopped");
  if (!fs::exists(fs::symlink_status(out, ec))) {
    // Nothing to replace: the new folder takes the name.
    if (renameFolder(staging, out) != 0)
      return abandon("cannot move the issue into place: " + std::string(std::strerror(errno)));
  } else if (exchangeNames(staging, out)) {
    // `staging` now holds the old issue.
    next();
    // A failure here is not reported, as the new issue is already in place; what remains has a
    // staging name, and a later build clears it.
    fs::remove_all(staging, ec);
  } else {
    // Two renames; a build killed between them leaves the old issue aside,
    // and the next build puts it back.
    const fs::path old = parent / (stagingPrefix(out) + std::to_string(::getpid()) + "-old");
    if (renameFolder(out, old) != 0)
      return abandon("cannot move the old issue aside: " + std::string(std::strerror(errno)));
    next();
    if (renameFolder(staging, out) != 0) {
      // Kept before the rename back, which may change errno.
      const std::string e = std::strerror(errno);
      renameFolder(old, out);
      return abandon("cannot move the issue into place: " + e);
    }
    next();
    fs::remove_all(old, ec);
  }
  // The swap changed names in the parent, so that folder is flushed as well.
  syncFolder(parent);
  return true;
}

namespace {
// A type that the language lets a signal handler write. It keeps the latest signal and is not
// reset here.
volatile std::sig_atomic_t gStopSignal = 0;
extern "C" void noteStop(int sig) { gStopSignal = sig; }
}  // namespace

StepHook stopAtSignals() {
#ifdef _WIN32
  std::signal(SIGINT, noteStop);
  std::signal(SIGTERM, noteStop);
#else
  struct sigaction sa {};
  // No SA_RESTART is set, so a signal can interrupt a blocking read or write with EINTR; the loops
  // in readSourceFile and writeWhole retry, and the stop takes effect at the next step.
  sa.sa_handler = noteStop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
#endif
  return [](int) { return gStopSignal == 0; };
}

int stoppedBy() { return gStopSignal; }

// Restores the default action and raises the signal again, so the parent process sees a death by
// signal and not a plain exit. Without a recorded signal it uses SIGTERM.
void endAsStopped() {
  const int sig = gStopSignal ? gStopSignal : SIGTERM;
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  // Reached only if the signal did not end the process; the code follows the shell's custom, 130
  // for SIGINT (128 + 2).
  std::_Exit(128 + sig);
}

}  // namespace kvx::issue
