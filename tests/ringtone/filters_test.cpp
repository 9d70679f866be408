// The filters on held melodies: what -fit moves where, and the section's
// edges and its end, item by item.
#include "ringtone/filters.h"

#include <gtest/gtest.h>

#include <vector>

#include "ringtone/melody.h"

namespace {

using ringtone::Item;

std::vector<int16_t> notes(const ringtone::Melody& m) {
  std::vector<int16_t> out;
  for (const Item& i : m.items) out.push_back(i.note);
  return out;
}

ringtone::Melody through(ringtone::MelodySink& filter, ringtone::Melody& result, const std::vector<Item>& items) {
  filter.begin(ringtone::Header{"x", 120});
  for (const Item& i : items) filter.add(i);
  filter.end();
  return result;
}

TEST(RingtoneFit, ShiftsByOctavesToMostNotesThenFoldsTheRest) {
  struct Case {
    std::vector<int16_t> in;
    std::vector<int16_t> out;
  };
  const Case cases[] = {
      // Up an octave puts three of four notes into 48-95; the high one comes down.
      {{40, 42, 44, 100}, {52, 54, 56, 88}},
      // Already in place: no shift.
      {{48, 60, 95}, {48, 60, 95}},
      // A part in octaves 9-10: two octaves down would leave 120 out (96),
      // three put all of it in.
      {{110, 112, 120}, {74, 76, 84}},
      // A tie between up and down goes up.
      {{47, 96}, {59, 84}},
      // Rests stay rests.
      {{-1, 30, -1}, {-1, 54, -1}},
  };
  for (const Case& c : cases) {
    ringtone::Melody result;
    ringtone::MelodyRecorder recorder(result);
    ringtone::Fit fit(recorder);
    std::vector<Item> items;
    for (int16_t n : c.in) items.push_back({n, 8});
    EXPECT_EQ(notes(through(fit, result, items)), c.out) << c.in.front();
  }
}

// A tune longer than Fit holds is only counted; the shift it found, applied
// as the tune streams, moves every note as holding the whole tune would.
TEST(RingtoneFit, LongerTuneCountedThenShiftedAsItStreams) {
  // Three octaves down put the three high notes into 48-95 (two leave 120
  // out); the low one then folds up by octaves from -16 to 56.
  const std::vector<Item> items = {{100, 8}, {-1, 4}, {110, 8}, {20, 8}, {120, 2}};
  const std::vector<int16_t> expected = {64, -1, 74, 56, 84};
  ringtone::Melody held;
  ringtone::MelodyRecorder holder(held);
  ringtone::Fit whole(holder);
  EXPECT_EQ(notes(through(whole, held, items)), expected);
  EXPECT_FALSE(whole.overflowed());

  ringtone::Melody nothing;
  ringtone::MelodyRecorder counter(nothing);
  ringtone::Fit small(counter, 3);
  through(small, nothing, items);
  EXPECT_TRUE(small.overflowed());
  EXPECT_FALSE(nothing.begun);
  EXPECT_TRUE(nothing.items.empty());
  EXPECT_EQ(small.shift(), -36);

  ringtone::Melody streamed;
  ringtone::MelodyRecorder streamer(streamed);
  ringtone::Transpose shift = ringtone::fitted(streamer, small.shift());
  EXPECT_EQ(notes(through(shift, streamed, items)), expected);
}

// At 120 bpm a 32nd lasts 62.5 ms: 500 ms is 8 of them.
TEST(RingtoneSection, CutsRestsAtTheStartAndEndsOnANote) {
  ringtone::Melody result;
  ringtone::MelodyRecorder recorder(result);
  ringtone::Section section(recorder, 500, 1500, -1);
  // rest 0-12, note 12-20, rest 20-24, note 24-32, rest 32-40, note 40-48
  through(section, result, {{-1, 12}, {60, 8}, {-1, 4}, {62, 8}, {-1, 8}, {64, 8}});
  const std::vector<Item> expected = {{-1, 4}, {60, 8}, {-1, 4}, {62, 8}};
  ASSERT_EQ(result.items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result.items[i].note, expected[i].note) << i;
    EXPECT_EQ(result.items[i].length, expected[i].length) << i;
  }
}

// The section is complete once its notes are all there or its time is over:
// every later item would be dropped. At 120 bpm 500 ms is 8 32nds.
TEST(RingtoneSection, CompleteOnceItsNotesOrItsTimeAreDone) {
  struct Case {
    const char* name;
    int32_t startms, lengthms, notes;
    std::vector<Item> items;
    std::vector<bool> complete;  // after each item
  };
  const Case cases[] = {
      {"two notes", 0, -1, 2, {{60, 8}, {-1, 4}, {62, 8}, {64, 8}}, {false, false, true, true}},
      {"one second from the start", 0, 1000, -1, {{60, 8}, {-1, 4}, {62, 4}, {64, 8}}, {false, false, true, true}},
      {"a rest reaches the end", 0, 1000, -1, {{60, 8}, {-1, 20}}, {false, true}},
      {"half a second from 0.5 s", 500, 500, -1, {{-1, 12}, {60, 3}, {62, 1}}, {false, false, true}},
      {"to the end of the tune", 500, -1, -1, {{60, 8}, {62, 800}}, {false, false}},
      {"notes from 0.5 s", 500, -1, 1, {{60, 8}, {62, 8}}, {false, true}},
  };
  for (const Case& c : cases) {
    ringtone::Melody result;
    ringtone::MelodyRecorder recorder(result);
    ringtone::Section section(recorder, c.startms, c.lengthms, c.notes);
    section.begin(ringtone::Header{"x", 120});
    for (size_t i = 0; i < c.items.size(); ++i) {
      section.add(c.items[i]);
      EXPECT_EQ(section.complete(), c.complete[i]) << c.name << ", item " << i;
    }
  }
}

}  // namespace
