/*
 * Turns an iMelody text into a list of items in two layers: parse goes line by line through the
 * fields, and parsemelody goes character by character through the MELODY field, handing notes and
 * repeats to helpers that move its position past what they read. The octave prefix in force is
 * kept in tone.octave between items. A failure writes its message through fail, whose false is
 * passed straight up, so the first problem ends the reading.
 */
#include "ringtone/imelodyparser.h"

#include <cstdint>
#include <cstring>

#include "ringtone/melody.h"
#include "ringtone/tables.h"

namespace ringtone {

namespace {

constexpr long defaultbeat = 120;
constexpr size_t mostitems = 1000000;  // repeats may not make more

bool startswith(const std::string& text, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  if (at + n > text.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (lower(text[at + i]) != lower(word[i])) return false;
  return true;
}

// Holds references only, so the text and the problem string have to outlive the parser.
class IMelodyParser {
 public:
  IMelodyParser(const std::string& text, std::string& problem) : text_(text), problem_(problem) {}

  bool parse(Ringtone& tone) {
    tone.duration = 2;  // a quarter: iMelody has no default duration
    tone.octave = 4;
    tone.bpm = defaultbeat;
    size_t at = 0;
    while (at < text_.size() && (blank(text_[at]) || lineend(text_[at]))) ++at;
    if (!startswith(text_, at, "BEGIN:IMELODY")) return fail(at, "no BEGIN:IMELODY");
    bool melody = false;
    // The first nextline steps over the BEGIN line. Fields not named here are passed over, and a
    // text that stops without END:IMELODY is still accepted.
    for (at = nextline(at); at < text_.size(); at = nextline(at)) {
      if (startswith(text_, at, "END:IMELODY")) break;
      if (startswith(text_, at, "NAME:")) {
        const size_t from = at + 5;
        tone.name = text_.substr(from, lineafter(from) - from);
      } else if (startswith(text_, at, "BEAT:")) {
        size_t n = at + 5;
        const long beat = readnumber(text_, n, lineafter(n));
        // The number has to reach the end of the line: "BEAT:120x" is refused, not read as 120.
        if (beat < slowestread || beat > fastestread || n != lineafter(n))
          return fail(at, "the BEAT must be a number of beats per minute, " + rangetext(slowestread, fastestread));
        tone.bpm = beat;
      } else if (startswith(text_, at, "MELODY:")) {
        if (melody) return fail(at, "a second MELODY");
        melody = true;
        // The position goes in by value, so this loop goes on from the MELODY line itself and
        // nextline then passes its folded lines; they are not mistaken for fields.
        if (!parsemelody(at + 7, tone)) return false;
      }
    }
    if (!melody) return fail(text_.size(), "no MELODY");
    return true;
  }

 private:
  bool fail(size_t position, const std::string& what) {
    problem_ = "position " + std::to_string(position + 1) + ": " + what;
    return false;
  }

  // Where the line that holds `at` ends.
  size_t lineafter(size_t at) const {
    while (at < text_.size() && !lineend(text_[at])) ++at;
    return at;
  }
  // Where the next line that does not continue this one starts.
  size_t nextline(size_t at) const {
    // CR, LF or the pair ends a line. When the next line starts with a blank it continues this
    // one, so the loop goes round again.
    for (;;) {
      at = lineafter(at);
      if (at < text_.size() && text_[at] == '\r') ++at;
      if (at < text_.size() && text_[at] == '\n') ++at;
      if (at >= text_.size() || !blank(text_[at])) return at;
    }
  }

  // The next character of the melody at or after `at`, passing over blanks
  // and folded line ends; text_.size() at its end.
  size_t skip(size_t at) const {
    for (;;) {
      if (at < text_.size() && blank(text_[at])) {
        ++at;
        continue;
      }
      // A line end is passed over only when a blank follows it. Any other line end closes the
      // melody, and returning text_.size() there lets callers test for the end of the field and of
      // the text alike.
      size_t next = at;
      if (next < text_.size() && text_[next] == '\r') ++next;
      if (next < text_.size() && text_[next] == '\n') ++next;
      if (next != at && next < text_.size() && blank(text_[next])) {
        at = next;
        continue;
      }
      return at < text_.size() && !lineend(text_[at]) ? at : text_.size();
    }
  }

  bool parsemelody(size_t at, Ringtone& tone) {
    // An index and not a pointer, because the item list may move in memory as it grows; npos means
    // no repeat is open.
    size_t repeatfrom = std::string::npos;  // the first item of the open repeat
    size_t repeatat = 0;
    for (at = skip(at); at < text_.size(); at = skip(at)) {
      static const char* const commands[] = {"ledon", "ledoff", "vibeon", "vibeoff", "backon", "backoff"};
      bool command = false;
      // Commands are tried before single letters, or "backon" would start as the note b and
      // "vibeon" as a volume.
      for (const char* c : commands) {
        if (startswith(text_, at, c)) {
          at += std::strlen(c);
          command = true;
          break;
        }
      }
      if (command) continue;
      const char c = lower(text_[at]);
      if (c == '(') {
        if (repeatfrom != std::string::npos) return fail(at, "a repeat inside a repeat");
        repeatfrom = tone.items.size();
        // Kept so that a repeat left open is reported at its parenthesis and not at the end of the
        // melody.
        repeatat = at++;
      } else if (c == '@') {
        if (repeatfrom == std::string::npos) return fail(at, "\"@\" outside a repeat");
        if (!parserepeat(at, repeatfrom, tone)) return false;
        repeatfrom = std::string::npos;
      } else if (c == 'v') {
        ++at;
        if (at < text_.size() && (text_[at] == '+' || text_[at] == '-'))
          ++at;
        else if (readnumber(text_, at, text_.size()) < 0)
          return fail(at, "a volume is V0 to V15, V+ or V-");
      } else if (!parseitem(at, tone)) {
        return false;
      }
    }
    if (repeatfrom != std::string::npos) return fail(repeatat, "a repeat without its end \"@n)\"");
    if (tone.items.empty()) return fail(at, "no notes in the MELODY");
    return true;
  }

  // "@3)" after the items from `from` on: they are played 3 times in all.
  bool parserepeat(size_t& at, size_t from, Ringtone& tone) {
    const size_t start = at++;
    long count = readnumber(text_, at, text_.size());
    if (count < 0) return fail(start, "a repeat count is a number");
    at = skip(at);
    // A volume step may stand between the count and the parenthesis, as in "(c2@2V+)"; it is
    // dropped like the other volumes.
    if (at < text_.size() && lower(text_[at]) == 'v') {
      ++at;
      if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) ++at;
      at = skip(at);
    }
    if (at >= text_.size() || text_[at] != ')') return fail(start, "a repeat ends in \")\"");
    ++at;
    if (count == 0) count = 1;  // for ever: once is what a file can hold
    // The list already holds the first playing, so count - 1 copies are added. Dividing the room
    // left by n avoids a product that could overflow: 600 items played 3 times need 2 copies, and
    // (1000000 - 600) / 600 = 1665 allows them. The test of n keeps an empty repeat from dividing
    // by zero. The list never exceeds mostitems, so the subtraction cannot wrap.
    const size_t n = tone.items.size() - from;
    if (n > 0 && static_cast<size_t>(count - 1) > (mostitems - tone.items.size()) / n)
      return fail(start, "the repeats make more than 1000000 items");
    // Copies come from the first playing, whose n items stay in place while the list grows: c d
    // with @3 becomes c d c d c d.
    for (long i = 1; i < count; ++i)
      for (size_t k = 0; k < n; ++k) tone.items.push_back(tone.items[from + k]);
    return true;
  }

  // [*octave] [# or &] letter duration [. : ;], or r duration [. : ;].
  bool parseitem(size_t& at, Ringtone& tone) {
    const size_t start = at;
    if (text_[at] == '*') {
      ++at;
      const long octave = readnumber(text_, at, text_.size());
      if (octave < 0 || octave > 8) return fail(start, "an octave prefix is *0 to *8");
      // Stored before the note is read, so it holds for this note and those after it until another
      // prefix.
      tone.octave = octave;
      at = skip(at);
      if (at >= text_.size()) return fail(start, "an octave prefix without a note");
    }
    int accidental = 0;
    if (text_[at] == '#' || text_[at] == '&') accidental = text_[at++] == '#' ? 1 : -1;
    const char letter = at < text_.size() ? lower(text_[at]) : '\0';
    // An r after a sharp or flat is not taken for a rest.
    const bool rest = letter == 'r' && accidental == 0;
    const int16_t pitch = pitchclass(letter);
    if (!rest && pitch < 0) return fail(start, "no note (c to b, r for a rest) at " + quotedtext(text_, start, 1));
    ++at;
    const long digit = at < text_.size() && text_[at] >= '0' && text_[at] <= '5' ? text_[at++] - '0' : -1;
    if (digit < 0) return fail(start, "a duration is 0 (whole) to 5 (32nd)");
    // Each step of the digit halves the length: 0 is a whole note, 2 a quarter of it.
    int32_t ticks = tickswhole >> digit;
    // Dotted, double dotted, two thirds (a triplet).
    struct Specifier {
      char sign;
      int32_t times, by;
    };
    static const Specifier specifiers[] = {{'.', 3, 2}, {':', 7, 4}, {';', 2, 3}};
    for (const Specifier& s : specifiers) {
      if (at < text_.size() && text_[at] == s.sign) {
        // Multiplied before dividing, since 7 / 4 alone would be cut to 1: 48 ticks with ":" give
        // 48 * 7 / 4 = 84. The break allows one specifier per item.
        ticks = ticks * s.times / s.by;
        ++at;
        break;
      }
    }
    // *0 starts at MIDI note 24, so *4c is (4 + 2) * 12 = 72. An accidental may cross the octave,
    // &c there being 71. The highest octave runs past the range: *8g is 127 and *8a is refused.
    const long note = (tone.octave + 2) * 12 + pitch + accidental;
    if (!rest && (note < 0 || note > 127)) return fail(start, "the note is outside MIDI's notes 0 to 127");
    if (tone.items.size() >= mostitems) return fail(start, "more than 1000000 items");
    // The last two values are where the item stands in the text and how many characters it takes,
    // its octave prefix included.
    tone.items.push_back({rest ? restnote : static_cast<int16_t>(note), ticks, start, at - start});
    return true;
  }

  const std::string& text_;
  std::string& problem_;
};

}  // namespace

bool parseimelody(const std::string& text, Ringtone& tone, std::string& problem) {
  // Clears what an earlier reading left, as items are only ever appended. After a failure tone
  // holds what was read up to there.
  tone = Ringtone();
  return IMelodyParser(text, problem).parse(tone);
}

}  // namespace ringtone
