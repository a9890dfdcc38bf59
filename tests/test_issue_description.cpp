// The issue description's reader: what a good description gives, and every
// problem with its line number and its fallback.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "issue_description.h"
#include "kvxtest.h"
#include "message_text.h"

namespace {

using kvx::DescriptionReading;
using kvx::IssueDescription;
using kvx::IssueFiles;
using kvx::IssuePicture;
using kvx::readIssueDescription;

// The names are lower case and count() compares exactly, so a description that writes A.TXT passes
// only because the reader folds the name before it asks. Cases that need a missing resource rely
// on nope.txt and gone.txt staying out of this set.
const std::set<std::string> kResources = {"a.txt", "b.txt", "c.txt"};
const std::set<std::string> kFiles = {"one.mod", "two.mod"};

// Takes the place of the archive, the song folder and the picture file, so the tests need nothing
// on disk. The three callbacks capture nothing and read only the constants above, so each call
// gives an independent object with the same answers.
IssueFiles files() {
  IssueFiles f;
  f.hasResource = [](const std::string& n) { return kResources.count(n) > 0; };
  f.hasFile = [](const std::string& n) { return kFiles.count(n) > 0; };
  // Multiples of 1000 count as whole pictures: 1000 to 4000 in the good description pass, while
  // 1234 leaves 234 and is refused. A new case with a bad offset must avoid round thousands.
  f.holdsPicture = [](int32_t offset) { return offset % 1000 == 0; };
  return f;
}

// Joins all problems into one string, so a reading without problems compares equal to "" and a
// failing test prints each message with its line.
std::string problems(const DescriptionReading& r) {
  std::string s;
  for (const auto& p : r.problems) s += "line " + std::to_string(p.line) + ": " + p.message + "\n";
  return s;
}

}  // namespace

TEST(IssueDescription, AGoodDescriptionGivesEveryEntry) {
  const std::string text =
      "# Issue 2\r\n"
      "title \"Issue Two\"   # trailing comment\r\n"
      "\r\n"
      "row \"First one\"  F article A.TXT \"First   [Me]\"\r\n"
      "\t row Second ! article b.txt \"Say \"\"hi\"\"\" stay\n"
      "row \"#3\" ! article c.txt \"\"\n"
      "row Quit Q quit\n"
      "first b.txt \"Welcome\"\n"
      "song 1 two.mod\n"
      "song 2 one.mod\n"
      "caption 1 80 181 \"Line one\"\n"
      "caption 2 0 0 \"\"\n"
      "caption 2 10 191 x\n"
      "picture intro1 1000\n"
      "picture intro2 2000\n"
      "picture background 3000\n"
      "picture closing 4000";  // no line end at the end
  const DescriptionReading r = readIssueDescription(text, files());
  EXPECT_EQ(problems(r), "");
  // A reference into r, so r has to stay alive while d is used.
  const IssueDescription& d = r.description;
  EXPECT_EQ(d.title, "Issue Two");
  ASSERT_EQ(d.rows.size(), 4u);
  EXPECT_EQ(d.rows[0].label, "First one");
  EXPECT_EQ(d.rows[0].key, 'F');
  EXPECT_EQ(d.rows[0].resource, "a.txt");  // folded as the archive folds it
  // Runs of blanks inside quotes are kept; between fields they only separate, as the two blanks
  // before the key F show.
  EXPECT_EQ(d.rows[0].windowTitle, "First   [Me]");
  EXPECT_FALSE(d.rows[0].stays);
  EXPECT_EQ(d.rows[0].line, 4);
  // Inside quotes a doubled quote gives one quote character. Of the three quotes that end this
  // field, the first two are the character after hi and the third closes the field.
  EXPECT_EQ(d.rows[1].windowTitle, "Say \"hi\"");
  EXPECT_TRUE(d.rows[1].stays);
  EXPECT_EQ(d.rows[2].label, "#3");
  // An empty window title is accepted when written as "", unlike an empty label, which has its own
  // problem case below.
  EXPECT_EQ(d.rows[2].windowTitle, "");
  EXPECT_TRUE(d.rows[3].quits);
  EXPECT_EQ(d.rows[3].key, 'Q');
  // ASSERT rather than EXPECT, because the next lines dereference the value and must not run
  // without it.
  ASSERT_TRUE(d.first);
  EXPECT_EQ(d.first->resource, "b.txt");
  EXPECT_EQ(d.first->windowTitle, "Welcome");
  // Song numbers start at 1 and the array at 0, so "song 1 two.mod" lands in songs[0]. The
  // captions are shifted the same way.
  EXPECT_EQ(d.songs[0], "two.mod");
  EXPECT_EQ(d.songs[1], "one.mod");
  ASSERT_EQ(d.captions[0].size(), 1u);
  EXPECT_EQ(d.captions[0][0].x, 80);
  EXPECT_EQ(d.captions[0][0].y, 181);
  // Two lines for the same caption number add up in the order given; they are not duplicates as a
  // second title would be.
  ASSERT_EQ(d.captions[1].size(), 2u);
  EXPECT_EQ(d.captions[1][0].text, "");
  EXPECT_EQ(d.captions[1][1].text, "x");
  // Ties the array order to the keywords: intro1, intro2, background and closing were given 1000,
  // 2000, 3000 and 4000, so index i must hold 1000 * (i + 1). Reordering the pictures breaks this
  // loop.
  for (int i = 0; i < kvx::kIssuePictures; ++i) EXPECT_EQ(d.pictures[i], 1000 * (i + 1));
}

