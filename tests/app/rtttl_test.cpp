// The ringtone the built converter writes: the melody track, name and tempo,
// then notes and rests quantised to 32nd notes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

const std::string plain = "cantorix:d=4,o=5,b=120";  // the header without name or tempo events

// A file of one track with the given events; with division 8 one tick is one 32nd note.
Bytes onetrack(const std::string& events, uint16_t division = 8) {
  return smf(0, division, {cat({hex(events), hex("00 ff 2f 00")})});
}

Bytes repeated(const Bytes& part, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct Case {
  const char* name;
  Bytes file;
  std::vector<std::string> args;  // options before the file name
  std::string out;
  int code;
  std::string err = "";
};
// Test names instead of raw bytes in failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string casename(const testing::TestParamInfo<Case>& param) { return param.param.name; }

RunResult convert(const Bytes& file, const std::vector<std::string>& options = {}) {
  TempFile midi(file);
  std::vector<std::string> argv{CANTORIX_BIN};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(midi.path());
  return runprogram(argv);
}

class CantorixRtttl : public testing::TestWithParam<Case> {};

TEST_P(CantorixRtttl, WritesRingtone) {
  const Case& c = GetParam();
  const RunResult r = convert(c.file, c.args);
  EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);  // a readable diff on long outputs
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.code, c.code);
}

