// The host options and the search for the issue's folder.
#include "startup.h"

#ifdef _WIN32
#include "win32.h"
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "dosfile.h"
#include "host.h"

#ifndef KVX_VERSION
// Left empty when the build sets no version; --version then prints "(unversioned build)".
#define KVX_VERSION ""
#endif

namespace kvx::startup {
namespace {

namespace fs = std::filesystem;

// What begin was given. Constant-initialised: begin runs before the dynamic
// initialisation of this file's objects.
constinit ProgramStart gProgram{"", "", "", "", "", -1, {}, "issue"};
constinit Names gNames{"kvx", ""};

// Built on first use, for the same reason.
std::vector<char*>& kept() {
  static std::vector<char*> args;
  return args;
}

// An empty file list switches off the whole issue side: --issue becomes an unknown option, --help
// leaves it out and begin sets no folder.
bool readsIssue() { return !gProgram.issueFiles.empty(); }

// Ends the process with status 2, so the option loop in begin needs no way back after calling it.
[[noreturn]] void usageError(const std::string& what) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", gNames.name, what.c_str(), gNames.name);
  hostExit(2);
}

// The usage line after "usage: ": the name, the issue option, the host's
// arguments, the program's.
std::string usage(const Host& host) {
  std::string s = gNames.name;
  // Empty parts add nothing, not even a blank: a program kvx that reads an issue, with host
  // argument SCRIPT and none of its own, gives "kvx [--issue DIR] SCRIPT".
  for (const char* part : {readsIssue() ? "[--issue DIR]" : "", host.args, gProgram.args})
    if (*part) s += std::string(" ") + part;
  return s;
}

void printHelp(const Host& host) {
  std::printf("usage: %s\n%s %s%s%s.\n\n", usage(host).c_str(), gProgram.about, host.how,
              *gProgram.argsHelp ? ": " : "", gProgram.argsHelp);
  if (readsIssue()) {
    std::printf("  --issue DIR  read the issue in DIR\n");
  }
  std::printf("  --help       show this help\n  --version    show the version\n");
  if (!readsIssue()) return;
  std::printf(
      "\nWithout --issue the issue is read from the first of these folders that holds\n"
      "its archive, %s:\n",
      gProgram.issueFiles.front());
  // The same list foundIssue searches, so the help shows the real folders in their real order.
  for (const Place& place : issuePlaces()) std::printf("  %s (%s)\n", place.dir.c_str(), place.what);
  std::printf("The issue's folder is only read, never written to.\n");
}

std::string listOf(const std::vector<std::string>& folders) {
  std::string s;
  for (size_t i = 0; i < folders.size(); ++i) {
    // Only the last joint is " or ": three folders give "a, b or c", two give "a or b".
    if (i) s += i + 1 == folders.size() ? " or " : ", ";
    s += folders[i];
  }
  return s;
}

std::string issueFileList() {
  std::string s;
  for (const char* f : gProgram.issueFiles) s += std::string(s.empty() ? "" : ", ") + f;
  return s;
}

// The folder --issue names: it must exist and hold an issue.
std::string namedIssue(const std::string& given) {
  std::string dir = dosAbsolute(given);
  std::error_code ec;
  // The error_code overload does not throw: a path that cannot be examined counts as no folder and
  // ends in the message below.
  if (!fs::is_directory(dosFsPath(dir), ec)) {
    std::fprintf(stderr, "%s: the issue folder %s %s: name the folder that holds %s with --issue DIR\n",
                 gNames.name, dir.c_str(),
                 fs::exists(dosFsPath(dir), ec) ? "is not a folder" : "does not exist",
                 gProgram.issueFiles.front());
    hostExit(1);
  }
  // Any one of the issue's files is enough for a folder the user named; the search in foundIssue
  // asks for the archive itself.
  if (!holdsIssue(dir)) {
    std::fprintf(stderr,
                 "%s: no issue in %s (none of %s there): name the folder that holds them with --issue DIR\n",
                 gNames.name, dir.c_str(), issueFileList().c_str());
    hostExit(1);
  }
  return dir;
}

// The first folder with the archive wins, so the order of issuePlaces decides between several
// issues. Finding none ends the process with status 1.
std::string foundIssue() {
  const std::vector<std::string> folders = issueFolders();
  for (const std::string& d : folders)
    if (holdsArchive(d)) return d;
  std::fprintf(stderr,
               "%s: no issue found in %s: start %s in the issue's folder or name it with --issue DIR\n",
               gNames.name, listOf(folders).c_str(), gNames.name);
  hostExit(1);
}

}  // namespace

std::vector<std::string> issueFolders() {
  std::vector<std::string> v;
  for (const Place& place : issuePlaces()) v.push_back(place.dir);
  return v;
}

