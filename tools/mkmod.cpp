// mkmod SONG.song OUT.mod
//
// Writes a four-channel, 31-sample ProTracker ("M.K.") module from a song
// source: instruments synthesised from a few waveform recipes, one-bar or
// longer tracks in tracker notation, patterns built from four tracks, and the
// order list. The format of the source is described in
// docs/pictures-and-songs.md.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "byteorder.h"

namespace {

// The "M.K." tag that write() stores stands for four channels, so this count cannot change without
// changing the tag too.
constexpr int kChannels = 4;
// Track and channel lengths are checked against this number: each must divide it evenly, so that
// repetition fills a pattern exactly.
constexpr int kRows = 64;
// Arrays indexed by instrument number have kSamples + 1 places. Place 0 is never filled, because a
// 0 in a cell means "no instrument".
constexpr int kSamples = 31;
// A sample played at C-2 (period 428) runs at this rate on a PAL machine;
// instrument times are given at that pitch.
constexpr double kRateHz = 7093789.2 / (2 * 428);
constexpr double kPi = 3.14159265358979323846;
// The longest sample a module holds (65535 words), in seconds at C-2.
constexpr double kMaxSeconds = 131070 / kRateHz;

// ProTracker periods at finetune 0, C-1 to B-3.
constexpr std::array<uint16_t, 36> kPeriods = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                               428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                               214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// One row of one channel. A default cell is an empty row: no note, no instrument and a free effect
// column (effect and param both 0).
struct Cell {
  int note = -1;  // 0 = C-1 ... 35 = B-3
  // 1 to 31 on a row with a note, 0 on a row without one.
  int instrument = 0;
  int effect = 0;
  int param = 0;
};

// Data length, loop start and loop length must all be even, because write() stores each of them
// halved, as a count of 16-bit words.
struct Sample {
  std::string name;
  int volume = 64;
  std::vector<int8_t> data;
  size_t loopStart = 0, loopLength = 0;  // bytes; 0 length: no loop
};

// The generator's own noise, so a song never depends on the C library.
struct Noise {
  // The seed is fixed and drum() starts a new Noise for each sound, so the same recipe gives the
  // same bytes on every run.
  uint32_t state = 0x13579bdu;
  double next() {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits of the state, 0 to 16777215, are divided by 2^23 and shifted down, which
    // gives values from -1 up to but not including 1.
    return (state >> 8) / 8388608.0 - 1.0;
  }
};

struct Options {
  std::map<std::string, std::string> values;
  // The default applies only when the key is absent. A value that does not start with a number
  // reads as 0, as strtod returns it.
  double num(const std::string& key, double dflt) const {
    auto it = values.find(key);
    return it == values.end() ? dflt : std::strtod(it->second.c_str(), nullptr);
  }
  std::string str(const std::string& key, const std::string& dflt) const {
    auto it = values.find(key);
    return it == values.end() ? dflt : it->second;
  }
};

// One cycle of a band-limited waveform, sum of its first `harmonics`
// partials (sine series), scaled to a peak of 1.
std::vector<double> cycleWave(const Options& o, int length) {
  std::string wave = o.str("wave", "sine");
  int harmonics = std::clamp(static_cast<int>(o.num("harmonics", 8)), 1, 512);
  // Partials stay below half the cycle length, the highest frequency that many samples can hold;
  // more would fold back as false tones. A cycle of 8 samples allows 3. tonal() passes at least 8,
  // so at least one partial remains.
  harmonics = std::min(harmonics, length / 2 - 1);
  double duty = o.num("duty", 0.5);
  std::vector<double> amp(harmonics + 1, 0.0);
  if (wave == "sine") {
    amp[1] = 1;
  } else if (wave == "saw") {
    for (int k = 1; k <= harmonics; ++k) amp[k] = 1.0 / k;
  } else if (wave == "square") {
    for (int k = 1; k <= harmonics; k += 2) amp[k] = 1.0 / k;
  } else if (wave == "triangle") {
    // Odd partials with alternating signs: k = 1 gives 1, k = 3 gives -1/9 and k = 5 gives 1/25.
    // The sign comes from whether k / 2, rounded down, is odd.
    for (int k = 1; k <= harmonics; k += 2) amp[k] = ((k / 2) % 2 ? -1.0 : 1.0) / (k * k);
  } else if (wave == "pulse") {
    // The duty sets which partials vanish: at 0.5 the even ones drop out, since sin(pi * k / 2) is
    // 0 for them, and at 0.25 every fourth one does.
    for (int k = 1; k <= harmonics; ++k) amp[k] = std::sin(kPi * k * duty) / k;
  } else if (wave == "organ") {
    // The list gives the strengths of partials 1, 2, 3 and so on: "1,0,0.5" sounds the first and,
    // at half strength, the third. Entries beyond the harmonics limit are ignored.
    std::stringstream parts(o.str("partials", "1"));
    std::string item;
    for (int k = 1; std::getline(parts, item, ',') && k <= harmonics; ++k)
      amp[k] = std::strtod(item.c_str(), nullptr);
  }
  std::vector<double> out(length);
  double peak = 0;
  for (int i = 0; i < length; ++i) {
    double v = 0;
    for (int k = 1; k <= harmonics; ++k) v += amp[k] * std::sin(2 * kPi * k * i / length);
    out[i] = v;
    peak = std::max(peak, std::fabs(v));
  }
  // With all strengths at 0 the peak is 0 as well; the cycle then stays silent instead of being
  // divided by zero.
  for (double& v : out) v = peak > 0 ? v / peak : 0;
  return out;
}

// Values are clipped to -1..1 after the gain, so a gain above 1 flattens the peaks instead of
// wrapping round. The result spans -127 to 127: with gain 2, 0.75 becomes 1.5, is clipped to 1 and
// is stored as 127.
std::vector<int8_t> quantise(const std::vector<double>& v, double gain) {
  std::vector<int8_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i)
    out[i] = static_cast<int8_t>(std::lround(std::clamp(v[i] * gain, -1.0, 1.0) * 127));
  return out;
}

