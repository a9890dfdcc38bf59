// KVX Magazine: the global objects, start-up, the main loop with its key and
// command tables, the intro and outro, and the demonstration panel.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "blaster.h"
#include "conio.h"
#include "cp437.h"
#include "crt_rand.h"
#include "dosfile.h"
#include "gadgets.h"
#include "issue_description.h"
#include "issue_one.h"
#include "message_text.h"
#include "modkit.h"
#include "modplay.h"
#include "program.h"
#include "showpcx.h"
#include "xkit.h"
#include "zellib.h"
#include "zelmouse.h"
#include "zelpanel.h"
#include "zelscrol.h"

namespace {

// Resource names are folded in place by the archive, so each use gets a
// writable copy.
struct ResourceName {
  // A name is cut at 79 characters plus the closing zero, so a longer one would be looked up
  // shortened.
  explicit ResourceName(const char* name) { std::snprintf(text, sizeof text, "%s", name); }
  char text[80];
};

// The temporary copy lives until the end of the full expression, so its buffer is still there
// while loadToMem works on it.
char* loadResource(zelLib& lib, const char* name) { return lib.loadToMem(ResourceName(name).text); }

constexpr const char* kPictureFile = "kvx-mag.dat";

}  // namespace

// ---- Global objects, constructed in this order and destroyed in reverse ----
zelLib MYZELLIB("kvx-mag");
zelScroller BUTTONSCROLLER(kvx::kButtonHelp.window.x1, kvx::kButtonHelp.window.y1, kvx::kButtonHelp.window.x2,
                           kvx::kButtonHelp.window.y2, loadResource(MYZELLIB, kvx::kButtonHelp.resource), 0);
zelScroller LABELSCROLLER(kvx::kLabelHelp.window.x1, kvx::kLabelHelp.window.y1, kvx::kLabelHelp.window.x2,
                          kvx::kLabelHelp.window.y2, loadResource(MYZELLIB, kvx::kLabelHelp.resource), 0);
zelScroller MYZELSCROLLER(kvx::kArticleWindow.x1, kvx::kArticleWindow.y1, kvx::kArticleWindow.x2,
                          kvx::kArticleWindow.y2, loadResource(MYZELLIB, "sla.txt"), 0);
zelPanel NEWZELPANEL(0, 0, 100, 100);
zelPanel MAINMENU(0, 0, 145, 160);

uint8_t* SND = nullptr;   // "kvx-mag2.voc", with the first picture
uint8_t* SND2 = nullptr;  // "kvx-mag1.voc", with the second picture
uint16_t VOICE_STAT = 0;

namespace {

namespace issueOne = kvx::issueOne;

constexpr int16_t kQuit = 16;
constexpr int16_t kShowLabelHelp = 15;
constexpr int16_t kShowButtonHelp = 18;
// A described issue's article rows: row N gives command kDescribedArticle + N,
// clear of issue 1's numbers and the demonstration panel's.
constexpr int16_t kDescribedArticle = 100;

// ---- The issue shown: issue 1's tables, or what its description gives --------
struct Issue {
  struct Row {
    std::string text;
    char commandChar;
    int16_t returnValue;
  };
  struct Shown {
    int16_t command;
    std::string title;
    std::string resource;
    bool setsReadingMode;
  };
  struct Line {
    int16_t x, y;
    std::string text;
  };
  std::string title = issueOne::kTitle;
  std::vector<Row> menu;
  std::vector<Shown> articles;
  std::string firstResource = issueOne::kArticles[0].resource;
  std::string firstTitle = issueOne::kArticles[0].title;
  std::string songs[kvx::kIssueSongs];  // song N at N - 1
  std::vector<Line> captions[kvx::kIntroPictures];
  // Distances back from the end of the picture file, as SHOWPCX takes them; readPicture refuses 0,
  // so each entry needs a real value before use.
  int32_t pictures[kvx::kIssuePictures] = {};

