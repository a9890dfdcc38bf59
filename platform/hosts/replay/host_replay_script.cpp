/*
 * Parses a replay script line by line into a flat list of primitive commands. parseScript cuts the
 * text into lines and hands each to Parser::line, which picks a handler by the first word; the
 * handlers consume their arguments from the front of a shared view and append commands. The first
 * error is kept with its line and stops the parse, so a caller gets either the whole script or an
 * error with no commands.
 */
#include "host_replay_script.h"

#include <charconv>

#include "keymap.h"

namespace kvx::replay {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the next whitespace-separated word.
std::string_view nextWord(std::string_view& s) {
  // Only leading blanks and the word itself leave s for good; at the end of the line the result is
  // empty, which callers take as a missing argument.
  s = trim(s);
  size_t n = 0;
  while (n < s.size() && !isSpace(s[n])) ++n;
  std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

// The whole word must be a number within lo to hi, so "12x" fails, as does a value too large for
// int64_t. out is left alone on failure.
bool parseInt(std::string_view w, int64_t lo, int64_t hi, int64_t& out) {
  if (w.empty()) return false;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || end != w.data() + w.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

class Parser {
 public:
  Script script;

  void line(int number, std::string_view text) {
    line_ = number;
    std::string_view rest = text;
    const std::string_view word = nextWord(rest);
    // A # starts a comment only as the first character of the line's first word; after a command's
    // arguments it is refused as unexpected text.
    if (word.empty() || word.front() == '#') return;
    if (word == "key") return key(trim(rest));
    // Passed on untrimmed, since blanks are part of what is typed: "type", two blanks and "a" type
    // a blank and then a.
    if (word == "type") return type(text.substr(text.find("type") + 4));
    if (word == "code") return code(rest);
    if (word == "move") return move(rest);
    if (word == "press" || word == "release") return button(word == "press", rest);
    if (word == "click") return click(rest);
    if (word == "wheel") return wheel(rest);
    if (word == "wait") return wait(rest);
    if (word == "shot") return file(Command::shot, rest);
    if (word == "vram") return file(Command::vram, rest);
    if (word == "record") return file(Command::record, rest);
    if (word == "quit") return bare(Command::quit, rest);
    if (word == "stop-record") return bare(Command::stopRecord, rest);
    fail("unknown command '" + std::string(word) + "'");
  }

 private:
  int line_ = 0;

  bool failed() const { return !script.ok(); }
  void fail(const std::string& why) {
    if (failed()) return;
    script.errorLine = line_;
    script.error = why;
  }
  // The reference points into the vector, so it holds only until the next add; fill in the command
  // before adding another.
  Command& add(Command::Kind k) {
    Command c;
    c.kind = k;
    c.line = line_;
    script.commands.push_back(std::move(c));
    return script.commands.back();
  }
  void addKey(const KeyCodes& k) { add(Command::keys).codes.assign(k.code, k.code + k.count); }
  void addWait(int64_t us) { add(Command::wait).us = us; }

  // A character of the script (UTF-8) as the console's code-page byte.
  bool charCodes(std::string_view s, std::vector<uint8_t>& out) {
    std::vector<char32_t> cps;
    if (!decodeUtf8(s, cps)) {
      fail("text is not UTF-8");
      return false;
    }
    for (char32_t c : cps) {
      const int b = unicodeToCp437(c);
      if (b < 0) {
        fail("character U+" + std::to_string(static_cast<uint32_t>(c)) + " has no console code");
        return false;
      }
      out.push_back(static_cast<uint8_t>(b));
    }
    return true;
  }

  void key(std::string_view arg) {
    if (arg.empty()) return fail("key needs a name or a character");
    // Names go first, so "Tab" is one key. What is no name must come to exactly one code: "a"
    // passes, "foo" gives three and fails.
    const KeyCodes named = keyByName(arg);
    if (named.count) return addKey(named);
    std::vector<uint8_t> one;
    if (!charCodes(arg, one)) return;
    if (one.size() != 1) return fail("unknown key '" + std::string(arg) + "'");
    addKey(plainKey(one[0]));
  }

  void type(std::string_view rest) {
    // The text starts after one separating space and is taken as it is.
    if (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return fail("type needs text");
    std::vector<uint8_t> codes;
    if (!charCodes(rest, codes)) return;
    // No waits come between the characters, so the host delivers them all in one poll.
    for (uint8_t c : codes) addKey(plainKey(c));
  }

  void code(std::string_view rest) {
    KeyCodes k;
    for (std::string_view w = nextWord(rest); !w.empty(); w = nextWord(rest)) {
      int64_t v = 0;
      if (!parseInt(w, 0, 255, v)) return fail("code wants numbers 0 to 255");
      // Tested before the store, or a third number would be written past the two-element array.
      if (k.count == 2) return fail("code takes one or two numbers");
      k.code[k.count++] = static_cast<uint8_t>(v);
    }
    if (!k.count) return fail("code takes one or two numbers");
    addKey(k);
  }

  bool point(std::string_view& rest, int& x, int& y) {
    int64_t vx = 0, vy = 0;
    // The || fixes the order: each nextWord advances rest, so X has to be read before Y.
    if (!parseInt(nextWord(rest), -32768, 32767, vx) || !parseInt(nextWord(rest), -32768, 32767, vy)) {
      fail("wants X Y");
      return false;
    }
    x = static_cast<int>(vx);
    y = static_cast<int>(vy);
    return true;
  }

  bool buttonName(std::string_view w, int& b) {
    if (w == "left") {
      b = 1;
    } else if (w == "right") {
      b = 2;
    } else {
      fail("wants left or right");
      return false;
    }
    return true;
  }

  // Handlers call this before adding their command, so leftover words are an error rather than
  // silently dropped.
  bool end(std::string_view rest) {
    if (!trim(rest).empty()) fail("unexpected '" + std::string(trim(rest)) + "'");
    return !failed();
  }

  void move(std::string_view rest) {
    int x = 0, y = 0;
    if (!point(rest, x, y) || !end(rest)) return;
    Command& c = add(Command::move);
    c.x = x;
    c.y = y;
  }

  void button(bool down, std::string_view rest) {
    int b = 0;
    if (!buttonName(nextWord(rest), b) || !end(rest)) return;
    add(down ? Command::press : Command::release).button = b;
  }

  void click(std::string_view rest) {
    int x = 0, y = 0, b = 1;
    if (!point(rest, x, y)) return;
    const std::string_view w = nextWord(rest);
    if (!w.empty() && !buttonName(w, b)) return;
    if (!end(rest)) return;
    // The host runs commands in one go until a wait, so without the first wait press and release
    // would arrive in the same poll. The second keeps the next command, perhaps another click,
    // 40000 microseconds after the release.
    Command& m = add(Command::move);
    m.x = x;
    m.y = y;
    add(Command::press).button = b;
    addWait(kClickHoldMs * 1000);
    add(Command::release).button = b;
    addWait(kClickHoldMs * 1000);
  }

  // Notches of the mouse wheel, as the window host turns them into keys.
  void wheel(std::string_view rest) {
    int64_t n = 0;
    // The limits match the cap in wheelToKeys, so no notch is lost: -3 becomes three presses of
    // Down.
    if (!parseInt(nextWord(rest), -kWheelMaxNotches, kWheelMaxNotches, n) || n == 0)
      return fail("wheel wants notches, 1 to 100 away from the reader or -1 to -100 towards");
    if (!end(rest)) return;
    const WheelKeys w = wheelToKeys(static_cast<int>(n));
    for (int i = 0; i < w.presses; ++i) addKey(extendedKey(w.scan));
  }

  // Milliseconds, with up to three decimals (microseconds).
  void wait(std::string_view rest) {
    std::string_view w = nextWord(rest);
    std::string_view fraction;
    if (const size_t dot = w.find('.'); dot != std::string_view::npos) {
      fraction = w.substr(dot + 1);
      w = w.substr(0, dot);
    }
    int64_t ms = 0, part = 0;
    // The digit search catches what parseInt lets through, such as "-0". An empty fraction is
    // fine, so "2." means 2 ms, while ".5" fails because the whole part is empty.
    const bool fractionOk = fraction.size() <= 3 && (fraction.empty() || parseInt(fraction, 0, 999, part)) &&
                            fraction.find_first_not_of("0123456789") == std::string_view::npos;
    // At the full day any fraction would exceed the limit, so it is refused.
    if (!parseInt(w, 0, kMaxWaitMs, ms) || !fractionOk || (ms == kMaxWaitMs && part))
      return fail("wait wants milliseconds, 0 to 86400000, with up to three decimals");
    // Scales the fraction to microseconds by the digits it lacks: "1.5" has part 5, which becomes
    // 500, and the wait is 1500.
    for (size_t i = fraction.size(); i < 3; ++i) part *= 10;
    if (end(rest)) addWait(ms * 1000 + part);
  }

  void file(Command::Kind k, std::string_view rest) {
    // Takes the rest of the line, not one word, so a file name may contain blanks.
    const std::string_view p = trim(rest);
    if (p.empty()) return fail("wants a file name");
    add(k).path = std::string(p);
  }

  void bare(Command::Kind k, std::string_view rest) {
    if (end(rest)) add(k);
  }
};

}  // namespace

Script parseScript(std::string_view text) {
  Parser p;
  int number = 0;
  while (!text.empty() && p.script.ok()) {
    const size_t nl = text.find('\n');
    // Without a newline nl is npos, and substr then takes all that is left, so the last line needs
    // no line end.
    std::string_view l = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    p.line(++number, l);
  }
  // Commands parsed before the error go, so half a script is never run.
  if (!p.script.ok()) p.script.commands.clear();
  return std::move(p.script);
}

}  // namespace kvx::replay