// The notes: quantising, rests, chords, octaves.
INSTANTIATE_TEST_SUITE_P(
    Notes, CantorixRtttl,
    testing::Values(
        Case{"WorkedExample",
             onetrack("00 ff 03 09 54 65 73 74 3a 53 6f 6e 67  # Track Name Test:Song\n"
                      "00 ff 51 03 09 27 c0                    # Set Tempo 600000\n"
                      "00 90 3c 40      # tick   0: Note On c\n"
                      "60 80 3c 40      # tick  96: Note Off c\n"
                      "00 90 3e 40      # tick  96: Note On d\n"
                      "30 80 3e 40      # tick 144: Note Off d\n"
                      "30 90 40 40      # tick 192: Note On e\n"
                      "81 40 80 40 40   # tick 384: Note Off e\n"
                      "00 90 48 40      # tick 384: Note On c6\n"
                      "30 80 48 40      # tick 432: Note Off c6\n"
                      "00 90 43 40      # tick 432: Note On g\n"
                      "81 10 80 43 40   # tick 576: Note Off g",
                      96),
             {},
             "Test:d=4,o=5,b=100:4c,8d,8p,2e,8c6,4g.",
             0},
        Case{"LeadingRest",
             onetrack("81 40 90 3c 40   # tick 192 (a half note in): Note On c\n"
                      "60 80 3c 40      # a quarter later: Note Off",
                      96),
             {},
             plain + ":2p,4c",
             0},
        Case{"ChordAscendingKeepsLast",
             onetrack("00 90 3c 40  00 90 40 40  00 90 43 40   # c e g at tick 0\n"
                      "08 80 3c 40  00 80 40 40  00 80 43 40   # all off at tick 8"),
             {},
             plain + ":4g",
             0},
        Case{"ChordDescendingKeepsLast",
             onetrack("00 90 43 40  00 90 40 40  00 90 3c 40   # g e c at tick 0\n"
                      "08 80 43 40  00 80 40 40  00 80 3c 40   # all off at tick 8"),
             {},
             plain + ":4c",
             0},
        Case{"GapOfThirteen",
             onetrack("00 90 3c 40  08 80 3c 40   # c, 0-8\n"
                      "0d 90 3e 40  08 80 3e 40   # d, 21-29"),
             {},
             plain + ":4c,p,8p,32p,4d",
             0},
        Case{"Octaves",
             onetrack("00 90 48 40  08 80 48 40   # 72\n"
                      "00 90 30 40  08 80 30 40   # 48\n"
                      "00 90 3c 40  08 80 3c 40   # 60"),
             {},
             plain + ":4c6,4c4,4c",
             0},
        Case{"PitchNames",
             onetrack("00 90 3c 40  01 80 3c 40  00 90 3d 40  01 80 3d 40   # 60 61\n"
                      "00 90 3e 40  01 80 3e 40  00 90 3f 40  01 80 3f 40   # 62 63\n"
                      "00 90 40 40  01 80 40 40  00 90 41 40  01 80 41 40   # 64 65\n"
                      "00 90 42 40  01 80 42 40  00 90 43 40  01 80 43 40   # 66 67\n"
                      "00 90 44 40  01 80 44 40  00 90 45 40  01 80 45 40   # 68 69\n"
                      "00 90 46 40  01 80 46 40  00 90 47 40  01 80 47 40   # 70 71"),
             {},
             plain + ":32c,32c#,32d,32d#,32e,32f,32f#,32g,32g#,32a,32a#,32b",
             0},
        Case{"DotBeforeOctave", onetrack("00 90 49 40  0c 80 49 40   # c#6 for 12 32nds"), {}, plain + ":4c#.6", 0},
        Case{"UnterminatedNoteDropped",
             onetrack("00 90 3c 40  08 80 3c 40   # c, 0-8\n"
                      "00 90 3e 40                # d, never released"),
             {},
             plain + ":4c",
             0},
        Case{"NoMelodyChannel",
             onetrack("00 91 3c 40  08 81 3c 40   # MIDI channel 2 only"),
             {},
             "",
             0,
             "cantorix: no notes on channel 1; notes on channel 2 (track 1); try -channel 2 or -auto\n"},
        // Two parts alike but for pitch, sounding together: the upper one is offered.
        Case{"SeveralChannelsButNoMelody",
             onetrack("00 91 3c 40  00 92 40 40  08 81 3c 40  00 82 40 40   # channels 2 (c) and 3 (e)"),
             {},
             "",
             0,
             "cantorix: no notes on channel 1; notes on channel 2 (track 1), 3 (track 1); try -channel 3 or -auto\n"},
        Case{"OnlyMelodyChannelOfMixedTrack",
             onetrack("00 91 40 40                # channel 2: e\n"
                      "00 90 3c 40                # channel 1: c\n"
                      "04 81 40 40                # channel 2 off\n"
                      "04 80 3c 40                # channel 1 off"),
             {},
             plain + ":4c",
             0},
        Case{"VelocityZeroEndsNote",
             onetrack("00 90 3c 40  08 3c 00      # Note On velocity 0, running status"),
             {},
             plain + ":4c",
             0},
        Case{"NoteOffOfOtherKeyIgnored",
             onetrack("00 90 3c 40  04 80 3e 40  04 80 3c 40   # d released amid c"),
             {},
             plain + ":4c",
             0},
        // 4 ticks of 96 are less than half a 32nd: no note, its time goes to the next rest.
        Case{"TooShortForAnyDuration",
             onetrack("00 90 3c 40  04 80 3c 40   # c, ticks 0-4\n"
                      "5c 90 3e 40  60 80 3e 40   # d, ticks 96-192",
                      96),
             {},
             plain + ":p,4d",
             0},
        // c lasts 5 but is written as 4: the next rest takes up the difference.
        Case{"RestAbsorbsRounding",
             onetrack("00 90 3c 40  05 80 3c 40   # c, 0-5\n"
                      "00 90 3e 40  08 80 3e 40   # d, 5-13"),
             {},
             plain + ":8c,32p,4d",
             0},
        // c lasts 7 but is written as 8: d, at 7, follows without a rest.
        Case{"NoRestWhenNoteReachesPast",
             onetrack("00 90 3c 40  07 80 3c 40   # c, 0-7\n"
                      "00 90 3e 40  08 80 3e 40   # d, 7-15"),
             {},
             plain + ":4c,4d",
             0},
        // Times are computed without wrapping 32 bits: the note at tick 2^29 - 32
        // (131076 32nds) follows 4096 whole rests and an eighth rest.
        Case{"LargeTickTimes",
             smf(0, 0x7fff,
                 {cat({hex("00 ff 51 03 01 86 a0          # Set Tempo 100000: b=600"),
                       repeated(hex("87 ff ff 7f ff 01 00   # 2^24 - 1 ticks later: empty text"), 32),
                       hex("00 90 3c 40                   # Note On c\n"
                           "81 ff 7f 80 3c 40             # a quarter (32767 ticks) later: Note Off\n"
                           "00 ff 2f 00")})}),
             {},
             "cantorix:d=4,o=5,b=600:1p" +
                 [] {
                   std::string rests;
                   for (int i = 1; i < 4096; ++i) rests += ",1p";
                   return rests;
                 }() +
                 ",8p,4c",
             0}),
    casename);

