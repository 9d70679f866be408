/*
 * Collects notes and other events at absolute ticks, in whatever order they are added, and turns
 * them into the data of a MIDI track. The adding methods return the track, so calls can be
 * chained, and bytes() sorts a copy at the end. The pop song's parts are plain note lists that
 * PopSong::file() passes through this path into a two-track file.
 */
#include "tests/support/songs.h"

#include <algorithm>

SongTrack& SongTrack::name(const std::string& text) {
  Bytes data = {0xff, 0x03};
  const Bytes length = varlen(static_cast<uint32_t>(text.size()));
  data.insert(data.end(), length.begin(), length.end());
  data.insert(data.end(), text.begin(), text.end());
  events_.push_back({0, 0, data});
  return *this;
}

SongTrack& SongTrack::tempo(uint32_t tick, uint32_t microseconds) {
  // The tempo is microseconds per quarter in three bytes, high byte first, so it must stay below
  // 2^24: 500000 gives 07 a1 20.
  events_.push_back({tick,
                     0,
                     {0xff, 0x51, 0x03, static_cast<uint8_t>(microseconds >> 16),
                      static_cast<uint8_t>(microseconds >> 8), static_cast<uint8_t>(microseconds)}});
  return *this;
}

SongTrack& SongTrack::program(uint32_t tick, uint8_t channel, uint8_t number) {
  events_.push_back({tick, 2, {static_cast<uint8_t>(0xc0 | channel), number}});
  return *this;
}

SongTrack& SongTrack::note(uint8_t channel, uint8_t pitch, uint32_t start, uint32_t length, uint8_t velocity) {
  events_.push_back({start, 2, {static_cast<uint8_t>(0x90 | channel), pitch, velocity}});
  // Order 1 puts this before a Note On at the same tick, so a repeated pitch ends before it starts
  // again. A length of 0 would therefore put the Note Off ahead of its own Note On.
  events_.push_back({start + length, 1, {static_cast<uint8_t>(0x80 | channel), pitch, 0x40}});
  return *this;
}

SongTrack& SongTrack::line(uint8_t channel, uint32_t start, const std::vector<std::pair<uint8_t, uint32_t>>& notes,
                           uint32_t gap) {
  uint32_t at = start;
  for (const auto& n : notes) {
    // The gap must not exceed the note's length, as the subtraction is unsigned. With the default
    // gap of 6 a quarter of 96 sounds for 90 ticks and the next note starts at 96.
    if (n.first != 0) note(channel, n.first, at, n.second - gap);
    at += n.second;
  }
  return *this;
}

SongTrack& SongTrack::raw(uint32_t tick, const Bytes& event) {
  events_.push_back({tick, 2, event});
  return *this;
}

Bytes SongTrack::bytes() const {
  std::vector<Event> sorted = events_;
  // Events equal in tick and order keep the order of their calls, so a program change must be
  // added before the note it is meant for.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  Bytes data;
  uint32_t now = 0;
  for (const Event& e : sorted) {
    // Sorting keeps this difference from going below zero. Two quarters from line() at tick 0 give
    // the deltas 0, 90, 6 and 90.
    const Bytes delta = varlen(e.tick - now);
    data.insert(data.end(), delta.begin(), delta.end());
    data.insert(data.end(), e.data.begin(), e.data.end());
    now = e.tick;
  }
  const Bytes end = hex("00 ff 2f 00");
  data.insert(data.end(), end.begin(), end.end());
  return data;
}

ScoreLine joined(std::initializer_list<ScoreLine> parts) {
  ScoreLine all;
  for (const ScoreLine& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

namespace {
constexpr uint32_t q = PopSong::quarter;
constexpr uint32_t h = 2 * q;
constexpr uint32_t w = 4 * q;
}  // namespace

const ScoreLine PopSong::intro = {{0, 2 * w}};
const ScoreLine PopSong::verse = {{60, q}, {62, q}, {64, q}, {65, q}, {67, h}, {64, h},
                                  {65, q}, {64, q}, {62, q}, {60, q}, {62, w}};
const ScoreLine PopSong::chorus = {{67, q}, {69, q}, {67, q}, {64, q}, {72, h}, {69, h}, {67, q}, {65, q},
                                   {64, q}, {62, q}, {64, w}, {67, q}, {69, q}, {67, q}, {64, q}, {72, h},
                                   {74, h}, {72, q}, {71, q}, {69, q}, {67, q}, {72, w}};
const ScoreLine PopSong::bridge = {{69, q}, {69, q}, {71, q}, {71, q}, {72, w},
                                   {71, q}, {69, q}, {67, q}, {65, q}, {64, w}};

// 38 bars of 384 ticks, 14592 in all, or 76 seconds at 120 bpm.
ScoreLine PopSong::whole() { return joined({intro, verse, verse, chorus, bridge, chorus, chorus}); }

Bytes PopSong::file(const ScoreLine& line, const std::string& name) {
  SongTrack conductor;
  conductor.tempo(0, 500000);
  if (!name.empty()) conductor.name(name);
  return smf(1, quarter, {conductor.bytes(), SongTrack().line(0, 0, line).bytes()});
}
