// Songs for tests, written as a score: notes at beats, in tracks with names,
// programs and tempi, turned into the bytes of a Standard MIDI File.
#ifndef TESTS_SUPPORT_SONGS_H
#define TESTS_SUPPORT_SONGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

// One track chunk's events at absolute ticks; bytes() orders them by tick
// (Note Offs before Note Ons at the same tick) and writes the delta times.
class SongTrack {
 public:
  SongTrack& name(const std::string& text);
  SongTrack& tempo(uint32_t tick, uint32_t microseconds);
  SongTrack& program(uint32_t tick, uint8_t channel, uint8_t program);
  // A note on a channel index 0-15, from tick `start` for `length` ticks.
  SongTrack& note(uint8_t channel, uint8_t pitch, uint32_t start, uint32_t length, uint8_t velocity = 80);
  // Notes one after another from `start`: pitch and length in ticks, each
  // sounding for all but `gap` ticks of its length; pitch 0 is a rest.
  SongTrack& line(uint8_t channel, uint32_t start, const std::vector<std::pair<uint8_t, uint32_t>>& notes,
                  uint32_t gap = 6);
  SongTrack& raw(uint32_t tick, const Bytes& event);
  Bytes bytes() const;

 private:
  struct Event {
    uint32_t tick;
    int order;  // at one tick: meta first, then Note Offs, then the rest
    Bytes data;
  };
  std::vector<Event> events_;
};

#endif
