// The chunk layer: header search and check, the track walk with its channel
// pre-scan, and the byte readers.
#include "midi/midireader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

// Twelve bytes: note on for key 60 at delta 0, note off after 0x60 = 96 ticks, then End of Track
// at delta 0. Tests below count on this length, as in trackstart(1,12,0) and the progress
// percentages.
const Bytes noteonoff = hex("00 90 3c 40  60 80 3c 40  00 ff 2f 00");  // one note, End of Track

// Reads the bytes through a file with the reader's 1024-byte window.
std::string readfromfile(const Bytes& bytes, int16_t* result = nullptr, uint8_t mode = MidiFile::moderead) {
  // Declared before the reader, so it is destroyed after it and the file outlives the run.
  TempFile f(bytes);
  Recorder r(f.c_str(), nullptr, mode);
  int16_t ok = r.run();
  if (result != nullptr) *result = ok;
  return r.joined();
}

// Takes its own copy of the bytes, since the reader wants a pointer to non-const data that stays
// valid during run.
std::string readfrommemory(Bytes bytes, int16_t* result = nullptr) {
  Recorder r(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  int16_t ok = r.run();
  if (result != nullptr) *result = ok;
  return r.joined();
}

TEST(ReaderHeader, FoundBehindOtherBytes) {
  // The 128 leading bytes belong to no chunk, so the reader has to search for the tag instead of
  // expecting it at offset 0.
  Bytes file = cat({Bytes(128, 0xAA), smf(0, 96, {noteonoff})});
  int16_t ok = 0;
  EXPECT_EQ(readfromfile(file, &ok),
            "header(0,1,96) trackstart(1,12,0) deltatime(0) noteon(0,60,64) deltatime(96) noteoff(0,60,64) "
            "deltatime(0) endoftrack() trackend(1) finished()");
  EXPECT_EQ(ok, 1);
}

// With the 1024-byte window, windows start below 1024 and are searched to
// their end: a tag starting at 2041 is the last one found.
TEST(ReaderHeader, SearchLimitOfTheWindowedRead) {
  // Padding 1023 puts the M of the tag in the last byte of the first window and the rest behind
  // it, so a tag split across two windows must be found too. The files hold no tracks, so a header
  // that is found leads straight to finished.
  struct Case {
    size_t padding;
    uint8_t mode;
    bool found;
  } cases[] = {
      {1023, MidiFile::moderead, true},      {2041, MidiFile::moderead, true},
      {2042, MidiFile::moderead, false},     {20000, MidiFile::modereadall, true},  // the whole file is one window
      {40000, MidiFile::modereadall, false},                                        // too large to be held whole
  };
  for (const Case& c : cases) {
    Bytes file = cat({Bytes(c.padding, 0), smf(1, 96, {})});
    int16_t ok = 0;
    std::string calls = readfromfile(file, &ok, c.mode);
    EXPECT_EQ(ok, c.found ? 1 : 0) << c.padding;
    EXPECT_EQ(calls, c.found ? "header(1,0,96) finished()" : "error(missing midi header MThd)") << c.padding;
  }
}

TEST(ReaderHeader, ChecksAndTheirMessages) {
  struct Case {
    const char* name;
    Bytes file;
    int16_t ok;
    const char* calls;
  } cases[] = {
      {"no header", hex("00 01 02 03 04 05 06 07"), 0, "error(missing midi header MThd)"},
      {"empty file", {}, 0, "error(missing midi header MThd)"},
      {"tag only", hex("4d 54 68 64"), 0, "error(unexpected end of file) error(illegal midi header)"},
      {"short header", hex("4d 54 68 64 00 00 00 05  00 00 00 01 00 60"), 0, "error(illegal midi header)"},
      {"format ffff", hex("4d 54 68 64 00 00 00 06  ff ff 00 00 00 60"), 0, "error(invalid midi version)"},
      {"format 3", hex("4d 54 68 64 00 00 00 06  00 03 00 00 00 60"), 0, "error(invalid midi version)"},
      {"no tracks", mthd(1, 0, 96), 1, "header(1,0,96) finished()"},
      // Track numbers are 16-bit signed handler arguments: a count above 32767
      // is refused before anything is handed on.
      {"32767 tracks", mthd(1, 0x7FFF, 96), 0,
       "header(1,32767,96) error(unexpected end of file) error(missing midi track MTrk)"},
      {"32768 tracks", mthd(1, 0x8000, 96), 0, "error(32768 tracks announced, at most 32767 can be read)"},
      {"65535 tracks", mthd(1, 0xFFFF, 96), 0, "error(65535 tracks announced, at most 32767 can be read)"},
      {"extra header bytes skipped", cat({mthd(0, 1, 96, hex("01 02 03 04")), mtrk(hex("00 ff 2f 00"))}), 1,
       "header(0,1,96) trackstart(1,4,-1) deltatime(0) endoftrack() trackend(1) finished()"},
      {"format 0 with two tracks", smf(0, 96, {hex("00 ff 2f 00"), hex("00 ff 2f 00")}), 1,
       "warning(wrong midi type) header(0,2,96) trackstart(1,4,-1) deltatime(0) endoftrack() trackend(1) "
       "trackstart(2,4,-1) deltatime(0) endoftrack() trackend(2) finished()"},
      // The read position moves past the declared header; with no tracks nothing is missing.
      {"header chunk longer than the file", hex("4d 54 68 64 00 00 00 10  00 00 00 00 00 60"), 1,
       "header(0,0,96) finished()"},
  };
  for (const Case& c : cases) {
    // Starts at -1, which is neither result of a run, so a value that was never written would fail
    // the comparison.
    int16_t ok = -1;
    EXPECT_EQ(readfromfile(c.file, &ok), c.calls) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
  }
}

TEST(ReaderTracks, ChunkErrors) {
  struct Case {
    const char* name;
    Bytes file;
    const char* calls;
    // The offset the reader reports after the failure. A missing chunk gives the place where it
    // should begin: 14 header bytes, or 14 + 8 + 4 = 26 after a first track. Inside a track it is
    // the byte behind the delta time: 14 + 8 + 1 = 23.
    int32_t eventstart;
  } cases[] = {
      {"missing second track", cat({mthd(1, 2, 96), mtrk(hex("00 ff 2f 00"))}),
       "header(1,2,96) trackstart(1,4,-1) deltatime(0) endoftrack() trackend(1) error(unexpected end of file) "
       "error(missing midi track MTrk)",
       26},
      {"another chunk type", cat({mthd(1, 1, 96), hex("4d 54 78 78 00 00 00 00")}),
       "header(1,1,96) error(missing midi track MTrk)", 14},
      {"chunk runs past the end, inside a delta time",
       cat({mthd(0, 1, 96), hex("4d 54 72 6b 00 00 00 10 00 90 3c 40 81")}),
       "header(0,1,96) trackstart(1,16,0) deltatime(0) noteon(0,60,64) error(unexpected end of file) "
       "error(unexpected end of file)",
       23},  // the last event that began
      {"chunk runs past the end, inside an event", cat({mthd(0, 1, 96), hex("4d 54 72 6b 00 00 00 10 00 90 3c")}),
       "header(0,1,96) trackstart(1,16,0) deltatime(0) error(unexpected end of file)", 23},
      {"chunk length near 2^32", cat({mthd(0, 1, 96), hex("4d 54 72 6b ff ff ff f0 00 90 3c 40")}),
       "header(0,1,96) trackstart(1,-16,0) deltatime(0) noteon(0,60,64) error(unexpected end of file) "
       "error(unexpected end of file)",
       23},
  };
  for (const Case& c : cases) {
    TempFile f(c.file);
    Recorder r(f.c_str());
    EXPECT_EQ(r.run(), 0) << c.name;
    EXPECT_EQ(r.joined(), c.calls) << c.name;
    EXPECT_EQ(r.eventstart(), c.eventstart) << c.name;
  }
}

TEST(ReaderTracks, DeltaTimesAtTheLargePauseLimit) {
  // 2^21 ticks are an ordinary delta; 2^24 end the track before any handler.
  Bytes file = smf(
      1, 480, {hex("81 80 80 00 90 3c 40  00 ff 2f 00"), hex("88 80 80 00 90 3c 40  00 ff 2f 00"), hex("00 c0 05")});
  // At division 480 and the starting tempo of 500000 a tick has one whole millisecond, so 2^21
  // ticks stay below the pause limit; at 96 the limit is already reached with 720000 ticks. The
  // large pause costs only its own track: track 3 is still read and run returns 1.
  Recorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  // Adds the tick position to the event calls as @ticks. It restarts with each track: 2097152 in
  // track 1, but 0 in track 3, which also shows that a track may end without an End of Track
  // event.
  r.withticks = true;
  EXPECT_EQ(r.run(), 1);
  EXPECT_EQ(r.joined(),
            "header(1,3,480) trackstart(1,11,0) deltatime(2097152) noteon(0,60,64)@2097152 deltatime(0) "
            "endoftrack()@2097152 trackend(1) trackstart(2,11,0) largepause(16777216) trackend(2) "
            "trackstart(3,3,0) deltatime(0) programchange(0,5)@0 trackend(3) finished()");
}

TEST(ReaderTracks, ChannelPreScan) {
  struct Case {
    const char* name;
    Bytes track;
    // The channel if the scan met just one, -2 for several, -1 for none. In the last two cases a
    // note on channel 1 follows the byte that stops the scan, so it is not counted.
    int16_t channel;
  } cases[] = {
      {"drums only", hex("00 99 24 64  10 89 24 00"), 9},
      {"two channels", hex("00 90 3c 40  00 91 3c 40"), -2},
      {"conductor track", hex("00 ff 51 03 07 a1 20  00 ff 2f 00"), -1},
      {"running status", hex("00 c3 01  00 b3 07 64  00 0a 40  00 e3 00 40"), 3},
      {"system bytes between", hex("00 f8  00 f2 01 02  00 f3 01  00 f0 03 01 02 f7  00 95 3c 40"), 5},
      {"uncounted sysex", hex("00 f0 7e 01 02 f7  00 a4 3c 40"), 4},
      {"note off counts", hex("00 8b 3c 00"), 11},
      {"stops at an undefined status", hex("00 f4  00 91 3c 40"), -1},
      {"stops at a data byte without status", hex("00 3c 40  00 91 3c 40"), -1},
  };
  for (const Case& c : cases) {
    Bytes file = smf(0, 96, {c.track});
    Recorder r(file.data(), static_cast<int32_t>(file.size()), 0);
    // With this option trackstart is still called but gets -1 in each case, even for tracks that
    // use a channel. A handler that sees -1 can therefore not conclude that the track has no
    // channel events.
    r.setoptions(MidiReader::skiptracks);  // the scan alone, no events
    r.run();
    // Entry 0 is the header call, so trackstart is entry 1. The result of run is not looked at,
    // because the test is about what is known when the track begins.
    EXPECT_EQ(r.calls.at(1), "trackstart(1," + std::to_string(c.track.size()) + ",-1)") << "skiptracks: no scan";
    Recorder s(file.data(), static_cast<int32_t>(file.size()), 0);
    s.run();
    EXPECT_EQ(s.calls.at(1), "trackstart(1," + std::to_string(c.track.size()) + "," + std::to_string(c.channel) + ")")
        << c.name;
  }
}

// Only the first window of a track is scanned.
TEST(ReaderTracks, PreScanSeesTheFirstWindowOnly) {
  Bytes track;
  // 300 events of 4 bytes put the channel 3 event at offset 1200 of the track, beyond what a
  // 1024-byte window can hold. A scan of the whole track would give -2 instead of 2.
  for (int i = 0; i < 300; ++i) track = cat({track, hex("00 92 3c 40")});  // 1200 bytes on channel 2
  track = cat({track, hex("00 93 3c 40")});
  TempFile f(smf(0, 96, {track}));
  Recorder r(f.c_str());
  r.run();
  EXPECT_EQ(r.calls.at(1), "trackstart(1,1204,2)");
}

// Raises the inherited stoptrack_ flag from inside trackstart, after recording the call, so a
// track can be refused by its number before any of its events is handed on.
class SkipSecondTrack : public Recorder {
 public:
  using Recorder::Recorder;
  void trackstart(int16_t track, int32_t length, int16_t channel) override {
    Recorder::trackstart(track, length, channel);
    if (track == 2) stoptrack_ = 1;
  }
};

// The flag must be cleared again for the next track, and the reader must still move to the end of
// the refused chunk, or track 3 would be missing from the calls. The refused track keeps its
// trackend call, and the run counts as successful.
TEST(ReaderTracks, StopTrackFromTrackStartSkipsItsEvents) {
  Bytes file = smf(1, 96, {hex("00 90 3c 40"), hex("00 91 3c 40"), hex("00 92 3c 40")});
  SkipSecondTrack r(file.data(), static_cast<int32_t>(file.size()), 0);
  EXPECT_EQ(r.run(), 1);
  EXPECT_EQ(r.joined(),
            "header(1,3,96) trackstart(1,4,0) deltatime(0) noteon(0,60,64) trackend(1) trackstart(2,4,1) trackend(2) "
            "trackstart(3,4,2) deltatime(0) noteon(2,60,64) trackend(3) finished()");
}

// A handler that wants no more ends the run there, successfully: the rest of
// the track and the damaged chunk after it are never read.
class StopAtFirstNote : public Recorder {
 public:
  using Recorder::Recorder;
  void noteon(int16_t channel, int16_t note, int16_t velocity) override {
    Recorder::noteon(channel, note, velocity);
    // This flag alone would end only the current track, as SkipSecondTrack shows, and the walk
    // would go on to the next chunk; stopfile_ ends that too. trackend and finished are still
    // called, so a handler can close there what it opened.
    stoptrack_ = 1;
    stopfile_ = 1;
  }
};

TEST(ReaderTracks, StopFileEndsTheRunWithoutReadingTheRest) {
  // The header announces two tracks, but the second chunk has the tag 58 58 58 58. Reaching it
  // would bring the missing track error and a result of 0.
  const Bytes file = cat({mthd(1, 2, 96), mtrk(hex("00 90 3c 40  10 90 3e 40  00 ff 2f 00")), hex("58 58 58 58")});
  const std::string events = "header(1,2,96) trackstart(1,12,0) deltatime(0) noteon(0,60,64) trackend(1) finished()";
  // The constructor takes a pointer to non-const data. The cast holds only as long as the reader
  // does not write to the buffer, since file is a const object.
  StopAtFirstNote memory(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), 0);
  EXPECT_EQ(memory.run(), 1);
  EXPECT_EQ(memory.joined(), events);
  TempFile f(file);
  StopAtFirstNote disk(f.c_str(), nullptr, MidiFile::moderead);
  EXPECT_EQ(disk.run(), 1);
  EXPECT_EQ(disk.joined(), events);
  // Run again, the flag is cleared and the reader stops at the same place.
  disk.open(f.c_str(), nullptr, MidiFile::moderead);
  EXPECT_EQ(disk.run(), 1);
  // open leaves the recorded calls in place, so those of the second run follow those of the first.
  EXPECT_EQ(disk.joined(), events + " " + events);
}

