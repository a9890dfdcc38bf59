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

// argv[0] and the program's own arguments, as begin left them.
int argc();
char** argv();

// The folders an issue is looked for in when no --issue is given, in order:
// the current folder, issue/ beside the executable, the installed one.
std::vector<std::string> issueFolders();

// True when `dir` holds a file of an issue (found the DOS way).
bool holdsIssue(const std::string& dir);

}  // namespace kvx::startup
