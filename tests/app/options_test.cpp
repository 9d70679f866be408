// The converter's options for real songs, through the built program: the
// part (-track, -auto), chords (-top), pitch (-transpose, -fit), the section
// (-trim, -start, -length, -notes) and the header (-bpm, -name), alone, in
// their long forms, combined, and with bad values.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/songs.h"

namespace {

// Division 8: one tick is one 32nd note, so a quarter is 8 ticks.
constexpr uint32_t q = 8;
constexpr uint16_t division = 8;

// Track 1 on channel 1: c d e f in quarters after a half rest; track 2 on
// channel 1 too: g a in halves; track 3 on channel 3: c6 in a whole note.
Bytes threetracks() {
  return smf(1, division,
             {SongTrack().name("First").line(0, 2 * q, {{60, q}, {62, q}, {64, q}, {65, q}}, 0).bytes(),
              SongTrack().name("Second").line(0, 0, {{67, 2 * q}, {69, 2 * q}}, 0).bytes(),
              SongTrack().line(2, 0, {{72, 4 * q}}, 0).bytes()});
}

// One channel: a held c5 (quarter notes 0-31 ticks) with e5 struck over it at
// tick 8 for a quarter, and a chord g4-b4-d5 at tick 32 struck from the top down.
Bytes layered() {
  SongTrack t;
  t.note(0, 72, 0, 32).note(0, 76, 8, 8);
  t.note(0, 74, 32, 8).note(0, 71, 32, 8).note(0, 67, 32, 8);
  return smf(0, division, {t.bytes()});
}

const std::string emptysection =
    "cantorix: no notes in the section that -start, -length and -notes give; nothing written\n";

struct OptionCase {
  const char* name;
  Bytes (*file)();
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int code;
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class CantorixOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(CantorixOptions, ConvertsAsAsked) {
  const OptionCase& c = GetParam();
  TempFile midi(c.file());
  std::vector<std::string> argv{CANTORIX_BIN};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  argv.push_back(midi.path());
  const RunResult r = runprogram(argv);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.code, c.code);
}

const std::string first = "First:d=4,o=5,b=120:";

INSTANTIATE_TEST_SUITE_P(
    Part, CantorixOptions,
    testing::Values(OptionCase{"DefaultTakesFirstTrack", threetracks, {}, first + "2p,4c,4d,4e,4f", "", 0},
                    OptionCase{"TrackTakesItsFirstChannel", threetracks, {"-track", "2"}, first + "2g,2a", "", 0},
                    OptionCase{"TrackLongForm", threetracks, {"--track=3"}, first + "1c6", "", 0},
                    OptionCase{"TrackAndChannel", threetracks, {"--track", "3", "-channel", "3"}, first + "1c6", "", 0},
                    OptionCase{
                        "TrackWithoutThatChannel",
                        threetracks,
                        {"-track", "3", "-channel", "1"},
                        "",
                        "cantorix: no notes on channel 1 in track 3; notes on channel 1 (track 1 \"First\", track 2 "
                        "\"Second\"), 3 (track 3); try -track 1 -channel 1 or -auto\n",
                        0},
                    // Both channel 1 parts are single lines in the middle range; the first has more notes.
                    OptionCase{"AutoChoosesTheLongerLine",
                               threetracks,
                               {"-auto"},
                               first + "2p,4c,4d,4e,4f",
                               "cantorix: melody: track 1 \"First\", channel 1\n",
                               0}),
    [](const testing::TestParamInfo<OptionCase>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(Chords, CantorixOptions,
                         testing::Values(
                             // The last note struck wins: e cuts the held c, which is not heard again;
                             // the chord leaves its lowest note, g, struck last.
                             OptionCase{
                                 "LastNoteByDefault", layered, {}, "cantorix:d=4,o=5,b=120:4c6,4e6,2p,4g", "", 0},
                             // The highest note sounds: c again once e is released, then the chord's d.
                             OptionCase{"TopNote", layered, {"-top"}, "cantorix:d=4,o=5,b=120:4c6,4e6,2c6,4d6", "", 0}),
                         [](const testing::TestParamInfo<OptionCase>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Pitch, CantorixOptions,
    testing::Values(
        OptionCase{"TransposeUp", threetracks, {"-transpose", "2"}, first + "2p,4d,4e,4f#,4g", "", 0},
        OptionCase{"TransposeDownAnOctave", threetracks, {"--transpose=-12"}, first + "2p,4c4,4d4,4e4,4f4", "", 0},
        // Notes pushed below MIDI note 0 come back an octave up.
        OptionCase{
            "TransposeKeepsMidiRange", threetracks, {"-transpose", "-64"}, first + "2p,4g#0,4a#0,4c0,4c#0", "", 0}),
    [](const testing::TestParamInfo<OptionCase>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Section, CantorixOptions,
    testing::Values(OptionCase{"Trim", threetracks, {"-trim"}, first + "4c,4d,4e,4f", "", 0},
                    // At 120 bpm a quarter lasts 0.5 s: 1.5 s is where d starts.
                    OptionCase{"Start", threetracks, {"-start", "1.5"}, first + "4d,4e,4f", "", 0},
                    // From 0.5 s, the rest of the half rest remains before c.
                    OptionCase{"StartInRest", threetracks, {"-start", "0.5"}, first + "p,4c,4d,4e,4f", "", 0},
                    OptionCase{"Length", threetracks, {"-length", "0:01.5"}, first + "2p,4c", "", 0},
                    OptionCase{"Notes", threetracks, {"-notes", "2"}, first + "2p,4c,4d", "", 0},
                    OptionCase{"Combined", threetracks, {"-trim", "-start", "1", "--notes=2"}, first + "4c,4d", "", 0},
                    // A section without notes is written like a file without notes: not at all.
                    OptionCase{"LengthZero", threetracks, {"-length", "0"}, "", emptysection, 0},
                    OptionCase{"StartPastTheEnd", threetracks, {"-start", "3"}, "", emptysection, 0},
                    OptionCase{"LengthWithinTheFirstRest", threetracks, {"-length", "0.9"}, "", emptysection, 0}),
    [](const testing::TestParamInfo<OptionCase>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Header, CantorixOptions,
    testing::Values(
        OptionCase{"Bpm", threetracks, {"-bpm", "90"}, "First:d=4,o=5,b=90:2p,4c,4d,4e,4f", "", 0},
        // The name is cut at a ':' and at 10 characters.
        OptionCase{"Name", threetracks, {"-name", "Tune:x"}, "Tune:d=4,o=5,b=120:2p,4c,4d,4e,4f", "", 0},
        OptionCase{
            "LongName", threetracks, {"--name=A very long name"}, "A very lon:d=4,o=5,b=120:2p,4c,4d,4e,4f", "", 0}),
    [](const testing::TestParamInfo<OptionCase>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    BadValues, CantorixOptions,
    testing::Values(
        OptionCase{
            "NotesZero", threetracks, {"-notes", "0"}, "", "option -notes requires a number 1-1000000, not \"0\"\n", 1},
        OptionCase{"TrackWord",
                   threetracks,
                   {"-track", "two"},
                   "",
                   "option -track requires track number 1-32767, not \"two\"\n",
                   1},
        // A file has at most 32767 tracks the reader reads; 40000 would wrap to a negative number.
        OptionCase{"TrackBeyondTheLargestCount",
                   threetracks,
                   {"-track", "40000"},
                   "",
                   "option -track requires track number 1-32767, not \"40000\"\n",
                   1},
        // After minutes the seconds are two digits: 1:599 is no 659 s.
        OptionCase{"StartSecondsOfThreeDigits",
                   threetracks,
                   {"-start", "1:599"},
                   "",
                   "option -start requires a time in seconds or m:ss, not \"1:599\"\n",
                   1},
        OptionCase{"StartSecondsPast59",
                   threetracks,
                   {"-start", "1:75"},
                   "",
                   "option -start requires a time in seconds or m:ss, not \"1:75\"\n",
                   1},
        OptionCase{"TransposeTooFar",
                   threetracks,
                   {"-transpose", "200"},
                   "",
                   "option -transpose requires a number of semitones -127 to 127, not \"200\"\n",
                   1},
        OptionCase{"BpmZero", threetracks, {"--bpm=0"}, "", "option -bpm requires a number 1-32767, not \"0\"\n", 1},
        OptionCase{"FlagWithValue", threetracks, {"--auto=yes"}, "", "option -auto takes no value\n", 1}),
    [](const testing::TestParamInfo<OptionCase>& p) { return std::string(p.param.name); });

// Nothing to write leaves an existing output as it was, and makes none.
TEST(CantorixOptionsNothingWritten, OldOutputIsKept) {
  TempFile midi(threetracks());
  TempDir dir;
  const std::string old = dir.file("old.txt"), none = dir.file("none.txt");
  writefile(old, {'o', 'l', 'd'});
  for (const std::vector<std::string>& options : {std::vector<std::string>{"-length", "0"}, {"-channel", "2"}}) {
    for (const std::string& out : {old, none}) {
      std::vector<std::string> argv{CANTORIX_BIN};
      argv.insert(argv.end(), options.begin(), options.end());
      argv.push_back(midi.path());
      argv.push_back(out);
      const RunResult r = runprogram(argv);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_NE(r.err, "");
    }
  }
  EXPECT_EQ(readfile(old), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.txt"});
}

// A file cut in its last track: the default conversion of track 1's tune
// never reads that far, but -auto reads the whole file for its choice, and
// fails as the conversion of the cut track does, with the same error line
// behind the ringtone of its choice.
TEST(CantorixAutoOnDamage, FailsAsTheDamagedTrackDoes) {
  const Bytes whole = threetracks();
  TempFile cut(slice(whole, 0, whole.size() - 3));
  const RunResult plain = runprogram({CANTORIX_BIN, cut.path()});
  EXPECT_EQ(plain.code, 0) << "the default conversion does not see the cut";
  const RunResult damaged = runprogram({CANTORIX_BIN, "-channel", "3", cut.path()});
  ASSERT_EQ(damaged.code, 1);
  const std::string errorline = damaged.out.substr(damaged.out.find(cut.path() + ": midi error at "));
  const RunResult r = runprogram({CANTORIX_BIN, "-auto", cut.path()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, plain.out + errorline);
  EXPECT_EQ(r.err, "cantorix: melody: track 1 \"First\", channel 1\nerror: unexpected end of file\n");
}

// At division 960 a note of 10 ticks is far shorter than a 32nd note (120
// ticks), which the ringtone counts in: no note is left, nothing is written.
TEST(CantorixOptionsNothingWritten, NotesShorterThanA32nd) {
  TempFile midi(smf(0, 960, {SongTrack().line(0, 0, {{60, 10}, {62, 10}}, 0).bytes()}));
  const RunResult r = runprogram({CANTORIX_BIN, midi.path()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "cantorix: no note is as long as a 32nd note; nothing written\n");
}

}  // namespace