TEST(ReaderTracks, ProgressAndTrailingBytes) {
  Bytes file = smf(0, 96, {noteonoff});  // 14 + 8 + 12 = 34 bytes
  Recorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  // The percentage is the read position over the file size, rounded down: 22 of 34 bytes is 64
  // when the track begins, then 26, 30 and 34 bytes give 76, 88 and 100 after the events.
  r.withprogress = true;
  r.run();
  EXPECT_EQ(r.joined(),
            "header(0,1,96) trackstart(1,12,0) progress(64) deltatime(0) noteon(0,60,64) progress(76) "
            "deltatime(96) noteoff(0,60,64) progress(88) deltatime(0) endoftrack() trackend(1) progress(100) "
            "finished()");

  // Now the reader stops at byte 34 of 36, and no progress call stands between trackend and
  // finished. The end of a run is therefore told by finished, not by progress(100).
  Bytes trailing = cat({file, hex("00 00")});
  Recorder t(trailing.data(), static_cast<int32_t>(trailing.size()), 0);
  t.withprogress = true;
  EXPECT_EQ(t.run(), 1);
  EXPECT_EQ(t.calls.back(), "finished()");
  EXPECT_EQ(t.calls.at(t.calls.size() - 2), "trackend(1)");
}

// Track chunks after the ones the header announces are not read, but one
// warning at the end says how many there are; other trailing bytes, or a
// run stopped early, give none.
TEST(ReaderTracks, ChunksBeyondTheAnnouncedCountGiveOneWarning) {
  const Bytes one = smf(0, 96, {noteonoff});
  const Bytes chunk = mtrk(noteonoff);
  // Ends in a space, as the warnings below do, so that a warning or an empty string can be put
  // between it and finished().
  const std::string events =
      "header(0,1,96) trackstart(1,12,0) deltatime(0) noteon(0,60,64) deltatime(96) noteoff(0,60,64) deltatime(0) "
      "endoftrack() trackend(1) ";
  struct Case {
    Bytes file;
    std::string warning;
  };
  // In the third case the last chunk declares 65536 bytes and holds two, yet it counts. In the
  // fourth only six bytes are left, fewer than the eight that a tag and a length take.
  const Case cases[] = {
      {cat({one, chunk}), "warning(1 track chunk (MTrk) after the 1 the header announces is not read) "},
      {cat({one, chunk, chunk, chunk}),
       "warning(3 track chunks (MTrk) after the 1 the header announces are not read) "},
      // A chunk whose length runs past the end is counted, and the count ends there.
      {cat({one, chunk, hex("4d 54 72 6b 00 01 00 00  00 90")}),
       "warning(2 track chunks (MTrk) after the 1 the header announces are not read) "},
      {cat({one, hex("4d 54 72 6b 00 00")}), ""},  // no room for a length: not a chunk
      {cat({one, hex("00 00 00 00 00 00 00 00")}), ""},
  };
  for (const Case& c : cases) {
    int16_t a = 0, b = 0;
    EXPECT_EQ(readfrommemory(c.file, &a), events + c.warning + "finished()") << hexdump(c.file);
    EXPECT_EQ(readfromfile(c.file, &b), events + c.warning + "finished()") << hexdump(c.file);
    // A run returns 0 or 1, so a sum of 2 means that both succeeded: surplus chunks are no error.
    EXPECT_EQ(a + b, 2);
  }
  // A handler that wants no more ends the run before the count.
  Bytes two = cat({one, chunk});
  // Run to its end, this file would give the warning of the first case above.
  StopAtFirstNote stopped(two.data(), static_cast<int32_t>(two.size()), 0);
  EXPECT_EQ(stopped.run(), 1);
  EXPECT_EQ(stopped.joined().find("warning"), std::string::npos) << stopped.joined();
}

