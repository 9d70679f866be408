// A ringtone read back from its text (RTTTL, iMelody, FMF): the header's
// facts and the items with their places in the text, for the tools that
// turn a text into MIDI or sound and for the web page that highlights the
// item that sounds.
#ifndef RINGTONE_RINGTONE_H
#define RINGTONE_RINGTONE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/midiexport.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

// Parsed lengths are counted in ticks of 96 to the quarter note, so that
// every length the formats write is whole: a dotted 32nd is 18, an iMelody
// 32nd triplet 8.
constexpr int32_t tickswhole = 384;

struct Sound {
  int16_t note;   // MIDI note 0-127, or restnote (melody.h)
  int32_t ticks;  // length, tickswhole to the whole note
  size_t offset;  // where the item is in the text
  size_t size;    // how many characters it takes there
  bool isrest() const { return note < 0; }
};

struct Ringtone {
  std::string name;
  long duration = 4;  // the default duration and octave as the text gives them
  long octave = 6;
  long bpm = 63;  // quarter notes per minute
  std::vector<Sound> items;
};

// One note as it sounds: for a player, a preview or a highlight.
struct Sounding {
  int16_t note;
  double frequency;  // Hz
  double startms;
  double lengthms;
  size_t offset;  // the item in the text
  size_t size;
};

// The notes of the ringtone in time order; rests are the gaps between them.
std::vector<Sounding> schedule(const Ringtone& tone);

// The whole length of the ringtone in milliseconds, rests included.
double lengthms(const Ringtone& tone);

// Text from a file, printable as one quoted item: bytes outside printable
// ASCII become \xNN, quote and backslash are escaped; at most `limit` bytes.
std::string quotedtext(const std::string& text, size_t offset, size_t size, size_t limit = 40);

// Reads the digits at `at` (moving past them): their value, `toomany` beyond
// 9 digits, or -1 when there is none.
constexpr long toomany = 1000000000;
long readnumber(const std::string& text, size_t& at, size_t end);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
