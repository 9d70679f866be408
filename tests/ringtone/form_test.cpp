// The form of tunes written as scores (verse, chorus, bridge): which passage
// returns most, where a phrase ends, and -hook and -phone through the
// conversion. Expected notes are the score's.
#include "ringtone/form.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ringtone/conversionoptions.h"
#include "ringtone/convert.h"
#include "ringtone/filters.h"
#include "tests/support/fixtures.h"
#include "tests/support/songs.h"

namespace {

using Line = ScoreLine;
const Line& verse = PopSong::verse;
const Line& chorus = PopSong::chorus;
const Line& bridge = PopSong::bridge;
const Line& intro = PopSong::intro;
constexpr uint32_t q = PopSong::quarter;
constexpr uint32_t h = 2 * q;
constexpr uint32_t w = 4 * q;

// The notes of a line in 32nds, each as long as written.
std::vector<ringtone::TuneNote> tune(const Line& line) {
  std::vector<ringtone::TuneNote> notes;
  int64_t time = 0;
  for (const auto& [pitch, ticks] : line) {
    const int32_t length = static_cast<int32_t>(ticks * 8 / q);
    if (pitch != 0) notes.push_back({time, length, pitch});
    time += length;
  }
  return notes;
}

Bytes songfile(const Line& line, const std::string& name = "") { return PopSong::file(line, name); }

std::string convert(const Bytes& file, const ringtone::Options& options, const std::string& name = "song.mid") {
  std::string output;
  std::string messages;
  EXPECT_EQ(ringtone::convertmemory(file.data(), file.size(), name, options, output, messages), 0) << messages;
  return output;
}

ringtone::Options hook(int32_t notes = -1) {
  ringtone::Options o;
  o.hook = true;
  o.notes = notes;
  return o;
}

// The chorus returns three times and fills 24 of the 32 bars; the verse,
// heard twice, comes next; the bridge, heard once, is no section.
TEST(TuneForm, ChorusIsThePassageWhoseReturnsFillMostOfTheSong) {
  const ringtone::Form form = ringtone::findform(tune(PopSong::whole()), 32);
  EXPECT_EQ(form.origin, 64);  // after the two bars of intro
  EXPECT_EQ(form.bar, 32);
  struct Expected {
    int64_t bar;  // 1 for the bar of the first note
    int32_t bars;
    int16_t tune;
  };
  const Expected expected[] = {{1, 4, 1}, {5, 4, 1}, {9, 8, 0}, {21, 8, 0}, {29, 8, 0}};
  ASSERT_EQ(form.sections.size(), std::size(expected));
  for (size_t i = 0; i < form.sections.size(); ++i) {
    EXPECT_EQ(form.barof(form.sections[i].start), expected[i].bar) << i;
    EXPECT_EQ(form.sections[i].bars, expected[i].bars) << i;
    EXPECT_EQ(form.sections[i].tune, expected[i].tune) << i;
  }
  ASSERT_NE(form.chorus(), nullptr);
  EXPECT_EQ(form.barof(form.chorus()->start), 9);
}

// A chorus that comes back half a bar later than the bars (an interlude of
// four and a half bars) is still heard as a return.
TEST(TuneForm, ReturnAfterAnUnevenInterludeIsFound) {
  const Line interlude = {{0, 4 * w + h}};
  const ringtone::Form form = ringtone::findform(tune(joined({verse, chorus, interlude, verse, chorus, chorus})), 32);
  ASSERT_NE(form.chorus(), nullptr);
  EXPECT_EQ(form.barof(form.chorus()->start), 5);
  EXPECT_EQ(form.chorus()->bars, 8);
  int returns = 0;
  for (const ringtone::FormSection& s : form.sections) returns += s.tune == 0;
  EXPECT_EQ(returns, 3);
}

TEST(TuneForm, TuneWithoutReturnsHasNoChorus) {
  EXPECT_EQ(ringtone::findform(tune(joined({verse, bridge})), 32).chorus(), nullptr);
  EXPECT_EQ(ringtone::findform({}, 32).chorus(), nullptr);
}

// 1/4, 2/4 and 2/8 bars are too short to count sections in: they are taken
// together until a bar holds three beats or more.
TEST(TuneForm, BarsShorterThanThreeBeatsAreCountedTogether) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 32},  {8, 32},  {16, 32}, {4, 32},
                                               {24, 24}, {12, 24}, {32, 32}, {48, 48}};
  for (const auto& [bar, counted] : cases) EXPECT_EQ(ringtone::phrasebar(bar), counted) << bar;
}

