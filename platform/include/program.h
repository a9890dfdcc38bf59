// The program a host runs, what it says of itself, and how it ends early.
// Every host calls kvxMain once, after the program's global objects are
// built; a program (app/) defines it and kProgram once, and the build makes
// an executable of it for each host its row names (kvx_program,
// app/CMakeLists.txt).
#pragma once

#include <span>

namespace kvx {

// How a program starts: what the hosts say of it and whether, and where,
// an issue is looked for before it runs. The host adds its own part (its
// arguments, how it runs the program) and the executable's name.
struct ProgramStart {
  const char* title = "";     // the window's and the page's title
  const char* called = "";    // the program in a sentence, lower case: "the reader"
  const char* about = "";     // --help's line, which the host completes ("Reads ...")
  const char* args = "";      // its own arguments in the usage line: "[FILE]"
  const char* argsHelp = "";  // what they do, for --help ("" for nothing)
  int maxArgs = -1;           // the most arguments it takes; -1: any number
  // The files of its issue; a folder that holds any of them is the issue's,
  // and the first is named in messages. None: no issue is read and there is
  // no --issue.
  std::span<const char* const> issueFiles = {};
  // The folder beside the executable looked in for the issue (after the
  // current one, before the installed one); on the web, the page's folder
  // of the issue's files.
  const char* issueFolder = "issue";
  // Whether it reads typed text (an input line), accented letters composed
  // with dead keys included. Where not, a host may leave out what only that
  // needs (the window host: the X Compose table, about 5 ms of start-up).
  bool readsTypedText = true;
};

// Defined by the program, beside its kvxMain.
extern const ProgramStart kProgram;

// The entry point of the program every host runs.
int kvxMain(int argc, char** argv);

// Ends the program from within an interrupt moment (window closed, script
// ended) or from the program itself: flushes the output streams and exits
// with `status`.
[[noreturn]] void hostExit(int status);

// The running program's name for messages: its executable's.
const char* programName();

}  // namespace kvx
