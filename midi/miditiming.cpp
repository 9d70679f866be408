// The reader's millisecond clock and its tick/time conversions, all in 32-bit
// unsigned arithmetic: whole milliseconds plus an exact remainder in units of
// 1/tickunits_ ms, so no rounding error builds up over a track.
#include "midi/midiassert.h"
#include "midi/midireader.h"

void MidiReader::advanceclock(uint32_t delta, uint32_t& ms, uint32_t& fraction) {
  ms = clock_;
  fraction = clockfraction_;
  const uint32_t units = static_cast<uint32_t>(tickunits_);
  if (delta == 0 || units == 0) return;
  const uint32_t whole = msperbeat_ / units;  // whole milliseconds per tick
  const uint32_t part = msperbeat_ % units;   // fraction units per tick
  // A pause of an hour or more (in whole seconds, roughly) is unrealistic.
  if (whole * (delta / 1000) >= 3600 || delta >= 0x1000000) {
    largepause(static_cast<int32_t>(delta));
    stoptrack_ = 1;
    ms = whole * delta;
    fraction = 0;
    return;
  }
  if (part == 0) {
    ms += delta * whole;
    return;
  }
  while (delta > 0) {
    // As many ticks as the 32-bit fraction can absorb in one pass.
    uint32_t n = (0xFFFFFFFFu - fraction) / part;
    if (n > delta)
      n = delta;
    else if (n == 0)
      n = 1;
    ms += whole * n;
    fraction += part * n;
    delta -= n;
    ms += fraction / units;
    fraction %= units;
  }
}
