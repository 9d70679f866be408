// cantorix-mididump: every event of a MIDI file, one line each, for debugging files.
//   cantorix-mididump [-merged] file.mid     ("-" reads standard input)
//
// Each event line gives the track, the absolute tick, the time in
// milliseconds and the event in words. By default the tracks are dumped in
// file order as the reader walks them: ticks and milliseconds start at 0 in
// every track. With -merged all tracks are read side by side in time order
// (the merged reader), on one clock over the whole file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "cli/commandline.h"
#include "cli/input.h"
#include "midi/midiformat.h"
#include "midi/midimerger.h"
#include "midi/midinames.h"
#include "midi/midireader.h"
#include "ringtone/tables.h"
#include "tools/toolsupport.h"

namespace {

using midiformat::drumchannel;

std::string number(long value) { return std::to_string(value); }

std::string hexbytes(const uint8_t* data, uint16_t length) {
  if (data == nullptr) return "(data not available)";
  std::string out;
  for (uint16_t i = 0; i < length; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    out += (i != 0 ? " " : "") + std::string(byte);
  }
  return out;
}

std::string bytecount(long length) { return number(length) + (length == 1 ? " byte" : " bytes"); }

// Data that the reader left in the file because it does not fit its window.
std::string infile(int32_t pos, int32_t length) {
  char at[16];
  std::snprintf(at, sizeof at, "0x%lx", static_cast<unsigned long>(static_cast<uint32_t>(pos)));
  return bytecount(length) + " in the file at " + at;
}

std::string hexcode(int16_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(code & 0xFF));
  return text;
}

// Channels are shown 1-16, as people (and cantorix -channel) number them.
std::string channelname(int16_t channel) { return "channel " + number(channel + 1); }

// On the percussion channel a note number names a drum sound.
std::string notedesc(int16_t channel, int16_t note) {
  const uint8_t n = static_cast<uint8_t>(note);
  return "note " + number(note) + " (" + (channel == drumchannel ? drumname(n) : notename(n)) + ")";
}

// The controllers the reader has a handler of its own for.
struct Controller {
  int16_t number;
  const char* name;
};
#define DUMP_CONTROLLER(name, number, label) {number, label},
const Controller controllers[] = {MIDI_CONTROLLERS(DUMP_CONTROLLER)};
#undef DUMP_CONTROLLER

const char* controllername(int16_t number) {
  for (const Controller& c : controllers)
    if (c.number == number) return c.name;
  return nullptr;
}

std::string bpm(int32_t msperbeat) {
  return msperbeat > 0 ? number(static_cast<long>(ringtone::usperminute / static_cast<uint32_t>(msperbeat))) + " bpm"
                       : "no bpm";
}

// Prints every handler call of the reader it derives from (MidiReader or
// MidiMerger). The named controllers are left to their defaults, which pass
// them on to controlchange with their numbers.
template <class Base>
class Dumper : public tools::Voiced<Base> {
 public:
  using Voice = tools::Voiced<Base>;
  static constexpr bool merged = std::is_base_of<MidiMerger, Base>::value;

  // The merged reader reads the header already when it opens the file, and
  // again when it runs; opening after construction lets this class keep the
  // first reading quiet, so that the header and its warnings show once.
  explicit Dumper(const cli::Input& in) : Voice(nullptr, nullptr, MidiFile::moderead) {
    quiet_ = true;
    opened_ = this->open(in.name().c_str(), in.stream(), MidiFile::moderead) != 0;
    quiet_ = false;
  }

  // The merged reader has read the header, and it announces no track to
  // merge (or more than 32767), so that its run would fail without a word.
  bool notracks() const { return merged && opened_ && this->ntracks_ <= 0; }

  void warning(const char* text) override {
    if (!quiet_) Voice::warning(text);
  }

