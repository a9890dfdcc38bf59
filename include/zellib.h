// The resource archive: every named resource of the magazine in one file.
//
// Layout (little-endian, no header):
//   0        D bytes     data area, the entries' bytes back to back
//   D        23 * n      directory, n directoryEntry records
//   D+23n    2           n, 16-bit signed
// so D = file length - (23 * n + 2). An empty file is an empty archive.
//
// Names are lower case, at most 14 characters; every operation taking a name
// folds it to lower case in place. A lookup is linear and the first match
// wins. An entry of size 0 counts as missing everywhere.
//
// Loaded buffers are allocated with new[] and belong to the caller, who
// releases them with delete[]. The archive form appends one zero byte.
//
// The file is never trusted: a count that is negative or does not fit, or an
// entry whose data lies outside the data area, marks the archive damaged.
// Good entries of a damaged archive still load; bad ones never do; the
// maintenance operations refuse to rewrite a damaged archive. An archive that
// exists but cannot be written is opened read-only: lookups and loads work,
// maintenance fails. Maintenance writes a new archive into a temporary file
// beside the old one and swaps it in with one rename, so on any failure the
// old archive stays exactly as it was.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "archive records are read and written as raw little-endian blocks");

#pragma pack(push, 1)
struct directoryEntry {
  char filename[15];  // zero-terminated and zero-padded; not terminated if 15 long
  uint32_t index;     // file offset of the first data byte
  uint32_t size;      // data length in bytes

  // The empty entry ("not found"). Only the first name byte is cleared.
  directoryEntry() : index(0), size(0) { filename[0] = 0; }
};
#pragma pack(pop)
static_assert(sizeof(directoryEntry) == 23, "a directory record is 23 bytes on disk");

// Folds 'A'..'Z' to lower case in place; returns 0.
int TOLOWER(char* theString);

class zelLib {
 public:
  // Results of the maintenance operations.
  enum : int16_t { done = 0, nothingToDo = 1, failed = 2 };

  explicit zelLib(const char* name);
  ~zelLib();
  zelLib(const zelLib&) = delete;
  zelLib& operator=(const zelLib&) = delete;

  // Opens NAME, or NAME + ".zar" unless it already ends in ".zar"; a missing
  // file is created empty. Reads the count and works out the directory.
  void open(const char* filename);
  // Sets directoryIndex from the file length and numberOfEntries.
  void getDirectoryIndex();

  // First entry named `filename` (folded in place), or the empty entry.
  directoryEntry getIndex(char* filename);
  // size of getIndex(filename); 0 when absent.
  uint32_t fileSize(char* filename);

  // The entry's bytes plus a zero byte in a new buffer; returns the entry's
  // size. Missing, empty or damaged entry: no buffer and 0. Allocation
  // failure: no buffer, the size is still returned.
  int32_t loadSizeToMem(char*& loadBuffer, char* filename);
  char* loadToMem(char* filename);

  // Adds the plain file `filename` as an entry of that (folded) name,
  // replacing an entry of the same name. done, nothingToDo (input cannot be
  // opened or is no regular file), failed (see lastError()). An empty file
  // becomes an entry of length 0.
  int16_t addFile(char* filename);
  // The same, reading the bytes from `fromPath` (kvx-zar names entries by their
  // base name).
  int16_t addFile(char* filename, const char* fromPath);
  // Writes the entry out as the plain file of the same name, in place of any
  // file or link of that name. done, nothingToDo (no entry), failed (unsafe
  // name, a name through a linked directory, the archive's own file, damaged
  // entry, write error).
  int16_t extractFile(char* filename);
  // done, nothingToDo (no entry), failed.
  int16_t deleteFile(char* filename);
  // "\n\n", then one line per entry: name TAB size TAB index.
  void listFiles();

  bool isReadOnly() const { return myReadOnly; }
  bool isDamaged() const { return myDamaged; }
  // Why the last maintenance operation failed ("" after success).
  const std::string& lastError() const { return myError; }

  // True when `name` may be written as a file below the current directory:
  // not empty, relative, no "..", no backslash, drive letter, control
  // character or DOS device name in any component.
  static bool isSafeName(const char* name);

  std::FILE* myDataFile;
  int16_t numberOfEntries;
  int32_t directoryIndex;
  char libFilename[15];  // first 14 characters of the file name

 private:
  void closeFile();
  bool readEntry(directoryEntry& entry);
  bool entryFits(const directoryEntry& entry) const;
  bool mayRewrite();
  int16_t rewrite(const directoryEntry* target, std::FILE* input, const char* newName);

  std::string myPath;  // the full file name; libFilename keeps its first 14 characters
  bool myReadOnly = false;
  bool myDamaged = false;
  std::string myError;
};

// A plain file's bytes in a new buffer (no zero byte); returns the length,
// or 0 with no buffer when nothing was loaded.
int32_t LOADDOSSIZETOMEM(char*& loadBuffer, const char* filename);
char* LOADDOSTOMEM(const char* filename);

// Test seam for the maintenance operations. Every checked step on the way to
// a new archive or an extracted file (each write, the flush, the sync, the
// permission change, the close and the rename) is one point, numbered from 0
// in `passed`. When `failAt` equals a point's number that step fails as a
// full disk would; `onPoint`, when set, is called with the number before each
// step (a crash test can end the process there). Tests reset them with
// reset().
namespace zelLibFault {
extern int32_t failAt;  // -1: never
extern int32_t passed;
extern void (*onPoint)(int32_t point);
void reset();
}  // namespace zelLibFault
