// What a file holds, part by part (a part is one channel of one track), and
// which part carries the tune: what -auto, the "no notes" report, midiinfo
// and the web page show and choose from.
#ifndef RINGTONE_SURVEY_H
#define RINGTONE_SURVEY_H

#include <cstdint>
#include <string>
#include <vector>

#include "ringtone/source.h"

namespace ringtone {

struct Part {
  int16_t channel = 0;  // 0-15
  bool used = false;    // any channel message
  int32_t notes = 0;    // Note On events with a velocity
  int16_t low = 0;
  int16_t high = 0;
  int64_t pitchsum = 0;
  int32_t chords = 0;  // notes that start within a 32nd of the part's previous one
  uint32_t first = 0;  // ticks of the first and last note start
  uint32_t last = 0;
  std::vector<int16_t> programs;  // in order of first appearance
  int16_t meanpitch() const { return notes > 0 ? static_cast<int16_t>(pitchsum / notes) : 0; }
};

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
  uint32_t end = 0;       // tick of the last event of the longest track
  bool complete = false;  // the whole file was read without error
  std::vector<TrackInfo> tracks;
  const TrackInfo* track(int16_t number) const;
};

// Reads every track of the file; messages of the reader are not repeated here.
Survey surveyfile(const Source& source);

// The part a listener would call the tune: not the drums (channel 10), the
// one with the most notes that is mostly one note at a time, in a singable
// middle-to-high range, present through most of the song.
struct Choice {
  int16_t track = 0;  // 0: the file has no notes
  int16_t channel = 0;
};
Choice choosemelody(const Survey& survey);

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

#endif
