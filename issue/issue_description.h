// The issue description: the resource "issue.txt" in an issue's archive,
// which tells the magazine its menu, its articles' titles, its first text,
// its songs, the speaker-mode captions and where its pictures lie. An issue
// without one is issue 1, whose tables the magazine keeps in code.
//
// The text is in the PC code page, one entry a line, CR LF or LF at the
// ends. Blank lines and lines whose first non-blank character is '#' are
// skipped. A line is a keyword and fields separated by blanks (spaces or
// tabs); a field holding blanks, or starting with '#' or '"', is written in
// double quotes, with "" inside standing for one quote; an unquoted field
// starting with '#' begins a comment to the end of the line.
//
//   title TEXT
//   row LABEL KEY article RESOURCE WINDOW-TITLE [stay]
//   row LABEL KEY quit
//   first RESOURCE WINDOW-TITLE
//   song N FILE                (N from 1 to kIssueSongs)
//   caption 1|2 X Y TEXT
//   picture intro1|intro2|background|closing OFFSET
//
// The reader never fails: every line it cannot use is reported with its
// number and left out, and what is left out falls back as docs/
// making-an-issue.md ("The description") tells; the result holds only what
// can be used as it stands. This library (issue/) uses nothing but the C++
// library, so the magazine and the issue tools both link it; it is the one
// home of what they share about an issue: the description, the pictures'
// and songs' tables, the text windows (below) and issue 1 (issue_one.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// The name of the description resource in the archive. Stored issues hold
// it under this name, so it stays; the maker's manifest (kvx-issue's
// source, tools/) is another format that happens to share the file name.
inline constexpr const char* kIssueDescriptionName = "issue.txt";

// What fits the magazine's screen, in 8 x 8 characters.
inline constexpr int kMenuRowsMax = 15;      // rows 10 pixels apart in the 160-pixel panel
inline constexpr int kMenuLabelMax = 16;     // after the marker column, in the 145-pixel panel
inline constexpr int kMenuTitleMax = 17;     // the menu's title bar
inline constexpr int kArticleTitleMax = 27;  // the article window's title bar
inline constexpr int kResourceNameMax = 14;  // a name in the archive
inline constexpr int kCaptionColumns = 320;  // a caption stays on the visible screen
inline constexpr int kCaptionLastY = 200 - 8;

// A text window of the magazine: its corners, as zelScroller takes them.
struct TextWindow {
  unsigned x1, y1, x2, y2;
};
// The article window; every text but the demonstration's help is shown in it.
inline constexpr TextWindow kArticleWindow = {50, 50, 270, 161};
// The demonstration panel's help texts, each in a window of its own.
struct HelpText {
  const char* resource;
  TextWindow window;
};
inline constexpr HelpText kButtonHelp = {"button.txt", {10, 10, 110, 100}};
inline constexpr HelpText kLabelHelp = {"label.txt", {20, 20, 120, 110}};
inline constexpr const HelpText* kHelpTexts[] = {&kButtonHelp, &kLabelHelp};
// The window the magazine shows the text resource `name` in.
const TextWindow& textWindowOf(std::string_view name);

// One menu row, in the order of the description.
struct DescribedRow {
  int line = 0;
  std::string label;   // without its first character (the marker column)
  char key = '!';      // the label's command character; '!' for none
  bool quits = false;  // the row that ends the magazine
  // An article row: the text to show, its window's title, and whether the
  // keyboard stays in its mode (no switch to reading mode).
  std::string resource;
  std::string windowTitle;
  bool stays = false;
};

struct DescribedText {
  int line = 0;
  std::string resource;
  std::string windowTitle;
};

struct DescribedCaption {
  int line = 0;
  int x = 0;
  int y = 0;
  std::string text;
};

// The full-screen pictures, by their names in the description and the
// manifest. A new picture is a row here and its place in issue_one.h.
enum class IssuePicture { intro1, intro2, background, closing };
inline constexpr int kIssuePictures = 4;
inline constexpr const char* kIssuePictureNames[kIssuePictures] = {"intro1", "intro2", "background",
                                                                   "closing"};

// The songs, numbered from 1 (the description's "song N", the key that
// switches to it); issue_one.h names issue 1's files.
inline constexpr int kIssueSongs = 2;

// The choices as a message shows them: "intro1|intro2|background|closing"
// and "1|2".
std::string issuePictureChoices();
std::string issueSongChoices();

// The intro pictures that carry speaker mode's captions ("caption 1|2").
inline constexpr int kIntroPictures = 2;

// What the description gives; an entry left empty is issue 1's.
struct IssueDescription {
  std::optional<std::string> title;
  // Empty: issue 1's menu. Otherwise 1 to kMenuRowsMax rows, one of which
  // quits.
  std::vector<DescribedRow> rows;
  std::optional<DescribedText> first;
  std::optional<std::string> songs[kIssueSongs];  // song N at N - 1
  // Empty: issue 1's captions for that intro picture.
  std::vector<DescribedCaption> captions[kIntroPictures];
  std::optional<int32_t> pictures[kIssuePictures];  // indexed by IssuePicture
};

struct DescriptionProblem {
  int line = 0;  // 1-based
  std::string message;
};

// What the reader can look at besides the text. A test left empty is not
// made.
struct IssueFiles {
  // A resource of the archive, by its lower-case name.
  std::function<bool(const std::string&)> hasResource;
  // A file beside the archive (the songs).
  std::function<bool(const std::string&)> hasFile;
  // A whole picture at this offset of the picture file.
  std::function<bool(int32_t)> holdsPicture;
};

struct DescriptionReading {
  IssueDescription description;
  std::vector<DescriptionProblem> problems;  // in the order of the lines, a missing Quit row last
};

DescriptionReading readIssueDescription(std::string_view text, const IssueFiles& files = {});

// The fields of one line as the reader splits them (none for a blank or
// comment line), or false with the reason; for tools that read lines of the
// same form.
bool splitDescriptionLine(std::string_view line, std::vector<std::string>& fields, std::string& error);

// The field as a description writes it: bare when it can be, else quoted.
std::string quoteDescriptionField(std::string_view field);

}  // namespace kvx
