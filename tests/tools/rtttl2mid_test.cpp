// cantorix-rtttl2mid through the built program: the MIDI file it writes, the forms
// of RTTTL it reads, and the messages for bad RTTTL with their positions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }

// Takes the characters alone, adding no newline or terminator, so the positions and file sizes
// that the tests expect count just what is written in the string.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Converts the ringtone; the MIDI file's bytes, empty on failure.
Bytes rtttl2mid(const std::string& ringtone, const std::vector<std::string>& options = {},
                RunResult* result = nullptr) {
  // Both files are locals, so the MIDI bytes have to be read out before the return ends their
  // lifetime.
  TempFile in(text(ringtone), ".txt");
  TempFile out;
  std::vector<std::string> argv{tool("cantorix-rtttl2mid")};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(in.path());
  argv.push_back(out.path());
  const RunResult r = runprogram(argv);
  // Copied on failure too: the empty return value only says that the run failed, the exit code and
  // the message are in the result.
  if (result != nullptr) *result = r;
  return r.code == 0 ? out.contents() : Bytes();
}

TEST(ToolRtttl2mid, WritesNameTempoProgramAndNotes) {
  RunResult r;
  const Bytes midi = rtttl2mid("Tune:d=8,o=5,b=140:c,4e.6,p,8g#4,2p", {"-program", "73"}, &r);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // The notes use running status: 90 is written once, and a note-on with velocity 0 ends each
  // note. A note number is 12 times the octave plus the step, so e6 is 72 + 4 = 76 (4c) and g#4 is
  // 48 + 8 = 56 (38). Times above 127 ticks take two bytes: 81 10 is 128 + 16 = 144, the dotted
  // quarter 96 + 48. The closing rest needs an event to carry its 192 ticks (81 40), hence the
  // last note with velocity 1 and no length.
  EXPECT_EQ(midi, hex("4d 54 68 64 00 00 00 06  00 00 00 01 00 60   # MThd: format 0, 1 track, 96\n"
                      "4d 54 72 6b 00 00 00 31                     # MTrk, 49 bytes\n"
                      "00 ff 03 04 54 75 6e 65                     # track name Tune\n"
                      "00 ff 51 03 06 8a 1b                        # tempo 428571: b=140\n"
                      "00 c0 49                                    # program 73\n"
                      "00 90 3c 64  30 3c 00                       # c: an eighth, 48 ticks\n"
                      "00 4c 64  81 10 4c 00                       # 4e.6: 144 ticks\n"
                      "30 38 64  30 38 00                          # p, then 8g#4 after 48 ticks\n"
                      "81 40 38 01  00 38 00                       # the closing 2p, up to a silent g#4\n"
                      "00 ff 2f 00                                 # End of Track"));
}

// Both texts of a case must carry the same name, because the name is stored in the MIDI file and
// the files are compared byte for byte.
struct SpellingCase {
  const char* name;
  std::string spelling;
  std::vector<std::string> options;
  std::string canonical;  // what cantorix writes, read without options
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; a failure then shows the case's name.
void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }

class ToolRtttl2midSpellings : public testing::TestWithParam<SpellingCase> {};

// Every spelling gives the same MIDI file as the form cantorix writes.
TEST_P(ToolRtttl2midSpellings, SameFileAsTheCanonicalForm) {
  const SpellingCase& c = GetParam();
  RunResult r;
  const Bytes spelled = rtttl2mid(c.spelling, c.options, &r);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Bytes canonical = rtttl2mid(c.canonical);
  // A failed conversion gives empty bytes, so a mistake in the canonical text is reported here and
  // not as a difference between spellings.
  ASSERT_FALSE(canonical.empty());
  EXPECT_EQ(spelled, canonical);
}