TEST(IssueDescription, NothingDescribedIsIssueOne) {
  for (const char* text : {"", "\n\n", "# only a comment\r\n", "   \t  \n"}) {
    const DescriptionReading r = readIssueDescription(text, files());
    EXPECT_EQ(problems(r), "") << text;
    const IssueDescription& d = r.description;
    // One set entry makes the whole expression true, so this demands that every one of the listed
    // values is absent.
    EXPECT_FALSE(d.title || d.first || d.songs[0] || d.songs[1] || d.pictures[0]);
    // With no row line at all, no Quit row is added. A row line that was given but refused is
    // different: the case "key of two characters" below still ends with an added Quit row.
    EXPECT_TRUE(d.rows.empty() && d.captions[0].empty() && d.captions[1].empty());
  }
}

// A round trip: what quoteDescriptionField writes, the reader must give back byte for byte. The
// fields cover what could break a bare word: blanks, a #, quotes, nothing at all, a tab and a
// control code. Byte 16 must read back, although byte 1 is refused in the problem cases.
TEST(IssueDescription, QuotedFieldsReadBack) {
  for (const std::string field :
       {"plain", "two words", "#hash", "\"quoted\"", "a\"b", "", "tab\there", "\x10x"}) {
    const std::string q = kvx::quoteDescriptionField(field);
    // The field is read as a title, so a new sample may have at most 17 characters, or the length
    // limit fails the test instead of the quoting.
    const DescriptionReading r = readIssueDescription("title " + q + "\n");
    EXPECT_EQ(problems(r), "") << q;
    EXPECT_EQ(r.description.title, field) << q;
  }
  EXPECT_EQ(kvx::quoteDescriptionField("plain"), "plain");
  // Quotes are doubled and the whole is wrapped: the 7 characters of say "x" become 11.
  EXPECT_EQ(kvx::quoteDescriptionField("say \"x\""), "\"say \"\"x\"\"\"");
}

