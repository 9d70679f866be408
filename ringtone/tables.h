// The musical and ringtone facts every melody format shares: pitch names,
// the tempi read and what strict players keep, the note lengths a ringtone
// item can have, the frequency of a MIDI note, and the text helpers of the
// parsers. Each is defined here only.
#ifndef RINGTONE_TABLES_H
#define RINGTONE_TABLES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "midi/midiexport.h"
#include "midi/midinames.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

// Names by pitch class: MIDI note n is pitchnames[n % 12] in octave n / 12
// (note 60, middle C, is c in octave 5): the MIDI library's pitch classes.
// The formats write the letter and the sharp in their own ways.
inline constexpr const char* const (&pitchnames)[12] = pitchclassnames;
constexpr char pitchletter(int16_t pitchclass) { return pitchnames[pitchclass][0]; }
constexpr bool issharp(int16_t pitchclass) { return pitchnames[pitchclass][1] == '#'; }

// A Set Tempo gives microseconds per beat: 60000000 / tempo beats per minute.
constexpr uint32_t usperminute = 60000000;

// What the lenient text parsers read: tempi from 1 beat per minute
// (cantorix -bpm writes b=1) to one microsecond per beat, the shortest Set
// Tempo; RTTTL names of up to 255 characters and octaves 0 to 10.
constexpr long slowestread = 1;
constexpr long fastestread = usperminute;
constexpr size_t longestreadname = 255;
constexpr long highestreadoctave = 10;

// What strict players (the phones the formats were made for) keep: a name of
// at most 10 characters, which a ':' would end; octaves 4 to 7, MIDI notes 48
// to 95; tempi of 25 to 900 beats per minute.
namespace strict {
constexpr size_t longestname = 10;
constexpr char nameend = ':';
constexpr int16_t lowestoctave = 4;
constexpr int16_t highestoctave = 7;
constexpr int16_t lowestnote = lowestoctave * 12;
constexpr int16_t highestnote = highestoctave * 12 + 11;
constexpr int16_t slowesttempo = 25;
constexpr int16_t fastesttempo = 900;
}  // namespace strict

// "4 to 60000000": a range as the messages give it.
inline std::string rangetext(long low, long high) { return std::to_string(low) + " to " + std::to_string(high); }

// How many bytes of text[0, length) a ringtone's name takes: at most
// strict::longestname, ending before a ':' or a NUL.
inline size_t namelength(const char* text, size_t length) {
  size_t n = 0;
  while (text != nullptr && n < length && n < strict::longestname && text[n] != strict::nameend && text[n] != '\0') ++n;
  return n;
}

// ASCII case and blanks, whatever the locale: the letters and separators of
// the text formats. Blanks are spaces and tabs; line ends are the formats'
// own concern.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool lineend(char c) { return c == '\r' || c == '\n'; }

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
inline constexpr Duration durations[12] = {
    {1, false, 32}, {1, true, 48}, {2, false, 16}, {2, true, 24}, {4, false, 8},  {4, true, 12},
    {8, false, 4},  {8, true, 6},  {16, false, 2}, {16, true, 3}, {32, false, 1}, {32, true, 1},
};

namespace detail {
// Lengths up to here are looked up; every longer one is nearest to the
// dotted whole note, the longest candidate.
constexpr int32_t tabledlength = 48;
constexpr int32_t distance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }
// The place in durations[] of the nearest candidate, by length.
struct NearestTable {
  uint8_t index[tabledlength + 1] = {};
  constexpr NearestTable() {
    for (int32_t length = 0; length <= tabledlength; ++length) {
      uint8_t best = 0;
      for (uint8_t d = 1; d < 12; ++d)
        if (distance(length, durations[d].length) < distance(length, durations[best].length)) best = d;
      index[length] = best;
    }
  }
};
inline constexpr NearestTable nearest;
}  // namespace detail

// The duration nearest to a measured length in 32nds (41 and more: the
// dotted whole note); its place in durations[].
inline size_t nearestindex(int32_t length) {
  if (length < 0) length = 0;  // as near to the 32nd as 0 is
  return length <= detail::tabledlength ? detail::nearest.index[length] : 1;
}
inline const Duration& nearestduration(int32_t length) { return durations[nearestindex(length)]; }

// The longest rest of whole to 32nd that fits in `length` 32nds (at least
// 1): the writers split rests into such pieces, longest first.
constexpr int32_t restpiece(int32_t length) {
  int32_t c = wholenote;
  while (c > 1 && c > length) c /= 2;
  return c;
}

// The pitch class of a note letter a to g (either case), -1 for any other
// character: a is 9, c is 0.
int16_t pitchclass(char letter);

// Whether `number` is one of the durations' numbers (1, 2, 4, 8, 16, 32).
bool isdurationnumber(long number);

// A note as the ringtone writes it, in octave n / 12: 60 is "c5", 73 "c#6".
// A number above 127 (from a damaged file) is taken in 8 bits.
std::string pitchname(int16_t note);

// Beats per minute of a tempo in microseconds per beat (> 0), to the nearest
// whole number: 789474 us is 76 (75.99996) beats per minute.
constexpr uint32_t beatsperminute(uint32_t usperbeat) { return (usperminute + usperbeat / 2) / usperbeat; }

// Frequency in Hz of MIDI note n: 440 * 2^((n - 69) / 12).
double frequency(int16_t note);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
