// The strict RTTTL check, rule by rule: a text that keeps the rule (no
// finding) and one that breaks it (the one finding, with its place).
#include "ringtone/rtttlcheck.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One row of the rule table. The breaking text must violate exactly one rule, since the test below
// demands a single finding. The offset is the zero-based byte position of that finding in the
// breaking text, and the finding is compared word for word.
struct Rule {
  const char* name;
  std::string keeps;
  std::string breaks;
  size_t offset;
  std::string finding;
};
// GoogleTest finds this overload by the argument's type and calls it to show a parameter, so a
// failure shows the row's name.
void PrintTo(const Rule& r, std::ostream* os) { *os << r.name; }

class StrictRtttl : public testing::TestWithParam<Rule> {};

// Each row is checked both ways. The keeping text guards against a check that is too strict, often
// right at the limit, such as b=25 beside b=24; the breaking text guards against one that is too
// lax.
TEST_P(StrictRtttl, OneFindingWhereTheRuleIsBroken) {
  const Rule& r = GetParam();
  const std::vector<ringtone::Finding> none = ringtone::checkrtttl(r.keeps);
  EXPECT_TRUE(none.empty()) << r.keeps << ": " << (none.empty() ? "" : none[0].text);
  const std::vector<ringtone::Finding> found = ringtone::checkrtttl(r.breaks);
  // Stops this row here unless there is exactly one finding, because the lines below index the
  // first element.
  ASSERT_EQ(found.size(), 1u) << r.breaks;
  EXPECT_EQ(found[0].offset, r.offset);
  EXPECT_EQ(found[0].text, r.finding);
}

// Offsets count from the start of the whole text. In "x:d=4,o=5,d=8:c" the second d is byte 10. A
// finding may point at the default or item, or at the character within it: "d=12" is reported at
// its d, byte 2, but "d=x" at the value, byte 4. A trailing comma leaves an empty item 3 at byte
// 7, the end of the text. The lambda below makes the row names part of the test names, so they
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, StrictRtttl,
    testing::Values(
        Rule{"NameOfTenCharacters", "Ringtone10:d=4:c", "Ringtone_11:d=4:c", 0,
             "the name has 11 characters; strict players take at most 10"},
        Rule{"NamePrintable", "A b-c!:d=4:c", "A\tb:d=4:c", 1,
             "the name holds \"\\x09\", which is no printable character"},
        Rule{"Sections", "x::c", "x:c", 2, "no ':' after the defaults"},
        Rule{"SomeNotes", "x::c", "x::", 3, "no notes after the defaults"},
        Rule{"DefaultDurationPowerOfTwo", "x:d=16:c", "x:d=12:c", 2,
             "default \"d=12\": the duration is not a power of two (1, 2, 4, 8, 16 or 32)"},
        Rule{"DefaultDurationRange", "x:d=32:c", "x:d=64:c", 2, "default \"d=64\": the duration is outside 1 to 32"},
        Rule{"DefaultOctaveHigh", "x:o=7:c", "x:o=8:c", 2, "default \"o=8\": strict players sound octaves 4 to 7 only"},
        Rule{"DefaultOctaveLow", "x:o=4:c", "x:o=3:c", 2, "default \"o=3\": strict players sound octaves 4 to 7 only"},
        Rule{"TempoSlowest", "x:b=25:c", "x:b=24:c", 2,
             "default \"b=24\": strict players keep tempi of 25 to 900 beats per minute only"},
        Rule{"TempoFastest", "x:b=900:c", "x:b=901:c", 2,
             "default \"b=901\": strict players keep tempi of 25 to 900 beats per minute only"},
        Rule{"DefaultOnce", "x:d=4,o=5,b=63:c", "x:d=4,o=5,d=8:c", 10, "default \"d=8\": given twice"},
        Rule{"DefaultKnown", "x:b=63:c", "x:B=63:c", 2, "default \"B=63\": unknown (d, o or b, in lower case)"},
        Rule{"DefaultForm", "x:d=4:c", "x:d4:c", 2, "default \"d4\": not of the form d=4, o=5 or b=120"},
        Rule{"DefaultNumber", "x:d=4:c", "x:d=x:c", 4, "default \"d=x\": the value is no number"},
        Rule{"DurationPowerOfTwo", "x::8c", "x::6c", 3,
             "item 1 \"6c\": the duration is not a power of two (1, 2, 4, 8, 16 or 32)"},
        Rule{"DurationRange", "x::1c,32d", "x::1c,0d", 6, "item 2 \"0d\": the duration is outside 1 to 32"},
        Rule{"OctaveHigh", "x::c7", "x::c8", 4, "item 1 \"c8\": strict players sound octaves 4 to 7 only"},
        Rule{"OctaveLow", "x::4c#.4", "x::4c#.3", 7, "item 1 \"4c#.3\": strict players sound octaves 4 to 7 only"},
        Rule{"NoteName", "x::g,a,b,p", "x::g,h", 5, "item 2 \"h\": no note name (a to g, or p)"},
        Rule{"Sharps", "x::c#,d#,f#,g#,a#", "x::e#", 4, "item 1 \"e#\": there is no e#"},
        Rule{"RestWithoutOctave", "x::8p", "x::8p5", 5, "item 1 \"8p5\": a rest has no octave"},
        Rule{"OneDot", "x::c.,d6.", "x::c.6.", 3, "item 1 \"c.6.\": more than one dot"},
        Rule{"NothingElse", "x::c6", "x::c6x", 5, "item 1 \"c6x\": unexpected \"x\""},
        Rule{"NoBlanks", "x::c,d\r\n", "x::c, d", 5,
             "item 2 \" d\": \" \" is outside the grammar (no blanks or line ends)"},
        Rule{"LineEndOnlyAtTheEnd", "x::c,d\n", "x::c,\nd", 5,
             "item 2 \"\\x0ad\": \"\\x0a\" is outside the grammar (no blanks or line ends)"},
        Rule{"NoEmptyItem", "x::c,d", "x::c,d,", 7, "item 3 is empty"}),
    [](const testing::TestParamInfo<Rule>& p) { return p.param.name; });

