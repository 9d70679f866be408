// The filters on held melodies: what -fit moves where, and the section's
// edges, item by item.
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

}  // namespace
