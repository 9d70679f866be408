// The merged reader: all tracks delivered as one stream by absolute tick,
// tracks in index order at equal ticks, one deltatime per distinct time,
// running status kept per track, and the clock and progress over the merge.
#include "midi/midimerger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

// Tags every call an event makes with "#track", so that a sequence shows
// which track each event came from (the plain reader's track_ likewise).
template <class Base>
class TrackTagged : public BasicRecorder<Base> {
 public:
  using BasicRecorder<Base>::BasicRecorder;

  int16_t readevent(int32_t end) override {
    const size_t before = this->calls.size();
    const int16_t result = BasicRecorder<Base>::readevent(end);
    for (size_t i = before; i < this->calls.size(); ++i) this->calls[i] += "#" + std::to_string(this->track_);
    return result;
  }
  int16_t tracks() const { return this->ntracks_; }
};

using Merger = TrackTagged<MidiMerger>;
using Plain = TrackTagged<MidiReader>;

// Runs the merger over bytes held in memory.
std::string merge(Bytes bytes, int16_t* result = nullptr, bool withprogress = false) {
  Merger r(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  r.withprogress = withprogress;
  const int16_t ok = r.run();
  if (result != nullptr) *result = ok;
  return r.joined();
}

TEST(MidiMergerOrder, EventsAtEqualTicksGoTrackByTrack) {
  Bytes file = smf(1, 96,
                   {hex("00 90 3c 40      # 0: note on 60\n"
                        "00 ff 01 01 61   # 0: text a\n"
                        "60 80 3c 00      # 96: note off\n"
                        "00 ff 2f 00"),
                    hex("00 91 40 50      # 0: note on 64, channel 1\n"
                        "60 81 40 00      # 96: note off\n"
                        "00 ff 2f 00")});
  int16_t ok = 0;
  EXPECT_EQ(merge(file, &ok),
            "header(1,2,96) trackstart(1,17,-1) trackend(1) trackstart(2,12,-1) trackend(2) "
            "deltatime(0) noteon(0,60,64)#1 metatext(1,1,text,a)#1 noteon(1,64,80)#2 "
            "deltatime(96) noteoff(0,60,0)#1 endoftrack()#1 noteoff(1,64,0)#2 endoftrack()#2 finished()");
  EXPECT_EQ(ok, 1);
}

TEST(MidiMergerOrder, LaterTrackListedFirstComesAfter) {
  Bytes file = smf(1, 96,
                   {hex("81 48 90 3c 40   # 200\n"
                        "64 80 3c 00      # 300\n"),
                    hex("00 91 40 50      # 0\n"
                        "64 81 40 00      # 100\n")});
  EXPECT_EQ(merge(file),
            "header(1,2,96) trackstart(1,9,-1) trackend(1) trackstart(2,8,-1) trackend(2) "
            "deltatime(0) noteon(1,64,80)#2 deltatime(100) noteoff(1,64,0)#2 "
            "deltatime(100) noteon(0,60,64)#1 deltatime(100) noteoff(0,60,0)#1 finished()");
}

// Each track's data bytes decode under its own last status, even when the
// other track's events, and a meta event, come in between.
TEST(MidiMergerOrder, RunningStatusIsKeptPerTrack) {
  Bytes file = smf(1, 96,
                   {hex("00 90 3c 40      # 0: channel 0\n"
                        "10 3e 40         # 16: running status\n"
                        "10 40 40         # 32\n"),
                    hex("08 c1 05         # 8: program change, channel 1\n"
                        "10 06            # 24: running status, one data byte\n"
                        "00 ff 06 01 6d   # 24: marker m\n"
                        "08 07            # 32: running status after the meta event\n")});
  EXPECT_EQ(merge(file),
            "header(1,2,96) trackstart(1,10,-1) trackend(1) trackstart(2,12,-1) trackend(2) "
            "deltatime(0) noteon(0,60,64)#1 deltatime(8) programchange(1,5)#2 deltatime(8) noteon(0,62,64)#1 "
            "deltatime(8) programchange(1,6)#2 metatext(6,1,marker,m)#2 "
            "deltatime(8) noteon(0,64,64)#1 programchange(1,7)#2 finished()");
}

TEST(MidiMergerOrder, EmptyChunksDeliverNothing) {
  Bytes some = smf(1, 96, {hex("00 90 3c 40"), {}, hex("05 91 3c 40")});
  EXPECT_EQ(merge(some),
            "header(1,3,96) trackstart(1,4,-1) trackend(1) trackstart(2,0,-1) trackend(2) "
            "trackstart(3,4,-1) trackend(3) deltatime(0) noteon(0,60,64)#1 deltatime(5) noteon(1,60,64)#3 finished()");
  int16_t ok = 0;
  EXPECT_EQ(merge(smf(1, 96, {{}, {}}), &ok, true),
            "header(1,2,96) trackstart(1,0,-1) trackend(1) trackstart(2,0,-1) trackend(2) progress(100) finished()");
  EXPECT_EQ(ok, 1);
}

// The caller's option bits steer the decoding of the merged events; the scan
// switches them to skiptracks only for its chunk walk.
TEST(MidiMergerOrder, CallerOptionsApplyToTheMergedEvents) {
  Bytes file = smf(1, 96, {hex("00 90 3c 40"), hex("00 91 3c 40")});
  Merger r(file.data(), static_cast<int32_t>(file.size()), 0);
  r.setoptions(MidiReader::rawnotes);
  EXPECT_EQ(r.run(), 1);
  EXPECT_EQ(r.joined(),
            "header(1,2,96) trackstart(1,4,-1) trackend(1) trackstart(2,4,-1) trackend(2) "
            "deltatime(0) rawevent(90,2,3c 40)#1 rawevent(91,2,3c 40)#2 finished()");
  EXPECT_EQ(r.options(), MidiReader::rawnotes);
}

// Format 0: the plain reader's events in its order, with the chunk walk
// before the first event and no deltatime(0) between events of one tick.
TEST(MidiMergerOrder, FormatZeroMatchesThePlainReader) {
  Bytes file = smf(0, 96,
                   {hex("00 ff 03 04 54 75 6e 65   # trackname Tune\n"
                        "00 ff 51 03 07 a1 20      # tempo 500000\n"
                        "00 c0 05                  # program 5\n"
                        "00 90 3c 40               # note on\n"
                        "00 3e 40                  # running status, same tick\n"
                        "60 80 3c 00               # 96: note off\n"
                        "00 3e 00                  # running status\n"
                        "10 f0 05 7e 7f 09 01 f7   # GM system on\n"
                        "00 b0 07 64               # main volume\n"
                        "20 e0 00 40               # pitch bend\n"
                        "00 ff 2f 00")});
  Plain plain(file.data(), static_cast<int32_t>(file.size()), 0);
  plain.withticks = true;
  ASSERT_EQ(plain.run(), 1);
  // Expected: the plain calls without the track boundaries and without the
  // zero delta times that only separate events of one tick.
  std::vector<std::string> expected = {"header(0,1,96)", "trackstart(1,52,-1)", "trackend(1)"};
  bool first = true;
  for (const std::string& c : plain.calls) {
    if (c.rfind("trackstart(", 0) == 0 || c.rfind("trackend(", 0) == 0 || c.rfind("header(", 0) == 0) continue;
    if (c == "deltatime(0)" && !first) continue;
    if (c.rfind("deltatime(", 0) == 0) first = false;
    expected.push_back(c);
  }
  Merger merged(file.data(), static_cast<int32_t>(file.size()), 0);
  merged.withticks = true;
  EXPECT_EQ(merged.run(), 1);
  EXPECT_EQ(merged.calls, expected);
  EXPECT_NE(merged.joined().find("noteon(0,62,64)@0#1 deltatime(96) noteoff(0,60,0)@96#1"), std::string::npos);
}

// Random multi-track files: deltas often 0, channel messages with running
// status (also across meta and system exclusive events), meta events, and
// now and then a track of nothing but End of Track or an empty chunk.
class RandomTrack {
 public:
  explicit RandomTrack(std::mt19937& rng) : rng_(rng) {}

  Bytes make() {
    Bytes t;
    if (pick(8) == 0) return t;  // an empty chunk
    int status = -1;
    for (unsigned n = pick(80); n > 0; --n) {
      append(t, varlen(delta()));
      switch (pick(10)) {
        case 0:
          append(t, text());
          break;
        case 1:
          append(t, tempo());
          break;
        case 2:
          append(t, hex("f0 03 7d 01 f7"));
          break;  // non-commercial id: no reset
        default:
          append(t, channelmessage(status));
          break;
      }
    }
    append(t, varlen(pick(50)));
    append(t, hex("ff 2f 00"));
    return t;
  }

 private:
  unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }
  static void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

  uint32_t delta() {
    const unsigned kind = pick(10);
    if (kind < 4) return 0;
    if (kind < 9) return 1 + pick(100);
    return 100 + pick(5000);  // two-byte delta times
  }
  Bytes text() {
    Bytes b = {0xFF, static_cast<uint8_t>(1 + pick(7)), static_cast<uint8_t>(pick(4))};
    for (uint8_t i = 0; i < b[2]; ++i) b.push_back(static_cast<uint8_t>('a' + pick(26)));
    return b;
  }
  Bytes tempo() {
    const uint32_t value = 100000 + pick(900000);
    return {0xFF,
            0x51,
            0x03,
            static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
  }
  // Controller 101 is left out: its 0/0 sequence would become pitchbendrange.
  Bytes channelmessage(int& status) {
    static const uint8_t kinds[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
    static const uint8_t controllers[] = {3, 7, 10, 64, 91};
    const int next = kinds[pick(7)] | static_cast<int>(pick(2) * 9);
    Bytes b;
    if (next != status || pick(3) == 0) b.push_back(static_cast<uint8_t>(next));
    status = next;
    const int kind = next & 0xF0;
    b.push_back(static_cast<uint8_t>(kind == 0xB0 ? controllers[pick(5)] : pick(128)));
    if (kind != 0xC0 && kind != 0xD0) b.push_back(static_cast<uint8_t>(pick(128)));
    return b;
  }

  std::mt19937& rng_;
};

Bytes randomfile(std::mt19937& rng, uint16_t ntracks) {
  Bytes file = mthd(1, ntracks, static_cast<uint16_t>(96 + rng() % 400));
  RandomTrack track(rng);
  for (uint16_t i = 0; i < ntracks; ++i) {
    const Bytes chunk = mtrk(track.make());
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  return file;
}

unsigned long tickof(const std::string& call) {
  const size_t at = call.rfind('@');
  return std::stoul(call.substr(at + 1, call.rfind('#') - at - 1));
}

// The merged order built independently: every track read by the plain
// reader, stable-sorted by tick (tracks and file order stay as read), with a
// deltatime before each new time.
std::vector<std::string> sortedevents(Bytes file) {
  Plain plain(file.data(), static_cast<int32_t>(file.size()), 0);
  plain.withticks = true;
  EXPECT_EQ(plain.run(), 1);
  std::vector<std::string> events;
  for (const std::string& c : plain.calls)
    if (c.find('#') != std::string::npos) events.push_back(c);
  std::stable_sort(events.begin(), events.end(),
                   [](const std::string& a, const std::string& b) { return tickof(a) < tickof(b); });
  std::vector<std::string> out;
  unsigned long last = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const unsigned long tick = tickof(events[i]);
    if (i == 0 || tick != last) out.push_back("deltatime(" + std::to_string(tick - last) + ")");
    last = tick;
    out.push_back(events[i]);
  }
  return out;
}

std::vector<std::string> mergedevents(Merger& r) {
  EXPECT_EQ(r.run(), 1);
  std::vector<std::string> out;
  for (const std::string& c : r.calls)
    if (c.find('#') != std::string::npos || c.rfind("deltatime(", 0) == 0) out.push_back(c);
  return out;
}

TEST(MidiMergerOrder, RandomFilesGiveTheSortedEventsOfAllTracks) {
  std::mt19937 rng(20240611);
  size_t total = 0;
  for (int n = 0; n < 40; ++n) {
    Bytes file = randomfile(rng, static_cast<uint16_t>(2 + rng() % 6));
    const std::vector<std::string> expected = sortedevents(file);
    Merger memory(file.data(), static_cast<int32_t>(file.size()), 0);
    memory.withticks = true;
    EXPECT_EQ(mergedevents(memory), expected) << "file " << n;
    // The same through a stream and the 1024-byte window, which the merge
    // moves between the chunks for every event.
    TempFile f(file);
    FILE* stream = std::fopen(f.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    {
      Merger windowed(nullptr, stream, MidiFile::moderead);
      windowed.withticks = true;
      EXPECT_EQ(mergedevents(windowed), expected) << "file " << n;
    }
    std::fclose(stream);  // the caller's stream stays open after the reader
    total += expected.size();
  }
  EXPECT_GT(total, 1000u);  // the files are not trivially empty
}

// Records the clock at every note event, whichever track it comes from.
class ClockProbe : public Merger {
 public:
  using Merger::Merger;
  std::vector<std::string> clocks;

  void noteon(int16_t channel, int16_t note, int16_t velocity) override {
    Merger::noteon(channel, note, velocity);
    record();
  }
  void noteoff(int16_t channel, int16_t note, int16_t velocity) override {
    Merger::noteoff(channel, note, velocity);
    record();
  }

 private:
  void record() {
    clocks.push_back(std::to_string(ticktime_) + ":" + std::to_string(clock_) + "." + std::to_string(clockfraction_));
  }
};

// Division 96: 500000 us per beat is 5 ms + 20000/96000 per tick, 250000 is
// 2 ms + 58000/96000. The tempo change of track 1 at tick 480 is taken under
// the old tempo up to 480 and governs track 2's events after it.
TEST(MidiMergerClock, TempoInOneTrackGovernsAllLaterEvents) {
  Bytes file = smf(1, 96,
                   {hex("83 60 ff 51 03 03 d0 90   # 480: tempo 250000\n"
                        "00 ff 2f 00"),
                    hex("00 90 3c 40      # 0\n"
                        "81 70 80 3c 00   # 240\n"
                        "81 70 90 3e 40   # 480\n"
                        "81 70 80 3e 00   # 720\n"
                        "81 70 90 40 40   # 960\n"
                        "01 80 40 00      # 961\n")});
  ClockProbe r(file.data(), static_cast<int32_t>(file.size()), 0);
  EXPECT_EQ(r.run(), 1);
  EXPECT_EQ(r.clocks, (std::vector<std::string>{"0:0.0", "240:1250.0", "480:2500.0", "720:3125.0", "960:3750.0",
                                                "961:3752.58000"}));
  EXPECT_NE(r.joined().find("tempo(250000)#1 endoftrack()#1 noteon(0,62,64)#2"), std::string::npos);
}

TEST(MidiMergerProgress, FollowsTheLongestChunk) {
  struct Case {
    const char* name;
    Bytes file;
    const char* expected;
  } cases[] = {
      {"the second chunk is longest",
       smf(1, 96,
           {hex("00 90 3c 40  10 80 3c 00"), hex("00 91 3c 40  # 20 bytes: events at offsets 1, 5, 9, 13 and 17\n"
                                                 "04 81 3c 00  04 91 3e 40  04 81 3e 00  04 ff 2f 00")}),
       "deltatime(0) noteon(0,60,64)#1 progress(5) noteon(1,60,64)#2 deltatime(4) progress(25) noteoff(1,60,0)#2 "
       "deltatime(4) progress(45) noteon(1,62,64)#2 deltatime(4) progress(65) noteoff(1,62,0)#2 "
       "deltatime(4) noteoff(0,60,0)#1 progress(85) endoftrack()#2 progress(100) finished()"},
      {"of equally long chunks the first counts",
       smf(1, 96, {hex("00 90 3c 40  08 80 3c 00  # offsets 1 and 5 of 8\n"), hex("04 91 3c 40  08 81 3c 00")}),
       "deltatime(0) progress(12) noteon(0,60,64)#1 deltatime(4) noteon(1,60,64)#2 "
       "deltatime(4) progress(62) noteoff(0,60,0)#1 deltatime(4) noteoff(1,60,0)#2 progress(100) finished()"},
      // As with the plain reader, the event behind such a delta time is
      // still decoded; the share shown stays at 100.
      {"a delta time running past the chunk's end",
       cat({mthd(0, 1, 96), hex("4d 54 72 6b 00 00 00 01  81  # 1 byte of data\n"
                                "00 90 3c 40               # behind the chunk\n")}),
       "deltatime(128) progress(100) noteon(0,60,64)#1 progress(100) finished()"},
  };
  for (const Case& c : cases) {
    const std::string calls = merge(c.file, nullptr, true);
    EXPECT_EQ(calls.substr(calls.find("deltatime")), c.expected) << c.name;
  }
}

// An oversized first delta time is reported during the scan, and the track's
// first event stays in the merge at that time; the other tracks go on,
// whichever place the track has in the file. (Division 32767 keeps the clock
// below a millisecond per tick, so the clock finds no pause of its own.)
TEST(MidiMergerPause, OversizedFirstDeltaKeepsTheTrackInTheMerge) {
  const Bytes pause =
      hex("88 80 80 00 90 3c 40  # 2^24: note on\n"
          "00 ff 2f 00");
  const Bytes other = hex("00 91 3c 40  0a 81 3c 00  00 ff 2f 00");
  int16_t ok = 0;
  EXPECT_EQ(merge(smf(1, 32767, {pause, other}), &ok),
            "header(1,2,32767) trackstart(1,11,-1) trackend(1) largepause(16777216) trackstart(2,12,-1) trackend(2) "
            "deltatime(0) noteon(1,60,64)#2 deltatime(10) noteoff(1,60,0)#2 endoftrack()#2 "
            "deltatime(16777206) noteon(0,60,64)#1 endoftrack()#1 finished()");
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(merge(smf(1, 32767, {other, pause}), &ok),
            "header(1,2,32767) trackstart(1,12,-1) trackend(1) trackstart(2,11,-1) trackend(2) largepause(16777216) "
            "deltatime(0) noteon(1,60,64)#1 deltatime(10) noteoff(1,60,0)#1 endoftrack()#1 "
            "deltatime(16777206) noteon(0,60,64)#2 endoftrack()#2 finished()");
  EXPECT_EQ(ok, 1);
}

// A later oversized delta is reported when it is read, and its event keeps
// its time in the merge.
TEST(MidiMergerPause, OversizedLaterDeltaKeepsItsEvent) {
  Bytes file = smf(1, 32767, {hex("00 90 3c 40  88 80 80 00 80 3c 00  # 2^24\n"), hex("00 91 3c 40  0a 81 3c 00")});
  const std::string calls = merge(file);
  EXPECT_EQ(calls.substr(calls.find("deltatime")),
            "deltatime(0) noteon(0,60,64)#1 largepause(16777216) noteon(1,60,64)#2 deltatime(10) "
            "noteoff(1,60,0)#2 deltatime(16777206) noteoff(0,60,0)#1 finished()");
}

// Division 96 and 5 ms per tick: 720000 ticks are an hour. The clock finds
// the pause on the merged time line; every track delivers one event at that
// time, then the merged reading ends.
TEST(MidiMergerPause, PauseFoundByTheClockEndsTheMerge) {
  Bytes file = smf(1, 96,
                   {hex("00 90 3c 40  ab f9 00 80 3c 00  # 720000: note off\n"
                        "00 ff 2f 00"),
                    hex("00 91 3c 40  ab f9 00 81 3c 00  00 ff 2f 00")});
  int16_t ok = 0;
  const std::string calls = merge(file, &ok);
  EXPECT_EQ(calls.substr(calls.find("deltatime")),
            "deltatime(0) noteon(0,60,64)#1 noteon(1,60,64)#2 deltatime(720000) largepause(720000) "
            "noteoff(0,60,0)#1 noteoff(1,60,0)#2 finished()");
  EXPECT_EQ(ok, 1);
}

// A handler that sets one of the reader's flags at a given note.
class StopAtNote : public Merger {
 public:
  using Merger::Merger;
  int16_t note = -1;
  bool setabort = false;  // abort_ instead of stoptrack_
  void noteon(int16_t channel, int16_t n, int16_t velocity) override {
    Merger::noteon(channel, n, velocity);
    if (n != note) return;
    if (setabort)
      abort_ = 1;
    else
      stoptrack_ = 1;
  }
};

TEST(MidiMergerStop, HandlerFlagsEndTheMergedReading) {
  Bytes file = smf(1, 96,
                   {hex("00 90 3c 40  00 90 3d 40  0a 80 3c 00"), hex("00 91 3c 40  00 91 3d 40  0a 81 3c 00"),
                    hex("00 92 3c 40  00 92 3d 40  0a 82 3c 00")});
  // stoptrack_ at track 1's first event: the later tracks at this tick
  // deliver one event each, and the reading ends normally.
  StopAtNote stopper(file.data(), static_cast<int32_t>(file.size()), 0);
  stopper.note = 60;
  EXPECT_EQ(stopper.run(), 1);
  std::string calls = stopper.joined();
  EXPECT_EQ(calls.substr(calls.find("deltatime")),
            "deltatime(0) noteon(0,60,64)#1 noteon(1,60,64)#2 noteon(2,60,64)#3 finished()");
  // abort_ at track 1's second event: nothing more is delivered, and the
  // reading fails without finished.
  StopAtNote aborter(file.data(), static_cast<int32_t>(file.size()), 0);
  aborter.note = 61;
  aborter.setabort = true;
  EXPECT_EQ(aborter.run(), 0);
  calls = aborter.joined();
  EXPECT_EQ(calls.substr(calls.find("deltatime")), "deltatime(0) noteon(0,60,64)#1 noteon(0,61,64)#1");
}

TEST(MidiMergerFailure, ReadingErrorsFailTheRun) {
  const std::string walk = "header(1,2,96) trackstart(1,4,-1) trackend(1) ";
  struct Case {
    const char* name;
    Bytes file;
    std::string expected;
  } cases[] = {
      {"another chunk where a track is expected",
       cat({mthd(1, 2, 96), mtrk(hex("00 90 3c 40")), hex("58 54 72 6b 00 00 00 00  # XTrk\n")}),
       walk + "error(missing midi track MTrk)"},
      {"the data end inside a first delta time",
       cat({mthd(1, 2, 96), mtrk(hex("00 90 3c 40")), hex("4d 54 72 6b 00 00 00 04  81")}),
       walk + "trackstart(2,4,-1) trackend(2) error(unexpected end of file) error(unexpected end of file)"},
      {"the data end inside a later delta time",
       cat({mthd(1, 2, 96), mtrk(hex("00 90 3c 40")), hex("4d 54 72 6b 00 00 00 08  00 91 3c 40 81")}),
       walk + "trackstart(2,8,-1) trackend(2) deltatime(0) noteon(0,60,64)#1 noteon(1,60,64)#2 "
              "error(unexpected end of file) error(unexpected end of file)"},
      {"the data end inside an event",
       cat({mthd(1, 2, 96), mtrk(hex("00 90 3c 40")), hex("4d 54 72 6b 00 00 00 08  00 91 3c")}),
       walk + "trackstart(2,8,-1) trackend(2) deltatime(0) noteon(0,60,64)#1 error(unexpected end of file)#2"},
      // The chunk's end lies beyond 2^31: the track is read until the data
      // end, not cut short after its first event by a wrapped end position.
      {"a chunk length beyond any data",
       cat({mthd(1, 2, 96), mtrk(hex("00 90 3c 40")), hex("4d 54 72 6b ff ff ff f0  00 91 3c 40 05 81 3c 00")}),
       walk + "trackstart(2,-16,-1) trackend(2) deltatime(0) noteon(0,60,64)#1 noteon(1,60,64)#2 "
              "deltatime(5) noteoff(1,60,0)#2 error(unexpected end of file) error(unexpected end of file)"},
      {"an event that cannot be decoded", smf(1, 96, {hex("00 90 3c 40"), hex("00 f1")}),
       walk + "trackstart(2,2,-1) trackend(2) deltatime(0) noteon(0,60,64)#1 error(unexpected command byte F1)#2"},
  };
  for (const Case& c : cases) {
    int16_t ok = 1;
    EXPECT_EQ(merge(c.file, &ok), c.expected) << c.name;
    EXPECT_EQ(ok, 0) << c.name;
  }
}

// Without tables there is nothing to merge: run fails and calls no handler.
TEST(MidiMergerFailure, NoTablesNoHandlerCalls) {
  struct Case {
    const char* name;
    Bytes file;
    int16_t opened;
    std::string openlog;
  } cases[] = {
      {"no tracks", smf(1, 96, {}), 1, "header(1,0,96)"},
      {"more tracks than can be read", mthd(1, 0x8000, 96), 0,
       "error(32768 tracks announced, at most 32767 can be read)"},
      {"no header", hex("00 01 02 03 04 05 06 07"), 0, "error(missing midi header MThd)"},
  };
  for (const Case& c : cases) {
    TempFile f(c.file);
    Merger r;
    EXPECT_EQ(r.open(f.c_str(), nullptr, MidiFile::moderead), c.opened) << c.name;
    EXPECT_EQ(r.joined(), c.openlog) << c.name;
    EXPECT_EQ(r.tracks(), 0) << c.name;
    r.calls.clear();
    EXPECT_EQ(r.run(), 0) << c.name;
    EXPECT_EQ(r.joined(), "") << c.name;
  }
  Merger missing("/nonexistent/cantorix.mid", nullptr, MidiFile::moderead);
  EXPECT_EQ(missing.run(), 0);
  EXPECT_EQ(missing.joined(), "");
}

TEST(MidiMergerLifecycle, RunTwiceReadsTheSameAgain) {
  Bytes file = smf(1, 96, {hex("00 ff 51 03 03 d0 90  10 90 3c 40"), hex("08 91 3c 40")});
  Merger r(file.data(), static_cast<int32_t>(file.size()), 0);
  EXPECT_EQ(r.run(), 1);
  const std::vector<std::string> first = r.calls;
  r.calls.clear();
  EXPECT_EQ(r.run(), 1);
  EXPECT_EQ(r.calls, first);
}

// Re-opening frees the old tables and makes new ones for the new file.
TEST(MidiMergerLifecycle, ReopenBuildsTablesForTheNewFile) {
  TempFile three(smf(1, 96, {hex("00 90 3c 40"), hex("01 91 3c 40"), hex("02 92 3c 40")}));
  TempFile one(smf(0, 96, {hex("03 93 3c 40")}));
  TempFile broken(hex("00 00 00 00"));
  Merger r;
  EXPECT_EQ(r.open(three.c_str(), nullptr, MidiFile::moderead), 1);
  EXPECT_EQ(r.open(three.c_str(), nullptr, MidiFile::moderead), 1);
  EXPECT_EQ(r.tracks(), 3);
  EXPECT_EQ(r.open(broken.c_str(), nullptr, MidiFile::moderead), 0);
  EXPECT_EQ(r.open(one.c_str(), nullptr, MidiFile::moderead), 1);
  r.calls.clear();
  EXPECT_EQ(r.run(), 1);
  EXPECT_EQ(r.joined(), "header(0,1,96) trackstart(1,4,-1) trackend(1) deltatime(3) noteon(3,60,64)#1 finished()");
}

TEST(MidiMergerLifecycle, FreedTablesMeanNothingToRun) {
  Bytes file = smf(1, 96, {hex("00 90 3c 40")});
  Merger r(file.data(), static_cast<int32_t>(file.size()), 0);
  r.freetables();
  EXPECT_EQ(r.tracks(), 0);
  EXPECT_EQ(r.run(), 0);
  EXPECT_EQ(r.readnext(), 0);
  EXPECT_EQ(r.joined(), "");
}

// The tables fit the track count read at open; a caller's block whose header
// changed since then is refused instead of indexing past them.
TEST(MidiMergerLifecycle, HeaderChangedSinceOpenIsRefused) {
  Bytes file = smf(1, 96, {hex("00 90 3c 40"), hex("00 91 3c 40")});
  Merger r(file.data(), static_cast<int32_t>(file.size()), 0);
  file[11] = 3;  // track count 2 -> 3
  EXPECT_EQ(r.run(), 0);
  EXPECT_EQ(r.joined(), "header(1,3,96)");
}

}  // namespace
