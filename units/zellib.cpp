// The resource archive: lookup, loading and maintenance. See include/zellib.h.
#include "zellib.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "dosfile.h"

namespace zelLibFault {
int32_t failAt = -1;
int32_t passed = 0;
void (*onPoint)(int32_t) = nullptr;
void reset() {
  failAt = -1;
  passed = 0;
  onPoint = nullptr;
}
}  // namespace zelLibFault

namespace {

constexpr int32_t kEntrySize = static_cast<int32_t>(sizeof(directoryEntry));
// 23 * n + 2 was a 16-bit signed distance: more entries cannot be addressed.
constexpr int32_t kMaxEntries = (32767 - 2) / kEntrySize;  // 1424
constexpr size_t kCopyBufferSize = 33000;
constexpr size_t kPiece = 32000;  // the stream's read count was 16-bit signed
constexpr size_t kNameField = sizeof(directoryEntry::filename);

// One checked step of a maintenance operation (see zelLibFault).
bool passPoint() {
  const int32_t n = zelLibFault::passed++;
  if (zelLibFault::onPoint) zelLibFault::onPoint(n);
  if (n == zelLibFault::failAt) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

bool writeAll(std::FILE* f, const void* data, size_t n) {
  if (!passPoint()) return false;
  return std::fwrite(data, 1, n, f) == n;
}

// Reads n bytes at the current position in pieces of at most 32000 bytes.
// Returns the number of bytes read.
size_t readPieces(std::FILE* f, char* to, size_t n) {
  size_t done = 0;
  while (done < n) {
    const size_t piece = n - done < kPiece ? n - done : kPiece;
    const size_t got = std::fread(to + done, 1, piece, f);
    done += got;
    if (got != piece) break;
  }
  return done;
}

// The copy buffer of the maintenance operations; without it they copy byte
// by byte.
struct CopyBuffer {
  std::unique_ptr<char[]> data{new (std::nothrow) char[kCopyBufferSize]};
  char one = 0;
  char* ptr() { return data ? data.get() : &one; }
  size_t piece() const { return data ? kPiece : 1; }
};

// Copies n bytes from the current position of `from` to `to`.
// Fills `why` and returns false on a short read or a failed write.
bool copyBytes(std::FILE* from, std::FILE* to, uint64_t n, CopyBuffer& buf, std::string& why) {
  while (n > 0) {
    const size_t piece = n < buf.piece() ? static_cast<size_t>(n) : buf.piece();
    if (std::fread(buf.ptr(), 1, piece, from) != piece) {
      why = "unexpected end of input";
      return false;
    }
    if (!writeAll(to, buf.ptr(), piece)) {
      why = std::string("write failed: ") + std::strerror(errno);
      return false;
    }
    n -= piece;
  }
  return true;
}

bool seekTo(std::FILE* f, int64_t pos) { return kvx::dosSeek(f, pos) == 0; }

// The stored name if it is terminated inside the field; a 15-byte name
// without terminator matches nothing.
bool nameMatches(const directoryEntry& e, const char* name, size_t len) {
  return len < kNameField && strnlen(e.filename, kNameField) == len &&
         std::memcmp(e.filename, name, len) == 0;
}

// Finishes a written temporary file and moves it over `target`: flushed,
// synced to the disk, closed, then one rename. The temp file is removed on
// any failure, so the target is either untouched or the complete new file.
bool commitTemp(std::FILE*& tmp, const std::string& tempName, const char* target, std::string& why) {
  int err = 0;
  auto step = [&err](bool ok) {
    if (!ok && err == 0) err = errno ? errno : EIO;
    return ok;
  };
  bool ok = step(passPoint() && std::fflush(tmp) == 0);
  ok = ok && step(passPoint() && kvx::dosSync(tmp) == 0);
  // The new file takes the old one's permissions or does not take its place.
  const bool modeSet = !ok || step(passPoint() && kvx::dosMatchMode(tmp, target) == 0);
  ok = ok && modeSet;
  const bool closePoint = !ok || step(passPoint());
  const bool closed = std::fclose(tmp) == 0;
  tmp = nullptr;
  ok = ok && closePoint && step(closed);
  if (!ok) {
    why = modeSet ? std::string("write failed: ") + std::strerror(err)
                  : std::string("cannot give the new file the permissions of ") + target + ": " +
                        std::strerror(err);
    kvx::dosRemove(tempName.c_str());
    return false;
  }
  if (!step(passPoint() && kvx::dosRename(tempName.c_str(), target) == 0)) {
    why = err == EBUSY ? std::string(target) + " is in use by another program: close it there and try again"
                       : std::string("cannot rename the new file into place: ") + std::strerror(err);
    kvx::dosRemove(tempName.c_str());
    return false;
  }
  return true;
}

void discardTemp(std::FILE*& tmp, const std::string& tempName) {
  if (tmp) std::fclose(tmp);
  tmp = nullptr;
  kvx::dosRemove(tempName.c_str());
}

bool isDeviceName(const char* comp, size_t len) {
  // The stem before the first dot names the device (NUL.TXT is NUL too).
  size_t stem = 0;
  while (stem < len && comp[stem] != '.') ++stem;
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "clock$"};
  char low[8] = {};
  if (stem >= sizeof(low)) return false;
  for (size_t i = 0; i < stem; ++i) {
    const char c = comp[i];
    low[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  for (const char* d : kDevices)
    if (std::strcmp(low, d) == 0) return true;
  return stem == 4 && (std::memcmp(low, "com", 3) == 0 || std::memcmp(low, "lpt", 3) == 0) && low[3] >= '1' &&
         low[3] <= '9';
}

// True when a directory on the way to the relative `name` is a symbolic
// link: a file written there would land wherever the link points.
bool passesALink(const char* name) {
  std::string prefix;
  for (const char* p = name; *p; ++p) {
    if (*p == '/') {
      std::error_code ec;
      const auto st = std::filesystem::symlink_status(kvx::dosPath(prefix.c_str()), ec);
      if (!ec && std::filesystem::is_symlink(st)) return true;
    }
    prefix += *p;
  }
  return false;
}

}  // namespace

int TOLOWER(char* theString) {
  if (!theString) return 0;
  for (char* p = theString; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + ('a' - 'A'));
  return 0;
}

zelLib::zelLib(const char* name) : myDataFile(nullptr), numberOfEntries(0), directoryIndex(0), libFilename{} {
  open(name);
}

zelLib::~zelLib() { closeFile(); }

void zelLib::closeFile() {
  if (myDataFile) std::fclose(myDataFile);
  myDataFile = nullptr;
}

void zelLib::open(const char* filename) {
  closeFile();
  numberOfEntries = 0;
  directoryIndex = 0;
  myReadOnly = false;
  myDamaged = false;

  std::string name = filename ? filename : "";
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".zar") != 0) name += ".zar";
  myPath = name;
  const size_t keep = name.size() < kNameField - 1 ? name.size() : kNameField - 1;
  std::memcpy(libFilename, name.data(), keep);
  libFilename[keep] = 0;

