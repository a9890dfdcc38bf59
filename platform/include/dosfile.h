// Files the way DOS had them: a name is matched without regard to case in its
// directory (ISSUE.ZAR opens issue.zar), and a backslash in a path is a
// separator like '/'. A file that is created gets the name as given.
//
// A host may root the program in a folder (its "current directory", where
// the issue lies): relative names then lead there, and nothing there is
// created, written, removed or renamed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace kvx {

// Relative names lead into `dir` from now on, which is only read: opening
// there for writing or appending, creating, removing and renaming fail with
// EROFS. An empty `dir` undoes it (relative to the process's current
// directory, nothing refused).
void dosSetFolder(const std::string& dir);
// Where a name leads, as an absolute path for messages to the reader.
std::string dosShownPath(const char* path);
// A path of a UTF-8 name, and the UTF-8 name of a path: on Windows a path's
// own narrow strings are in the system's code page, so C:\Users\Jörg would
// not survive them.
std::filesystem::path dosFsPath(const std::string& utf8);
std::string dosFsString(const std::filesystem::path& path);
// `path` made absolute against the process's current folder (not the DOS
// folder) and normal, for messages; an empty path is the current folder.
std::string dosAbsolute(const std::string& path);

// The path as it exists on disk: separators normalised, every existing
// component matched without regard to case (an exact match wins). Components
// that do not exist are kept as given.
std::string dosPath(const char* path);

// fopen on a path as the system has it (no DOS matching, nothing refused),
// through the wide-character API on Windows.
std::FILE* dosOpenPath(const std::filesystem::path& path, const char* mode);

// fopen on dosPath(path).
std::FILE* dosOpen(const char* path, const char* mode);
int dosRemove(const char* path);
int dosRename(const char* from, const char* to);

// The length of the open file `f` in bytes, 64 bits wide also where long is
// 32 (the position is left at the end); -1 when it cannot be told.
int64_t dosLength(std::FILE* f);
// Moves `f` to byte `position` from its start. 0 on success.
int dosSeek(std::FILE* f, int64_t position);

// The length of the open file in bytes as dosLength tells it, the position
// back at the start; -1 (errno set) also when it cannot be read: a directory
// opens on this system and reports a length, but its first byte does not
// read.
int64_t dosFileLength(std::FILE* f);

// How dosReadFile went. With ok and readFailed the bytes were placed.
enum class DosRead { ok, readFailed, cannotOpen, unreadable, tooLarge, noMemory };

// Reads the whole file at `path` (opened as dosOpen does). Its length is
// measured first (dosFileLength) and goes to `length` (0 when the file does
// not open, -1 when it cannot be read); a file of more than `maxBytes` is
// not read. `place(n)` gives the n bytes the file is read into (also for an
// empty file), or null when there is no memory. Bytes that do not arrive
// (the file shrank meanwhile, or a read failed: readFailed) are 0. errno
// tells why the file could not be opened or read.
// A length beyond the address space is noMemory.
DosRead dosReadFile(const char* path, uint64_t maxBytes, const std::function<uint8_t*(size_t)>& place,
                    int64_t& length);

// Opens the regular file at `path` for binary reading. A directory, FIFO,
// device or socket is neither read nor waited on: null with `notRegular`
// set. Null with `notRegular` clear when nothing can be opened (errno).
std::FILE* dosOpenRegular(const char* path, bool& notRegular);

// Why the regular file at `path` cannot be opened for reading, as words
// that follow its name in a message ("is missing", "is not a file", "cannot
// be read (Permission denied)"), or empty when it can.
std::string dosUnreadable(const char* path);

// True when `path` names the file open as `f`: the same file by device and
// inode, found the DOS way and through any link.
bool dosIsOpenFile(const char* path, std::FILE* f);

// Creates a new, uniquely named file (mode 0600, O_EXCL) beside `path`,
// named "<dir>/.<base>.tmp-XXXXXX" so leftovers of an interrupted
// replacement of `path` can be found again, and opens it "w+b"; its name
// goes to tempName. Null on failure.
std::FILE* dosCreateTempFor(const char* path, std::string& tempName);
// The file that replacing `path` replaces: where the symbolic links at
// `path` lead (so a link stays a link and its target gets the new file),
// or `path` itself when it is no link, a link chain does not end within 40
// steps, `path` is refused for writing, or on Windows.
std::string dosRewriteTarget(const char* path);
// Removes the leftover temporary files of `path` (see dosCreateTempFor).
// Returns how many were removed.
int dosRemoveTempsFor(const char* path);

// Flushes the stream and makes its data reach the disk (fsync). 0 on success.
int dosSync(std::FILE* f);

// Gives the file open as `f` the permission bits (0777) of the regular file
// `likePath`, or those of a newly created file when there is none (a file
// made through dosCreateTempFor is 0600 until then). 0 on success, also when
// the file system refuses the change but the file has those bits already.
int dosMatchMode(std::FILE* f, const char* likePath);

// The DOS heap the program believes it runs with: what a real-mode program
// of its size had free below 640 KB with DOS and a mouse driver loaded.
constexpr int32_t kDosHeapBytes = 400 * 1024;
// Bytes free in that heap: its size less what the program holds allocated
// (never below 0). The programs count their allocations (main_dos_heap.cpp);
// elsewhere nothing is counted and the whole heap is free. Allocation itself
// is never limited by it.
int32_t dosFreeMemory();
// The program starts on this thread: its allocations count from now on (the
// hosts call this just before the program's entry point).
void dosHeapStart();
// Kept by the programs' allocator: bytes the program allocated (positive) or
// released (negative).
void dosHeapCount(int64_t bytes);
// Whether an allocation made now, on this thread, is the program's: not on
// another thread (audio), nor while a DosHeapUncounted lives on this one.
bool dosHeapCounts();
// The platform's own work (a song's copies in the module library, the mixer)
// is no part of the DOS heap.
class DosHeapUncounted {
 public:
  DosHeapUncounted();
  ~DosHeapUncounted();
  DosHeapUncounted(const DosHeapUncounted&) = delete;
  DosHeapUncounted& operator=(const DosHeapUncounted&) = delete;
};

// True while the process `pid` runs (it may belong to another user).
bool dosProcessLives(long pid);

// The environment variable, or null.
const char* dosGetenv(const char* name);

}  // namespace kvx
