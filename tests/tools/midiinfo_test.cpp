// cantorix-midiinfo through the built program: the track lines, the file lines, and
// the claim "picked by -channel N", which is checked against cantorix itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/songs.h"

namespace {

std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }

RunResult midiinfo(const Bytes& file) {
  TempFile midi(file);
  return runprogram({tool("cantorix-midiinfo"), midi.path()});
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

Bytes repeated(const Bytes& unit, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// Format 1, division 96: a conductor track whose tempo doubles at tick 192,
// a melody with a program, and a track with drums and a second channel that
// lasts until tick 384.
Bytes threetracks() {
  return smf(1, 96,
             {hex("00 ff 03 04 53 6f 6e 67   # track name Song\n"
                  "00 ff 51 03 07 a1 20      # tempo 500000\n"
                  "81 40 ff 51 03 03 d0 90   # tick 192: tempo 250000\n"
                  "00 ff 2f 00"),
              hex("00 ff 03 06 4d 65 6c 6f 64 79   # track name Melody\n"
                  "00 c0 49                        # channel 1: program 73, Flute\n"
                  "00 90 3c 40  60 80 3c 00        # c4, a quarter\n"
                  "00 90 48 40  60 80 48 00        # c5, a quarter, ends at tick 192\n"
                  "00 ff 2f 00"),
              hex("00 ff 03 05 44 72 75 6d 73   # track name Drums\n"
                  "00 c9 00                     # channel 10: program 0, drum kit 1\n"
                  "00 99 24 64                  # bass drum, note 36\n"
                  "00 91 43 40                  # channel 2: g4\n"
                  "60 89 24 00                  # tick 96\n"
                  "00 99 2a 64                  # closed hi-hat, note 42\n"
                  "60 89 2a 00                  # tick 192\n"
                  "81 40 81 43 00               # tick 384: g4 ends\n"
                  "00 ff 2f 00")});
}

TEST(ToolMidiinfo, DescribesEveryTrackAndTheFile) {
  const RunResult r = midiinfo(threetracks());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // The duration runs on one clock over all tracks: 192 ticks at 500000 us
  // and 192 at 250000 us per quarter note, 1.5 s, although the notes of
  // track 3 lie in a track without tempo events.
  EXPECT_EQ(r.out,
            "track 1 \"Song\", 27 bytes: no channel messages\n"
            "track 2 \"Melody\", 33 bytes: channel 1: 2 notes (c5..c6), program Flute, picked by -channel 1\n"
            "track 3 \"Drums\", 41 bytes: channel 2: 1 note (g5), picked by -channel 2; "
            "channel 10: 2 notes (c3..f#3), program Dr1, picked by -channel 10\n"
            "format 1, 3 tracks, division 96\n"
            "tempi: 120 bpm (500000 us per quarter note) at 0.000 s, "
            "240 bpm (250000 us per quarter note) at 1.000 s\n"
            "duration 1.500 s\n"
            // Melody: c5 then c6, half of the 384 ticks, on top for the second quarter, a leap,
            // a note a beat, named: 0.5 x 0.2^2 x 0.75 x 1.5. Channel 2: g5 throughout, on top but
            // for that quarter, a note in four beats (a held note: 4 x 0.25^2), named as drums:
            // 1 x 0.2^2 x 0.25 x 0.875 x 0.6.
            "  track 2 \"Melody\", channel 1: score 0.0225 (sounds 50% of the time, alone 100%, on top 50%, by "
            "step 0%, around f#5, 1.00 notes a beat, named as a tune)\n"
            "  track 3 \"Drums\", channel 10: drums, weighed only when nothing else plays\n"
            "  track 3 \"Drums\", channel 2: score 0.00525 (sounds 100% of the time, alone 100%, on top 75%, by "
            "step 0%, around g5, 0.25 notes a beat, named as accompaniment)\n"
            "melody (-auto): track 2 \"Melody\", channel 1\n"
            "form (-hook): no passage returns; -hook takes the tune from its first note\n");
}

// Tracks that test the converter's rule: the first track whose pre-scan (the
// first 1024 bytes) shows the channel alone or several channels, and which
// has a note on it. Every channel's notes have their own pitch, so that the
// ringtone tells which track cantorix took.
Bytes picktracks() {
  return smf(1, 96,
             {hex("00 c0 05                  # channel 1: a program only\n"
                  "00 91 3e 40  60 81 3e 00  # channel 2: d\n"
                  "00 ff 2f 00"),
              hex("00 90 40 40  60 80 40 00  # channel 1: e\n"
                  "00 ff 2f 00"),
              cat({repeated(hex("00 b2 07 64   # channel 3: main volume"), 300),
                   hex("00 92 41 40  60 82 41 00  # channel 3: f, after the first window\n"
                       "00 93 43 40  60 83 43 00  # channel 4: g, after the first window\n"
                       "00 ff 2f 00")}),
              hex("00 93 45 40  60 83 45 00  # channel 4: a\n"
                  "00 ff 2f 00"),
              hex("00 91 47 40  60 81 47 00  # channel 2: b\n"
                  "00 ff 2f 00"),
              cat({repeated(hex("00 b5 07 64   # channel 6: main volume"), 300),
                   hex("00 96 48 40  60 86 48 00  # channel 7: c6, after the first window\n"
                       "00 ff 2f 00")})});
}

// Whether one of the line's "; "-separated channel texts ends with the claim
// (so that "-channel 1" does not match "-channel 10").
bool claims(const std::string& line, const std::string& claim) {
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(line.find("; ", start), line.size());
    if (end - start >= claim.size() && line.compare(end - claim.size(), claim.size(), claim) == 0) return true;
    if (end == line.size()) return false;
    start = end + 2;
  }
}

struct Pick {
  int channel;
  int track;             // 0: no track
  std::string ringtone;  // what cantorix -channel writes
};

TEST(ToolMidiinfo, PicksAreTheConvertersPicks) {
  TempFile midi(picktracks());
  const RunResult info = runprogram({tool("cantorix-midiinfo"), midi.path()});
  ASSERT_EQ(info.code, 0) << info.err;
  const std::vector<std::string> out = lines(info.out);
  ASSERT_GE(out.size(), 6u);

  const std::string header = "cantorix:d=4,o=5,b=120:";
  const std::vector<Pick> picks{{1, 2, header + "4e"},
                                {2, 1, header + "4d"},
                                {3, 3, header + "4f"},
                                {4, 4, header + "4a"},
                                {6, 0, ""},
                                {7, 0, ""}};
  for (const Pick& p : picks) {
    const std::string claim = "picked by -channel " + std::to_string(p.channel);
    for (int track = 1; track <= 6; ++track) {
      const std::string& line = out[static_cast<size_t>(track - 1)];
      const bool claimed = claims(line, claim);
      EXPECT_EQ(claimed, track == p.track) << "channel " << p.channel << ", line: " << line;
    }
    const RunResult converted = runprogram({CANTORIX_BIN, "-channel", std::to_string(p.channel), midi.path()});
    EXPECT_EQ(converted.out, p.ringtone) << "-channel " << p.channel;
  }
  // Notes that no -channel value reaches say why.
  EXPECT_NE(out[2].find("channel 4: 1 note (g5), not picked (-channel 4 takes track 4)"), std::string::npos) << out[2];
  EXPECT_NE(out[4].find("channel 2: 1 note (b5), not picked (-channel 2 takes track 1)"), std::string::npos) << out[4];
  EXPECT_EQ(out[5], "track 6, 1212 bytes: channel 6: no notes; channel 7: 1 note (c6), not picked by any -channel");
}

// A track whose first window holds no channel message (here a set-up
// message longer than the window) is read by cantorix, and cantorix-midiinfo says so;
// a note byte above 127, which no ringtone plays, is not counted.
TEST(ToolMidiinfo, TrackWithoutChannelInItsFirstWindowIsPicked) {
  Bytes setup(1100, 0x11);
  const Bytes track =
      cat({hex("00 f0"), varlen(1101), setup, hex("f7  00 92 45 40  60 82 45 00  00 92 c8 40  00 ff 2f 00")});
  TempFile midi(smf(0, 96, {track}));
  const RunResult info = runprogram({tool("cantorix-midiinfo"), midi.path()});
  ASSERT_EQ(info.code, 0) << info.err;
  const std::vector<std::string> out = lines(info.out);
  ASSERT_GE(out.size(), 1u);
  EXPECT_TRUE(claims(out[0], "1 note (a5), picked by -channel 3")) << out[0];
  const RunResult converted = runprogram({CANTORIX_BIN, "-channel", "3", midi.path()});
  EXPECT_EQ(converted.out, "cantorix:d=4,o=5,b=120:4a") << converted.err;
}

// The form -hook finds in the -auto melody: the verse twice, then the
// chorus, which returns after the bridge and once more.
TEST(ToolMidiinfo, ShowsTheFormWithTheChorus) {
  const RunResult r = midiinfo(PopSong::file(PopSong::whole()));
  EXPECT_EQ(r.code, 0);
  const size_t last = r.out.rfind('\n', r.out.size() - 2);
  EXPECT_EQ(r.out.substr(last + 1),
            "form (-hook): bars of 4 beats from the first note: A bar 1 (4), A bar 5 (4), B bar 9 (8, chorus), "
            "B bar 21 (8, chorus), B bar 29 (8, chorus)\n");
}

TEST(ToolMidiinfo, FilesWithoutTempoOrTracks) {
  const RunResult none = midiinfo(smf(1, 96, {}));
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.out,
            "format 1, 0 tracks, division 96\n"
            "tempo 120 bpm (500000 us per quarter note), the default\n"
            "duration 0.000 s\n"
            "melody (-auto): none\n");

  // One tempo, at tick 0, is the file's tempo.
  const RunResult one = midiinfo(smf(0, 480,
                                     {hex("00 ff 51 03 09 27 c0        # tempo 600000\n"
                                          "00 90 3c 40  83 60 80 3c 00  # a quarter (480 ticks)\n"
                                          "00 ff 2f 00")}));
  EXPECT_EQ(one.code, 0);
  EXPECT_EQ(one.out,
            "track 1, 20 bytes: channel 1: 1 note (c5), picked by -channel 1\n"
            "format 0, 1 track, division 480\n"
            "tempo 100 bpm (600000 us per quarter note)\n"
            "duration 0.600 s\n"
            "  track 1, channel 1: score 0.04 (sounds 100% of the time, alone 100%, on top 100%, by step 0%, "
            "around c5, 1.00 notes a beat)\n"
            "melody (-auto): track 1, channel 1\n"
            "form (-hook): no passage returns; -hook takes the tune from its first note\n");
}

