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
  void endoftrack() override { touch(0x2F, 0, 0); }
  void channelprefix(int16_t channel) override { touch(0x20, channel, 0); }
  void midiport(int16_t port) override { touch(0x21, port, 0); }
  void sequencenumber(int16_t number) override { touch(0, number, 0); }
  void smpteoffset(int16_t rate, int16_t hours, int16_t minutes, int16_t seconds, int16_t frames,
                   int16_t subframes) override {
    touch(0x54, rate * 32 + hours, minutes * 3600 + seconds * 60 + frames * 100 + subframes);
  }
  void timesignature(int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32) override {
    touch(0x58, numerator * 256 + denom, clocks * 256 + notes32);
  }
  void tempo(int32_t msperbeat) override { touch(0x51, msperbeat, 0); }
  void keysignature(int16_t sharpsflats, int16_t minor) override { touch(0x59, sharpsflats, minor); }
  void programchange(int16_t channel, int16_t program) override { touch(0xC0 | channel, program, 0); }
  void controlchange(int16_t channel, int16_t controller, int16_t value) override {
    touch(0xB0 | channel, controller, value);
  }
  void noteon(int16_t channel, int16_t note, int16_t velocity) override { touch(0x90 | channel, note, velocity); }
  void noteoff(int16_t channel, int16_t note, int16_t velocity) override { touch(0x80 | channel, note, velocity); }
  void pitchbend(int16_t channel, int16_t value) override { touch(0xE0 | channel, value, 0); }
  void polypressure(int16_t channel, int16_t note, int16_t pressure) override { touch(0xA0 | channel, note, pressure); }
  void channelpressure(int16_t channel, int16_t pressure) override { touch(0xD0 | channel, pressure, 0); }
  void songposition(int16_t value) override { touch(0xF2, value, 0); }
  void songselect(int16_t song) override { touch(0xF3, song, 0); }
  void tunerequest() override { touch(0xF6, 0, 0); }
  void timingclock() override { touch(0xF8, 0, 0); }
  void songstart() override { touch(0xFA, 0, 0); }
  void songcontinue() override { touch(0xFB, 0, 0); }
  void songstop() override { touch(0xFC, 0, 0); }
  void activesensing() override { touch(0xFE, 0, 0); }
  void sysex(uint16_t length, const uint8_t* data) override { touch(0xF0, length, length > 0 ? data[0] : 0); }
  void sysexinfile(FILE*, int32_t pos, int32_t length) override { touch(0xF0, pos, length); }
  void xgsystemon() override { touch(0x43, 0, 0); }
  void gmsystemon() override { touch(0x7E, 0, 0); }
  void gsreset() override { touch(0x41, 0, 0); }
  void gsreset7f() override { touch(0x41, 0x7F, 0); }

 private:
  void touch(int32_t kind, int32_t a, int32_t b) {
    ++events;
    // Unsigned throughout: positions and lengths may be large.
    const uint32_t mix =
        static_cast<uint32_t>(kind) * 65599u + static_cast<uint32_t>(a) * 257u + static_cast<uint32_t>(b);
    checksum = checksum * 1000003u + mix + this->ticktime();
  }
};

}  // namespace bench

#endif