// Defaults left out are d=4, o=6 and b=63, each on its own. A dotted quarter rest equals p and 8p,
// 96 + 48 ticks. b# in octave 5 is 60 + 11 + 1 = 72, which is c6. g10 is 120 + 7 = 127, the last
// MIDI note. With -octave4 every octave, default or written, counts one higher: g9 is read as g10.
INSTANTIATE_TEST_SUITE_P(
    ToolRtttl2midForms, ToolRtttl2midSpellings,
    testing::Values(
        SpellingCase{"DefaultsInAnyOrder", "x:b=120,o=5,d=4:c,8d", {}, "x:d=4,o=5,b=120:4c,8d"},
        SpellingCase{"NoDefaults", "x::c,8d5", {}, "x:d=4,o=6,b=63:4c6,8d5"},
        SpellingCase{"SomeDefaults", "x:o=5:c,16d", {}, "x:d=4,o=5,b=63:4c,16d"},
        SpellingCase{"Blanks", "x: d = 8, o=5 ,b=120 :\tc, 4d , p ,\n 2e", {}, "x:d=4,o=5,b=120:8c,4d,8p,2e"},
        SpellingCase{"UpperCase", "x:D=4,O=5,B=120:C,8D#6,P,4A#.", {}, "x:d=4,o=5,b=120:4c,8d#6,p,4a#."},
        SpellingCase{"DotAfterOctave", "x:d=4,o=5,b=120:4c6.,8d#4.", {}, "x:d=4,o=5,b=120:4c.6,8d#.4"},
        SpellingCase{"DottedRest", "x:d=4,o=5,b=120:c,p.,d", {}, "x:d=4,o=5,b=120:4c,p,8p,4d"},
        SpellingCase{"LineEnd", "x:d=4,o=5,b=120:c,d\r\n", {}, "x:d=4,o=5,b=120:4c,4d"},
        SpellingCase{"SharpOfBIsTheNextC", "x:d=4,o=5,b=120:b#,e#", {}, "x:d=4,o=5,b=120:4c6,4f"},
        SpellingCase{"HighestNote", "x:d=4,o=5,b=120:g10", {}, "x:d=4,o=10,b=120:4g"},
        SpellingCase{"Octave4Numbering", "x:d=4,o=4,b=120:c,d5,g9", {"-octave4"}, "x:d=4,o=5,b=120:4c,4d6,4g10"}),
    [](const testing::TestParamInfo<SpellingCase>& p) { return p.param.name; });

