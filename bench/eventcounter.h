#ifndef BENCH_EVENTCOUNTER_H
#define BENCH_EVENTCOUNTER_H

// A reader subclass that touches every event: each handler counts its call
// and folds its arguments into a checksum, so that the decoder's work cannot
// be optimised away and two runs can be compared for identical results.
// The named controllers keep their default bodies, which forward to
// controlchange and are counted there.

#include <cstdint>
#include <cstdio>

#include "midi/midireader.h"

namespace bench {

template <class Base>
class EventCounter : public Base {
 public:
  using Base::Base;

  int64_t events = 0;
  uint64_t checksum = 0;
  uint64_t ticks = 0;
  int64_t problems = 0;  // errors and warnings, which a generated file never gives

  void error(const char*) override { ++problems; }
  void warning(const char*) override { ++problems; }

  void deltatime(int32_t delta) override { ticks += static_cast<uint32_t>(delta); }
  void rawevent(int16_t code, uint16_t length, const uint8_t*) override { touch(code, length, 0); }
  void rawinfile(int16_t code, FILE*, int32_t pos, int32_t length) override { touch(code, pos, length); }
  void metaevent(int16_t type, uint16_t length, const uint8_t* data) override {
    touch(type, length, length > 0 ? data[0] : 0);
  }
  void metainfile(int16_t type, FILE*, int32_t pos, int32_t length) override { touch(type, pos, length); }
  void metatext(int16_t type, uint16_t length, const char*, const char* text) override {
    touch(type, length, length > 0 ? static_cast<uint8_t>(text[0]) : 0);
  }
  void sysex(uint16_t length, const uint8_t* data) override { touch(0xF0, length, length > 0 ? data[0] : 0); }
  void sysexinfile(FILE*, int32_t pos, int32_t length) override { touch(0xF0, pos, length); }

  // Every handler of midi/midihandlerlist.h with integer arguments only:
  // its name's code and its arguments.
#define COUNT_HANDLER(kind, copy, name, parameters, arguments) COUNT_##kind(name, parameters, arguments)
#define COUNT_event(name, parameters, arguments) \
  void name parameters override {                \
    constexpr uint32_t code = namecode(#name);   \
    touch(code, mix arguments);                  \
  }
#define COUNT_channel COUNT_event
#define COUNT_track MIDI_IGNORE
#define COUNT_data MIDI_IGNORE
#define COUNT_compound MIDI_IGNORE
#define COUNT_report MIDI_IGNORE
  MIDI_HANDLERS(COUNT_HANDLER, MIDI_IGNORE)
#undef COUNT_HANDLER
#undef COUNT_event
#undef COUNT_channel
#undef COUNT_track
#undef COUNT_data
#undef COUNT_compound
#undef COUNT_report

 private:
  // A handler's name folded into a number, at compile time.
  static constexpr uint32_t namecode(const char* name) {
    uint32_t code = 0;
    while (*name != 0) code = code * 31u + static_cast<uint8_t>(*name++);
    return code;
  }
  // The arguments folded into one number; unsigned throughout, as positions
  // and lengths may be large.
  template <class... Arguments>
  static uint32_t mix(Arguments... values) {
    uint32_t folded = 0;
    ((folded = folded * 65599u + static_cast<uint32_t>(values)), ...);
    return folded;
  }
  void touch(int32_t kind, int32_t a, int32_t b) { touch(static_cast<uint32_t>(kind), mix(a, b)); }
  void touch(uint32_t kind, uint32_t folded) {
    ++events;
    checksum = checksum * 1000003u + kind * 65599u + folded + this->ticktime();
  }
};

// The data handlers are written by hand above: one added to the list and not
// to the counter fails to compile.
#define COUNT_CHECK(kind, copy, name, parameters, arguments) COUNT_CHECK_##kind(name)
#define COUNT_CHECK_data(name) MIDI_CHECK_OVERRIDE(EventCounter<MidiReader>, MidiReader, name)
#define COUNT_CHECK_track MIDI_IGNORE
#define COUNT_CHECK_event MIDI_IGNORE
#define COUNT_CHECK_channel MIDI_IGNORE
#define COUNT_CHECK_compound MIDI_IGNORE
#define COUNT_CHECK_report MIDI_IGNORE
MIDI_HANDLERS(COUNT_CHECK, MIDI_IGNORE)
#undef COUNT_CHECK
#undef COUNT_CHECK_data
#undef COUNT_CHECK_track
#undef COUNT_CHECK_event
#undef COUNT_CHECK_channel
#undef COUNT_CHECK_compound
#undef COUNT_CHECK_report

}  // namespace bench

#endif
