// Windows' own calls behind the platform (see win32.h).
#include "win32.h"

// windows.h first: the other Windows headers build on it.
#include <windows.h>
// (kept apart, so the order stays)
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "program.h"

namespace kvx::win32 {
namespace {

// errno for what Windows reported last.
void setErrno() {
  // Has to run before another Windows call can replace the last error. Codes without a case become
  // EIO.
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
      errno = EACCES;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EBUSY;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_WRITE_PROTECT:
      errno = EROFS;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      errno = EINVAL;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    default:
      errno = EIO;
  }
}

// While a file is held without FILE_SHARE_DELETE, anyone asking for the right to delete it meets a
// sharing violation; replace() uses that to recognise such a holder.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The handle still belongs to the stream, so callers must not close it.
HANDLE handleOf(std::FILE* f) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))); }

// The stream on an open handle; the handle is closed when that fails.
std::FILE* streamOf(HANDLE h, int flags, const char* mode) {
  // Ownership moves in steps: from here the descriptor owns the handle, and after _fdopen the
  // stream owns the descriptor. So the first failure closes the handle, the second the descriptor,
  // which takes the handle with it.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, mode);
  if (!f) _close(fd);
  return f;
}

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(h, &info) != 0;
}

// Not empty exactly while stderr goes to this file: attachConsole sets it, errorText clears it.
std::wstring errorFile;  // where stderr is kept while there is no console

}  // namespace

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  // The first call only measures, the second converts. The length is passed explicitly, so no
  // terminator is counted. Empty input has returned already, since Windows treats a length of 0 as
  // an error.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string utf8(const wchar_t* w) {
  if (!w || !*w) return {};
  // With -1 the count includes the terminator: "abc" gives n = 4 and a string of 3 characters.
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