// Quarter notes with a long note or a rest among them: a phrase ends after a
// note held, or followed by silence, for a dotted quarter or more, in the
// second half of what may be kept.
TEST(TuneForm, PhraseEndsOnALongNoteOrARest) {
  // Starts in 32nds: quarters at 0, 8, 16; a half at 24; quarters at 40, 48;
  // then a quarter rest, quarters at 64, 72, 80.
  std::vector<ringtone::TuneNote> notes;
  for (const int64_t start : {0, 8, 16, 24, 40, 48, 64, 72, 80}) notes.push_back({start, 8, 60});
  notes[3].length = 16;
  struct Case {
    size_t from, to, end;
  };
  const Case cases[] = {
      {0, 9, 8},                        // the tune's last note
      {0, 8, 5},                        // the quarter before the rest
      {0, 6, 5}, {3, 8, 5}, {0, 5, 3},  // the half note
      {4, 8, 7},                        // the rest is in the first half: the longest of the second, the later
      {0, 3, 2}, {2, 2, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ringtone::phraseend(notes, c.from, c.to), c.end) << c.from << ".." << c.to;
}

// -hook starts at the chorus's first bar and plays it to its end; with fewer
// notes allowed it ends on the held note (or the half note) before the limit.
TEST(Hook, StartsAtTheChorusAndEndsWhereAPhraseEnds) {
  const Bytes file = songfile(PopSong::whole());
  EXPECT_EQ(convert(file, hook()),
            "cantorix:d=4,o=5,b=120:4g,4a,4g,4e,2c6,2a,4g,4f,4e,4d,1e,4g,4a,4g,4e,2c6,2d6,4c6,4b,4a,4g,1c6");
  EXPECT_EQ(convert(file, hook(12)), "cantorix:d=4,o=5,b=120:4g,4a,4g,4e,2c6,2a,4g,4f,4e,4d,1e");
  EXPECT_EQ(convert(file, hook(8)), "cantorix:d=4,o=5,b=120:4g,4a,4g,4e,2c6,2a");
  // No passage returns: the tune from its first note, to its end.
  EXPECT_EQ(convert(songfile(joined({intro, verse})), hook()),
            "cantorix:d=4,o=5,b=120:4c,4d,4e,4f,2g,2e,4f,4e,4d,4c,1d");
}

// The chorus's first note struck a 32nd before its bar line (held a 32nd
// longer) each time it comes is still the note the hook opens with.
TEST(Hook, OpensWithAChorusNotePlayedEarly) {
  std::vector<ringtone::Item> items;
  for (const auto& [pitch, ticks] : PopSong::whole())
    items.push_back(
        {pitch == 0 ? ringtone::restnote : static_cast<int16_t>(pitch), static_cast<int32_t>(ticks * 8 / q)});
  // intro, verse, verse, chorus, bridge, chorus, chorus
  const size_t first = intro.size() + 2 * verse.size();
  for (const size_t at : {first, first + chorus.size() + bridge.size(), first + 2 * chorus.size() + bridge.size()}) {
    --items[at - 1].length;  // the whole note ending the verse, the bridge or the chorus
    ++items[at].length;
  }
  ringtone::Melody result;
  ringtone::MelodyRecorder recorder(result);
  ringtone::Hook filter(recorder, 12);
  filter.begin(ringtone::Header{"x", 120});
  for (const ringtone::Item& item : items) filter.add(item);
  filter.end();
  // g a g e | c6 a | g f e d | e, the first g a quarter and a 32nd
  const std::vector<std::pair<int16_t, int32_t>> expected = {{67, 9}, {69, 8}, {67, 8}, {64, 8}, {72, 16}, {69, 16},
                                                             {67, 8}, {65, 8}, {64, 8}, {62, 8}, {64, 32}};
  ASSERT_EQ(result.items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result.items[i].note, expected[i].first) << i;
    EXPECT_EQ(result.items[i].length, expected[i].second) << i;
  }
}

