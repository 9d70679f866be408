// Every format writer on the same small melodies: sharps, dots, rests that
// must be split, the octave edges and tempi a format cannot say. The
// expected texts are written from each format's rules.
#include "ringtone/formats.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ringtone/melody.h"

namespace {

using ringtone::Item;
using ringtone::Melody;
using ringtone::restnote;

struct Written {
  std::string text;
  std::string messages;
};

Written write(const std::string& format, const Melody& melody) {
  Written w;
  ringtone::Reporter report(&w.messages);
  {
    ringtone::StringOut out(w.text);
    std::unique_ptr<ringtone::MelodySink> writer = ringtone::makewriter(format, out, report);
    EXPECT_NE(writer, nullptr) << format;
    if (writer != nullptr) ringtone::play(melody, *writer);
  }
  return w;
}

Melody melody(const std::string& name, int16_t bpm, const std::vector<Item>& items) {
  Melody m;
  m.header.name = name;
  m.header.bpm = bpm;
  m.items = items;
  m.begun = true;
  return m;
}

// Lengths in 32nds.
const Melody sharps = melody("Tune", 120,
                             {{61, 12},        // C#4, a dotted quarter
                              {restnote, 13},  // a quarter, an eighth and a 32nd rest
                              {70, 4},         // A#4, an eighth
                              {127, 1}});      // G9, the highest MIDI note, a 32nd
const Melody low = melody("Low", 63,
                          {{0, 32},    // C-1, a whole note: below every format's lowest octave but RTTTL's
                           {23, 48},   // B0, a dotted whole note
                           {24, 2}});  // C1, a 16th: the lowest octave of iMelody and FMF
const Melody slow = melody("", 20, {{69, 8}, {restnote, 32}, {restnote, 32}});
const Melody notempo = melody("x", 0, {{60, 8}});  // a file's tempo can truncate to 0 beats per minute
const Melody fast = melody("Fast", 1000, {{72, 16}, {72, 16}});

struct Case {
  const char* name;
  const char* format;
  const Melody* melody;
  std::string text;
  std::string messages;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string imelodyhead = "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n";
const std::string imelodyend = "\r\nEND:IMELODY\r\n";
const std::string fmfhead = "Filetype: Flipper Music Format\nVersion: 0\n";

class FormatWriter : public testing::TestWithParam<Case> {};

TEST_P(FormatWriter, WritesTheFormatsText) {
  const Case& c = GetParam();
  const Written w = write(c.format, *c.melody);
  EXPECT_EQ(w.text, c.text);
  EXPECT_EQ(w.messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatWriter,
    testing::Values(
        Case{"RtttlSharps", "rtttl", &sharps, "Tune:d=4,o=5,b=120:4c#.,p,8p,32p,8a#,32g10", ""},
        Case{"RtttlLow", "rtttl", &low, "Low:d=4,o=5,b=63:1c0,1b.1,16c2", ""},
        Case{"IMelodySharps", "imelody", &sharps,
             imelodyhead + "NAME:Tune\r\nBEAT:120\r\nMELODY:*3#c2.r2r3r5*3#a3*8g5" + imelodyend, ""},
        Case{"IMelodyLowOctavesMovedUp", "imelody", &low,
             imelodyhead + "NAME:Low\r\nBEAT:63\r\nMELODY:*0c0*0b0.*0c4" + imelodyend,
             "cantorix: warning: iMelody has no octave below *0 (MIDI note 24): lower notes written octaves higher\n"},
        Case{"IMelodySlowBeatNoName", "imelody", &slow, imelodyhead + "BEAT:25\r\nMELODY:*3a2r0r0" + imelodyend,
             "cantorix: warning: iMelody's BEAT is 25 to 900: b=20 written as BEAT:25\n"},
        Case{"IMelodyFastBeat", "imelody", &fast, imelodyhead + "NAME:Fast\r\nBEAT:900\r\nMELODY:*4c1*4c1" + imelodyend,
             "cantorix: warning: iMelody's BEAT is 25 to 900: b=1000 written as BEAT:900\n"},
        Case{"FmfSharps", "fmf", &sharps,
             fmfhead + "BPM: 120\nDuration: 4\nOctave: 4\nNotes: 4C#4., 4P, 8P, 32P, 8A#4, 32G9\n", ""},
        Case{"FmfLowOctavesMovedUp", "fmf", &low, fmfhead + "BPM: 63\nDuration: 4\nOctave: 4\nNotes: 1C1, 1B1., 16C1\n",
             "cantorix: warning: Flipper Music Format has no octave below 1 (MIDI note 24): lower notes written "
             "octaves higher\n"},
        Case{"FmfSlow", "fmf", &slow, fmfhead + "BPM: 20\nDuration: 4\nOctave: 4\nNotes: 4A4, 1P, 1P\n", ""},
        Case{"FmfNoTempo", "fmf", &notempo, fmfhead + "BPM: 1\nDuration: 4\nOctave: 4\nNotes: 4C4\n",
             "cantorix: warning: Flipper Music Format's BPM is a positive number: b=0 written as BPM: 1\n"}),
    [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

// The sketch's arrays: whole Hz, and lengths rounded on the running time.
// At b=120 a 32nd lasts 62.5 ms: the items end at 750, 1562.5, 1812.5 and
// 1875 ms, rounded to 750, 1563, 1813 and 1875.
TEST(ArduinoWriter, ArraysOfHertzAndMilliseconds) {
  const Written w = write("arduino", sharps);
  EXPECT_EQ(w.messages, "");
  EXPECT_EQ(w.text.rfind("// Tune: 120 beats per minute", 0), 0u) << w.text;
  EXPECT_NE(w.text.find("const unsigned int frequencies[] = {\n  277, 0, 466, 12544\n};\n"), std::string::npos)
      << w.text;
  EXPECT_NE(w.text.find("const unsigned long durations[] = {\n  750, 813, 250, 62\n};\n"), std::string::npos) << w.text;
}

// A tune whose lengths take more text than the writer holds: the second
// array, kept partly in a temporary file, has every length once and in
// order, laid out as the first.
TEST(ArduinoWriter, LongTuneKeepsEveryLength) {
  Melody melody;
  melody.header = {"Long", 120};
  melody.begun = true;
  const size_t count = 400000;                                         // "500, " each: some 2 MB of text
  for (size_t i = 0; i < count; ++i) melody.items.push_back({69, 8});  // a4, 500 ms
  const Written w = write("arduino", melody);
  const std::string first = "const unsigned int frequencies[] = {";
  const std::string second = "\n};\nconst unsigned long durations[] = {";
  const size_t from = w.text.find(first);
  const size_t to = w.text.find(second);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::string lengths = w.text.substr(from + first.size(), to - from - first.size());
  for (size_t at = 0; (at = lengths.find("440", at)) != std::string::npos;) lengths.replace(at, 3, "500");
  EXPECT_TRUE(w.text.compare(to + second.size(), lengths.size() + 4, lengths + "\n};\n") == 0);
  EXPECT_EQ(w.messages, "");
}

// Below 31 Hz tone() is silent: C-1 (8 Hz) and B0 (31 Hz) sound as C1 and B1.
TEST(ArduinoWriter, LowNotesMovedUpOnce) {
  const Written w = write("arduino", low);
  EXPECT_NE(w.text.find("frequencies[] = {\n  33, 62, 33\n};"), std::string::npos) << w.text;
  EXPECT_EQ(w.messages,
            "cantorix: warning: tone() plays nothing below 31 Hz: notes below MIDI note 24 played octaves higher\n");
}

// A name cannot end the comment line early or carry it on with a backslash;
// a melody that keeps no item still gives arrays with an element.
TEST(ArduinoWriter, NameInACommentAndEmptyMelody) {
  const Written w = write("arduino", melody("a\\\nb", 60, {}));
  EXPECT_EQ(w.text.rfind("// a??b: 60 beats per minute", 0), 0u) << w.text;
  EXPECT_NE(w.text.find("frequencies[] = {\n  0\n};"), std::string::npos) << w.text;
  EXPECT_NE(w.text.find("durations[] = {\n  0\n};"), std::string::npos) << w.text;
}

// A tempo of 0 has no milliseconds: the sketch plays at 1 beat per minute,
// a quarter note of a minute.
TEST(ArduinoWriter, NoTempoPlaysAtOneBeatPerMinute) {
  const Written w = write("arduino", notempo);
  EXPECT_EQ(w.text.rfind("// x: 1 beats per minute", 0), 0u) << w.text;
  EXPECT_NE(w.text.find("durations[] = {\n  60000\n};"), std::string::npos) << w.text;
  EXPECT_EQ(w.messages, "cantorix: warning: a sketch's tempo is a positive number: b=0 written as b=1\n");
}

TEST(IMelodyWriter, NameStaysOnItsLine) {
  const Written w = write("imelody", melody("a\r\nb", 120, {{60, 8}}));
  EXPECT_EQ(w.text, imelodyhead + "NAME:a  b\r\nBEAT:120\r\nMELODY:*3c2" + imelodyend);
  EXPECT_EQ(w.messages,
            "cantorix: warning: iMelody's NAME is one line: control characters in the name written as blanks\n");
}

TEST(Formats, NamesAndUnknownFormat) {
  EXPECT_STREQ(ringtone::formatnames(), "rtttl, imelody, fmf, arduino");
  std::string text;
  ringtone::StringOut out(text);
  ringtone::Reporter report;
  EXPECT_EQ(ringtone::makewriter("midi", out, report), nullptr);
}

// The files each format is known by: an RTTTL text, an iMelody file, the
// Flipper's music file, an Arduino sketch.
TEST(Formats, FileExtensions) {
  const struct {
    const char* format;
    const char* extension;
  } cases[] = {{"rtttl", ".txt"}, {"imelody", ".imy"}, {"fmf", ".fmf"}, {"arduino", ".ino"}, {"midi", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_STREQ(ringtone::formatextension(c.format), c.extension) << c.format;
}

}  // namespace
