// The kit's hot operations beside memset/memcpy of the same number of bytes,
// so the ratio to the memory-bandwidth limit shows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kvxtest.h"
#include "xkit.h"

namespace {

// The drawing benchmarks reset the screen here and prepare their buffers before the timed loop, so
// the rates cover the drawing calls and not the setup. Within a group the drawing and memory
// benchmarks report the same byte count, which lets their bytes per second be compared directly;
// two-byte size headers are left out of it. The two icon benchmarks are measured against each
// other instead.
void setUp() { kvxtest::freshKit(640); }

// ---- Full-screen fill: 320 x 200 = 64000 bytes ----
void BM_RectFillScreen(benchmark::State& state) {
  setUp();
  uint8_t c = 0;
  for (auto _ : state) {
    // The colour changes on each pass and wraps from 255 to 0.
    X_RECT_FILL(0, 0, 320, 200, 0, ++c);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 320 * 200);
}
BENCHMARK(BM_RectFillScreen);

void BM_MemsetScreen(benchmark::State& state) {
  std::vector<uint8_t> buf(320 * 200);
  uint8_t c = 0;
  for (auto _ : state) {
    std::memset(buf.data(), ++c, buf.size());
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 320 * 200);
}
BENCHMARK(BM_MemsetScreen);

// ---- A window's background: 220 x 111 saved and restored ----
constexpr int kCols = 55, kRows = 111, kPbmBytes = 2 + 4 * kCols * kRows;

void BM_PbmSave(benchmark::State& state) {
  setUp();
  std::vector<uint8_t> buf(kPbmBytes);
  for (auto _ : state) {
    // The argument moves the left edge from 50 to 51, that is from plane 2 to plane 3 (x % 4), so
    // two alignments are timed. The buffer takes 2 + 4 * 55 * 111 = 24422 bytes.
    X_GET_PBM(50 + static_cast<int>(state.range(0)), 40, kCols, kRows, 0, buf.data());
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (kPbmBytes - 2));
}
BENCHMARK(BM_PbmSave)->Arg(0)->Arg(1);

void BM_PbmRestore(benchmark::State& state) {
  setUp();
  std::vector<uint8_t> buf(kPbmBytes);
  // The put is given no size, so this save must come first: it fills in the header as well as the
  // pixels.
  X_GET_PBM(50, 40, kCols, kRows, 0, buf.data());
  for (auto _ : state) {
    X_PUT_PBM(50 + static_cast<int>(state.range(0)), 40, 0, buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (kPbmBytes - 2));
}
BENCHMARK(BM_PbmRestore)->Arg(0)->Arg(1);

void BM_PbmMaskedPut(benchmark::State& state) {
  setUp();
  std::vector<uint8_t> buf(kPbmBytes);
  // Zero pixels are the transparent ones. Multiples of 3 get zero, and so do multiples of 256
  // through the cast, so slightly over a third are skipped.
  for (int i = 2; i < kPbmBytes; ++i) buf[i] = static_cast<uint8_t>(i % 3 ? i : 0);
  buf[0] = kCols;
  buf[1] = kRows;
  for (auto _ : state) {
    X_PUT_MASKED_PBM(50, 40, 0, buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (kPbmBytes - 2));
}
BENCHMARK(BM_PbmMaskedPut);

void BM_MemcpyPbm(benchmark::State& state) {
  std::vector<uint8_t> a(kPbmBytes - 2, 1), b(kPbmBytes - 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (kPbmBytes - 2));
}
BENCHMARK(BM_MemcpyPbm);

// ---- Compiled bitmap of an icon (a 32 x 32 disc) against the masked put ----
uint8_t iconPixel(int x, int y) {
  const int dx = x - 16, dy = y - 16;
  // The test is strict: (16, 2) gives 196 < 225 and colour 1 + 18 = 19, while (16, 1) gives 225
  // and stays 0. Adding 1 keeps the disc's own pixels from being transparent.
  return dx * dx + dy * dy < 15 * 15 ? static_cast<uint8_t>(1 + (x + y) % 200) : 0;
}

void BM_CompiledPut(benchmark::State& state) {
  setUp();
  const int w = 32, h = 32;
  std::vector<uint8_t> lin(2 + w * h);
  lin[0] = w;
  lin[1] = h;
  for (int i = 0; i < w * h; ++i) lin[2 + i] = iconPixel(i % w, i / w);
  std::vector<uint8_t> out((w * h * 7) / 2 + 25);
  // Compiled once, outside the loop, for rows of 640 / 4 = 160 bytes.
  X_COMPILE_BITMAP(160, lin.data(), out.data());
  for (auto _ : state) {
    X_PUT_CBITMAP(50, 40, 0, out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_CompiledPut);

void BM_MaskedPutIcon(benchmark::State& state) {
  setUp();
  std::vector<uint8_t> buf(2 + 32 * 32);
  buf[0] = 8;
  buf[1] = 32;
  // Planar order, one 8 x 32 block per plane: pixel (5, 1) lands at 2 + 256 + 8 + 1 = 267.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) buf[2 + (x % 4) * 8 * 32 + y * 8 + x / 4] = iconPixel(x, y);
  for (auto _ : state) {
    X_PUT_MASKED_PBM(50, 40, 0, buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 32 * 32);
}
BENCHMARK(BM_MaskedPutIcon);

// ---- A line of text: 40 characters of 8 x 8 = 2560 pixels ----
void BM_TextLine(benchmark::State& state) {
  setUp();
  const char* line = "The quick brown fox jumps over the dog.!";
  for (auto _ : state) {
    // Formatting the string is part of the measured time.
    X_BGPRINTF(0, 100, 0, 15, 1, "%s", line);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 40 * 64);
}
BENCHMARK(BM_TextLine);

void BM_MemsetTextLine(benchmark::State& state) {
  std::vector<uint8_t> buf(40 * 64);
  for (auto _ : state) {
    std::memset(buf.data(), 1, buf.size());
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 40 * 64);
}
BENCHMARK(BM_MemsetTextLine);

}  // namespace
