// rtttl2mid: writes an RTTTL ringtone as a format 0 MIDI file, so that any
// MIDI player can play it.
//   rtttl2mid [-program N] [-octave4] in.txt out.mid
//
// It reads what cantorix writes and the usual forms of other tools: the
// defaults d, o and b in any order, each one optional (d=4, o=6, b=63 when
// missing), blanks around the items, upper-case names, the dot before or
// after the octave. Octaves are numbered as cantorix numbers them (c5 is MIDI
// note 60); with -octave4 as most players do today (c4 is note 60). "-"
// reads standard input or writes standard output.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/input.h"
#include "cli/options.h"
#include "cli/output.h"
#include "midi/midiwriter.h"
#include "tools/toolsupport.h"

namespace {

constexpr int16_t division = 96;  // ticks per quarter note: even a dotted 32nd (18) is whole
constexpr long wholenote = 4 * division;
constexpr int16_t channel = 0;  // MIDI channel 1, where cantorix looks by default
constexpr int16_t velocity = 100;
constexpr int16_t nametype = 3;  // Sequence/Track Name, where cantorix takes the name from
constexpr size_t longestname = 255;
// The reader ends a track at a delta time of 2^24 ticks: rests in a row must stay below.
constexpr long longestrest = 0xFFFFFF;
constexpr long microsperminute = 60000000;
constexpr long slowestbpm = 4;        // a quarter note of 15 s still fits the 24-bit tempo
constexpr long toomany = 1000000000;  // stands for a number of more than 9 digits

struct Item {
  int16_t note;  // MIDI note 0-127, -1 for a rest
  long ticks;
};

struct Ringtone {
  std::string name;
  long duration = 4;  // the RTTTL defaults when the section leaves them out
  long octave = 6;
  long bpm = 63;
  std::vector<Item> items;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool validduration(long d) { return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32; }

// Reads the digits at `at`: their value (toomany beyond 9 digits), or -1 when
// there is none.
long readnumber(const std::string& text, size_t& at, size_t end) {
  if (at >= end || !digit(text[at])) return -1;
  long value = 0;
  size_t count = 0;
  for (; at < end && digit(text[at]); ++at, ++count)
    if (count < 9) value = value * 10 + (text[at] - '0');
  return count > 9 ? toomany : value;
}

// Parses the whole text; on failure problem() tells what and where.
class RtttlParser {
 public:
  RtttlParser(const std::string& text, bool octave4) : text_(text), octave4_(octave4) {}

  bool parse(Ringtone& tone) {
    const size_t namecolon = text_.find(':');
    if (namecolon == std::string::npos) return fail(0, "no ':' after the name");
    if (namecolon > longestname) return fail(0, "the name is longer than 255 characters");
    tone.name = text_.substr(0, namecolon);
    const size_t defaultscolon = text_.find(':', namecolon + 1);
    if (defaultscolon == std::string::npos) return fail(namecolon + 1, "no ':' after the defaults");
    return parsedefaults(namecolon + 1, defaultscolon, tone) && parseitems(defaultscolon + 1, tone);
  }

  // "position 23: item 5 "4x": no note name (a to g, or p)"; positions count
  // the characters of the file from 1.
  const std::string& problem() const { return problem_; }

 private:
  struct Piece {
    size_t begin;
    size_t end;
  };

  Piece trimmed(size_t begin, size_t end) const {
    while (begin < end && blank(text_[begin])) ++begin;
    while (end > begin && blank(text_[end - 1])) --end;
    return {begin, end};
  }

  std::string shown(const Piece& p) const { return tools::quoted(text_.data() + p.begin, piecelength(p)); }
  static uint16_t piecelength(const Piece& p) {
    const size_t n = p.end - p.begin;
    return static_cast<uint16_t>(n < 40 ? n : 40);
  }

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
    while (at < p.end && blank(text_[at])) ++at;
    if (at >= p.end || text_[at] != '=') return fail(p.begin, label + "not of the form d=4, o=5 or b=120");
    ++at;
    while (at < p.end && blank(text_[at])) ++at;
    const long value = readnumber(text_, at, p.end);
    if (value < 0 || at != p.end) return fail(p.begin, label + "the value is no number");
    if (key == 'd') {
      if (!validduration(value)) return fail(p.begin, label + "the duration must be 1, 2, 4, 8, 16 or 32");
      tone.duration = value;
    } else if (key == 'o') {
      if (value > 10) return fail(p.begin, label + "the octave must be 0 to 10");
      tone.octave = value;
    } else if (key == 'b') {
      if (value < slowestbpm || value > microsperminute)
        return fail(p.begin, label + "the tempo must be 4 to 60000000 beats per minute");
      tone.bpm = value;
    } else {
      return fail(p.begin, label + "unknown (d, o or b)");
    }
    return true;
  }

  bool parseitems(size_t begin, Ringtone& tone) {
    const Piece all = trimmed(begin, text_.size());
    if (all.begin == all.end) return fail(begin, "no notes after the defaults");
    long rest = 0;  // ticks of the rests in a row so far
    return split(begin, text_.size(), [&](const Piece& p, int number) {
      Item item{-1, 0};
      if (!parseitem(p, number, tone, item)) return false;
      rest = item.note < 0 ? rest + item.ticks : 0;
      if (rest > longestrest)
        return fail(p.begin, "item " + std::to_string(number) + ": rests in a row longer than 43690 whole notes");
      tone.items.push_back(item);
      return true;
    });
  }

