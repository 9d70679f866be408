#include "ringtone/imelodywriter.h"

#include <string>

#include "ringtone/tables.h"

namespace ringtone {

namespace {

constexpr int16_t lowest = 24;  // *0c; the highest prefix, *8, reaches above MIDI's 127
enum Kind { name = Caveats::own };

}  // namespace

void IMelodyWriter::begin(const Header& header) {
  out_.put("BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n");
  if (!header.name.empty()) {
    // A line break inside the name would end the field early.
    std::string text = header.name;
    for (char& c : text) {
      if (static_cast<unsigned char>(c) >= 0x20) continue;
      c = ' ';
      caveats_.once(name, "iMelody's NAME is one line: control characters in the name written as blanks");
    }
    out_.put("NAME:");
    out_.put(text);
    out_.put("\r\n");
  }
  const int16_t beat =
      caveats_.tempo(header.bpm, strict::slowesttempo, strict::fastesttempo,
                     "iMelody's BEAT is " + rangetext(strict::slowesttempo, strict::fastesttempo), "BEAT:");
  out_.put("BEAT:");
  out_.putnumber(beat);
  out_.put("\r\nMELODY:");
}

// The duration digit: 0 for a whole note to 5 for a 32nd.
void IMelodyWriter::writeduration(int16_t number, bool dotted) {
  int16_t digit = 0;
  while ((1 << digit) < number) ++digit;
  out_.put(static_cast<char>('0' + digit));
  if (dotted) out_.put('.');
}

void IMelodyWriter::add(const Item& item) {
  if (item.isrest()) {
    for (int32_t length = item.length; length > 0;) {
      const int32_t c = restpiece(length);
      out_.put('r');
      writeduration(static_cast<int16_t>(wholenote / c), false);
      length -= c;
    }
    return;
  }
  const int16_t note = caveats_.note(
      item.note, lowest, "iMelody has no octave below *0 (MIDI note 24): lower notes written octaves higher");
  const Duration& d = nearestduration(item.length);
  out_.put('*');
  out_.putnumber(note / 12 - 2);
  // iMelody writes the sharp before the letter: "#c".
  if (issharp(note % 12)) out_.put('#');
  out_.put(pitchletter(note % 12));
  writeduration(d.number, d.dotted);
}

void IMelodyWriter::end() { out_.put("\r\nEND:IMELODY\r\n"); }

}  // namespace ringtone