// Tonal instrument: a looped single cycle under an attack/decay envelope. With
// loop=yes the last cycles, at the sustain level, loop for as long as the
// note lasts; otherwise the sound fades out by the end of `length`.
Sample tonal(const Options& o) {
  Sample s;
  int cycle = static_cast<int>(o.num("cycle", 64));
  // Clearing the lowest bit makes the cycle even (65 becomes 64), and both limits are even too.
  // Every length and loop point below is a multiple of the cycle, so all of them fall on whole
  // words.
  cycle = std::clamp(cycle & ~1, 8, 1024);
  std::vector<double> wave = cycleWave(o, cycle);
  double attack = o.num("attack", 0.005), decay = o.num("decay", 0.3);
  double sustain = std::clamp(o.num("sustain", 0.0), 0.0, 1.0);
  double length = std::clamp(o.num("length", 0.5), 0.0, kMaxSeconds);
  bool loop = o.str("loop", "no") == "yes";
  int loopCycles = std::clamp(static_cast<int>(o.num("loopcycles", 4)), 1, 64);
  // Whole cycles only, with at least one ahead of the loop. The defaults give 0.5 s * 8287 Hz / 64
  // = 64 cycles after rounding down, or 4096 bytes.
  size_t cycles = std::max<size_t>(loopCycles + 1, static_cast<size_t>(length * kRateHz / cycle));
  size_t n = cycles * cycle;
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) {
    // The envelope climbs from 0 to 1 during the attack, then falls exponentially towards the
    // sustain level. An attack of 0 never enters the first branch, so it divides nothing by zero,
    // and the lower limit on decay guards the other division.
    double t = i / kRateHz;
    double env =
        t < attack ? t / attack : sustain + (1 - sustain) * std::exp(-(t - attack) / std::max(decay, 1e-4));
    // The part that repeats is held at one level; with the decay still running through it, the
    // volume would jump at each return to the loop's start.
    if (loop && i >= n - static_cast<size_t>(loopCycles) * cycle) env = sustain;
    if (!loop) env *= std::min(1.0, (n - i) / (0.02 * kRateHz));  // short fade at the end
    v[i] = wave[i % cycle] * env;
  }
  s.data = quantise(v, o.num("gain", 1.0));
  // At sustain 0 the looped part would be pure silence, so the sample is stored without a loop.
  // With the defaults, loop=yes and a sustain above 0, the loop is the last 4 * 64 = 256 bytes and
  // starts at 3840.
  if (loop && sustain > 0) {
    s.loopStart = n - static_cast<size_t>(loopCycles) * cycle;
    s.loopLength = static_cast<size_t>(loopCycles) * cycle;
  }
  return s;
}

