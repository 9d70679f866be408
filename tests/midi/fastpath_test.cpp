// The reader's, writer's and converter's shortcuts for their common cases
// (bytes inside the window, a reload that reads on without a seek, one-byte
// delta times, the clock step with its tick split cached, the progress
// percentage divided out once per range of positions, items formatted without
// printf) give exactly what the general paths give: checked here against
// reference computations and against the same bytes read in other ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "midi/midireader.h"
#include "midi/midiwriter.h"
#include "ringtone/tables.h"
#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

// ---- The clock ----

// advanceclock's steps as they are defined, without shortcuts: whole
// milliseconds W and fraction units P per tick, divided out for every step,
// and the pass loop that keeps the fraction within 32 bits.
struct ReferenceClock {
  uint32_t ms = 0;
  uint32_t fraction = 0;
  bool pause = false;

  void step(uint32_t delta, uint32_t msperbeat, uint32_t units) {
    if (delta == 0 || units == 0) return;
    const uint32_t whole = msperbeat / units;
    const uint32_t part = msperbeat % units;
    if (uint64_t{whole} * (delta / 1000) >= 3600 || delta >= 0x1000000) {
      const uint64_t total = uint64_t{fraction} + uint64_t{delta} * msperbeat;
      ms += static_cast<uint32_t>(total / units);
      fraction = static_cast<uint32_t>(total % units);
      pause = true;
      return;
    }
    if (part == 0) {
      ms += delta * whole;
      return;
    }
    while (delta > 0) {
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
};

// Logs the clock at every event, as the event's handler sees it.
class ClockLog : public BasicRecorder<MidiReader> {
 public:
  using BasicRecorder<MidiReader>::BasicRecorder;
  std::vector<std::string> clocks;
  uint32_t bigtempo = 0;  // when set, replaces every tempo, as a subclass may
  void noteon(int16_t, int16_t, int16_t) override { mark(); }
  void tempo(int32_t) override {
    if (bigtempo != 0) msperbeat_ = bigtempo;
    mark();
  }
  void endoftrack() override { mark(); }

 private:
  void mark() {
    clocks.push_back(std::to_string(ticktime_) + ":" + std::to_string(clock_) + "." + std::to_string(clockfraction_));
  }
};

struct Step {
  uint32_t delta;
  uint32_t tempo;  // 0: a Note On; otherwise a Set Tempo to this value
};

// One track of the steps; the expected clock marks from the reference.
void checkclock(int16_t division, const std::vector<Step>& steps, uint32_t bigtempo = 0) {
  Bytes track;
  std::vector<std::string> expected;
  ReferenceClock reference;
  uint32_t msperbeat = 500000;
  const uint32_t units = static_cast<uint32_t>(int32_t{division} * 1000);
  uint32_t ticks = 0;
  for (const Step& s : steps) {
    const Bytes delta = varlen(s.delta);
    track.insert(track.end(), delta.begin(), delta.end());
    if (s.tempo == 0) {
      const Bytes note = hex("90 3c 40");
      track.insert(track.end(), note.begin(), note.end());
    } else {
      const Bytes tempo = cat({hex("ff 51 03"),
                               {static_cast<uint8_t>(s.tempo >> 16)},
                               {static_cast<uint8_t>(s.tempo >> 8)},
                               {static_cast<uint8_t>(s.tempo)}});
      track.insert(track.end(), tempo.begin(), tempo.end());
    }
    ticks += s.delta;
    reference.step(s.delta, msperbeat, units);
    expected.push_back(std::to_string(ticks) + ":" + std::to_string(reference.ms) + "." +
                       std::to_string(reference.fraction));
    if (s.tempo != 0) msperbeat = bigtempo != 0 ? bigtempo : s.tempo;
    ASSERT_FALSE(reference.pause) << "the steps must stay below an unrealistic pause";
  }
  const Bytes end = hex("00 ff 2f 00");
  track.insert(track.end(), end.begin(), end.end());
  expected.push_back(std::to_string(ticks) + ":" + std::to_string(reference.ms) + "." +
                     std::to_string(reference.fraction));
  const Bytes file = smf(0, static_cast<uint16_t>(division), {track});
  ClockLog log(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), 0);
  log.bigtempo = bigtempo;
  ASSERT_EQ(log.run(), 1);
  EXPECT_EQ(log.clocks, expected) << "division " << division;
}

TEST(FastPathClock, EveryStepAsTheReferenceComputesIt) {
  std::mt19937 random(20261223);
  const int16_t divisions[] = {1, 3, 7, 24, 96, 480, 960, 1000, 32767, -1, -25, -32768};
  const uint32_t tempi[] = {1, 2, 999, 1000, 7919, 250000, 500000, 600000, 0xFFFFFF};
  const uint32_t deltas[] = {0, 1, 2, 11, 12, 95, 96, 127, 128, 479, 480, 1000, 16383, 16384, 99999, 100000};
  for (int16_t division : divisions) {
    std::vector<Step> steps;
    for (int i = 0; i < 400; ++i) {
      Step s{deltas[random() % (sizeof deltas / sizeof deltas[0])], 0};
      if (random() % 5 == 0) s.delta = static_cast<uint32_t>(random() % 3000);
      if (random() % 17 == 0) s.tempo = tempi[random() % (sizeof tempi / sizeof tempi[0])];
      steps.push_back(s);
    }
    // Keep the steps below an unrealistic pause at the slowest tempo.
    const uint32_t units = static_cast<uint32_t>(int32_t{division} * 1000);
    for (Step& s : steps) {
      const uint32_t whole = 0xFFFFFFu / units;
      if (whole > 0 && uint64_t{whole} * (s.delta / 1000) >= 3600) s.delta = 999;
    }
    checkclock(division, steps);
  }
}

// Every delta time from 0 to 1999, at the extremes of division and tempo:
// the sums of the one-pass step come close to 2^31 and pass it, so the step
// is taken on both sides of each of its bounds.
TEST(FastPathClock, EveryShortDeltaAtExtremeDivisionsAndTempi) {
  for (int16_t division : {int16_t{1}, int16_t{96}, int16_t{32767}, int16_t{-1}, int16_t{-32768}}) {
    for (uint32_t tempo : {1u, 999u, 500000u, 0xFFFFFFu}) {
      const uint32_t units = static_cast<uint32_t>(int32_t{division} * 1000);
      const uint32_t whole = tempo / units;
      std::vector<Step> steps{{0, tempo}};
      for (uint32_t delta = 0; delta < 2000; ++delta)
        if (whole == 0 || uint64_t{whole} * (delta / 1000) < 3600) steps.push_back({delta, 0});
      checkclock(division, steps);
    }
  }
}

// Tempi beyond 24 bits, which only a subclass can set: a tick's fraction
// units come close to 2^32, and a step's sum must not wrap.
TEST(FastPathClock, TempiBeyondTwentyFourBitsSetByASubclass) {
  for (int16_t division : {int16_t{1}, int16_t{32767}, int16_t{-1}, int16_t{-32768}}) {
    for (uint32_t tempo : {0x80000001u, 0xFFFFFC17u, 0xFFFFFFFFu}) {
      std::vector<Step> steps{{0, 1}};
      // Below 1000 ticks no pause is unrealistic, whatever the tempo.
      for (uint32_t delta = 0; delta < 300; ++delta) steps.push_back({delta, 0});
      checkclock(division, steps, tempo);
    }
  }
}

// The fraction that a whole delta adds leaves 32 bits: several passes.
TEST(FastPathClock, FractionBeyondThirtyTwoBits) {
  // Division -1 counts 2^32 - 1000 fraction units per millisecond, so every
  // tick adds the whole tempo to the fraction.
  checkclock(-1, {{4000, 0}, {3000, 0}, {1, 0}, {7000, 0xFFFFFF}, {300, 0}, {200, 0}, {0, 0}, {999, 0}});
}

// The shortest unrealistic pause, found by a cached threshold, is the one
// the definition gives: W * (delta / 1000) reaches 3600. A reader without
// the clock finds the same pauses: its trace is the same.
TEST(FastPathClock, UnrealisticPauseAtTheExactThreshold) {
  struct Case {
    int16_t division;
    uint32_t tempo;
  };
  for (const Case& c : {Case{96, 500000}, Case{1, 500000}, Case{3, 7000000}, Case{7, 0xFFFFFF}, Case{1, 1000}}) {
    const uint32_t units = static_cast<uint32_t>(int32_t{c.division} * 1000);
    const uint32_t whole = c.tempo / units;
    ASSERT_GT(whole, 0u);
    uint32_t limit = 1000 * ((3600 + whole - 1) / whole);
    if (limit > 0x1000000) limit = 0x1000000;
    for (uint32_t delta : {limit - 1, limit}) {
      const Bytes tempo = cat({hex("00 ff 51 03"),
                               {static_cast<uint8_t>(c.tempo >> 16)},
                               {static_cast<uint8_t>(c.tempo >> 8)},
                               {static_cast<uint8_t>(c.tempo)}});
      // A first note makes the clock cache the tick split before the long delta.
      const Bytes file = smf(0, static_cast<uint16_t>(c.division),
                             {cat({tempo, hex("05 90 3c 40"), varlen(delta), hex("90 3e 40  00 90 40 40")})});
      Recorder r(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), 0);
      r.run();
      const bool pause = delta >= limit;
      EXPECT_EQ(r.joined().find("largepause(") != std::string::npos, pause)
          << "division " << c.division << " tempo " << c.tempo << " delta " << delta;
      // After the pause the track ends with the event that follows it.
      EXPECT_EQ(r.joined().find("noteon(0,64,64)") != std::string::npos, !pause) << "delta " << delta;
      Recorder noclock(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), 0);
      noclock.setoptions(MidiReader::noclock);
      noclock.run();
      EXPECT_EQ(noclock.joined(), r.joined()) << "delta " << delta;
    }
  }
}

