/*
 * Checks the arithmetic by which a reader turns delta times into clock time and back. Time is kept
 * as whole milliseconds plus a fraction in units of division * 1000 to the millisecond, so a tick
 * adds exactly the tempo value and no rounding builds up. ClockReader sets this state by hand and
 * takes single steps, while ClockRecorder reads whole files and notes the clock in its handlers.
 * Tables give worked values; random tests compare the reader with exact 64-bit results or with a
 * slow count by milliseconds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "midi/midireader.h"
#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

// A reader without a file whose timing state the tests set and read.
class ClockReader : public MidiReader {
 public:
  // Division and tempo as the header sets them.
  void setdivision(int16_t division) {
    unitsperbeat_ = division;
    // A tick lasts tempo / (division * 1000) milliseconds, so this product is the number of
    // fraction units in a millisecond and the tempo is the number of units in a tick. At 96 and
    // 500000 that is 500000 / 96000: 5 ms and 20000 units.
    tickunits_ = int32_t{division} * 1000;
  }
  // The value counts microseconds: 500000 makes a beat of 500 ms.
  void settempo(uint32_t msperbeat) { msperbeat_ = msperbeat; }
  // Leaves the tick count alone. A test that needs clock and ticks to name the same moment must
  // call setticktime as well.
  void setclock(uint32_t ms, uint32_t fraction) {
    clock_ = ms;
    clockfraction_ = fraction;
  }
  void setticktime(uint32_t ticks) { ticktime_ = ticks; }
  // One delta time as readtrack takes it.
  void advance(uint32_t delta) {
    ticktime_ += delta;
    // The reader's own clock is passed as the destination, so this call moves it. With other
    // variables the clock would stand still.
    advanceclock(delta, clock_, clockfraction_);
  }
  uint32_t clock() const { return clock_; }
  uint32_t fraction() const { return clockfraction_; }
  // Division words with the top bit set make tickunits_ negative. Read as unsigned, -1000 becomes
  // 4294966296, and a fraction can be compared with it.
  uint32_t tickunits() const { return static_cast<uint32_t>(tickunits_); }
  // The flag is raised by an unrealistic pause. Nothing in this class lowers it again, so a test
  // that checks it per case needs a fresh reader each time.
  bool stopped() const { return stoptrack_ != 0; }

  std::vector<int32_t> pauses;
  // Keeps each reported pause, so a test can tell that the handler ran once and which delta it was
  // given.
  void largepause(int32_t delta) override { pauses.push_back(delta); }
};

// A recorder that also notes the clock at each handler of interest, as
// "noteon(0,60,64)@752+58000" (milliseconds + fraction units).
class ClockRecorder : public Recorder {
 public:
  using Recorder::Recorder;
  std::vector<std::string> clocks;

  void trackstart(int16_t track, int32_t length, int16_t channel) override {
    // The base handler has to run first, here and in the other overrides: stamp takes its text
    // from the last recorded call.
    Recorder::trackstart(track, length, channel);
    stamp();
  }
  void trackend(int16_t track) override {
    Recorder::trackend(track);
    stamp();
  }
  void noteon(int16_t channel, int16_t note, int16_t velocity) override {
    Recorder::noteon(channel, note, velocity);
    stamp();
  }
  void noteoff(int16_t channel, int16_t note, int16_t velocity) override {
    Recorder::noteoff(channel, note, velocity);
    stamp();
  }
  void tempo(int32_t msperbeat) override {
    Recorder::tempo(msperbeat);
    stamp();
  }
  void endoftrack() override {
    Recorder::endoftrack();
    stamp();
  }
  void largepause(int32_t delta) override {
    Recorder::largepause(delta);
    // The handler runs before the clock moves, so the stamp shows when the pause begins: 500+0 for
    // one that ends at 3750500.
    stamp();
  }

  std::string joinedclocks() const {
    std::string out;
    for (const std::string& c : clocks) out += (out.empty() ? "" : " ") + c;
    return out;
  }

 private:
  void stamp() { clocks.push_back(calls.back() + "@" + std::to_string(clock_) + "+" + std::to_string(clockfraction_)); }
};

// One step from a start time to an expected time; pause says whether the delta counts as
// unrealistic. In the carry row, 10 ms + 95000 and a tick of 5 ms + 20000 make 15 ms + 115000.
// That fraction holds one more millisecond of 96000 units, which leaves 16 ms + 19000.
struct ClockCase {
  const char* name;
  int16_t division;
  uint32_t tempo;
  uint32_t startms, startfraction;
  uint32_t delta;
  uint32_t ms, fraction;
  bool pause;
};

// Division 96 at tempo 500000: 5 ms and 20000 of 96000 fraction units per tick.
const ClockCase clockcases[] = {
    {"one tick at 96", 96, 500000, 0, 0, 1, 5, 20000, false},
    {"a beat in one delta at 96", 96, 500000, 0, 0, 96, 500, 0, false},
    {"one tick at 480", 480, 500000, 0, 0, 1, 1, 20000, false},
    {"a beat at 480", 480, 500000, 0, 0, 480, 500, 0, false},
    {"fraction carries into the ms", 96, 500000, 10, 95000, 1, 16, 19000, false},
    {"zero delta", 96, 500000, 7, 123, 0, 7, 123, false},
    {"no header read", 0, 0, 7, 123, 96, 7, 123, false},
    {"division 0", 0, 500000, 7, 123, 96, 7, 123, false},
    {"tempo 0", 96, 0, 7, 123, 1000, 7, 123, false},
    {"whole ms per tick", 1, 1000, 0, 0, 3599999, 3599999, 0, false},
    {"fraction passes over 32 bits", 32767, 0xFFFFFF, 0, 0, 0xFFFFFF, 8590195, 23591225, false},
    {"clock wraps after 2^32 ms", 96, 500000, 0xFFFFFFFF, 0, 1, 4, 20000, false},
    {"just under an hour at 96", 96, 500000, 0, 0, 719999, 3749994, 76000, false},
    {"2^24 - 1 at a fast tempo", 32767, 1, 0, 0, 0xFFFFFF, 0, 0xFFFFFF, false},
    // Unrealistic pauses: the clock moves on by the exact pause.
    {"an hour at 96", 96, 500000, 0, 0, 720000, 3750000, 0, true},
    {"an hour after 500 ms", 96, 500000, 500, 0, 720000, 3750500, 0, true},
    {"an hour after a fraction", 96, 500000, 5, 20000, 720001, 3750010, 40000, true},
    {"an hour of whole ms ticks", 1, 1000, 0, 0, 3600000, 3600000, 0, true},
    {"2^24 at a fast tempo", 32767, 1, 0, 0, 0x1000000, 0, 0x1000000, true},
};

TEST(MidiTiming, AdvanceclockCases) {
  for (const ClockCase& c : clockcases) {
    SCOPED_TRACE(c.name);
    ClockReader r;
    r.setdivision(c.division);
    r.settempo(c.tempo);
    r.setclock(c.startms, c.startfraction);
    r.advance(c.delta);
    EXPECT_EQ(r.clock(), c.ms);
    EXPECT_EQ(r.fraction(), c.fraction);
    EXPECT_EQ(r.stopped(), c.pause);
    EXPECT_EQ(r.pauses, c.pause ? std::vector<int32_t>{static_cast<int32_t>(c.delta)} : std::vector<int32_t>{});
  }
}

TEST(MidiTiming, AdvanceclockStartsFromTheClockNotTheOutParameters) {
  ClockReader r;
  r.setdivision(96);
  r.settempo(500000);
  r.setclock(10, 20000);
  // These values would spoil the result if they were added to. The 95 ticks bring 475 ms and
  // 1900000 units; with the 20000 already there, 1920000 units are exactly 20 ms, and 10 + 475 +
  // 20 = 505.
  uint32_t ms = 999;
  uint32_t fraction = 999;
  r.advanceclock(95, ms, fraction);
  EXPECT_EQ(ms, 505u);  // 10 ms + 20000, then 95 ticks of 5 ms + 20000
  EXPECT_EQ(fraction, 0u);
  EXPECT_EQ(r.clock(), 10u);  // the reader's own clock stands
  EXPECT_EQ(r.fraction(), 20000u);
}

// The longest delta that is still an ordinary pause under this tempo.
uint32_t longestdelta(uint32_t tempo, uint32_t tickunits) {
  // Whole milliseconds per tick, the fraction dropped. tickunits must not be 0.
  const uint32_t whole = tempo / tickunits;
  // With less than a millisecond per tick the hour is never reached by whole milliseconds, and
  // only the fixed limit of 2^24 ticks is left.
  if (whole == 0) return 0xFFFFFF;
  // The hour is measured in whole milliseconds per tick times whole thousands of ticks. At 96 and
  // 500000, 3599 / 5 = 719, so 719999 ticks are still ordinary (5 * 719 = 3595 seconds) although
  // their exact time is over an hour. Above 3599 ms per tick the quotient is 0 and 999 ticks
  // remain.
  const uint64_t longest = uint64_t{3599 / whole} * 1000 + 999;
  return longest < 0xFFFFFF ? static_cast<uint32_t>(longest) : 0xFFFFFF;
}

// After any sequence of ordinary deltas under one tempo, the clock is the
// exact time of the total tick count, and clocktoticks turns every step back
// into its delta in both directions.
TEST(MidiTiming, ClockNeverDrifts) {
  // A fixed seed gives the same cases on each run, so a failure can be repeated.
  std::mt19937 rng(1234567);
  const int16_t divisions[] = {1, 24, 96, 120, 384, 480, 960, 1000, 32767};
  for (int trial = 0; trial < 400; ++trial) {
    // Odd trials take a division from the list, even ones any from 1 to 32767. The 9 must match
    // the length of the list.
    const int16_t division = trial % 2 ? divisions[rng() % 9] : static_cast<int16_t>(1 + rng() % 32767);
    // Every fifth trial uses 500000, the others any three-byte value, 0 included.
    const uint32_t tempo = trial % 5 == 0 ? 500000 : rng() % 0x1000000;
    ClockReader r;
    r.setdivision(division);
    r.settempo(tempo);
    const uint32_t units = r.tickunits();
    const uint32_t longest = longestdelta(tempo, units);
    uint64_t total = 0;
    for (int step = 0; step < 40; ++step) {
      uint32_t delta = 0;
      // Half of the steps are short, a quarter spread over the whole ordinary range, and a quarter
      // lie within 50 ticks of its upper end. longest is at least 999, so the subtraction there
      // cannot pass below 0.
      switch (rng() % 4) {
        case 0:
        case 1:
          delta = rng() % 200;
          break;
        case 2:
          delta = rng() % (longest + 1);
          break;
        default:
          delta = longest - rng() % 50;
          break;
      }
      const uint32_t beforems = r.clock();
      const uint32_t beforefraction = r.fraction();
      const uint32_t beforeticks = r.ticktime();
      r.advance(delta);
      total += delta;
      // Computed from the total and not from the last step, so an error that builds up over the
      // steps would show. 40 deltas below 2^24 times a tempo below 2^24 fit easily into 64 bits.
      const uint64_t exact = total * tempo;
      ASSERT_EQ(r.clock(), static_cast<uint32_t>(exact / units))
          << "division " << division << " tempo " << tempo << " step " << step << " delta " << delta;
      ASSERT_EQ(r.fraction(), exact % units);
      ASSERT_FALSE(r.stopped());
      // At tempo 0 the clock stands still while ticks go on, so no time leads back to a tick
      // count.
      if (tempo == 0) continue;
      // First the way back: from the new position, the time before the step must give the tick
      // count before it.
      ASSERT_EQ(r.clocktoticks(beforems, beforefraction), beforeticks);
      const uint32_t afterms = r.clock();
      const uint32_t afterfraction = r.fraction();
      const uint32_t afterticks = r.ticktime();
      // Then the way forward: the reader is put back to the old position and asked for the new
      // time. Afterwards the new state is restored, or the next step would start from the wrong
      // place.
      r.setclock(beforems, beforefraction);
      r.setticktime(beforeticks);
      ASSERT_EQ(r.clocktoticks(afterms, afterfraction), afterticks);
      r.setclock(afterms, afterfraction);
      r.setticktime(afterticks);
    }
  }
}

struct ConversionCase {
  int16_t division;
  uint32_t value;  // ticks for tickstotime, microseconds for timetoticks
  uint32_t msperbeat;
  uint32_t expected;
};

TEST(MidiTiming, TickstotimeDividesTheLargerOperandFirst) {
  const ConversionCase cases[] = {
      {480, 480, 500000, 499680},   // 480 * 1041
      {96, 96, 500000, 499968},     // 96 * 5208, not 500000
      {96, 1000000, 500, 5208000},  // 500 * 10416, not 5208333
      {96, 0, 500000, 0},          {1, 3, 0xFFFFFF, 50331645},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " ticks at " + std::to_string(c.msperbeat));
    ClockReader r;
    r.setdivision(c.division);
    // Only the division is taken from the reader's state; the tempo is an argument. Dividing first
    // loses the remainder but keeps the product small: 1000000 * 500000 would not fit into 32
    // bits, while 10416 * 500 does.
    EXPECT_EQ(r.tickstotime(c.value, c.msperbeat), c.expected);
  }
}

TEST(MidiTiming, TimetoticksCancelsPowersOfTwoThenDivides) {
  const ConversionCase cases[] = {
      {96, 1, 500000, 0},         {96, 500000, 500000, 96},  // cancels to 24 and 125000: 4 * 24
      {96, 0, 500000, 0},                                    // time 0 cancels too, and the loop ends
      {96, 1015624, 500000, 192},                            // from 2^16 divide first: 64 * 3, not 194
      {75, 131072, 500000, 19},                              // time's twos cancel first: 4096 * 75 / 15625
      {75, 70000, 500000, 10},                               // 4375 * 75 / 31250
      {96, 1000, 3, 32000},                                  // odd tempo: nothing cancels
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " us at " + std::to_string(c.msperbeat));
    ClockReader r;
    r.setdivision(c.division);
    // The expected values include what the divisions drop, so they also fix the order of the
    // steps. For 70000 at 500000 both share the factor 16, leaving 4375 and 31250, and 4375 * 75 /
    // 31250 is 10.5, which gives 10.
    EXPECT_EQ(r.timetoticks(c.value, c.msperbeat), c.expected);
  }
}

// The reader's position comes first, as a clock and the tick count that belongs to it; then the
// target time and the tick count expected for it.
struct ClocktoticksCase {
  const char* name;
  int16_t division;
  uint32_t tempo;
  uint32_t clockms, clockfraction, ticktime;
  uint32_t ms, fraction;
  uint32_t expected;
};

TEST(MidiTiming, ClocktoticksCases) {
  // Division 96 at 500000: a tick is 5 ms + 20000 of 96000 units.
  const ClocktoticksCase cases[] = {
      {"the current time", 96, 500000, 5, 20000, 1, 5, 20000, 1},
      {"a beat ahead, with borrow", 96, 500000, 5, 20000, 1, 500, 0, 96},
      {"ahead, short of a tick", 96, 500000, 5, 20000, 1, 10, 39999, 1},
      {"ahead, exactly a tick", 96, 500000, 5, 20000, 1, 10, 40000, 2},
      {"a beat behind, with borrow", 96, 500000, 500, 0, 96, 5, 20000, 1},
      {"behind, short of a tick", 96, 500000, 10, 39999, 2, 5, 20000, 2},
      {"behind, exactly a tick", 96, 500000, 10, 40000, 2, 5, 20000, 1},
      {"behind within one ms", 96, 500000, 10, 40000, 2, 10, 0, 2},
      {"no tempo: the position stands", 96, 0, 5, 0, 7, 1000, 0, 7},
      {"no division: only the fraction counts", 0, 500000, 0, 0, 7, 1000, 1000000, 9},
      {"2^32 - 1 ms ahead", 96, 500000, 0, 0, 0, 0xFFFFFFFF, 0, 824633720},
      {"the tick count wraps at 32 bits", 32767, 1, 0, 0, 5, 0xFFFFFFFF, 0, 4262200301u},
  };
  for (const ClocktoticksCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClockReader r;
    r.setdivision(c.division);
    r.settempo(c.tempo);
    r.setclock(c.clockms, c.clockfraction);
    r.setticktime(c.ticktime);
    // Only whole ticks between the two times count, so a target short of a tick in either
    // direction keeps the present count. For the beat ahead, 500+0 less 5+20000 is 494 ms + 76000,
    // or 47500000 units; at 500000 a tick that is 95 ticks, and 1 + 95 = 96.
    EXPECT_EQ(r.clocktoticks(c.ms, c.fraction), c.expected);
  }
}

// clocktoticks the long way: the difference taken off one millisecond at a
// time, whole ticks counted as soon as the fraction holds them.
uint32_t clocktoticksbyms(uint32_t ticktime, uint32_t clock, uint32_t clockfraction, uint32_t tickunits,
                          uint32_t msperbeat, uint32_t ms, uint32_t fraction) {
  // Equal times count as ahead, with a difference of 0.
  const bool ahead = clock < ms || (clock == ms && clockfraction <= fraction);
  uint32_t d = 0;
  uint32_t f = 0;
  if (ahead) {
    d = ms - clock;
    // The target's fraction is the smaller one, so a millisecond is borrowed and turned into
    // tickunits. d is at least 1 here, because with equal milliseconds ahead requires the fraction
    // not to be smaller. The other branch mirrors this.
    if (clockfraction > fraction) {
      f = fraction + tickunits - clockfraction;
      d = d - 1;
    } else {
      f = fraction - clockfraction;
    }
  } else {
    d = clock - ms;
    if (clockfraction < fraction) {
      f = clockfraction + tickunits - fraction;
      d = d - 1;
    } else {
      f = clockfraction - fraction;
    }
  }
  uint32_t k = 0;
  for (;;) {
    // Ticks are taken off before the next millisecond is added, so f stays below msperbeat and the
    // sum with tickunits fits into 32 bits. msperbeat must be above 0, or this loop would never
    // end.
    while (f >= msperbeat) {
      f -= msperbeat;
      k += 1;
    }
    if (d == 0) break;
    d -= 1;
    f += tickunits;
  }
  // Unsigned arithmetic, so the count wraps at 32 bits in both directions.
  return ahead ? ticktime + k : ticktime - k;
}

TEST(MidiTiming, ClocktoticksMatchesCountingMillisecondByMillisecond) {
  std::mt19937 rng(7654321);
  int compared = 0;
  // Counts the cases really compared, since the filter below passes over some of the draws.
  while (compared < 20000) {
    const int16_t division = static_cast<int16_t>(1 + rng() % 32767);
    // The magnitude is drawn first and the value within it, so small tempi come up about as often
    // as large ones. The added 1 keeps the tempo above 0.
    const uint32_t tempo = 1 + rng() % (1u << (rng() % 25));  // every magnitude up to 2^24
    const uint32_t units = static_cast<uint32_t>(division) * 1000;
    const uint32_t clock = 30 + rng() % 0xFFFFFF00u;  // clock +- d does not wrap
    const uint32_t clockfraction = rng() % units;
    const uint32_t d = rng() % 30;
    const uint32_t ms = rng() % 2 ? clock + d : clock - d;
    // Now and then a target fraction beyond a millisecond.
    const uint32_t fraction = rng() % 8 ? rng() % units : rng();
    // Keep the reference's work small: it takes every tick off one by one.
    if ((uint64_t{d + 1} * units + fraction + clockfraction) / tempo > 100000) continue;
    // Any 32-bit count, so positions near 0 and near the upper end, where the result wraps, can
    // occur too.
    const uint32_t ticktime = rng();
    ClockReader r;
    r.setdivision(division);
    r.settempo(tempo);
    r.setclock(clock, clockfraction);
    r.setticktime(ticktime);
    ASSERT_EQ(r.clocktoticks(ms, fraction),
              clocktoticksbyms(ticktime, clock, clockfraction, units, tempo, ms, fraction))
        << "division " << division << " tempo " << tempo << " clock " << clock << "+" << clockfraction << " target "
        << ms << "+" << fraction;
    ++compared;
  }
}

// Time code divisions (top bit set) and extreme tempi give meaningless times
// but must stay defined; the sanitizer build checks the arithmetic itself.
TEST(MidiTiming, EveryDivisionWordAndTempoStaysDefined) {
  const uint32_t tempi[] = {0, 1, 500000, 0xFFFFFF};
  const uint32_t deltas[] = {1, 999, 100000, 0xFFFFFF, 0x1000000};
  std::vector<uint32_t> words = {0x0000, 0x0001, 0x7FFF, 0x8000, 0xE250, 0xE728, 0xFFFF};
  // Steps of 257 give the words whose two bytes are equal, 0x0000, 0x0101 and so on up to 0xFFFF,
  // so each value of the high byte occurs.
  for (uint32_t word = 0; word <= 0xFFFF; word += 257) words.push_back(word);
  for (uint32_t word : words) {
    for (uint32_t tempo : tempi) {
      SCOPED_TRACE("division word " + std::to_string(word) + " tempo " + std::to_string(tempo));
      ClockReader r;
      // A word with its top bit set becomes a negative division: 0xE728 is -6360.
      r.setdivision(static_cast<int16_t>(word));
      r.settempo(tempo);
      for (uint32_t delta : deltas) {
        r.advance(delta);
        // Division 0 leaves no fraction units, so there is no bound to compare with.
        if (r.tickunits() != 0) {
          EXPECT_LT(r.fraction(), r.tickunits());
        }
        // A target equal to the clock has a difference of 0, so the tick count must come back
        // unchanged whatever the division and tempo are.
        EXPECT_EQ(r.clocktoticks(r.clock(), r.fraction()), r.ticktime());
        // The results of these calls are dropped; they only have to be computed without undefined
        // arithmetic, from the lowest and the highest target.
        r.clocktoticks(0, 0);
        r.clocktoticks(0xFFFFFFFF, 0xFFFFFFFF);
        // Both conversions assert a division other than 0, and timetoticks also a tempo above 0,
        // so those inputs are left out here.
        if (word != 0) {
          r.tickstotime(delta, tempo);
          r.tickstotime(0xFFFFFFFF, tempo);
          if (tempo != 0) r.timetoticks(delta, tempo);
          if (tempo != 0) r.timetoticks(0xFFFFFFFF, tempo);
        }
      }
      // The last delta, 2^24, is unrealistic at any tempo, once there is a division.
      EXPECT_EQ(r.stopped(), word != 0);
    }
  }
}

TEST(MidiTiming, TempoChangesTakeEffectAfterTheirOwnDelta) {
  const Bytes first = hex(R"(
      00 90 3c 40           # note on at 0 ms
      60 ff 51 03 03 d0 90  # 96 ticks still at 500000: 500 ms; tempo 250000
      60 80 3c 40           # 96 ticks at 250000 (2 ms + 58000 each): 750 ms
      01 90 3e 40           # 752 ms + 58000
      01 80 3e 40           # 754 ms + 116000 = 755 ms + 20000
      00 ff 2f 00           # end of track
  )");
  const Bytes second = hex(R"(
      30 90 40 40           # 48 ticks under the tempo the first track left: 125 ms
      00 ff 51 03 0f 42 40  # tempo 1000000
      60 80 40 40           # 96 ticks at 1000000: 1125 ms
      00 ff 2f 00           # end of track
  )");
  // The clock starts from 0 in the second track but the tempo is carried over: 48 ticks at 250000
  // are 12000000 units, and 12000000 / 96000 = 125 ms.
  Bytes file = smf(1, 96, {first, second});
  ClockRecorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  ASSERT_EQ(r.run(), 1);
  EXPECT_EQ(r.joinedclocks(),
            "trackstart(1,27,0)@0+0 noteon(0,60,64)@0+0 tempo(250000)@500+0 noteoff(0,60,64)@750+0 "
            "noteon(0,62,64)@752+58000 noteoff(0,62,64)@755+20000 endoftrack()@755+20000 trackend(1)@755+20000 "
            "trackstart(2,19,0)@0+0 noteon(0,64,64)@125+0 tempo(1000000)@125+0 noteoff(0,64,64)@1125+0 "
            "endoftrack()@1125+0 trackend(2)@1125+0");
}

struct PauseCase {
  // May end in a # remark, which hex passes over; the whole string also names the case in a
  // failure message.
  const char* pause;  // the delta before the second note, as a variable-length number
  const char* clocks;
};

// Division 96 at 500000, where an hour is 720000 ticks.
TEST(MidiTiming, UnrealisticPauseEndsTheTrackAfterTheNextEvent) {
  // One tick separates the two cases. Unlike a delta of 2^24 ticks, which ends the track before
  // its event, an hour's pause still hands on the event it leads to, at the exact later time. Only
  // what follows in that track is dropped, and the run succeeds.
  const PauseCase cases[] = {
      {"ab f8 7f  # 719999 ticks: 3749994 ms + 76000, an ordinary pause",
       "trackstart(1,22,0)@0+0 noteon(0,60,64)@0+0 noteoff(0,60,64)@500+0 noteon(0,62,64)@3750494+76000 "
       "noteoff(0,62,64)@3750494+76000 endoftrack()@3750494+76000 trackend(1)@3750494+76000 "
       "trackstart(2,8,0)@0+0 noteon(0,64,64)@0+0 endoftrack()@0+0 trackend(2)@0+0"},
      {"ab f9 00  # 720000 ticks: 5 ms * 720 s is an hour",
       "trackstart(1,22,0)@0+0 noteon(0,60,64)@0+0 noteoff(0,60,64)@500+0 largepause(720000)@500+0 "
       "noteon(0,62,64)@3750500+0 trackend(1)@3750500+0 "
       "trackstart(2,8,0)@0+0 noteon(0,64,64)@0+0 endoftrack()@0+0 trackend(2)@0+0"},
  };
  const Bytes next = hex(R"(
      00 90 40 40  # the next track is read, its clock from 0
      00 ff 2f 00  # end of track
  )");
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.pause);
    // The pause gets a hex call of its own because its remark runs to the end of the string and
    // would swallow bytes joined on behind it.
    const Bytes first = cat({hex(R"(
        00 90 3c 40  # note on at 0 ms
        60 80 3c 40  # 96 ticks: 500 ms
    )"),
                             hex(c.pause), hex(R"(
        90 3e 40     # the event after the pause
        00 80 3e 40  # skipped after an unrealistic pause
        00 ff 2f 00  # end of track
    )")});
    Bytes file = smf(1, 96, {first, next});
    ClockRecorder r(file.data(), static_cast<int32_t>(file.size()), 0);
    ASSERT_EQ(r.run(), 1);
    EXPECT_EQ(r.joinedclocks(), c.clocks);
  }
}

TEST(MidiTimingDeathTest, ConversionsAssertTheirPreconditions) {
  ClockReader r;
  // The division of a new reader is 0. EXPECT_DEATH runs the call in a child process, so r can be
  // used again in the checks that follow.
  EXPECT_DEATH(r.tickstotime(96, 500000), "Assertion failed: unitsperbeat_ != 0");
  EXPECT_DEATH(r.timetoticks(500000, 500000), "Assertion failed: unitsperbeat_ != 0");
  // With a division set, the tempo of 0 is the only precondition left to fail.
  r.setdivision(96);
  EXPECT_DEATH(r.timetoticks(500000, 0), "Assertion failed: msperbeat > 0");
}

}  // namespace
