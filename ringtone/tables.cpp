#include "ringtone/tables.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace ringtone {

const char* const pitchnames[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};

const Duration durations[12] = {
    {1, false, 32}, {1, true, 48}, {2, false, 16}, {2, true, 24}, {4, false, 8},  {4, true, 12},
    {8, false, 4},  {8, true, 6},  {16, false, 2}, {16, true, 3}, {32, false, 1}, {32, true, 1},
};

namespace {

// Lengths from 0 up to here are looked up; every longer one is nearest to
// the dotted whole note, the longest candidate.
constexpr int32_t tabled = 48;

const Duration& searchnearest(int32_t length) {
  const Duration* best = &durations[0];
  for (const Duration& d : durations)
    if (std::labs(length - d.length) < std::labs(length - best->length)) best = &d;
  return *best;
}

// The search above, done once for every tabled length.
const std::array<const Duration*, tabled + 1>& nearesttable() {
  static const std::array<const Duration*, tabled + 1> table = [] {
    std::array<const Duration*, tabled + 1> t{};
    for (int32_t length = 0; length <= tabled; ++length) t[static_cast<size_t>(length)] = &searchnearest(length);
    return t;
  }();
  return table;
}

}  // namespace

const Duration& nearestduration(int32_t length) {
  if (length < 0 || length > tabled) return searchnearest(length);
  return *nearesttable()[static_cast<size_t>(length)];
}

const Duration* durationof(int32_t length) {
  for (const Duration& d : durations)
    if (d.length == length) return &d;
  return nullptr;
}

double frequency(int16_t note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace ringtone
