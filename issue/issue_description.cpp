/*
 * Turns the text of an issue description, one entry per line, into an IssueDescription plus a list
 * of numbered problems. readIssueDescription cuts the text into lines and feeds them in order to
 * one Reader, which splits a line into fields, picks a handler by the first field, and stores a
 * value only after its checks pass. A line that fails leaves its part of the description
 * untouched, adds a problem and does not stop the reading. finish must run once after the last
 * line, because the Quit row and the opening text depend on all rows. quoteDescriptionField is the
 * inverse of the splitter for a single field.
 */
#include "issue_description.h"

#include <cstddef>

#include "issue_one.h"
#include "message_text.h"

namespace kvx {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A field in a message: the description is code page 437, which the message
// is converted from where it is shown.
std::string quoted(std::string_view s) { return messageQuoted(s, kMessageFieldMax, FieldText::codePage); }

std::string characters(size_t n) { return std::to_string(n) + (n == 1 ? " character" : " characters"); }

// The fields of one line, or why it cannot be read.
bool splitFields(std::string_view line, std::vector<std::string>& fields, std::string& error) {
  // The whole line is checked before any splitting, so a control character inside a trailing
  // comment also refuses the line. The unsigned cast keeps bytes from 128 up from turning negative
  // and failing the test.
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 32 && c != '\t' && c != 16) {
      error = "control character " + std::to_string(c) + " in column " + std::to_string(i + 1);
      return false;
    }
  }
  size_t i = 0;
  while (true) {
    while (i < line.size() && isBlank(line[i])) ++i;
    // A # starts a comment only where a field could start: a#b is one field. An empty or
    // comment-only line succeeds with no fields.
    if (i == line.size() || line[i] == '#') return true;
    std::string field;
    if (line[i] == '"') {
      const size_t opened = i++;
      while (true) {
        if (i == line.size()) {
          error = "the quote in column " + std::to_string(opened + 1) + " is not closed";
          return false;
        }
        if (line[i] == '"') {
          // A doubled quote inside quotes stands for one quote character: "a""b" reads as a"b.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && !isBlank(line[i])) {
        // i is the zero-based index just past the closing quote, which equals that quote's
        // one-based column: in "ab"x, i is 4 and the quote stands in column 4.
        error = "a blank must follow the closing quote in column " + std::to_string(i);
        return false;
      }
    } else {
      while (i < line.size() && !isBlank(line[i])) field += line[i++];
    }
    // An empty quoted field is pushed as well, so it counts toward the line's length and the
    // handlers must check for empty text themselves.
    fields.push_back(std::move(field));
  }
}

