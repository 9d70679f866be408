#ifndef APP_RTTTLCONVERTER_H
#define APP_RTTTLCONVERTER_H

#include <cstdint>
#include <cstdio>

#include "midi/midireader.h"

// Where the ringtone goes: the output file or standard output, set by the
// driver before the conversion runs.
extern FILE* out;

// Turns the notes of one MIDI channel into an RTTTL ringtone while the reader
// makes its single pass over the file. The melody comes from the first track
// that uses the channel; every note and gap is quantised to 32nd notes and
// written to `out` as soon as it is known.
class RtttlConverter : public MidiReader {
 public:
  explicit RtttlConverter(const char* filename);
  ~RtttlConverter() override;

  void header(int16_t format, int16_t ntracks, int16_t division) override;
  void trackstart(int16_t track, int32_t length, int16_t channel) override;
  void deltatime(int32_t delta) override;
  void metatext(int16_t type, uint16_t length, const char* kind, const char* text) override;
  void tempo(int32_t msperbeat) override;
  void noteon(int16_t channel, int16_t note, int16_t velocity) override;
  void noteoff(int16_t channel, int16_t note, int16_t velocity) override;

  int16_t channel_ = 0;  // melody channel index 0-15; other values match no note

 protected:
  // The current time of the track in 32nd notes, rounded to the nearest one.
  int32_t timein32nds() const;
  // Writes rests that add up to `length` 32nds, longest first.
  void writepause(int32_t length);

  char name_[11] = "cantorix";
  int16_t defaultduration_ = 4;
  int16_t defaultoctave_ = 5;
  int16_t bpm_ = 120;
  int16_t headerwritten_ = 0;
  int16_t intrack_ = 0;
  int32_t notestart_ = -1;  // output time of the sounding note, -1 when none sounds
  int16_t note_ = -1;
  int32_t written_ = 0;  // length in 32nds of everything written so far
  char16_t separator_ = ':';

 private:
  // Note Offs still to come for the pitch of note_ whose notes a re-strike of
  // that key has already ended (legato on one key).
  int16_t staleoffs_ = 0;

  void writeheader();
  void writenote(int16_t note, int32_t length);
  void endnote();  // writes the sounding note, measured up to now
};

#endif
