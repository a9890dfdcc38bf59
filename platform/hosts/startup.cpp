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
#define KVX_VERSION ""
#endif

namespace kvx::startup {
namespace {

namespace fs = std::filesystem;

// The files of an issue. A folder named with --issue that holds any of them
// is an issue's, so a damaged or incomplete issue is still read (and
// reported) there; a folder searched holds the issue only with its archive,
// so a song or a picture file copied somewhere does not take its place.
constexpr const char* kIssueFiles[] = {"kvx-mag.zar", "kvx-mag.dat", "funkychs.mod", "quorbeas.mod",
                                       "CT-VOICE.DRV"};

// Built on first use: begin runs before the static objects of this file.
std::vector<char*>& kept() {
  static std::vector<char*> args;
  return args;
}

[[noreturn]] void usageError(const Program& p, const std::string& what) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", p.name, what.c_str(), p.name);
  hostExit(2);
}

void printHelp(const Program& p) {
  std::printf("usage: %s %s\n%s\n\n", p.name, p.usage, p.about);
  if (p.readsIssue) {
    std::printf("  --issue DIR  read the issue in DIR\n");
  }
  std::printf("  --help       show this help\n  --version    show the version\n");
  if (!p.readsIssue) return;
  std::printf(
      "\nWithout --issue the issue is read from the first of these folders that holds\n"
      "its archive, kvx-mag.zar:\n");
  for (const Place& place : issuePlaces()) std::printf("  %s (%s)\n", place.dir.c_str(), place.what);
  std::printf("The issue's folder is only read, never written to.\n");
}

std::string listOf(const std::vector<std::string>& folders) {
  std::string s;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (i) s += i + 1 == folders.size() ? " or " : ", ";
    s += folders[i];
  }
  return s;
}

std::string issueFileList() {
  std::string s;
  for (const char* f : kIssueFiles) s += std::string(s.empty() ? "" : ", ") + f;
  return s;
}

// The folder --issue names: it must exist and hold an issue.
std::string namedIssue(const Program& p, const std::string& given) {
  std::string dir = dosAbsolute(given);
  std::error_code ec;
  if (!fs::is_directory(dosFsPath(dir), ec)) {
    std::fprintf(stderr,
                 "%s: the issue folder %s %s: name the folder that holds kvx-mag.zar with --issue DIR\n",
                 p.name, dir.c_str(), fs::exists(dosFsPath(dir), ec) ? "is not a folder" : "does not exist");
    hostExit(1);
  }
  if (!holdsIssue(dir)) {
    std::fprintf(stderr,
                 "%s: no issue in %s (none of %s there): name the folder that holds them with --issue DIR\n",
                 p.name, dir.c_str(), issueFileList().c_str());
    hostExit(1);
  }
  return dir;
}

std::string foundIssue(const Program& p) {
  const std::vector<std::string> folders = issueFolders();
  for (const std::string& d : folders)
    if (holdsArchive(d)) return d;
  std::fprintf(stderr,
               "%s: no issue found in %s: start %s in the issue's folder or name it with --issue DIR\n",
               p.name, listOf(folders).c_str(), p.name);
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
  // The program's own folder and issue\ in it, where the reader unpacked
  // the magazine. A program started by double-click runs in some other
  // folder, so there they come first; from a console the current folder does.
  const fs::path exe = dosFsPath(win32::executable()).parent_path();
  std::vector<Place> v{{dosAbsolute(dosFsString(exe)), "the program's folder"},
                       {dosAbsolute(dosFsString(exe / "issue")), beside}};
  v.insert(startedFromConsole() ? v.begin() : v.end(), Place{dosAbsolute("."), here});
#else
  std::vector<Place> v{{dosAbsolute("."), here}};
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // An installed program's folder (/usr/bin) holds programs, never an issue.
  bool installed = false;
#ifdef KVX_INSTALL_BINDIR
  installed = !ec && fs::equivalent(exe.parent_path(), KVX_INSTALL_BINDIR, ec) && !ec;
  ec.clear();
#endif
  if (!ec && !installed) v.push_back({dosAbsolute((exe.parent_path() / "issue").string()), beside});
#ifdef KVX_ISSUE_DATADIR
  v.push_back({dosAbsolute(KVX_ISSUE_DATADIR), "the installed issue"});
#endif
#endif
  std::vector<Place> unique;
  for (const Place& place : v)
    if (std::none_of(unique.begin(), unique.end(), [&](const Place& u) { return u.dir == place.dir; }))
      unique.push_back(place);
  return unique;
}

bool holdsArchive(const std::string& dir) {
  const std::string p = dosPath((dosAbsolute(dir) + "/" + kIssueFiles[0]).c_str());
#ifdef _WIN32
  return win32::exists(p);
#else
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
#endif
}

bool holdsIssue(const std::string& dir) {
  for (const char* f : kIssueFiles) {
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

void begin(const Program& p, int argc, char** argv) {
  std::vector<char*>& args = kept();
  args.clear();
  args.push_back(argc > 0 ? argv[0] : const_cast<char*>(p.name));
  std::string issue;
  bool named = false, options = true;
  for (int i = 1; i < argc; ++i) {
    char* a = argv[i];
    if (!options || std::strncmp(a, "--", 2) != 0) {
      args.push_back(a);
      continue;
    }
    if (std::strcmp(a, "--") == 0) {
      options = false;
    } else if (std::strcmp(a, "--help") == 0) {
      printHelp(p);
      hostExit(0);
    } else if (std::strcmp(a, "--version") == 0) {
      std::printf("%s %s\n", p.name, *KVX_VERSION ? KVX_VERSION : "(unversioned build)");
      hostExit(0);
    } else if (p.readsIssue && std::strcmp(a, "--issue") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == 0) usageError(p, "--issue needs a folder");
      issue = argv[++i];
      named = true;
    } else if (p.readsIssue && std::strncmp(a, "--issue=", 8) == 0) {
      if (a[8] == 0) usageError(p, "--issue needs a folder");
      issue = a + 8;
      named = true;
    } else {
      usageError(p, std::string("unknown option ") + a);
    }
  }
  const int own = static_cast<int>(args.size()) - 1;
  if (own < p.minArgs || (p.maxArgs >= 0 && own > p.maxArgs)) {
    std::fprintf(stderr, "usage: %s %s\n", p.name, p.usage);
    hostExit(2);
  }
  args.push_back(nullptr);
  if (p.readsIssue) dosSetFolder(named ? namedIssue(p, issue) : foundIssue(p));
}

#ifdef _WIN32
namespace {
bool gFromConsole = true;
}  // namespace

bool startedFromConsole() { return gFromConsole; }

void beginWithCommandLine(const Program& program, bool fromConsole) {
  gFromConsole = fromConsole;
  // The wide command line in UTF-8, kept for the rest of the run.
  static std::vector<std::string> args = win32::arguments();
  static std::vector<char*> pointers;
  pointers.clear();
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  begin(program, static_cast<int>(args.size()), pointers.data());
}
#endif

int argc() { return static_cast<int>(kept().size()) - 1; }
char** argv() { return kept().data(); }

}  // namespace kvx::startup
