#include "ringtone/form.h"

#include <algorithm>
#include <cstdlib>

namespace ringtone {

namespace {

constexpr int32_t shortest = 4;  // bars of the shortest passage that counts as a section
constexpr int32_t longest = 16;  // and of the longest
constexpr int32_t counted = 8;   // bars a return counts at most
constexpr int32_t matching = 3;  // of every `outof` bars of a return match
constexpr int32_t outof = 4;
constexpr int32_t line = 4;          // sections begin on four-bar lines...
constexpr int32_t longline = 8;      // ...better on eight-bar lines
constexpr size_t barnotes = 32;      // notes of a bar compared, from its start
constexpr size_t anchors = 2;        // notes of a bar whose pitch finds its returns
constexpr size_t mostreturns = 128;  // returns of a bar kept, the best
constexpr int64_t mostbars = 1024;
constexpr int16_t mosttunes = 8;   // passages named in a form
constexpr int64_t phrasegap = 12;  // a dotted quarter note
constexpr int64_t slack = 1;       // 32nds a note may be off its place and still be there

struct Interval {
  int64_t from, to;
};

// A passage and the non-overlapping places it is heard, first to last.
struct Passage {
  int32_t bars = 0;
  std::vector<int64_t> starts;
};

class Analysis {
 public:
  Analysis(const std::vector<TuneNote>& notes, int32_t bar);
  bool empty() const { return bars_ == 0; }
  int64_t origin() const { return origin_; }
  // The passage that counts most among the times not yet taken.
  Passage best(const std::vector<Interval>& taken) const;
  bool hasnotes(int64_t bar) const;
  int64_t barstart(int64_t bar) const { return origin_ + bar * bar_; }
  // The bar line nearest to a time (0 for the first) and whether the time is on it.
  struct Place {
    int64_t bar;
    bool onbar;
  };
  Place place(int64_t time) const;

 private:
  struct Window {
    size_t first, second;
  };
  Window window(int64_t at) const;
  bool similar(int64_t a, int64_t b) const;
  // Whether bar `bar` is heard again `lag` 32nds later (or earlier).
  bool returnsat(int64_t bar, int64_t lag) const;
  void findreturns(int64_t bar);