// -phone is -auto -top -keep -fit -hook with at most 40 notes, named after
// the file unless the file or -name names it; other options win.
TEST(Hook, PhonePresetNamesTheRingtoneAfterTheFile) {
  ringtone::Options phone;
  phone.phone = true;
  const std::string chorus12 = ":d=4,o=5,b=120:4g,4a,4g,4e,2c6,2a,4g,4f,4e,4d,1e";
  const std::string whole = ":d=4,o=5,b=120:4g,4a,4g,4e,2c6,2a,4g,4f,4e,4d,1e,4g,4a,4g,4e,2c6,2d6,4c6,4b,4a,4g,1c6";
  EXPECT_EQ(convert(songfile(PopSong::whole()), phone, "/music/Hooked.mid"), "Hooked" + whole);
  EXPECT_EQ(convert(songfile(PopSong::whole(), "Refrain"), phone, "/music/Hooked.mid"), "Refrain" + whole);
  ringtone::Options named = phone;
  named.named = true;
  named.name = "Mine";
  named.notes = 12;
  EXPECT_EQ(convert(songfile(PopSong::whole()), named, "Hooked.mid"), "Mine" + chorus12);
  // Three octaves up, too high for strict players: -fit moves it two down.
  Line high = PopSong::whole();
  for (auto& note : high)
    if (note.first != 0) note.first += 36;
  EXPECT_EQ(
      convert(songfile(high), phone, "high"),
      "high:d=4,o=5,b=120:4g6,4a6,4g6,4e6,2c7,2a6,4g6,4f6,4e6,4d6,1e6,4g6,4a6,4g6,4e6,2c7,2d7,4c7,4b6,4a6,4g6,1c7");
}

// The preset made: the part chosen unless named, 40 notes unless said.
TEST(Hook, PhonePresetLeavesWhatTheOptionsSay) {
  ringtone::Options o;
  o.phone = true;
  ringtone::Options made = ringtone::withpreset(o, "dir/song.mid");
  EXPECT_TRUE(made.automatic && made.top && made.keep && made.fit && made.hook);
  EXPECT_FALSE(made.phone);
  EXPECT_EQ(made.notes, 40);
  EXPECT_EQ(made.unnamed, "song");
  o.track = 3;
  o.notes = 10;
  made = ringtone::withpreset(o, "");
  EXPECT_FALSE(made.automatic);
  EXPECT_EQ(made.notes, 10);
  EXPECT_EQ(made.unnamed, "");
  EXPECT_FALSE(ringtone::withpreset(ringtone::Options(), "x.mid").hook);
  std::string problem;
  std::string warning;
  ringtone::Options words;
  ASSERT_TRUE(ringtone::parseoptions({"-ho", "-ph"}, words, problem, warning)) << problem;
  EXPECT_TRUE(words.hook && words.phone);
}

// However long the tune, -hook holds its first formnotes notes and then
// asks for no more.
TEST(Hook, HoldsABoundedTune) {
  ringtone::Melody result;
  ringtone::MelodyRecorder recorder(result);
  ringtone::Hook filter(recorder, 40);
  filter.begin(ringtone::Header{"x", 120});
  size_t added = 0;
  for (; added < 3 * ringtone::formnotes && !filter.complete(); ++added)
    filter.add({static_cast<int16_t>(60 + added % 12), 4});
  EXPECT_EQ(added, ringtone::formnotes);
  filter.end();
  size_t notes = 0;
  for (const ringtone::Item& i : result.items) notes += !i.isrest();
  EXPECT_LE(notes, 40u);
  EXPECT_GT(notes, 0u);
}

}  // namespace