TEST(ReaderTracks, SameEventsFromFileWindowWholeFileAndMemory) {
  Bytes track;
  // Each round adds 7 bytes, 4900 altogether, and 7 does not divide 1024, so the window ends fall
  // at different places within the events. The second note has no status byte of its own, so the
  // running status must survive a reload of the window.
  for (int i = 0; i < 700; ++i) track = cat({track, hex("00 90 3c 40  05 3c 00")});  // crosses many windows
  Bytes file = smf(0, 96, {cat({track, hex("00 ff 2f 00")})});
  int16_t a = 0, b = 0, c = 0;
  // The windowed run is the reference for the other two. Only agreement is checked here, not which
  // calls are right.
  std::string windowed = readfromfile(file, &a);
  EXPECT_EQ(readfromfile(file, &b, MidiFile::modereadall), windowed);
  EXPECT_EQ(readfrommemory(file, &c), windowed);
  EXPECT_EQ(a + b + c, 3);
}

// Makes inherited reader state public and collects error texts, so that the byte readers can be
// called one at a time, without a run and without any chunk in the data.
class Exposed : public MidiReader {
 public:
  using MidiReader::abort_;
  using MidiReader::MidiReader;
  using MidiReader::varlenbytes_;
  void error(const char* text) override { errors += std::string(text) + ";"; }
  std::string errors;
};