// ---- The progress percentage ----

// Logs the loop's positions and the progress reports made at them.
class ProgressLog : public BasicRecorder<MidiReader> {
 public:
  using BasicRecorder<MidiReader>::BasicRecorder;
  std::vector<int32_t> positions;                     // where each event's delta time began
  std::vector<std::pair<int32_t, int16_t>> reported;  // position and value of each report
  void deltatime(int32_t) override { positions.push_back(pos_ - varlenbytes_); }
  void progress(int16_t percent) override { reported.emplace_back(pos_, percent); }
};

void checkprogress(const Bytes& file, bool toend) {
  ProgressLog log(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), 0);
  ASSERT_EQ(log.run(), 1);
  const int64_t length = static_cast<int64_t>(file.size());
  std::vector<std::pair<int32_t, int16_t>> expected;
  int16_t last = -1;
  for (int32_t pos : log.positions) {
    const int16_t value = static_cast<int16_t>((pos < length ? pos : length) * 100 / length);
    if (value != last) expected.emplace_back(pos, value);
    last = value;
  }
  // The final report after the last track, when the data were read to the end.
  if (toend) expected.emplace_back(static_cast<int32_t>(length), 100);
  EXPECT_EQ(log.reported, expected) << "length " << length;
}

Bytes notes(int count, bool multibyte) {
  Bytes track;
  for (int i = 0; i < count; ++i) {
    const Bytes event = multibyte && i % 3 == 0 ? hex("81 00 90 3c 40") : hex("05 90 3c 40");
    track.insert(track.end(), event.begin(), event.end());
  }
  const Bytes end = hex("00 ff 2f 00");
  track.insert(track.end(), end.begin(), end.end());
  return track;
}

