// cantorix-mididump through the built program: one line per event in words, the
// tick and millisecond columns in file order and merged, and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

// Small MIDI files are dumped by the built program, and its text is compared with the expected
// lines, mostly as a whole, so that column widths and line order count too. Most tests go through
// one helper that writes the file, picks plain or merged reading and makes the messages
// independent of the temporary path. The others run the program themselves and build the expected
// messages from the real path. Plain and merged dumps of the same input are compared where their
// clocks, track lines or failures differ.
std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }

// The file's name in the messages is shown as %IN%.
RunResult mididump(const Bytes& file, bool merged = false) {
  // The temporary file has to live until the program has run; the result returned holds the
  // captured text and no longer needs it.
  TempFile midi(file);
  std::vector<std::string> argv{tool("cantorix-mididump")};
  if (merged) argv.push_back("-merged");
  argv.push_back(midi.path());
  RunResult r = runprogram(argv);
  // The path differs from run to run, so it is replaced to let the tests use fixed strings. The
  // search starts anew after each replacement and ends because %IN% does not contain the path.
  // Only standard error is rewritten.
  for (size_t at; (at = r.err.find(midi.path())) != std::string::npos;) r.err.replace(at, midi.path().size(), "%IN%");
  return r;
}

// The columns are 5, 10 and 10 characters wide, right-aligned, with two blanks before the words;
// the literal event lines in the tests depend on these widths.
const std::string columns = "track      tick        ms  event\n";
const std::string attickzero = "    1         0         0  ";

// A row stands for one line of the dump, not always for one event: the three control changes 65,
// 64 and 06 together give the single pitch bend range line.
struct Row {
  const char* bytes;  // delta time 0 and the event
  const char* words;
};

// One event of every kind the reader tells apart, each at tick 0.
const std::vector<Row> everyevent{
    {"00 ff 00 02 00 07", "sequence number 7"},
    {"00 ff 01 03 61 22 62   # text with a quote", "text \"a\\\"b\""},
    {"00 ff 03 04 53 6f 6e 67", "trackname \"Song\""},
    {"00 ff 0a 01 07         # text type 10, a control byte", "text 0A \"\\x07\""},
    {"00 ff 20 01 09", "channel prefix 9 (channel 10)"},
    {"00 ff 21 01 01", "midi port 1"},
    {"00 ff 54 05 61 02 03 04 05   # rate 3, hour 1", "smpte offset: rate 3, 1 h 2 min 3 s, frame 4, subframe 5"},
    {"00 ff 58 04 06 03 18 08", "time signature 6/8, 24 clocks per click, 8 32nds per quarter note"},
    {"00 ff 59 02 fe 01", "key signature 2 flats, minor"},
    {"00 ff 59 02 08 00      # 8 sharps: no key", "meta event 59, 2 bytes: 08 00"},
    {"00 ff 51 03 07 a1 20", "tempo 500000 us per quarter note (120 bpm)"},
    {"00 ff 7f 03 00 01 02", "meta event 7F, 3 bytes: 00 01 02"},
    {"00 c9 10               # a drum kit on channel 10", "program change: channel 10, program 16 (Dr2)"},
    {"00 c0 49", "program change: channel 1, program 73 (Flute)"},
    {"00 b0 07 64", "control change: channel 1, controller 7 (main volume), value 100"},
    {"00 b0 03 05", "control change: channel 1, controller 3, value 5"},
    {"00 b0 65 00  00 b0 64 00  00 b0 06 02", "pitch bend range: channel 1, 2 semitones"},
    {"00 90 3c 40", "note on: channel 1, note 60 (c4), velocity 64"},
    {"00 99 24 64",
     "note on: channel 10, note 36 (Bass Drum 1)"
     ", velocity 100"},
    {"00 80 3c 20", "note off: channel 1, note 60 (c4), velocity 32"},
    {"00 90 3c 00            # note on, velocity 0", "note off: channel 1, note 60 (c4), velocity 0"},
    {"00 e0 00 40", "pitch bend: channel 1, value 8192 (centre 8192)"},
    {"00 a0 3e 32", "key pressure: channel 1, note 62 (d4), pressure 50"},
    {"00 d0 28", "channel pressure: channel 1, pressure 40"},
    {"00 f2 64 00", "song position 100 midi beats"},
    {"00 f3 03", "song select 3"},
    {"00 f6", "tune request"},
    {"00 f8", "timing clock"},
    {"00 fa", "start"},
    {"00 fb", "continue"},
    {"00 fc", "stop"},
    {"00 fe", "active sensing"},
    {"00 f0 05 7e 7f 09 01 f7", "GM system on"},
    {"00 f0 0a 41 10 42 12 40 00 7f 00 41 f7", "GS reset"},
    {"00 f0 0a 41 10 42 12 40 00 7f 7f 42 f7", "GS reset (7F)"},
    {"00 f0 08 43 10 4c 00 00 7e 00 f7", "XG system on"},
    {"00 f0 04 43 01 02 f7", "sysex, 4 bytes: 43 01 02 f7"},
    {"00 ff 2f 00", "end of track"},
};

