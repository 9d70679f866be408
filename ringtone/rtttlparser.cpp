/*
 * Reads an RTTTL text into a Ringtone and stops at the first problem, which fail() describes with
 * its position. parse cuts the text at the first two colons, then runs parsedefaults before
 * parseitems, because items that leave out their duration or octave take it from tone. split hands
 * over trimmed pieces, and a false from any of them travels back up through parse. After a failure
 * tone still holds what was read before it, so callers must go by the returned value.
 */
#include "ringtone/rtttlparser.h"

#include <cstdint>

#include "ringtone/melody.h"
#include "ringtone/tables.h"

namespace ringtone {

namespace {

// An RTTTL text may be broken into lines anywhere between its parts.
bool space(char c) { return blank(c) || lineend(c); }

class RtttlParser {
 public:
  RtttlParser(const std::string& text, bool octave4, std::string& problem)
      : text_(text), octave4_(octave4), problem_(problem) {}

  bool parse(Ringtone& tone) {
    const size_t namecolon = text_.find(':');
    if (namecolon == std::string::npos) return fail(0, "no ':' after the name");
    if (namecolon > longestreadname)
      return fail(0, "the name is longer than " + std::to_string(longestreadname) + " characters");
    tone.name = text_.substr(0, namecolon);
    const size_t defaultscolon = text_.find(':', namecolon + 1);
    if (defaultscolon == std::string::npos) return fail(namecolon + 1, "no ':' after the defaults");
    return parsedefaults(namecolon + 1, defaultscolon, tone) && parseitems(defaultscolon + 1, tone);
  }

 private:
  struct Piece {
    size_t begin;
    size_t end;
  };

  // A piece of nothing but blanks comes back with begin == end, which is how the callers recognise
  // an empty one.
  Piece trimmed(size_t begin, size_t end) const {
    while (begin < end && space(text_[begin])) ++begin;
    while (end > begin && space(text_[end - 1])) --end;
    return {begin, end};
  }

  std::string shown(const Piece& p) const { return quotedtext(text_, p.begin, p.end - p.begin); }

  bool fail(size_t position, const std::string& what) {
    problem_ = "position " + std::to_string(position + 1) + ": " + what;
    return false;
  }

  // Comma-separated pieces of [begin, end), each trimmed, handed to `each`
  // with its number from 1; false when one of them fails.
  template <class Each>
  bool split(size_t begin, size_t end, Each each) {
    int number = 1;
    for (size_t start = begin;; ++number) {
      size_t comma = text_.find(',', start);
      if (comma == std::string::npos || comma > end) comma = end;
      // A comma at the very end leaves one more, empty piece: "c,d," fails with item 3 being
      // empty.
      if (!each(trimmed(start, comma), number)) return false;
      if (comma == end) return true;
      start = comma + 1;
    }
  }

  bool parsedefaults(size_t begin, size_t end, Ringtone& tone) {
    const Piece all = trimmed(begin, end);
    if (all.begin == all.end) return true;  // "name::..." keeps every default
    return split(begin, end, [&](const Piece& p, int) { return parsedefault(p, tone); });
  }

  // "d=4", "o = 5", "B=120".
  bool parsedefault(const Piece& p, Ringtone& tone) {
    if (p.begin == p.end) return fail(p.begin, "empty default");
    const std::string label = "default " + shown(p) + ": ";
    const char key = lower(text_[p.begin]);
    size_t at = p.begin + 1;
    while (at < p.end && space(text_[at])) ++at;
    if (at >= p.end || text_[at] != '=') return fail(p.begin, label + "not of the form d=4, o=5 or b=120");
    ++at;
    while (at < p.end && space(text_[at])) ++at;
    const long value = readnumber(text_, at, p.end);
    // A number of more than 9 digits gets through here as toomany and is refused by the range
    // checks below.
    if (value < 0 || at != p.end) return fail(p.begin, label + "the value is no number");
    // A default given twice is accepted, and the later value replaces the earlier one.
    if (key == 'd') {
      if (!isdurationnumber(value)) return fail(p.begin, label + "the duration must be 1, 2, 4, 8, 16 or 32");
      tone.duration = value;
    } else if (key == 'o') {
      if (value > highestreadoctave)
        return fail(p.begin, label + "the octave must be " + rangetext(0, highestreadoctave));
      tone.octave = value;
    } else if (key == 'b') {
      if (value < slowestread || value > fastestread)
        return fail(p.begin, label + "the tempo must be " + rangetext(slowestread, fastestread) + " beats per minute");
      tone.bpm = value;
    } else {
      return fail(p.begin, label + "unknown (d, o or b)");
    }
    return true;
  }