// A decimal number of at most `digits` digits.
std::optional<int32_t> number(const std::string& s, size_t digits) {
  // Leading zeros count as digits and signs are refused: with a limit of 3, 007 gives 7 while 0007
  // gives nothing. The callers' limits of at most 10 digits keep the 64-bit sum from overflowing.
  if (s.empty() || s.size() > digits) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  // Ten digits can exceed 32 bits: 2147483647 is accepted, 2147483648 is not.
  if (v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

// "song 1 FILE or song 2 FILE": every song's line, for the message of a
// line that names none.
std::string songForms() {
  std::string s;
  for (int n = 1; n <= kIssueSongs; ++n) {
    if (n > 1) s += n == kIssueSongs ? " or " : ", ";
    s += "song " + std::to_string(n) + " FILE";
  }
  return s;
}

// Holds the state that spans lines: which entries were seen, and what finish needs to know about
// the rows. It keeps references to the caller's files and result, so both must outlive it.
class Reader {
 public:
  Reader(const IssueFiles& files, DescriptionReading& out) : files_(files), out_(out), d_(out.description) {}

  void line(int number, std::string_view text) {
    line_ = number;
    std::vector<std::string> f;
    std::string error;
    // Fields split off before the error are dropped with the line; no handler sees a partial line.
    if (!splitFields(text, f, error)) return problem(error + "; the line is left out");
    if (f.empty()) return;
    const std::string& k = f[0];
    if (k == "title") return title(f);
    if (k == "row") return row(f);
    if (k == "first") return first(f);
    if (k == "song") return song(f);
    if (k == "caption") return caption(f);
    if (k == "picture") return picture(f);
    problem("unknown keyword " + quoted(k) + "; the line is left out");
  }

  void finish() {
    // rowLines_ counts refused rows too, so a description whose rows all failed still gets a menu
    // with Quit. Without any row line the list stays empty.
    if (rowLines_ && !hasQuit_) {
      DescribedRow quit;
      quit.line = lastRowLine_;
      quit.label = "Quit";
      quit.key = 'Q';
      quit.quits = true;
      line_ = lastRowLine_;
      // On a full menu the last row gives way, so the limit holds. This happens before the opening
      // article is chosen below, which therefore cannot be the row just replaced.
      if (static_cast<int>(d_.rows.size()) == kMenuRowsMax) {
        d_.rows.back() = quit;
        problem("no row quits; a Quit row (key Q) takes the place of row " + std::to_string(kMenuRowsMax));
      } else {
        d_.rows.push_back(quit);
        problem("no row quits; a Quit row (key Q) is added as row " + std::to_string(d_.rows.size()));
      }
    }
    // Without a usable first text, the menu's first article opens first.
    if (!d_.first)
      for (const DescribedRow& r : d_.rows)
        if (!r.quits) {
          d_.first = DescribedText{r.line, r.resource, r.windowTitle};
          break;
        }
    // The problem of a bad first line was recorded without its consequence, since later rows
    // decide which article takes over. The ending is added here, once all rows are known.
    if (firstProblem_)
      out_.problems[*firstProblem_].message +=
          d_.first ? "; row " + std::to_string(rowNumberOf(d_.first->line)) + "'s article opens first"
                   : "; issue 1's first text opens first";
  }

 private:
  void problem(std::string message) { out_.problems.push_back({line_, std::move(message)}); }

  // Once-only entries: the first line of a kind counts, later ones are left out.
  bool once(const std::string& what, int& seen) {
    // Line numbers start at 1, so 0 means not seen yet. The line is marked before its content is
    // checked: after a faulty title line, a second, correct one is still left out.
    if (seen) {
      problem(what + " was given on line " + std::to_string(seen) + "; this line is left out");
      return false;
    }
    seen = line_;
    return true;
  }

  // A line of the wrong length is a problem; `consequence` (if any) says
  // what follows from it.
  bool fields(const std::vector<std::string>& f, size_t n, const char* form, const std::string& consequence) {
    // n includes the keyword itself, so title TEXT is 2.
    if (f.size() == n) return true;
    problem(std::string("expected ") + form + (consequence.empty() ? "" : "; " + consequence));
    return false;
  }

  // Why a resource cannot be shown, or "". Folds the name to lower case as
  // the archive does.
  std::string resourceProblem(std::string& name) {
    // The folding changes the caller's string, so the name stored in the description is the
    // lower-case one.
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name.empty()) return "the resource name is empty";
    if (static_cast<int>(name.size()) > kResourceNameMax)
      return "resource " + quoted(name) + " is longer than " + std::to_string(kResourceNameMax) +
             " characters, no archive name is";
    // An unset hasResource skips this check, so a description can be read without an archive at
    // hand.
    if (files_.hasResource && !files_.hasResource(name))
      return "the archive holds no resource " + quoted(name);
    return "";
  }

  static std::string windowTitleProblem(const std::string& t) {
    if (static_cast<int>(t.size()) <= kArticleTitleMax) return "";
    return "window title " + quoted(t) + " is " + characters(t.size()) +
           ", the article window's title bar shows " + std::to_string(kArticleTitleMax);
  }

  void title(const std::vector<std::string>& f) {
    const char* fallback = "issue 1's title is used";
    if (!once("the title", titleLine_) || !fields(f, 2, "title TEXT", fallback)) return;
    if (static_cast<int>(f[1].size()) > kMenuTitleMax)
      return problem("title " + quoted(f[1]) + " is " + characters(f[1].size()) +
                     ", the menu's title bar shows " + std::to_string(kMenuTitleMax) + "; " + fallback);
    d_.title = f[1];
  }

  void row(std::vector<std::string>& f) {
    // Counted before any check, because finish needs to know that rows were attempted even when
    // none was accepted.
    ++rowLines_;
    lastRowLine_ = line_;
    const char* leftOut = "the row is left out";
    if (f.size() < 4 || (f[3] != "article" && f[3] != "quit"))
      return problem(
          std::string("expected row LABEL KEY article RESOURCE WINDOW-TITLE [stay] or row LABEL KEY quit; ") +
          leftOut);
    DescribedRow r;
    r.line = line_;
    r.quits = f[3] == "quit";
    if (r.quits) {
      if (!fields(f, 4, "nothing after quit", leftOut)) return;
    } else {
      if (f.size() < 6 || f.size() > 7 || (f.size() == 7 && f[6] != "stay"))
        return problem(std::string("expected row LABEL KEY article RESOURCE WINDOW-TITLE [stay]; ") +
                       leftOut);
      r.resource = f[4];
      r.windowTitle = f[5];
      r.stays = f.size() == 7;
    }
    r.label = f[1];
    // The chain stops at the first fault, so a row reports one problem. Its last condition assigns
    // why: a resource problem stays there, and only an empty result lets the window title be
    // checked. A quit row skips both.
    std::string why;
    if (r.label.empty())
      why = "the label is empty";
    else if (static_cast<int>(r.label.size()) > kMenuLabelMax)
      why = "label " + quoted(r.label) + " is " + characters(r.label.size()) + ", the menu shows " +
            std::to_string(kMenuLabelMax) + " after the marker";
    else if (f[2].size() != 1)
      why = "the command key " + quoted(f[2]) + " is not one character ('!' for none)";
    else if (!r.quits && (why = resourceProblem(r.resource)).empty())
      why = windowTitleProblem(r.windowTitle);
    if (!why.empty()) return problem(why + "; " + leftOut);
    // Tested after the other checks, so faulty rows use up no place. A quit row refused here
    // leaves hasQuit_ false, and finish then puts its own Quit row in the last place.
    if (static_cast<int>(d_.rows.size()) == kMenuRowsMax)
      return problem("the menu holds " + std::to_string(kMenuRowsMax) + " rows; " + leftOut);
    r.key = f[2][0];
    hasQuit_ = hasQuit_ || r.quits;
    d_.rows.push_back(std::move(r));
  }

  void first(std::vector<std::string>& f) {
    // The index the next problem will get. Each failure below records exactly one, and an index
    // stays valid when the vector grows. A repeated first line returns without calling failed,
    // leaving the earlier outcome alone.
    const size_t index = out_.problems.size();
    auto failed = [&] { firstProblem_ = index; };
    if (!once("the first text", firstLine_)) return;
    if (!fields(f, 3, "first RESOURCE WINDOW-TITLE", "")) return failed();
    std::string why = resourceProblem(f[1]);
    if (why.empty()) why = windowTitleProblem(f[2]);
    if (!why.empty()) {
      problem(why);
      return failed();
    }
    d_.first = DescribedText{line_, f[1], f[2]};
  }

  void song(const std::vector<std::string>& f) {
    static_assert(kIssueSongs <= 9, "a song's number is one digit");
    const std::optional<int32_t> numbered = f.size() < 2 ? std::nullopt : number(f[1], 1);
    if (!numbered || *numbered < 1 || *numbered > kIssueSongs)
      return problem("expected " + songForms() + "; the line is left out");
    const int n = *numbered - 1;
    const std::string fallback = std::string("issue 1's ") + issueOne::kSongs[n] + " plays instead";
    if (!once("song " + f[1], songLines_[n]) || !fields(f, 3, "song N FILE", fallback)) return;
    const std::string& file = f[2];
    std::string why;
    if (file.empty())
      why = "the file name is empty";
    else if (file.find_first_of("/\\:") != std::string::npos)
      why = "song file " + quoted(file) + " is not a plain name beside the archive";
    else if (files_.hasFile && !files_.hasFile(file))
      why = "there is no song file " + quoted(file) + " beside the archive";
    if (!why.empty()) return problem(why + "; " + fallback);
    d_.songs[n] = file;
  }

  void caption(const std::vector<std::string>& f) {
    const char* leftOut = "the caption is left out";
    if (!fields(f, 5, "caption 1|2 X Y TEXT", leftOut)) return;
    if (f[1] != "1" && f[1] != "2")
      return problem("caption " + quoted(f[1]) + " is no intro picture (1 or 2); " + leftOut);
    const auto x = number(f[2], 3);
    const auto y = number(f[3], 3);
    if (!x || !y) return problem("X and Y must be numbers of pixels; " + std::string(leftOut));
    const std::string& text = f[4];
    // Each character takes 8 pixels: 10 characters at X 100 end at 180. The product is 64-bit, so
    // a very long text cannot overflow.
    const int64_t right = *x + 8 * static_cast<int64_t>(text.size());
    if (right > kCaptionColumns || *y > kCaptionLastY)
      return problem("caption " + quoted(text) + " at (" + f[2] + ", " + f[3] +
                     ") does not fit on the 320 x 200 screen; " + leftOut);
    // Captions have no once-only rule; they are appended to their picture in the order of their
    // lines. The digit 1 or 2 becomes index 0 or 1.
    d_.captions[f[1][0] - '1'].push_back({line_, *x, *y, text});
  }

  void picture(const std::vector<std::string>& f) {
    int n = -1;
    for (int i = 0; i < kIssuePictures; ++i)
      if (f.size() > 1 && f[1] == kIssuePictureNames[i]) n = i;
    if (n < 0) return problem("expected picture " + issuePictureChoices() + " OFFSET; the line is left out");
    const std::string fallback = "issue 1's offset " + std::to_string(issueOne::kPictures[n]) + " is used";
    if (!once("picture " + f[1], pictureLines_[n]) || !fields(f, 3, "picture NAME OFFSET", fallback)) return;
    // Ten digits cover the whole positive 32-bit range; zero is refused because the offset counts
    // back from the end of the file.
    const auto offset = number(f[2], 10);
    if (!offset || *offset == 0)
      return problem("offset " + quoted(f[2]) + " is no number of bytes from the end of the picture file; " +
                     fallback);
    if (files_.holdsPicture && !files_.holdsPicture(*offset))
      return problem("no whole picture lies " + f[2] + " bytes before the end of the picture file; " +
                     fallback);
    d_.pictures[n] = *offset;
  }

  // Counts from 1; 0 means no row came from that line. A Quit row added by finish may share its
  // line number with an article row, but stands after it, so the article is found.
  int rowNumberOf(int line) const {
    for (size_t i = 0; i < d_.rows.size(); ++i)
      if (d_.rows[i].line == line) return static_cast<int>(i) + 1;
    return 0;
  }

  const IssueFiles& files_;
  DescriptionReading& out_;
  IssueDescription& d_;
  // The line that problem reports; finish sets it to the last row line before reporting about
  // Quit.
  int line_ = 0;
  int titleLine_ = 0;
  int firstLine_ = 0;
  int songLines_[kIssueSongs] = {};
  int pictureLines_[kIssuePictures] = {};
  int rowLines_ = 0;
  int lastRowLine_ = 0;
  bool hasQuit_ = false;
  std::optional<size_t> firstProblem_;
};

}  // namespace

