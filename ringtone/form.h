// The form of a tune found from its notes alone: which passages return, and
// which of them is the chorus (the one whose returns fill most of the song),
// and where a phrase ends. What -hook cuts and midiinfo shows.
//
// Bars are counted from the tune's first note, in the bar of the time
// signature (bars shorter than three beats are taken two or more at a time).
// Two bars match when most of their notes have the same pitch at the same
// place (within a 32nd). A passage of 4 to 16 bars returns where, from a
// note of the same pitch on, at least three bars in four match it, its first
// bar among them; its returns may not overlap. A passage counts as many bars
// as its returns hold, up to 8 bars each: the chorus is the passage that
// counts most; between equals the one first heard on a bar line, then on a
// four-bar line, then on an eight-bar line, the longer, the earlier. Its
// first occurrence found one bar off a four-bar line moves to that line.
// The other sections are found the same way in what is left.
#ifndef RINGTONE_FORM_H
#define RINGTONE_FORM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/midiexport.h"
#include "ringtone/melody.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

// A note of the tune: where it starts and how long until it ends, in 32nds
// from the melody's start.
struct TuneNote {
  int64_t start;
  int32_t length;
  int16_t pitch;
};

// One occurrence of a passage that returns.
struct FormSection {
  int64_t start;  // in 32nds
  int32_t bars;
  int16_t tune;  // which passage: 0 is the chorus, the others in the order found
};

struct Form {
  int64_t origin = 0;                 // the first note: bar 1 begins here
  int32_t bar = 32;                   // the bar the sections are counted in, in 32nds
  std::vector<FormSection> sections;  // in time order
  // The chorus's first occurrence; nullptr when no passage returns.
  const FormSection* chorus() const;
  // The bar a time falls in, 1 for the first.
  int64_t barof(int64_t time) const;
};

// The most notes the form is looked for in (a pop song has fewer than a
// thousand); a longer tune's form is that of its beginning.
constexpr size_t formnotes = 2048;

// The bar sections are counted in, from the time signature's bar (in 32nds;
// 0 or less for none: 4/4).
int32_t phrasebar(int32_t bar);

// The form of a tune: notes in the order they start, at most formnotes of
// them looked at; `bar` as phrasebar takes it.
Form findform(const std::vector<TuneNote>& notes, int32_t bar);

// Where a phrase ends: after a note held, or followed by a rest, for at least
// a dotted quarter note before the next note starts, or after the tune's
// last note. Of notes[from..to) (to at most notes.size()) the last such note
// in the second half, so that at least half of them are kept; when there is
// none there, the note of that half with the longest time to the next (the
// later on a tie). `to` when from == to.
size_t phraseend(const std::vector<TuneNote>& notes, size_t from, size_t to);

// The first of `notes` (in the order they start) struck at or after `time`,
// or at most a 32nd before it: a note on a bar line played a little early
// still begins that bar. notes.size() when there is none.
size_t notefrom(const std::vector<TuneNote>& notes, int64_t time);

// The notes of a melody's items, with their times.
std::vector<TuneNote> tunenotes(const std::vector<Item>& items);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
