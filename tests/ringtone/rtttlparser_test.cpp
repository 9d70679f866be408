// The RTTTL parser of the library: the items with their places in the text,
// and the schedule a player or a web page takes from them.
#include "ringtone/rtttlparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ringtone/ringtone.h"

namespace {

using ringtone::Ringtone;

Ringtone parsed(const std::string& text, bool octave4 = false) {
  Ringtone tone;
  std::string problem;
  EXPECT_TRUE(ringtone::parsertttl(text, octave4, tone, problem)) << problem;
  return tone;
}

TEST(RtttlParser, ItemsKeepTheirPlaceInTheText) {
  //                       0         1         2         3
  //                       0123456789012345678901234567890123
  const std::string text = "Tune:d=8,o=5,b=90: c, 4e.6 ,p,8g#4";
  const Ringtone tone = parsed(text);
  EXPECT_EQ(tone.name, "Tune");
  EXPECT_EQ(tone.duration, 8);
  EXPECT_EQ(tone.octave, 5);
  EXPECT_EQ(tone.bpm, 90);
  struct Expected {
    int16_t note;
    int32_t ticks;
    size_t offset, size;
  };
  const Expected expected[] = {
      {60, 48, 19, 1},   // c: an eighth of 384 ticks to the whole note
      {76, 144, 22, 4},  // 4e.6: a dotted quarter
      {-1, 48, 28, 1},   // p: the default eighth
      {56, 48, 30, 4},   // 8g#4
  };
  ASSERT_EQ(tone.items.size(), std::size(expected));
  for (size_t i = 0; i < tone.items.size(); ++i) {
    EXPECT_EQ(tone.items[i].note, expected[i].note) << i;
    EXPECT_EQ(tone.items[i].ticks, expected[i].ticks) << i;
    EXPECT_EQ(tone.items[i].offset, expected[i].offset) << i;
    EXPECT_EQ(tone.items[i].size, expected[i].size) << i;
  }
}

TEST(RtttlParser, DefaultsWhenTheTextLeavesThemOut) {
  const Ringtone tone = parsed("x::a,8a4");
  EXPECT_EQ(tone.duration, 4);
  EXPECT_EQ(tone.octave, 6);
  EXPECT_EQ(tone.bpm, 63);
  ASSERT_EQ(tone.items.size(), 2u);
  EXPECT_EQ(tone.items[0].note, 81);  // a6 in this numbering
  EXPECT_EQ(parsed("x::a,8a4", true).items[0].note, 93);
}

// At b=120 a quarter lasts 500 ms: notes start where the rests before them end.
TEST(RtttlParser, ScheduleGivesHertzAndMilliseconds) {
  const std::string text = "x:d=4,o=5,b=120:a,8p,2a4.,32c#8";
  const std::vector<ringtone::Sounding> notes = ringtone::schedule(parsed(text));
  struct Expected {
    double hz, startms, lengthms;
    size_t offset, size;
  };
  const Expected expected[] = {
      {440.0, 0, 500, 16, 1},
      {220.0, 750, 1500, 21, 4},
      {2217.461, 2250, 62.5, 26, 5},  // c#8: MIDI 97, 28 semitones above 440 Hz
  };
  ASSERT_EQ(notes.size(), std::size(expected));
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_NEAR(notes[i].frequency, expected[i].hz, 0.001) << i;
    EXPECT_DOUBLE_EQ(notes[i].startms, expected[i].startms) << i;
    EXPECT_DOUBLE_EQ(notes[i].lengthms, expected[i].lengthms) << i;
    EXPECT_EQ(notes[i].offset, expected[i].offset) << i;
    EXPECT_EQ(notes[i].size, expected[i].size) << i;
  }
  EXPECT_DOUBLE_EQ(ringtone::lengthms(parsed(text)), 2312.5);
}

TEST(RtttlParser, ProblemNamesThePosition) {
  Ringtone tone;
  std::string problem;
  EXPECT_FALSE(ringtone::parsertttl("x:d=4:c, 4x,d", false, tone, problem));
  EXPECT_EQ(problem, "position 10: item 2 \"4x\": no note name (a to g, or p)");
}

}  // namespace