  void header(int16_t format, int16_t ntracks, int16_t division) override {
    if (quiet_) return;
    std::printf("header: format %d, %d %s, division %d\n", format, ntracks, ntracks == 1 ? "track" : "tracks",
                division);
    std::printf("track      tick        ms  event\n");
  }
  // The merged reader walks the chunks before the first event, without a pre-scan.
  void trackstart(int16_t track, int32_t length, int16_t channel) override {
    tick_ = 0;
    std::string scan;
    if (!merged)
      scan = channel == -1   ? ", no channel in the first window"
             : channel == -2 ? ", several channels in the first window"
                             : ", " + channelname(channel) + " in the first window";
    std::printf("track %d start: %s%s\n", track, bytecount(length).c_str(), scan.c_str());
  }
  void trackend(int16_t track) override {
    if (!merged) std::printf("track %d end\n", track);
  }
  void finished() override { std::printf("end of file\n"); }
  // The tick shown is counted here in 64 bits: the reader's wraps after 2^32.
  // The merged reader walks every chunk before its first step.
  void deltatime(int32_t delta) override { tick_ += static_cast<uint32_t>(delta); }
  void largepause(int32_t delta) override {
    event("unrealistic pause of " + number(delta) + " ticks");
    Base::largepause(delta);
  }

  void rawevent(int16_t code, uint16_t length, const uint8_t* data) override {
    event("raw event " + hexcode(code) + ", " + bytecount(length) + ": " + hexbytes(data, length));
  }
  void rawinfile(int16_t code, FILE*, int32_t pos, int32_t length) override {
    event("raw event " + hexcode(code) + ", " + infile(pos, length));
  }
  void metaevent(int16_t type, uint16_t length, const uint8_t* data) override {
    event("meta event " + hexcode(type) + ", " + bytecount(length) + ": " + hexbytes(data, length));
  }
  void metainfile(int16_t type, FILE*, int32_t pos, int32_t length) override {
    event("meta event " + hexcode(type) + ", " + infile(pos, length));
  }
  void metatext(int16_t type, uint16_t length, const char* kind, const char* text) override {
    const std::string label = kind != nullptr ? kind : "text " + hexcode(type);
    event(label + " " + (text != nullptr ? tools::quoted(text, length) : "(data not available)"));
  }
  void endoftrack() override { event("end of track"); }
  void channelprefix(int16_t channel) override {
    event("channel prefix " + number(channel) +
          (channel >= 0 && channel < 16 ? " (" + channelname(channel) + ")" : std::string()));
  }
  void midiport(int16_t port) override { event("midi port " + number(port)); }
  void sequencenumber(int16_t value) override { event("sequence number " + number(value)); }
  void smpteoffset(int16_t rate, int16_t hours, int16_t minutes, int16_t seconds, int16_t frames,
                   int16_t subframes) override {
    event("smpte offset: rate " + number(rate) + ", " + number(hours) + " h " + number(minutes) + " min " +
          number(seconds) + " s, frame " + number(frames) + ", subframe " + number(subframes));
  }
  void timesignature(int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32) override {
    event("time signature " + number(numerator) + "/" + number(denom) + ", " + number(clocks) + " clocks per click, " +
          number(notes32) + " 32nds per quarter note");
  }
  void tempo(int32_t msperbeat) override {
    event("tempo " + number(msperbeat) + " us per quarter note (" + bpm(msperbeat) + ")");
  }
  void keysignature(int16_t sharpsflats, int16_t minor) override {
    const std::string accidentals = sharpsflats > 0   ? number(sharpsflats) + " sharps"
                                    : sharpsflats < 0 ? number(-sharpsflats) + " flats"
                                                      : "no sharps or flats";
    event("key signature " + accidentals + ", " + (minor ? "minor" : "major"));
  }
  void programchange(int16_t channel, int16_t program) override {
    event("program change: " + channelname(channel) + ", program " + number(program) + " (" +
          programname(program, channel) + ")");
  }
  void controlchange(int16_t channel, int16_t controller, int16_t value) override {
    const char* name = controllername(controller);
    event("control change: " + channelname(channel) + ", controller " + number(controller) +
          (name != nullptr ? " (" + std::string(name) + ")" : std::string()) + ", value " + number(value));
  }
  void pitchbendrange(int16_t channel, int16_t value) override {
    event("pitch bend range: " + channelname(channel) + ", " + number(value) + " semitones");
  }
  void noteon(int16_t channel, int16_t note, int16_t velocity) override {
    event("note on: " + channelname(channel) + ", " + notedesc(channel, note) + ", velocity " + number(velocity));
  }
  void noteoff(int16_t channel, int16_t note, int16_t velocity) override {
    event("note off: " + channelname(channel) + ", " + notedesc(channel, note) + ", velocity " + number(velocity));
  }
  void pitchbend(int16_t channel, int16_t value) override {
    event("pitch bend: " + channelname(channel) + ", value " + number(value) + " (centre 8192)");
  }
  void polypressure(int16_t channel, int16_t note, int16_t pressure) override {
    event("key pressure: " + channelname(channel) + ", " + notedesc(channel, note) + ", pressure " + number(pressure));
  }
  void channelpressure(int16_t channel, int16_t pressure) override {
    event("channel pressure: " + channelname(channel) + ", pressure " + number(pressure));
  }
  void songposition(int16_t value) override {
    event("song position " + number(static_cast<uint16_t>(value)) + " midi beats");
  }
  void songselect(int16_t song) override { event("song select " + number(song)); }
  void tunerequest() override { event("tune request"); }
  void timingclock() override { event("timing clock"); }
  void songstart() override { event("start"); }
  void songcontinue() override { event("continue"); }
  void songstop() override { event("stop"); }
  void activesensing() override { event("active sensing"); }
  void sysex(uint16_t length, const uint8_t* data) override {
    event("sysex, " + bytecount(length) + ": " + hexbytes(data, length));
  }
  void sysexinfile(FILE*, int32_t pos, int32_t length) override { event("sysex, " + infile(pos, length)); }
  void xgsystemon() override { event("XG system on"); }
  void gmsystemon() override { event("GM system on"); }
  void gsreset() override { event("GS reset"); }
  void gsreset7f() override { event("GS reset (7F)"); }

