#include "ringtone/melodychoice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "midi/midiformat.h"

namespace ringtone {

namespace {

constexpr int16_t drums = midiformat::drumchannel;
// Parts weighed against each other at most; a file with more is scored on
// the ones with most notes.
constexpr size_t partlimit = 64;

// Words of track names that say what a part is. Matched as whole words,
// lower case; a number after "violin" tells the first from the others.
struct NameHint {
  const char* word;
  int16_t hint;
};
constexpr NameHint namehints[] = {
    // clang-format off
    {"melody", 1}, {"melodie", 1}, {"melodia", 1}, {"vocal", 1}, {"vocals", 1}, {"vox", 1}, {"voice", 1},
    {"voce", 1}, {"lead", 1}, {"solo", 1}, {"soprano", 1}, {"sopran", 1}, {"tune", 1}, {"canto", 1},
    {"cantus", 1}, {"singer", 1}, {"gesang", 1}, {"singstimme", 1}, {"theme", 1}, {"flute", 1}, {"oboe", 1},
    {"clarinet", 1}, {"trumpet", 1}, {"sax", 1}, {"saxophone", 1},
    {"accompaniment", -1}, {"accomp", -1}, {"chords", -1}, {"chord", -1}, {"pad", -1}, {"pads", -1},
    {"arpeggio", -1}, {"arp", -1}, {"bass", -1}, {"alto", -1}, {"tenor", -1}, {"drums", -1}, {"drum", -1},
    {"percussion", -1}, {"rhythm", -1}, {"backing", -1}, {"harmony", -1}, {"strings", -1},
    // clang-format on
};

// General MIDI programs (0-127) that usually carry a tune or accompany one.
int16_t programhint(int16_t program) {
  if (program >= 52 && program <= 54) return 1;   // voices
  if (program >= 56 && program <= 87) return 1;   // brass, reeds, pipes, synth leads
  if (program >= 32 && program <= 39) return -1;  // basses
  if (program >= 48 && program <= 51) return -1;  // string and synth string ensembles
  if (program >= 88 && program <= 95) return -1;  // pads
  return 0;
}

// 1 or 2 when the word after `at` numbers a part ("1", "I", "1st"), else 0.
int16_t ordinal(const std::string& text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '.')) ++at;
  size_t end = at;
  while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
  const std::string number = text.substr(at, end - at);
  if (number == "1" || number == "i" || number == "1st") return 1;
  if (number == "2" || number == "ii" || number == "2nd") return 2;
  return 0;
}

}  // namespace

