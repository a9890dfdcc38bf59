// The options every issue tool takes on its own: --help prints the tool's
// usage on standard output and --version its name and version; both end the
// tool with status 0.
#pragma once

#include <cstdio>
#include <cstring>

#ifndef KVX_VERSION
#define KVX_VERSION ""
#endif

namespace kvx {

// The status to end with when argv[1] is --help or --version (and nothing
// follows), else -1.
inline int toolHelpOrVersion(int argc, char** argv, const char* name, const char* usage) {
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", name, *KVX_VERSION ? KVX_VERSION : "(unversioned build)");
    return 0;
  }
  return -1;
}

}  // namespace kvx