TEST(ToolMidiinfo, LongTempoListsAreCut) {
  Bytes track;
  for (int i = 0; i < 10; ++i) track = cat({track, hex("60 ff 51 03 07 a1 20   # every quarter: tempo 500000")});
  const RunResult r = midiinfo(smf(0, 96, {cat({track, hex("00 ff 2f 00")})}));
  EXPECT_EQ(r.code, 0);
  const std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[2].rfind("tempi: 120 bpm (500000 us per quarter note) at 0.500 s, ", 0), 0u) << out[2];
  EXPECT_NE(out[2].find("at 4.000 s, and 2 more"), std::string::npos) << out[2];
  EXPECT_EQ(out[3], "duration 5.000 s");
  EXPECT_EQ(out[4], "melody (-auto): none");
}

// Three million tempo changes (21 MB) are listed as eight and a count, in
// the memory ten take: they are counted, not kept. (The files are made
// first, so that the test's own memory, which a child starts with, is small
// again when the program runs.)
TEST(ToolMidiinfo, TempoChangesTakeNoMemoryBeyondTheListed) {
  const auto tempofile = [](int count) {
    const Bytes change = hex("01 ff 51 03 07 a1 20   # every tick: tempo 500000");
    Bytes track;
    track.reserve(change.size() * static_cast<size_t>(count) + 4);
    for (int i = 0; i < count; ++i) track.insert(track.end(), change.begin(), change.end());
    return std::make_unique<TempFile>(smf(0, 96, {cat({track, hex("00 ff 2f 00")})}));
  };
  const std::unique_ptr<TempFile> many = tempofile(3000000), few = tempofile(10);
  const RunResult large = runprogram({tool("cantorix-midiinfo"), many->path()});
  const RunResult small = runprogram({tool("cantorix-midiinfo"), few->path()});
  ASSERT_EQ(large.code, 0) << large.err;
  EXPECT_NE(large.out.find(" s, and 2999992 more\n"), std::string::npos) << large.out;
  EXPECT_LT(large.peakkb, small.peakkb + 8192) << "KiB at most for 10 tempo changes: " << small.peakkb;
}