// Every problem: the line it names, words of its message, and what the
// reading then holds.
TEST(IssueDescription, EveryProblemNamesItsLineAndFallsBack) {
  std::string sixteenRows;
  for (int i = 1; i <= 15; ++i) sixteenRows += "row R" + std::to_string(i) + " ! article a.txt T\n";
  sixteenRows += "row Quit Q quit\n";
  std::string fifteenArticles;
  for (int i = 1; i <= 15; ++i) fifteenArticles += "row R" + std::to_string(i) + " ! article a.txt T\n";

  // One faulty description each: line and words must match in the same problem, and holds checks
  // what the reading falls back to. The words are only a part of the message, so its remaining
  // wording may change freely.
  struct Case {
    const char* name;
    std::string text;
    int line;
    const char* words;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    bool (*holds)(const IssueDescription&);
  };
  // The length cases lie one past their limits: 18 for 17, 17 for 16, 28 for 27 and 15 for 14.
  // Columns count from 1: "title T" takes seven, so the control character is in column 8. Most row
  // cases end with a valid quit row, which keeps the added Quit row out of their row counts.
  const Case cases[] = {
      // Lines that cannot be read are left out.
      {"unknown keyword", "colour 5\ntitle T\n", 1, "unknown keyword \"colour\"",
       [](const IssueDescription& d) { return d.title == "T"; }},
      {"unclosed quote", "title \"T\ntitle U\n", 1, "is not closed",
       [](const IssueDescription& d) { return d.title == "U"; }},
      {"text after a quote", "title \"T\"x\n", 1, "must follow the closing quote",
       [](const IssueDescription& d) { return !d.title; }},
      {"control character", "\ntitle T\x01\n", 2, "control character 1 in column 8",
       [](const IssueDescription& d) { return !d.title; }},
      // Once-only entries: the first line counts; a bad one gives issue 1's value.
      {"duplicate title", "title A\ntitle B\n", 2, "was given on line 1",
       [](const IssueDescription& d) { return d.title == "A"; }},
      {"title too long", "title \"Eighteen character\"\n", 1,
       "is 18 characters, the menu's title bar shows 17", [](const IssueDescription& d) { return !d.title; }},
      {"title without text", "title\n", 1, "expected title TEXT",
       [](const IssueDescription& d) { return !d.title; }},
      // Rows with a problem are left out.
      {"too many rows", sixteenRows, 16, "the menu holds 15 rows",
       [](const IssueDescription& d) { return d.rows.size() == 15 && d.rows.back().quits; }},
      {"unknown resource", "row A ! article nope.txt T\nrow B ! article b.txt T\nrow Q Q quit\n", 1,
       "the archive holds no resource \"nope.txt\"",
       [](const IssueDescription& d) { return d.rows.size() == 2 && d.rows[0].resource == "b.txt"; }},
      {"resource name too long", "row A ! article fifteen-chars.x T\nrow Q Q quit\n", 1, "longer than 14",
       [](const IssueDescription& d) { return d.rows.size() == 1; }},
      {"label too long", "row \"Seventeen letters\" ! article a.txt T\nrow Q Q quit\n", 1,
       "is 17 characters, the menu shows 16", [](const IssueDescription& d) { return d.rows.size() == 1; }},
      {"empty label", "row \"\" ! article a.txt T\nrow Q Q quit\n", 1, "the label is empty",
       [](const IssueDescription& d) { return d.rows.size() == 1; }},
      {"window title too long", "row A ! article a.txt \"Twenty-eight characters long\"\nrow Q Q quit\n", 1,
       "is 28 characters, the article window's title bar shows 27",
       [](const IssueDescription& d) { return d.rows.size() == 1; }},
      {"key of two characters", "row A QQ quit\n", 1, "is not one character",
       [](const IssueDescription& d) { return d.rows.size() == 1 && d.rows[0].label == "Quit"; }},
      {"unknown kind", "row A ! show a.txt T\nrow Q Q quit\n", 1, "expected row LABEL KEY article",
       [](const IssueDescription& d) { return d.rows.size() == 1; }},
      {"word after the title", "row A ! article a.txt T later\nrow Q Q quit\n", 1, "[stay]",
       [](const IssueDescription& d) { return d.rows.size() == 1; }},
      // No row quits: a Quit row is added, or takes row 15's place.
      {"no quit row", "row A ! article a.txt T\n\nrow B ! article b.txt T\n# end\n", 3, "is added as row 3",
       [](const IssueDescription& d) {
         return d.rows.size() == 3 && d.rows[2].quits && d.rows[2].label == "Quit" && d.rows[2].key == 'Q';
       }},
      {"no quit row in a full menu", fifteenArticles, 15, "takes the place of row 15",
       [](const IssueDescription& d) { return d.rows.size() == 15 && d.rows[14].quits; }},
      // The first text: the first article row's instead, or issue 1's without a menu.
      {"first text missing", "first gone.txt T\nrow A ! article b.txt \"B title\"\nrow Q Q quit\n", 1,
       "no resource \"gone.txt\"; row 1's article opens first",
       [](const IssueDescription& d) {
         // Resource and window title both come from the first article row, which stands below the
         // faulty line, so this fallback can be settled only once the rows have been read.
         return d.first && d.first->resource == "b.txt" && d.first->windowTitle == "B title";
       }},
      {"first text of the wrong form", "first a.txt\nrow A ! article b.txt T\nrow Q Q quit\n", 1,
       "expected first RESOURCE WINDOW-TITLE; row 1's article opens first",
       [](const IssueDescription& d) { return d.first && d.first->resource == "b.txt"; }},
      {"first text without a menu", "first a.txt \"Twenty-eight characters long\"\n", 1,
       "issue 1's first text opens first", [](const IssueDescription& d) { return !d.first; }},
      // Songs and pictures: issue 1's.
      {"missing song", "song 2 three.mod\n", 1,
       "no song file \"three.mod\" beside the archive; issue 1's quorbeas.mod plays instead",
       [](const IssueDescription& d) { return !d.songs[1]; }},
      {"song in a folder", "song 1 ../one.mod\n", 1, "not a plain name",
       [](const IssueDescription& d) { return !d.songs[0]; }},
      {"song 3", "song 3 one.mod\n", 1, "expected song 1 FILE",
       [](const IssueDescription& d) { return !d.songs[0]; }},
      {"song 0", "song 0 one.mod\n", 1, "expected song 1 FILE or song 2 FILE",
       [](const IssueDescription& d) { return !d.songs[0] && !d.songs[1]; }},
      {"song 01", "song 01 one.mod\n", 1, "expected song 1 FILE or song 2 FILE",
       [](const IssueDescription& d) { return !d.songs[0]; }},
      {"no picture there", "picture closing 1234\n", 1,
       "no whole picture lies 1234 bytes before the end of the picture file; issue 1's offset 160290",
       [](const IssueDescription& d) { return !d.pictures[int(IssuePicture::closing)]; }},
      {"offset not a number", "picture intro1 -5\n", 1, "offset \"-5\" is no number",
       [](const IssueDescription& d) { return !d.pictures[0]; }},
      {"unknown picture", "picture logo 1000\n", 1, "expected picture intro1|intro2",
       [](const IssueDescription& d) { return !d.pictures[0]; }},
      // Captions that do not fit are left out.
      {"caption off the screen", "caption 1 300 181 \"Too wide\"\ncaption 1 0 10 ok\n", 1, "does not fit",
       [](const IssueDescription& d) { return d.captions[0].size() == 1 && d.captions[0][0].text == "ok"; }},
      {"caption below the screen", "caption 2 0 193 x\n", 1, "does not fit",
       [](const IssueDescription& d) { return d.captions[1].empty(); }},
      {"caption position", "caption 1 a 5 x\n", 1, "must be numbers",
       [](const IssueDescription& d) { return d.captions[0].empty(); }},
  };
  for (const Case& c : cases) {
    const DescriptionReading r = readIssueDescription(c.text, files());
    // Ends the whole test at the first case without a problem, so the cases after it are not run.
    ASSERT_FALSE(r.problems.empty()) << c.name;
    bool found = false;
    // Looks through all problems because one text can cause several: a refused quit row also
    // leaves the menu without one. Additional problems do not fail a case.
    for (const auto& p : r.problems)
      found = found || (p.line == c.line && p.message.find(c.words) != std::string::npos);
    EXPECT_TRUE(found) << c.name << ": wanted line " << c.line << " \"" << c.words << "\", got\n"
                       << problems(r);
    EXPECT_TRUE(c.holds(r.description)) << c.name << "\n" << problems(r);
  }
}

