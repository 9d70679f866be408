// cantorix-midiinfo: what a MIDI file holds, track by track, and which cantorix
// -channel value picks which track.
//   cantorix-midiinfo file.mid     ("-" reads standard input)
//
// Two passes: the plain reader sees every track as cantorix does (with the
// channel its pre-scan finds in the first window), and the merged reader
// runs one millisecond clock over all tracks, so that tempo changes in one
// track time the events of every other.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "cli/input.h"
#include "midi/midimerger.h"
#include "midi/midinames.h"
#include "midi/midireader.h"
#include "ringtone/convert.h"
#include "ringtone/melodychoice.h"
#include "ringtone/survey.h"
#include "ringtone/tables.h"
#include "tools/toolsupport.h"

namespace {

constexpr size_t tempolimit = 8;  // tempo changes listed; the others are counted

// The tracks as the conversion's survey sees them, with the reader's messages
// shown.
class TrackSurvey : public tools::Voiced<ringtone::SurveyReader> {
 public:
  explicit TrackSurvey(const cli::Input& in) : Voiced(nullptr) { open(in.name().c_str(), in.stream(), moderead); }
};

struct TempoChange {
  uint32_t ms;
  int32_t value;
};

// The tempo changes as listed: the first few kept, all of them counted, so
// that a file of nothing but tempo changes takes no more memory than one.
struct Tempi {
  std::vector<TempoChange> first;
  uint64_t count = 0;
  void add(const TempoChange& change) {
    if (first.size() < tempolimit) first.push_back(change);
    ++count;
  }
};

// Second pass: the tempo changes and the end of the last event on the one
// clock of the merged tracks. Its messages were all given by the first pass.
class Timeline : public MidiMerger {
 public:
  // The header is read again when the file is opened; open after
  // construction, so that its warnings reach the silenced warning below.
  explicit Timeline(const cli::Input& in) : MidiMerger(nullptr, nullptr, moderead) {
    open(in.name().c_str(), in.stream(), moderead);
  }

  Tempi tempos;
  uint32_t end = 0;