std::string issuePictureChoices() {
  std::string s;
  for (const char* name : kIssuePictureNames) {
    if (!s.empty()) s += '|';
    s += name;
  }
  return s;
}

std::string issueSongChoices() {
  std::string s;
  for (int n = 1; n <= kIssueSongs; ++n) {
    if (n > 1) s += '|';
    s += std::to_string(n);
  }
  return s;
}

// The comparison is exact, case included. The result refers to the shared window itself, not to a
// copy.
const TextWindow& textWindowOf(std::string_view name) {
  for (const HelpText* help : kHelpTexts)
    if (name == help->resource) return help->window;
  return kArticleWindow;
}

DescriptionReading readIssueDescription(std::string_view text, const IssueFiles& files) {
  DescriptionReading out;
  Reader reader(files, out);
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A newline at the very end leaves nothing behind, so no extra empty line is read. Blank lines
    // in between are still counted, which keeps the reported numbers true to the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Without this, the carriage return of a CR LF line end would be refused as a control
    // character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    reader.line(++number, line);
  }
  reader.finish();
  return out;
}

// Fields are appended, so pass an empty vector. On failure it may already hold the fields before
// the fault.
bool splitDescriptionLine(std::string_view line, std::vector<std::string>& fields, std::string& error) {
  return splitFields(line, fields, error);
}

std::string quoteDescriptionField(std::string_view field) {
  // Quotes are added only where splitFields would misread the bare text: a#b stays as it is, while
  // an empty field, #a or a b gets them. A quote character within a bare word needs no doubling,
  // since it is special only at a field's start.
  bool bare = !field.empty() && field[0] != '#' && field[0] != '"';
  for (char c : field) bare = bare && !isBlank(c);
  if (bare) return std::string(field);
  std::string q = "\"";
  for (char c : field) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

}  // namespace kvx