TEST(ToolMididump, EveryEventInWords) {
  Bytes track;
  std::string events;
  // The rows are joined into one track, so each needs its own status byte and a delta time of 0;
  // otherwise the fixed prefix for tick 0 would not fit. The tempo row does no harm, as no time
  // passes after it. End of track has to stay the last row.
  for (const Row& row : everyevent) {
    track = cat({track, hex(row.bytes)});
    events += attickzero + row.words + "\n";
  }
  const RunResult r = mididump(smf(0, 96, {track}));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // The size announced is that of the events alone, without the chunk's own 8 header bytes. The
  // rows use channels 1 and 10, hence "several channels".
  EXPECT_EQ(r.out, "header: format 0, 1 track, division 96\n" + columns +
                       "track 1 start: " + std::to_string(track.size()) +
                       " bytes, several channels in the first window\n" + events + "track 1 end\nend of file\n");
}

// Division 96: a tick lasts 5.2 ms at tempo 500000 and half of it after the
// tempo doubles at tick 96. Track 2's notes lie after that change.
Bytes tempochange() {
  // The first 96 ticks are one quarter note at 500000 us, 500 ms; the next 96 last 250 ms, which
  // makes 750. Track 2's delta time 81 40 is 1 * 128 + 64 = 192 ticks, the tick at which track 1
  // ends.
  return smf(1, 96,
             {hex("00 90 3c 40            # 0\n"
                  "60 80 3c 00            # 96: 500 ms\n"
                  "00 ff 51 03 03 d0 90   # 96: tempo 250000\n"
                  "60 ff 2f 00            # 192: 750 ms"),
              hex("81 40 91 3e 40         # 192, channel 2\n"
                  "00 ff 2f 00")});
}

// In file order every track has its own clock, started at 0 under the tempo
// that the track before left.
TEST(ToolMididump, TicksAndMillisecondsPerTrack) {
  // Track 2 starts at 0 ms but under the 250000 us that track 1 set, so its 192 ticks are two
  // quarter notes of 250 ms: 500 ms, where the merged dump has 750.
  const RunResult r = mididump(tempochange());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "header: format 1, 2 tracks, division 96\n" + columns +
                       "track 1 start: 19 bytes, channel 1 in the first window\n"
                       "    1         0         0  note on: channel 1, note 60 (c4), velocity 64\n"
                       "    1        96       500  note off: channel 1, note 60 (c4), velocity 0\n"
                       "    1        96       500  tempo 250000 us per quarter note (240 bpm)\n"
                       "    1       192       750  end of track\n"
                       "track 1 end\n"
                       "track 2 start: 9 bytes, channel 2 in the first window\n"
                       "    2       192       500  note on: channel 2, note 62 (d4), velocity 64\n"
                       "    2       192       500  end of track\n"
                       "track 2 end\n"
                       "end of file\n");
}

// Merged, the tracks share one time line and one clock.
TEST(ToolMididump, MergedTracksShareOneClock) {
  // Both start lines come before the first event, without the channel remark, and there are no
  // "track end" lines. At tick 192 the events of track 1 come before those of track 2, and the end
  // of track 1 does not stop the dump.
  const RunResult r = mididump(tempochange(), true);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "header: format 1, 2 tracks, division 96\n" + columns +
                       "track 1 start: 19 bytes\n"
                       "track 2 start: 9 bytes\n"
                       "    1         0         0  note on: channel 1, note 60 (c4), velocity 64\n"
                       "    1        96       500  note off: channel 1, note 60 (c4), velocity 0\n"
                       "    1        96       500  tempo 250000 us per quarter note (240 bpm)\n"
                       "    1       192       750  end of track\n"
                       "    2       192       750  note on: channel 2, note 62 (d4), velocity 64\n"
                       "    2       192       750  end of track\n"
                       "end of file\n");
}

