// The musical facts every melody format shares: pitch names, the note
// lengths a ringtone item can have, and the frequency of a MIDI note.
#ifndef RINGTONE_TABLES_H
#define RINGTONE_TABLES_H

#include <cstdint>

namespace ringtone {

// Names by pitch class: MIDI note n is pitchnames[n % 12] in octave n / 12
// (note 60, middle C, is c in octave 5).
extern const char* const pitchnames[12];

// Lengths are counted in 32nd notes: a whole note is 32, a quarter 8.
constexpr int32_t wholenote = 32;

// A note duration as the text formats write it: 1 whole, 2 half, ... 32
// thirty-second, dotted for 1.5 times as long.
struct Duration {
  int16_t number;
  bool dotted;
  int32_t length;  // in 32nds; a dotted 32nd rounds down to 1 and never wins
};

// The candidates in the order in which they compete for a measured length:
// on a tie the earlier one wins.
extern const Duration durations[12];

// The duration nearest to a measured length in 32nds (41 and more: the
// dotted whole note).
const Duration& nearestduration(int32_t length);

// The duration of exactly this length, or nullptr when there is none.
const Duration* durationof(int32_t length);

// Frequency in Hz of MIDI note n: 440 * 2^((n - 69) / 12).
double frequency(int16_t note);

}  // namespace ringtone

#endif
