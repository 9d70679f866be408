#include "ringtone/rtttlwriter.h"

#include <array>
#include <string>

#include "ringtone/tables.h"

namespace ringtone {

namespace {

constexpr int16_t defaultduration = 4;  // a rest of this duration is written without its number
constexpr int16_t defaultoctave = 5;    // a note in this octave is written without octave

// The texts of every note item and of every rest shorter than a whole one,
// made once: writing a melody is then a copy per item, not a number
// formatted per item.
struct NoteText {
  char text[8];  // "16c#.10" at the longest
  uint8_t size;
};
struct RestText {
  char text[24];  // 31 32nds: "2p,p,8p,16p,32p"; no separator before the first
  uint8_t size;
};

template <class Text>
void settext(Text& t, const std::string& s) {
  s.copy(t.text, sizeof t.text);
  t.size = static_cast<uint8_t>(s.size());
}

// The duration, pitch, dot and octave: a dotted quarter c# in octave 6 is 4c#.6.
std::string notetext(const Duration& d, int note) {
  std::string s = std::to_string(d.number) + pitchnames[note % 12];
  if (d.dotted) s += '.';
  if (note / 12 != defaultoctave) s += std::to_string(note / 12);
  return s;
}

// Rests are never dotted: whole, half, quarter, eighth, 16th and 32nd rests,
// the longest that fits first; a rest of the default duration is a bare p.
std::string resttext(int32_t length) {
  std::string s;
  while (length > 0) {
    const int32_t c = restpiece(length);
    if (!s.empty()) s += ',';
    if (wholenote / c != defaultduration) s += std::to_string(wholenote / c);
    s += 'p';
    length -= c;
  }
  return s;
}

struct Texts {
  std::array<std::array<NoteText, 128>, 12> notes;  // by place in durations[], then note
  std::array<RestText, wholenote> rests;            // by length
  RestText wholerest;
  Texts() {
    for (size_t d = 0; d < 12; ++d)
      for (int note = 0; note < 128; ++note) settext(notes[d][note], notetext(durations[d], note));
    for (int32_t length = 0; length < wholenote; ++length) settext(rests[length], resttext(length));
    settext(wholerest, resttext(wholenote));
  }
};

const Texts& texts() {
  static const Texts made;
  return made;
}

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
