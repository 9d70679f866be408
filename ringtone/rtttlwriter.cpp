#include "ringtone/rtttlwriter.h"

#include "ringtone/tables.h"

namespace ringtone {

void RtttlWriter::begin(const Header& header) {
  out_.put(header.name);
  out_.put(":d=");
  out_.putnumber(defaultduration_);
  out_.put(",o=");
  out_.putnumber(defaultoctave_);
  out_.put(",b=");
  out_.putnumber(header.bpm);
  separator_ = ':';
}

void RtttlWriter::add(const Item& item) {
  if (item.isrest())
    writerest(item.length);
  else
    writenote(item.note, item.length);
}

void RtttlWriter::separate() {
  out_.put(separator_);
  separator_ = ',';
}

// Rests are never dotted: whole, half, quarter, eighth, 16th and 32nd rests,
// the longest that fits first; a rest of the default duration is a bare p.
void RtttlWriter::writerest(int32_t length) {
  int32_t c = wholenote;
  while (length > 0) {
    if (c > length) {
      c /= 2;
      continue;
    }
    separate();
    if (wholenote / c != defaultduration_) out_.putnumber(wholenote / c);
    out_.put('p');
    length -= c;
  }
}

// The number is written even when it is the default duration.
void RtttlWriter::writenote(int16_t note, int32_t length) {
  const Duration& d = nearestduration(length);
  separate();
  out_.putnumber(d.number);
  out_.put(pitchnames[static_cast<uint16_t>(note) % 12]);
  if (d.dotted) out_.put('.');
  if (note / 12 != defaultoctave_) out_.putnumber(note / 12);
}

}  // namespace ringtone