  // Reading and writing; read-only when that is all the file allows; created
  // empty when missing ("a+b" never truncates a file that appeared meanwhile).
  myDataFile = kvx::dosOpen(name.c_str(), "r+b");
  if (!myDataFile) {
    myDataFile = kvx::dosOpen(name.c_str(), "rb");
    if (myDataFile) {
      myReadOnly = true;
    } else {
      myDataFile = kvx::dosOpen(name.c_str(), "a+b");
    }
  }
  if (!myDataFile) return;  // behaves as an empty archive

  const int64_t length = kvx::dosLength(myDataFile);
  if (length < 0 || length > INT32_MAX) {
    myDamaged = true;  // not a file the 32-bit offsets can describe
    seekTo(myDataFile, 0);
    return;
  }
  if (length > 0) {
    int16_t n = 0;
    const bool read =
        length >= 2 && seekTo(myDataFile, length - 2) && std::fread(&n, sizeof n, 1, myDataFile) == 1;
    // A count that does not fit the file is damage as much as one that cannot be read.
    if (read && n >= 0 && n <= kMaxEntries && int64_t{kEntrySize} * n + 2 <= length)
      numberOfEntries = n;
    else
      myDamaged = true;
  }
  getDirectoryIndex();

  // Every entry's data must lie inside the data area.
  if (!seekTo(myDataFile, directoryIndex)) {
    myDamaged = true;
    return;
  }
  for (int16_t i = 0; i < numberOfEntries; ++i) {
    directoryEntry e;
    if (!readEntry(e) || !entryFits(e)) {
      myDamaged = true;
      break;
    }
  }
}

