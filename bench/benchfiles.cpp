/*
 * Builds Standard MIDI Files in memory from a Shape and keeps them on disk for reuse. makefile
 * writes the file header, then has maketrack add one track chunk after another to the same byte
 * vector; a Track encodes and counts the events, and a Random seeded from the track index picks
 * the notes. A chunk's length is known only once its events are written, so it starts as zero and
 * is patched at the end. cachedfile calls makefile only when no file of the shape's name exists.
 */
#include "bench/benchfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

// A small deterministic generator: the same shape always gives the same bytes.
class Random {
 public:
  // Zero is a fixed point of the shifts in next(), which would then give nothing but zeros; the
  // added 1 keeps seed 0 away from it.
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t below(uint32_t n) { return next() % n; }

 private:
  uint32_t state_;
};

// Encodes events onto the end of a vector it does not own. Each track needs a new one, so that
// running status and the event count start afresh.
class Track {
 public:
  explicit Track(std::vector<uint8_t>& out) : out_(out) {}

  // Splits off 7-bit groups from the low end, then writes them highest first with bit 7 set on all
  // but the last. 200 splits into 0x48 and 1 and is written as 0x81 0x48. Four groups hold 28
  // bits; higher bits are dropped.
  void varlen(uint32_t value) {
    uint8_t groups[4];
    int n = 0;
    do {
      groups[n++] = static_cast<uint8_t>(value & 0x7F);
      value >>= 7;
    } while (value != 0 && n < 4);
    while (n > 1) out_.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out_.push_back(groups[0]);
  }
  // A channel message; the status byte is left out when running status allows.
  void channel(uint32_t delta, uint8_t status, uint8_t a, int b, bool running) {
    varlen(delta);
    if (!running || status != status_) out_.push_back(status);
    status_ = status;
    out_.push_back(a);
    if (b >= 0) out_.push_back(static_cast<uint8_t>(b));
    ++events_;
  }
  void meta(uint32_t delta, uint8_t type, const void* data, uint32_t length) {
    varlen(delta);
    out_.push_back(0xFF);
    out_.push_back(type);
    varlen(length);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < length; ++i) out_.push_back(p[i]);
    ++events_;
  }
  // length counts the bytes after the length field, the closing F7 included, so it must be at
  // least 1. A length of 4 gives three random bytes below 128, which cannot be mistaken for status
  // bytes, then F7.
  void sysex(uint32_t delta, uint32_t length, Random& random) {
    varlen(delta);
    out_.push_back(0xF0);
    varlen(length);
    for (uint32_t i = 0; i + 1 < length; ++i) out_.push_back(static_cast<uint8_t>(random.below(128)));
    out_.push_back(0xF7);
    ++events_;
  }
  int64_t events() const { return events_; }

 private:
  std::vector<uint8_t>& out_;
  int status_ = -1;
  int64_t events_ = 0;
};

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value >> 24);
  out[at + 1] = static_cast<uint8_t>(value >> 16);
  out[at + 2] = static_cast<uint8_t>(value >> 8);
  out[at + 3] = static_cast<uint8_t>(value);
}

void append(std::vector<uint8_t>& out, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(text[i]));
}

// Lengths in 32nds (12 ticks each): 32nd, 16th, 8th and quarter notes, and
// gaps of nothing, a 32nd or a 16th.
constexpr uint32_t notelengths[] = {12, 24, 24, 48, 48, 48, 96};
constexpr uint32_t gaps[] = {0, 0, 0, 12, 24};
constexpr uint8_t controllers[] = {1, 7, 10, 11, 64, 91, 93};
const char* const words[] = {"la", "di", "da", "lorem", "ipsum", "dolor"};

