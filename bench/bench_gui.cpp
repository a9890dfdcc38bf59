// The GUI library's and the picture viewer's hot paths beside their peers:
// pane save and restore of the article window against memcpy of the same
// bytes, re-stacking three windows, one screenful of a 200 KB article at its
// start and at its end, SHOWPCX against SDL_image's PCX decoder on the same
// file, the present path (visible window to ARGB, then to a texture), and
// the hold-to-scroll rate on the machine's clock.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "conio.h"
#include "dosfile.h"
#include "host_window.h"
#include "kvxtest.h"
#include "present.h"
#include "showpcx.h"
#include "xkit.h"
#include "zelscrol.h"

namespace {

void setUp() {
  kvxtest::freshKit(640);
  zelWindow::TOPWINDOW = zelWindow::BOTTOMWINDOW = zelWindow::ACTIVEWINDOW = zelWindow::KILLPOINTER = nullptr;
}

// Something other than one colour under the windows.
void backdrop() {
  for (int y = 0; y < 200; ++y) X_LINE(0, y, 319, y, static_cast<uint8_t>(y), 0);
}

// ---- Pane of the article window (220 x 111): save and restore ---------------
constexpr int kPaneBytes = 4 * 55 * 111;

void BM_PaneSave(benchmark::State& state) {
  setUp();
  backdrop();
  zelWindowPane pane(50, 50, 270, 161);
  for (auto _ : state) {
    pane.save(50, 50, 0);
    benchmark::DoNotOptimize(pane.myGraphicData);
  }
  state.SetBytesProcessed(state.iterations() * kPaneBytes);
}
BENCHMARK(BM_PaneSave);

void BM_PaneRestore(benchmark::State& state) {
  setUp();
  backdrop();
  zelWindowPane pane(50, 50, 270, 161);
  pane.save(50, 50, 0);
  for (auto _ : state) {
    pane.restore(0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPaneBytes);
}
BENCHMARK(BM_PaneRestore);

void BM_MemcpyPane(benchmark::State& state) {
  std::vector<uint8_t> a(kPaneBytes, 1), b(kPaneBytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPaneBytes);
}
BENCHMARK(BM_MemcpyPane);

// ---- shuffleToTop of three windows: the bottom one comes to the top ---------
void BM_ShuffleToTopOfThree(benchmark::State& state) {
  setUp();
  backdrop();
  X_TEXT_INIT();
  zelWindow a(0, 0, 145, 160), b(50, 50, 270, 161), c(170, 50, 270, 150);
  a.setTitle("KVX Magazine");
  b.setTitle("Instructions  [Quorbeast]");
  c.setTitle("Demo zelPanel!");
  a.open();
  b.open();
  c.open();
  for (auto _ : state) {
    zelWindow::BOTTOMWINDOW->shuffleToTop();
    benchmark::ClobberMemory();
  }
  // Restacking costs three restores and three saves-and-draws.
  state.SetBytesProcessed(state.iterations() * 2 * (4 * 37 * 160 + 4 * 55 * 111 + 4 * 25 * 100));
  c.close();
  b.close();
  a.close();
}
BENCHMARK(BM_ShuffleToTopOfThree);

void BM_MemcpyThreePanesTwice(benchmark::State& state) {
  const size_t bytes = 2 * (4 * 37 * 160 + 4 * 55 * 111 + 4 * 25 * 100);
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyThreePanesTwice);

// ---- drawText of the article window in a 200 KB article ---------------------
// Paragraphs of words, CR LF between them, as the articles are written.
char* article200k() {
  static const char* kWords[] = {"the",  "magazine", "reader", "KVX", "sound", "picture", "window", "scroll",
                                 "disk", "a",        "of",     "and", "game",  "level",   "review"};
  std::string t;
  uint32_t s = 1;
  int inParagraph = 0;
  while (t.size() < 200 * 1024) {
    s = s * 22695477u + 1u;
    t += kWords[(s >> 16) % 15];
    if (++inParagraph == 60) {
      t += "\r\n\r\n";
      inParagraph = 0;
    } else {
      t += ' ';
    }
  }
  char* buf = new char[t.size() + 1];
  std::memcpy(buf, t.c_str(), t.size() + 1);
  return buf;
}

// The number of the last screenful's first line.
int lastPage(const zelScroller& s) {
  unsigned lo = 0, hi = 1u << 20;
  while (lo + 1 < hi) {  // the first line that starts at the end of the text
    const unsigned mid = (lo + hi) / 2;
    (*s.getLine(mid) ? lo : hi) = mid;
  }
  return static_cast<int>(hi) - s.linesInABox();
}

void drawTextAt(benchmark::State& state, bool atEnd, bool freshText) {
  setUp();
  zelScroller s(50, 50, 270, 161, article200k(), 0);
  const int line = atEnd ? lastPage(s) : 0;
  const char* text = s.myText;
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  for (auto _ : state) {
    if (freshText) {  // as after loading an article: nothing known about the text yet
      state.PauseTiming();
      char* t = new char[copy.size()];
      std::memcpy(t, copy.data(), copy.size());
      s.newText(t);
      state.ResumeTiming();
    }
    s.drawText(line, 50, 50, 0);
    benchmark::ClobberMemory();
  }
  state.counters["line"] = line;
}
void BM_DrawTextStart200K(benchmark::State& st) { drawTextAt(st, false, false); }
void BM_DrawTextEnd200K(benchmark::State& st) { drawTextAt(st, true, false); }
void BM_DrawTextEnd200KNewText(benchmark::State& st) { drawTextAt(st, true, true); }
BENCHMARK(BM_DrawTextStart200K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTextEnd200K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTextEnd200KNewText)->Unit(benchmark::kMicrosecond);

// ---- Holding the button on the article window's bottom frame ----------------
// The main loop's turns (event step, key test) for one second of the
// machine's clock with the left button held on the bottom frame: one line per
// turn, so the counter is the reader's hold-to-scroll rate. Also how much of
// that second the turns took on this machine.
void BM_HoldToScrollRate(benchmark::State& state) {
  for (auto _ : state) {
    setUp();
    X_MOUSE_INIT();
    zelScroller s(50, 50, 270, 161, article200k(), 0);
    s.open();
    kvxtest::testHost().mouse(160, 160, 1);  // the bottom frame, held
    const uint64_t t0 = kvxtest::testHost().nowUs();
    while (kvxtest::testHost().nowUs() < t0 + 1000000) {
      zelWindow::advance();
      if (kbhit()) getch();
    }
    state.counters["lines_per_s"] = s.position;
    s.close();
    X_MOUSE_REMOVE();
  }
}
BENCHMARK(BM_HoldToScrollRate)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- SHOWPCX against SDL_image on the same PCX file -------------------------
// The first intro picture, cut out of the picture file.
std::string pcxFile() {
  static std::string path;
  if (!path.empty()) return path;
  std::FILE* in = std::fopen(KVX_BINARY_DIR "/issue/kvx-mag.dat", "rb");
  if (!in) return path;
  const int64_t size = kvx::dosFileLength(in);
  const int64_t from = size - 147890, to = size - 97374;  // first intro picture, up to the second
  std::vector<uint8_t> bytes(static_cast<size_t>(to - from));
  kvx::dosSeek(in, from);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
  std::fclose(in);
  if (got != bytes.size()) return path;
  path = "/tmp/kvx-bench-intro.pcx";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return path = "";
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return path;
}

void BM_ShowPcx(benchmark::State& state) {
  const std::string path = pcxFile();
  if (path.empty()) return state.SkipWithError("no picture file: build the issue first");
  setUp();
  const int32_t size = static_cast<int32_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    SHOWPCX(path.c_str(), 1, size);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 320 * 200);
}
BENCHMARK(BM_ShowPcx)->Unit(benchmark::kMicrosecond);

void BM_SdlImagePcx(benchmark::State& state) {
  const std::string path = pcxFile();
  if (path.empty()) return state.SkipWithError("no picture file: build the issue first");
  for (auto _ : state) {
    SDL_Surface* s = IMG_Load_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
    if (!s) return state.SkipWithError(IMG_GetError());
    benchmark::DoNotOptimize(s->pixels);
    SDL_FreeSurface(s);
  }
  state.SetItemsProcessed(state.iterations() * 320 * 200);
}
BENCHMARK(BM_SdlImagePcx)->Unit(benchmark::kMicrosecond);

// ---- The present path per frame ---------------------------------------------
void BM_PresentCompose(benchmark::State& state) {
  setUp();
  backdrop();
  std::vector<uint32_t> argb(320 * 200);
  for (auto _ : state) {
    kvx::currentFrame(argb.data());
    benchmark::DoNotOptimize(argb.data());
  }
  state.SetBytesProcessed(state.iterations() * 320 * 200 * 4);
}
BENCHMARK(BM_PresentCompose)->Unit(benchmark::kMicrosecond);

// Composed and scaled into the 960 x 720 window's pixels by the window
// host's scaler, every row (a frame that changed everywhere).
void BM_PresentScaled(benchmark::State& state) {
  setUp();
  backdrop();
  kvx::window::Scaler scaler;
  scaler.setViewport({0, 0, 960, 720});
  std::vector<uint32_t> argb(320 * 200), window(960 * 720);
  const std::vector<kvx::window::Rect> all{{0, 0, 320, 200}};
  std::vector<kvx::window::Rect> written;
  for (auto _ : state) {
    kvx::currentFrame(argb.data());
    scaler.scale(argb.data(), all, window.data(), 960, written);
    benchmark::DoNotOptimize(window.data());
  }
}
BENCHMARK(BM_PresentScaled)->Unit(benchmark::kMicrosecond);

// One starfield frame in the window host: 300 stars each moved by a pixel
// (the old one dark, the new one lit), the changed pixels found and boxed
// (changedRects) and only those rescaled, into a window of state.range(0)
// x range(1) pixels. Counter rects: rectangles a frame.
void BM_PresentStarfield(benchmark::State& state) {
  const kvx::window::Viewport v =
      kvx::window::letterbox(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  kvx::window::Scaler scaler;
  scaler.setViewport(v);
  std::vector<uint32_t> frames[2] = {std::vector<uint32_t>(320 * 200, 0xff000000u),
                                     std::vector<uint32_t>(320 * 200, 0xff000000u)};
  uint32_t seed = 1;
  for (int star = 0; star < 300; ++star) {
    seed = seed * 22695477u + 1u;
    const int at = static_cast<int>((seed >> 8) % (320 * 200 - 1));
    frames[0][at] = 0xffffffffu;
    frames[1][at + 1] = 0xffffffffu;
  }
  std::vector<uint32_t> window(static_cast<size_t>(v.w) * v.h);
  std::vector<kvx::window::Rect> changed, written;
  scaler.scale(frames[0].data(), {}, window.data(), v.w, written);
  size_t rects = 0;
  int which = 0;
  for (auto _ : state) {
    kvx::window::changedRects(frames[which].data(), frames[1 - which].data(), changed);
    which = 1 - which;
    scaler.scale(frames[which].data(), changed, window.data(), v.w, written);
    rects += written.size();
    benchmark::DoNotOptimize(window.data());
  }
  state.counters["rects"] = static_cast<double>(rects) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PresentStarfield)->Args({960, 720})->Args({3840, 2400})->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint32_t> a(320 * 200, 1), b(320 * 200);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 320 * 200 * 4);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
