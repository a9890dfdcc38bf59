/*
 * Drives the program under test from a scripted host and gives tests the means to inspect what it
 * drew, handle files and launch child processes. Tests queue input steps on a TestHost, and
 * takeInput hands over one step per poll. freshKit resets the shared kit and installs a new host
 * held in gHost, so a reference to the previous host is dead after that call. The pixel helpers
 * read whatever state the kit holds at that moment. The file helpers and run work independently of
 * the host.
 */
#include "kvxtest.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "kit_state.h"
#include "machine.h"
#include "png_write.h"
#include "vga.h"
#include "xkit.h"

namespace kvxtest {

// The last field tells takeInput which kind of key this is: 1 sends the code in a, 2 sends the
// scan code in b.
void TestHost::key(int code) { steps_.push_back({Step::keys, code, 0, 0, 1}); }
void TestHost::extended(int scan) { steps_.push_back({Step::keys, 0, scan, 0, 2}); }
// Queues one step per byte, so each key arrives in its own poll. The unsigned char keeps bytes
// from 0x80 up from becoming negative codes.
void TestHost::text(const std::string& s) {
  for (unsigned char ch : s) key(ch);
}
void TestHost::mouse(int x, int y, int buttons) { steps_.push_back({Step::pointer, x, y, buttons, 0}); }
// Unlike text, the whole string is one step, so all its keys arrive in a single poll.
void TestHost::burst(const std::string& s) { steps_.push_back({Step::burstText, 0, 0, 0, 0, s}); }
void TestHost::burstClick(int x, int y) { steps_.push_back({Step::click, x, y}); }
void TestHost::idle(int steps) {
  for (int i = 0; i < steps; ++i) steps_.push_back({Step::nothing});
}

void TestHost::openDisplay() {
  open_ = true;
  ++opens_;
}
void TestHost::closeDisplay() { open_ = false; }

void TestHost::takeInput(uint64_t, std::vector<kvx::InputEvent>& out) {
  if (steps_.empty()) {
    // Polls with an empty queue are counted, and the one that exceeds dryLimit ends the process:
    // with a limit of 3, that is the fourth. Serving a step here does not clear the count.
    if (++dryPumps_ > dryLimit) {
      std::fprintf(stderr, "TestHost: the program still polls %llu moments after the last step\n",
                   static_cast<unsigned long long>(dryLimit));
      std::exit(3);
    }
    return;
  }
  // Copied, because pop_front destroys the queued element.
  const Step s = steps_.front();
  steps_.pop_front();
  switch (s.kind) {
    case Step::keys:
      out.push_back(s.count == 2 ? kvx::InputEvent::extendedKey(s.b) : kvx::InputEvent::keyPress(s.a));
      return;
    case Step::pointer:
      out.push_back(kvx::InputEvent::pointerAt(s.a, s.b, s.c));
      return;
    case Step::burstText:
      for (unsigned char ch : s.chars) out.push_back(kvx::InputEvent::keyPress(ch));
      return;
    case Step::click:
      // Press and release go out in the same poll, at the same position.
      out.push_back(kvx::InputEvent::pointerAt(s.a, s.b, 1));
      out.push_back(kvx::InputEvent::pointerAt(s.a, s.b, 0));
      return;
    case Step::nothing:
      return;
  }
}

uint64_t TestHost::nowUs() const { return kvx::machineUs(); }

void TestHost::present(const uint32_t* argb) {
  // Copies all 64000 pixels, so the frame can still be examined after the caller reuses its
  // buffer.
  lastFrame_.assign(argb, argb + 320 * 200);
  ++frames_;
}

namespace {
std::unique_ptr<TestHost> gHost;
}

TestHost& freshKit(int width, bool mouse) {
  // The order matters: the old host stays alive through the reset and until setHost has switched
  // to the new one. Only then does the assignment to gHost destroy it, so the kit is not left
  // pointing at a freed host.
  kvx::kit().reset();
  auto next = std::make_unique<TestHost>();
  kvx::setHost(next.get());
  gHost = std::move(next);
  X_SET_MODE(0, width);
  if (mouse) X_MOUSE_INIT();
  return *gHost;
}

TestHost& testHost() {
  if (!gHost) return freshKit();
  return *gHost;
}

std::vector<uint8_t> visibleWindow() {
  std::vector<uint8_t> out(320 * 200);
  kvx::visibleIndices(out.data());
  return out;
}

// Fetches the full window on every call; to check many pixels, take visibleWindow once and index
// it. Pixel (5, 2) is at 2 * 320 + 5 = 645.
uint8_t visiblePixel(int x, int y) { return visibleWindow()[static_cast<size_t>(y) * 320 + x]; }

std::vector<uint8_t> area(int x, int y, int w, int h, uint16_t page) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.push_back(X_GET_PIX(x + i, y + j, page));
  return out;
}

// Draws the area as text, one line per row, for readable comparisons: colours 0, 10 and 16 in a
// row give "0a+" and a newline.
std::string hexArea(int x, int y, int w, int h, uint16_t page) {
  std::string s;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const uint8_t c = X_GET_PIX(x + i, y + j, page);
      s += c < 16 ? "0123456789abcdef"[c] : '+';
    }
    s += '\n';
  }
  return s;
}

bool writeShot(const std::string& path) { return kvx::writeShotPng(path.c_str()); }
bool writeVram(const std::string& path) { return kvx::writeVramPng(path.c_str(), 0); }

}  // namespace kvxtest

namespace kvxtest {

Png readPng(const std::string& path) {
  Png out;
  std::string error;
  out.ok = kvx::readPng(path, out, error);
  return out;
}

}  // namespace kvxtest