// Appends one chunk of about target bytes and adds its event count to events. When target leaves
// no room for a note, the opening meta events of index 0 and the End of Track are still written
// and may exceed it.
void maketrack(std::vector<uint8_t>& out, const Shape& shape, int index, int64_t target, int64_t& events) {
  const size_t start = out.size();
  append(out, "MTrk\0\0\0\0", 8);
  Track track(out);
  Random random(static_cast<uint32_t>(index + 1));
  const uint8_t channel = static_cast<uint8_t>(index % 16);
  const bool running = shape.kind != Kind::notes;
  if (index == 0) {
    track.meta(0, 0x03, "cantorix bench", 14);
    const uint8_t tempo[3] = {0x07, 0xA1, 0x20};  // 500000 us per quarter note
    track.meta(0, 0x51, tempo, 3);
    const uint8_t signature[4] = {4, 2, 24, 8};
    track.meta(0, 0x58, signature, 4);
  }
  // Room for the End of Track (4 bytes) and the largest step below.
  const int64_t room = 4 + 16 + (shape.kind == Kind::sysex ? shape.sysexsize + 8 : 0);
  int64_t step = 0;
  // Delays the first note only. Gaps and lengths are multiples of 12 ticks, so index 5 stays 5
  // ticks off the grid of index 0 to its end, while index 12 falls back on that grid.
  uint32_t late = shape.kind == Kind::staggered ? static_cast<uint32_t>(index) : 0;
  while (static_cast<int64_t>(out.size() - start) + room < target) {
    // These draws come in the same order for both plain note kinds, so notes and runningnotes play
    // the same sequence from the same seed.
    const uint8_t note = static_cast<uint8_t>(60 + random.below(25));
    const uint8_t velocity = static_cast<uint8_t>(64 + random.below(37));
    const uint32_t gap = gaps[random.below(sizeof gaps / sizeof gaps[0])];
    const uint32_t length = notelengths[random.below(sizeof notelengths / sizeof notelengths[0])];
    ++step;
    if (shape.kind == Kind::mixed) {
      switch (step % 16) {
        case 3:
          track.channel(0, static_cast<uint8_t>(0xB0 | channel), controllers[random.below(sizeof controllers)],
                        static_cast<int>(random.below(128)), true);
          break;
        case 7:
          track.channel(0, static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(random.below(128)),
                        static_cast<int>(random.below(128)), true);
          break;
        case 11: {
          const char* word = words[random.below(sizeof words / sizeof words[0])];
          track.meta(0, 0x01, word, static_cast<uint32_t>(std::strlen(word)));
          break;
        }
        case 15:
          track.channel(0, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(random.below(128)), -1, true);
          break;
        default:
          break;
      }
    } else if (shape.kind == Kind::sysex && step % 64 == 0) {
      track.sysex(0, static_cast<uint32_t>(shape.sysexsize), random);
    }
    track.channel(gap + late, static_cast<uint8_t>(0x90 | channel), note, velocity, running);
    late = 0;
    // A release sent as Note On with velocity 0 keeps the status byte unchanged, so it is left out
    // and the event takes 3 bytes instead of 4.
    if (running)
      track.channel(length, static_cast<uint8_t>(0x90 | channel), note, 0, true);
    else
      track.channel(length, static_cast<uint8_t>(0x80 | channel), note, 0x40, false);
  }
  track.meta(0, 0x2F, nullptr, 0);
  events += track.events();
  // The length excludes the 8 bytes of chunk name and length field. End of Track must already be
  // written, or it would not be counted.
  put32(out, start + 4, static_cast<uint32_t>(out.size() - start - 8));
}

}  // namespace

const char* kindname(Kind kind) {
  switch (kind) {
    case Kind::notes:
      return "notes";
    case Kind::runningnotes:
      return "runningnotes";
    case Kind::mixed:
      return "mixed";
    case Kind::sysex:
      return "sysex";
    case Kind::staggered:
      return "staggered";
  }
  return "?";
}

bool parsekind(const std::string& text, Kind& kind) {
  // A new Kind must be added to this list as well, or its name is refused.
  for (Kind k : {Kind::notes, Kind::runningnotes, Kind::mixed, Kind::sysex, Kind::staggered}) {
    if (text == kindname(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> makefile(const Shape& shape, int64_t* events) {
  const int tracks = shape.tracks > 0 ? shape.tracks : 1;
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(shape.bytes + 64 + (shape.kind == Kind::sysex ? shape.sysexsize : 0)));
  append(out, "MThd\0\0\0\6", 8);
  const uint8_t header[6] = {0, 1, static_cast<uint8_t>(tracks >> 8), static_cast<uint8_t>(tracks), 0, division};
  for (uint8_t b : header) out.push_back(b);
  int64_t count = 0;
  // The file header takes 14 bytes. 64 bytes over 2 tracks give each a target of 25, its chunk
  // header included.
  const int64_t pertrack = (shape.bytes - 14) / tracks;
  for (int i = 0; i < tracks; ++i) maketrack(out, shape, i, pertrack, count);
  if (events != nullptr) *events = count;
  return out;
}

std::string benchdir() {
  const char* dir = std::getenv("CANTORIX_BENCH_DIR");
  // A variable set to nothing counts as unset. Only the last directory of the path is created, so
  // its parent must exist.
  std::string path = dir != nullptr && *dir != '\0' ? dir : "/tmp/cantorix-bench";
  ::mkdir(path.c_str(), 0777);
  return path;
}

std::string cachedfile(const Shape& shape) {
  // The name holds the shape but nothing of the generator, so after a change to makefile the old
  // files stay in use until they are deleted.
  std::string name =
      benchdir() + "/" + kindname(shape.kind) + "-t" + std::to_string(shape.tracks) + "-" + std::to_string(shape.bytes);
  if (shape.kind == Kind::sysex) name += "-s" + std::to_string(shape.sysexsize);
  name += ".mid";
  struct stat info;
  if (::stat(name.c_str(), &info) == 0) return name;
  const std::vector<uint8_t> data = makefile(shape);
  // Written under a private name and renamed, so that a run that is stopped
  // half-way never leaves a short file under the cached name.
  const std::string temporary = name + "." + std::to_string(::getpid());
  FILE* file = std::fopen(temporary.c_str(), "wb");
  // The result of fclose counts too, because buffered bytes may fail to reach the disk only then.
  if (file == nullptr || std::fwrite(data.data(), 1, data.size(), file) != data.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
    std::exit(2);
  }
  std::rename(temporary.c_str(), name.c_str());
  return name;
}

// A path that cannot be opened and an empty file both give an empty vector.
std::vector<uint8_t> readwhole(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return data;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.insert(data.end(), chunk, chunk + got);
  std::fclose(file);
  return data;
}

}  // namespace bench