// Drums: one-shot sounds made of a falling sine and filtered noise.
Sample drum(const Options& o) {
  Sample s;
  std::string kind = o.str("wave", "kick");
  double length = std::clamp(o.num("length", 0.3), 0.0, kMaxSeconds);
  // Rounded down to an even number of bytes, as the module counts words: 0.3 s gives 2486. A
  // length of 0 gives an empty sample.
  size_t n = static_cast<size_t>(length * kRateHz) & ~size_t{1};
  std::vector<double> v(n);
  Noise noise;
  double phase = 0, low = 0, prev = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = i / kRateHz, x = 0;
    if (kind == "kick") {
      double f0 = o.num("from", 160), f1 = o.num("to", 48);
      double f = f1 + (f0 - f1) * std::exp(-t / o.num("sweep", 0.03));
      // The phase is summed step by step because the pitch keeps changing; computing it as
      // frequency times time would bend the sweep. With the defaults the pitch starts at 160 Hz
      // and has fallen to about 89 Hz after 0.03 s.
      phase += 2 * kPi * f / kRateHz;
      x = std::tanh(1.6 * std::sin(phase)) * std::exp(-t / o.num("decay", 0.18));
    } else if (kind == "snare") {
      phase += 2 * kPi * o.num("tone", 190) / kRateHz;
      double r = noise.next();
      // A one-pole low-pass filter: each step moves 0.55 of the way to the new noise value, which
      // takes the edge off the noise. The tone and the noise can add up to more than 1; quantise()
      // clips that.
      low += (r - low) * 0.55;
      x = 0.55 * std::sin(phase) * std::exp(-t / 0.04) + 0.9 * low * std::exp(-t / o.num("decay", 0.09));
    } else {  // hat: the brightest part of the noise
      double r = noise.next();
      // The difference between neighbouring noise values cancels slow movement and keeps the fast,
      // which makes this a simple high-pass filter.
      x = (r - prev) * 0.6 * std::exp(-t / o.num("decay", 0.025));
      prev = r;
    }
    // The last 0.01 s, about 83 samples, runs down towards zero so that a sound cut off by its
    // length does not end in a click.
    double fade = std::min(1.0, (n - i) / (0.01 * kRateHz));
    v[i] = x * fade;
  }
  // write() gives a sample without a loop a one-word repeat at its start. A player that goes on
  // repeating that word then holds silence instead of a buzz.
  if (n >= 2) v[0] = v[1] = 0;  // the first word of a one-shot sample stays silent
  s.data = quantise(v, o.num("gain", 1.0));
  return s;
}

// Holds one song from source to module. load() must succeed before write() or seconds() is used.
// Names are resolved as the lines are read, so a define, instrument, track or pattern must come
// before its use. Cells are copied from tracks into patterns, while samples stay referred to by
// number.
class Song {
 public:
  bool load(const std::string& path);
  bool write(const std::string& path);
  // Set when load() or write() returns false; problems in the source carry its path and line
  // number.
  std::string error;
  double seconds() const;