  Issue() {
    for (const issueOne::MenuRow& r : issueOne::kMenu) menu.push_back({r.text, r.commandChar, r.returnValue});
    for (const issueOne::Article& a : issueOne::kArticles)
      articles.push_back({a.command, a.title, a.resource, a.setsReadingMode});
    for (const issueOne::Caption& c : issueOne::kFirstCaptions) captions[0].push_back({c.x, c.y, c.text});
    for (const issueOne::Caption& c : issueOne::kSecondCaptions) captions[1].push_back({c.x, c.y, c.text});
    for (int i = 0; i < kvx::kIssueSongs; ++i) songs[i] = issueOne::kSongs[i];
    for (int i = 0; i < kvx::kIssuePictures; ++i) pictures[i] = issueOne::kPictures[i];
  }

  int32_t picture(kvx::IssuePicture p) const { return pictures[static_cast<int>(p)]; }
  int rows() const { return static_cast<int>(menu.size()); }

  // Null means the command is no article, as with 0, kQuit and the two help commands. The pointer
  // leads into the vector, so it must not be kept across take().
  const Shown* findArticle(int16_t command) const {
    for (const Shown& a : articles)
      if (a.command == command) return &a;
    return nullptr;
  }

  // What the description gives takes the place of issue 1's entry.
  void take(const kvx::IssueDescription& d) {
    if (d.title) title = *d.title;
    if (!d.rows.empty()) {
      menu.clear();
      articles.clear();
      for (const kvx::DescribedRow& r : d.rows) {
        const auto n = static_cast<int16_t>(menu.size() + 1);
        const int16_t command = r.quits ? kQuit : static_cast<int16_t>(kDescribedArticle + n);
        menu.push_back({(n == 1 ? "\x10" : " ") + r.label, r.key, command});
        if (!r.quits) articles.push_back({command, r.windowTitle, r.resource, !r.stays});
      }
    }
    if (d.first) {
      firstResource = d.first->resource;
      firstTitle = d.first->windowTitle;
    }
    for (int i = 0; i < kvx::kIssueSongs; ++i)
      if (d.songs[i]) songs[i] = *d.songs[i];
    for (int i = 0; i < kvx::kIntroPictures; ++i) {
      if (d.captions[i].empty()) continue;
      captions[i].clear();
      for (const kvx::DescribedCaption& c : d.captions[i])
        captions[i].push_back({static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), c.text});
    }
    for (int i = 0; i < kvx::kIssuePictures; ++i)
      if (d.pictures[i]) pictures[i] = *d.pictures[i];
  }
};

// Built before the program starts, so issue 1 costs the free-memory figure
// nothing; labels point into its texts for the whole run.
Issue ISSUE;

// ---- The main function's state ----------------------------------------------
struct State {
  int16_t command = 0;
  int16_t where = 2;  // 1 menu mode, 2 reading mode
  int16_t whereitis = 1;
  int16_t song = 1;
  int16_t vvol = 250;
  int16_t dev = kModDeviceCard;
  int16_t kkey = 0;
  bool speakerMode = false;
  bool freeMemory = false;
  int16_t markerRow = 1;   // the row the marker is drawn at
  int16_t articleRow = 0;  // the menu row of the article shown, 0 for the first text
};

// ---- Where the reader is, for a restart ----------------------------------------
// kvx-issue run --watch restarts the magazine on each new build. With
// KVX_MAG_RESUME naming a file, the magazine keeps there where the reader
// is (the article's row, the marker, the mode), and a magazine started when
// the file holds a place opens there, past the intro, so that a maker sees
// the changed issue where they were reading.
struct Place {
  int article = 0, marker = 1, whereitis = 1, where = 2;
  int top = 2;     // the window on top: 1 the menu, 2 the article's
  int active = 1;  // whether that window is active (a press outside made neither)
  bool operator==(const Place&) const = default;
};

const char* resumeFile() {
  const char* f = kvx::dosGetenv("KVX_MAG_RESUME");
  return f && *f ? f : nullptr;
}