 private:
  // The reader has advanced the clock to the event before its handler runs.
  void event(const std::string& text) {
    std::printf("%5d %9llu %9lu  %s\n", this->track_, static_cast<unsigned long long>(tick_),
                static_cast<unsigned long>(this->clock_), text.c_str());
  }

  uint64_t tick_ = 0;
  bool quiet_ = false;
  bool opened_ = false;
};

// Every event handler of midi/midihandlerlist.h has a line of its own here:
// a handler added to the list and not to the dump fails to compile.
#define DUMP_CHECK(kind, copy, name, parameters, arguments) DUMP_CHECK_##kind(name)
#define DUMP_CHECK_event(name) MIDI_CHECK_OVERRIDE(Dumper<MidiReader>, MidiReader, name)
#define DUMP_CHECK_data DUMP_CHECK_event
#define DUMP_CHECK_channel DUMP_CHECK_event
#define DUMP_CHECK_track MIDI_IGNORE
#define DUMP_CHECK_compound DUMP_CHECK_event
#define DUMP_CHECK_report MIDI_IGNORE
MIDI_HANDLERS(DUMP_CHECK, MIDI_IGNORE)
#undef DUMP_CHECK
#undef DUMP_CHECK_event
#undef DUMP_CHECK_data
#undef DUMP_CHECK_channel
#undef DUMP_CHECK_track
#undef DUMP_CHECK_compound
#undef DUMP_CHECK_report

template <class Reader>
int dump(const cli::Input& in) {
  Dumper<Reader> dumper(in);
  if (dumper.notracks()) {
    dumper.error("has no tracks");
    return 1;
  }
  const bool ok = dumper.run() != 0;
  if (!ok) tools::readerror(in.name(), dumper.eventstart());
  const int written = tools::finishstdout();
  return ok ? written : 1;
}

const cli::Usage usage{"cantorix-mididump",
                       "[-merged] file.mid",
                       {{"merged", 0, nullptr, "all tracks side by side in time order, on one clock"}},
                       "file.mid may be - for standard input.\n"};

}  // namespace

int main(int argc, char** argv) {
  cli::setprogram(usage.program);
  cli::CommandLine line(usage, argc, argv);
  bool merged = false;
  while (line.next()) merged = true;  // -merged is the only option
  if (line.stop() != cli::CommandLine::ended) return line.finish();
  if (line.operandcount() != 1) return line.misuse();
  cli::Input in;
  if (!in.open(line.operand(0))) return tools::fail(in.problem());
  return merged ? dump<MidiMerger>(in) : dump<MidiReader>(in);
}
