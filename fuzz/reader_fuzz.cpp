// Fuzz target: the reader over any file, with any option bits, in every
// buffer mode. Every handler touches every byte it is given, so that a data
// argument pointing outside the reader's window is caught by the sanitizers
// or by the window check, and checks the ranges the handler interface
// promises.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzzsupport.h"
#include "midi/midiformat.h"
#include "midi/midinames.h"
#include "midi/midireader.h"

namespace {

volatile uint32_t sink;

void touch(const void* data, size_t length) {
  if (data == nullptr) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum += p[i];
  sink = sink + sum;
}

void touchtext(const char* text) { touch(text, std::strlen(text)); }

class Toucher : public fuzz::Harness<MidiReader> {
 public:
  using Harness::Harness;

  int errors = 0;

  // Before every event: the clock converted back gives the tick position
  // unchanged (with a tempo of 0 the result is undefined, but it must come),
  // and the conversions take the reader's own values without failing.
  int16_t readevent(int32_t end) override {
    const uint32_t ticks = clocktoticks(clock_, clockfraction_);
    FUZZ_CHECK(ticks == ticktime_ || msperbeat_ == 0 || unitsperbeat_ <= 0);
    if (unitsperbeat_ != 0) {
      sink = sink + tickstotime(ticktime_, msperbeat_);
      if (msperbeat_ > 0) sink = sink + timetoticks(clock_, msperbeat_);
    }
    return MidiReader::readevent(end);
  }

  void error(const char* text) override {
    ++errors;
    touchtext(text);
  }
  void warning(const char* text) override { touchtext(text); }

  void header(int16_t format, int16_t ntracks, int16_t division) override {
    FUZZ_CHECK(format >= 0 && format <= 2);
    FUZZ_CHECK(ntracks >= 0);
    sink = sink + static_cast<uint32_t>(ntracks + division);
  }
  void trackstart(int16_t track, int32_t length, int16_t channel) override {
    FUZZ_CHECK(track >= 1 && track <= ntracks_);
    FUZZ_CHECK(channel >= -2 && channel <= 15);
    sink = sink + static_cast<uint32_t>(length);
  }
  void trackend(int16_t track) override { FUZZ_CHECK(track == track_); }
  void deltatime(int32_t delta) override {
    FUZZ_CHECK(delta >= 0 && static_cast<uint32_t>(delta) < midiformat::pauselimit);
  }
  void rawevent(int16_t code, uint16_t length, const uint8_t* data) override {
    FUZZ_CHECK(code >= 0x80 && code <= 0xFF);
    data_(data, length);
  }
  void rawinfile(int16_t code, FILE* stream, int32_t pos, int32_t length) override {
    FUZZ_CHECK(code >= 0x80 && code <= 0xFF);
    region(stream, pos, length);
  }
  void metaevent(int16_t type, uint16_t length, const uint8_t* data) override {
    FUZZ_CHECK(type >= 0 && type <= 0xFF);
    // A key signature out of range comes from the decoder's own copy of its two bytes.
    if (type == 0x59 && length == 2)
      touch(data, length);
    else
      data_(data, length);
  }
  void metainfile(int16_t type, FILE* stream, int32_t pos, int32_t length) override {
    FUZZ_CHECK(type >= 0 && type <= 0xFF);
    region(stream, pos, length);
  }
  void metatext(int16_t type, uint16_t length, const char* kind, const char* text) override {
    FUZZ_CHECK(type >= 1 && type <= 15);
    FUZZ_CHECK((kind != nullptr) == (type <= 7));
    if (kind != nullptr) touchtext(kind);
    data_(text, length);
  }
  void endoftrack() override {}
  void channelprefix(int16_t channel) override { FUZZ_CHECK(channel >= -1 && channel <= 255); }
  void midiport(int16_t port) override { FUZZ_CHECK(port >= -1 && port <= 255); }
  void sequencenumber(int16_t number) override { sink = sink + static_cast<uint32_t>(number); }
  void smpteoffset(int16_t rate, int16_t hours, int16_t minutes, int16_t seconds, int16_t frames,
                   int16_t subframes) override {
    FUZZ_CHECK(rate >= 0 && rate <= 7 && hours >= 0 && hours <= 31);
    sink = sink + static_cast<uint32_t>(minutes + seconds + frames + subframes);
  }
  void timesignature(int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32) override {
    FUZZ_CHECK(denom > 0 && (denom & (denom - 1)) == 0);
    sink = sink + static_cast<uint32_t>(numerator + clocks + notes32);
  }
  void tempo(int32_t msperbeat) override {
    FUZZ_CHECK(msperbeat >= 0 && msperbeat <= 0xFFFFFF);
    FUZZ_CHECK(static_cast<uint32_t>(msperbeat) == msperbeat_);
  }
  void keysignature(int16_t sharpsflats, int16_t minor) override {
    FUZZ_CHECK(sharpsflats >= -7 && sharpsflats <= 7 && (minor == 0 || minor == 1));
  }
  void programchange(int16_t channel, int16_t program) override {
    checkchannel(channel);
    FUZZ_CHECK(program >= 0 && program <= 0xFF);
    touchtext(programname(program, channel));
  }
  void controlchange(int16_t channel, int16_t controller, int16_t value) override {
    checkchannel(channel);
    FUZZ_CHECK(controller >= 0 && controller <= 0xFF && value >= 0 && value <= 0xFF);
  }
  // Every named controller of midi/midihandlerlist.h.
#define FUZZ_CONTROLLER(name, number, label) \
  void name(int16_t channel, int16_t value) override { controller(channel, value); }
  MIDI_CONTROLLERS(FUZZ_CONTROLLER)
#undef FUZZ_CONTROLLER
  void pitchbendrange(int16_t channel, int16_t value) override { controller(channel, value); }
  void noteon(int16_t channel, int16_t note, int16_t velocity) override {
    checkchannel(channel);
    FUZZ_CHECK(note >= 0 && note <= 0xFF && velocity >= 1 && velocity <= 0xFF);
    touchtext(channel == 9 ? drumname(static_cast<uint8_t>(note)) : notename(static_cast<uint8_t>(note)));
  }
  void noteoff(int16_t channel, int16_t note, int16_t velocity) override {
    checkchannel(channel);
    FUZZ_CHECK(note >= 0 && note <= 0xFF && velocity >= 0 && velocity <= 0xFF);
  }
  void pitchbend(int16_t channel, int16_t value) override {
    checkchannel(channel);
    sink = sink + static_cast<uint32_t>(value);
  }
  void polypressure(int16_t channel, int16_t note, int16_t pressure) override {
    checkchannel(channel);
    sink = sink + static_cast<uint32_t>(note + pressure);
  }
  void channelpressure(int16_t channel, int16_t pressure) override {
    checkchannel(channel);
    sink = sink + static_cast<uint32_t>(pressure);
  }
  void songposition(int16_t value) override { sink = sink + static_cast<uint32_t>(value); }
  void songselect(int16_t song) override { FUZZ_CHECK(song >= 0 && song <= 0xFF); }
  void tunerequest() override { ++sink; }
  void timingclock() override { ++sink; }
  void songstart() override { ++sink; }
  void songcontinue() override { ++sink; }
  void songstop() override { ++sink; }
  void activesensing() override { ++sink; }
  void sysex(uint16_t length, const uint8_t* data) override {
    // The data end with the F7 that closed the message.
    FUZZ_CHECK(data == nullptr || (length > 0 && data[length - 1] == 0xF7));
    data_(data, length);
  }
  void sysexinfile(FILE* stream, int32_t pos, int32_t length) override { region(stream, pos, length); }
  void xgsystemon() override { ++sink; }
  void gmsystemon() override { ++sink; }
  void gsreset() override { ++sink; }
  void gsreset7f() override { ++sink; }
  void finished() override { ++sink; }
  void largepause(int32_t delta) override { sink = sink + static_cast<uint32_t>(delta); }
  void progress(int16_t percent) override { FUZZ_CHECK(percent >= 0 && percent <= 100); }