  void error(const char*) override {}
  void warning(const char*) override {}
  void tempo(int32_t value) override { tempos.add({clock_, value}); }
  void finished() override { end = clock_; }
};

// Notes in the octaves of the ringtone cantorix writes (60 is c5).
using ringtone::pitchname;

std::string describechannel(int16_t channel, const ringtone::Part& use, int16_t track, int16_t picked) {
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

// The channels in number order; the track a conversion of each takes
// without -track is the conversion's own choice (ringtone::pickedtrack).
void printtrack(const ringtone::Survey& survey, const ringtone::TrackInfo& t) {
  std::string line = "track " + std::to_string(t.number);
  if (t.named) line += " " + tools::quoted(t.name.data(), static_cast<uint16_t>(t.name.size()));
  line += ", " + std::to_string(t.length) + " bytes: ";
  bool any = false;
  for (int16_t channel = 0; channel < 16; ++channel) {
    const ringtone::Part* part = t.part(channel);
    if (part == nullptr) continue;
    line += (any ? "; " : "") + describechannel(channel, *part, t.number, ringtone::pickedtrack(survey, channel));
    any = true;
  }
  if (!any) line += "no channel messages";
  std::printf("%s\n", line.c_str());
}

std::string describetempo(int32_t value) {
  const uint32_t bpm = value > 0 ? ringtone::usperminute / static_cast<uint32_t>(value) : 0;
  return std::to_string(bpm) + " bpm (" + std::to_string(value) + " us per quarter note)";
}

void printtempos(const Tempi& tempos) {
  if (tempos.count == 0) {
    std::printf("tempo %s, the default\n", describetempo(500000).c_str());
    return;
  }
  if (tempos.count == 1 && tempos.first[0].ms == 0) {
    std::printf("tempo %s\n", describetempo(tempos.first[0].value).c_str());
    return;
  }
  std::string line = "tempi:";
  for (size_t i = 0; i < tempos.first.size(); ++i)
    line += std::string(i == 0 ? " " : ", ") + describetempo(tempos.first[i].value) + " at " +
            tools::seconds(tempos.first[i].ms) + " s";
  if (tempos.count > tempolimit) line += ", and " + std::to_string(tempos.count - tempolimit) + " more";
  std::printf("%s\n", line.c_str());
}

void printfile(const ringtone::Survey& survey, const Timeline* timeline) {
  std::printf("format %d, %d %s, division %d", survey.format, survey.ntracks, survey.ntracks == 1 ? "track" : "tracks",
              survey.division);
  if (survey.division <= 0) std::printf(" (not ticks per quarter note: cantorix refuses the file)");
  std::printf("\n");
  printtempos(timeline != nullptr ? timeline->tempos : Tempi());
  if (survey.division <= 0)
    std::printf("duration unknown\n");
  else
    std::printf("duration %s s\n", tools::seconds(timeline != nullptr ? timeline->end : 0).c_str());
}

std::string percent(double share) { return std::to_string(static_cast<int>(share * 100 + 0.5)) + "%"; }

// What the choice weighed in each part, so that a user sees why.
void printfacts(const ringtone::Survey& survey, const std::vector<ringtone::PartFacts>& facts) {
  for (const ringtone::PartFacts& f : facts) {
    char score[32];
    std::snprintf(score, sizeof score, "%.3g", f.score);
    std::string line =
        "  " + ringtone::describetrack(*survey.track(f.track)) + ", channel " + std::to_string(f.channel + 1) + ": ";
    if (f.score <= 0) {
      line += "drums, weighed only when nothing else plays";
    } else {
      line += std::string("score ") + score;
      line += " (sounds " + percent(f.sounding) + " of the time, alone " + percent(f.single) + ", on top " +
              percent(f.top) + ", by step " + percent(f.steps) + ", around " + pitchname(f.register_);
      char pace[32];
      std::snprintf(pace, sizeof pace, ", %.2f notes a beat", f.pace);
      line += pace;
      if (f.hint != 0) line += f.hint > 0 ? ", named as a tune" : ", named as accompaniment";
      line += ")";
    }
    std::printf("%s\n", line.c_str());
  }
}

// The part cantorix -auto takes, from the same survey.
void printchoice(const ringtone::Survey& survey, const ringtone::Choice& choice) {
  if (choice.track == 0) {
    std::printf("melody (-auto): none\n");
    return;
  }
  std::printf("melody (-auto): %s, channel %d\n", ringtone::describetrack(*survey.track(choice.track)).c_str(),
              choice.channel + 1);
}

// "4 beats", "4.5 beats": a bar of 32nds.
std::string beats(int32_t bar) {
  return std::to_string(bar / 8) + (bar % 8 == 0 ? "" : "." + std::to_string(bar % 8 * 125)) + " beats";
}

// The form -hook finds in the -auto melody, its chorus marked: the sections
// that return, lettered in the order they are first heard.
void printform(const cli::Input& in, const ringtone::Choice& choice) {
  if (choice.track == 0) return;
  ringtone::Source source;
  source.name = in.name();
  source.stream = in.stream();
  ringtone::Options options;
  options.track = choice.track;
  options.channel = choice.channel;
  options.top = options.keep = true;
  const ringtone::Form form = ringtone::melodyform(source, options);
  if (form.chorus() == nullptr) {
    std::printf("form (-hook): no passage returns; -hook takes the tune from its first note\n");
    return;
  }
  std::vector<int16_t> letters;  // the passages in the order first heard
  std::string line;
  for (const ringtone::FormSection& s : form.sections) {
    size_t letter = 0;
    while (letter < letters.size() && letters[letter] != s.tune) ++letter;
    if (letter == letters.size()) letters.push_back(s.tune);
    line += std::string(line.empty() ? "" : ", ") + static_cast<char>('A' + letter) + " bar " +
            std::to_string(form.barof(s.start)) + " (" + std::to_string(s.bars) + (s.tune == 0 ? ", chorus)" : ")");
  }
  std::printf("form (-hook): bars of %s from the first note: %s\n", beats(form.bar).c_str(), line.c_str());
}

const cli::Usage usage{"cantorix-midiinfo", "file.mid", {}, "file.mid may be - for standard input.\n"};

}  // namespace

int main(int argc, char** argv) {
  cli::setprogram(usage.program);
  cli::CommandLine line(usage, argc, argv);
  if (const int code = line.operandsonly(1); code >= 0) return code;
  cli::Input in;
  if (!in.open(line.operand(0))) return tools::fail(in.problem());
  TrackSurvey survey(in);
  if (!survey.run()) {
    tools::readerror(in.name(), survey.eventstart());
    return 1;
  }
  const ringtone::Survey& result = survey.result;
  for (const ringtone::TrackInfo& t : result.tracks) printtrack(result, t);

  // The merged reader has nothing to merge in a file without tracks.
  if (result.ntracks > 0 && !result.tracks.empty()) {
    Timeline timeline(in);
    if (!timeline.run()) {
      tools::readerror(in.name(), timeline.eventstart());
      return 1;
    }
    printfile(result, &timeline);
  } else {
    printfile(result, nullptr);
  }
  // A file without ticks per quarter note is refused: no part is weighed.
  const std::vector<ringtone::PartFacts> facts =
      result.division > 0 ? ringtone::assessparts(result) : std::vector<ringtone::PartFacts>();
  const ringtone::Choice choice = ringtone::choosemelody(facts);
  printfacts(result, facts);
  printchoice(result, choice);
  printform(in, choice);
  return tools::finishstdout();
}
