// Whole songs as they come from sequencers: a conductor track, both hands on
// one channel, the tune among pads and drums, a part two octaves down. The
// usual phone recipe, -auto -top -fit -trim, must give the tune; the
// expected ringtones are written from the scores below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/songs.h"

namespace {

constexpr uint32_t q = 96;  // ticks per quarter note
constexpr uint32_t h = 2 * q;
constexpr uint32_t w = 4 * q;

// Pitches by scientific name: C4 is MIDI 60, which the ringtone writes as c
// in octave 5.
enum : uint8_t { C2 = 36, D2 = 38, E2 = 40, F2 = 41, G2 = 43, A2 = 45 };
enum : uint8_t { C3 = 48, E3 = 52, G3 = 55, B3 = 59 };
enum : uint8_t { C4 = 60, D4 = 62, E4 = 64, F4 = 65, G4 = 67, A4 = 69 };
enum : uint8_t { C5 = 72, D5 = 74, E5 = 76, F5 = 77, G5 = 79 };

using Line = std::vector<std::pair<uint8_t, uint32_t>>;

RunResult convert(const Bytes& song, const std::vector<std::string>& options) {
  TempFile midi(song);
  std::vector<std::string> argv{CANTORIX_BIN};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(midi.path());
  return runprogram(argv);
}

const std::vector<std::string> recipe = {"-auto", "-top", "-fit", "-trim"};

// "Twinkle, twinkle, little star" at 65 beats per minute, the tempo in a
// conductor track that holds no channel message; a faster tempo from bar 5
// must not change the b= of a tune that starts in bar 1. Piano on channel 1,
// a bass on channel 2 in a track of its own.
Bytes twinkle() {
  const Line tune = {{C4, q}, {C4, q}, {G4, q}, {G4, q}, {A4, q}, {A4, q}, {G4, h},
                     {F4, q}, {F4, q}, {E4, q}, {E4, q}, {D4, q}, {D4, q}, {C4, h}};
  const Line bass = {{C3, w}, {C3, h}, {E3, h}, {G3, h}, {G3, h}, {C3, w}};
  return smf(1, q,
             {SongTrack().name("Twinkle").tempo(0, 923076).tempo(4 * w, 500000).bytes(),
              SongTrack().name("Piano").program(0, 0, 0).line(0, 0, tune).bytes(),
              SongTrack().name("Bass").program(0, 1, 32).line(1, 0, bass).bytes()});
}

TEST(RealSongs, ConductorTrackGivesNameAndTempoAtTheFirstNote) {
  const RunResult plain = convert(twinkle(), {});
  EXPECT_EQ(plain.out, "Twinkle:d=4,o=5,b=65:4c,4c,4g,4g,4a,4a,2g,4f,4f,4e,4e,4d,4d,2c");
  EXPECT_EQ(plain.code, 0);
  const RunResult recipe1 = convert(twinkle(), recipe);
  EXPECT_EQ(recipe1.out, plain.out);
  EXPECT_EQ(recipe1.err, "cantorix: melody: track 2 \"Piano\", channel 1\n");
}

// "Frere Jacques" for piano, one track and one channel for both hands: the
// right hand an octave above middle C, the left hand a bass note and a
// chord at each half bar, starting with the tune's notes.
Bytes frerejacques() {
  const Line tune = {{C5, q}, {D5, q}, {E5, q}, {C5, q}, {C5, q}, {D5, q}, {E5, q},
                     {C5, q}, {E5, q}, {F5, q}, {G5, h}, {E5, q}, {F5, q}, {G5, h}};
  SongTrack piano;
  piano.name("Frere").line(0, 0, tune, 2);
  for (uint32_t bar = 0; bar < 4; ++bar) {
    for (uint32_t half = 0; half < 2; ++half) {
      const uint32_t at = bar * w + half * h;
      piano.note(0, C3, at, h - 2).note(0, G3, at, h - 2).note(0, E4, at, h - 2);
    }
  }
  return smf(0, q, {piano.bytes()});
}

TEST(RealSongs, BothHandsOnOneChannelGiveTheRightHand) {
  const RunResult r = convert(frerejacques(), recipe);
  EXPECT_EQ(r.out, "Frere:d=4,o=5,b=120:4c6,4d6,4e6,4c6,4c6,4d6,4e6,4c6,4e6,4f6,2g6,4e6,4f6,2g6");
  EXPECT_EQ(r.err, "cantorix: melody: track 1 \"Frere\", channel 1\n");
  // Without -top the last note struck of each chord is written, which here
  // is a note of the left hand's chord.
  const RunResult plain = convert(frerejacques(), {});
  EXPECT_NE(plain.out.find("4e,"), std::string::npos) << plain.out;
}

// "Mary had a little lamb" on a flute, MIDI channel 12, entering after a bar
// of pads (channel 1, three-note chords) and drums (channel 10, eighths).
Bytes lamb() {
  const Line tune = {{E4, q}, {D4, q}, {C4, q}, {D4, q}, {E4, q}, {E4, q}, {E4, h},
                     {D4, q}, {D4, q}, {D4, h}, {E4, q}, {G4, q}, {G4, h}};
  SongTrack pads;
  SongTrack drums;
  pads.name("Pads").program(0, 0, 88);
  drums.name("Drums");
  for (uint32_t bar = 0; bar < 5; ++bar) {
    pads.note(0, C3, bar * w, w - 4).note(0, E3, bar * w, w - 4).note(0, G3, bar * w, w - 4);
    for (uint32_t eighth = 0; eighth < 8; ++eighth)
      drums.note(9, eighth % 2 == 0 ? 36 : 42, bar * w + eighth * q / 2, 20);
  }
  return smf(1, q,
             {SongTrack().name("Lamb").tempo(0, 600000).bytes(), pads.bytes(), drums.bytes(),
              SongTrack().name("Flute").program(0, 11, 73).line(11, w, tune).bytes()});
}

TEST(RealSongs, TuneOnChannelTwelveAmongPadsAndDrums) {
  const RunResult r = convert(lamb(), recipe);
  EXPECT_EQ(r.out, "Lamb:d=4,o=5,b=100:4e,4d,4c,4d,4e,4e,2e,4d,4d,2d,4e,4g,2g");
  EXPECT_EQ(r.err, "cantorix: melody: track 4 \"Flute\", channel 12\n");
  EXPECT_EQ(r.code, 0);
  // cantorix-midiinfo shows the same choice.
  TempFile midi(lamb());
  const RunResult info = runprogram({std::string(CANTORIX_TOOLS_DIR) + "/cantorix-midiinfo", midi.path()});
  EXPECT_NE(info.out.find("melody (-auto): track 4 \"Flute\", channel 12\n"), std::string::npos) << info.out;
  // Without -trim the bar before the flute enters is a whole rest.
  EXPECT_EQ(convert(lamb(), {"-auto"}).out.substr(0, 24), "Lamb:d=4,o=5,b=100:1p,4e");
}

// "Twinkle" again, on a bassoon two octaves below its usual place: -fit
// lifts the whole tune by one octave, the least that puts it into octaves 4-7.
Bytes lowtwinkle() {
  const Line tune = {{C2, q}, {C2, q}, {G2, q}, {G2, q}, {A2, q}, {A2, q}, {G2, h},
                     {F2, q}, {F2, q}, {E2, q}, {E2, q}, {D2, q}, {D2, q}, {C2, h}};
  return smf(0, q, {SongTrack().name("Bassoon").line(0, 0, tune).bytes()});
}

TEST(RealSongs, LowPartIsLiftedIntoThePlayedOctaves) {
  EXPECT_EQ(convert(lowtwinkle(), {}).out,
            "Bassoon:d=4,o=5,b=120:4c3,4c3,4g3,4g3,4a3,4a3,2g3,4f3,4f3,4e3,4e3,4d3,4d3,2c3");
  EXPECT_EQ(convert(lowtwinkle(), recipe).out,
            "Bassoon:d=4,o=5,b=120:4c4,4c4,4g4,4g4,4a4,4a4,2g4,4f4,4f4,4e4,4e4,4d4,4d4,2c4");
}

}  // namespace