// Every description the docs show (a block marked "issue") reads without a
// problem.
// A field in a message: cut after 40 characters (a UTF-8 sequence is one and
// is never cut), every control character and every byte of no character as
// \xHH, so nothing a file holds can steer the terminal.
TEST(MessageText, FieldsAreCutAndEscaped) {
  // Exactly the limit: shown whole, while one more character brings the cut and the ellipsis.
  const std::string forty(40, 'a');
  // 41 characters of two bytes each, 82 bytes in all. The cut after 40 characters falls at byte
  // 80, which tells counting characters from counting bytes.
  const std::string umlauts = [] {
    std::string u;
    for (int i = 0; i < 41; ++i) u += "\xC3\xBC";
    return u;
  }();
  // The text with a zero byte is built with its length, since it would otherwise end there. The C1
  // case is split into two literals because \x9B would take the following 31 as more hex digits.
  // In the last case an escaped byte counts as one character though it prints as four: 39 letters
  // and one \x1b make 40.
  const struct {
    std::string field;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {forty, forty},
      {forty + "b", forty + "\u2026"},
      {std::string(1000000, 'x'), std::string(40, 'x') + "\u2026"},
      {umlauts, umlauts.substr(0, 80) + "\u2026"},
      {"\x1b[2Jgone", "\\x1b[2Jgone"},
      {std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"\xC2\x9B"
       "31m",
       "\\xc2\\x9b31m"},                                                   // C1 control (CSI)
      {"Caf\xE9 \x82", "Caf\\xe9 \\x82"},                                  // code page bytes
      {"\xC3", "\\xc3"},                                                   // a sequence cut short
      {"\xE2\x82\xAC \xF0\x9F\x8E\xB5", "\xE2\x82\xAC \xF0\x9F\x8E\xB5"},  // kept whole
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                                 // a surrogate is no character
      {std::string(39, 'a') + "\x1b\x1b", std::string(39, 'a') + "\\x1b\u2026"},
  };
  // The label is limited to 60 bytes so that a failure does not print the field of a million
  // characters.
  for (const auto& c : cases) EXPECT_EQ(kvx::messageField(c.field), c.shown) << c.field.substr(0, 60);
  EXPECT_EQ(kvx::messageQuoted("row\tX"), "\"row\\x09X\"");
  EXPECT_EQ(kvx::messageField("abcdef", 3), "abc\u2026");
  // Code page 437: every byte one character, the codes below 32 escaped.
  EXPECT_EQ(kvx::messageField("\x10\x9a"
                              "ber\x7f\x1b",
                              40, kvx::FieldText::codePage),
            "\\x10\x9a"
            "ber\x7f\\x1b");
  // Code page 437 has no ellipsis character, so a cut there is marked with three dots.
  EXPECT_EQ(kvx::messageField(std::string(50, '\xdb'), 40, kvx::FieldText::codePage),
            std::string(40, '\xdb') + "...");
}