TEST(ReaderBytes, NumbersAndVariableLengthQuantities) {
  struct Case {
    // Each byte adds seven bits, the high part first: 81 48 is 1 * 128 + 72 = 200. In the last row
    // the fourth byte still has its top bit set, yet the number ends there and 05 stays unread.
    const char* bytes;
    uint32_t value;
    uint8_t count;
  } cases[] = {
      {"00", 0, 1},
      {"7f", 127, 1},
      {"81 00", 128, 2},
      {"81 48", 200, 2},
      {"81 80 80 00", 0x200000, 4},
      {"ff ff ff 7f", 0x0FFFFFFF, 4},
      {"ff ff ff ff 05", 0x0FFFFFFF, 4},  // a fourth byte ends the number
  };
  for (const Case& c : cases) {
    Bytes data = hex(c.bytes);
    Exposed r(data.data(), static_cast<int32_t>(data.size()), 0);
    EXPECT_EQ(r.readvarlen(), c.value) << c.bytes;
    EXPECT_EQ(r.varlenbytes_, c.count) << c.bytes;
    EXPECT_EQ(r.pos(), c.count) << c.bytes;
  }
  // The word and the triple take five of the six bytes, so readlong finds only bc. It reports the
  // error, sets abort_ and returns 0 without moving, which is why readbyte can still fetch bc. At
  // the end of the data readbyte returns -1.
  Bytes data = hex("12 34 56 78 9a bc");
  Exposed r(data.data(), static_cast<int32_t>(data.size()), 0);
  EXPECT_EQ(r.readword(), 0x1234);
  EXPECT_EQ(r.readtriple(), 0x56789a);
  EXPECT_EQ(r.readlong(), 0u);  // only two bytes left
  EXPECT_EQ(r.errors, "unexpected end of file;");
  EXPECT_EQ(r.abort_, 1);
  EXPECT_EQ(r.pos(), 5);
  EXPECT_EQ(r.readbyte(), 0xbc);
  EXPECT_EQ(r.readbyte(), -1);
}