// The place kept, when the file holds one. What the issue's menu no
// longer has (a row removed since) goes back to where the magazine starts.
bool readPlace(Place& p) {
  const char* file = resumeFile();
  std::FILE* f = file ? std::fopen(file, "rb") : nullptr;
  if (!f) return false;
  const bool read = std::fscanf(f, "article %d marker %d at %d mode %d top %d active %d", &p.article,
                                &p.marker, &p.whereitis, &p.where, &p.top, &p.active) == 6;
  std::fclose(f);
  if (!read) return false;
  const Place start;
  const auto onMenu = [](int row) { return row >= 1 && row <= ISSUE.rows(); };
  if (p.article != 0 &&
      (!onMenu(p.article) || !ISSUE.findArticle(ISSUE.menu[static_cast<size_t>(p.article - 1)].returnValue)))
    p.article = start.article;
  if (!onMenu(p.marker)) p.marker = start.marker;
  if (!onMenu(p.whereitis)) p.whereitis = start.whereitis;
  if (p.where != 1 && p.where != 2) p.where = start.where;
  if (p.top != 1 && p.top != 2) p.top = start.top;
  if (p.active != 0 && p.active != 1) p.active = start.active;
  return true;
}

void keepPlace(const State& s) {
  static Place kept{-1};
  const Place now{s.articleRow,
                  s.markerRow,
                  s.whereitis,
                  s.where,
                  zelWindow::TOPWINDOW == &MAINMENU ? 1 : 2,
                  zelWindow::ACTIVEWINDOW && zelWindow::ACTIVEWINDOW == zelWindow::TOPWINDOW ? 1 : 0};
  const char* file = resumeFile();
  if (!file || now == kept) return;
  kept = now;
  if (std::FILE* f = std::fopen(file, "wb")) {
    std::fprintf(f, "article %d marker %d at %d mode %d top %d active %d\n", now.article, now.marker,
                 now.whereitis, now.where, now.top, now.active);
    std::fclose(f);
  }
}

// The picture goes into columns 1..320 while the start address is 321, so it is drawn beside the
// part on display; going back to 0 brings it into view finished.
void showPicture(int32_t offset) {
  X_SET_START_ADDR(321, 0);
  SHOWPCX(kPictureFile, 1, offset);
  X_SET_START_ADDR(0, 0);
}

// ---- Intro ------------------------------------------------------------------
// The program cannot go on: one line for the reader, then status 1.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "kvx-mag: %s\n", why.c_str());
  kvx::hostExit(1);
}

void loadDriver() {
  if (const uint16_t loaded = LOAD_DRV(); loaded != 0) fail(DRV_FAILURE(loaded));
  if (const uint16_t started = INIT_DRV(); started != 0) {
    UNINSTALL_DRV();
    fail(DRV_FAILURE(0, started));
  }
}

void DOINTRO() {
  loadDriver();
  char first[] = "kvx-mag1.voc";
  char second[] = "kvx-mag2.voc";
  LOAD_SND(MYZELLIB, first, SND2);
  LOAD_SND(MYZELLIB, second, SND);
  SET_STATUS(&VOICE_STAT);
  X_SET_MODE(0, 650);
  showPicture(ISSUE.picture(kvx::IssuePicture::intro1));
  if (SND) PLAY_SND(SND);
  getch();
  showPicture(ISSUE.picture(kvx::IssuePicture::intro2));
  if (SND2) PLAY_SND(SND2);
  getch();
}

void captions(int picture) {
  for (const Issue::Line& c : ISSUE.captions[picture])
    X_BGPRINTF(c.x, c.y, VISIBLEPAGEOFFS, 15, 0, c.text.c_str());
}

