#ifndef MIDI_MIDITIMING_H
#define MIDI_MIDITIMING_H

// The clock's step in readtrack's loop: MidiReader::advanceclock's result in
// its common case without a division. The library's own: not installed.

#include <cstdint>

// A pause shorter than this many ticks is never too long in time, whatever
// the tempo: advanceclock's check counts whole thousands of ticks.
constexpr uint32_t pausecheckticks = 1000;

class ClockStepper {
 public:
  // Moves the clock (ms, fraction) on by delta ticks at this tempo and these
  // tick units, exactly as advanceclock would. False, with nothing changed,
  // where advanceclock has to take the step: no tick units, a fraction not
  // below the units, a pause that advanceclock reports, or sums that could
  // leave the range this step is exact in.
  bool step(uint32_t delta, uint32_t msperbeat, uint32_t units, uint32_t& ms, uint32_t& fraction) {
    if ((uint64_t{msperbeat} << 32 | units) != key_ && !prepare(msperbeat, units)) return false;
    if (fraction >= fractionlimit_) return false;
    if (delta >= tablesize_) return multiplystep(delta, units, ms, fraction);
    // The table's fraction part is below units: the sum carries at most one
    // millisecond.
    const Step s = steps_[delta];
    const uint32_t sum = fraction + s.part;
    const uint32_t carry = sum >= units ? 1 : 0;
    ms += s.whole + carry;
    fraction = sum - carry * units;
    return true;
  }

 private:
  struct Step {
    uint32_t whole;
    uint32_t part;
  };
  enum : uint32_t { tablelength = 128 };

  bool prepare(uint32_t msperbeat, uint32_t units);
  bool multiplystep(uint32_t delta, uint32_t units, uint32_t& ms, uint32_t& fraction) const;

  // What the rest was computed from: the tempo and the tick units.
  uint64_t key_ = 0;
  uint32_t whole_ = 0;          // whole milliseconds per tick
  uint32_t part_ = 0;           // and fraction units
  uint32_t fractionlimit_ = 0;  // fractions below this are stepped here
  uint32_t deltalimit_ = 0;     // and delta times up to this
  uint64_t inverse_ = 0;        // the division by units as a multiplication
  uint8_t shift_ = 0;           // and a shift
  // The whole milliseconds and fraction units of 0 to 127 ticks, for the
  // first tablesize_ of them (none when a sum could leave 32 bits).
  uint32_t tablesize_ = 0;
  Step steps_[tablelength] = {};
};

#endif