TEST(ReaderBytes, SkipAndSeek) {
  Bytes data(10, 0);
  Exposed r(data.data(), 10, 0);
  // skip moves only if the whole distance fits: 10 of 10 bytes are allowed, while one more, or a
  // negative count, returns 0 and leaves the position where it was.
  EXPECT_EQ(r.skip(10), 1);
  EXPECT_EQ(r.pos(), 10);
  EXPECT_EQ(r.skip(1), 0);
  EXPECT_EQ(r.skip(-1), 0);
  EXPECT_EQ(r.pos(), 10);
  r.seek(-4);  // ignored
  EXPECT_EQ(r.pos(), 10);
  r.seek(100);  // not checked against the length
  EXPECT_EQ(r.pos(), 100);
  // From position 100 the target would be 100 + 0x7FFFFFFF, which a signed 32-bit integer cannot
  // hold, so the range check must not depend on that sum.
  EXPECT_EQ(r.skip(0x7FFFFFFF), 0);  // no overflow
}

TEST(ReaderBytes, ItemLargerThanTheWindowIsOnlyAWarning) {
  TempFile f(Bytes(3000, 0));
  Recorder r(f.c_str());
  // The file has 2000 bytes to give, but a 1024-byte window cannot hold them in one piece. The
  // caller gets null and the position stays, so a smaller read can follow; exactly 1024 bytes
  // still fit.
  EXPECT_EQ(r.readbytes(2000), nullptr);
  EXPECT_EQ(r.joined(), "warning(midi event larger than internal bufsize ignored)");
  EXPECT_EQ(r.pos(), 0);
  EXPECT_NE(r.readbytes(1024), nullptr);
}

