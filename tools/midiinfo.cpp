// midiinfo: what a MIDI file holds, track by track, and which cantorix
// -channel value picks which track.
//   midiinfo file.mid
//
// Two passes: the plain reader sees every track as cantorix does (with the
// channel its pre-scan finds in the first window), and the merged reader
// runs one millisecond clock over all tracks, so that tempo changes in one
// track time the events of every other.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "midi/midimerger.h"
#include "midi/midinames.h"
#include "midi/midireader.h"
#include "tools/toolsupport.h"

namespace {

constexpr size_t tempolimit = 8;  // tempo changes listed; the others are counted

struct ChannelUse {
  bool used = false;  // any channel message
  long notes = 0;     // Note On events with a velocity
  int16_t low = 0;
  int16_t high = 0;
  std::vector<int16_t> programs;  // in order of first appearance
};

struct TrackSummary {
  int16_t number = 0;
  int32_t length = 0;
  int16_t scanned = -1;  // the pre-scan's channel: 0-15, -1 none, -2 several
  bool named = false;
  std::string name;
  ChannelUse channels[16];
};

// First pass: per track the channels, notes, programs and name.
class TrackSurvey : public MidiReader {
 public:
  explicit TrackSurvey(const char* name) : MidiReader(name) {}

  int16_t format = 0;
  int16_t ntracks = 0;
  int16_t division = 0;
  std::vector<TrackSummary> tracks;

  void header(int16_t f, int16_t n, int16_t d) override {
    format = f;
    ntracks = n;
    division = d;
  }
  void trackstart(int16_t track, int32_t length, int16_t channel) override {
    current_ = TrackSummary();
    current_.number = track;
    current_.length = length;
    current_.scanned = channel;
  }
  void trackend(int16_t /*track*/) override { tracks.push_back(current_); }

  void metatext(int16_t type, uint16_t length, const char* /*kind*/, const char* text) override {
    if (type != 3 || current_.named) return;
    current_.named = true;
    current_.name = tools::quoted(text, length);
  }
  void noteon(int16_t channel, int16_t note, int16_t /*velocity*/) override {
    ChannelUse& use = uses(channel);
    if (use.notes == 0 || note < use.low) use.low = note;
    if (use.notes == 0 || note > use.high) use.high = note;
    ++use.notes;
  }
  void programchange(int16_t channel, int16_t program) override {
    ChannelUse& use = uses(channel);
    for (int16_t p : use.programs)
      if (p == program) return;
    use.programs.push_back(program);
  }
  // Every other channel message only marks its channel as used; the named
  // controllers and the pitch bend range reach controlchange by default.
  void noteoff(int16_t channel, int16_t, int16_t) override { uses(channel); }
  void controlchange(int16_t channel, int16_t, int16_t) override { uses(channel); }
  void pitchbend(int16_t channel, int16_t) override { uses(channel); }
  void polypressure(int16_t channel, int16_t, int16_t) override { uses(channel); }
  void channelpressure(int16_t channel, int16_t) override { uses(channel); }

 private:
  ChannelUse& uses(int16_t channel) {
    ChannelUse& use = current_.channels[channel & 15];
    use.used = true;
    return use;
  }

  TrackSummary current_;
};

struct TempoChange {
  uint32_t ms;
  int32_t value;
};

// Second pass: the tempo changes and the end of the last event on the one
// clock of the merged tracks. Its messages were all given by the first pass.
class Timeline : public MidiMerger {
 public:
  // The header is read again when the file is opened; open after
  // construction, so that its warnings reach the silenced warning below.
  explicit Timeline(const char* name) : MidiMerger(nullptr, nullptr, moderead) { open(name, nullptr, moderead); }

  std::vector<TempoChange> tempos;
  uint32_t end = 0;

