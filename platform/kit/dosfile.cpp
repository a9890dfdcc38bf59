// DOS-style file names on a case-sensitive file system.
#include "dosfile.h"

#ifdef _WIN32
#include "win32.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit_state.h"

namespace kvx {
namespace {

std::string& folder() { return kit().dos.folder; }

bool isRelative(const char* path) {
  if (!path || path[0] == '/' || path[0] == '\\') return false;
#ifdef _WIN32
  // A drive letter: C:\Games (and C:Games, relative to that drive's folder).
  if (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':') return false;
#endif
  return true;
}

// True (errno EROFS) when `path` lies in the read-only folder.
bool refused(const char* path) {
  if (folder().empty() || !isRelative(path)) return false;
  errno = EROFS;
  return true;
}

bool writes(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

#ifdef _WIN32
// Windows' file systems match names without regard to case already; the
// name as the folder holds it is asked for, so it is shown as it is.
std::string matchInDir(const std::string& dir, const std::string& name) {
  return win32::nameOnDisk(dir, name);
}
#else
bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to case, or
// `name` itself when there is none (or it exists exactly as given).
std::string matchInDir(const std::string& dir, const std::string& name) {
  const std::string exact = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
  if (name == "." || name == ".." || exists(exact)) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}
#endif

}  // namespace

void dosSetFolder(const std::string& dir) { folder() = dir; }

std::filesystem::path dosFsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string dosFsString(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string dosAbsolute(const std::string& path) {
#ifdef _WIN32
  std::string s = win32::absolute(path);
  while (s.size() > 3 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
#else
  std::error_code ec;
  const std::filesystem::path p = path.empty() ? std::filesystem::path(".") : std::filesystem::path(path);
  const std::filesystem::path abs = std::filesystem::absolute(p, ec);
  std::string s = (ec ? p : abs).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
#endif
}

std::string dosShownPath(const char* path) { return dosAbsolute(dosPath(path)); }

std::string dosPath(const char* path) {
  if (!path) return {};
  std::string p = !folder().empty() && isRelative(path) ? folder() + "/" + path : std::string(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  std::string out;
  size_t i = 0;
#ifdef _WIN32
  if (p.size() > 1 && p[0] == '/' && p[1] == '/') {  // \\server\share
    out = "//";
    i = 2;
  } else
#endif
      if (!p.empty() && p[0] == '/') {
    out = "/";
    i = 1;
  }
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    const std::string part = p.substr(i, j - i);
    if (!part.empty()) {
      const std::string dir = out == "/" ? "/" : (out.empty() ? "" : out);
      const std::string name = matchInDir(dir, part);
      if (out.empty() || out == "/" || out == "//")
        out += name;
      else
        out += "/" + name;
    }
    i = j + 1;
  }
  if (out.empty() && !p.empty()) out = p;
  return out;
}

std::FILE* dosOpenPath(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  return win32::open(dosFsString(path), mode);
#else
  return std::fopen(path.c_str(), mode);
#endif
}

std::FILE* dosOpen(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  if (writes(mode) && refused(path)) return nullptr;
#ifdef _WIN32
  return win32::open(dosPath(path), mode);
#else
  return std::fopen(dosPath(path).c_str(), mode);
#endif
}

int64_t dosLength(std::FILE* f) {
  if (::fseeko(f, 0, SEEK_END) != 0) return -1;
  return ::ftello(f);
}

int dosSeek(std::FILE* f, int64_t position) { return ::fseeko(f, static_cast<off_t>(position), SEEK_SET); }

int dosRemove(const char* path) {
  if (!path || refused(path)) return -1;
#ifdef _WIN32
  return win32::remove(dosPath(path));
#else
  return std::remove(dosPath(path).c_str());
#endif
}

int dosRename(const char* from, const char* to) {
  if (!from || !to || refused(from) || refused(to)) return -1;
#ifdef _WIN32
  // One step, as rename is on Linux: the old file is replaced, never missing.
  return win32::replace(dosPath(from), dosPath(to));
#else
  return std::rename(dosPath(from).c_str(), dosPath(to).c_str());
#endif
}

int64_t dosFileLength(std::FILE* f) {
  std::fgetc(f);
  if (std::ferror(f)) return -1;
  const int64_t length = dosLength(f);
  if (dosSeek(f, 0) != 0) return -1;
  return length;
}

DosRead dosReadFile(const char* path, uint64_t maxBytes, const std::function<uint8_t*(size_t)>& place,
                    int64_t& length) {
  length = 0;
  std::FILE* f = path ? dosOpen(path, "rb") : nullptr;
  if (!f) return DosRead::cannotOpen;
  length = dosFileLength(f);
  int why = errno;
  DosRead result = DosRead::ok;
  uint8_t* to = nullptr;
  if (length < 0)
    result = DosRead::unreadable;
  else if (static_cast<uint64_t>(length) > maxBytes)
    result = DosRead::tooLarge;
  else if (static_cast<uint64_t>(length) > SIZE_MAX || !(to = place(static_cast<size_t>(length))))
    result = DosRead::noMemory;
  if (to) {
    // In pieces, until a read brings nothing.
    constexpr size_t kPiece = 16384;
    const size_t n = static_cast<size_t>(length);
    size_t got = 0;
    while (got < n) {
      const size_t piece = std::fread(to + got, 1, std::min(kPiece, n - got), f);
      if (piece == 0) break;
      got += piece;
    }
    std::memset(to + got, 0, n - got);
    if (std::ferror(f)) {
      result = DosRead::readFailed;
      why = errno;
    }
  }
  std::fclose(f);
  errno = why;
  return result;
}

std::FILE* dosOpenRegular(const char* path, bool& notRegular) {
  notRegular = false;
  if (!path) return nullptr;
  const std::string p = dosPath(path);
#ifdef _WIN32
  return win32::openRegular(p, notRegular);
#else
  struct stat st;
  // Looked at first, so no device is opened; the descriptor is checked again
  // in case the name was replaced meanwhile.
  if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    notRegular = true;
    return nullptr;
  }
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    notRegular = true;
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
#endif
}

std::string dosUnreadable(const char* path) {
  bool notRegular = false;
  errno = 0;
  if (std::FILE* f = dosOpenRegular(path, notRegular)) {
    std::fclose(f);
    return {};
  }
  if (notRegular) return "is not a file";
  if (errno == ENOENT || errno == ENOTDIR) return "is missing";
  return std::string("cannot be read (") + std::strerror(errno) + ")";
}

bool dosIsOpenFile(const char* path, std::FILE* f) {
  if (!path || !f) return false;
#ifdef _WIN32
  return win32::sameFile(dosPath(path), f);
#else
  struct stat named, opened;
  return ::stat(dosPath(path).c_str(), &named) == 0 && ::fstat(::fileno(f), &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
#endif
}

namespace {

// Creates and opens "w+b" a new file from a mkstemp template (O_EXCL, mode
// 0600); its name goes to tempName. Null on failure.
std::FILE* openTemp(const std::string& templ, std::string& tempName) {
#ifdef _WIN32
  // The six X become letters and digits until a name is free.
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static uint64_t state = 0;
  if (state == 0) state = reinterpret_cast<uintptr_t>(&templ) ^ static_cast<uint64_t>(std::time(nullptr));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = templ;
    for (size_t i = name.size() - 6; i < name.size(); ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      name[i] = kChars[(state >> 33) % 36];
    }
    if (std::FILE* f = win32::createNew(name)) {
      tempName = name;
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
#else
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w+b");
  if (!f) {
    ::close(fd);
    ::unlink(buf.data());
    return nullptr;
  }
  tempName = buf.data();
  return f;
#endif
}

}  // namespace

namespace {

// Directory and "." + base + ".tmp-" of path as it exists on disk.
void tempParts(const char* path, std::string& dir, std::string& prefix) {
  const std::string target = dosPath(path ? path : "");
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos)
    dir.assign(1, '.');
  else if (slash == 0)
    dir.assign(1, '/');
  else
    dir.assign(target, 0, slash);
  prefix.assign(1, '.');
  prefix.append(target, slash == std::string::npos ? 0 : slash + 1, std::string::npos).append(".tmp-", 5);
}

}  // namespace

std::FILE* dosCreateTempFor(const char* path, std::string& tempName) {
  if (refused(path)) return nullptr;
  std::string dir, prefix;
  tempParts(path, dir, prefix);
  return openTemp(dir + "/" + prefix + "XXXXXX", tempName);
}

std::string dosRewriteTarget(const char* path) {
  if (!path || refused(path)) return path ? path : "";
  std::string p = dosPath(path);
#ifdef _WIN32
  return p;  // links here need privileges few users have; the path is replaced as named
#else
  for (int step = 0; step < 40; ++step) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> to(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
    if (n < 0 || static_cast<size_t>(n) >= to.size()) return path;
    const std::string target(to.data(), static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    if (target[0] == '/' || slash == std::string::npos) {
      p = target;
    } else {
      p.resize(slash + 1);
      p += target;
    }
  }
  return path;
#endif
}

int dosRemoveTempsFor(const char* path) {
  if (refused(path)) return 0;
  std::string dir, prefix;
  tempParts(path, dir, prefix);
#ifdef _WIN32
  int removed = 0;
  for (const std::string& name : win32::list(dir))
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
        win32::remove(dir + "/" + name) == 0)
      ++removed;
  return removed;
#else
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  std::vector<std::string> stale;
  const std::string folder = dir + "/";
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      stale.push_back(folder + name);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& p : stale) {
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(p.c_str()) == 0) ++removed;
  }
  return removed;
#endif
}

int dosSync(std::FILE* f) {
#ifdef _WIN32
  return win32::sync(f);
#else
  if (!f || std::fflush(f) != 0) return -1;
  return ::fsync(::fileno(f));
#endif
}

int dosMatchMode(std::FILE* f, const char* likePath) {
  if (!f) return -1;
#ifdef _WIN32
  // Windows keeps attributes where Linux keeps permission bits.
  return win32::matchAttributes(f, likePath ? dosPath(likePath).c_str() : nullptr);
#else
  struct stat st;
  mode_t mode;
  // A link is not followed, and no set-id bit is carried over.
  if (likePath && ::lstat(dosPath(likePath).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 0777;
  } else {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(::fileno(f), mode) == 0) return 0;
  // A file system without Unix permissions refuses every change; nothing is
  // lost when the file shows the wanted bits anyway.
  const int err = errno;
  if (::fstat(::fileno(f), &st) == 0 && (st.st_mode & 0777) == mode) return 0;
  errno = err;
  return -1;
#endif
}

namespace {
// The programs' allocator counts with these from before the first object is
// built until after the last is gone, so they are no part of the kit's state
// (trivially destroyed, never reset: the blocks they count outlive a reset).
std::atomic<int64_t> gHeldBytes{0};
std::atomic<bool> gCounting{false};
std::thread::id gProgramThread;  // written once, before counting starts
thread_local int tUncounted = 0;
}  // namespace

void dosHeapStart() {
  gProgramThread = std::this_thread::get_id();
  gCounting.store(true, std::memory_order_release);
}

int32_t dosFreeMemory() {
  const int64_t free = kDosHeapBytes - gHeldBytes.load(std::memory_order_relaxed);
  return free < 0 ? 0 : static_cast<int32_t>(free);
}

void dosHeapCount(int64_t bytes) { gHeldBytes.fetch_add(bytes, std::memory_order_relaxed); }

bool dosHeapCounts() {
  return tUncounted == 0 && gCounting.load(std::memory_order_acquire) &&
         std::this_thread::get_id() == gProgramThread;
}

DosHeapUncounted::DosHeapUncounted() { ++tUncounted; }
DosHeapUncounted::~DosHeapUncounted() { --tUncounted; }

bool dosProcessLives(long pid) {
#ifdef _WIN32
  return win32::processLives(pid);
#else
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
#endif
}

const char* dosGetenv(const char* name) {
#ifdef _WIN32
  return name ? win32::getenv(name) : nullptr;
#else
  return name ? std::getenv(name) : nullptr;
#endif
}

}  // namespace kvx
