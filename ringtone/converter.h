#ifndef RINGTONE_CONVERTER_H
#define RINGTONE_CONVERTER_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "midi/midiexport.h"
#include "midi/midireader.h"
#include "ringtone/keptline.h"
#include "ringtone/melody.h"
#include "ringtone/tables.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

// Which of the 128 keys are down, one bit each: the highest one under a key
// is found a word at a time instead of key by key.
class HeldKeys {
 public:
  void press(int16_t key) { words_[key >> 6] |= uint64_t{1} << (key & 63); }
  void release(int16_t key) { words_[key >> 6] &= ~(uint64_t{1} << (key & 63)); }
  // The highest key below `key` (0-127) that is down; -1 when none is.
  int16_t highestbelow(int16_t key) const {
    for (int16_t word = static_cast<int16_t>(key >> 6); word >= 0; --word) {
      uint64_t bits = words_[word];
      if (word == key >> 6) bits &= (uint64_t{1} << (key & 63)) - 1;
      if (bits != 0) return static_cast<int16_t>(word * 64 + 63 - __builtin_clzll(bits));
    }
    return -1;
  }

 private:
  uint64_t words_[2] = {};
};

}  // namespace ringtone

// Takes the notes of one MIDI channel out of a Standard MIDI File while the
// reader makes its single pass over it, and hands them to a sink as a
// melody: every note and gap quantised to 32nd notes, one note at a time.
// The melody comes from the first track that plays the channel (or from the
// track named by melodytrack_); the header goes out at its first note.
class RtttlConverter : public MidiReader {
 public:
  // Reads the named file, or the open stream when one is given (which the
  // caller keeps open; it is read from its start).
  explicit RtttlConverter(const char* filename, FILE* stream = nullptr);
  // Reads a file held in memory; the caller keeps the data alive.
  RtttlConverter(const uint8_t* data, int32_t length);
  ~RtttlConverter() override;

  void header(int16_t format, int16_t ntracks, int16_t division) override;
  void trackstart(int16_t track, int32_t length, int16_t channel) override;
  void deltatime(int32_t delta) override;
  void metatext(int16_t type, uint16_t length, const char* kind, const char* text) override;
  void tempo(int32_t msperbeat) override;
  void timesignature(int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32) override;
  void noteon(int16_t channel, int16_t note, int16_t velocity) override;
  void noteoff(int16_t channel, int16_t note, int16_t velocity) override;
  void trackend(int16_t track) override;

  // Hands on what the melody still holds; after the run.
  void finish();

  // Where the melody goes; set before run.
  void setsink(ringtone::MelodySink& sink) { sink_ = &sink; }
  // The header went out: at least one melody note was found.
  bool begun() const { return headerwritten_ != 0; }

  int16_t channel_ = 0;      // melody channel index 0-15; other values match no note
  int16_t melodytrack_ = 0;  // the melody's track, 0 for the first that plays channel_
  bool top_ = false;         // the highest sounding note instead of the last one struck
  bool keep_ = false;        // every note kept, in time (ringtone/keptline.h)

 protected:
  // The current time of the track in 32nd notes, rounded to the nearest one.
  int32_t timein32nds();
  // Hands on a rest of `length` 32nds.
  void writepause(int32_t length);

  char name_[ringtone::strict::longestname + 1] = "cantorix";
  bool named_ = false;  // the file gave name_
  int16_t bpm_ = 120;
  int16_t headerwritten_ = 0;
  int16_t intrack_ = 0;
  int32_t notestart_ = -1;  // output time of the sounding note, -1 when none sounds
  int16_t note_ = -1;
  int32_t written_ = 0;  // length in 32nds of everything handed on so far

 private:
  struct TempoMark {
    uint64_t tick;
    int16_t bpm;
  };
  struct MeterMark {
    uint64_t tick;
    int32_t bar;  // in 32nds
  };
  // Set Tempo events kept before the melody starts; a file with more sets
  // tempi nobody hears before its tune.
  enum : size_t { tempolimit = 65536 };

  void writeheader();
  void stopwhencomplete();
  void hand(const ringtone::Item& item);
  void writenote(int16_t note, int32_t length);
  void endnote(int32_t now);  // hands on the sounding note, measured up to now
  void startnote(int16_t note, int32_t now);
  int16_t tempoat(uint64_t tick) const;
  int32_t barat(uint64_t tick) const;
  void topnoteon(int16_t note);
  void topnoteoff(int16_t note);

  ringtone::MelodySink* sink_ = nullptr;
  int16_t listening_ = -1;  // the channel whose notes count in this track, -1 none
  uint64_t lasttick_ = 0;   // the tick timein32nds saw last, and its time
  int32_t lasttime_ = 0;
  bool pastlimit_ = false;  // the time reached timelimit, which was said
  // Note Offs still to come for the pitch of note_ whose notes a re-strike of
  // that key has already ended (legato on one key).
  int16_t offstoignore_ = 0;
  std::vector<TempoMark> tempi_;              // in the order read: tracks in file order, ticks ascending in each
  std::vector<MeterMark> meters_;             // Time Signatures, kept as tempi_ are
  uint8_t held_[128] = {};                    // with top_: how often each key is down
  ringtone::HeldKeys down_;                   // with top_: the keys held_ counts
  uint64_t now_ = 0;                          // the track's time in ticks, in 64 bits
  std::unique_ptr<ringtone::KeptLine> kept_;  // with keep_, from the first melody note
};

CANTORIX_EXPORT_END

#endif
