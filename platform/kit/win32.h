// What the platform needs of Windows itself, in UTF-8: files opened through
// the wide-character API (a name in the reader's own language opens, and an
// open file can be replaced, as on Linux), the archive's one-step
// replacement, the program's folder, its command line and its messages.
// Built only for Windows; private to platform/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kvx::win32 {

std::wstring wide(const std::string& utf8);
std::string utf8(const wchar_t* text);

// True when something (file or folder) has this name.
bool exists(const std::string& path);
// `name` as the folder `dir` (empty: the current one) spells it, or `name`
// itself when there is none of that name.
std::string nameOnDisk(const std::string& dir, const std::string& name);
// True when the name is a folder.
bool isFolder(const std::string& path);
// fopen's modes ("rb", "r+b", "wb", "w+b", "ab", "a+b", text without "b").
// Other programs may read, write, rename and delete the file meanwhile, so
// the archive can be replaced while it is open.
std::FILE* open(const std::string& path, const char* mode);
// Only a file on a disk: a folder or a device (NUL, CON, COM1) is not opened
// and `notRegular` is set.
std::FILE* openRegular(const std::string& path, bool& notRegular);
// A new file of that name, opened "w+b"; null (errno EEXIST) when one exists.
std::FILE* createNew(const std::string& path);
// True when `path` names the file open as `f` (same volume and file index).
bool sameFile(const std::string& path, std::FILE* f);
int remove(const std::string& path);
// Moves `from` over `to` in one step (MoveFileExW, replacing and written
// through). An archive another program holds open is refused with EBUSY.
int replace(const std::string& from, const std::string& to);
// Flushes the stream and FlushFileBuffers its handle.
int sync(std::FILE* f);
// Gives the open file `f` the attributes (read-only, hidden, system,
// archive, not indexed) of the file `like`, when there is one.
int matchAttributes(std::FILE* f, const char* like);
// The names in a folder (no "." and ".."); empty when it cannot be read.
std::vector<std::string> list(const std::string& folder);
// True while the process runs.
bool processLives(long pid);
// The environment variable in UTF-8, or null; the text lives until exit.
const char* getenv(const char* name);
// The absolute, normal form of `path`, with the system's separators.
std::string absolute(const std::string& path);

// The full name of the running program.
std::string executable();
// The program's arguments from the wide command line, in UTF-8.
std::vector<std::string> arguments();

// A program started from Explorer has no console: attaches to the one it
// was started from when there is one (so --help and --version print
// there), and otherwise keeps what is written to stderr for errorText().
// Returns true when a console or a redirected stderr takes the messages.
bool attachConsole();
// What was written to stderr while it was kept (empty when it was not).
std::string errorText();

// Asks for 1 ms timer resolution while the display is open (the default
// tick of 15.6 ms cannot keep frames of 1/70 s), and gives it back.
void fineTimer(bool on);

}  // namespace kvx::win32
