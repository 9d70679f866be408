#include "ringtone/tables.h"

#include <cmath>

namespace ringtone {

const char* const pitchnames[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};

const Duration* durationof(int32_t length) {
  for (const Duration& d : durations)
    if (d.length == length) return &d;
  return nullptr;
}

double frequency(int16_t note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace ringtone