  bool parseitems(size_t begin, Ringtone& tone) {
    const Piece all = trimmed(begin, text_.size());
    if (all.begin == all.end) return fail(begin, "no notes after the defaults");
    return split(begin, text_.size(), [&](const Piece& p, int number) {
      // Starts as a rest without length; parseitem fills in note and ticks. The place is that of
      // the trimmed piece, so a highlight leaves out the blanks around it.
      Sound item{restnote, 0, p.begin, p.end - p.begin};
      if (!parseitem(p, number, tone, item)) return false;
      tone.items.push_back(item);
      return true;
    });
  }

  // [duration] name [#] [.] [octave] [.] -- one dot at most.
  bool parseitem(const Piece& p, int number, const Ringtone& tone, Sound& item) {
    const std::string label = "item " + std::to_string(number) + " ";
    if (p.begin == p.end) return fail(p.begin, label + "is empty");
    const std::string shownitem = label + shown(p) + ": ";
    size_t at = p.begin;
    long duration = readnumber(text_, at, p.end);
    if (duration < 0) duration = tone.duration;
    // Also keeps a zero duration away from the division that computes the ticks.
    if (!isdurationnumber(duration)) return fail(p.begin, shownitem + "the duration must be 1, 2, 4, 8, 16 or 32");
    const char letter = at < p.end ? lower(text_[at]) : '\0';
    const bool rest = letter == 'p';
    // A rest takes pitch 0, so that a negative pitch means just one thing: no such note letter.
    int pitch = rest ? 0 : pitchclass(letter);
    if (pitch < 0) return fail(p.begin, shownitem + "no note name (a to g, or p)");
    ++at;
    // A '#' after a rest is not consumed and fails below as unexpected. After e or b it is taken
    // as a plain semitone: b#5 is 5 * 12 + 11 + 1 = 72, the same note as c6.
    if (!rest && at < p.end && text_[at] == '#') {
      ++pitch;
      ++at;
    }
    bool dotted = at < p.end && text_[at] == '.';
    if (dotted) ++at;
    long octave = readnumber(text_, at, p.end);
    if (octave >= 0 && rest) return fail(p.begin, shownitem + "a rest has no octave");
    if (octave < 0) octave = tone.octave;
    // Looks for a dot after the octave only when none came before it. "4c.5" and "4c5." are both
    // dotted, while the second dot of "4c.5." remains and fails below.
    if (!dotted && at < p.end && text_[at] == '.') {
      dotted = true;
      ++at;
    }
    if (at != p.end) return fail(p.begin, shownitem + "unexpected " + quotedtext(text_, at, 1));
    // c5 is 5 * 12 = 60; with octave4_ set, c4 is (4 + 1) * 12 = 60. The shift applies to the
    // default octave as well.
    const long note = (octave4_ ? octave + 1 : octave) * 12 + pitch;
    if (!rest && note > 127) return fail(p.begin, shownitem + "the note is above MIDI note 127");
    item.note = rest ? restnote : static_cast<int16_t>(note);
    const int32_t ticks = static_cast<int32_t>(tickswhole / duration);
    // An eighth is 384 / 8 = 48 ticks, dotted 48 * 3 / 2 = 72. Even the shortest, 12, is an even
    // number, so halving loses nothing.
    item.ticks = dotted ? ticks * 3 / 2 : ticks;
    return true;
  }

  const std::string& text_;
  bool octave4_;
  std::string& problem_;
};

}  // namespace

bool parsertttl(const std::string& text, bool octave4, Ringtone& tone, std::string& problem) {
  // Clears what an earlier call left and puts the defaults in place for a text that omits them.
  // `problem` is written on failure only, so after a success it still holds its old text.
  tone = Ringtone();
  return RtttlParser(text, octave4, problem).parse(tone);
}

}  // namespace ringtone
