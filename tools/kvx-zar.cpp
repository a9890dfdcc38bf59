// kvx-zar: builds and inspects a resource archive with the archive class's own
// operations.
//
//   kvx-zar ARCHIVE list [--tsv]      (--tsv: a header line, then name, size and
//                                      offset separated by tabs)
//   kvx-zar ARCHIVE add FILE...       (regular files with bytes; each entry is
//                                      named by the file's base name)
//   kvx-zar ARCHIVE extract [NAME...] (into the current directory; no names:
//                                      every entry)
//   kvx-zar ARCHIVE delete NAME...
//
// Exit status: 0 when every operation succeeded, 1 otherwise (after trying
// the remaining names); the reason goes to standard error, for the first 20
// failures, then how many more there were. Messages show names and paths with
// their control characters as \xHH, a name or path cut after 40 characters.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dosfile.h"
#include "message_text.h"
#include "tool_options.h"
#include "zellib.h"

namespace {

constexpr size_t kMaxName = 14;
// A message from the archive class names an entry and perhaps the archive's
// path: shown whole up to this length, escaped.
constexpr size_t kMaxError = 200;

using kvx::messageField;

void usage(std::FILE* to) {
  std::fputs(
      "usage: kvx-zar ARCHIVE list [--tsv]\n"
      "       kvx-zar ARCHIVE add FILE...\n"
      "       kvx-zar ARCHIVE extract [NAME...]\n"
      "       kvx-zar ARCHIVE delete NAME...\n"
      "\n"
      "ARCHIVE gets \".zar\" appended unless it ends in it; a missing archive is\n"
      "created empty. Entries are named by the file's base name, folded to lower\n"
      "case, at most 14 characters; adding a name that exists replaces it.\n"
      "Only regular files that are not empty are added.\n"
      "extract without names writes every entry that has bytes (the first of\n"
      "each name). list --tsv prints the line \"name<TAB>size<TAB>offset\", then\n"
      "one such line per entry in directory order; in a name, a control\n"
      "character or a backslash is written as \\xHH.\n",
      to);
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why `path` cannot become an entry, or "" when it can (or does not exist:
// the archive class reports that). An entry of length 0 counts as missing,
// so it could never be loaded, replaced or deleted, and it would hide every
// later entry of its name.
std::string unsuitableInput(const char* path) {
  struct stat st;
  if (::stat(kvx::dosPath(path).c_str(), &st) != 0) return "";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_size == 0)
    return "the file is empty; an entry of length 0 could never be loaded, replaced or deleted";
  return "";
}

// The directory as the file holds it, in order; what a damaged count
// promises beyond the file is left out.
std::vector<directoryEntry> directory(zelLib& lib) {
  std::vector<directoryEntry> out;
  if (!lib.myDataFile || std::fseek(lib.myDataFile, lib.directoryIndex, SEEK_SET) != 0) return out;
  for (int i = 0; i < lib.numberOfEntries; ++i) {
    directoryEntry e;
    if (std::fread(&e, sizeof e, 1, lib.myDataFile) != 1) break;
    out.push_back(e);
  }
  return out;
}

std::string entryName(const directoryEntry& e) {
  return std::string(e.filename, strnlen(e.filename, sizeof e.filename));
}

// The listing for programs: no blank lines, a header, names that cannot
// break a line or a field.
void listTsv(zelLib& lib) {
  std::fputs("name\tsize\toffset\n", stdout);
  for (const directoryEntry& e : directory(lib)) {
    for (const char c : entryName(e)) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 32 || u == 127 || c == '\\')
        std::printf("\\x%02x", u);
      else
        std::putchar(c);
    }
    std::printf("\t%lu\t%lu\n", static_cast<unsigned long>(e.size), static_cast<unsigned long>(e.index));
  }
}

// Every name to extract when none is given: each one with bytes, once.
std::vector<std::string> everyEntry(zelLib& lib) {
  std::vector<std::string> names;
  for (const directoryEntry& e : directory(lib)) {
    const std::string name = entryName(e);
    if (e.size > 0 && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// The class works on writable strings that it folds in place.
std::vector<char> writable(const std::string& s) {
  std::vector<char> v(s.begin(), s.end());
  v.push_back('\0');
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    return kvx::toolHelpOrVersion(argc, argv, "kvx-zar", "");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage(stdout);
      return 0;
    }
  }
  if (argc < 3) {
    usage(stderr);
    return 2;
  }
  const std::string command = argv[2];
  const bool isList = command == "list";
  if (!isList && command != "add" && command != "extract" && command != "delete") {
    std::fprintf(stderr, "kvx-zar: unknown command %s\n", kvx::messageQuoted(command).c_str());
    usage(stderr);
    return 2;
  }
  const bool tsv = isList && argc == 4 && std::strcmp(argv[3], "--tsv") == 0;
  const bool extractAll = command == "extract" && argc == 3;
  if (isList ? argc != 3 && !tsv : argc < 4 && !extractAll) {
    usage(stderr);
    return 2;
  }

  // Names and inputs are checked before the archive is opened (and perhaps
  // created).
  int status = 0;
  std::vector<std::string> names;
  for (int i = 3; i < argc && !isList; ++i) {
    std::string name = command == "add" ? baseName(argv[i]) : std::string(argv[i]);
    if (name.empty() || name.size() > kMaxName) {
      std::fprintf(stderr, "kvx-zar: %s: an entry name must have 1 to %zu characters\n",
                   messageField(argv[i]).c_str(), kMaxName);
      return 1;
    }
    if (command == "add") {
      const std::string why = unsuitableInput(argv[i]);
      if (!why.empty()) {
        std::fprintf(stderr, "kvx-zar: add %s: %s\n", messageField(argv[i]).c_str(), why.c_str());
        return 1;
      }
    }
    names.push_back(name);
  }

  zelLib lib(argv[1]);
  if (!lib.myDataFile) {
    std::fprintf(stderr, "kvx-zar: cannot open archive %s\n", messageField(argv[1]).c_str());
    return 1;
  }
  if (isList) {
    if (tsv)
      listTsv(lib);
    else
      lib.listFiles();
    if (lib.isDamaged())
      std::fprintf(stderr, "kvx-zar: archive %s is damaged\n", messageField(argv[1]).c_str());
    return std::fflush(stdout) == 0 && !lib.isDamaged() ? 0 : 1;
  }

  if (extractAll) names = everyEntry(lib);
  kvx::MessageBudget budget;
  for (size_t i = 0; i < names.size(); ++i) {
    const char* shown = extractAll ? names[i].c_str() : argv[3 + i];
    std::vector<char> name = writable(names[i]);
    int16_t result;
    if (command == "add")
      result = lib.addFile(name.data(), argv[3 + i]);
    else if (command == "extract")
      result = lib.extractFile(name.data());
    else
      result = lib.deleteFile(name.data());
    if (result != zelLib::done) {
      if (budget.take())
        std::fprintf(stderr, "kvx-zar: %s %s: %s\n", command.c_str(), messageField(shown).c_str(),
                     messageField(lib.lastError(), kMaxError).c_str());
      status = 1;
    }
  }
  if (budget.leftOut()) std::fprintf(stderr, "kvx-zar: %s\n", budget.summary().c_str());
  return status;
}
