// The program a host runs, and how it ends early. Both hosts call kvxMain
// once, after the program's global objects are built; a program defines it
// once (the magazine, or the demonstration).
#pragma once

namespace kvx {

// The entry point of the program both hosts run.
int kvxMain(int argc, char** argv);

// Ends the program from within an interrupt moment (window closed, script
// ended) or from the program itself: flushes the output streams and exits
// with `status`.
[[noreturn]] void hostExit(int status);

// The running program's name for messages ("kvx-mag").
const char* programName();

}  // namespace kvx