TEST(MessageText, TheBudgetShowsTheFirstProblemsAndCountsTheRest) {
  kvx::MessageBudget none;
  EXPECT_EQ(none.summary(), "");
  kvx::MessageBudget b;
  int shown = 0;
  // take() answers whether this problem may still be shown, and adding the answers counts them.
  // One call past the limit must leave the sum at the limit.
  for (int i = 0; i < kvx::kMessagesShownMax + 1; ++i) shown += b.take();
  EXPECT_EQ(shown, kvx::kMessagesShownMax);
  EXPECT_EQ(b.summary(), "1 more problem not shown");
  // One problem was already left out above, so 199979 more make 199980. The refused calls must go
  // on counting for the summary to be right.
  for (int i = 0; i < 199979; ++i) b.take();
  EXPECT_EQ(b.leftOut(), 199980);
  EXPECT_EQ(b.summary(), "199980 more problems not shown");
}

TEST(IssueDescription, EveryExampleInTheDocsReads) {
  const std::vector<kvxtest::DocBlock> examples = kvxtest::docBlocks(KVX_SOURCE_DIR "/docs", "issue");
  for (const kvxtest::DocBlock& e : examples) {
    // Read without IssueFiles: the test provides no archive or songs for the names in the
    // examples.
    const DescriptionReading r = readIssueDescription(e.text);
    EXPECT_EQ(problems(r), "") << e.doc << "\n" << e.text;
    // Each example has to describe a menu; a block marked "issue" that shows only a title or a
    // song would fail here.
    EXPECT_FALSE(r.description.rows.empty()) << e.doc;
  }
  // Without this the test would pass with nothing read if the folder or the block mark changed.
  EXPECT_GT(examples.size(), 0u);
}
