#include "app/rtttlconverter.h"

#include <cstdint>
#include <cstdlib>

FILE* out = nullptr;

namespace {

const char* const pitchnames[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};

// The RTTTL durations a note may be written with, in the order in which they
// compete for a measured length: on a tie the earlier one wins.
struct Duration {
  int16_t number;  // as written: 1 whole, 2 half, ... 32 thirty-second
  bool dotted;
  int32_t length;  // in 32nds; a dotted 32nd rounds down to 1 and never wins
};
constexpr Duration durations[] = {
    {1, false, 32}, {1, true, 48}, {2, false, 16}, {2, true, 24}, {4, false, 8},  {4, true, 12},
    {8, false, 4},  {8, true, 6},  {16, false, 2}, {16, true, 3}, {32, false, 1}, {32, true, 1},
};

const Duration& nearestduration(int32_t length) {
  const Duration* best = &durations[0];
  for (const Duration& d : durations)
    if (std::labs(length - d.length) < std::labs(length - best->length)) best = &d;
  return *best;
}

// Writes the decimal digits of value at p and returns the end. Items are put
// together in a small buffer and written with one call: formatting each
// piece with fprintf cost more than reading the notes.
char* putnumber(char* p, int value) {
  unsigned magnitude = static_cast<unsigned>(value);
  if (value < 0) {
    *p++ = '-';
    magnitude = 0u - magnitude;
  }
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

char* puttext(char* p, const char* text) {
  while (*text != '\0') *p++ = *text++;
  return p;
}

// The separator before an item (':' before the first, ',' after), into the item's buffer.
char* putseparator(char* p, char16_t& separator) {
  *p++ = static_cast<char>(static_cast<unsigned char>(separator));
  separator = ',';
  return p;
}

// Times beyond this many 32nds (some 33 million whole notes) are held here, so
// that the output time and the lengths added to it stay far from overflowing.
constexpr int64_t timelimit = 0x3FFFFFFF;

}  // namespace

RtttlConverter::RtttlConverter(const char* filename) : MidiReader(filename, nullptr, moderead) {}

RtttlConverter::~RtttlConverter() = default;

void RtttlConverter::header(int16_t /*format*/, int16_t /*ntracks*/, int16_t division) {
  // Without ticks per quarter note there are no beats to measure notes by:
  // refuse the file rather than write durations that mean nothing.
  if (division == 0) {
    error("illegal midi division 0");
    abort_ = 1;
  } else if (division < 0) {
    error("SMPTE time division not supported");
    abort_ = 1;
  }
}

void RtttlConverter::trackstart(int16_t /*track*/, int32_t /*length*/, int16_t channel) {
  // Once the header is out the melody track has been found; all notes come from it.
  intrack_ = (channel == channel_ || channel == -2) && !headerwritten_ ? 1 : 0;
  if (!intrack_) stoptrack_ = 1;
}

// The time is taken from ticktime_ when a note starts or ends.
void RtttlConverter::deltatime(int32_t /*delta*/) {}

void RtttlConverter::metatext(int16_t type, uint16_t length, const char* /*kind*/, const char* text) {
  if (track_ != 1 || type != 3) return;
  uint16_t n = length < 10 ? length : 10;
  uint16_t i = 0;
  // A ':' would end the name early in the ringtone's header, so the name ends there.
  for (; text != nullptr && i < n && text[i] != '\0' && text[i] != ':'; ++i) name_[i] = text[i];
  name_[i] = '\0';
}

void RtttlConverter::tempo(int32_t msperbeat) {
  // A tempo of 0 has no beats per minute; the tempo in force stays.
  if (msperbeat <= 0) return;
  const uint32_t bpm = 60000000u / static_cast<uint32_t>(msperbeat);
  bpm_ = static_cast<int16_t>(static_cast<uint16_t>(bpm));
}

int32_t RtttlConverter::timein32nds() const {
  if (unitsperbeat_ <= 0) return 0;  // refused at the header; never counted
  const int64_t u = unitsperbeat_;
  const int64_t scaled = int64_t{ticktime_} * 8 + u / 2;
  // The same quotient in 32 bits while the dividend fits, which is cheaper.
  const int64_t time = scaled <= 0xFFFFFFFF ? static_cast<uint32_t>(scaled) / static_cast<uint32_t>(u) : scaled / u;
  return static_cast<int32_t>(time < timelimit ? time : timelimit);
}

void RtttlConverter::writeheader() {
  std::fprintf(out, "%s:d=%d,o=%d,b=%d", name_, defaultduration_, defaultoctave_, bpm_);
  separator_ = ':';
}

void RtttlConverter::writepause(int32_t length) {
  // The rests go out together, a buffer at a time.
  char items[64];
  char* end = items;
  int32_t c = 32;
  while (length > 0) {
    if (c > length) {
      c /= 2;
      continue;
    }
    if (end - items > 48) {
      std::fwrite(items, 1, static_cast<size_t>(end - items), out);
      end = items;
    }
    end = putseparator(end, separator_);
    if (32 / c != defaultduration_) end = putnumber(end, static_cast<int>(32 / c));
    *end++ = 'p';
    length -= c;
    written_ += c;
  }
  if (end != items) std::fwrite(items, 1, static_cast<size_t>(end - items), out);
}

void RtttlConverter::writenote(int16_t note, int32_t length) {
  const Duration& d = nearestduration(length);
  char item[32];
  char* end = putseparator(item, separator_);
  end = putnumber(end, d.number);
  end = puttext(end, pitchnames[static_cast<uint16_t>(note) % 12]);
  if (d.dotted) *end++ = '.';
  // The next rest is measured from here, so it absorbs the rounding.
  written_ += d.length;
  if (note / 12 != defaultoctave_) end = putnumber(end, note / 12);
  std::fwrite(item, 1, static_cast<size_t>(end - item), out);
}

void RtttlConverter::noteon(int16_t channel, int16_t note, int16_t /*velocity*/) {
  // A note byte above 127 (the reader has warned) names no pitch a ringtone can play.
  if (!intrack_ || channel != channel_ || note > 127) return;
  if (!headerwritten_) {
    headerwritten_ = 1;
    writeheader();
  }
  const int32_t now = timein32nds();
  if (notestart_ >= 0 && now > notestart_) {
    // Legato: the sounding note began earlier and lasts until this one starts.
    // When the same key is struck again, the Note Off that follows is the
    // earlier note's and must not end the new one.
    if (note == note_ && staleoffs_ < INT16_MAX) ++staleoffs_;
    endnote();
  }
  if (notestart_ < 0) {
    writepause(now - written_);
  } else if (note_ < note) {
    // A chord within one 32nd: the higher note takes over; nothing is written.
    noteoff(channel_, note_, 0);
  }
  if (note != note_) staleoffs_ = 0;
  notestart_ = written_;
  note_ = note;
}

void RtttlConverter::noteoff(int16_t channel, int16_t note, int16_t /*velocity*/) {
  if (!intrack_ || channel != channel_ || notestart_ < 0 || note != note_) return;
  if (staleoffs_ > 0) {
    --staleoffs_;
    return;
  }
  endnote();
}

void RtttlConverter::endnote() {
  const int32_t length = timein32nds() - notestart_;
  notestart_ = -1;
  if (length > 0) writenote(note_, length);
}