  std::vector<int64_t> starts_;
  std::vector<int16_t> pitches_;
  std::vector<std::vector<int64_t>> bypitch_;  // note starts of each pitch
  std::vector<std::vector<int64_t>> lags_;     // of each bar, ascending
  int64_t origin_ = 0;
  int32_t bar_;
  int64_t bars_ = 0;
};

Analysis::Analysis(const std::vector<TuneNote>& notes, int32_t bar) : bypitch_(128), bar_(bar) {
  const size_t count = std::min(notes.size(), formnotes);
  if (count == 0) return;
  int64_t end = 0;
  for (size_t i = 0; i < count; ++i) {
    const TuneNote& n = notes[i];
    if (n.pitch < 0 || n.pitch > 127 || (i > 0 && n.start < starts_.back())) continue;
    starts_.push_back(n.start);
    pitches_.push_back(n.pitch);
    bypitch_[static_cast<size_t>(n.pitch)].push_back(n.start);
    end = std::max(end, n.start + std::max<int32_t>(n.length, 1));
  }
  if (starts_.empty()) return;
  origin_ = starts_.front();
  bars_ = std::min<int64_t>((end - origin_ + bar_ - 1) / bar_, mostbars);
  lags_.resize(static_cast<size_t>(bars_));
  for (int64_t b = 0; b < bars_; ++b) findreturns(b);
}

bool Analysis::hasnotes(int64_t bar) const {
  if (bar < 0 || bar >= bars_) return false;
  const Window w = window(barstart(bar));
  return w.first < w.second;
}

Analysis::Place Analysis::place(int64_t time) const {
  const int64_t bar = (time - origin_ + bar_ / 2) / bar_;
  return {bar, std::llabs(time - barstart(bar)) <= slack};
}

Analysis::Window Analysis::window(int64_t at) const {
  const auto first = std::lower_bound(starts_.begin(), starts_.end(), at);
  const auto last = std::lower_bound(first, starts_.end(), at + bar_);
  return {static_cast<size_t>(first - starts_.begin()), static_cast<size_t>(last - starts_.begin())};
}

// Most notes of the bars at a and b (both empty, or 2 x shared / (notes of
// both) at least 0.6) share pitch and place within a 32nd.
bool Analysis::similar(int64_t a, int64_t b) const {
  const Window wa = window(a), wb = window(b);
  const size_t na = std::min(wa.second - wa.first, barnotes), nb = std::min(wb.second - wb.first, barnotes);
  if (na == 0 || nb == 0) return na == nb;
  uint64_t used = 0;
  size_t shared = 0;
  for (size_t i = wa.first; i < wa.first + na; ++i) {
    for (size_t k = 0; k < nb; ++k) {
      const size_t j = wb.first + k;
      const int64_t apart = (starts_[i] - a) - (starts_[j] - b);
      if ((used >> k & 1) == 0 && pitches_[j] == pitches_[i] && apart >= -slack && apart <= slack) {
        used |= uint64_t{1} << k;
        ++shared;
        break;
      }
    }
  }
  // 2 shared / (na + nb) at least 0.6
  return 10 * shared >= 3 * (na + nb);
}

// The places a bar is heard again: from a note of the pitch of one of its
// first notes on, where the bar there is similar.
void Analysis::findreturns(int64_t bar) {
  const int64_t at = barstart(bar);
  const Window w = window(at);
  std::vector<int64_t> candidates;
  for (size_t i = w.first; i < w.second && i < w.first + anchors; ++i)
    for (const int64_t start : bypitch_[static_cast<size_t>(pitches_[i])])
      candidates.push_back(start - (starts_[i] - at));
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<int64_t>& lags = lags_[static_cast<size_t>(bar)];
  for (const int64_t place : candidates) {
    if (place == at || place < origin_ - slack || !similar(at, place)) continue;
    lags.push_back(place - at);
  }
  // A bar heard everywhere (one note all through) keeps its nearest returns.
  if (lags.size() > mostreturns) {
    std::stable_sort(lags.begin(), lags.end(), [](int64_t x, int64_t y) { return std::llabs(x) < std::llabs(y); });
    lags.resize(mostreturns);
    std::sort(lags.begin(), lags.end());
  }
}

bool Analysis::returnsat(int64_t bar, int64_t lag) const {
  const int64_t at = barstart(bar);
  const Window w = window(at);
  if (w.first == w.second) {
    const Window there = window(at + lag);
    return there.first == there.second;
  }
  const std::vector<int64_t>& lags = lags_[static_cast<size_t>(bar)];
  const auto near = std::lower_bound(lags.begin(), lags.end(), lag - slack);
  return near != lags.end() && *near <= lag + slack;
}

bool overlaps(const std::vector<Interval>& taken, int64_t from, int64_t to) {
  for (const Interval& t : taken)
    if (from < t.to && t.from < to) return true;
  return false;
}

// What decides between passages, best first.
struct Rank {
  int64_t counted = -1;
  bool onbar = false;  // the first occurrence begins at a bar line
  bool online = false;
  bool onlongline = false;
  int32_t bars = 0;
  int64_t start = 0;
  bool operator>(const Rank& o) const {
    if (counted != o.counted) return counted > o.counted;
    if (onbar != o.onbar) return onbar;
    if (online != o.online) return online;
    if (onlongline != o.onlongline) return onlongline;
    if (bars != o.bars) return bars > o.bars;
    return start < o.start;
  }
};

Passage Analysis::best(const std::vector<Interval>& taken) const {
  Passage found;
  Rank top;
  std::vector<int64_t> places;
  for (int64_t bar = 0; bar < bars_; ++bar) {
    if (!hasnotes(bar)) continue;  // a passage begins with a note
    const int64_t at = barstart(bar);
    const std::vector<int64_t>& lags = lags_[static_cast<size_t>(bar)];
    // For each return, how many of the bars from here match it, by length.
    std::vector<std::vector<int32_t>> heard(lags.size(), std::vector<int32_t>(longest + 1, 0));
    for (size_t r = 0; r < lags.size(); ++r)
      for (int32_t x = 1; x <= longest && bar + x <= bars_; ++x)
        heard[r][x] = heard[r][x - 1] + (returnsat(bar + x - 1, lags[r]) ? 1 : 0);
    for (int32_t length = shortest; length <= longest && bar + length <= bars_; ++length) {
      const int64_t span = int64_t{length} * bar_;
      if (overlaps(taken, at, at + span)) break;
      places.assign(1, at);
      for (size_t r = 0; r < lags.size(); ++r)
        if (outof * heard[r][length] >= matching * length) places.push_back(at + lags[r]);
      std::sort(places.begin(), places.end());
      std::vector<int64_t> starts;
      for (const int64_t place : places)
        if ((starts.empty() || place >= starts.back() + span) && !overlaps(taken, place, place + span))
          starts.push_back(place);
      if (starts.size() < 2) continue;
      const Place first = place(starts.front());
      Rank rank{static_cast<int64_t>(starts.size()) * std::min(length, counted),
                first.onbar,
                first.bar % line == 0,
                first.bar % longline == 0,
                length,
                starts.front()};
      if (rank > top) {
        top = rank;
        found.bars = length;
        found.starts = starts;
      }
    }
  }
  return found;
}

// The chorus's first occurrence found one bar off a four-bar line moves to it.
void movetoline(const Analysis& analysis, Passage& chorus) {
  const Analysis::Place first = analysis.place(chorus.starts.front());
  if (!first.onbar || first.bar % line == 0) return;
  for (const int64_t to : {first.bar - 1, first.bar + 1}) {
    if (to < 0 || to % line != 0 || !analysis.hasnotes(to)) continue;
    chorus.starts.front() = analysis.barstart(to);
    return;
  }
}

}  // namespace

const FormSection* Form::chorus() const {
  for (const FormSection& s : sections)
    if (s.tune == 0) return &s;
  return nullptr;
}

int64_t Form::barof(int64_t time) const {
  const int64_t from = time - origin;
  return (from >= 0 ? from : from - bar + 1) / bar + 1;
}

int32_t phrasebar(int32_t bar) {
  if (bar <= 0) return 32;
  while (bar < 24) bar *= 2;
  return bar;
}

Form findform(const std::vector<TuneNote>& notes, int32_t bar) {
  Form form;
  form.bar = phrasebar(bar);
  const Analysis analysis(notes, form.bar);
  if (analysis.empty()) return form;
  form.origin = analysis.origin();
  std::vector<Interval> taken;
  for (int16_t tune = 0; tune < mosttunes; ++tune) {
    Passage passage = analysis.best(taken);
    if (passage.starts.empty()) break;
    const int64_t span = int64_t{passage.bars} * form.bar;
    if (tune == 0) movetoline(analysis, passage);
    for (const int64_t start : passage.starts) {
      form.sections.push_back({start, passage.bars, tune});
      taken.push_back({start, start + span});
    }
  }
  std::sort(form.sections.begin(), form.sections.end(),
            [](const FormSection& a, const FormSection& b) { return a.start < b.start; });
  return form;
}

size_t phraseend(const std::vector<TuneNote>& notes, size_t from, size_t to) {
  to = std::min(to, notes.size());
  if (from >= to) return to;
  const size_t half = from + (to - from) / 2;
  size_t longestat = to - 1;
  int64_t longestgap = -1;
  for (size_t i = to; i-- > half;) {
    if (i + 1 == notes.size()) return i;
    const int64_t gap = notes[i + 1].start - notes[i].start;
    if (gap >= phrasegap) return i;
    if (gap > longestgap) {
      longestgap = gap;
      longestat = i;
    }
  }
  return longestat;
}

size_t notefrom(const std::vector<TuneNote>& notes, int64_t time) {
  const auto at = std::lower_bound(notes.begin(), notes.end(), time - slack,
                                   [](const TuneNote& n, int64_t t) { return n.start < t; });
  return static_cast<size_t>(at - notes.begin());
}

std::vector<TuneNote> tunenotes(const std::vector<Item>& items) {
  std::vector<TuneNote> notes;
  int64_t time = 0;
  for (const Item& item : items) {
    if (!item.isrest()) notes.push_back({time, item.length, item.note});
    time += item.length;
  }
  return notes;
}

}  // namespace ringtone