void zelLib::getDirectoryIndex() {
  if (!myDataFile) {
    directoryIndex = 0;
    return;
  }
  const long remembered = std::ftell(myDataFile);
  const int64_t len = kvx::dosLength(myDataFile);
  if (len <= 0) {
    directoryIndex = 0;
    return;
  }
  int64_t d = len - (int64_t{kEntrySize} * numberOfEntries + 2);
  if (numberOfEntries < 0 || d < 0 || d > INT32_MAX) {
    // The count was changed to one that does not fit: trust no entry.
    myDamaged = true;
    numberOfEntries = 0;
    d = 0;
  }
  directoryIndex = static_cast<int32_t>(d);
  if (remembered >= 0) seekTo(myDataFile, remembered);
}

bool zelLib::readEntry(directoryEntry& entry) { return std::fread(&entry, sizeof entry, 1, myDataFile) == 1; }

bool zelLib::entryFits(const directoryEntry& entry) const {
  return uint64_t{entry.index} + entry.size <= static_cast<uint64_t>(directoryIndex);
}

directoryEntry zelLib::getIndex(char* filename) {
  TOLOWER(filename);
  if (!myDataFile || !seekTo(myDataFile, directoryIndex)) return directoryEntry();
  const char* name = filename ? filename : "";
  const size_t len = std::strlen(name);
  for (int16_t i = 0; i < numberOfEntries; ++i) {
    directoryEntry e;
    if (!readEntry(e)) break;
    if (nameMatches(e, name, len)) {
      // The first match wins; one whose data lies outside the data area is
      // treated as missing rather than skipped.
      return entryFits(e) ? e : directoryEntry();
    }
  }
  return directoryEntry();
}

uint32_t zelLib::fileSize(char* filename) { return getIndex(filename).size; }

int32_t zelLib::loadSizeToMem(char*& loadBuffer, char* filename) {
  loadBuffer = nullptr;
  const directoryEntry e = getIndex(filename);
  if (e.size == 0) return 0;
  // getIndex vouched that the data lies in the file, so size < 2^31.
  char* buf = new (std::nothrow) char[size_t{e.size} + 1];
  if (buf) {
    size_t got = 0;
    if (seekTo(myDataFile, e.index)) got = readPieces(myDataFile, buf, e.size);
    if (got < e.size) std::memset(buf + got, 0, e.size - got);  // file shrank meanwhile
    buf[e.size] = 0;
  }
  loadBuffer = buf;
  return static_cast<int32_t>(e.size);
}

char* zelLib::loadToMem(char* filename) {
  char* buf = nullptr;
  loadSizeToMem(buf, filename);
  return buf;
}

bool zelLib::mayRewrite() {
  if (!myDataFile) {
    myError = "cannot open archive " + myPath;
    return false;
  }
  if (myReadOnly) {
    myError = "archive " + myPath + " is read-only";
    return false;
  }
  if (myDamaged) {
    myError = "archive " + myPath + " is damaged; it is not rewritten";
    return false;
  }
  return true;
}