 private:
  std::string title_ = "untitled";
  int speed_ = 6, tempo_ = 125;
  std::array<Sample, kSamples + 1> samples_{};
  std::array<bool, kSamples + 1> used_{};
  std::map<std::string, std::string> defines_;
  std::map<std::string, std::vector<Cell>> tracks_;
  // Points to the newest pattern of a name. Defining a name again adds another pattern, and order
  // entries already read keep the old one.
  std::map<std::string, int> patternIndex_;
  std::vector<std::array<std::array<Cell, kChannels>, kRows>> patterns_;
  std::vector<int> order_;
  std::string where_;

  bool fail(const std::string& what) {
    error = where_ + ": " + what;
    return false;
  }
  bool parseTrack(const std::string& name, int instrument, const std::vector<std::string>& words);
  bool parseCell(std::string word, int instrument, const Cell& previous, Cell& out);
  bool channel(const std::string& layout, std::vector<Cell>& rows);
  bool placeTempo();
};

// Appends the words of a line to `words`; bars count as spaces, so they can mark beats freely. It
// returns false only for a quote that is never closed.
bool split(const std::string& line, std::vector<std::string>& words) {
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i])) || line[i] == '|') {
      ++i;
      continue;
    }
    // A comment starts only where a word could start, so the sharp sign in a note such as C#2 is
    // kept.
    if (line[i] == '#') break;
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return false;
      // The quotes stay on the word; unquote() takes them off where a title or name is stored.
      words.push_back(line.substr(i, end - i + 1));
      i = end + 1;
      continue;
    }
    size_t end = i;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) && line[end] != '|')
      ++end;
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

std::string unquote(const std::string& s) {
  return s.size() >= 2 && s.front() == '"' ? s.substr(1, s.size() - 2) : s;
}

// Turns one word of a track into a cell. A note may carry an instrument and an effect, as in
// C-2/5:C20, and a word starting with a colon is an effect alone.
bool Song::parseCell(std::string word, int instrument, const Cell& previous, Cell& out) {
  out = Cell{};
  // The name is looked up once only, so a define whose value is another define's name is not
  // followed further.
  auto alias = defines_.find(word);
  if (alias != defines_.end()) word = alias->second;
  if (word == ".") return true;
  if (word == "~") {  // keep the previous row's effect going (arpeggio, vibrato, slides)
    out.effect = previous.effect;
    out.param = previous.param;
    return true;
  }
  if (word == "^") {  // cut the note: volume 0
    out.effect = 0xC;
    return true;
  }
  size_t pos = 0;
  if (word[0] != ':') {
    // Two characters for each semitone, so entry k starts at 2 * k. F#2 is entry 6 in the second
    // octave: 1 * 12 + 6 = 18, which is period 302 in kPeriods.
    static const char* names = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (word.size() < 3) return fail("bad note " + word);
    std::string nn = word.substr(0, 2);
    int semitone = -1;
    for (int k = 0; k < 12; ++k)
      if (nn == std::string(names + 2 * k, 2)) semitone = k;
    if (semitone < 0 || word[2] < '1' || word[2] > '3') return fail("bad note " + word);
    out.note = (word[2] - '1') * 12 + semitone;
    out.instrument = instrument;
    pos = 3;
    if (pos < word.size() && word[pos] == '/') {
      // Without an effect `end` is npos and the count becomes huge; substr then simply takes the
      // rest of the word.
      size_t end = word.find(':', pos);
      out.instrument = std::atoi(word.substr(pos + 1, end - pos - 1).c_str());
      pos = end == std::string::npos ? word.size() : end;
    }
    // The instrument must already be defined when the track's "end" line is reached. On a track
    // without instrument=, every note has to name its own.
    if (out.instrument < 1 || out.instrument > kSamples || !used_[out.instrument])
      return fail("note " + word + " has no instrument");
  }
  if (pos < word.size()) {
    // An effect is a colon and exactly three hex digits. :C20 is read as 0xC20, which splits into
    // effect 12 and parameter 32.
    if (word[pos] != ':' || word.size() - pos != 4) return fail("bad effect in " + word);
    unsigned v = 0;
    for (size_t k = pos + 1; k < word.size(); ++k) {
      if (!std::isxdigit(static_cast<unsigned char>(word[k]))) return fail("bad effect in " + word);
      v = v * 16 + std::stoi(std::string(1, word[k]), nullptr, 16);
    }
    out.effect = static_cast<int>(v >> 8);
    out.param = static_cast<int>(v & 0xFF);
  }
  return true;
}

