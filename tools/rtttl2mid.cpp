// cantorix-rtttl2mid: writes a ringtone (RTTTL, iMelody or Flipper Music Format) as a
// format 0 MIDI file, so that any MIDI player can play it.
//   cantorix-rtttl2mid [-program N] [-octave4] [-format NAME] in.txt out.mid
//
// The text is read by the ringtone library's parsers (ringtone/formats.h),
// the format told by the text's beginning unless -format names it.
// Inputs beyond 1 MB are refused: no ringtone is that long, and a device
// such as /dev/zero would otherwise be read without end. "-" reads standard
// input or writes standard output.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "cli/input.h"
#include "cli/outputfile.h"
#include "midi/midiformat.h"
#include "midi/midiwriter.h"
#include "ringtone/formats.h"
#include "ringtone/ringtone.h"
#include "ringtone/tables.h"
#include "tools/ringtonefile.h"
#include "tools/toolsupport.h"

namespace {

constexpr int16_t quarter = ringtone::tickswhole / 4;  // the parser's ticks, 96 to the quarter
constexpr int16_t channel = 0;                         // MIDI channel 1, where cantorix looks by default
constexpr int16_t velocity = 100;
constexpr int16_t nametype = midiformat::metatrackname;  // where cantorix takes the name from
constexpr int16_t markertype = midiformat::metamarker;   // an empty one carries the time of a long rest on
// Rests in a row are refused from 2^24 ticks (43690 whole notes) on.
constexpr long longestrest = 0xFFFFFF;
// A reader ends a track at a delta time of an hour or more: a long rest is
// written in pieces of at most half an hour, each ended by an empty Marker.
constexpr int64_t restpiecemicros = int64_t{1800} * 1000000;

// Refuses rests in a row that reach 2^24 ticks, naming the item where they do.
bool checkrests(const ringtone::Ringtone& tone, std::string& problem) {
  long rest = 0;
  for (size_t i = 0; i < tone.items.size(); ++i) {
    const ringtone::Sound& s = tone.items[i];
    rest = s.isrest() ? rest + s.ticks : 0;
    if (rest > longestrest) {
      problem = "position " + std::to_string(s.offset + 1) + ": item " + std::to_string(i + 1) +
                ": rests in a row longer than 43690 whole notes";
      return false;
    }
  }
  return true;
}

// The tempo and division that play a ringtone's ticks at its speed. A
// Set Tempo holds at most 16.7 s to the quarter note: a slower ringtone
// (below b=4) counts its quarter as 2 or 4 of the file's, which keeps
// every note's time.
struct Timing {
  int32_t tempo;  // microseconds per quarter note of the file
  int16_t division;
};

// The tempo whose beats per minute, rounded as cantorix computes them, give
// back b; when no tempo does, the nearest one, with a warning.
Timing timingfor(long bpm) {
  long split = 1;
  while ((long{ringtone::usperminute} / split + bpm / 2) / bpm > 0xFFFFFF) split *= 2;
  const long tempo = (long{ringtone::usperminute} / split + bpm / 2) / bpm;
  const uint32_t back = ringtone::beatsperminute(static_cast<uint32_t>(tempo));
  if (split > 1)
    cli::say("warning: b=" + std::to_string(bpm) + " is slower than a MIDI tempo holds; it reads back as b=" +
             std::to_string(back) + " with every length " + std::to_string(split) + " times as long");
  else if (static_cast<long>(back) != bpm)
    cli::say("warning: b=" + std::to_string(bpm) +
             " cannot be stored exactly, it reads back as b=" + std::to_string(back));
  return {static_cast<int32_t>(tempo), static_cast<int16_t>(quarter / split)};
}

// The ticks of one marked piece of a long rest at this timing.
uint32_t markedpiece(const Timing& timing) {
  const int64_t ticks = restpiecemicros * timing.division / (timing.tempo > 0 ? timing.tempo : 1);
  return static_cast<uint32_t>(ticks < longestrest ? ticks : longestrest);
}

void writeringtone(MidiWriter& writer, const ringtone::Ringtone& tone, int16_t program) {
  const Timing timing = timingfor(tone.bpm);
  writer.writeheader(0, 1, timing.division);
  writer.starttrack();
  // Written even when empty: cantorix then gives back the empty name.
  writer.writemetatext(nametype, static_cast<uint16_t>(tone.name.size()), tone.name.data());
  writer.writetempo(timing.tempo);
  if (program >= 0) writer.writeprogramchange(channel, program);
  const uint32_t piece = markedpiece(timing);
  uint32_t pending = 0;  // ticks of rest not yet written
  int16_t last = 60;     // the pitch of the silent note that closes a final rest
  for (const ringtone::Sound& item : tone.items) {
    if (item.isrest()) {
      pending += static_cast<uint32_t>(item.ticks);
      for (; pending > piece; pending -= piece) {
        writer.adddeltatime(piece);
        writer.writemetatext(markertype, 0, "");
      }
      continue;
    }
    writer.adddeltatime(pending);
    pending = 0;
    writer.writenoteon(channel, item.note, velocity);
    writer.adddeltatime(static_cast<uint32_t>(item.ticks));
    writer.writenoteoff(channel, item.note, 0);
    last = item.note;
  }
  if (pending > 0) {
    // A final rest ends in a note of no length and the softest velocity:
    // inaudible, but a converter measures the rest up to it.
    writer.adddeltatime(pending);
    writer.writenoteon(channel, last, 1);
    writer.writenoteoff(channel, last, 0);
  }
  writer.endtrack();
}

int convert(const char* inname, const char* outname, int16_t program, bool octave4, std::string format) {
  cli::Input in;
  std::string text;
  cli::Problem unread;
  if (!tools::readringtone(inname, in, text, unread)) return tools::fail(unread);
  if (format.empty()) format = ringtone::detectformat(text);
  ringtone::Ringtone tone;
  std::string problem;
  if (!ringtone::parsemelody(format, text, octave4, tone, problem) || !checkrests(tone, problem)) {
    cli::say(in.name() + ": " + problem);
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

enum Choice : uint8_t { programoption, octave4option, formatoption };
const cli::Usage usage{"cantorix-rtttl2mid",
                       "[-program N] [-octave4] [-format NAME] in.txt out.mid",
                       {{"program", 0, "N", "select General MIDI program N (0-127) first", "a program number 0-127"},
                        {"octave4", 0, nullptr, "read octaves as most players number them (c4 is MIDI note 60)"},
                        {"format", 0, "NAME", "read the text as format NAME instead of the one its beginning tells",
                         "a format", ringtone::parsednames}},
                       "in.txt may be - for standard input, out.mid - for standard output.\n"};

}  // namespace

int main(int argc, char** argv) {
  cli::setprogram(usage.program);
  cli::CommandLine line(usage, argc, argv);
  int16_t program = -1;  // none: players start with program 0, the piano
  bool octave4 = false;
  std::string format;  // empty: told by the text
  while (line.next()) {
    long number = 0;
    if (line.option() == octave4option) {
      octave4 = true;
    } else if (line.option() == formatoption) {
      if (line.value() == nullptr || !ringtone::isparsed(line.value())) return line.refusevalue();
      format = line.value();
    } else if (!tools::parsenumber(line.value(), 0, 127, number)) {
      return line.refusevalue();
    } else {
      program = static_cast<int16_t>(number);
    }
  }
  if (line.stop() != cli::CommandLine::ended) return line.finish();
  if (line.operandcount() != 2) return line.misuse();
  return convert(line.operand(0), line.operand(1), program, octave4, format);
}
