/*
 * Checks an RTTTL text against what the readers accept and the narrower limits of strict players,
 * collecting findings instead of stopping at the first. Checker cuts the text at its first two
 * colons, and split hands each comma-separated piece to checkdefault or checkitem. The defaults go
 * first because o= sets octave_, which items without an octave of their own use for their pitch. A
 * missing colon ends the run, since the sections behind it cannot be told apart. LineColumns turns
 * offsets into line and column.
 */
#include "ringtone/rtttlcheck.h"

#include <algorithm>

#include "ringtone/ringtone.h"
#include "ringtone/tables.h"

namespace ringtone {

namespace {

// What strict players keep; what the format and the lenient readers take
// is ringtone/tables.h's too.
using strict::fastesttempo;
using strict::highestoctave;
using strict::longestname;
using strict::lowestoctave;
using strict::slowesttempo;

class Checker {
 public:
  explicit Checker(const std::string& text) : text_(text) {
    // A line end after the last item is what files have; anything else is text.
    end_ = text_.size();
    while (end_ > 0 && (text_[end_ - 1] == '\n' || text_[end_ - 1] == '\r')) --end_;
  }

  std::vector<Finding> run() {
    const size_t namecolon = text_.find(':');
    // npos is the largest size_t, so this comparison also catches a colon that is not there.
    if (namecolon >= end_) {
      add(0, "no ':' after the name");
      return findings_;
    }
    checkname(namecolon);
    const size_t defaultscolon = text_.find(':', namecolon + 1);
    if (defaultscolon >= end_) {
      add(namecolon + 1, "no ':' after the defaults");
      return findings_;
    }
    // An empty section is allowed and must skip split, which would hand over one empty piece and
    // have it reported as an empty default.
    if (namecolon + 1 < defaultscolon)
      split(namecolon + 1, defaultscolon, [&](size_t b, size_t e) { checkdefault(b, e); });
    if (defaultscolon + 1 == end_)
      add(defaultscolon + 1, "no notes after the defaults");
    else
      split(defaultscolon + 1, end_, [&](size_t b, size_t e) { checkitem(b, e); });
    return findings_;
  }

 private:
  void add(size_t offset, const std::string& text, bool strictonly = false) {
    findings_.push_back({offset, text, strictonly});
  }
  std::string shown(size_t begin, size_t end) const { return quotedtext(text_, begin, end - begin); }

  template <class Each>
  void split(size_t begin, size_t end, Each each) {
    for (size_t start = begin;;) {
      size_t comma = text_.find(',', start);
      // The search runs to the end of the text, so in the defaults it can find a comma among the
      // notes; that one is cut back to the section's end.
      if (comma == std::string::npos || comma > end) comma = end;
      each(start, comma);
      if (comma == end) return;
      start = comma + 1;
    }
  }

  // Characters that no strict player reads: blanks, line ends, bytes outside
  // printable ASCII.
  bool stray(size_t at) const {
    const unsigned char c = static_cast<unsigned char>(text_[at]);
    return c <= 0x20 || c >= 0x7F;
  }

  // False after reporting the first stray character of [begin, end).
  bool clean(size_t begin, size_t end, const std::string& item) {
    for (size_t i = begin; i < end; ++i) {
      if (!stray(i)) continue;
      add(i, item + shown(i, i + 1) + " is outside the grammar (no blanks or line ends)");
      return false;
    }
    return true;
  }

  void checkname(size_t colon) {
    // Tested from the wider limit down, so that a long name gets one length finding and not two.
    if (colon > longestreadname)
      add(0, "the name has " + std::to_string(colon) + " characters; at most " + std::to_string(longestreadname) +
                 " are read");
    else if (colon > longestname)
      add(0,
          "the name has " + std::to_string(colon) + " characters; strict players take at most " +
              std::to_string(longestname),
          true);
    for (size_t i = 0; i < colon; ++i) {
      const unsigned char c = static_cast<unsigned char>(text_[i]);
      // A blank is accepted in the name, unlike in the defaults and items, where stray() counts
      // it.
      if (c < 0x20 || c >= 0x7F)
        add(i, "the name holds " + shown(i, i + 1) + ", which is no printable character", true);
    }
  }

  // d=4, o=5, b=120, each once.
  void checkdefault(size_t begin, size_t end) {
    const std::string item = "default " + shown(begin, end) + ": ";
    if (begin == end) return add(begin, "an empty default");
    if (!clean(begin, end, item)) return;
    const char key = text_[begin];
    size_t at = begin + 1;
    if (at >= end || text_[at] != '=') return add(begin, item + "not of the form d=4, o=5 or b=120");
    ++at;
    const long value = readnumber(text_, at, end);
    // readnumber stops at the first character that is no digit, so "d=4x" leaves `at` short of the
    // end and is reported here.
    if (value < 0 || at != end) return add(at, item + "the value is no number");
    const size_t index = key == 'd' ? 0 : key == 'o' ? 1 : key == 'b' ? 2 : 3;
    // This must come before seen_ is read: the array has three places, and index 3 stands for an
    // unknown key.
    if (index == 3) return add(begin, item + "unknown (d, o or b, in lower case)");
    if (seen_[index]) return add(begin, item + "given twice");
    // Set before the value is judged, so a second d= counts as a repeat even when the first was
    // out of range.
    seen_[index] = true;
    if (key == 'd') {
      if (!isdurationnumber(value)) add(begin, item + durationproblem(value));
    } else if (key == 'o') {
      checkoctave(begin, item, value);
      octave_ = value;
    } else if (value < slowestread || value > fastestread) {
      add(begin, item + "the tempo must be " + rangetext(slowestread, fastestread) + " beats per minute");
    } else if (value < slowesttempo || value > fastesttempo) {
      add(begin,
          item + "strict players keep tempi of " + rangetext(slowesttempo, fastesttempo) + " beats per minute only",
          true);
    }
  }