  void error(const char*) override {}
  void warning(const char*) override {}
  void tempo(int32_t value) override { tempos.push_back({clock_, value}); }
  void finished() override { end = clock_; }
};

// cantorix -channel N reads a track when its pre-scan shows channel N-1
// alone or several channels, and stays with the first such track that plays
// a note on N-1. Per channel index, the number of that track or 0.
std::vector<int16_t> pickedtracks(const TrackSurvey& survey) {
  std::vector<int16_t> picked(16, 0);
  // cantorix refuses divisions that do not count ticks per quarter note.
  if (survey.division <= 0) return picked;
  for (int16_t channel = 0; channel < 16; ++channel) {
    for (const TrackSummary& t : survey.tracks) {
      if ((t.scanned == channel || t.scanned == -2) && t.channels[channel].notes > 0) {
        picked[channel] = t.number;
        break;
      }
    }
  }
  return picked;
}

// Notes above 127 come from damaged files; they are shown, as the library names them.
std::string pitchname(int16_t note) { return notename(static_cast<uint8_t>(note)); }

std::string describechannel(int16_t channel, const ChannelUse& use, int16_t track, int16_t picked) {
  std::string text = "channel " + std::to_string(channel + 1) + ": ";
  if (use.notes == 0) {
    text += "no notes";
  } else {
    const std::string range =
        use.low == use.high ? pitchname(use.low) : pitchname(use.low) + ".." + pitchname(use.high);
    text += std::to_string(use.notes) + (use.notes == 1 ? " note (" : " notes (") + range + ")";
  }
  for (size_t i = 0; i < use.programs.size(); ++i)
    text += std::string(i == 0 ? ", program " : "/") + programname(use.programs[i], channel);
  if (use.notes == 0) return text;
  const std::string option = "-channel " + std::to_string(channel + 1);
  if (picked == track)
    text += ", picked by " + option;
  else if (picked != 0)
    text += ", not picked (" + option + " takes track " + std::to_string(picked) + ")";
  else
    text += ", not picked by any -channel";
  return text;
}

void printtrack(const TrackSummary& t, const std::vector<int16_t>& picked) {
  std::string line = "track " + std::to_string(t.number);
  if (t.named) line += " " + t.name;
  line += ", " + std::to_string(t.length) + " bytes: ";
  bool any = false;
  for (int16_t channel = 0; channel < 16; ++channel) {
    if (!t.channels[channel].used) continue;
    line += (any ? "; " : "") + describechannel(channel, t.channels[channel], t.number, picked[channel]);
    any = true;
  }
  if (!any) line += "no channel messages";
  std::printf("%s\n", line.c_str());
}

std::string describetempo(int32_t value) {
  const uint32_t bpm = value > 0 ? 60000000u / static_cast<uint32_t>(value) : 0;
  return std::to_string(bpm) + " bpm (" + std::to_string(value) + " us per quarter note)";
}

void printtempos(const std::vector<TempoChange>& tempos) {
  if (tempos.empty()) {
    std::printf("tempo %s, the default\n", describetempo(500000).c_str());
    return;
  }
  if (tempos.size() == 1 && tempos[0].ms == 0) {
    std::printf("tempo %s\n", describetempo(tempos[0].value).c_str());
    return;
  }
  std::string line = "tempi:";
  for (size_t i = 0; i < tempos.size() && i < tempolimit; ++i)
    line += std::string(i == 0 ? " " : ", ") + describetempo(tempos[i].value) + " at " + tools::seconds(tempos[i].ms) +
            " s";
  if (tempos.size() > tempolimit) line += ", and " + std::to_string(tempos.size() - tempolimit) + " more";
  std::printf("%s\n", line.c_str());
}

void printfile(const TrackSurvey& survey, const Timeline* timeline) {
  std::printf("format %d, %d %s, division %d", survey.format, survey.ntracks, survey.ntracks == 1 ? "track" : "tracks",
              survey.division);
  if (survey.division <= 0) std::printf(" (not ticks per quarter note: cantorix refuses the file)");
  std::printf("\n");
  printtempos(timeline != nullptr ? timeline->tempos : std::vector<TempoChange>());
  if (survey.division <= 0)
    std::printf("duration unknown\n");
  else
    std::printf("duration %s s\n", tools::seconds(timeline != nullptr ? timeline->end : 0).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: midiinfo file.mid\n", stderr);
    return 1;
  }
  const char* name = argv[1];
  TrackSurvey survey(name);
  if (survey.getfile() == nullptr) {
    tools::openerror(survey, name, errno);
    return 1;
  }
  if (!survey.run()) {
    tools::readerror(survey, name, survey.eventstart());
    return 1;
  }
  const std::vector<int16_t> picked = pickedtracks(survey);
  for (const TrackSummary& t : survey.tracks) printtrack(t, picked);

  // The merged reader has nothing to merge in a file without tracks.
  if (survey.ntracks > 0 && !survey.tracks.empty()) {
    Timeline timeline(name);
    if (!timeline.run()) {
      tools::readerror(survey, name, timeline.eventstart());
      return 1;
    }
    printfile(survey, &timeline);
  } else {
    printfile(survey, nullptr);
  }
  return tools::finishstdout(survey) ? 0 : 1;
}
