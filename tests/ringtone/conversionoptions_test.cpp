// The option words shared by the program and the web page: which word is
// which option, and how times are read.
#include "ringtone/conversionoptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct WordCase {
  std::vector<std::string> words;
  bool taken;
  int16_t track;
  int16_t transpose;
  bool trim;
  bool top;
};

// Single-dash words match an option by its first letters, as -cha does
// -channel; the four options that begin with -t need enough of them.
TEST(RingtoneOptions, WordsNameTheirOptions) {
  const WordCase cases[] = {
      {{"-trac", "2"}, true, 2, 0, false, false},
      {{"-tracks", "2"}, true, 2, 0, false, false},
      {{"-trans", "-3"}, true, 0, -3, false, false},
      {{"-tri"}, true, 0, 0, true, false},
      {{"-to"}, true, 0, 0, false, true},
      {{"--track=7"}, true, 7, 0, false, false},
      {{"--transpose", "+5"}, true, 0, 5, false, false},
      {{"-tra", "2"}, false, 0, 0, false, false},
      {{"-t"}, false, 0, 0, false, false},
      {{"--tri"}, false, 0, 0, false, false},
  };
  for (const WordCase& c : cases) {
    ringtone::Options o;
    std::string problem;
    std::string warning;
    EXPECT_EQ(ringtone::parseoptions(c.words, o, problem, warning), c.taken) << c.words[0] << ": " << problem;
    EXPECT_EQ(o.track, c.track) << c.words[0];
    EXPECT_EQ(o.transpose, c.transpose) << c.words[0];
    EXPECT_EQ(o.trim, c.trim) << c.words[0];
    EXPECT_EQ(o.top, c.top) << c.words[0];
  }
}

TEST(RingtoneOptions, TimesInSecondsOrMinutes) {
  const std::pair<const char*, int32_t> cases[] = {
      {"0", 0},
      {"90", 90000},
      {"1:30", 90000},
      {"1:30.5", 90500},
      {"0:05.25", 5250},
      {"12.125", 12125},
      {"10:00", 600000},
      // Not times: a sign, seconds past 59 after minutes, one second digit, a
      // fourth decimal, blanks, nothing after the point.
      {"-1", -1},
      {"1:60", -1},
      {"1:5", -1},
      {"1.2345", -1},
      {" 1", -1},
      {"1.", -1},
      {"", -1},
      {"a:00", -1},
      {"1:30:00", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ringtone::parsetime(c.first), c.second) << '"' << c.first << '"';
}

// The channel keeps the command line's reading (strtol, low 16 bits) and
// warns when nothing can match.
TEST(RingtoneOptions, ChannelOutsideOneToSixteenWarns) {
  ringtone::Options o;
  std::string problem;
  std::string warning;
  ASSERT_TRUE(ringtone::parseoptions({"-channel", "17"}, o, problem, warning));
  EXPECT_EQ(o.channel, 16);
  EXPECT_EQ(warning, "channel 17 is not a MIDI channel 1-16: no note will match");
  warning.clear();
  ASSERT_TRUE(ringtone::parseoptions({"-channel", "65540"}, o, problem, warning));
  EXPECT_EQ(o.channel, 3);
  EXPECT_EQ(warning, "");
}

}  // namespace
