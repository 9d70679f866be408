#ifndef BENCH_BENCHFILES_H
#define BENCH_BENCHFILES_H

// Standard MIDI Files made by the benchmarks themselves, so that every run
// measures the same bytes and anyone can repeat it. The files are built with
// a plain byte builder (fast enough for 100 MB) and cached on disk by name.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class Kind {
  notes,         // dense Note On / Note Off pairs, every status byte written out
  runningnotes,  // the same notes with running status (Note On velocity 0 as release)
  mixed,         // notes with controllers, program changes, pitch bends and text events
  sysex,         // notes with system exclusive messages of sysexsize bytes each
  staggered,     // runningnotes with track i starting i - 1 ticks late: tracks seldom share a tick
};

struct Shape {
  Kind kind = Kind::runningnotes;
  int tracks = 1;
  int64_t bytes = 1 << 20;  // target size of the whole file
  int sysexsize = 4096;     // Kind::sysex only: data bytes per message
};

// Division of every generated file: a 32nd note is 12 ticks, so every delta
// time of the note patterns fits one byte.
constexpr int division = 96;

const char* kindname(Kind kind);
// Parses "notes", "runningnotes", "mixed" or "sysex"; false for anything else.
bool parsekind(const std::string& text, Kind& kind);

// The complete file for a shape. Track 1 starts with a track name and a tempo;
// track i plays on channel (i - 1) mod 16, so the default melody channel 1 is
// in track 1. The file is within a few bytes of shape.bytes. When events is
// given it receives the number of events written (End of Track included),
// which is what a full decode reports.
std::vector<uint8_t> makefile(const Shape& shape, int64_t* events = nullptr);

// Path of the cached file for a shape, created when missing. The directory is
// $CANTORIX_BENCH_DIR, or /tmp/cantorix-bench when that is not set.
std::string cachedfile(const Shape& shape);
std::string benchdir();

std::vector<uint8_t> readwhole(const std::string& path);

}  // namespace bench

#endif