bool Song::parseTrack(const std::string& name, int instrument, const std::vector<std::string>& words) {
  std::vector<Cell> cells;
  Cell previous;
  for (std::string w : words) {
    int repeat = 1;
    // The repeat is split off before defines are looked up, so it must stand in the track itself
    // and not in a define's value.
    size_t star = w.find('*');
    if (star != std::string::npos) {
      repeat = std::atoi(w.c_str() + star + 1);
      w = w.substr(0, star);
      if (repeat < 1) return fail("bad repeat in " + w);
    }
    for (int r = 0; r < repeat; ++r) {
      Cell c;
      if (!parseCell(w, instrument, previous, c)) return false;
      cells.push_back(c);
      // Updated after every row, so ~*3 carries an effect through three rows. After an empty row
      // there is nothing left for ~ to carry.
      previous = c;
    }
  }
  // The test for an empty track comes first because the remainder by 0 would be undefined.
  if (cells.empty() || cells.size() > kRows || kRows % cells.size() != 0)
    return fail("track " + name + " has " + std::to_string(cells.size()) +
                " rows; it needs 64 or a part of 64 (1, 2, 4, 8, 16, 32)");
  tracks_[name] = cells;
  return true;
}

// A channel of a pattern: "-" (silence) or tracks joined by commas, each
// optionally transposed by +N or -N semitones; repeated to fill 64 rows.
bool Song::channel(const std::string& layout, std::vector<Cell>& rows) {
  rows.clear();
  if (layout == "-") {
    rows.assign(kRows, Cell{});
    return true;
  }
  std::stringstream parts(layout);
  std::string item;
  while (std::getline(parts, item, ',')) {
    int shift = 0;
    // The search starts at the second character, so a sign found there or later ends the track's
    // name: bass-12 is the track bass, an octave down.
    size_t sign = item.find_first_of("+-", 1);
    std::string name = item.substr(0, sign);
    if (sign != std::string::npos) shift = std::atoi(item.c_str() + sign);
    auto t = tracks_.find(name);
    if (t == tracks_.end()) return fail("no track " + name);
    for (Cell c : t->second) {
      // Rows without a note pass unchanged, or -1 plus a shift would turn them into notes. C-2 is
      // 12, so +7 makes it 19, G-2.
      if (c.note >= 0) {
        c.note += shift;
        if (c.note < 0 || c.note >= 36) return fail(item + " goes outside C-1..B-3");
      }
      rows.push_back(c);
    }
  }
  // The divisors of 64 are all powers of two, so doubling the rows ends at exactly 64: two tracks
  // of 16 rows give 32, which is doubled once.
  if (rows.empty() || rows.size() > kRows || kRows % rows.size() != 0)
    return fail("channel " + layout + " does not fill 64 rows evenly");
  while (rows.size() < kRows) rows.insert(rows.end(), rows.begin(), rows.end());
  return true;
}

