// The iMelody and FMF parsers and the choice of parser by a text's
// beginning: each text with the notes it holds, written from the format's
// rules (MIDI note numbers, ticks of 96 to the quarter note).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ringtone/formats.h"
#include "ringtone/ringtone.h"

namespace {

struct Note {
  int16_t note;  // -1 for a rest
  int32_t ticks;
  bool operator==(const Note& o) const { return note == o.note && ticks == o.ticks; }
};
std::ostream& operator<<(std::ostream& os, const Note& n) { return os << "{" << n.note << ", " << n.ticks << "}"; }

struct Case {
  const char* name;
  std::string text;
  std::string format;  // what detectformat tells
  std::string tonename;
  long bpm;
  std::vector<Note> notes;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Parsers : public testing::TestWithParam<Case> {};

TEST_P(Parsers, ReadTheNotes) {
  const Case& c = GetParam();
  EXPECT_EQ(ringtone::detectformat(c.text), c.format);
  ringtone::Ringtone tone;
  std::string problem;
  ASSERT_TRUE(ringtone::parsemelody(c.format, c.text, false, tone, problem)) << problem;
  EXPECT_EQ(tone.name, c.tonename);
  EXPECT_EQ(tone.bpm, c.bpm);
  std::vector<Note> notes;
  for (const ringtone::Sound& s : tone.items) notes.push_back({s.note, s.ticks});
  EXPECT_EQ(notes, c.notes);
}

const std::string begin = "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n";

INSTANTIATE_TEST_SUITE_P(
    Formats, Parsers,
    testing::Values(
        // *3 is the octave of middle C; the prefix holds until the next one.
        Case{"IMelodyOctavesSharpsFlats",
             begin + "NAME:Tune\r\nBEAT:140\r\nMELODY:*3c2#c3&e4*5b0c5\r\nEND:IMELODY\r\n",
             "imelody",
             "Tune",
             140,
             {{60, 96}, {61, 48}, {63, 24}, {95, 384}, {84, 12}}},
        // BEAT is read from 1 to 60000000, beyond what strict players keep;
        // without a prefix a note is in *4, a quarter is 96 ticks.
        Case{"IMelodySlowestBeat", begin + "BEAT:1\r\nMELODY:c2\r\nEND:IMELODY\r\n", "imelody", "", 1, {{72, 96}}},
        Case{"IMelodyFastestBeat",
             begin + "BEAT:60000000\r\nMELODY:c2\r\nEND:IMELODY\r\n",
             "imelody",
             "",
             60000000,
             {{72, 96}}},
        // Dotted, double dotted, two thirds; a rest of each kind.
        Case{"IMelodySpecifiers",
             begin + "MELODY:*4a2.*4a2:*4a2;r1.r5;\r\nEND:IMELODY\r\n",
             "imelody",
             "",
             120,
             {{81, 144}, {81, 168}, {81, 64}, {-1, 288}, {-1, 8}}},
        // Without a prefix the octave is *4; commands take no time; LF line
        // ends; lower case keys; a folded melody line.
        Case{"IMelodyDefaultsAndCommands",
             "begin:imelody\nbeat:60\nmelody:c2ledon vibeon d2\n backoff e2\nend:imelody\n",
             "imelody",
             "",
             60,
             {{72, 96}, {74, 96}, {76, 96}}},
        Case{"IMelodyRepeat",
             begin + "MELODY:*3c3(d3e3@2)f3(g3@0)\r\nEND:IMELODY\r\n",
             "imelody",
             "",
             120,
             {{60, 48}, {62, 48}, {64, 48}, {62, 48}, {64, 48}, {65, 48}, {67, 48}}},
        // C4 is MIDI 60; the default duration and octave from the header.
        Case{"FmfNotes",
             "Filetype: Flipper Music Format\nVersion: 0\nBPM: 90\nDuration: 8\nOctave: 5\n"
             "Notes: 4C4, D, 16D#6, P, 2P, 8A#5., 128C4.., 5E",
             "fmf",
             "",
             90,
             {{60, 96}, {74, 48}, {87, 24}, {-1, 48}, {-1, 192}, {82, 72}, {60, 7}, {76, 77}}},
        Case{"FmfDefaultsMissing",
             "filetype: flipper music format\r\nnotes: c, 2g#3\r\n",
             "fmf",
             "",
             120,
             {{60, 96}, {56, 192}}},
        Case{"RtttlByDefault", "x:d=4,o=5,b=100:c", "rtttl", "x", 100, {{60, 96}}}),
    [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

struct Bad {
  const char* name;
  std::string format;
  std::string text;
  std::string problem;
};
void PrintTo(const Bad& c, std::ostream* os) { *os << c.name; }

class ParsersRefuse : public testing::TestWithParam<Bad> {};

TEST_P(ParsersRefuse, SayWhatAndWhere) {
  const Bad& c = GetParam();
  ringtone::Ringtone tone;
  std::string problem;
  EXPECT_FALSE(ringtone::parsemelody(c.format, c.text, false, tone, problem));
  EXPECT_EQ(problem, c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ParsersRefuse,
    testing::Values(
        Bad{"IMelodyNoBegin", "imelody", "MELODY:c2", "position 1: no BEGIN:IMELODY"},
        Bad{"IMelodyNoMelody", "imelody", "BEGIN:IMELODY\nBEAT:100\nEND:IMELODY\n", "position 36: no MELODY"},
        Bad{"IMelodyBadOctave", "imelody", "BEGIN:IMELODY\nMELODY:*9c2", "position 22: an octave prefix is *0 to *8"},
        Bad{"IMelodyNoDuration", "imelody", "BEGIN:IMELODY\nMELODY:c2d",
            "position 24: a duration is 0 (whole) to 5 (32nd)"},
        Bad{"IMelodyUnknown", "imelody", "BEGIN:IMELODY\nMELODY:c2x2",
            "position 24: no note (c to b, r for a rest) at \"x\""},
        Bad{"IMelodyNestedRepeat", "imelody", "BEGIN:IMELODY\nMELODY:(c2(d2@2)@2)",
            "position 25: a repeat inside a repeat"},
        Bad{"IMelodyOpenRepeat", "imelody", "BEGIN:IMELODY\nMELODY:(c2",
            "position 22: a repeat without its end \"@n)\""},
        Bad{"IMelodyTooManyRepeats", "imelody", "BEGIN:IMELODY\nMELODY:(c2d2@999999)",
            "position 27: the repeats make more than 1000000 items"},
        // The parser reads BEAT as RTTTL's b= is read; 25 to 900 is what strict
        // players keep, which the writer's warning and rtttlcheck speak of.
        Bad{"IMelodyBadBeat", "imelody", "BEGIN:IMELODY\nBEAT:fast\nMELODY:c2",
            "position 15: the BEAT must be a number of beats per minute, 1 to 60000000"},
        Bad{"IMelodyBeatTooSlow", "imelody", "BEGIN:IMELODY\nBEAT:0\nMELODY:c2",
            "position 15: the BEAT must be a number of beats per minute, 1 to 60000000"},
        Bad{"IMelodyBeatTooFast", "imelody", "BEGIN:IMELODY\nBEAT:60000001\nMELODY:c2",
            "position 15: the BEAT must be a number of beats per minute, 1 to 60000000"},
        Bad{"FmfNoFiletype", "fmf", "BPM: 120\nNotes: C",
            "position 1: no \"Filetype: Flipper Music Format\" line first"},
        Bad{"FmfNoNotes", "fmf", "Filetype: Flipper Music Format\n", "position 32: no Notes line"},
        Bad{"FmfBadDuration", "fmf", "Filetype: Flipper Music Format\nNotes: C, 256C",
            "position 42: item \"256C\": the duration must be 1 to 128"},
        Bad{"FmfBadItem", "fmf", "Filetype: Flipper Music Format\nNotes: C, 4C4x",
            "position 42: item \"4C4x\": unexpected \"x\""},
        Bad{"FmfEmptyItem", "fmf", "Filetype: Flipper Music Format\nNotes: C,,D", "position 41: an empty item"},
        Bad{"FmfTooHigh", "fmf", "Filetype: Flipper Music Format\nNotes: 4G#9",
            "position 39: item \"4G#9\": the note is above MIDI note 127"},
        Bad{"ArduinoIsNotRead", "arduino", "void loop() {}", "cannot read arduino (only rtttl, imelody, fmf)"}),
    [](const testing::TestParamInfo<Bad>& p) { return p.param.name; });

}  // namespace
