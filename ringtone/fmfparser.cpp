/*
 * Turns the text into a Ringtone in two steps. The first walks the lines, checks the Filetype,
 * stores the defaults and only remembers where the notes begin; the second splits the Notes line
 * at its commas and converts each item. Because the notes come last, a Duration or Octave line
 * below them still applies. The first error ends the parse: fail writes the message and its false
 * is passed up through the callers.
 */
#include "ringtone/fmfparser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ringtone/melody.h"
#include "ringtone/tables.h"

namespace ringtone {

namespace {

constexpr long shortest = 128;  // the duration numbers are 1 to 128
// Wider than MIDI reaches: an octave this high can stand as the default, but a note that uses it
// is refused in parseitem.
constexpr long highestoctave = 16;
constexpr int mostdots = 4;
constexpr size_t mostitems = 1000000;

// Lines end in a line feed; a carriage return before it is a blank.
bool space(char c) { return blank(c) || c == '\r'; }

class FmfParser {
 public:
  FmfParser(const std::string& text, std::string& problem) : text_(text), problem_(problem) {}

  // Keys that match none of the names are skipped, as are lines without a colon once the Filetype
  // is read. A repeated BPM, Duration or Octave replaces the earlier value.
  bool parse(Ringtone& tone) {
    tone.duration = 4;
    tone.octave = 4;
    tone.bpm = 120;
    bool filetype = false;
    size_t notes = std::string::npos;
    for (size_t at = 0; at < text_.size();) {
      // The last line may lack a line feed; find then returns npos and the text's size is the end.
      const size_t end = std::min(text_.find('\n', at), text_.size());
      // Looked for in this line only: a search to the text's end for every
      // line would take time that grows with the square of the text.
      const size_t colon = static_cast<size_t>(std::find(text_.begin() + static_cast<std::ptrdiff_t>(at),
                                                         text_.begin() + static_cast<std::ptrdiff_t>(end), ':') -
                                               text_.begin());
      if (colon < end) {
        const std::string key = trimmed(at, colon);
        size_t from = colon + 1;
        while (from < end && space(text_[from])) ++from;
        if (!filetype && key != "filetype") return fail(at, "no \"Filetype: Flipper Music Format\" line first");
        if (key == "filetype") {
          if (trimmed(from, end) != "flipper music format")
            return fail(from, "the Filetype is not Flipper Music Format");
          filetype = true;
        } else if (key == "bpm") {
          if (!header(from, end, slowestread, fastestread, tone.bpm,
                      "the BPM must be a number " + rangetext(slowestread, fastestread)))
            return false;
        } else if (key == "duration") {
          if (!header(from, end, 1, shortest, tone.duration, "the Duration must be a number 1 to 128")) return false;
        } else if (key == "octave") {
          if (!header(from, end, 0, highestoctave, tone.octave, "the Octave must be a number 0 to 16")) return false;
        } else if (key == "notes") {
          if (notes != std::string::npos) return fail(at, "a second Notes line");
          notes = from;
        }
      } else if (!trimmed(at, end).empty() && !filetype) {
        return fail(at, "no \"Filetype: Flipper Music Format\" line first");
      }
      at = end + 1;
    }
    if (!filetype) return fail(0, "no \"Filetype: Flipper Music Format\" line first");
    if (notes == std::string::npos) return fail(text_.size(), "no Notes line");
    return parsenotes(notes, tone);
  }

 private:
  bool fail(size_t position, const std::string& what) {
    problem_ = "position " + std::to_string(position + 1) + ": " + what;
    return false;
  }

  std::string trimmed(size_t begin, size_t end) const {
    while (begin < end && space(text_[begin])) ++begin;
    while (end > begin && space(text_[end - 1])) --end;
    std::string s = text_.substr(begin, end - begin);
    for (char& c : s) c = lower(c);
    return s;
  }

  // The number must fill the value apart from blanks after it, so "120x" fails. value is changed
  // only on success.
  bool header(size_t from, size_t end, long low, long high, long& value, const std::string& what) {
    size_t at = from;
    const long n = readnumber(text_, at, end);
    while (at < end && space(text_[at])) ++at;
    if (n < low || n > high || at != end) return fail(from, what);
    value = n;
    return true;
  }

  bool parsenotes(size_t at, Ringtone& tone) {
    const size_t end = std::min(text_.find('\n', at), text_.size());
    for (;;) {
      const size_t comma = std::min(text_.find(',', at), end);
      size_t begin = at;
      size_t stop = comma;
      while (begin < stop && space(text_[begin])) ++begin;
      while (stop > begin && space(text_[stop - 1])) --stop;
      // Also reached by an empty Notes line and by a comma at the end of the line.
      if (begin == stop) return fail(begin, "an empty item");
      if (!parseitem(begin, stop, tone)) return false;
      if (comma == end) return true;
      at = comma + 1;
    }
  }

  // [duration] letter [#] [octave] [dots].
  bool parseitem(size_t begin, size_t end, Ringtone& tone) {
    const std::string label = "item " + quotedtext(text_, begin, end - begin) + ": ";
    size_t at = begin;
    long duration = readnumber(text_, at, end);
    // A negative result means that no number was written, so the default applies. A written 0 is
    // refused below, before it could become the divisor of ticks.
    if (duration < 0) duration = tone.duration;
    if (duration < 1 || duration > shortest) return fail(begin, label + "the duration must be 1 to 128");
    const char letter = at < end ? lower(text_[at]) : '\0';
    const bool rest = letter == 'p';
    int pitch = rest ? 0 : pitchclass(letter);
    if (pitch < 0) return fail(begin, label + "no note name (A to G, or P)");
    ++at;
    if (!rest && at < end && text_[at] == '#') {
      // The sharp is added before the octave is known, so B# runs into the next octave: B#4 gives
      // 60 + 12 = 72, the same as C5.
      ++pitch;
      ++at;
    }
    long octave = readnumber(text_, at, end);
    if (octave >= 0 && rest) return fail(begin, label + "a rest has no octave");
    if (octave < 0) octave = tone.octave;
    if (octave > highestoctave) return fail(begin, label + "the octave must be 0 to 16");
    int dots = 0;
    for (; at < end && text_[at] == '.'; ++at) ++dots;
    if (dots > mostdots) return fail(begin, label + "more than 4 dots");
    if (at != end) return fail(begin, label + "unexpected " + quotedtext(text_, at, 1));
    // The octave is shifted by one because MIDI note 0 is C-1. G9 gives 10 * 12 + 7 = 127, the
    // highest note accepted; G#9 is refused.
    const long note = (octave + 1) * 12 + pitch;
    if (!rest && note > 127) return fail(begin, label + "the note is above MIDI note 127");
    if (tone.items.size() >= mostitems) return fail(begin, "more than 1000000 items");
    // Each dot multiplies by 1.5, so two dots give 2.25 times the length, not the 1.75 of usual
    // notation. A quarter with two dots lasts 0.5625 of a whole note.
    const double ticks = tickswhole * std::pow(1.5, dots) / static_cast<double>(duration);
    tone.items.push_back(
        {rest ? restnote : static_cast<int16_t>(note), static_cast<int32_t>(std::lround(ticks)), begin, end - begin});
    return true;
  }

  const std::string& text_;
  std::string& problem_;
};

}  // namespace

bool parsefmf(const std::string& text, Ringtone& tone, std::string& problem) {
  // Clears what an earlier parse left. After a failure tone can still hold the items read before
  // the error.
  tone = Ringtone();
  return FmfParser(text, problem).parse(tone);
}

}  // namespace ringtone