bool Song::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::string line, trackName;
  int trackInstrument = 0, lineNo = 0;
  bool inTrack = false;
  std::vector<std::string> trackWords;
  while (std::getline(in, line)) {
    ++lineNo;
    where_ = path + ":" + std::to_string(lineNo);
    std::vector<std::string> w;
    if (!split(line, w)) return fail("unclosed quote");
    // Inside a track every line is cells until one starts with "end"; keywords have no meaning
    // there. The cells are parsed at that point, so their errors are reported at the "end" line.
    if (inTrack) {
      if (!w.empty() && w[0] == "end") {
        inTrack = false;
        if (!parseTrack(trackName, trackInstrument, trackWords)) return false;
        continue;
      }
      trackWords.insert(trackWords.end(), w.begin(), w.end());
      continue;
    }
    if (w.empty()) continue;
    const std::string& op = w[0];
    if (op == "title" && w.size() == 2) {
      title_ = unquote(w[1]);
    } else if (op == "speed" && w.size() == 2) {
      speed_ = std::atoi(w[1].c_str());
      if (speed_ < 1 || speed_ > 31) return fail("speed must be 1..31");
    } else if (op == "tempo" && w.size() == 2) {
      tempo_ = std::atoi(w[1].c_str());
      if (tempo_ < 32 || tempo_ > 255) return fail("tempo must be 32..255");
    } else if (op == "define" && w.size() == 3) {
      defines_[w[1]] = w[2];
    } else if (op == "instrument" && w.size() >= 3) {
      int n = std::atoi(w[1].c_str());
      if (n < 1 || n > kSamples) return fail("instrument number must be 1..31");
      Options o;
      for (size_t i = 3; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        if (eq == std::string::npos) return fail("expected key=value: " + w[i]);
        o.values[w[i].substr(0, eq)] = w[i].substr(eq + 1);
      }
      std::string wave = o.str("wave", "sine");
      bool isDrum = wave == "kick" || wave == "snare" || wave == "hat";
      Sample s = isDrum ? drum(o) : tonal(o);
      // The module stores the length as a 16-bit count of words, so 65535 * 2 bytes is the most it
      // can state.
      if (s.data.size() > 131070) return fail("instrument too long for a module");
      s.name = unquote(w[2]);
      s.volume = std::clamp(static_cast<int>(o.num("volume", 64)), 0, 64);
      // A later instrument with the same number replaces this one for the whole song, including
      // notes already read, since cells hold only the number.
      samples_[n] = s;
      used_[n] = true;
    } else if (op == "track" && w.size() >= 2) {
      trackName = w[1];
      trackInstrument = 0;
      for (size_t i = 2; i < w.size(); ++i)
        if (w[i].rfind("instrument=", 0) == 0) trackInstrument = std::atoi(w[i].c_str() + 11);
      trackWords.clear();
      inTrack = true;
    } else if (op == "pattern" && w.size() == 2 + kChannels) {
      std::array<std::array<Cell, kChannels>, kRows> p{};
      for (int ch = 0; ch < kChannels; ++ch) {
        std::vector<Cell> rows;
        if (!channel(w[2 + ch], rows)) return false;
        for (int r = 0; r < kRows; ++r) p[r][ch] = rows[r];
      }
      patternIndex_[w[1]] = static_cast<int>(patterns_.size());
      patterns_.push_back(p);
    } else if (op == "order") {
      for (size_t i = 1; i < w.size(); ++i) {
        auto it = patternIndex_.find(w[i]);
        if (it == patternIndex_.end()) return fail("no pattern " + w[i]);
        order_.push_back(it->second);
      }
    } else {
      return fail("cannot read: " + line);
    }
  }
  if (inTrack) return fail("track " + trackName + " has no end");
  // placeTempo() reads the first position, so an empty order list has to be refused before it
  // runs.
  if (order_.empty()) return fail("the order list is empty");
  if (order_.size() > 128) return fail("more than 128 positions");
  if (patterns_.size() > 64) return fail("more than 64 patterns");
  return placeTempo();
}