std::vector<Place> issuePlaces() {
  const char* const here = "the current folder";
  const char* const beside = "beside the program";
#ifdef _WIN32
  // The program's own folder and issue\ in it, where the user unpacked
  // the program. A program started by double-click runs in some other
  // folder, so there they come first; from a console the current folder does.
  const fs::path exe = dosFsPath(win32::executable()).parent_path();
  std::vector<Place> v{{dosAbsolute(dosFsString(exe)), "the program's folder"},
                       {dosAbsolute(dosFsString(exe / gProgram.issueFolder)), beside}};
  // Started from a console the order is current folder, program's folder, issue folder; otherwise
  // the current folder comes last.
  v.insert(startedFromConsole() ? v.begin() : v.end(), Place{dosAbsolute("."), here});
#else
  std::vector<Place> v{{dosAbsolute("."), here}};
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // An installed program's folder (/usr/bin) holds programs, never an issue.
  bool installed = false;
#ifdef KVX_INSTALL_BINDIR
  // equivalent compares the folders themselves, not their spelling, so a symlink to the install
  // folder matches too.
  installed = !ec && fs::equivalent(exe.parent_path(), KVX_INSTALL_BINDIR, ec) && !ec;
  ec.clear();
#endif
  if (!ec && !installed)
    v.push_back({dosAbsolute((exe.parent_path() / gProgram.issueFolder).string()), beside});
#ifdef KVX_ISSUE_DATADIR
  v.push_back({dosAbsolute(KVX_ISSUE_DATADIR), "the installed issue"});
#endif
#endif
  // Two places can be one folder, as when the program is started from its own. The first entry
  // stays, with its label, so the search order holds and no folder is listed twice.
  std::vector<Place> unique;
  for (const Place& place : v)
    if (std::none_of(unique.begin(), unique.end(), [&](const Place& u) { return u.dir == place.dir; }))
      unique.push_back(place);
  return unique;
}

bool holdsArchive(const std::string& dir) {
  if (gProgram.issueFiles.empty()) return false;
  const std::string p = dosPath((dosAbsolute(dir) + "/" + gProgram.issueFiles.front()).c_str());
#ifdef _WIN32
  return win32::exists(p);
#else
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
#endif
}

bool holdsIssue(const std::string& dir) {
  // One file found settles it; with no issue files the answer is false.
  for (const char* f : gProgram.issueFiles) {
    const std::string p = dosPath((dosAbsolute(dir) + "/" + f).c_str());
#ifdef _WIN32
    if (win32::exists(p)) return true;
#else
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) return true;
#endif
  }
  return false;
}

void begin(const Names& n, const ProgramStart& program, const Host& host, int argc, char** argv) {
  // Stored before any argument is read, because readsIssue, usageError and the help text work from
  // these globals.
  gNames = n;
  gProgram = program;
  std::vector<char*>& args = kept();
  args.clear();
  // With an empty argv the program's name stands in for argv[0], so the host's arguments still
  // start at index 1.
  args.push_back(argc > 0 ? argv[0] : const_cast<char*>(n.name));
  std::string issue;
  bool named = false, options = true;
  for (int i = 1; i < argc; ++i) {
    char* a = argv[i];
    // Only two dashes mark an option: "-x" goes through as an ordinary argument, and so does
    // everything after "--".
    if (!options || std::strncmp(a, "--", 2) != 0) {
      args.push_back(a);
      continue;
    }
    // The "--" itself is dropped: "a -- --help" leaves the arguments "a" and "--help".
    if (std::strcmp(a, "--") == 0) {
      options = false;
    } else if (std::strcmp(a, "--help") == 0) {
      printHelp(host);
      hostExit(0);
    } else if (std::strcmp(a, "--version") == 0) {
      std::printf("%s %s\n", n.name, *KVX_VERSION ? KVX_VERSION : "(unversioned build)");
      hostExit(0);
    } else if (readsIssue() && std::strcmp(a, "--issue") == 0) {
      // The next argument is taken whatever it looks like, so "--issue --help" names a folder
      // called "--help". When the option is repeated, the last one counts.
      if (i + 1 >= argc || argv[i + 1][0] == 0) usageError("--issue needs a folder");
      issue = argv[++i];
      named = true;
    } else if (readsIssue() && std::strncmp(a, "--issue=", 8) == 0) {
      if (a[8] == 0) usageError("--issue needs a folder");
      issue = a + 8;
      named = true;
    } else {
      usageError(std::string("unknown option ") + a);
    }
  }
  // Counted without argv[0]. With one host argument and maxArgs 2, one to three arguments pass; a
  // negative maxArgs sets no upper limit.
  const int own = static_cast<int>(args.size()) - 1;
  if (own < host.argCount || (program.maxArgs >= 0 && own > host.argCount + program.maxArgs)) {
    std::fprintf(stderr, "usage: %s\n", usage(host).c_str());
    hostExit(2);
  }
  // Added after the count, which it would otherwise raise by one; argc() leaves it out again.
  args.push_back(nullptr);
  // Comes last, so a usage error is reported before any folder is looked at.
  if (readsIssue()) dosSetFolder(named ? namedIssue(issue) : foundIssue());
}

#ifdef _WIN32
namespace {
bool gFromConsole = true;
}  // namespace

bool startedFromConsole() { return gFromConsole; }

void beginWithCommandLine(const Names& names, const ProgramStart& program, const Host& host,
                          bool fromConsole) {
  // Set before begin runs, since issuePlaces reads it to order the folders.
  gFromConsole = fromConsole;
  // The wide command line in UTF-8, kept for the rest of the run.
  static std::vector<std::string> args = win32::arguments();
  // begin keeps these pointers rather than copies of the text, so the strings they point into must
  // outlive the call.
  static std::vector<char*> pointers;
  pointers.clear();
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  begin(names, program, host, static_cast<int>(args.size()), pointers.data());
}
#endif

int argc() { return static_cast<int>(kept().size()) - 1; }
char** argv() { return kept().data(); }
const Names& names() { return gNames; }
const ProgramStart& program() { return gProgram; }

}  // namespace kvx::startup