TEST(FastPathProgress, ReportedExactlyWhereThePercentageChanges) {
  for (int count : {1, 7, 24, 25, 26, 99, 100, 101, 333, 1000, 4099}) {
    checkprogress(smf(1, 96, {notes(count, false)}), true);
    checkprogress(smf(1, 96, {notes(count, true), notes(count / 2 + 1, false), notes(3, true)}), true);
    // Bytes after the last track: no final 100.
    checkprogress(cat({smf(1, 96, {notes(count, true)}), hex("00 00 00")}), false);
  }
}

// ---- Windows and reloads ----

// Events of every size, some of them longer than a window, so that events,
// delta times, running status and the registered-parameter look-ahead meet
// the 1024-byte window's end at every offset.
Bytes straddling(uint32_t maxsysex = 1100) {
  std::mt19937 random(7);
  Bytes track;
  auto add = [&track](const Bytes& b) { track.insert(track.end(), b.begin(), b.end()); };
  bool twobytes = false;  // the running status in force takes two data bytes
  for (int i = 0; i < 3000; ++i) {
    const Bytes delta = varlen(random() % 7 == 0 ? static_cast<uint32_t>(random() % 300000) : random() % 100);
    add(delta);
    const unsigned kind = random() % 9;
    switch (kind == 1 && !twobytes ? 0 : kind) {
      case 0:
        add(hex("90 3c 40"));
        twobytes = true;
        break;
      case 1:
        add(hex("3e 00"));  // running status
        break;
      case 2:
        add(hex("b0 65 00  00 b0 64 00  00 b0 06 02"));  // pitch bend range
        break;
      case 3: {
        const uint32_t n = static_cast<uint32_t>(random() % maxsysex);  // around the window size
        add(cat({hex("f0"), varlen(n + 1)}));
        add(Bytes(n, 0x11));
        add(hex("f7"));
        break;
      }
      case 4: {
        const uint32_t n = static_cast<uint32_t>(random() % 40);
        add(cat({hex("ff 01"), varlen(n), Bytes(n, 'a')}));
        break;
      }
      case 5:
        add(hex("c5 11"));
        twobytes = false;
        break;
      case 6:
        add(hex("e2 00 40"));
        break;
      case 7:
        add(hex("ff 51 03 07 a1 20"));
        break;
      default:
        add(hex("80 3c 00"));
        break;
    }
  }
  add(hex("00 ff 2f 00"));
  return smf(0, 96, {track});
}

