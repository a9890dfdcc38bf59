// The programs' start-up, run before their global objects are built (an
// issue's archive may be opened by one): the host options are taken off the
// command line, and the folder the issue is read from is found and set as
// the DOS folder (dosfile.h), read-only. What the program says of itself is
// its ProgramStart (program.h); the host adds its own part here.
//
// Host options, anywhere before "--": --issue DIR (also --issue=DIR, only
// for a program that reads an issue), --help, --version. Every other
// argument is the host's or the program's own.
#pragma once

#include <string>
#include <vector>

#include "program.h"

namespace kvx::startup {

// The host's part of the start-up.
struct Host {
  const char* how;        // completes the program's --help line: "in a window"
  const char* args = "";  // its own arguments, before the program's: "SCRIPT"
  int argCount = 0;       // how many of them there are (each one required)
};

// The executable: its name in messages, and the name of the same program's
// headless executable, "" for none.
struct Names {
  const char* name;
  const char* headless = "";
};

// Takes the host options of argv. --help and --version print to stdout and
// end the process with status 0; a usage error ends it with 2, an issue
// that cannot be found with 1, each with one line on stderr.
void begin(const Names& names, const ProgramStart& program, const Host& host, int argc, char** argv);

#ifdef _WIN32
// begin on the program's wide command line in UTF-8 (main's argv is in the
// system's code page). `fromConsole`: started from a console rather than by
// double-click, which decides where the issue is looked for first.
void beginWithCommandLine(const Names& names, const ProgramStart& program, const Host& host,
                          bool fromConsole);
bool startedFromConsole();
#endif

// argv[0], the host's and then the program's own arguments, as begin left them.
int argc();
char** argv();

// What begin was given: the executable's names ("kvx" and "" before it) and
// the program (untitled, reading no issue, before it).
const Names& names();
const ProgramStart& program();

// The folders an issue is looked for in when no --issue is given, in order:
// the current folder, the program's issue folder beside the executable (not
// beside an installed one, in the installed programs' folder), the installed
// issue; on Windows the executable's folder, the issue folder in it and the
// current folder, the current folder first when started from a console.
std::vector<std::string> issueFolders();
// The same, each with what it is ("the current folder", ...), for --help.
struct Place {
  std::string dir;
  const char* what;
};
std::vector<Place> issuePlaces();

// True when `dir` holds a file of the program's issue (found the DOS way).
bool holdsIssue(const std::string& dir);
// True when `dir` holds the issue's archive, the first of the program's
// issue files: the test of the folders searched.
bool holdsArchive(const std::string& dir);

}  // namespace kvx::startup