  // At most one finding per octave: 11 is refused for every reader, while 3 is marked as minded by
  // strict players only.
  void checkoctave(size_t at, const std::string& item, long octave) {
    if (octave > highestreadoctave)
      add(at, item + "the octave must be " + rangetext(0, highestreadoctave));
    else if (octave < lowestoctave || octave > highestoctave)
      add(at, item + "strict players sound octaves " + rangetext(lowestoctave, highestoctave) + " only", true);
  }

  // Called once isdurationnumber has said no: 0 and 64 are outside the range, 12 is inside it but
  // no power of two.
  static std::string durationproblem(long value) {
    if (value < 1 || value > 32) return "the duration is outside 1 to 32";
    return "the duration is not a power of two (1, 2, 4, 8, 16 or 32)";
  }

  // [duration] note [#] [.] [octave] [.]
  void checkitem(size_t begin, size_t end) {
    const std::string item = "item " + std::to_string(++items_) + " " + shown(begin, end) + ": ";
    if (begin == end) return add(begin, "item " + std::to_string(items_) + " is empty");
    if (!clean(begin, end, item)) return;
    size_t at = begin;
    const long duration = readnumber(text_, at, end);
    if (duration >= 0 && !isdurationnumber(duration)) add(begin, item + durationproblem(duration));
    // In an item of digits alone, `at` has reached the end, where the text may hold the next
    // comma; '\0' stands in for the missing letter.
    const char letter = at < end ? lower(text_[at]) : '\0';
    const bool rest = letter == 'p';
    long pitch = pitchclass(letter);
    if (!rest && pitch < 0) return add(at < end ? at : begin, item + "no note name (a to g, or p)");
    ++at;
    if (at < end && text_[at] == '#') {
      ++pitch;
      // The check goes on after this finding, with the pitch already raised, so that the octave,
      // dots and trailing text are still looked at.
      if (rest || letter == 'e' || letter == 'b') add(at, item + "there is no " + std::string(1, letter) + "#");
      ++at;
    }
    int dots = 0;
    if (at < end && text_[at] == '.') {
      ++dots;
      ++at;
    }
    // Kept because readnumber moves `at` past the digits, while findings about the octave point at
    // its first digit.
    const size_t octaveat = at;
    const long octave = readnumber(text_, at, end);
    if (octave >= 0 && rest)
      add(octaveat, item + "a rest has no octave");
    else if (octave >= 0)
      checkoctave(octaveat, item, octave);
    // Above g10 no MIDI note is left: the readers refuse it.
    const long sounded = (octave >= 0 ? octave : octave_) * 12 + pitch;
    // An octave above highestreadoctave has been reported already, here or at o=, and is not
    // reported again as a pitch. At octave 10, g gives 10 * 12 + 7 = 127 and passes; g# gives 128.
    if (!rest && sounded > 127 && (octave >= 0 ? octave : octave_) <= highestreadoctave)
      add(begin, item + "the note is above MIDI note 127");
    // Adds to a dot found before the octave, so "4c.5." counts two.
    for (; at < end && text_[at] == '.'; ++at) ++dots;
    if (dots > 1) add(begin, item + "more than one dot");
    if (at != end) add(at, item + "unexpected " + shown(at, at + 1));
  }

  const std::string& text_;
  size_t end_;
  std::vector<Finding> findings_;
  bool seen_[3] = {false, false, false};
  int items_ = 0;
  long octave_ = Ringtone().octave;  // o=, or the readers' default
};

}  // namespace

std::vector<Finding> checkrtttl(const std::string& text) { return Checker(text).run(); }

// The first line starts at 0 even in an empty text, so at() finds a line for any offset. The
// starts are added in rising order, as upper_bound needs.
LineColumns::LineColumns(const std::string& text) : starts_{0}, size_(text.size()) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts_.push_back(i + 1);
}

std::string LineColumns::at(size_t offset) const {
  // An offset past the end lies on the last line.
  const size_t clamped = offset < size_ ? offset : size_;
  // The number of line starts at or before the offset is the line number counted from 1. In
  // "ab\ncd" the starts are 0 and 3, so offset 4 has two of them and column 4 - 3 + 1: "2:2".
  const size_t line = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), clamped) - starts_.begin());
  return std::to_string(line) + ":" + std::to_string(offset - starts_[line - 1] + 1);
}

}  // namespace ringtone
