// The programs' start-up, run before their global objects are built (the
// magazine's archive is opened by one): the host options are taken off the
// command line, and the folder the issue is read from is found and set as
// the DOS folder (dosfile.h), read-only.
//
// Host options, anywhere before "--": --issue DIR (also --issue=DIR),
// --help, --version. Every other argument is the program's own.
#pragma once

#include <string>
#include <vector>

namespace kvx::startup {

struct Program {
  const char* name;        // as in messages: "kvx-mag"
  const char* usage;       // after the name: "[--issue DIR] [p | +]"
  const char* about;       // one line for --help
  int minArgs = 0;         // the program's own arguments
  int maxArgs = -1;        // -1: any number
  bool readsIssue = true;  // false: no --issue, no folder looked for
};

// Takes the host options of argv. --help and --version print to stdout and
// end the process with status 0; a usage error ends it with 2, an issue
// that cannot be found with 1, each with one line on stderr.
void begin(const Program& program, int argc, char** argv);

#ifdef _WIN32
// begin on the program's wide command line in UTF-8 (main's argv is in the
// system's code page). `fromConsole`: started from a console rather than by
// double-click, which decides where the issue is looked for first.
void beginWithCommandLine(const Program& program, bool fromConsole);
bool startedFromConsole();
#endif

// argv[0] and the program's own arguments, as begin left them.
int argc();
char** argv();

// The folders an issue is looked for in when no --issue is given, in order:
// the current folder, issue/ beside the executable (not beside an installed
// one, in the installed programs' folder), the installed issue; on
// Windows the executable's folder, issue\ in it and the current folder,
// the current folder first when started from a console.
std::vector<std::string> issueFolders();
// The same, each with what it is ("the current folder", ...), for --help.
struct Place {
  std::string dir;
  const char* what;
};
std::vector<Place> issuePlaces();

// True when `dir` holds a file of an issue (found the DOS way).
bool holdsIssue(const std::string& dir);
// True when `dir` holds the issue's archive, kvx-mag.zar: the test of the
// folders searched.
bool holdsArchive(const std::string& dir);

}  // namespace kvx::startup
