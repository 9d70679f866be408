// The part a listener calls the tune, in arrangements written as scores:
// a chorale, a string quartet, a lied, a band file, a pop song with a
// counter-melody in one format 0 track; names never say which part it is.
// And -keep: every note of the chosen part, each in its time.
#include "ringtone/melodychoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ringtone/conversionoptions.h"
#include "ringtone/convert.h"
#include "ringtone/ringtone.h"
#include "ringtone/rtttlparser.h"
#include "ringtone/survey.h"
#include "tests/support/fixtures.h"
#include "tests/support/songs.h"

namespace {

constexpr uint32_t q = 96;  // ticks per quarter note
constexpr uint32_t e = q / 2;
constexpr uint32_t s = q / 4;
constexpr uint32_t h = 2 * q;
constexpr uint32_t w = 4 * q;

// Scientific pitch names: C4 is MIDI 60, written c in the ringtone's octave 5.
enum : uint8_t {
  G2 = 43,
  C3 = 48,
  D3 = 50,
  E3 = 52,
  F3 = 53,
  G3 = 55,
  A3 = 57,
  B3 = 59,
  C4 = 60,
  D4 = 62,
  Eb4 = 63,
  E4 = 64,
  F4 = 65,
  G4 = 67,
  Ab4 = 68,
  A4 = 69,
  B4 = 71,
  C5 = 72,
  D5 = 74,
  E5 = 76,
  F5 = 77,
  G5 = 79,
  A5 = 81,
  B5 = 83,
  C6 = 84
};

using Line = std::vector<std::pair<uint8_t, uint32_t>>;

ringtone::Choice choose(const Bytes& song) {
  ringtone::Source source;
  source.name = "song";
  source.data = song.data();
  source.size = song.size();
  return ringtone::choosemelody(ringtone::surveyfile(source));
}

struct Expected {
  int16_t track;
  int16_t channel;  // 1-16
};
void expectchoice(const Bytes& song, Expected expected) {
  const ringtone::Choice c = choose(song);
  EXPECT_EQ(c.track, expected.track);
  EXPECT_EQ(c.channel + 1, expected.channel);
}

// "O Haupt voll Blut" style chorale phrase, four voices in four tracks on
// four channels, each "Track N": the alto and tenor move in eighths (more
// notes than the soprano), the soprano holds the tune in quarters above them.
TEST(MelodyChoice, ChoraleTakesTheSoprano) {
  const Line soprano = {{E5, q}, {D5, q}, {C5, q}, {D5, q}, {E5, q}, {E5, q}, {E5, h}};
  const Line alto = {{G4, e}, {A4, e}, {G4, e}, {F4, e}, {E4, e}, {F4, e}, {G4, e},
                     {F4, e}, {G4, e}, {A4, e}, {G4, e}, {A4, e}, {G4, h}};
  const Line tenor = {{C4, e}, {B3, e}, {C4, e}, {D4, e}, {C4, e}, {A3, e}, {B3, e},
                      {C4, e}, {C4, e}, {B3, e}, {C4, e}, {D4, e}, {C4, h}};
  const Line bass = {{C3, q}, {G3, q}, {A3, q}, {G3, q}, {C3, q}, {E3, q}, {C3, h}};
  expectchoice(
      smf(1, q,
          {SongTrack().name("Track 1").line(0, 0, bass).bytes(), SongTrack().name("Track 2").line(1, 0, tenor).bytes(),
           SongTrack().name("Track 3").line(2, 0, alto).bytes(),
           SongTrack().name("Track 4").line(3, 0, soprano).bytes()}),
      {4, 4});
}

// A string quartet, all four on the violin's program: the second violin
// runs in eighths under the first violin's long-breathed tune.
TEST(MelodyChoice, QuartetTakesTheFirstViolin) {
  const Line first = {{G5, h}, {A5, q}, {G5, q}, {E5, h}, {0, q}, {D5, q}, {E5, h}, {C5, h}};
  const Line second = {{E5, e}, {C5, e}, {D5, e}, {C5, e}, {F5, e}, {D5, e}, {E5, e}, {D5, e},
                       {C5, e}, {G4, e}, {A4, e}, {G4, e}, {B4, e}, {G4, e}, {A4, e}, {B4, e},
                       {C5, e}, {G4, e}, {A4, e}, {G4, e}, {G4, e}, {E4, e}, {F4, e}, {E4, e}};
  const Line viola = {{C4, h}, {F4, h}, {C4, h}, {G4, h}, {C4, h}, {E4, h}};
  const Line cello = {{C3, h}, {F3, h}, {C3, h}, {G2, h}, {A3, h}, {C3, h}};
  SongTrack quartet;
  for (uint8_t channel = 0; channel < 4; ++channel) quartet.program(0, channel, 40);
  expectchoice(smf(0, q, {quartet.line(0, 0, second).line(1, 0, cello).line(2, 0, first).line(3, 0, viola).bytes()}),
               {1, 3});
}

// A lied: the voice, and the piano in one track that doubles the tune an
// octave up in its right hand's chords, with broken chords in the left.
TEST(MelodyChoice, LiedTakesTheVoice) {
  const Line voice = {{C5, q}, {D5, q}, {E5, h}, {0, q}, {E5, q}, {D5, q}, {C5, q}, {D5, w}};
  SongTrack piano;
  const uint8_t tune[] = {C5, D5, E5, E5, E5, D5, C5, D5};
  for (uint32_t beat = 0; beat < 8; ++beat) {
    const uint8_t top = static_cast<uint8_t>(tune[beat] + 12);
    piano.note(1, top, beat * q, q).note(1, static_cast<uint8_t>(top - 5), beat * q, q);
    piano.note(1, static_cast<uint8_t>(top - 8), beat * q, q);
    piano.note(1, C3, beat * q, e).note(1, G3, beat * q + e, e);
  }
  expectchoice(smf(1, q, {SongTrack().line(0, 0, voice).bytes(), piano.bytes()}), {1, 1});
}

// A band file: an arpeggio synth running in 16ths above everything, a
// string line held in whole notes, chords on a guitar, a bass, drums, and
// the sung lead with its phrases.
TEST(MelodyChoice, BandFileTakesTheLeadOverTheArpeggio) {
  const Line lead = {{E4, q}, {G4, q}, {A4, q}, {G4, e}, {E4, e}, {D4, h}, {0, h},
                     {E4, q}, {G4, q}, {A4, q}, {C5, e}, {B4, e}, {A4, h}, {0, h}};
  SongTrack arpeggio, strings, guitar, bass, drums;
  strings.program(0, 5, 49).line(5, 0, {{G5, w}, {A5, w}, {G5, w}, {F5, w}}, 0);
  const uint8_t chord[] = {C5, E5, G5, C6, G5, E5, C5, E5};
  for (uint32_t i = 0; i < 64; ++i) arpeggio.note(4, chord[i % 8], i * s, s);
  for (uint32_t bar = 0; bar < 4; ++bar) {
    for (const uint8_t pitch : {C4, E4, G4}) guitar.note(2, pitch, bar * w, h).note(2, pitch, bar * w + h, h);
    bass.note(1, C3, bar * w, q).note(1, G2, bar * w + h, q);
    for (uint32_t beat = 0; beat < 4; ++beat) drums.note(9, beat % 2 ? 38 : 36, bar * w + beat * q, e);
  }
  expectchoice(
      smf(1, q,
          {drums.bytes(), arpeggio.program(0, 4, 81).bytes(), strings.bytes(), guitar.program(0, 2, 25).bytes(),
           bass.program(0, 1, 33).bytes(), SongTrack().line(3, 0, lead).bytes()}),
      {6, 4});
}

// A pop arrangement in one format 0 track: the sung tune on channel 7, a
// counter-melody on channel 3 that fills the tune's rests above it (and
// doubles a note now and then), piano chords on channel 12.
TEST(MelodyChoice, PopSongInOneTrackTakesTheSungTuneOverTheCounterMelody) {
  const Line tune = {{E4, e}, {E4, e}, {G4, q}, {A4, q}, {G4, q}, {E4, h}, {0, h},
                     {D4, e}, {E4, e}, {G4, q}, {G4, q}, {E4, q}, {D4, h}, {0, h}};
  SongTrack song;
  song.line(6, 0, tune);
  song.note(2, E5, h + q * 3, q).note(2, G5, 2 * w - h, q).note(2, A5, 2 * w - q, q).note(2, E5, 2 * w - q, q);
  song.note(2, D5, 4 * w - h, q).note(2, C5, 4 * w - q, q).note(2, E5, 4 * w - q, q);
  for (uint32_t bar = 0; bar < 4; ++bar)
    for (const uint8_t pitch : {C3, G3, C4, E4}) song.note(11, pitch, bar * w, w);
  expectchoice(smf(0, q, {song.bytes()}), {1, 7});
}

// Names and programs are hints: of two lines alike, the one named as the tune.
TEST(MelodyChoice, NameTellsTwoLikeLinesApart) {
  const Line a = {{C4, q}, {D4, q}, {E4, q}, {F4, q}};
  const Line b = {{E4, q}, {F4, q}, {G4, q}, {A4, q}};
  expectchoice(
      smf(1, q, {SongTrack().name("Harmony").line(0, 0, b).bytes(), SongTrack().name("Vocal").line(1, 0, a).bytes()}),
      {2, 2});
}

TEST(MelodyChoice, NamesSayTuneOrAccompaniment) {
  const std::pair<const char*, int16_t> names[] = {
      {"Melody", 1},     {"Lead Vocal", 1}, {"SOPRANO", 1},  {"Violin I", 1}, {"Vln. 1", 1}, {"Alto Sax", 1},
      {"Violin II", -1}, {"violin 2", -1},  {"Chords", -1},  {"Bass", -1},    {"Alto", -1},  {"Arp 1", -1},
      {"Piano", 0},      {"Track 3", 0},    {"Melodyne", 0}, {"", 0},
  };
  for (const auto& [name, hint] : names) EXPECT_EQ(ringtone::namehint(name), hint) << name;
}

// -keep through the conversion of memory, with the part named.
std::string keep(const Bytes& song, bool top) {
  ringtone::Options o;
  o.keep = true;
  o.top = top;
  std::string output, messages;
  EXPECT_EQ(ringtone::convertmemory(song.data(), song.size(), "song", o, output, messages), 0);
  EXPECT_EQ(messages, "");
  return output;
}

const std::string header = "cantorix:d=4,o=5,b=120:";

struct KeepCase {
  const char* name;
  Line line;
  uint32_t gap;  // ticks of silence at the end of each note
  std::string expected;
};

class KeepLine : public testing::TestWithParam<KeepCase> {};

TEST_P(KeepLine, WritesEveryNoteInItsTime) {
  const KeepCase& c = GetParam();
  EXPECT_EQ(keep(smf(0, q, {SongTrack().line(0, 0, c.line, c.gap).bytes()}), false), header + c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scores, KeepLine,
    testing::Values(
        // A note of 1.75 beats (14 32nds) before a turn in 16ths: no duration is 14, and a half
        // note would run into the turn: a dotted quarter and a 16th rest, then every note of it.
        KeepCase{"TurnAfterLongNote",
                 {{G4, 7 * s}, {C5, s}, {D5, s}, {C5, s}, {B4, s}, {C5, q}},
                 0,
                 "4g.,16p,16c6,16d6,16c6,16b,4c6"},
        // Eighths played at 80% of their value are eighths; at 50%, 16ths and 16th rests.
        KeepCase{"DetachedEighths", {{E4, e}, {D4, e}, {C4, e}, {D4, e}, {E4, q}}, 10, "8e,8d,8c,8d,4e"},
        KeepCase{"StaccatoEighths", {{E4, e}, {D4, e}, {C4, e}, {D4, e}}, 24, "16e,16p,16d,16p,16c,16p,16d"},
        // Swung eighths, long to short as 2 to 1: the same pattern every time, written straight.
        KeepCase{"SwungPairs", {{C4, 64}, {D4, 32}, {E4, 64}, {F4, 32}, {G4, q}}, 6, "8c,8d,8e,8f,4g"},
        KeepCase{"LightlySwungPairs", {{C4, 58}, {D4, 38}, {E4, 58}, {F4, 38}, {G4, q}}, 6, "8c,8d,8e,8f,4g"},
        KeepCase{"DottedPairs", {{C4, 72}, {D4, 24}, {E4, 72}, {F4, 24}, {G4, q}}, 6, "8c.,16d,8e.,16f,4g"},
        // A rest of a beat between phrases stays a rest (of the default length: no number).
        KeepCase{"PhraseRest", {{C4, q}, {D4, q}, {0, q}, {E4, q}}, 6, "4c,4d,p,4e"}),
    [](const testing::TestParamInfo<KeepCase>& p) { return p.param.name; });

// Beethoven's Fifth: a held E-flat under the repeated A-flats. With -top
// only what is struck is written: the E-flat never sounds between them.
TEST(KeepTop, HeldLowerNoteDoesNotSoundAgain) {
  SongTrack t;
  t.note(0, Eb4, 0, w);
  for (uint32_t i = 0; i < 3; ++i) t.note(0, Ab4, i * e, e - 6);
  EXPECT_EQ(keep(smf(0, q, {t.bytes()}), true), header + "8g#,8g#,8g#");
}

// Legato in a tune: the next, lower note struck just before the last one
// ends is the line; a note struck and released under a held one is not.
TEST(KeepTop, LegatoStepDownIsKeptAndNoteUnderAHeldOneIsNot) {
  SongTrack t;
  t.note(0, C5, 0, q + 10).note(0, B4, q, q).note(0, A4, h, w).note(0, E4, h + q, e);
  EXPECT_EQ(keep(smf(0, q, {t.bytes()}), true), header + "4c6,4b,1a");
}

// Random lines, played with random shortening: every note comes out, and
// each starts within a 32nd of its time in the song.
TEST(KeepLine, EveryNoteWithinAThirtySecondOfItsTime) {
  std::mt19937 rng(20261226);
  const uint32_t tick32 = q / 8;
  for (int round = 0; round < 50; ++round) {
    SongTrack t;
    std::vector<uint32_t> starts;
    uint32_t at = 0;
    uint8_t pitch = C4;
    for (int i = 0; i < 60; ++i) {
      const uint32_t length = tick32 * (1 + rng() % 24) + rng() % tick32;
      const uint32_t sounding = length - (rng() % 2 ? length / 5 : 0);
      pitch = static_cast<uint8_t>(C4 + (pitch - C4 + 1 + rng() % 11) % 12);
      t.note(0, pitch, at, sounding);
      starts.push_back(at);
      at += length;
    }
    ringtone::Ringtone tone;
    std::string problem;
    ASSERT_TRUE(ringtone::parsertttl(keep(smf(0, q, {t.bytes()}), false), false, tone, problem)) << problem;
    std::vector<double> written;
    double time = 0;  // in 32nds
    for (const ringtone::Sound& sound : tone.items) {
      if (!sound.isrest()) written.push_back(time);
      time += sound.ticks * 32.0 / ringtone::tickswhole;
    }
    ASSERT_EQ(written.size(), starts.size()) << "round " << round;
    for (size_t i = 0; i < starts.size(); ++i)
      EXPECT_LE(std::abs(written[i] - static_cast<double>(starts[i]) / tick32), 1.5)
          << "round " << round << " note " << i;
  }
}

}  // namespace
