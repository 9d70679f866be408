/*
 * Gives parsed items their times in milliseconds, and holds the quoting and number reading that
 * the RTTTL checker and parser share. Both timing functions add up whole ticks before scaling by
 * the tempo.
 */
#include "ringtone/ringtone.h"

#include <cstdio>

#include "ringtone/tables.h"

namespace ringtone {

namespace {
// Four quarter notes of 60000 / bpm each: 2000 ms at 120. A bpm of zero or less makes all times 0
// instead of dividing by zero.
double msperwhole(long bpm) { return bpm > 0 ? 4 * 60000.0 / static_cast<double>(bpm) : 0.0; }
}  // namespace

std::vector<Sounding> schedule(const Ringtone& tone) {
  std::vector<Sounding> notes;
  const double mspertick = msperwhole(tone.bpm) / tickswhole;
  int64_t tick = 0;  // counted in ticks so that no rounding builds up
  for (const Sound& s : tone.items) {
    if (!s.isrest())
      notes.push_back(
          {s.note, frequency(s.note), static_cast<double>(tick) * mspertick, s.ticks * mspertick, s.offset, s.size});
    tick += s.ticks;
  }
  return notes;
}

double lengthms(const Ringtone& tone) {
  int64_t ticks = 0;
  for (const Sound& s : tone.items) ticks += s.ticks;
  return static_cast<double>(ticks) * msperwhole(tone.bpm) / tickswhole;
}

std::string quotedtext(const std::string& text, size_t offset, size_t size, size_t limit) {
  std::string out = "\"";
  for (size_t i = offset; i < text.size() && i - offset < size && i - offset < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    }
  }
  return out + "\"";
}

long readnumber(const std::string& text, size_t& at, size_t end) {
  if (end > text.size()) end = text.size();
  if (at >= end || text[at] < '0' || text[at] > '9') return -1;
  long value = 0;
  size_t count = 0;
  // Digits past the ninth are still consumed, so `at` lands behind the whole number, but they no
  // longer enter value, which therefore fits a 32-bit long.
  for (; at < end && text[at] >= '0' && text[at] <= '9'; ++at, ++count)
    if (count < 9) value = value * 10 + (text[at] - '0');
  return count > 9 ? toomany : value;
}

}  // namespace ringtone