// Writes the archive without `target` (if given) and with the rest of `input`
// appended as `newName` (if given) into a temporary file, then swaps it in.
int16_t zelLib::rewrite(const directoryEntry* target, std::FILE* input, const char* newName) {
  // Check everything that can be known before writing.
  uint64_t inputSize = 0;
  if (input) {
    const int64_t len = kvx::dosLength(input);
    if (len < 0 || !seekTo(input, 0)) {
      myError = "cannot read the input file";
      return failed;
    }
    inputSize = static_cast<uint64_t>(len);
  }
  const uint64_t dataLeft = uint64_t(directoryIndex) - (target ? target->size : 0);
  const int32_t maxCount = numberOfEntries + (input ? 1 : 0);
  if (input && !target && maxCount > kMaxEntries) {
    myError = "archive is full (at most 1424 entries)";
    return failed;
  }
  if (dataLeft + inputSize + uint64_t(kEntrySize) * maxCount + 2 > INT32_MAX) {
    myError = "archive would exceed 2 GiB";
    return failed;
  }

  // The new archive replaces the file itself, beside it: an archive reached
  // through a symbolic link stays linked. Leftovers of an interrupted rewrite
  // go first.
  const std::string file = kvx::dosRewriteTarget(myPath.c_str());
  kvx::dosRemoveTempsFor(file.c_str());
  std::string tempName;
  std::FILE* tmp = kvx::dosCreateTempFor(file.c_str(), tempName);
  if (!tmp) {
    myError = std::string("cannot create a temporary file beside ") + myPath + ": " + std::strerror(errno);
    return failed;
  }
  CopyBuffer buf;
  std::string why;
  auto fail = [&](const std::string& what) {
    discardTemp(tmp, tempName);
    myError = what;
    return failed;
  };

  // Data area, without the target's block.
  if (!seekTo(myDataFile, 0)) return fail("cannot read archive");
  if (target) {
    if (!copyBytes(myDataFile, tmp, target->index, buf, why) ||
        !seekTo(myDataFile, int64_t{target->index} + target->size) ||
        !copyBytes(myDataFile, tmp, uint64_t(directoryIndex) - target->index - target->size, buf, why))
      return fail(why.empty() ? "cannot read archive" : why);
  } else if (!copyBytes(myDataFile, tmp, uint64_t(directoryIndex), buf, why)) {
    return fail(why);
  }
  uint64_t written = dataLeft;

  directoryEntry added;
  if (input) {
    if (!copyBytes(input, tmp, inputSize, buf, why))
      return fail(why == "unexpected end of input" ? "cannot read the input file" : why);
    std::memset(added.filename, 0, kNameField);
    const size_t len = std::strlen(newName);
    std::memcpy(added.filename, newName, len < kNameField ? len : kNameField);
    added.index = static_cast<uint32_t>(written);
    added.size = static_cast<uint32_t>(inputSize);
    written += inputSize;
  }

  // Directory: drop the target (and an empty entry sharing its offset), move
  // the later blocks' offsets down.
  if (!seekTo(myDataFile, directoryIndex)) return fail("cannot read archive");
  int16_t count = 0;
  for (int16_t i = 0; i < numberOfEntries; ++i) {
    directoryEntry e;
    if (!readEntry(e)) return fail("cannot read archive directory");
    if (target) {
      if (e.index == target->index) continue;
      const uint64_t tEnd = uint64_t{target->index} + target->size;
      if (e.index > target->index) {
        if (e.index < tEnd) {
          myDamaged = true;
          return fail("archive is damaged (entries overlap); it is not rewritten");
        }
        e.index -= target->size;
      } else if (uint64_t{e.index} + e.size > target->index) {
        myDamaged = true;
        return fail("archive is damaged (entries overlap); it is not rewritten");
      }
    }
    if (!writeAll(tmp, &e, sizeof e)) return fail(std::string("write failed: ") + std::strerror(errno));
    ++count;
  }
  if (input) {
    if (!writeAll(tmp, &added, sizeof added))
      return fail(std::string("write failed: ") + std::strerror(errno));
    ++count;
  }
  if (!writeAll(tmp, &count, sizeof count)) return fail(std::string("write failed: ") + std::strerror(errno));

  // The archive is let go before the new file takes its place: Windows
  // replaces no file that is open. Whichever file is there afterwards is
  // opened again, the old one when the replacement failed.
  closeFile();
  if (!commitTemp(tmp, tempName, file.c_str(), why)) {
    open(myPath.c_str());
    myError = why;
    return failed;
  }
  open(myPath.c_str());
  if (!myDataFile) {
    myError = "archive " + myPath + " was written but cannot be reopened";
    return failed;
  }
  return done;
}

int16_t zelLib::addFile(char* filename) {
  const std::string from = filename ? filename : "";
  return addFile(filename, from.c_str());
}

int16_t zelLib::addFile(char* filename, const char* fromPath) {
  myError.clear();
  const std::string from = fromPath ? fromPath : "";
  bool notRegular = false;
  std::FILE* input = kvx::dosOpenRegular(from.c_str(), notRegular);
  TOLOWER(filename);
  if (!input) {
    myError =
        notRegular ? from + " is not a regular file" : "cannot open " + from + ": " + std::strerror(errno);
    return nothingToDo;
  }
  int16_t result = failed;
  if (mayRewrite()) {
    const directoryEntry old = getIndex(filename);
    result = rewrite(old.size != 0 ? &old : nullptr, input, filename ? filename : "");
  }
  std::fclose(input);
  return result;
}

