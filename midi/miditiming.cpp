// The reader's millisecond clock and its tick/time conversions, in 32-bit
// unsigned arithmetic: whole milliseconds plus an exact remainder in units of
// 1/tickunits_ ms, so no rounding error builds up over a track.
//
// A division word with its top bit set (SMPTE time code) makes unitsperbeat_
// and tickunits_ negative. The clock takes tickunits_ as unsigned and the
// conversions widen the division with its sign; the values are then
// meaningless, but every step stays unsigned (no signed overflow) and no
// divisor can be zero.
#include "midi/miditiming.h"

#include <algorithm>

#include "midi/midiassert.h"
#include "midi/midiformat.h"
#include "midi/midireader.h"

namespace {
using midiformat::pauselimit;
constexpr uint32_t largeseconds = 3600;  // so is a pause of an hour or more
constexpr uint32_t bigtime = 0x10000;    // from here time * division may leave 32 bits

// The division as the conversions use it: widened with its sign, taken unsigned.
uint32_t widened(int16_t division) { return static_cast<uint32_t>(int32_t{division}); }

// The pause in whole seconds, dropping the part of a tick's duration below a
// millisecond and the last three digits of delta. The product is taken in 64
// bits: for 24-bit tempi it never leaves 32 bits anyway, and for a larger
// msperbeat_ set by a subclass a wrapped product must not pass a long pause.
bool unrealistic(uint32_t wholepertick, uint32_t delta) {
  return uint64_t{wholepertick} * (delta / pausecheckticks) >= largeseconds || delta >= pauselimit;
}
}  // namespace

void MidiReader::advanceclock(uint32_t delta, uint32_t& ms, uint32_t& fraction) {
  // Work on copies: the callers pass clock_ and clockfraction_ themselves.
  uint32_t m = clock_;
  uint32_t f = clockfraction_;
  ms = m;
  fraction = f;
  const uint32_t units = static_cast<uint32_t>(tickunits_);
  if (delta == 0 || units == 0) return;
  // The split of a tick depends on the tempo and the division only, which
  // change rarely: it is divided out again only when one of them changed.
  const uint64_t key = uint64_t{msperbeat_} << 32 | units;
  if (key != clockkey_) {
    clockkey_ = key;
    clockwhole_ = msperbeat_ / units;
    clockpart_ = msperbeat_ % units;
  }
  const uint32_t whole = clockwhole_;  // whole milliseconds per tick
  const uint32_t part = clockpart_;    // fraction units per tick
  if (unrealistic(whole, delta)) {
    // The clock moves on by the whole pause, exactly, so that the one event
    // read after it (the track ends there) sees its true time, as it would
    // after a shorter pause. Keeping only W * delta would drop the time
    // before the pause and the fraction units of every tick of it (about
    // 150 s for an hour at division 96). 64 bits hold the sum:
    // (2^32 - 1)^2 + 2^32 - 1 < 2^64; the milliseconds wrap like clock_.
    const uint64_t total = uint64_t{f} + uint64_t{delta} * msperbeat_;
    largepause(static_cast<int32_t>(delta));
    stoptrack_ = 1;
    ms = m + static_cast<uint32_t>(total / units);
    fraction = static_cast<uint32_t>(total % units);
    return;
  }
  if (part == 0) {
    ms = m + delta * whole;
    return;
  }
  // The common case: the fraction units of the whole delta fit in 32 bits,
  // so the loop below would take it in one pass of n = delta ticks; that
  // pass without the division that sizes it.
  if (uint64_t{f} + uint64_t{part} * delta <= 0xFFFFFFFFu) {
    m += whole * delta;
    f += part * delta;
    ms = m + f / units;
    fraction = f % units;
    return;
  }
  while (delta > 0) {
    // As many ticks as the 32-bit fraction can absorb in one pass.
    uint32_t n = (0xFFFFFFFFu - f) / part;
    if (n > delta)
      n = delta;
    else if (n == 0)
      n = 1;
    m += whole * n;
    f += part * n;
    delta -= n;
    m += f / units;
    f %= units;
  }
  ms = m;
  fraction = f;
}