// Legato lines: each Note On arrives before the previous note's Note Off.
INSTANTIATE_TEST_SUITE_P(
    Overlaps, CantorixRtttl,
    testing::Values(Case{"RisingLine",
                         onetrack("00 90 3c 40   # tick   0: c on\n"
                                  "5a 90 3e 40   # tick  90: d on\n"
                                  "06 80 3c 40   # tick  96: c off\n"
                                  "5a 90 40 40   # tick 186: e on\n"
                                  "06 80 3e 40   # tick 192: d off\n"
                                  "60 80 40 40   # tick 288: e off",
                                  96),
                         {},
                         plain + ":4c,4d,4e",
                         0},
                    Case{"FallingLine",
                         onetrack("00 90 43 40   # tick   0: g on\n"
                                  "5a 90 40 40   # tick  90: e on\n"
                                  "06 80 43 40   # tick  96: g off\n"
                                  "5a 90 3c 40   # tick 186: c on\n"
                                  "06 80 40 40   # tick 192: e off\n"
                                  "60 80 3c 40   # tick 288: c off",
                                  96),
                         {},
                         plain + ":4g,4e,4c",
                         0},
                    // As RestAbsorbsRounding, with c released only after d began.
                    Case{"RoundingRestKept",
                         onetrack("00 90 3c 40   # 0: c on\n"
                                  "05 90 3e 40   # 5: d on\n"
                                  "01 80 3c 40   # 6: c off\n"
                                  "07 80 3e 40   # 13: d off"),
                         {},
                         plain + ":8c,32p,4d",
                         0},
                    // The same key struck again before its release: the first release
                    // belongs to the first note and leaves the second sounding.
                    Case{"SameKeyRestruck",
                         onetrack("00 90 3c 40   # 0: c on\n"
                                  "07 90 3c 40   # 7: c on again\n"
                                  "01 80 3c 40   # 8: first c off\n"
                                  "07 80 3c 40   # 15: second c off\n"
                                  "00 90 3e 40   # 15: d on\n"
                                  "08 80 3e 40   # 23: d off"),
                         {},
                         plain + ":4c,4c,4d",
                         0},
                    Case{"SameKeyThreeTimes",
                         onetrack("00 90 3c 40  04 90 3c 40  04 90 3c 40   # c at 0, 4, 8\n"
                                  "01 80 3c 40  01 80 3c 40                # releases of the first two\n"
                                  "06 80 3c 40                             # 16: the third released"),
                         {},
                         plain + ":8c,8c,4c",
                         0},
                    // The line ends on a note that is still sounding at the end of the track.
                    Case{"LastNoteUnreleased",
                         onetrack("00 90 3c 40  07 90 3e 40  01 80 3c 40   # c, then d from 7"),
                         {},
                         plain + ":4c",
                         0}),
    casename);