// Speaker mode's intro loads no sound driver, which is why outro skips UNINSTALL_DRV in that mode.
// X_TEXT_INIT comes first here because this intro prints captions and DOINTRO does not.
void DOINTROB() {
  X_SET_MODE(0, 650);
  X_TEXT_INIT();
  X_SET_START_ADDR(321, 0);
  SHOWPCX(kPictureFile, 1, ISSUE.picture(kvx::IssuePicture::intro1));
  // Clears the strip from row 180 down while it is out of view, giving captions such as those at
  // rows 181 and 191 a plain background.
  X_RECT_FILL(0, 180, 320, 200, VISIBLEPAGEOFFS, 0);
  X_SET_START_ADDR(0, 0);
  X_RECT_FILL(320, 180, 645, 200, VISIBLEPAGEOFFS, 0);
  captions(0);
  getch();
  X_SET_START_ADDR(321, 0);
  SHOWPCX(kPictureFile, 1, ISSUE.picture(kvx::IssuePicture::intro2));
  X_RECT_FILL(0, 180, 320, 200, VISIBLEPAGEOFFS, 0);
  X_SET_START_ADDR(0, 0);
  captions(1);
  getch();
}

// ---- Start-up ---------------------------------------------------------------

// The issue's description, when its archive holds one: each problem is one
// line on stderr, and what it leaves out is issue 1's (or missing).
void readDescription() {
  char* text = nullptr;
  const int32_t size = MYZELLIB.loadSizeToMem(text, ResourceName(kvx::kIssueDescriptionName).text);
  if (!text) return;
  kvx::IssueFiles files;
  files.hasResource = [](const std::string& resource) {
    return MYZELLIB.fileSize(ResourceName(resource.c_str()).text) > 0;
  };
  files.hasFile = [](const std::string& file) { return kvx::dosUnreadable(file.c_str()).empty(); };
  files.holdsPicture = [](int32_t offset) { return PCXWHOLE(kPictureFile, offset); };
  const kvx::DescriptionReading reading =
      kvx::readIssueDescription(std::string_view(text, static_cast<size_t>(size)), files);
  delete[] text;
  // The messages quote the description's code page; the terminal reads UTF-8.
  kvx::MessageBudget budget;
  for (const kvx::DescriptionProblem& p : reading.problems)
    if (budget.take())
      std::fprintf(stderr, "kvx-mag: %s line %d: %s\n", kvx::kIssueDescriptionName, p.line,
                   kvx::cp437ToUtf8(p.message).c_str());
  if (budget.leftOut())
    std::fprintf(stderr, "kvx-mag: %s: %s\n", kvx::kIssueDescriptionName, budget.summary().c_str());
  ISSUE.take(reading.description);
  for (int n = 1; n <= kvx::kIssueSongs; ++n) kvx::setSong(n, ISSUE.songs[n - 1].c_str());
}

// The files the magazine runs without, looked at before it starts: one
// warning line each for a file that is missing or damaged. The run goes on
// as it would have.
void warn(const char* what, const char* file, const std::string& problem, const char* consequence) {
  const std::string folder = kvx::dosShownPath(".");
  std::fprintf(stderr, "kvx-mag: warning: %s %s in %s %s: %s\n", what, file, folder.c_str(), problem.c_str(),
               consequence);
}