// cantorix refuses time code divisions; cantorix-midiinfo says so and promises no pick.
TEST(ToolMidiinfo, TimeCodeDivisionIsNoPick) {
  const Bytes file = smf(0, 0xE728, {hex("00 90 3c 40  60 80 3c 00  00 ff 2f 00  # 25 frames of 40 ticks")});
  const RunResult r = midiinfo(file);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "track 1, 12 bytes: channel 1: 1 note (c5), not picked by any -channel\n"
            "format 0, 1 track, division -6360 (not ticks per quarter note: cantorix refuses the file)\n"
            "tempo 120 bpm (500000 us per quarter note), the default\n"
            "duration unknown\n"
            "melody (-auto): none\n");
  TempFile midi(file);
  EXPECT_EQ(runprogram({CANTORIX_BIN, midi.path()}).code, 1);
}

// A damaged file gets the reader's reasons and where it stopped, no summary.
TEST(ToolMidiinfo, DamagedFileFails) {
  TempFile midi(cat({mthd(0, 1, 96), hex("4d 54 72 6b 00 00 00 10   # MTrk of 16 bytes, 4 present\n"
                                         "00 90 3c 40               # 0x17: note on, then the end")}));
  const RunResult r = runprogram({tool("cantorix-midiinfo"), midi.path()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  const std::string in = "cantorix-midiinfo: " + midi.path() + ": ";
  EXPECT_EQ(r.err, in + "unexpected end of file\n" + in + "unexpected end of file\n" + in + "midi error at 0x0017\n");
}

}  // namespace