std::vector<std::string> calls(const std::string& path, uint8_t mode) {
  BasicRecorder<MidiReader> r(path.c_str(), nullptr, mode);
  r.withticks = true;
  r.withprogress = true;
  r.run();
  return r.calls;
}

// The whole file in one window reads as the same bytes given as a block.
TEST(FastPathWindow, WholeFileAndMemoryBlockReadAlike) {
  const Bytes full = straddling(1000);
  const Bytes head(full.begin(), full.begin() + 32000);  // cut inside an event: the end is reported alike
  TempFile small(head);
  BasicRecorder<MidiReader> block(const_cast<uint8_t*>(head.data()), static_cast<int32_t>(head.size()), 0);
  block.withticks = true;
  block.withprogress = true;
  block.run();
  EXPECT_GT(block.calls.size(), 1000u);
  EXPECT_EQ(calls(small.path(), MidiFile::modereadall), block.calls);
}

// With no data too large for the window (which a file hands over in place
// and a block in memory does not), a block gives the calls the file gives.
TEST(FastPathWindow, FileAndMemoryBlockReadAlike) {
  const Bytes file = straddling(1000);
  TempFile midi(file);
  BasicRecorder<MidiReader> block(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), 0);
  block.withticks = true;
  block.withprogress = true;
  EXPECT_EQ(block.run(), 1);
  ASSERT_GT(block.calls.size(), 3000u);
  EXPECT_EQ(block.calls.back(), "finished()");
  EXPECT_EQ(std::count(block.calls.begin(), block.calls.end(), "error(unexpected end of file)"), 0);
  EXPECT_EQ(block.calls, calls(midi.path(), MidiFile::moderead));
}