void warnAboutMissingFiles() {
  constexpr const char* kArchive = "kvx-mag.zar";
  std::string problem = kvx::dosUnreadable(kArchive);
  if (problem.empty() && MYZELLIB.isDamaged()) problem = "is damaged";
  if (!problem.empty())
    warn("the archive", kArchive, problem, "articles, speech and the panel's pictures may be missing");

  problem = kvx::dosUnreadable(kPictureFile);
  if (problem.empty()) {
    int broken = 0;
    for (int32_t offset : ISSUE.pictures) broken += !PCXWHOLE(kPictureFile, offset);
    const std::string pictures = std::to_string(kvx::kIssuePictures) + " pictures";
    if (broken == kvx::kIssuePictures)
      problem = "is damaged (none of its " + pictures + " can be read)";
    else if (broken)
      problem = "is damaged (" + std::to_string(broken) + " of its " + pictures + " cannot be read)";
  }
  if (!problem.empty()) warn("the picture file", kPictureFile, problem, "pictures stay black or incomplete");

  constexpr const char* kSilent[] = {"the first song is silent", "the second song (key 2) is silent"};
  static_assert(std::size(kSilent) == kvx::kIssueSongs, "what each song's silence means");
  for (int i = 0; i < kvx::kIssueSongs; ++i) {
    const char* file = ISSUE.songs[i].c_str();
    problem = kvx::dosUnreadable(file);
    if (problem.empty()) {
      const uint16_t status = kvx::modCheckFile(file);
      if (status == kModNotModule)
        problem = "is not a four-channel MOD song";
      else if (status == kModNoMemory)
        problem = "cannot be loaded (no memory)";
      else if (status != kModPlaying)
        problem = "is damaged";
    }
    if (!problem.empty()) warn("the song", file, problem, kSilent[i]);
  }
}

void buildMainMenu() {
  ZELCOPYTITLE(MAINMENU.title, ISSUE.title.c_str());
  // Clears just these two bits. The menu has to stay where it is, since redrawMarker paints at
  // fixed screen positions.
  MAINMENU.myFlags =
      static_cast<uint16_t>(MAINMENU.myFlags & ~(zelWindow::isDraggable | zelWindow::isCloseable));
  // One chain, built from the last row up; the list then runs from row 1 on.
  gadgetNode* next = nullptr;
  // Each new node is put in front of the previous one, so counting down leaves row 1 at the head
  // of the chain.
  for (int row = ISSUE.rows(); row >= 1; --row) {
    const Issue::Row& r = ISSUE.menu[static_cast<size_t>(row - 1)];
    // Row N sits at height 10 * N, the same formula redrawMarker uses; change both together.
    auto* l = new label(2, static_cast<int16_t>(10 * row), r.commandChar, r.returnValue, r.text.c_str(), 15,
                        0, gadget::normal);
    next = new gadgetNode(l, next);
  }
  MAINMENU.add(next);
}

void buildDemoPanel() {
  ZELCOPYTITLE(NEWZELPANEL.title, "Demo zelPanel!");
  NEWZELPANEL.x = 170;
  NEWZELPANEL.y = 50;
  // Built from the last gadget up, each node leading to the one made before.
  gadgetNode* n = nullptr;
  n = new gadgetNode(new label(35, 85, '2', kShowLabelHelp, "Press Me!", 1, 47, gadget::normal), n);
  n = new gadgetNode(
      new button(2, 80, '1', kShowButtonHelp, "button", icon::normal, &MYZELLIB, gadget::normal), n);
  n = new gadgetNode(new slider(2, 37, 50, 15, 0, 100, 36, 10, 47), n);
  n = new gadgetNode(new slider(2, 26, 50, 10, 0, 100, 0, 10, 25), n);
  n = new gadgetNode(new pSwitch(2, 60, '!', "grumjug", icon::normal, &MYZELLIB, gadget::touchPad), n);
  struct SwitchRow {
    int16_t x;
    const char* image;
  };
  static constexpr SwitchRow kSwitches[6] = {{2, "light"},  {18, "light"}, {34, "light"},
                                             {49, "toggl"}, {65, "toggl"}, {81, "toggl"}};
  // Counts down for the same reason as the menu: the switch at index 0 ends up first in the chain.
  for (int i = 5; i >= 0; --i)
    n = new gadgetNode(
        new pSwitch(kSwitches[i].x, 10, '!', kSwitches[i].image, icon::normal, &MYZELLIB, gadget::normal), n);
  NEWZELPANEL.add(n);
}

