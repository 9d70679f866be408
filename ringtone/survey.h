// What a file holds, part by part (a part is one channel of one track), and
// which part carries the tune: what -auto, the "no notes" report, cantorix-midiinfo
// and the web page show and choose from.
#ifndef RINGTONE_SURVEY_H
#define RINGTONE_SURVEY_H

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midiexport.h"
#include "midi/midireader.h"
#include "ringtone/source.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

// A note as it sounds: from its Note On to its Note Off, in ticks from the
// start of its track (in 64 bits: they go on past the reader's 32-bit tick).
struct PartNote {
  uint64_t start = 0;
  uint64_t end = 0;
  int16_t pitch = 0;
};

// The notes of a part kept for the choice and for pictures of the song, and
// of all parts together, so that a survey stays small for any file; the
// counts below go on over every note.
constexpr size_t partnotelimit = 20000;
constexpr size_t surveynotelimit = 100000;

struct Part {
  int16_t channel = 0;  // 0-15
  bool used = false;    // any channel message
  int32_t notes = 0;    // Note On events with a velocity
  int16_t low = 0;
  int16_t high = 0;
  int64_t pitchsum = 0;
  int32_t chords = 0;  // notes that start within a 32nd of the part's previous one
  uint64_t first = 0;  // ticks of the first and last note start
  uint64_t last = 0;
  std::vector<int16_t> programs;  // in order of first appearance
  std::vector<PartNote> sounded;  // the first partnotelimit notes, in the order struck
  int16_t meanpitch() const { return notes > 0 ? static_cast<int16_t>(pitchsum / notes) : 0; }
};

struct TempoChange {
  uint64_t tick = 0;
  int32_t usperbeat = 0;
};
constexpr size_t tempochangelimit = 4096;  // kept; a file with more is read on

struct TrackInfo {
  int16_t number = 0;
  int32_t length = 0;
  int16_t scanned = -1;  // the channel the first window shows: 0-15, -1 none, -2 several
  bool named = false;
  std::string name;         // the first Sequence/Track Name, as bytes (at most 255 kept)
  std::vector<Part> parts;  // the channels it uses, in order of first use
  const Part* part(int16_t channel) const;
};

struct Survey {
  int16_t format = 0;
  int16_t ntracks = 0;
  int16_t division = 0;
  uint64_t end = 0;       // tick of the last event of the longest track
  bool complete = false;  // the whole file was read without error
  std::string failure;    // else the first error the reading met
  int32_t failedat = 0;   // and where the reading stopped (as the error line gives it)
  std::vector<TrackInfo> tracks;
  std::vector<TempoChange> tempi;  // the first tempochangelimit, in the order read
  const TrackInfo* track(int16_t number) const;
};

// The reader behind surveyfile: every track read, the result filled in as it
// goes. Its messages are dropped; a tool that shows them overrides error and
// warning.
class SurveyReader : public MidiReader {
 public:
  // The survey counts in ticks: the reader keeps no clock for it.
  explicit SurveyReader(const char* name, FILE* stream = nullptr) : MidiReader(name, stream) { setoptions(noclock); }
  SurveyReader(const uint8_t* data, int32_t length) : MidiReader(const_cast<uint8_t*>(data), length, 0) {
    setoptions(noclock);
  }

  Survey result;

  void error(const char* text) override {
    if (result.failure.empty()) result.failure = text;
  }
  void warning(const char*) override {}
  void header(int16_t format, int16_t ntracks, int16_t division) override;
  void trackstart(int16_t track, int32_t length, int16_t channel) override;
  void trackend(int16_t track) override;
  void deltatime(int32_t delta) override;
  void metatext(int16_t type, uint16_t length, const char* kind, const char* text) override;
  void tempo(int32_t usperbeat) override;
  void noteon(int16_t channel, int16_t note, int16_t velocity) override;
  void noteoff(int16_t channel, int16_t note, int16_t velocity) override;
  void programchange(int16_t channel, int16_t program) override;
  // Every other channel message only marks its channel as used; the named
  // controllers and the pitch bend range reach controlchange by default.
  void controlchange(int16_t channel, int16_t, int16_t) override { uses(channel); }
  void pitchbend(int16_t channel, int16_t) override { uses(channel); }
  void polypressure(int16_t channel, int16_t, int16_t) override { uses(channel); }
  void channelpressure(int16_t channel, int16_t) override { uses(channel); }

 private:
  Part& uses(int16_t channel);
  void release(Part& part, int16_t note);

  uint64_t now_ = 0;  // the track's time in ticks, in 64 bits
  size_t kept_ = 0;   // notes kept in all parts
  // For each channel of the track: its place in the track's parts (-1 none),
  // and for each key the place in its sounded notes of the note it holds.
  int16_t partof_[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::vector<int32_t> holding_;  // 16 x 128, -1 for none
};

// Reads every track of the file; messages of the reader are not repeated here.
Survey surveyfile(const Source& source);

// Whether a conversion of `channel` without -track reads a track whose first
// window shows `scanned` (the reader's pre-scan: 0-15, -1 no channel, -2
// several): when it shows that channel, several or none (a conductor track,
// or notes that start later).
inline bool readsfor(int16_t scanned, int16_t channel) { return scanned == channel || scanned == -2 || scanned == -1; }

// The track a conversion of `channel` takes without -track: the first track
// read for it (its first window shows that channel, several or none) that
// has a note on it; 0 when there is none.
int16_t pickedtrack(const Survey& survey, int16_t channel);

// The first channel of a track to play a note, the drums only when nothing
// else plays; -1 when the track has no notes.
int16_t firstchannel(const TrackInfo& track);

// "track 3 \"Flute\"" (the name as printable text, when there is one).
std::string describetrack(const TrackInfo& track);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