// Header warnings show once, also when the merged reader reads the header twice.
TEST(ToolMididump, HeaderWarningOnceInBothModes) {
  // Format 0 with two tracks is what brings the warning. Both tracks are complete, so the run
  // still succeeds.
  const Bytes file = cat({mthd(0, 2, 96), mtrk(hex("00 ff 2f 00")), mtrk(hex("00 ff 2f 00"))});
  for (bool merged : {false, true}) {
    const RunResult r = mididump(file, merged);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "cantorix-mididump: %IN%: warning: wrong midi type\n") << (merged ? "merged" : "plain");
  }
}

// Without tracks the plain reader has a header to show; the merged reader
// has nothing to merge.
TEST(ToolMididump, FileWithoutTracks) {
  const RunResult plain = mididump(smf(1, 96, {}));
  EXPECT_EQ(plain.code, 0);
  EXPECT_EQ(plain.out, "header: format 1, 0 tracks, division 96\n" + columns + "end of file\n");
  // The same bytes that give a header and exit code 0 above are a failure when merged, and not
  // even the header line is printed.
  TempFile midi(smf(1, 96, {}));
  const RunResult merged = runprogram({tool("cantorix-mididump"), "-merged", midi.path()});
  EXPECT_EQ(merged.code, 1);
  EXPECT_EQ(merged.out, "");
  EXPECT_EQ(merged.err, "cantorix-mididump: " + midi.path() + ": has no tracks\n");
}

// Data too large for the reader's window stays in the file; the dump says where.
TEST(ToolMididump, LargeDataIsShownByItsPlace) {
  // The file header takes 14 bytes, the chunk header 8 and the event's start 4, so the data begin
  // at 26, 0x1a. The count 8f 50 is 15 * 128 + 80 = 2000 and includes the closing F7, hence 1999
  // filler bytes. They end at 0x7ea; 5 more bytes lead to the text at 0x7ef.
  const Bytes sysex =
      cat({hex("00 f0 8f 50   # sysex of 2000 bytes; the data start at 0x1a"), Bytes(1999, 0x11), hex("f7")});
  const Bytes text = cat({hex("00 ff 01 8b 5c   # text of 1500 bytes, the data at 0x7ef"), Bytes(1500, 'a')});
  const RunResult r = mididump(smf(0, 96, {cat({sysex, text, hex("00 ff 2f 00")})}));
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(attickzero + "sysex, 2000 bytes in the file at 0x1a\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(attickzero + "meta event 01, 1500 bytes in the file at 0x7ef\n"), std::string::npos) << r.out;
}

// The delta time 88 80 80 00 is 8 * 128^3 = 16777216 ticks. Such a pause is a warning and not an
// error: the exit code stays 0.
TEST(ToolMididump, UnrealisticPauseEndsTheTrack) {
  const RunResult r = mididump(smf(0, 96,
                                   {hex("00 90 3c 40           # 0\n"
                                        "88 80 80 00 80 3c 00  # after 2^24 ticks: not read\n"
                                        "00 ff 2f 00")}));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "cantorix-mididump: %IN%: warning: Unrealistic large pause found\n");
  // The pause is shown at tick 0, where the track stood before it, and "track 1 end" follows at
  // once, as the End of Track event behind the pause is not read either.
  EXPECT_NE(r.out.find("    1         0         0  unrealistic pause of 16777216 ticks\ntrack 1 end\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("note off"), std::string::npos) << r.out;
}

// What was read before the damage is dumped; then the reasons and the place.
TEST(ToolMididump, DamagedFileDumpsUpToTheDamage) {
  // The chunk really holds its 8 bytes, so the undefined status is the only damage. The data start
  // at 0x16; the note on takes 4 bytes and the next delta time one, which puts F1 at 0x1b.
  TempFile midi(cat({mthd(0, 1, 96), hex("4d 54 72 6b 00 00 00 08   # MTrk of 8 bytes\n"
                                         "00 90 3c 40               # note on\n"
                                         "00 f1 00 00               # 0x1b: an undefined status")}));
  const RunResult r = runprogram({tool("cantorix-mididump"), midi.path()});
  EXPECT_EQ(r.code, 1);
  // The output stops after the last good event: neither "track 1 end" nor "end of file" may
  // appear, as the track was not finished.
  EXPECT_EQ(r.out, "header: format 0, 1 track, division 96\n" + columns +
                       "track 1 start: 8 bytes, channel 1 in the first window\n" + attickzero +
                       "note on: channel 1, note 60 (c4), velocity 64\n");
  EXPECT_EQ(r.err, "cantorix-mididump: " + midi.path() +
                       ": unexpected command byte F1\ncantorix-mididump: " + midi.path() + ": midi error at 0x001b\n");
}

}  // namespace
