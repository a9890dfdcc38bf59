// A maker's text as the builder takes it: UTF-8 into the reader's code page,
// then the check for words its window cuts. A refused text names a place in
// it; a taken one has CR LF line ends and no other CR or LF, turns back into
// UTF-8 and again into the same bytes, and every cut word is doubted once,
// at a place of the text.
//
// Input: a byte whose low bits choose the window (an article's, the button
// help's or the label help's) and whose bit 2 is --strict, then the text.
#include <string>
#include <vector>

#include "codepage.h"
#include "fuzz_support.h"
#include "issue_source.h"
#include "xkit.h"

namespace codepage = kvx::codepage;
namespace issue = kvx::issue;

namespace {
// Lines of UTF-8 text ended by LF, CR LF or CR.
int linesOf(const std::string& s) {
  int n = 1;
  for (size_t i = 0; i < s.size(); ++i)
    n += s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'));
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    kvxfuzz::freshScreen(320);
    X_TEXT_INIT();
    return true;
  }();
  (void)once;
  kvxfuzz::Taker t{data, size};
  const uint8_t knobs = t.byte();
  const std::string utf8(reinterpret_cast<const char*>(t.p), t.n);
  std::string text;
  codepage::Problem problem;
  if (!codepage::fromUtf8(utf8, text, problem)) {
    if (problem.line < 1 || problem.line > linesOf(utf8) || problem.column < 1 || problem.message.empty())
      __builtin_trap();
    return 0;
  }
  size_t cr = 0, lf = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') __builtin_trap();
    cr += text[i] == '\r';
    lf += text[i] == '\n';
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) __builtin_trap();
  }
  if (cr != lf || (!text.empty() && text.compare(text.size() - 2, 2, "\r\n") != 0)) __builtin_trap();
  std::string again;
  if (!codepage::fromUtf8(codepage::toUtf8(text), again, problem) || again != text) __builtin_trap();

  static const char* const kNames[] = {"article.txt", "button.txt", "label.txt"};
  issue::Reporter r;
  std::vector<std::string> said;
  r.collected = &said;
  r.strict = knobs & 4;
  issue::checkWrapping("text", text, issue::windowOf(kNames[knobs % 3]), r);
  // A word is doubted once, however often it is cut: what is said grows
  // with the text, not with its square.
  size_t saidBytes = 0;
  for (const std::string& s : said) saidBytes += s.size();
  if (saidBytes > 3 * text.size() + 120 * said.size()) __builtin_trap();
  const int lines = static_cast<int>(cr);
  for (const std::string& s : said) {
    int line = 0, column = 0;
    if (std::sscanf(s.c_str(), "text:%d:%d: ", &line, &column) != 2 || line < 1 || line > lines || column < 1)
      __builtin_trap();
  }
  // Past the first problems the rest are only counted, not said.
  const int problems = static_cast<int>(said.size()) + r.budget.leftOut();
  if (static_cast<int>(said.size()) > kvx::kMessagesShownMax || r.errors != (r.strict ? problems : 0))
    __builtin_trap();
  return 0;
}