// The track chosen, the name and the tempo.
INSTANTIATE_TEST_SUITE_P(
    Header, CantorixRtttl,
    testing::Values(Case{"NameCutToTen",
                         onetrack("00 ff 03 0e 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e   # ABCDEFGHIJKLMN\n"
                                  "00 90 3c 40  08 80 3c 40"),
                         {},
                         "ABCDEFGHIJ:d=4,o=5,b=120:4c",
                         0},
                    Case{"EmptyName", onetrack("00 ff 03 00  00 90 3c 40  08 80 3c 40"), {}, ":d=4,o=5,b=120:4c", 0},
                    Case{"NameEndsAtNul",
                         onetrack("00 ff 03 05 41 62 00 63 64   # Ab NUL cd\n"
                                  "00 90 3c 40  08 80 3c 40"),
                         {},
                         "Ab:d=4,o=5,b=120:4c",
                         0},
                    Case{"LastNameWins",
                         onetrack("00 ff 03 05 46 69 72 73 74   # First\n"
                                  "00 ff 03 04 4c 61 73 74      # Last\n"
                                  "00 90 3c 40  08 80 3c 40"),
                         {},
                         "Last:d=4,o=5,b=120:4c",
                         0},
                    Case{"OtherTextIsNoName",
                         onetrack("00 ff 01 04 54 65 78 74  # Text event\n"
                                  "00 ff 04 04 50 69 61 6e  # Instrument Name\n"
                                  "00 90 3c 40  08 80 3c 40"),
                         {},
                         plain + ":4c",
                         0},
                    Case{"NameAfterFirstNoteTooLate",
                         onetrack("00 90 3c 40  00 ff 03 04 4c 61 74 65   # Late, after the header\n"
                                  "08 80 3c 40"),
                         {},
                         plain + ":4c",
                         0},
                    // Track 1 is read (channels 2 and 3 make it "several") but has no
                    // melody; the melody and a second name come from track 2.
                    Case{"NameInTrackTwoIgnored",
                         smf(1, 8,
                             {hex("00 ff 03 03 4f 6e 65            # One\n"
                                  "00 91 3c 40  00 92 40 40  08 81 3c 40  00 82 40 40\n"
                                  "00 ff 2f 00"),
                              hex("00 ff 03 03 54 77 6f            # Two\n"
                                  "00 90 3c 40  08 80 3c 40  00 ff 2f 00")}),
                         {},
                         "One:d=4,o=5,b=120:4c",
                         0},
                    // A conductor track without channel messages is read for its name and tempo.
                    Case{"ConductorTrackRead",
                         smf(1, 8,
                             {hex("00 ff 03 04 53 6f 6e 67  # Song\n"
                                  "00 ff 51 03 09 27 c0     # Set Tempo 600000\n"
                                  "00 ff 2f 00"),
                              hex("00 90 3c 40  08 80 3c 40  00 ff 2f 00")}),
                         {},
                         "Song:d=4,o=5,b=100:4c",
                         0},
                    // Its tempo map, not its last tempo, gives b=: 100 at the melody's first note,
                    // 150 only from tick 8 on.
                    Case{"ConductorTempoInForceAtFirstNote",
                         smf(1, 8,
                             {hex("00 ff 51 03 09 27 c0     # Set Tempo 600000 (100 bpm)\n"
                                  "08 ff 51 03 06 1a 80     # Set Tempo 400000 (150 bpm) at tick 8\n"
                                  "00 ff 2f 00"),
                              hex("00 90 3c 40  08 80 3c 40  00 ff 2f 00")}),
                         {},
                         "cantorix:d=4,o=5,b=100:4c",
                         0},
                    // A set-up message longer than the first window hides the track's channel;
                    // the track is read all the same and its notes are the melody.
                    Case{"ChannelBehindLongSysex",
                         smf(0, 8,
                             {cat({hex("00 f0"), varlen(1100), Bytes(1099, 0x01), hex("f7"),
                                   hex("00 90 3c 40  08 80 3c 40  00 ff 2f 00")})}),
                         {},
                         plain + ":4c",
                         0},
                    Case{"FirstTrackOfChannelOnly",
                         smf(1, 8,
                             {hex("00 90 3c 40  08 80 3c 40  00 ff 2f 00   # c"),
                              hex("10 90 3e 40  08 80 3e 40  00 ff 2f 00   # d at 16, same channel")}),
                         {},
                         plain + ":4c",
                         0},
                    Case{"DrumsOnChannelTen",
                         smf(1, 8,
                             {hex("00 90 3c 40  08 80 3c 40  00 ff 2f 00   # channel index 0"),
                              hex("00 99 24 40  08 89 24 40  00 ff 2f 00   # channel index 9: bass drum 36")}),
                         {"-channel", "10"},
                         plain + ":4c3",
                         0},
                    Case{"Tempo140",
                         onetrack("00 ff 51 03 06 8a 1b   # 428571\n"
                                  "00 90 3c 40  08 80 3c 40"),
                         {},
                         "cantorix:d=4,o=5,b=140:4c",
                         0},
                    // 789474 us per quarter note is 75.99998 beats per minute: b=76, the nearest.
                    Case{"TempoNearestWholeBeats",
                         onetrack("00 ff 51 03 0c 0b e2   # 789474\n"
                                  "00 90 3c 40  08 80 3c 40"),
                         {},
                         "cantorix:d=4,o=5,b=76:4c",
                         0},
                    // 1 and 1830 us per quarter note are 60000000 and 32786 beats per minute,
                    // more than b= can hold: the fastest it can, not the low 16 bits (-30976, -32750).
                    Case{"TempoBeyondSixteenBits",
                         onetrack("00 ff 51 03 00 00 01   # 1\n"
                                  "00 90 3c 40  08 80 3c 40"),
                         {},
                         "cantorix:d=4,o=5,b=32767:4c",
                         0},
                    Case{"TempoJustBeyondSixteenBits",
                         onetrack("00 ff 51 03 00 07 26   # 1830\n"
                                  "00 90 3c 40  08 80 3c 40"),
                         {},
                         "cantorix:d=4,o=5,b=32767:4c",
                         0},
                    Case{"TempoZeroKeepsTempo",
                         onetrack("00 ff 51 03 09 27 c0   # 600000\n"
                                  "00 ff 51 03 00 00 00   # 0\n"
                                  "00 90 3c 40  08 80 3c 40"),
                         {},
                         "cantorix:d=4,o=5,b=100:4c",
                         0},
                    Case{"TempoAtFirstNoteCounts",
                         onetrack("00 ff 51 03 09 27 c0   # 600000\n"
                                  "00 90 3c 40\n"
                                  "00 ff 51 03 06 8a 1b   # 428571, after the header\n"
                                  "08 80 3c 40"),
                         {},
                         "cantorix:d=4,o=5,b=100:4c",
                         0}),
    casename);

