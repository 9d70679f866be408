/*
 * Writes the melody as it streams: begin puts out the header and opens the Notes line, each add
 * appends to that line, and end closes it. Nothing is held back, so the calls must come in that
 * order.
 */
#include "ringtone/fmfwriter.h"

#include <cstdint>
#include <string>

#include "ringtone/tables.h"

namespace ringtone {

namespace {

constexpr int16_t lowest = 24;  // C1: the format's octaves start at 1

}  // namespace

void FmfWriter::begin(const Header& header) {
  const int16_t bpm =
      caveats_.tempo(header.bpm, 1, INT16_MAX, "Flipper Music Format's BPM is a positive number", "BPM: ");
  out_.put("Filetype: Flipper Music Format\nVersion: 0\nBPM: ");
  out_.putnumber(bpm);
  out_.put("\nDuration: 4\nOctave: 4\nNotes: ");
  // Empty for the first item only; separate() then switches to the comma, so none trails at the
  // end.
  separator_ = "";
}

void FmfWriter::separate() {
  out_.put(separator_);
  separator_ = ", ";
}

void FmfWriter::add(const Item& item) {
  if (item.isrest()) {
    for (int32_t length = item.length; length > 0;) {
      const int32_t c = restpiece(length);
      separate();
      // A piece of 8 32nds is a quarter and comes out as 4P.
      out_.putnumber(wholenote / c);
      out_.put('P');
      length -= c;
    }
    return;
  }
  const int16_t note =
      caveats_.note(item.note, lowest,
                    "Flipper Music Format has no octave below 1 (MIDI note 24): lower notes written octaves higher");
  const Duration& d = nearestduration(item.length);
  separate();
  out_.putnumber(d.number);
  // The letter in upper case, then the sharp.
  out_.put(static_cast<char>(pitchletter(note % 12) - 'a' + 'A'));
  if (issharp(note % 12)) out_.put('#');
  // Note 60 gives 60 / 12 - 1 = 4.
  out_.putnumber(note / 12 - 1);
  if (d.dotted) out_.put('.');
}

void FmfWriter::end() { out_.put('\n'); }

}  // namespace ringtone
