// The merged reader through a file: each track reads through a window of its
// own, swapped in as the reader's window when the merge moves to the track,
// and the tracks wait in a queue ordered by (time, track). Through a file,
// the whole file in one window and a block in memory, every call must come
// with the same tick, clock, position, event start, running status and
// percentage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "midi/midimerger.h"
#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

// Every call of an event tagged with the reader's state after it.
class StateTagged : public BasicRecorder<MidiMerger> {
 public:
  using BasicRecorder<MidiMerger>::BasicRecorder;

  int16_t readevent(int32_t end) override {
    const size_t before = calls.size();
    const int16_t result = BasicRecorder<MidiMerger>::readevent(end);
    const std::string state = " #" + std::to_string(track_) + "@" + std::to_string(ticktime_) + " clock " +
                              std::to_string(clock_) + "." + std::to_string(clockfraction_) + " at " +
                              std::to_string(eventstart_) + "-" + std::to_string(pos_) + " status " +
                              std::to_string(runningstatus_) + " percent " + std::to_string(percent_);
    for (size_t i = before; i < calls.size(); ++i) calls[i] += state;
    return result;
  }
};

// Two runs: the second reads the same again, windows and queue included.
std::vector<std::string> record(StateTagged& r) {
  r.withprogress = true;
  r.run();
  r.run();
  return r.calls;
}

std::vector<std::string> readblock(const Bytes& file) {
  StateTagged r(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), 0);
  return record(r);
}

std::vector<std::string> readfile(const TempFile& file, uint8_t mode) {
  StateTagged r(file.c_str(), nullptr, mode);
  return record(r);
}

// What goes into the generated tracks.
struct Mix {
  int tracks;
  int events;        // per busy track
  int emptyevery;    // every n-th chunk is empty (0: none)
  int longest;       // longest meta or system exclusive data, below the 1024-byte window
  uint32_t spacing;  // delta times 0 to spacing - 1: small ones make ties between tracks
};

// One track of random events: notes with and without running status, program
// changes under running status, texts and system exclusive messages of up to
// mix.longest bytes, which end windows in the middle of an event.
Bytes randomtrack(std::mt19937& rng, const Mix& mix, int channel) {
  Bytes data;
  auto add = [&data](const Bytes& b) { data.insert(data.end(), b.begin(), b.end()); };
  int status = -1;
  for (int e = 0; e < mix.events; ++e) {
    add(varlen(rng() % mix.spacing));
    const uint32_t kind = rng() % 10;
    const uint8_t note = static_cast<uint8_t>(40 + rng() % 40);
    if (kind < 5) {
      const int wanted = 0x90 | channel;
      if (status != wanted || rng() % 2) add({static_cast<uint8_t>(wanted)});
      add({note, static_cast<uint8_t>(rng() % 2 ? 0x40 : 0)});
      status = wanted;
    } else if (kind < 7) {
      const int wanted = 0xC0 | channel;
      if (status != wanted) add({static_cast<uint8_t>(wanted)});
      add({note});
      status = wanted;
    } else if (kind < 9) {
      const uint32_t n = static_cast<uint32_t>(rng() % mix.longest);
      add(cat({hex("ff 01"), varlen(n), Bytes(n, 'a')}));
    } else {
      const uint32_t n = static_cast<uint32_t>(rng() % mix.longest);
      add(cat({hex("f0"), varlen(n + 1), Bytes(n, 0x11), hex("f7")}));
    }
  }
  add(hex("00 ff 2f 00"));
  return data;
}

