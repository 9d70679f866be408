#include "ringtone/filters.h"

#include <cmath>
#include <cstdlib>

namespace ringtone {

int16_t intorange(int32_t note, int16_t low, int16_t high) {
  while (note < low) note += 12;
  while (note > high) note -= 12;
  return static_cast<int16_t>(note);
}

void Transpose::add(const Item& item) {
  if (item.isrest()) {
    next_.add(item);
    return;
  }
  next_.add({intorange(int32_t{item.note} + semitones_, 0, 127), item.length});
}

void Section::begin(const Header& header) {
  const double ms32 = header.ms32();
  if (ms32 > 0) {
    start_ = std::llround(startms_ / ms32);
    if (lengthms_ >= 0) stop_ = start_ + std::llround(lengthms_ / ms32);
  }
  Filter::begin(header);
}

// A note belongs to the section when it starts within it; a rest is cut at
// the section's start.
void Section::add(const Item& item) {
  const int64_t from = time_;
  time_ += item.length;
  if (notes_ == 0 || (stop_ >= 0 && from >= stop_)) return;
  if (item.isrest()) {
    const int64_t cut = from < start_ ? start_ - from : 0;
    if (cut < item.length) rest_ += static_cast<int32_t>(item.length - cut);
    return;
  }
  if (from < start_) return;
  if (rest_ > 0) next_.add({restnote, rest_});
  rest_ = 0;
  next_.add(item);
  if (notes_ > 0) --notes_;
}

void Trim::add(const Item& item) {
  if (item.isrest() && !noted_) return;
  noted_ = true;
  next_.add(item);
}

void Fit::begin(const Header& header) {
  melody_.header = header;
  melody_.begun = true;
}

void Fit::add(const Item& item) { melody_.items.push_back(item); }

// The octave shift that puts the most notes into the played octaves; on a
// tie the smallest shift.
void Fit::end() {
  int best = 0;
  long bestcount = -1;
  for (int distance = 0; distance <= 10; ++distance) {
    for (int sign : {1, -1}) {
      const int shift = sign * distance * 12;
      long count = 0;
      for (const Item& item : melody_.items)
        if (!item.isrest() && item.note + shift >= strict::lowestnote && item.note + shift <= strict::highestnote)
          ++count;
      if (count > bestcount) {
        bestcount = count;
        best = shift;
      }
    }
  }
  for (Item& item : melody_.items)
    if (!item.isrest()) item.note = intorange(item.note + best, strict::lowestnote, strict::highestnote);
  play(melody_, next_);
}

void Retitle::begin(const Header& header) {
  Header changed = header;
  if (named_) changed.name = ringtonename(name_);
  if (bpm_ > 0) changed.bpm = bpm_;
  Filter::begin(changed);
}

std::string ringtonename(const std::string& text) { return text.substr(0, namelength(text.data(), text.size())); }

}  // namespace ringtone
