// Songs for tests, written as a score: notes at beats, in tracks with names,
// programs and tempi, turned into the bytes of a Standard MIDI File.
#ifndef TESTS_SUPPORT_SONGS_H
#define TESTS_SUPPORT_SONGS_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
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

// Notes by MIDI number (60 is middle C) and length in ticks, 0 a rest: what
// SongTrack::line takes.
using ScoreLine = std::vector<std::pair<uint8_t, uint32_t>>;
ScoreLine joined(std::initializer_list<ScoreLine> parts);

// A pop song's parts in 4/4 at 96 ticks a quarter, a line a bar: the verse's
// four bars end on a held d, the chorus's eight come back to the phrase of
// their first bar at bar 5 and end on a held c, the bridge has four.
struct PopSong {
  static constexpr uint32_t quarter = 96;
  static const ScoreLine intro;  // two bars before the tune comes in
  static const ScoreLine verse;
  static const ScoreLine chorus;
  static const ScoreLine bridge;
  // intro, verse, verse, chorus, bridge, chorus, chorus
  static ScoreLine whole();
  // The line on channel 1 of track 2 at 120 bpm; track 1 named when a name is given.
  static Bytes file(const ScoreLine& line, const std::string& name = "");
};

#endif