namespace kvxtest {

// Returns an empty string on failure. A name already taken by a directory makes create_directory
// return false without an error, so another number is tried; a real error in ec stops the loop.
std::string makeTempDir(const char* prefix) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  std::random_device random;
  for (int attempt = 0; !ec && attempt < 100; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, "%s-%08x", prefix, static_cast<unsigned>(random()));
    if (fs::create_directory(base / name, ec)) return (base / name).generic_string();
  }
  return {};
}

// If no directory could be made, the system's own temporary directory is used and owned_ is not
// set here, which keeps the destructor from deleting it.
TempDir::TempDir() : path_(makeTempDir("kvx-test")) {
  if (path_.empty())
    path_ = std::filesystem::temp_directory_path().generic_string();
  else
    owned_ = true;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::error_code ec;
  if (owned_) std::filesystem::remove_all(path_, ec);
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readBytes(const std::string& path) {
  const std::string t = readFile(path);
  return Bytes(t.begin(), t.end());
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

#ifdef _WIN32
namespace {

std::wstring wideOf(const std::string& utf8) {
  // The length -1 makes the count include the terminator: "abc" gives 4, and the last element is
  // dropped below.
  std::wstring w(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), static_cast<int>(w.size()));
  w.pop_back();  // the terminating zero
  return w;
}

// One argument as the C runtime's parser of the command line reads it back.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  line += L'"';
  // Backslashes are held back until the next character shows whether they need doubling. One
  // backslash before a quote becomes three and the quote; one at the end of the argument becomes
  // two; elsewhere they stay as they are.
  size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  line.append(slashes * 2, L'\\');  // before the closing quote
  line += L'"';
}

}  // namespace
#endif

// A null value removes the variable. Outside Windows, an empty string leaves it set but empty.
void setEnv(const char* name, const char* value) {
#ifdef _WIN32
  // The platform reads the C runtime's wide environment; an empty value removes the variable.
  _wputenv_s(wideOf(name).c_str(), value ? wideOf(value).c_str() : L"");
#else
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
#endif
}

// Runs the program without a shell and waits for it with no time limit. Returns its exit code, or
// -1 if it could not be started or, outside Windows, was ended by a signal. There, a failed setup
// or exec in the child shows as 127.
int run(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
        const std::string& out, const std::string& err) {
  namespace fs = std::filesystem;
  const fs::path base = dir.empty() ? fs::current_path() : fs::absolute(dir);
  auto target = [&base](const std::string& name) -> std::string {
    // Relative names land in the child's folder, while an absolute name replaces base. An empty
    // name stays empty and means the null device.
    return name.empty() ? std::string() : (base / name).string();
  };
  const std::string outPath = target(out), errPath = target(err);
#ifdef _WIN32
  std::string exe = fs::absolute(program).string();
  if (!exe.ends_with(".exe")) exe += ".exe";
  std::wstring line;
  appendQuoted(line, wideOf(exe));
  for (const std::string& a : args) appendQuoted(line, wideOf(a));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  auto openFor = [&inherit](const std::string& path) {
    return CreateFileW(path.empty() ? L"NUL" : wideOf(path).c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  };
  HANDLE o = openFor(outPath);
  // When both streams name one file they share a handle, and so one write position; two separate
  // opens would overwrite each other's output.
  HANDLE e = errPath == outPath && !outPath.empty() ? o : openFor(errPath);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = o;
  si.hStdError = e;
  PROCESS_INFORMATION pi{};
  const std::wstring folder = base.wstring();
  int status = -1;
  // CreateProcessW may write to the command line, so it gets the string's own mutable buffer.
  if (o != INVALID_HANDLE_VALUE && e != INVALID_HANDLE_VALUE &&
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &si, &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code)) status = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  if (o != INVALID_HANDLE_VALUE) CloseHandle(o);
  if (e != o && e != INVALID_HANDLE_VALUE) CloseHandle(e);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  return status;
#else
  // Made absolute before the child changes folder, so a relative program path still refers to the
  // caller's folder.
  std::vector<std::string> all{fs::absolute(program).string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into all, which must not grow or change from here on.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  // The child leaves through _exit on failure, so it neither flushes stdio buffers copied from the
  // parent nor runs the parent's exit handlers.
  if (pid == 0) {
    auto redirect = [](const std::string& path, int fd) {
      const int f = ::open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (f < 0 || ::dup2(f, fd) < 0) ::_exit(127);
      ::close(f);
    };
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::chdir(base.c_str()) != 0) ::_exit(127);
    redirect(outPath, 1);
    if (errPath == outPath && !outPath.empty()) {
      if (::dup2(1, 2) < 0) ::_exit(127);
    } else {
      redirect(errPath, 2);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int st = 0;
  // A signal can interrupt the wait, in which case it is simply repeated.
  while (::waitpid(pid, &st, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
#endif
}

// Collects the fenced blocks of the .md files directly in the folder; files come in no fixed
// order, blocks in file order.
std::vector<DocBlock> docBlocks(const std::string& folder, const std::string& fence) {
  std::vector<DocBlock> blocks;
  for (const auto& doc : std::filesystem::directory_iterator(folder)) {
    if (doc.path().extension() != ".md") continue;
    std::istringstream in(readFile(doc.path().string()));
    std::string line, text;
    bool inside = false;
    while (std::getline(in, line)) {
      if (!inside) {
        // The whole line must match: with fence "cpp", only "```cpp" opens a block, and trailing
        // spaces prevent it.
        inside = line == "```" + fence;
        text.clear();
      } else if (line != "```") {
        text += line + "\n";
      } else {
        inside = false;
        // A block is stored only at its closing fence, so one left open at the end of a file is
        // dropped.
        blocks.push_back({doc.path().string(), text});
      }
    }
  }
  return blocks;
}

}  // namespace kvxtest