// The options come last and default to none, so a case lists them only when it needs some.
struct BadCase {
  const char* name;
  std::string ringtone;
  std::string problem;  // the message after "cantorix-rtttl2mid: <file>: "
  std::vector<std::string> options = {};
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class ToolRtttl2midBad : public testing::TestWithParam<BadCase> {};

TEST_P(ToolRtttl2midBad, NamesThePositionAndWritesNothing) {
  const BadCase& c = GetParam();
  TempFile in(text(c.ringtone), ".txt");
  // The inner block borrows a temporary file's name and lets the file go before the program runs;
  // the last check relies on nothing existing under that name beforehand.
  std::string outname;
  {
    TempFile placeholder;
    outname = placeholder.path();
  }
  std::vector<std::string> argv{tool("cantorix-rtttl2mid")};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back(in.path());
  argv.push_back(outname);
  const RunResult r = runprogram(argv);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // The whole of standard error is compared, so a second message would fail the case as well.
  EXPECT_EQ(r.err, "cantorix-rtttl2mid: " + in.path() + ": " + c.problem + "\n");
  EXPECT_NE(access(outname.c_str(), F_OK), 0) << "output left behind";
}

// Rests in a row that reach 2^24 ticks: 29128 dotted whole rests of 576.
std::string longrests() {
  // 29127 of these rests make 16777152 ticks, just under 2^24 = 16777216, and the next one crosses
  // it. The final c keeps the text from ending in an empty item.
  std::string s = "x:d=1:";
  for (int i = 0; i < 29128; ++i) s += "1p.,";
  return s + "c";
}

// Positions count characters from 1 and name the start of the faulty default or item after its
// leading blanks, not the bad character within it: "c.6." is reported at 7, where the c stands. A
// trailing comma points one past the end of the text. For the long rests, 6 characters of head and
// 29127 items of 4 put item 29128 at 6 + 116508 + 1 = 116515.
INSTANTIATE_TEST_SUITE_P(
    ToolRtttl2midForms, ToolRtttl2midBad,
    testing::Values(
        BadCase{"Empty", "", "position 1: no ':' after the name"},
        BadCase{"OnlyAName", "tune", "position 1: no ':' after the name"},
        BadCase{"LongName", std::string(256, 'n') + ":d=4:c", "position 1: the name is longer than 255 characters"},
        BadCase{"NoSecondColon", "x:d=4,o=5", "position 3: no ':' after the defaults"},
        BadCase{"BadDefaultDuration", "x:d=3:c",
                "position 3: default \"d=3\": the duration must be 1, 2, 4, 8, 16 or 32"},
        BadCase{"BadDefaultOctave", "x:d=4, o=11:c", "position 8: default \"o=11\": the octave must be 0 to 10"},
        BadCase{"TooSlow", "x:b=0:c", "position 3: default \"b=0\": the tempo must be 1 to 60000000 beats per minute"},
        BadCase{"TooManyDigits", "x:b=1234567890:c",
                "position 3: default \"b=1234567890\": the tempo must be 1 to 60000000 beats per minute"},
        BadCase{"UnknownDefault", "x:d=4,l=2:c", "position 7: default \"l=2\": unknown (d, o or b)"},
        BadCase{"DefaultWithoutValue", "x:d:c", "position 3: default \"d\": not of the form d=4, o=5 or b=120"},
        BadCase{"DefaultWord", "x:d=four:c", "position 3: default \"d=four\": the value is no number"},
        BadCase{"EmptyDefault", "x:d=4,,b=90:c", "position 7: empty default"},
        BadCase{"NoItems", "x:d=4: \n", "position 7: no notes after the defaults"},
        BadCase{"UnknownNote", "x:d=4:c, 4x,d", "position 10: item 2 \"4x\": no note name (a to g, or p)"},
        BadCase{"EmptyItem", "x:d=4:c,,d", "position 9: item 2 is empty"},
        BadCase{"TrailingComma", "x:d=4:c,d,", "position 11: item 3 is empty"},
        BadCase{"BadDuration", "x:d=4:c,3c", "position 9: item 2 \"3c\": the duration must be 1, 2, 4, 8, 16 or 32"},
        BadCase{"TwoDots", "x:d=4:c.6.", "position 7: item 1 \"c.6.\": unexpected \".\""},
        BadCase{"SharpRest", "x:d=4:p#", "position 7: item 1 \"p#\": unexpected \"#\""},
        BadCase{"RestWithOctave", "x:d=4:c,8p5", "position 9: item 2 \"8p5\": a rest has no octave"},
        BadCase{"TooHigh", "x:d=4:g#10", "position 7: item 1 \"g#10\": the note is above MIDI note 127"},
        BadCase{"TooHighInOctave4",
                "x:d=4:g10",
                "position 7: item 1 \"g10\": the note is above MIDI note 127",
                {"-octave4"}},
        BadCase{"SecondRingtone", "x:d=4:c\ny:d=4:d", "position 7: item 1 \"c\\x0ay:d=4:d\": unexpected \"\\x0a\""},
        BadCase{"RestsTooLong", longrests(),
                "position 116515: item 29128: rests in a row longer than 43690 whole notes"}),
    [](const testing::TestParamInfo<BadCase>& p) { return p.param.name; });

// A tempo whose b no whole number of microseconds gives: the nearest, with a warning.
TEST(ToolRtttl2mid, InexactTempoWarns) {
  RunResult r;
  // 60000000 / 40001 is about 1499.96, stored as 1500 microseconds, and 60000000 / 1500 is 40000.
  // b=140 is rounded too, but reads back as 140 and so brings no warning.
  const Bytes midi = rtttl2mid("x:b=40001:c", {}, &r);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "cantorix-rtttl2mid: warning: b=40001 cannot be stored exactly, it reads back as b=40000\n");
  // Guards the iterators below, which would run past the end of a shorter file.
  ASSERT_GE(midi.size(), 34u);
  // The first 22 bytes are the 14 of the MThd chunk and the 8 of the MTrk header; the name event
  // takes 5 more and the tempo event 7, up to 34.
  EXPECT_EQ(Bytes(midi.begin() + 22, midi.begin() + 34), hex("00 ff 03 01 78  00 ff 51 03 00 05 dc   # tempo 1500"));
}

// Inputs are read up to 1 MB: an endless one is refused at once, a file of
// exactly 1 MB (a ringtone and blanks) is read.
TEST(ToolRtttl2mid, RefusesInputsBeyondOneMegabyte) {
  TempFile out;
  // /dev/zero has no end, so a reader that waited for one before checking the size would never
  // return.
  const RunResult endless = runprogram({tool("cantorix-rtttl2mid"), "/dev/zero", out.path()});
  EXPECT_EQ(endless.code, 1);
  EXPECT_EQ(endless.err, "cantorix-rtttl2mid: /dev/zero: larger than 1 MB, which no ringtone is\n");
  std::string ringtone = "x:d=4,o=5,b=120:c";
  // Pads with blanks to exactly 1048576 bytes; blanks after the last note are skipped, so size
  // alone decides the outcome.
  ringtone.resize(1 << 20, ' ');
  RunResult r;
  EXPECT_FALSE(rtttl2mid(ringtone, {}, &r).empty()) << r.err;
  // One byte more crosses the limit, with the ringtone itself unchanged.
  ringtone += ' ';
  EXPECT_TRUE(rtttl2mid(ringtone, {}, &r).empty());
  EXPECT_NE(r.err.find("larger than 1 MB"), std::string::npos);
}

}  // namespace
