/*
 * Stateless lookups of letters and durations, and conversions of MIDI note numbers to names and
 * frequencies.
 */
#include "ringtone/tables.h"

#include <cmath>

namespace ringtone {

int16_t pitchclass(char letter) {
  static const int16_t classes[7] = {9, 11, 0, 2, 4, 5, 7};
  const char l = lower(letter);
  return l >= 'a' && l <= 'g' ? classes[l - 'a'] : int16_t{-1};
}

bool isdurationnumber(long number) {
  for (const Duration& d : durations)
    if (d.number == number) return true;
  return false;
}

std::string pitchname(int16_t note) {
  // The cast keeps the index from going negative: -1 becomes 255, pitch class 3 in octave 21.
  const unsigned n = static_cast<uint8_t>(note);
  return pitchnames[n % 12] + std::to_string(n / 12);
}

double frequency(int16_t note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace ringtone