TEST(FastPathWindow, MemoryBlockBeyondSixtyFourKilobytes) {
  Bytes track;
  for (int i = 0; i < 40000; ++i) {
    const Bytes event = i % 2 ? hex("81 00 90 3c 40") : hex("05 3c 00");
    track.insert(track.end(), event.begin(), event.end());
  }
  const Bytes end = hex("00 ff 2f 00");
  track.insert(track.end(), end.begin(), end.end());
  const Bytes file = smf(0, 96, {track});
  ASSERT_GT(file.size(), 0x10000u);
  TempFile midi(file);
  BasicRecorder<MidiReader> block(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), 0);
  block.withticks = true;
  block.withprogress = true;
  block.run();
  EXPECT_EQ(block.calls, calls(midi.path(), MidiFile::moderead));
}

// A handler that moves the stream behind the reader's back: the next reload
// cannot simply read on and must seek.
class StreamMover : public BasicRecorder<MidiReader> {
 public:
  using BasicRecorder<MidiReader>::BasicRecorder;
  void sysexinfile(FILE* stream, int32_t pos, int32_t length) override {
    BasicRecorder<MidiReader>::sysexinfile(stream, pos, length);
    std::fseek(stream, 3, SEEK_SET);
    std::fgetc(stream);
  }
};

TEST(FastPathWindow, StreamMovedByAHandler) {
  const Bytes file = straddling();
  TempFile midi(file);
  StreamMover moved(midi.c_str(), nullptr, MidiFile::moderead);
  moved.withticks = true;
  moved.withprogress = true;
  moved.run();
  EXPECT_EQ(moved.calls, calls(midi.path(), MidiFile::moderead));
}

// The caller's stream, positioned anywhere: the first load must not trust it.
TEST(FastPathWindow, CallersStreamAtAnyPosition) {
  const Bytes file = straddling();
  TempFile midi(file);
  const std::vector<std::string> expected = calls(midi.path(), MidiFile::moderead);
  for (long start : {0L, 1L, 1024L, 5000L}) {
    FILE* stream = std::fopen(midi.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    BasicRecorder<MidiReader> r(nullptr, stream, MidiFile::moderead);
    r.withticks = true;
    r.withprogress = true;
    std::fseek(stream, start, SEEK_SET);
    r.run();
    EXPECT_EQ(r.calls, expected) << "stream at " << start;
    r.close();
    std::fclose(stream);
  }
}

// Delta times at the very end of the data are read byte by byte and
// reported as before.
TEST(FastPathWindow, DeltaTimeCutShortAtTheEnd) {
  for (const char* tail : {"81", "81 80", "81 80 80", "05", "05 90", "05 90 3c"}) {
    const Bytes file = cat({mthd(0, 1, 96), hex("4d 54 72 6b 00 00 00 40  05 90 3c 40"), hex(tail)});
    Recorder r(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), 0);
    EXPECT_EQ(r.run(), 0) << tail;
    TempFile midi(file);
    Recorder fromfile(midi.c_str());
    fromfile.run();
    EXPECT_EQ(r.calls, fromfile.calls) << tail;
    EXPECT_NE(r.joined().find("error(unexpected end of file)"), std::string::npos) << tail;
  }
}

// ---- The writer ----