  // [duration] name [#] [.] [octave] [.] -- one dot at most.
  bool parseitem(const Piece& p, int number, const Ringtone& tone, Item& item) {
    const std::string label = "item " + std::to_string(number) + " ";
    if (p.begin == p.end) return fail(p.begin, label + "is empty");
    const std::string shownitem = label + shown(p) + ": ";
    size_t at = p.begin;
    long duration = readnumber(text_, at, p.end);
    if (duration < 0) duration = tone.duration;
    if (!validduration(duration)) return fail(p.begin, shownitem + "the duration must be 1, 2, 4, 8, 16 or 32");
    // Pitch classes of a to g; a rest is p.
    static const int pitches[7] = {9, 11, 0, 2, 4, 5, 7};
    const char letter = at < p.end ? lower(text_[at]) : '\0';
    const bool rest = letter == 'p';
    if (!rest && (letter < 'a' || letter > 'g')) return fail(p.begin, shownitem + "no note name (a to g, or p)");
    int pitch = rest ? 0 : pitches[letter - 'a'];
    ++at;
    if (!rest && at < p.end && text_[at] == '#') {
      ++pitch;
      ++at;
    }
    bool dotted = at < p.end && text_[at] == '.';
    if (dotted) ++at;
    long octave = readnumber(text_, at, p.end);
    if (octave >= 0 && rest) return fail(p.begin, shownitem + "a rest has no octave");
    if (octave < 0) octave = tone.octave;
    if (!dotted && at < p.end && text_[at] == '.') {
      dotted = true;
      ++at;
    }
    if (at != p.end) return fail(p.begin, shownitem + "unexpected " + tools::quoted(text_.data() + at, 1));
    const long note = (octave4_ ? octave + 1 : octave) * 12 + pitch;
    if (!rest && note > 127) return fail(p.begin, shownitem + "the note is above MIDI note 127");
    item.note = rest ? -1 : static_cast<int16_t>(note);
    item.ticks = dotted ? wholenote / duration * 3 / 2 : wholenote / duration;
    return true;
  }

  const std::string& text_;
  bool octave4_;
  std::string problem_;
};

// The tempo whose beats per minute, truncated as cantorix computes them,
// give back b; when no tempo does, the nearest one, with a warning.
int32_t tempofor(long bpm) {
  const long tempo = microsperminute / bpm;
  if (microsperminute / tempo != bpm)
    cli::say("warning: b=" + std::to_string(bpm) +
             " cannot be stored exactly, it reads back as b=" + std::to_string(microsperminute / tempo));
  return static_cast<int32_t>(tempo);
}

void writeringtone(MidiWriter& writer, const Ringtone& tone, int16_t program) {
  writer.writeheader(0, 1, division);
  writer.starttrack();
  // Written even when empty: cantorix then gives back the empty name.
  writer.writemetatext(nametype, static_cast<uint16_t>(tone.name.size()), tone.name.data());
  writer.writetempo(tempofor(tone.bpm));
  if (program >= 0) writer.writeprogramchange(channel, program);
  for (const Item& item : tone.items) {
    if (item.note >= 0) writer.writenoteon(channel, item.note, velocity);
    writer.adddeltatime(static_cast<uint32_t>(item.ticks));
    if (item.note >= 0) writer.writenoteoff(channel, item.note, 0);
  }
  // The End of Track comes after the last item, rests included.
  writer.endtrack();
}

bool readtext(const cli::Input& in, std::string& text) {
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in.stream())) > 0) text.append(chunk, n);
  if (std::ferror(in.stream()) == 0) return true;
  tools::fail(cli::Problem{in.name(), errno != 0 ? errno : EIO, ""});
  return false;
}

int convert(const char* inname, const char* outname, int16_t program, bool octave4) {
  cli::Input in;
  if (!in.open(inname)) return tools::fail(in.problem());
  std::string text;
  if (!readtext(in, text)) return 1;
  Ringtone tone;
  RtttlParser parser(text, octave4);
  if (!parser.parse(tone)) {
    cli::say(in.name() + ": " + parser.problem());
    return 1;
  }
  cli::OutputFile out;
  if (!out.open(outname, &in, cli::OutputFile::seekable)) return tools::fail(out.problem());
  {
    // Destroying the writer completes the file: the track's length.
    tools::Voiced<MidiWriter> writer(out.name().c_str(), out.stream());
    writeringtone(writer, tone, program);
  }
  return tools::commit(out);
}

enum Choice : uint8_t { programoption, octave4option };
const cli::Usage usage{"rtttl2mid",
                       "[-program N] [-octave4] in.txt out.mid",
                       {{"program", true, "select General MIDI program N (0-127) first"},
                        {"octave4", false, "read octaves as most players number them (c4 is MIDI note 60)"}},
                       "in.txt may be - for standard input, out.mid - for standard output.\n"};

}  // namespace

int main(int argc, char** argv) {
  cli::setprogram(usage.program);
  cli::CommandLine line(usage, argc, argv);
  int16_t program = -1;  // none: players start with program 0, the piano
  bool octave4 = false;
  while (line.next()) {
    long number = 0;
    if (line.option() == octave4option) {
      octave4 = true;
    } else if (!tools::parsenumber(line.value(), 0, 127, number)) {
      return line.refuse("option -program requires a program number 0-127");
    } else {
      program = static_cast<int16_t>(number);
    }
  }
  if (line.stop() != cli::CommandLine::ended) return line.finish();
  if (line.operandcount() != 2) return line.misuse();
  return convert(line.operand(0), line.operand(1), program, octave4);
}