void showArticle(State& s, const Issue::Shown& a) {
  for (int row = 1; row <= ISSUE.rows(); ++row)
    if (ISSUE.menu[static_cast<size_t>(row - 1)].returnValue == a.command)
      s.articleRow = static_cast<int16_t>(row);
  MYZELSCROLLER.newText(loadResource(MYZELLIB, a.resource.c_str()));
  ZELCOPYTITLE(MYZELSCROLLER.title, a.title.c_str());
  MYZELSCROLLER.shuffleToTop();
  if (a.setsReadingMode) s.where = 2;
}

void redrawMarker(State& s) {
  s.markerRow = s.whereitis;
  X_RECT_FILL(2, 10, 9, 10 * ISSUE.rows() + CHARHEIGHT, VISIBLEPAGEOFFS, 0);
  X_BGPRINTF(2, 10 * s.whereitis, VISIBLEPAGEOFFS, 15, 0, "\x10");
}

void setVolume(int16_t v) { MODVOLUME(v, v, v, v); }

// The key table: the first row whose key and condition match acts; a key
// that no row takes is pushed back for the next event step.
struct KeyRow {
  int16_t key;
  int16_t otherKey;  // a second key of the same row, or -1
  // A failed condition lets the search go on, so pressing 1 while song 1 plays is pushed back and
  // does not restart the song.
  bool (*applies)(const State&);
  void (*act)(State&);
};

const KeyRow kKeys[] = {
    {kvx::codeEsc, -1, [](const State& s) { return s.where == 2; },
     [](State& s) {
       s.where = 1;
       MAINMENU.shuffleToTop();
     }},
    {kvx::scanUp, -1, [](const State& s) { return s.where == 1; },
     [](State& s) {
       if (s.whereitis > 1) --s.whereitis;
       redrawMarker(s);
     }},
    {kvx::scanDown, -1, [](const State& s) { return s.where == 1; },
     [](State& s) {
       if (s.whereitis < ISSUE.rows()) ++s.whereitis;
       redrawMarker(s);
     }},
    {kvx::codeEnter, -1, [](const State& s) { return s.where == 1; },
     [](State& s) {
       s.where = 2;
       s.command = ISSUE.menu[static_cast<size_t>(s.whereitis - 1)].returnValue;
       s.whereitis = 1;
     }},
    {'-', -1, [](const State& s) { return s.vvol > 5; },
     [](State& s) {
       s.vvol = static_cast<int16_t>(s.vvol - 10);
       setVolume(s.vvol);
     }},
    {'+', '=', [](const State& s) { return s.vvol < 250; },
     [](State& s) {
       s.vvol = static_cast<int16_t>(s.vvol + 10);
       setVolume(s.vvol);
     }},
};

// Key '1' to the last song's digit switches to that song while another plays.
bool switchSong(State& s) {
  const int n = s.kkey - '0';
  if (n < 1 || n > kvx::kIssueSongs || n == s.song) return false;
  s.song = static_cast<int16_t>(n);
  STOPIT();
  kvx::playSong(n, s.vvol, s.dev);
  return true;
}

void handleKey(State& s) {
  s.kkey = static_cast<int16_t>(getch());
  if (s.where == 2 && s.kkey == 0) s.kkey = static_cast<int16_t>(getch());
  for (const KeyRow& row : kKeys) {
    if ((row.key == s.kkey || row.otherKey == s.kkey) && row.applies(s)) {
      row.act(s);
      return;
    }
  }
  if (!switchSong(s)) ungetch(s.kkey);
}

void carryOut(State& s) {
  if (const Issue::Shown* a = ISSUE.findArticle(s.command)) {
    showArticle(s, *a);
  } else if (s.command == kShowLabelHelp) {
    LABELSCROLLER.shuffleToTop();
  } else if (s.command == kShowButtonHelp) {
    BUTTONSCROLLER.shuffleToTop();
  }
}

void outro(const State& s) {
  X_SET_MODE(0, 650);
  showPicture(ISSUE.picture(kvx::IssuePicture::closing));
  DOSTARS();
  // DOSTARS returns with the key still waiting; this takes it. The music is stopped only
  // afterwards, so it can play through the starfield.
  getch();
  STOPIT();
  if (!s.speakerMode) UNINSTALL_DRV();
  X_TEXT_MODE();
}