bool exists(const std::string& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string nameOnDisk(const std::string& dir, const std::string& name) {
  // No pattern is looked up as one, nor a drive ("C:") or the folders "." and "..".
  if (name.empty() || name.find_first_of("*?:") != std::string::npos || name == "." || name == "..")
    return name;
  // The lookup normally ignores case, so "data.bin" comes back as "DATA.BIN" if the folder spells
  // it that way. The answer is the last path part alone, without `dir`.
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(wide(dir.empty() ? name : dir + "/" + name).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return name;
  FindClose(h);
  return utf8(found.cFileName);
}

bool isFolder(const std::string& path) {
  const DWORD a = GetFileAttributesW(wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing name would pass
  // as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Translates the mode twice, into access rights for Windows and flags for the C runtime; the two
// must agree, or the stream would attempt what its handle does not allow.
std::FILE* open(const std::string& path, const char* mode) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  DWORD access = 0, disposition = 0;
  int flags = std::strchr(mode, 'b') ? _O_BINARY : _O_TEXT;
  switch (mode[0]) {
    case 'r':
      access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
      disposition = OPEN_EXISTING;
      flags |= plus ? _O_RDWR : _O_RDONLY;
      break;
    case 'w':
      access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      // Empties an existing file, while OPEN_ALWAYS under 'a' keeps its contents and _O_APPEND
      // sends each write to the end.
      disposition = CREATE_ALWAYS;
      flags |= plus ? _O_RDWR : _O_WRONLY;
      break;
    case 'a':
      access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      disposition = OPEN_ALWAYS;
      flags |= (plus ? _O_RDWR : _O_WRONLY) | _O_APPEND;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  const std::wstring w = wide(path);
  HANDLE h = CreateFileW(w.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Comes before the attribute query, which could replace the last error. A folder typically
    // fails with access denied, so EACCES is then corrected to EISDIR.
    setErrno();
    // A folder does not open as a file here (on Linux it opens and does not read).
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) errno = EISDIR;
    return nullptr;
  }
  if (GetFileType(h) != FILE_TYPE_DISK && mode[0] != 'r') {
    // No device is written as a file (NUL, COM1).
    CloseHandle(h);
    errno = EINVAL;
    return nullptr;
  }
  return streamOf(h, flags, mode);
}

std::FILE* openRegular(const std::string& path, bool& notRegular) {
  // Separates two kinds of null: with `notRegular` false the reason is in errno, with true errno
  // is not set here.
  notRegular = false;
  const std::wstring w = wide(path);
  const DWORD a = GetFileAttributesW(w.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
    notRegular = true;
    return nullptr;
  }
  HANDLE h =
      CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    setErrno();
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  // Asked again of the open handle, because the name may have changed since the first look, and
  // because a device such as NUL opens without error.
  if (GetFileType(h) != FILE_TYPE_DISK || !identity(h, info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    notRegular = true;
    return nullptr;
  }
  return streamOf(h, _O_RDONLY | _O_BINARY, "rb");
}

std::FILE* createNew(const std::string& path) {
  // CREATE_NEW checks and creates in one step, so two programs cannot both believe they made the
  // file.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    setErrno();
    return nullptr;
  }
  return streamOf(h, _O_RDWR | _O_BINARY, "w+b");
}

bool sameFile(const std::string& path, std::FILE* f) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, and reading attributes needs no right to
  // the contents. The handle stays open until the comparison is done, so the file index cannot
  // pass to another file meanwhile.
  HANDLE named = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  const bool same = identity(named, a) && identity(handleOf(f), b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return same;
}

int remove(const std::string& path) {
  if (DeleteFileW(wide(path).c_str())) return 0;
  setErrno();
  return -1;
}

int replace(const std::string& from, const std::string& to) {
  const std::wstring target = wide(to);
  if (MoveFileExW(wide(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  const DWORD error = GetLastError();
  setErrno();
  if (error == ERROR_ACCESS_DENIED) {
    // Denied also when another program holds the old file open without
    // letting it go: that is told apart by asking for the right to delete it.
    HANDLE h = CreateFileW(target.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    // The right to delete is only requested, nothing is deleted. Any other outcome leaves errno at
    // EACCES.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) errno = EBUSY;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  return -1;
}

int sync(std::FILE* f) {
  // The order matters: fflush hands the stream's buffer to Windows, and only then can
  // FlushFileBuffers bring those bytes to the disk.
  if (!f || std::fflush(f) != 0) return -1;
  if (FlushFileBuffers(handleOf(f))) return 0;
  setErrno();
  return -1;
}

int matchAttributes(std::FILE* f, const char* like) {
  if (!f) return -1;
  const DWORD old = like ? GetFileAttributesW(wide(like).c_str()) : INVALID_FILE_ATTRIBUTES;
  // Nothing to copy from counts as success.
  if (old == INVALID_FILE_ATTRIBUTES || (old & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  // Read-only is left out: the new file could not be removed again if its
  // move failed, and a read-only archive is never rewritten anyway.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO info{};  // times of 0 stay as they are
  // Attributes of 0 would mean "leave unchanged", hence NORMAL when nothing is kept. Read-only
  // plus hidden (3) gives hidden (2); read-only alone (1) gives NORMAL.
  info.FileAttributes = (old & kKept) ? (old & kKept) : FILE_ATTRIBUTE_NORMAL;
  if (SetFileInformationByHandle(handleOf(f), FileBasicInfo, &info, sizeof info)) return 0;
  setErrno();
  return -1;
}

std::vector<std::string> list(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(wide(folder + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already delivered an entry, so the body runs before the next one is
  // fetched.
  do {
    if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0)
      names.push_back(utf8(found.cFileName));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

bool processLives(long pid) {
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but another user's
  DWORD code = 0;
  // An ended process can still be opened while someone holds a handle to it, so opening alone
  // proves nothing.
  const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
}

const char* getenv(const char* name) {
  // A deque does not move its elements when it grows at the end; in a vector, growth could
  // invalidate pointers already handed out.
  static std::deque<std::string> values;  // each answer stays valid
  const wchar_t* v = _wgetenv(wide(name).c_str());
  if (!v) return nullptr;
  values.push_back(utf8(v));
  return values.back().c_str();
}

std::string absolute(const std::string& path) {
  const std::wstring w = wide(path.empty() ? "." : path);
  // With no buffer the result is the size needed, terminator included; converting from c_str()
  // below drops that terminator. On failure the path comes back as given.
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  if (GetFullPathNameW(w.c_str(), n, full.data(), nullptr) == 0) return path;
  return utf8(full.c_str());
}

std::string executable() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    // A name that does not fit is cut and n equals the buffer size, so only a smaller n proves it
    // complete. Otherwise the buffer doubles: 260, 520, 1040.
    if (n < name.size()) return utf8(name.c_str());
    name.resize(name.size() * 2);
  }
}

std::vector<std::string> arguments() {
  std::vector<std::string> args;
  int n = 0;
  wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!w) return args;
  for (int i = 0; i < n; ++i) args.push_back(utf8(w[i]));
  // The array and its strings are one block, so a single call frees them.
  LocalFree(w);
  return args;
}

bool attachConsole() {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  // A stderr that already leads somewhere, such as a file or pipe, is left alone.
  if (err && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) return true;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    (void)!std::freopen("CONOUT$", "w", stdout);
    (void)!std::freopen("CONOUT$", "w", stderr);
    return true;
  }
  wchar_t dir[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  if (n == 0 || n > MAX_PATH) return false;
  // The process id keeps two running copies from sharing a file.
  errorFile =
      std::wstring(dir) + wide(programName()) + L"-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  // An empty name tells errorText that nothing is being kept.
  if (!_wfreopen(errorFile.c_str(), L"w+b", stderr)) errorFile.clear();
  return false;
}

std::string errorText() {
  if (errorFile.empty()) return {};
  // The file is read through a second stream, which would miss text still in stderr's buffer.
  std::fflush(stderr);
  std::string text;
  if (std::FILE* f = _wfopen(errorFile.c_str(), L"rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  (void)!_wfreopen(L"NUL", L"w", stderr);
  // Possible only once stderr has moved to NUL, since it held the file open until then. Later
  // messages are discarded, and a second call returns empty text.
  _wremove(errorFile.c_str());
  errorFile.clear();
  return text;
}

void fineTimer(bool on) {
  // Windows wants each begin matched by one end, so repeated calls are dropped: on, on, off makes
  // one begin and one end.
  static bool held = false;
  if (on == held) return;
  held = on;
  if (on)
    timeBeginPeriod(1);
  else
    timeEndPeriod(1);
}

}  // namespace kvx::win32