 private:
  static void checkchannel(int16_t channel) { FUZZ_CHECK(channel >= 0 && channel <= 15); }
  static void controller(int16_t channel, int16_t value) {
    checkchannel(channel);
    FUZZ_CHECK(value >= 0 && value <= 0xFF);
  }
  void data_(const void* data, uint16_t length) {
    FUZZ_CHECK(length <= getbufsize());
    FUZZ_CHECK(inwindow(data, length));
    touch(data, length);
  }
  // A handler may read the region of the file it is given and leave the
  // stream anywhere; the reader positions it before its next load.
  // In a memory block the bytes of the region that the block holds are there.
  void region(FILE* stream, int32_t pos, int32_t length) {
    FUZZ_CHECK(stream == getfile());
    FUZZ_CHECK(pos >= 0 && length >= 0);
    if (stream == nullptr) {
      const int32_t held = midilength() - pos < length ? midilength() - pos : length;
      if (held <= 0) return;
      const uint8_t* bytes = blockbytes(pos, held);
      FUZZ_CHECK(bytes != nullptr);
      touch(bytes, static_cast<size_t>(held));
      return;
    }
    if (std::fseek(stream, pos, SEEK_SET) != 0) return;
    uint8_t chunk[512];
    int32_t left = length;
    while (left > 0) {
      const size_t want = left < static_cast<int32_t>(sizeof chunk) ? static_cast<size_t>(left) : sizeof chunk;
      const size_t got = std::fread(chunk, 1, want, stream);
      if (got == 0) break;
      touch(chunk, got);
      left -= static_cast<int32_t>(got);
    }
  }
};

// Every handler of midi/midihandlerlist.h is checked: one added to the list
// and not here fails to compile.
#define FUZZ_CHECK_HANDLER(kind, copy, name, parameters, arguments) MIDI_CHECK_OVERRIDE(Toucher, MidiReader, name)
#define FUZZ_CHECK_CONTROLLER(name, number, label) MIDI_CHECK_OVERRIDE(Toucher, MidiReader, name)
MIDI_HANDLERS(FUZZ_CHECK_HANDLER, FUZZ_CHECK_CONTROLLER)
#undef FUZZ_CHECK_HANDLER
#undef FUZZ_CHECK_CONTROLLER

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in = fuzz::splitinput(data, size);
  std::unique_ptr<fuzz::MemoryStream> stream;
  std::unique_ptr<Toucher> reader = fuzz::openreader<Toucher>(in.source, in.file, stream);
  reader->setoptions(in.options);
  const int16_t result = reader->run();
  const int32_t stoppedat = reader->eventstart();
  // A successful run has not complained, a failed one has said why.
  FUZZ_CHECK(result == 0 || result == 1);
  FUZZ_CHECK((result == 1) == (reader->errors == 0));
  FUZZ_CHECK(stoppedat >= 0);

  // The positioning utility on the same file.
  reader->seektrack(static_cast<int16_t>(in.extra & 0x1F));

  // Reading the same stream again, after re-opening the live object, gives the same outcome.
  if (stream != nullptr && (in.extra & 0x20)) {
    reader->open(nullptr, stream->get(), in.source == fuzz::wholefile ? MidiFile::modereadall : MidiFile::moderead);
    if (in.source == fuzz::localwindow) reader->uselocalwindow();
    reader->errors = 0;
    FUZZ_CHECK(reader->run() == result);
    FUZZ_CHECK(reader->eventstart() == stoppedat);
  }
  return 0;
}