// Without ticks per quarter note there is nothing to measure notes by: the
// file is refused before any text, with the error line at its start.
TEST(CantorixRtttlDivision, RefusedWithErrorLine) {
  struct {
    uint16_t division;
    const char* err;
  } const cases[] = {
      {0x0000, "error: illegal midi division 0\n"},
      {0xe728, "error: SMPTE time division not supported\n"},  // 25 frames of 40 ticks
      {0x8000, "error: SMPTE time division not supported\n"},
      {0xffff, "error: SMPTE time division not supported\n"},
  };
  for (const auto& c : cases) {
    TempFile midi(onetrack("00 90 3c 40  08 80 3c 40", c.division));
    const RunResult r = runprogram({CANTORIX_BIN, midi.path()});
    EXPECT_EQ(r.out, midi.path() + ": midi error at 0x0000\n") << c.division;
    EXPECT_EQ(r.err, c.err) << c.division;
    EXPECT_EQ(r.code, 1) << c.division;
  }
}

// The duration written for every measured length: the nearest in the order
// 1 1. 2 2. 4 4. 8 8. 16 16. 32 32., a tie going to the earlier one.
TEST(CantorixRtttlDurations, NearestInTableOrder) {
  struct Range {
    int from, to;
    const char* item;
  };
  const Range table[] = {
      {1, 1, "32c"},   {2, 2, "16c"},  {3, 3, "16c."},  {4, 5, "8c"},   {6, 6, "8c."},   {7, 10, "4c"},
      {11, 13, "4c."}, {14, 20, "2c"}, {21, 27, "2c."}, {28, 40, "1c"}, {41, 48, "1c."}, {49, 200, "1c."},
  };
  for (const Range& range : table) {
    for (int length = range.from; length <= range.to; length += range.to > 48 ? 50 : 1) {
      const Bytes file =
          smf(0, 8, {cat({hex("00 90 3c 40"), varlen(static_cast<uint32_t>(length)), hex("80 3c 40  00 ff 2f 00")})});
      EXPECT_EQ(convert(file).out, plain + ":" + range.item) << "length " << length;
    }
  }
}

TEST(CantorixRtttlSample, OdeToJoy) {
  const RunResult r = runprogram({CANTORIX_BIN, CANTORIX_SOURCE_DIR "/examples/odetojoy.mid"});
  EXPECT_EQ(r.out,
            "OdeToJoy:d=4,o=5,b=100:4e,4e,4f,4g,4g,4f,4e,4d,4c,4c,4d,4e,4e.,8d,2d,"
            "4e,4e,4f,4g,4g,4f,4e,4d,4c,4c,4d,4e,4d.,8c,2c");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

// A note byte above 127 is no pitch: the reader warns, the converter leaves
// the note out and its time goes into the next rest.
TEST(CantorixRtttlNotes, NoteByteAbove127IsLeftOut) {
  const RunResult r =
      convert(onetrack("00 90 3c 40  08 80 3c 40   # c, 0-8\n"
                       "00 90 90 40  08 80 90 40   # note byte 0x90, 8-16\n"
                       "00 90 3e 40  08 80 3e 40   # d, 16-24"));
  EXPECT_EQ(r.out, plain + ":4c,p,4d");
  EXPECT_EQ(r.err, "warning: invalid note value used\nwarning: invalid note value used\n");
  EXPECT_EQ(r.code, 0);
}

}  // namespace