int16_t zelLib::deleteFile(char* filename) {
  myError.clear();
  TOLOWER(filename);
  if (!mayRewrite()) return failed;
  const directoryEntry target = getIndex(filename);
  if (target.size == 0) {
    myError = std::string("no entry ") + (filename ? filename : "");
    return nothingToDo;
  }
  return rewrite(&target, nullptr, nullptr);
}

int16_t zelLib::extractFile(char* filename) {
  myError.clear();
  TOLOWER(filename);
  const char* name = filename ? filename : "";
  if (!isSafeName(name)) {
    myError = std::string("refusing to write a file named \"") + name + "\"";
    return failed;
  }
  if (passesALink(name)) {
    myError = std::string("refusing to write \"") + name + "\" through a linked directory";
    return failed;
  }
  const directoryEntry e = getIndex(filename);
  if (e.size == 0) {
    myError = std::string("no entry ") + name;
    return nothingToDo;
  }
  // The archive's own name (in any case, by any path or link) would be
  // replaced by one of its entries, and every other entry lost.
  if (kvx::dosIsOpenFile(name, myDataFile)) {
    myError = std::string("refusing to write \"") + name + "\" over the archive itself";
    return failed;
  }
  // A temporary file and a rename: a link planted under the name is
  // replaced, never written through.
  kvx::dosRemoveTempsFor(name);
  std::string tempName;
  std::FILE* tmp = kvx::dosCreateTempFor(name, tempName);
  if (!tmp) {
    myError = std::string("cannot create a file beside ") + name + ": " + std::strerror(errno);
    return failed;
  }
  CopyBuffer buf;
  std::string why;
  if (!seekTo(myDataFile, e.index) || !copyBytes(myDataFile, tmp, e.size, buf, why)) {
    discardTemp(tmp, tempName);
    myError = why.empty() ? "cannot read archive" : why;
    return failed;
  }
  if (!commitTemp(tmp, tempName, name, why)) {
    myError = why;
    return failed;
  }
  return done;
}

void zelLib::listFiles() {
  std::fputs("\n\n", stdout);
  if (!myDataFile || !seekTo(myDataFile, directoryIndex)) return;
  for (int16_t i = 0; i < numberOfEntries; ++i) {
    directoryEntry e;
    if (!readEntry(e)) break;
    std::fwrite(e.filename, 1, strnlen(e.filename, kNameField), stdout);
    std::printf("\t%lu\t%lu\n", static_cast<unsigned long>(e.size), static_cast<unsigned long>(e.index));
  }
}

bool zelLib::isSafeName(const char* name) {
  if (!name || !*name || name[0] == '/') return false;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127 || c == '\\' || c == ':') return false;
  }
  const char* comp = name;
  for (;;) {
    const char* end = std::strchr(comp, '/');
    const size_t len = end ? static_cast<size_t>(end - comp) : std::strlen(comp);
    if (len == 0) return false;  // "a//b" or a trailing '/'
    if (len == 2 && comp[0] == '.' && comp[1] == '.') return false;
    if (len == 1 && comp[0] == '.' && !end) return false;  // the directory itself
    if (isDeviceName(comp, len)) return false;
    if (!end) return true;
    comp = end + 1;
  }
}

int32_t LOADDOSSIZETOMEM(char*& loadBuffer, const char* filename) {
  loadBuffer = nullptr;
  char* buf = nullptr;
  int64_t len = 0;
  // Nothing to load from an empty file; 32-bit count.
  const kvx::DosRead r = kvx::dosReadFile(
      filename, INT32_MAX,
      [&](size_t n) {
        buf = n ? new (std::nothrow) char[n] : nullptr;
        return reinterpret_cast<uint8_t*>(buf);
      },
      len);
  if (r != kvx::DosRead::ok && r != kvx::DosRead::readFailed) return 0;
  loadBuffer = buf;
  return static_cast<int32_t>(len);
}

char* LOADDOSTOMEM(const char* filename) {
  char* buf = nullptr;
  LOADDOSSIZETOMEM(buf, filename);
  return buf;
}