int16_t namehint(const std::string& name) {
  std::string text;
  for (const char c : name) text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  int16_t found = 0;
  for (size_t at = 0; at < text.size();) {
    if (!std::isalpha(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
    const std::string word = text.substr(at, end - at);
    if (word == "violin" || word == "violino" || word == "vln") {
      const int16_t number = ordinal(text, end);
      if (number != 0) found = number == 1 ? 1 : -1;
    }
    for (const NameHint& h : namehints)
      if (word == h.word) found = h.hint;
    at = end;
  }
  return found;
}

namespace {

int16_t hintof(const TrackInfo& track, const Part& part) {
  const int16_t byname = track.named ? namehint(track.name) : int16_t{0};
  if (byname != 0) return byname;
  for (const int16_t program : part.programs)
    if (const int16_t h = programhint(program)) return h;
  return 0;
}

struct Candidate {
  const TrackInfo* track;
  const Part* part;
  PartFacts facts;
  uint64_t sounding = 0;  // ticks
};

// One change of the sounding notes, a note of a part starting or ending,
// packed so that sorting them is cheap: the tick (a change past 2^50 ticks
// counts as at 2^50 - 1), ends before starts at one tick, the part (below
// partlimit) and the pitch.
using Change = uint64_t;
constexpr uint64_t lasttick = (uint64_t{1} << 50) - 1;
static_assert(partlimit <= 64, "a change holds the part in 6 bits");
Change change(uint64_t tick, uint32_t candidate, int16_t pitch, bool start) {
  return (std::min(tick, lasttick) << 14) | (uint64_t{start} << 13) | (uint64_t{candidate} << 7) |
         static_cast<uint64_t>(pitch & 127);
}
uint64_t tickof(Change c) { return c >> 14; }
bool isstart(Change c) { return ((c >> 13) & 1) != 0; }
uint32_t candidateof(Change c) { return static_cast<uint32_t>((c >> 7) & 63); }
size_t pitchof(Change c) { return static_cast<size_t>(c & 127); }

// Sorts the changes by their bits, a byte at a time from the lowest, leaving
// out the bytes in which they all agree: a few linear passes where a
// comparison sort would take n log n steps.
void sortchanges(std::vector<Change>& changes) {
  Change all = 0, none = ~Change{0};
  for (const Change c : changes) {
    all |= c;
    none &= c;
  }
  std::vector<Change> other(changes.size());
  for (int shift = 0; shift < 64; shift += 8) {
    if ((((all ^ none) >> shift) & 255) == 0) continue;
    size_t counts[257] = {};
    for (const Change c : changes) ++counts[((c >> shift) & 255) + 1];
    for (size_t b = 1; b < 257; ++b) counts[b] += counts[b - 1];
    for (const Change c : changes) other[counts[(c >> shift) & 255]++] = c;
    changes.swap(other);
  }
}

// Sounding, single and top shares from one sweep over the notes of every part.
void sweep(std::vector<Candidate>& candidates) {
  std::vector<Change> changes;
  size_t notes = 0;
  for (const Candidate& c : candidates) notes += c.part->sounded.size();
  changes.reserve(2 * notes);
  for (uint32_t c = 0; c < candidates.size(); ++c) {
    for (const PartNote& n : candidates[c].part->sounded) {
      // A note that ends where it starts still sounds for a tick.
      changes.push_back(change(n.start, c, n.pitch, true));
      changes.push_back(change(n.end > n.start ? n.end : n.start + 1, c, n.pitch, false));
    }
  }
  if (changes.empty()) return;
  sortchanges(changes);
  const size_t n = candidates.size();
  std::vector<std::array<uint16_t, 128>> held(n);
  for (auto& keys : held) keys.fill(0);
  std::vector<int32_t> count(n, 0);
  std::vector<int16_t> high(n, -1);
  std::vector<uint64_t> sounding(n, 0), single(n, 0), top(n, 0);
  const uint64_t first = tickof(changes.front());
  for (size_t i = 0; i < changes.size();) {
    const uint64_t tick = tickof(changes[i]);
    for (; i < changes.size() && tickof(changes[i]) == tick; ++i) {
      const uint32_t c = candidateof(changes[i]);
      const size_t pitch = pitchof(changes[i]);
      uint16_t& keys = held[c][pitch];
      if (isstart(changes[i])) {
        ++keys;
        ++count[c];
        if (static_cast<int16_t>(pitch) > high[c]) high[c] = static_cast<int16_t>(pitch);
      } else if (keys > 0) {
        --keys;
        int16_t& h = high[c];
        if (--count[c] == 0) h = -1;
        while (h >= 0 && held[c][static_cast<size_t>(h)] == 0) --h;
      }
    }
    if (i == changes.size()) break;
    const uint64_t span = tickof(changes[i]) - tick;
    int16_t highest = -1;
    for (size_t c = 0; c < n; ++c) highest = std::max(highest, high[c]);
    for (size_t c = 0; c < n; ++c) {
      if (count[c] == 0) continue;
      sounding[c] += span;
      if (count[c] == 1) single[c] += span;
      if (high[c] == highest) top[c] += span;
    }
  }
  const double song = static_cast<double>(tickof(changes.back()) - first);
  for (size_t c = 0; c < n; ++c) {
    PartFacts& f = candidates[c].facts;
    candidates[c].sounding = sounding[c];
    if (sounding[c] == 0) continue;
    f.sounding = song > 0 ? static_cast<double>(sounding[c]) / song : 1.0;
    f.single = static_cast<double>(single[c]) / static_cast<double>(sounding[c]);
    f.top = static_cast<double>(top[c]) / static_cast<double>(sounding[c]);
  }
}

// The top line's moves and register: of notes struck together (within a
// 32nd), the highest.
int64_t line(const Part& part, uint64_t chordspan, PartFacts& facts) {
  int16_t previous = -1;
  int16_t onset = -1;
  uint64_t onsettick = 0;
  int64_t moves = 0, steps = 0, pitches = 0, count = 0;
  auto close = [&]() {
    if (onset < 0) return;
    if (previous >= 0) {
      ++moves;
      const int16_t interval = static_cast<int16_t>(onset > previous ? onset - previous : previous - onset);
      if (interval <= 2) ++steps;
    }
    previous = onset;
    pitches += onset;
    ++count;
  };
  for (const PartNote& n : part.sounded) {
    if (onset >= 0 && n.start - onsettick <= chordspan) {
      onset = std::max(onset, n.pitch);
      continue;
    }
    close();
    onset = n.pitch;
    onsettick = n.start;
  }
  close();
  facts.steps = moves > 0 ? static_cast<double>(steps) / static_cast<double>(moves) : 0.0;
  facts.register_ = count > 0 ? static_cast<int16_t>(pitches / count) : int16_t{0};
  return count;
}

// A tune sits around and above middle C; a bass or a high ornament far from it.
double registerweight(int16_t mean) {
  const int distance = mean < 60 ? 60 - mean : mean > 84 ? mean - 84 : 0;
  return 1.0 / (1.0 + (distance / 6.0) * (distance / 6.0));
}

// A tune is one line: every 4% of its time with two notes or more halves
// its score. Then it is heard longest, moves mostly by step (a line that
// leaps through chord tones is a figure of the accompaniment) and has a
// rhythm (a line that holds its notes for two beats and more on average is a
// sustained pad),
// lies on top and in a singer's register; a name or instrument that says so
// counts too.
double score(const PartFacts& f) {
  const double line = std::pow(0.5, (1.0 - f.single) / 0.04);
  const double motion = (0.2 + f.steps) * (0.2 + f.steps);
  const double held = f.pace < 0.5 ? 4 * f.pace * f.pace : 1.0;
  const double hint = f.hint > 0 ? 1.5 : f.hint < 0 ? 0.6 : 1.0;
  return f.sounding * line * motion * held * (0.5 + 0.5 * f.top) * registerweight(f.register_) * hint;
}

}  // namespace

std::vector<PartFacts> assessparts(const Survey& survey) {
  std::vector<Candidate> all;
  for (const TrackInfo& t : survey.tracks)
    for (const Part& p : t.parts)
      if (p.notes > 0 && !p.sounded.empty()) all.push_back({&t, &p, {}});
  const bool onlydrums =
      std::all_of(all.begin(), all.end(), [](const Candidate& c) { return c.part->channel == drums; });
  // The drums are weighed only when nothing else plays; the parts with most
  // notes when there are very many.
  std::vector<Candidate> weighed;
  for (const Candidate& c : all)
    if (onlydrums || c.part->channel != drums) weighed.push_back(c);
  if (weighed.size() > partlimit) {
    std::stable_sort(weighed.begin(), weighed.end(),
                     [](const Candidate& a, const Candidate& b) { return a.part->notes > b.part->notes; });
    weighed.resize(partlimit);
  }
  sweep(weighed);
  const uint64_t chordspan = survey.division > 0 ? static_cast<uint64_t>(survey.division) / 8 : 0;
  std::vector<PartFacts> facts;
  for (Candidate& c : all) {
    PartFacts f;
    f.track = c.track->number;
    f.channel = c.part->channel;
    for (const Candidate& w : weighed) {
      if (w.part != c.part) continue;
      f = w.facts;
      f.track = c.track->number;
      f.channel = c.part->channel;
      const int64_t onsets = line(*c.part, chordspan, f);
      const double beats = survey.division > 0 ? static_cast<double>(w.sounding) / survey.division : 0.0;
      f.pace = beats > 0 ? static_cast<double>(onsets) / beats : 0.0;
      f.hint = hintof(*c.track, *c.part);
      f.score = score(f);
    }
    facts.push_back(f);
  }
  return facts;
}

Choice choosemelody(const Survey& survey) {
  // The conversion refuses a file without ticks per quarter note.
  return survey.division > 0 ? choosemelody(assessparts(survey)) : Choice();
}

Choice choosemelody(const std::vector<PartFacts>& facts) {
  Choice best;
  double bestscore = 0;
  for (const PartFacts& f : facts) {
    if (f.score > bestscore) {
      bestscore = f.score;
      best.track = f.track;
      best.channel = f.channel;
    }
  }
  return best;
}

}  // namespace ringtone