// Events written one by one across many window ends, some longer than the
// window, and the patched lengths give the bytes a plain builder gives.
TEST(FastPathWriter, BytesAcrossWindowEnds) {
  const int16_t saved = userunningstatus;
  userunningstatus = 1;
  TempFile out;
  Bytes track;
  auto add = [&track](const Bytes& b) { track.insert(track.end(), b.begin(), b.end()); };
  {
    MidiWriter w(out.c_str());
    w.writeheader(0, 1, 96);
    w.starttrack();
    int16_t status = -1;  // the running status on output
    for (int i = 0; i < 5000; ++i) {
      const uint32_t delta = static_cast<uint32_t>(i % 7 == 0 ? 200 : i % 5);
      w.adddeltatime(delta);
      add(varlen(delta));
      if (i % 11 == 0) {
        const uint16_t n = static_cast<uint16_t>(i % 1300);
        const Bytes text(n, 'x');
        w.writemetatext(1, n, reinterpret_cast<const char*>(text.data()));
        add(cat({hex("ff 01"), varlen(n), text}));
        status = 0xFF;
      } else {
        const uint8_t note = static_cast<uint8_t>(60 + i % 12);
        w.writenoteon(0, note, 100);
        if (status != 0x90) add(hex("90"));
        add({note, 100});
        status = 0x90;
      }
    }
    w.endtrack();
  }
  userunningstatus = saved;
  add(hex("00 ff 2f 00"));
  EXPECT_EQ(out.contents(), smf(0, 96, {track}));
}

// ---- The converter ----

TEST(FastPathConverter, ItemsAsPrintfWritesThem) {
  // Notes of 1 to 70 32nds (one tick each at division 8), in every octave,
  // each followed by a rest of 8 to 40 32nds.
  Bytes track;
  std::string expected = "cantorix:d=4,o=5,b=120";
  using ringtone::Duration;
  using ringtone::durations;
  using ringtone::pitchnames;
  char separator = ':';
  int previousrest = 0;
  for (int length = 1; length <= 70; ++length) {
    const int note = (length * 7) % 128;
    const int rest = 8 + length % 33;  // long enough that the output catches up with the time
    // Each note's delta time is the rest before it (none before the first).
    track = cat({track,
                 varlen(static_cast<uint32_t>(length == 1 ? 0 : previousrest)),
                 hex("90"),
                 {static_cast<uint8_t>(note)},
                 hex("40"),
                 varlen(static_cast<uint32_t>(length)),
                 hex("80"),
                 {static_cast<uint8_t>(note)},
                 hex("40")});
    previousrest = rest;
    const Duration* best = &durations[0];
    for (const Duration& d : durations)
      if (std::abs(length - d.length) < std::abs(length - best->length)) best = &d;
    char item[40];
    std::snprintf(item, sizeof item, "%c%d%s%s", separator, best->number, pitchnames[note % 12],
                  best->dotted ? "." : "");
    expected += item;
    separator = ',';
    if (note / 12 != 5) expected += std::to_string(note / 12);
    // The rest absorbs the rounding: it runs from the written note's end.
    int pause = length + rest - best->length;
    for (int c = 32; pause > 0;) {
      if (c > pause) {
        c /= 2;
        continue;
      }
      std::snprintf(item, sizeof item, 32 / c == 4 ? ",p" : ",%dp", 32 / c);
      expected += item;
      pause -= c;
    }
  }
  track = cat({track, varlen(static_cast<uint32_t>(previousrest)), hex("90 3c 40  01 80 3c 40  00 ff 2f 00")});
  expected += ",32c";
  TempFile midi(smf(0, 8, {track}));
  const RunResult r = runprogram({CANTORIX_BIN, midi.path()});
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.code, 0);
}

}  // namespace

namespace {

// A rest longer than one buffer of rests.
TEST(FastPathConverter, LongRest) {
  TempFile midi(
      smf(0, 8, {cat({hex("00 90 3c 40  01 80 3c 40"), varlen(2000), hex("90 3c 40  01 80 3c 40  00 ff 2f 00")})}));
  std::string expected = "cantorix:d=4,o=5,b=120:32c";
  for (int i = 0; i < 62; ++i) expected += ",1p";
  expected += ",2p,32c";
  const RunResult r = runprogram({CANTORIX_BIN, midi.path()});
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.code, 0);
}

}  // namespace
