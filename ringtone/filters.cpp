/*
 * Filters are chained through next_: begin brings the header, add the items, and end closes the
 * tune. Transpose, Section, Trim and Retitle change or drop items as they stream past. Hook and
 * Fit must see the notes before they can decide, so they collect them in melody_ and hand nothing
 * on before end. HeaderGate holds the header back until the first item or a call of release.
 */
#include "ringtone/filters.h"

#include <algorithm>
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
  next_.add({intorange(int32_t{item.note} + semitones_, low_, high_), item.length});
}

void Section::begin(const Header& header) {
  const double ms32 = header.ms32();
  if (ms32 > 0) {
    // With a 32nd of 62.5 ms, a startms_ of 1000 becomes 16. When ms32 is not positive, the
    // defaults stay: start 0 and no stop.
    start_ = std::llround(startms_ / ms32);
    if (lengthms_ >= 0) stop_ = start_ + std::llround(lengthms_ / ms32);
  }
  Filter::begin(header);
}

// A note belongs to the section when it starts within it; a rest is cut at
// the section's start.
void Section::add(const Item& item) {
  const int64_t from = time_;
  // Time advances for dropped items too, because complete() and the start of later items are
  // measured by it.
  time_ += item.length;
  if (notes_ == 0 || (stop_ >= 0 && from >= stop_)) return;
  if (item.isrest()) {
    const int64_t cut = from < start_ ? start_ - from : 0;
    // With start_ at 16, a rest of 8 at time 10 loses 6 and leaves 2. Rests add up until a note
    // takes them.
    if (cut < item.length) rest_ += static_cast<int32_t>(item.length - cut);
    return;
  }
  if (from < start_) return;
  if (rest_ > 0) next_.add({restnote, rest_});
  rest_ = 0;
  next_.add(item);
  if (notes_ > 0) --notes_;
}

void HeaderGate::add(const Item& item) {
  release();
  next_.add(item);
}

void HeaderGate::release() {
  if (!begun_) next_.begin(header_);
  begun_ = true;
}

void HeaderGate::end() {
  if (begun_) next_.end();
}

bool Section::complete() const { return notes_ == 0 || (stop_ >= 0 && time_ >= stop_) || Filter::complete(); }

void Hook::begin(const Header& header) { melody_.start(header); }

void Hook::add(const Item& item) {
  if (held_ >= formnotes) return;
  melody_.items.push_back(item);
  if (!item.isrest()) ++held_;
}

void Hook::end() {
  const std::vector<TuneNote> notes = tunenotes(melody_.items);
  if (notes.empty()) return;  // begin comes with the first note: not reached
  form_ = findform(notes, melody_.header.bar);
  const Form& form = form_;
  const FormSection* chorus = form.chorus();
  const int64_t start = chorus != nullptr ? chorus->start : notes.front().start;
  const int64_t stop = chorus != nullptr ? start + int64_t{chorus->bars} * form.bar : INT64_MAX;
  // Clamped so that first indexes a note even if notefrom returns the note count.
  const size_t first = std::min(notefrom(notes, start), notes.size() - 1);
  size_t to = std::max(first, stop == INT64_MAX ? notes.size() : notefrom(notes, stop));
  if (notes_ >= 0) to = std::min(to, first + static_cast<size_t>(notes_));
  const int64_t last = notes[phraseend(notes, first, to)].start;
  next_.begin(melody_.header);
  // A chorus at 64 whose first note starts at 68 opens with a rest of 4, so the note keeps its
  // place in the bar.
  if (notes[first].start > start) next_.add({restnote, static_cast<int32_t>(notes[first].start - start)});
  int64_t time = 0;
  for (const Item& item : melody_.items) {
    if (time >= notes[first].start && time <= last) next_.add(item);
    time += item.length;
    if (time > last) break;
  }
  next_.end();
}

void Trim::add(const Item& item) {
  if (item.isrest() && !noted_) return;
  noted_ = true;
  next_.add(item);
}

int16_t PitchCount::bestshift() const {
  int16_t best = 0;
  // Below any real count, so shift 0 is taken first and an empty tune stays unshifted.
  int64_t bestcount = -1;
  for (int16_t distance = 0; distance <= 10; ++distance) {
    for (int16_t sign : {1, -1}) {
      const int16_t shift = static_cast<int16_t>(sign * distance * 12);
      int64_t count = 0;
      for (int16_t note = 0; note <= 127; ++note)
        if (note + shift >= strict::lowestnote && note + shift <= strict::highestnote)
          count += static_cast<int64_t>(notes[note]);
      if (count > bestcount) {
        bestcount = count;
        best = shift;
      }
    }
  }
  return best;
}

void Fit::begin(const Header& header) { melody_.start(header); }

void Fit::add(const Item& item) {
  // Counted before the overflow check, so shift() covers the whole tune even when its items are no
  // longer held.
  if (!item.isrest()) pitches_.add(item.note);
  if (overflowed_) return;
  if (melody_.items.size() < limit_) {
    melody_.items.push_back(item);
    return;
  }
  overflowed_ = true;
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<Item>().swap(melody_.items);
}

void Fit::end() {
  if (overflowed_) return;
  Transpose shifted = fitted(next_, shift());
  play(melody_, shifted);
}

void Retitle::begin(const Header& header) {
  Header changed = header;
  if (named_) changed.name = ringtonename(name_);
  if (!named_ && !header.named && !unnamed_.empty()) changed.name = ringtonename(unnamed_);
  if (bpm_ > 0) changed.bpm = bpm_;
  Filter::begin(changed);
}

std::string ringtonename(const std::string& text) { return text.substr(0, namelength(text.data(), text.size())); }

}  // namespace ringtone