TEST(ReaderPositioning, SeekTrackFindsEachChunk) {
  Bytes file = cat({Bytes(5, 0), smf(1, 96, {hex("00 ff 2f 00"), hex("00 90 3c 40 00 ff 2f 00")})});
  Recorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  // Tracks are numbered from 1, and the result is the offset of the chunk's tag from the start of
  // the file, leading bytes included: 5 + 14 = 19, then 19 + 8 + 4 = 31. A number without a chunk
  // gives -1.
  EXPECT_EQ(r.seektrack(1), 19);
  EXPECT_EQ(r.seektrack(2), 31);
  EXPECT_EQ(r.eventstart(), 31);
  EXPECT_EQ(r.seektrack(3), -1);
  EXPECT_EQ(r.seektrack(0), -1);
  EXPECT_EQ(r.joined(), "");  // no handler is called
}

TEST(ReaderOpen, ReopenResetsTheStateAndReadsAgain) {
  Bytes file = smf(0, 96, {noteonoff});
  TempFile f(file);
  Recorder r(f.c_str());
  EXPECT_EQ(r.run(), 1);
  // Without this, front() below would show the header call of the first run.
  r.calls.clear();
  EXPECT_EQ(r.open(f.c_str(), nullptr, MidiFile::modereadall), 1);
  EXPECT_EQ(r.pos(), 0);
  EXPECT_EQ(r.run(), 1);
  EXPECT_EQ(r.calls.front(), "header(0,1,96)");
}

TEST(ReaderOpen, WithoutAStreamRunFailsSilently) {
  // A constructor has no result to return, so a failed open shows in getfile() being null and in
  // run returning 0. No error handler is called, and the caller has to check.
  Recorder r("/nonexistent/dir/file.mid");
  EXPECT_EQ(r.getfile(), nullptr);
  EXPECT_EQ(r.run(), 0);
  EXPECT_EQ(r.joined(), "");
}

}  // namespace