// Speed and tempo go into the first row the song plays, in channels whose
// effect column is free there.
bool Song::placeTempo() {
  std::vector<int> wanted;
  // Players start at speed 6 and tempo 125, so those values need no command. Effect F takes a
  // parameter below 32 as speed and 32 or more as tempo, which is why load() limits the two to
  // those ranges.
  if (speed_ != 6) wanted.push_back(speed_);
  if (tempo_ != 125) wanted.push_back(tempo_);
  auto& row = patterns_[order_[0]][0];
  for (int ch = 0; ch < kChannels && !wanted.empty(); ++ch)
    if (row[ch].effect == 0 && row[ch].param == 0) {
      row[ch].effect = 0xF;
      row[ch].param = wanted.back();
      wanted.pop_back();
    }
  if (!wanted.empty()) return fail("no free effect column in the first row for speed and tempo");
  return true;
}

// A row lasts `speed` ticks of 2.5 / tempo seconds: ten positions at 6 and 125 take 10 * 64 * 6 *
// 0.02 = 76.8 seconds. Effects inside the patterns that change the speed or skip rows are not
// counted.
double Song::seconds() const { return order_.size() * kRows * speed_ * 2.5 / tempo_; }

bool Song::write(const std::string& path) {
  std::vector<uint8_t> out;
  auto put16 = [&](size_t v) { kvx::appendBe(out, static_cast<uint32_t>(v), 2); };
  auto text = [&](const std::string& s, size_t n) {
    // Fills exactly n bytes, cutting longer text and padding shorter text with zeros, because
    // every later field is found by its fixed position.
    for (size_t i = 0; i < n; ++i) out.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  };
  text(title_, 20);
  for (int n = 1; n <= kSamples; ++n) {
    const Sample& s = samples_[n];
    text(s.name, 22);
    put16(s.data.size() / 2);
    out.push_back(0);  // finetune
    // A sample that was never defined still has the default volume of 64, so its volume is written
    // as 0 here.
    out.push_back(static_cast<uint8_t>(used_[n] ? s.volume : 0));
    put16(s.loopStart / 2);
    put16(s.loopLength ? s.loopLength / 2 : 1);
  }
  out.push_back(static_cast<uint8_t>(order_.size()));
  out.push_back(127);
  for (int i = 0; i < 128; ++i)
    out.push_back(static_cast<uint8_t>(i < static_cast<int>(order_.size()) ? order_[i] : 0));
  text("M.K.", 4);
  for (const auto& p : patterns_)
    for (const auto& row : p)
      for (const Cell& c : row) {
        int period = c.note >= 0 ? kPeriods[c.note] : 0;
        // The instrument number is split over two bytes around the 12-bit period. Instrument 17
        // playing C-2 (428, or 0x1AC) with effect C20 becomes 11 AC 1C 20 in hex.
        out.push_back(static_cast<uint8_t>((c.instrument & 0xF0) | (period >> 8)));
        out.push_back(static_cast<uint8_t>(period & 0xFF));
        out.push_back(static_cast<uint8_t>(((c.instrument & 0x0F) << 4) | c.effect));
        out.push_back(static_cast<uint8_t>(c.param));
      }
  // The sounds follow one another in instrument order with nothing between them; a player finds
  // each by adding up the lengths in the header.
  for (int n = 1; n <= kSamples; ++n)
    for (int8_t v : samples_[n].data) out.push_back(static_cast<uint8_t>(v));
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!f) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkmod SONG.song OUT.mod\n");
    return 2;
  }
  Song song;
  // write() runs only after load() has succeeded, so a mistake in the source leaves an existing
  // output file as it was.
  if (!song.load(argv[1]) || !song.write(argv[2])) {
    std::fprintf(stderr, "mkmod: %s\n", song.error.c_str());
    return 1;
  }
  std::printf("%s: %.1f seconds\n", argv[2], song.seconds());
  return 0;
}