// The files of an issue, the archive first: a folder that holds any of them
// is the issue's, so a damaged or incomplete issue is still read (and
// reported) there.
constexpr const char* kIssueFiles[] = {"kvx-mag.zar", kPictureFile, issueOne::kSongs[0], issueOne::kSongs[1],
                                       "CT-VOICE.DRV"};

}  // namespace

// How the magazine starts: its argument's first character, p or +, and its
// issue in the current folder, issue/ beside the program or the installed one.
constinit const kvx::ProgramStart kvx::kProgram{
    .title = "KVX Magazine",
    .called = "the magazine",
    .about = "Reads KVX Magazine",
    .args = "[p | +]",
    .argsHelp = "p for speaker mode, + for the free memory",
    .maxArgs = -1,
    .issueFiles = kIssueFiles,
    .issueFolder = "issue",
    .readsTypedText = false,  // its keys are commands; it has no input line
};

int kvx::kvxMain(int argc, char** argv) {
  State s;
  const char first = argc > 1 && argv[1] ? argv[1][0] : 0;
  s.speakerMode = first == 'p';
  s.freeMemory = first == '+';
  readDescription();
  warnAboutMissingFiles();

  Place resumed;
  const bool resuming = readPlace(resumed);
  if (resuming && !s.speakerMode)
    loadDriver();
  else if (!resuming && s.speakerMode)
    DOINTROB();
  else if (!resuming)
    DOINTRO();

  X_SET_MODE(0, 645);
  X_TEXT_INIT();
  buildMainMenu();
  buildDemoPanel();
  showPicture(ISSUE.picture(kvx::IssuePicture::background));
  MAINMENU.open();
  MOUSE.init();

  MYZELSCROLLER.newText(loadResource(MYZELLIB, ISSUE.firstResource.c_str()));
  ZELCOPYTITLE(MYZELSCROLLER.title, ISSUE.firstTitle.c_str());
  MYZELSCROLLER.titleBarColor = static_cast<uint8_t>(kvx::crtRandBelow(256));
  MYZELSCROLLER.textColor = static_cast<uint8_t>(kvx::crtRandBelow(256));
  MYZELSCROLLER.boxColor = static_cast<uint8_t>(kvx::crtRandBelow(256));
  MYZELSCROLLER.myFlags = zelWindow::isDraggable | zelWindow::isTemporary;
  MYZELSCROLLER.open();

  if (!s.speakerMode) {
    STOP_SND();
    UNLOAD_SND(SND);
    UNLOAD_SND(SND2);
    SND = SND2 = nullptr;
  } else {
    s.dev = kModDeviceSpeaker;
  }
  kvx::playSong(s.song, s.vvol, s.dev);

  if (resuming) {
    if (resumed.article)
      showArticle(s, *ISSUE.findArticle(ISSUE.menu[static_cast<size_t>(resumed.article - 1)].returnValue));
    s.where = static_cast<int16_t>(resumed.where);
    if (resumed.top == 1) MAINMENU.shuffleToTop();
    if (!resumed.active) {
      zelWindow::ACTIVEWINDOW = nullptr;
      zelWindow::TOPWINDOW->showDeActivated();
    }
    s.whereitis = static_cast<int16_t>(resumed.marker);
    redrawMarker(s);
    s.whereitis = static_cast<int16_t>(resumed.whereitis);
  }

  s.command = 0;
  while (s.command != kQuit) {
    keepPlace(s);
    if (s.freeMemory)
      X_BGPRINTF(2, 180, VISIBLEPAGEOFFS, 15, 0, "Free Mem: %ld  ", static_cast<long>(kvx::dosFreeMemory()));
    s.command = static_cast<int16_t>(zelWindow::advance());
    if (kbhit()) handleKey(s);
    carryOut(s);
  }

  MOUSE.remove();
  outro(s);
  return 0;
}
