// The strict reading of an RTTTL text: everything a strict player (the
// phones the format was made for) would refuse or play otherwise than the
// text says, each with its place in the text. The lenient parser
// (rtttlparser.h) reads such texts as far as it can; this says what in them
// is not portable.
//
// The rules: a name of at most 10 characters, printable and without ':';
// the defaults d, o and b, each at most once; durations 1, 2, 4, 8, 16 and
// 32; octaves 4 to 7; a tempo of 25 to 900 beats per minute; notes c, d, e,
// f, g, a, b, sharps of c, d, f, g and a, p for a rest (no octave), at most
// one dot, before or after the octave; no blanks, and no line end but at
// the very end. The lenient reading leaves out what only strict players
// mind (Finding::strictonly).
#ifndef RINGTONE_RTTTLCHECK_H
#define RINGTONE_RTTTLCHECK_H

#include <cstddef>
#include <string>
#include <vector>

#include "midi/midiexport.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

struct Finding {
  size_t offset;  // where in the text, counting from 0
  std::string text;
  // Only strict players mind: the format and the project's readers take it
  // (a name of up to 255 characters, octaves 0 to 10, tempi of 1 to 60000000).
  bool strictonly = false;
};

// Every finding in text order; none for a portable ringtone.
std::vector<Finding> checkrtttl(const std::string& text);

// The lines and columns of offsets in one text: its line starts are found
// once, so that every finding of a long text is placed in logarithmic time.
class LineColumns {
 public:
  explicit LineColumns(const std::string& text);
  // "line:column" of an offset, both counted from 1.
  std::string at(size_t offset) const;

 private:
  std::vector<size_t> starts_;  // the offset of each line's first character
  size_t size_;
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