// Three findings, not more: the c that inherits o=9 is not reported again, and the 3 of item 2
// goes unmentioned because the line end before it is already that item's finding.
TEST(StrictRtttl, EveryFindingInTextOrderWithLineAndColumn) {
  const std::string text = "x:o=9:c,\n3d,e8";
  const std::vector<ringtone::Finding> found = ringtone::checkrtttl(text);
  ASSERT_EQ(found.size(), 3u);
  const ringtone::LineColumns places(text);
  EXPECT_EQ(places.at(found[0].offset), "1:3");  // o=9
  EXPECT_EQ(places.at(found[1].offset), "1:9");  // the line end in item 2
  EXPECT_EQ(places.at(found[2].offset), "2:5");  // the 8 of e8
  EXPECT_EQ(places.at(0), "1:1");
  EXPECT_EQ(places.at(text.size()), "2:6");  // the end of the text, after e8
}

// The lenient reading: what only strict players mind is marked, what the
// readers refuse too is not; each text gives one finding.
TEST(LenientRtttl, MarksWhatOnlyStrictPlayersMind) {
  struct Case {
    std::string text;
    bool strictonly;
  };
  // Several rows sit on either side of a limit. A note's MIDI number is 12 times its octave plus
  // its semitone above c: c10 is 120 and passes the lenient reading, c11 would be 132 and does
  // not. With o=10, g gives 120 + 7 = 127, but b gives 131.
  const Case cases[] = {
      {"Eleven char:d=4:c", true}, {std::string(256, 'n') + ":d=4:c", false},
      {"x:o=3:c4", true},          {"x:o=5:c10", true},
      {"x:o=5:c11", false},        {"x:b=1:c4", true},
      {"x:b=0:c4", false},         {"x:b=60000001:c4", false},
      {"x:o=10:g", true},     // MIDI note 127, in octave 10
      {"x:o=4:g#10", false},  // 128: no MIDI note
      {"x:o=10:b", false},         {"x\x01:d=4:c", true},
  };
  for (const Case& c : cases) {
    const std::vector<ringtone::Finding> found = ringtone::checkrtttl(c.text);
    // Without this an empty list would count as strict-only, as the flag below starts out true.
    ASSERT_FALSE(found.empty()) << c.text;
    bool strictonly = true;
    // A single finding that the readers refuse too is enough to make the whole text more than a
    // strict-only matter.
    for (const ringtone::Finding& f : found) strictonly = strictonly && f.strictonly;
    EXPECT_EQ(strictonly, c.strictonly) << c.text << ": " << found[0].text;
  }
}

}  // namespace