bool ClockStepper::prepare(uint32_t msperbeat, uint32_t units) {
  if (units == 0) return false;
  key_ = uint64_t{msperbeat} << 32 | units;
  whole_ = msperbeat / units;
  part_ = msperbeat % units;
  // multiplystep's bounds: sums f + P * delta below 2^31 for every fraction
  // step takes, and no unrealistic pause: W * (delta / 1000) >= 3600
  // exactly when delta >= 1000 * ceil(3600 / W).
  fractionlimit_ = units < 0x80000000u ? units : 0x80000000u;
  const uint64_t pause = whole_ == 0 ? pauselimit : uint64_t{1000} * ((largeseconds + whole_ - 1) / whole_);
  const uint64_t room = part_ == 0 ? pauselimit : (0x80000000u - fractionlimit_) / part_ + 1;
  deltalimit_ = static_cast<uint32_t>(std::min({pause, room, uint64_t{pauselimit}})) - 1;
  // multiplystep's quotient: with l = ceil(log2 units), held at 31, and
  // S = 32 + l, M = floor(2^S / units) + 1 = (2^S + e) / units with
  // 0 < e <= units. For sum = q * units + r, sum * M / 2^S is
  // q + (r + sum * e / 2^S) / units, whose floor is q while sum * e < 2^S:
  // for every sum below 2^31. M is at most 2^33, so sum * M stays in 64 bits.
  uint32_t l = 0;
  while (l < 31 && (uint32_t{1} << l) < units) ++l;
  shift_ = static_cast<uint8_t>(32 + l);
  inverse_ = (uint64_t{1} << shift_) / units + 1;
  // The table: tick by tick, the fraction part kept below units by one
  // carry, which needs units + units to stay in 32 bits.
  tablesize_ = 0;
  if (units > 0x80000000u) return true;
  uint32_t whole = 0;
  uint32_t part = 0;
  for (Step& s : steps_) {
    s = {whole, part};
    whole += whole_;
    part += part_;
    if (part >= units) {
      part -= units;
      ++whole;
    }
  }
  tablesize_ = tablelength;
  return true;
}

// step beyond the table: one pass, whose sum of fraction units stays below
// 2^31, divided by a multiplication and a shift (prepare gives the reasons):
// a division per event would be the slowest step of readtrack's loop.
bool ClockStepper::multiplystep(uint32_t delta, uint32_t units, uint32_t& ms, uint32_t& fraction) const {
  if (delta > deltalimit_) return false;
  const uint32_t sum = fraction + part_ * delta;
  const uint32_t whole = static_cast<uint32_t>((sum * inverse_) >> shift_);
  ms += whole_ * delta + whole;
  fraction = sum - whole * units;
  return true;
}

uint32_t MidiReader::tickstotime(uint32_t ticks, uint32_t msperbeat) const {
  MIDI_ASSERT(unitsperbeat_ != 0);
  const uint32_t units = widened(unitsperbeat_);
  // Divide the larger operand first so that the product stays in 32 bits.
  if (ticks > msperbeat) return msperbeat * (ticks / units);
  return ticks * (msperbeat / units);
}

uint32_t MidiReader::timetoticks(uint32_t time, uint32_t msperbeat) const {
  MIDI_ASSERT(unitsperbeat_ != 0);
  MIDI_ASSERT(msperbeat > 0);
  // Cancel common powers of two first: the smaller the operands, the less
  // the truncation of the division below costs.
  int16_t units = unitsperbeat_;
  while (msperbeat % 2 == 0) {
    if (units % 2 == 0)
      units = static_cast<int16_t>(units / 2);  // exact for an even value, so an arithmetic shift
    else if (time % 2 == 0)
      time /= 2;
    else
      break;
    msperbeat /= 2;
  }
  if (time >= bigtime) return time / msperbeat * widened(units);
  return time * widened(units) / msperbeat;
}

uint32_t MidiReader::clocktoticks(uint32_t ms, uint32_t fraction) const {
  const uint32_t units = static_cast<uint32_t>(tickunits_);
  const bool ahead = clock_ < ms || (clock_ == ms && clockfraction_ <= fraction);
  // The difference as whole milliseconds d and fraction units f; the borrow
  // never takes d below 0, since it is only needed when the milliseconds differ.
  uint32_t d = 0;
  uint32_t f = 0;
  if (ahead) {
    d = ms - clock_;
    if (clockfraction_ > fraction) {
      f = fraction + units - clockfraction_;
      --d;
    } else {
      f = fraction - clockfraction_;
    }
  } else {
    d = clock_ - ms;
    if (clockfraction_ < fraction) {
      f = clockfraction_ + units - fraction;
      --d;
    } else {
      f = clockfraction_ - fraction;
    }
  }
  // Without a tempo no number of ticks fits the difference: the position
  // stays where it is.
  if (msperbeat_ == 0) return ticktime_;
  // The whole ticks in d * tickunits_ + f fraction units, in one 64-bit
  // division: (2^32 - 1)^2 + 2^32 - 1 < 2^64. Taking off one millisecond at
  // a time in 32 bits reaches the same count (its counter wrapping the same
  // way) whenever its fraction, below msperbeat_ before each millisecond is
  // added, cannot leave 32 bits: for msperbeat_ + tickunits_ <= 2^32, which
  // holds for every positive division and 24-bit tempo.
  const uint32_t k = static_cast<uint32_t>((uint64_t{d} * units + f) / msperbeat_);
  return ahead ? ticktime_ + k : ticktime_ - k;
}