Bytes randomfile(uint32_t seed, const Mix& mix) {
  std::mt19937 rng(seed);
  Bytes file = mthd(1, static_cast<uint16_t>(mix.tracks), 96);
  for (int t = 0; t < mix.tracks; ++t) {
    const bool empty = mix.emptyevery > 0 && t % mix.emptyevery == 1;
    const Bytes chunk = mtrk(empty ? Bytes{} : randomtrack(rng, mix, t % 16));
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  return file;
}

// Changes that cut the last track short, after the chunk walk of the scan:
// the file ends in the middle of its data, or its chunk's length stops two
// bytes early, inside the End of Track.
enum class Cut { none, filetail, chunkinside };

Bytes cut(Bytes file, Cut how) {
  size_t last = 14;  // the last chunk's length field
  for (size_t at = 14; at + 8 <= file.size();) {
    last = at + 4;
    at +=
        8 + (uint32_t{file[at + 4]} << 24 | uint32_t{file[at + 5]} << 16 | uint32_t{file[at + 6]} << 8 | file[at + 7]);
  }
  const size_t data = last + 4;
  if (how == Cut::filetail) file.resize(data + (file.size() - data) / 2);
  if (how == Cut::chunkinside) {
    const Bytes shorter = be32(static_cast<uint32_t>(file.size() - data - 2));
    std::copy(shorter.begin(), shorter.end(), file.begin() + static_cast<std::ptrdiff_t>(last));
  }
  return file;
}

struct WindowCase {
  const char* name;
  Mix mix;
  Cut how;
};

const WindowCase windowcases[] = {
    // Tracks of many windows each, with events at shared ticks.
    {"interleaved", {12, 700, 0, 700, 3}, Cut::none},
    {"sparse ticks", {5, 900, 0, 300, 200}, Cut::none},
    // Empty chunks between busy ones, and tracks of a few events.
    {"empty tracks", {40, 30, 3, 60, 4}, Cut::none},
    {"many small tracks", {600, 4, 0, 20, 3}, Cut::none},
    // Events of up to 1000 bytes: most cross the end of a track's window.
    {"long events", {6, 120, 0, 1000, 2}, Cut::none},
    {"file cut short", {8, 400, 5, 500, 3}, Cut::filetail},
    {"chunk cut inside an event", {4, 300, 0, 200, 3}, Cut::chunkinside},
};

TEST(MidiMergerWindows, FileWholeFileAndMemoryGiveTheSameCalls) {
  uint32_t seed = 7;
  for (const WindowCase& c : windowcases) {
    const Bytes file = cut(randomfile(++seed, c.mix), c.how);
    const std::vector<std::string> block = readblock(file);
    TempFile midi(file);
    EXPECT_EQ(readfile(midi, MidiFile::moderead), block) << c.name;
    EXPECT_EQ(readfile(midi, MidiFile::modereadall), block) << c.name;
    // Not trivially short, and ending as the data says.
    EXPECT_GT(block.size(), 200u) << c.name;
    // A cut file ends in an error of the event it cuts, after which the
    // second run reads as far again.
    const std::string last = c.how == Cut::filetail ? "error(" : "finished()";
    if (c.how != Cut::chunkinside) {
      EXPECT_EQ(block.back().compare(0, last.size(), last), 0) << c.name << ": " << block.back();
    }
  }
}

// A handler that moves the stream: no track's window may read on from where
// it believes the stream to be.
class StreamMover : public StateTagged {
 public:
  using StateTagged::StateTagged;
  void deltatime(int32_t delta) override {
    StateTagged::deltatime(delta);
    std::fseek(getfile(), 5, SEEK_SET);
    std::fgetc(getfile());
  }
};

TEST(MidiMergerWindows, StreamMovedByAHandler) {
  const Bytes file = randomfile(3, {10, 400, 4, 300, 3});
  TempFile midi(file);
  StreamMover moved(midi.c_str(), nullptr, MidiFile::moderead);
  const std::vector<std::string> calls = record(moved);
  EXPECT_EQ(calls, readblock(file));
  EXPECT_EQ(calls.back(), "finished()");
}

// Nine tracks whose first events come in reverse track order, then a tick
// that all share, then three ticks shared by every third track: at every
// tick the tracks come in index order, whatever order the queue holds them in.
TEST(MidiMergerQueue, TracksAtOneTickComeInIndexOrder) {
  Bytes file = mthd(1, 9, 96);
  for (int t = 1; t <= 9; ++t) {
    const uint8_t channel = static_cast<uint8_t>(t - 1);
    const uint8_t note = static_cast<uint8_t>(60 + t);
    const uint32_t first = 10u * static_cast<uint32_t>(9 - t);        // track 9 at 0, track 1 at 80
    const uint32_t third = 10u + 10u * static_cast<uint32_t>(t % 3);  // 106, 116 or 126
    const Bytes chunk = mtrk(cat({varlen(first),
                                  {static_cast<uint8_t>(0x90 | channel), note, 0x40},  // on
                                  varlen(96 - first),
                                  {static_cast<uint8_t>(0x80 | channel), note, 0},  // off at 96
                                  varlen(third),
                                  {static_cast<uint8_t>(0x90 | channel), note, 0x40}}));
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  std::string notes;
  for (const std::string& call : readblock(file)) {
    if (call.rfind("deltatime(", 0) == 0) notes += call + " ";
    if (call.rfind("note", 0) == 0) notes += call.substr(0, call.find(" clock")) + " ";
    if (call == "finished()") break;  // the first run
  }
  EXPECT_EQ(notes,
            "deltatime(0) noteon(8,69,64) #9@0 deltatime(10) noteon(7,68,64) #8@10 "
            "deltatime(10) noteon(6,67,64) #7@20 deltatime(10) noteon(5,66,64) #6@30 "
            "deltatime(10) noteon(4,65,64) #5@40 deltatime(10) noteon(3,64,64) #4@50 "
            "deltatime(10) noteon(2,63,64) #3@60 deltatime(10) noteon(1,62,64) #2@70 "
            "deltatime(10) noteon(0,61,64) #1@80 "
            "deltatime(16) noteoff(0,61,0) #1@96 noteoff(1,62,0) #2@96 noteoff(2,63,0) #3@96 "
            "noteoff(3,64,0) #4@96 noteoff(4,65,0) #5@96 noteoff(5,66,0) #6@96 noteoff(6,67,0) #7@96 "
            "noteoff(7,68,0) #8@96 noteoff(8,69,0) #9@96 "
            "deltatime(10) noteon(2,63,64) #3@106 noteon(5,66,64) #6@106 noteon(8,69,64) #9@106 "
            "deltatime(10) noteon(0,61,64) #1@116 noteon(3,64,64) #4@116 noteon(6,67,64) #7@116 "
            "deltatime(10) noteon(1,62,64) #2@126 noteon(4,65,64) #5@126 noteon(7,68,64) #8@126 ");
}

}  // namespace

// Two tracks with the same 300 notes, 2^24 - 1 ticks apart, after a tempo of
// 1 microsecond per beat (so that no such step is an unrealistic pause):
// their times wrap past 2^32 ticks at the 257th note, track 1 first, and the
// merge goes on as before, track 2 still served at the tick where track 1
// wrapped.
TEST(MidiMergerQueue, TimesWrapPastTwoToTheThirtySecond) {
  Bytes one = hex("00 ff 51 03 00 00 01");
  Bytes two;
  for (int k = 1; k <= 300; ++k) {
    const Bytes note = cat({varlen(0xFFFFFF), {0x90, static_cast<uint8_t>(k % 100), 0x40}});
    one.insert(one.end(), note.begin(), note.end());
    two.insert(two.end(), note.begin(), note.end());
  }
  const Bytes file = smf(1, 96, {one, two});
  std::string expected = "deltatime(0) tempo(1) #1 ";
  for (int k = 1; k <= 300; ++k) {
    const std::string n = std::to_string(k % 100);
    expected += "deltatime(16777215) noteon(0," + n + ",64) #1 noteon(0," + n + ",64) #2 ";
  }
  TempFile midi(file);
  for (const std::vector<std::string>& calls : {readblock(file), readfile(midi, MidiFile::moderead)}) {
    std::string got;
    for (const std::string& call : calls) {
      if (call.rfind("deltatime(", 0) == 0) got += call + " ";
      if (call.rfind("note", 0) == 0 || call.rfind("tempo", 0) == 0) got += call.substr(0, call.find('@')) + " ";
      if (call == "finished()") break;
    }
    EXPECT_EQ(got, expected);
  }
}
