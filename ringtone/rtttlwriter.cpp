#include "ringtone/rtttlwriter.h"

#include <cstddef>

#include "ringtone/tables.h"

namespace ringtone {

namespace {

constexpr int16_t defaultduration = 4;  // a rest of this duration is written without its number
constexpr int16_t defaultoctave = 5;    // a note in this octave is written without octave

// The texts of every note item and of every rest shorter than a whole one,
// made at compile time: writing a melody is then a copy per item, not a
// number formatted per item, and no run spends time making them.
struct NoteText {
  char text[8] = {};  // "16c#.10" at the longest
  uint8_t size = 0;
};
struct RestText {
  char text[24] = {};  // 31 32nds: "2p,p,8p,16p,32p"; no separator before the first
  uint8_t size = 0;
};

template <class Text>
constexpr void append(Text& t, const char* s) {
  while (*s != '\0') t.text[t.size++] = *s++;
}
template <class Text>
constexpr void appendnumber(Text& t, int n) {
  if (n >= 10) appendnumber(t, n / 10);
  t.text[t.size++] = static_cast<char>('0' + n % 10);
}

// The duration, pitch, dot and octave: a dotted quarter c# in octave 6 is 4c#.6.
constexpr NoteText notetext(const Duration& d, int note) {
  NoteText t;
  appendnumber(t, d.number);
  append(t, pitchnames[note % 12]);
  if (d.dotted) append(t, ".");
  if (note / 12 != defaultoctave) appendnumber(t, note / 12);
  return t;
}

// Rests are never dotted: whole, half, quarter, eighth, 16th and 32nd rests,
// the longest that fits first; a rest of the default duration is a bare p.
constexpr RestText resttext(int32_t length) {
  RestText t;
  while (length > 0) {
    const int32_t c = restpiece(length);
    if (t.size > 0) append(t, ",");
    if (wholenote / c != defaultduration) appendnumber(t, wholenote / c);
    append(t, "p");
    length -= c;
  }
  return t;
}

struct Texts {
  NoteText notes[12][128];    // by place in durations[], then note
  RestText rests[wholenote];  // by length
  RestText wholerest;
  constexpr Texts() : notes(), rests(), wholerest(resttext(wholenote)) {
    for (size_t d = 0; d < 12; ++d)
      for (int note = 0; note < 128; ++note) notes[d][note] = notetext(durations[d], note);
    for (int32_t length = 0; length < wholenote; ++length) rests[length] = resttext(length);
  }
};

constexpr Texts made;
static_assert(made.notes[4][73].size == 4 && made.notes[4][73].text[2] == '#', "a quarter c# in octave 6 is 4c#6");

constexpr const Texts& texts() { return made; }

}  // namespace

void RtttlWriter::begin(const Header& header) {
  out_.put(header.name);
  out_.put(":d=");
  out_.putnumber(defaultduration);
  out_.put(",o=");
  out_.putnumber(defaultoctave);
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

void RtttlWriter::writerest(int32_t length) {
  if (length <= 0) return;
  const Texts& t = texts();
  for (; length >= wholenote; length -= wholenote) {
    separate();
    out_.putshort(t.wholerest.text, t.wholerest.size);
  }
  if (length == 0) return;
  separate();
  out_.putshort(t.rests[static_cast<size_t>(length)].text, t.rests[static_cast<size_t>(length)].size);
}

// The number is written even when it is the default duration.
void RtttlWriter::writenote(int16_t note, int32_t length) {
  const NoteText& text = texts().notes[nearestindex(length)][static_cast<uint16_t>(note) % 128];
  separate();
  out_.putshort(text.text, text.size);
}

}  // namespace ringtone
