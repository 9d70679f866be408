// Filters between the converter and a format writer, one per option that
// changes the melody: each is a sink that hands what it keeps to the next.
#ifndef RINGTONE_FILTERS_H
#define RINGTONE_FILTERS_H

#include <cstdint>
#include <string>

#include "midi/midiexport.h"
#include "ringtone/form.h"
#include "ringtone/melody.h"
#include "ringtone/tables.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

// Moves a note by octaves until it lies within low..high (a span of at least an octave).
int16_t intorange(int32_t note, int16_t low, int16_t high);

// Every note shifted by a number of semitones; a note that leaves MIDI's
// 0-127 (or the range given) is moved back by octaves.
class Transpose : public Filter {
 public:
  Transpose(MelodySink& next, int16_t semitones, int16_t low = 0, int16_t high = 127)
      : Filter(next), semitones_(semitones), low_(low), high_(high) {}
  void add(const Item& item) override;

 private:
  int16_t semitones_;
  int16_t low_;
  int16_t high_;
};

// A section of the tune: what starts from `startms` on, for `lengthms`
// (negative: to the end), at most `notes` notes (negative: all). Times are
// the file's, at the tempo of the header. A rest is handed on only when a
// note follows it, so a section never ends in a rest.
// The header goes on with the first item: a melody of which nothing is
// left (a section without notes, notes all shorter than a 32nd) writes
// nothing, as a file without notes does.
class HeaderGate : public Filter {
 public:
  using Filter::Filter;
  void begin(const Header& header) override { header_ = header; }
  void add(const Item& item) override;
  void end() override;
  bool begun() const { return begun_; }
  // Hands the header on now, items or not (before the error line of a
  // damaged file, which follows the header as it always has).
  void release();

 private:
  Header header_;
  bool begun_ = false;
};

class Section : public Filter {
 public:
  Section(MelodySink& next, int32_t startms, int32_t lengthms, int32_t notes)
      : Filter(next), startms_(startms), lengthms_(lengthms), notes_(notes) {}
  void begin(const Header& header) override;
  void add(const Item& item) override;
  // Once the notes are all there or the time is over.
  bool complete() const override;

 private:
  int32_t startms_;
  int32_t lengthms_;
  int32_t notes_;
  int64_t start_ = 0;  // in 32nds
  int64_t stop_ = -1;  // in 32nds; -1 none
  int64_t time_ = 0;   // where the next item starts, in 32nds
  int32_t rest_ = 0;   // rest waiting for a note
};

// The chorus the tune's form shows (ringtone/form.h): from the first bar of
// its first occurrence (notefrom) to the last phrase end within it, at most `notes`
// notes (negative: no limit). A tune where no passage returns is taken from
// its first note. The form is that of the first formnotes notes, which are
// held; the source may stop after them.
class Hook : public Filter {
 public:
  Hook(MelodySink& next, int32_t notes) : Filter(next), notes_(notes) {}
  void begin(const Header& header) override;
  void add(const Item& item) override;
  void end() override;
  bool complete() const override { return held_ >= formnotes; }
  // The form found, after end.
  const Form& form() const { return form_; }

 private:
  Melody melody_;
  Form form_;
  size_t held_ = 0;  // notes in melody_
  int32_t notes_;
};

// No rest before the first note.
class Trim : public Filter {
 public:
  using Filter::Filter;
  void add(const Item& item) override;

 private:
  bool noted_ = false;
};

// How many notes of a tune have each pitch, and the octave shift that puts
// the most of them into octaves 4-7; on a tie the smallest shift, up first.
struct PitchCount {
  uint64_t notes[128] = {};
  void add(int16_t note) {
    if (note >= 0 && note <= 127) ++notes[note];
  }
  int16_t bestshift() const;
};

// The whole tune shifted by octaves so that most notes fall in octaves 4-7,
// then every other note moved by octaves into them. The shift needs every
// pitch of the tune: a tune of up to `limit` items is held until its end; of
// a longer one only the pitches are counted and nothing is handed on, and
// the tune is to be read again through fitted(shift()).
class Fit : public Filter {
 public:
  enum : size_t { holdlimit = 100000 };  // 800 KB of items
  explicit Fit(MelodySink& next, size_t limit = holdlimit) : Filter(next), limit_(limit) {}
  void begin(const Header& header) override;
  void add(const Item& item) override;
  void end() override;
  // The tune was longer than the limit: nothing was handed on.
  bool overflowed() const { return overflowed_; }
  int16_t shift() const { return pitches_.bestshift(); }

 private:
  Melody melody_;
  PitchCount pitches_;
  size_t limit_;
  bool overflowed_ = false;
};

// Fit's moves with the shift known, as the tune streams.
inline Transpose fitted(MelodySink& next, int16_t shift) {
  return Transpose(next, shift, strict::lowestnote, strict::highestnote);
}

// The name and tempo given on the command line instead of the file's.
class Retitle : public Filter {
 public:
  // bpm 0 keeps the file's; named false keeps the file's name, or when the
  // file names none takes `unnamed` (empty: the file's default).
  Retitle(MelodySink& next, bool named, const std::string& name, int16_t bpm, const std::string& unnamed = "")
      : Filter(next), named_(named), name_(name), bpm_(bpm), unnamed_(unnamed) {}
  void begin(const Header& header) override;

 private:
  bool named_;
  std::string name_;
  int16_t bpm_;
  std::string unnamed_;
};

// The name a ringtone can carry (namelength, ringtone/tables.h).
std::string ringtonename(const std::string& text);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
