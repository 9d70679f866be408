// The whole conversion as the program and the web page run it: the input
// opened once and shared by the survey and the converter, and a section
// that ends the reading of the file.
#include "ringtone/convert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ringtone/converter.h"
#include "ringtone/filters.h"
#include "tests/support/fixtures.h"

namespace {

// Division 8: one tick is one 32nd note; c, d, e of a quarter each.
const Bytes threenotes = hex("00 90 3c 40  08 80 3c 40  00 90 3e 40  08 80 3e 40  00 90 40 40  08 80 40 40");

struct Result {
  int code = -1;
  std::string output;
  std::string messages;
};

// Converts the bytes as an open stream whose name is a file that does not
// exist: whatever the conversion reads, it reads through the stream.
Result convertstream(const Bytes& file, const ringtone::Options& options) {
  TempFile midi(file);
  FILE* stream = std::fopen(midi.c_str(), "rb");
  Result result;
  if (stream == nullptr) return result;
  ringtone::Source source;
  source.name = "/nonexistent/song.mid";
  source.stream = stream;
  ringtone::Reporter report(&result.messages);
  {
    ringtone::Conversion conversion(source, options, report);
    ringtone::StringOut out(result.output);
    if (conversion.isopen()) result.code = conversion.run(out);
  }
  std::fclose(stream);
  return result;
}

Result convertbytes(const Bytes& file, const ringtone::Options& options) {
  Result result;
  result.code = ringtone::convertmemory(file.data(), file.size(), "song.mid", options, result.output, result.messages);
  return result;
}

ringtone::Options automatic() {
  ringtone::Options options;
  options.automatic = true;
  return options;
}

TEST(Conversion, SurveyAndConverterReadTheStreamItWasGiven) {
  // The tune is on channel 2 of track 2; track 1 only names the song.
  const Bytes file = smf(1, 8,
                         {hex("00 ff 03 04 53 6f 6e 67  00 ff 2f 00"),
                          hex("00 91 3c 40  08 81 3c 40  00 91 3e 40  08 81 3e 40  00 ff 2f 00")});
  const Result r = convertstream(file, automatic());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, "Song:d=4,o=5,b=120:4c,4d");
  EXPECT_EQ(r.messages, "cantorix: melody: track 2, channel 2\n");
  // With no notes on the channel asked for, the report surveys the same stream.
  ringtone::Options channel3;
  channel3.channel = 2;
  const Result none = convertstream(file, channel3);
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.output, "");
  EXPECT_EQ(none.messages, "cantorix: no notes on channel 3; notes on channel 2 (track 2); try -channel 2 or -auto\n");
}

// The track is cut short after its third note: reading it to its end fails,
// a section that is complete before the damage ends the reading there.
TEST(Conversion, CompleteSectionLeavesTheDamagedTailUnread) {
  const Bytes whole = smf(0, 8, {cat({threenotes, hex("00 ff 2f 00")})});
  // Cut in the last Note Off, whose status byte stands at 0x2b: 14 bytes of
  // header, 8 of chunk header, 8 for each of the first two notes, 5 more.
  const Bytes cut = slice(whole, 0, whole.size() - 6);
  struct Case {
    const char* name;
    int32_t notes, lengthms;
    int code;
    std::string output;
  };
  const Case cases[] = {
      {"the whole tune", -1, -1, 1, "cantorix:d=4,o=5,b=120:4c,4dsong.mid: midi error at 0x002b\n"},
      {"two notes", 2, -1, 0, "cantorix:d=4,o=5,b=120:4c,4d"},
      {"one second", -1, 1000, 0, "cantorix:d=4,o=5,b=120:4c,4d"},
      {"three notes, the third in the damage", 3, -1, 1,
       "cantorix:d=4,o=5,b=120:4c,4dsong.mid: midi error at 0x002b\n"},
  };
  for (const Case& c : cases) {
    ringtone::Options options;
    options.notes = c.notes;
    options.lengthms = c.lengthms;
    const Result r = convertbytes(cut, options);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.output, c.output) << c.name;
    EXPECT_EQ(r.messages.empty(), c.code == 0) << c.name << ": " << r.messages;
    const Result s = convertstream(cut, options);
    EXPECT_EQ(s.code, c.code) << c.name;
    EXPECT_EQ(s.output.substr(0, 28), c.output.substr(0, 28)) << c.name;
  }
}

// A damaged file's ringtone keeps the file's name and tempo before the error
// line also through the filters that hold the tune until its end.
TEST(Conversion, DamagedFileKeepsItsNameAndTempoThroughHoldingFilters) {
  // "Tune" at 100 beats per minute (600000 us a beat), then c, d, e, cut in the last Note Off.
  const Bytes whole =
      smf(0, 8, {cat({hex("00 ff 03 04 54 75 6e 65  00 ff 51 03 09 27 c0"), threenotes, hex("00 ff 2f 00")})});
  const Bytes cut = slice(whole, 0, whole.size() - 6);
  struct Case {
    const char* name;
    bool fit, hook;
  };
  for (const Case& c : {Case{"plain", false, false}, Case{"-fit", true, false}, Case{"-hook", false, true},
                        Case{"-fit -hook", true, true}}) {
    ringtone::Options options;
    options.fit = c.fit;
    options.hook = c.hook;
    const Result r = convertbytes(cut, options);
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(r.output, "Tune:d=4,o=5,b=100:4c,4dsong.mid: midi error at 0x003a\n") << c.name;
  }
}

// A later track that is no track at all goes unread once the notes are there.
TEST(Conversion, CompleteSectionLeavesLaterTracksUnread) {
  const Bytes file = cat({mthd(1, 2, 8), mtrk(cat({threenotes, hex("00 ff 2f 00")})), hex("58 58 58 58 00 00 00 00")});
  ringtone::Options options;
  const Result whole = convertbytes(file, options);
  EXPECT_EQ(whole.code, 1);
  EXPECT_EQ(whole.messages, "error: missing midi track MTrk\n");
  options.notes = 3;
  const Result three = convertbytes(file, options);
  EXPECT_EQ(three.code, 0);
  EXPECT_EQ(three.output, "cantorix:d=4,o=5,b=120:4c,4d,4e");
  EXPECT_EQ(three.messages, "");
}

// The highest key down under another, in either word of the 128 keys.
TEST(HeldKeys, HighestBelow) {
  struct Case {
    std::vector<int16_t> down;
    int16_t key, below;
  };
  const Case cases[] = {
      {{}, 127, -1},      {{60}, 60, -1},           {{60}, 61, 60},          {{0, 64}, 64, 0},
      {{63, 64}, 64, 63}, {{10, 70, 127}, 127, 70}, {{10, 70, 127}, 70, 10}, {{127}, 127, -1},
      {{5, 6, 7}, 0, -1}, {{100, 101}, 127, 101},
  };
  for (const Case& c : cases) {
    ringtone::HeldKeys keys;
    for (int16_t k : c.down) keys.press(k);
    EXPECT_EQ(keys.highestbelow(c.key), c.below) << "under " << c.key;
  }
  // A released key is no longer found; the one under it is.
  ringtone::HeldKeys keys;
  keys.press(40);
  keys.press(70);
  keys.press(90);
  keys.release(70);
  EXPECT_EQ(keys.highestbelow(90), 40);
}

// A tune longer than -fit holds is read twice; its reader's messages are
// reported once, and every note is moved as in a short tune.
TEST(Conversion, FitOnATuneTooLongToHold) {
  const size_t count = ringtone::Fit::holdlimit + 1;
  Bytes track;
  for (size_t i = 0; i < count; ++i) {
    const Bytes note = hex("00 90 1e 40  08 80 1e 40");  // MIDI note 30, two octaves below the played ones
    track.insert(track.end(), note.begin(), note.end());
  }
  const Bytes file = smf(0, 8, {cat({track, hex("00 ff 2f 00")}), hex("00 ff 2f 00")});  // format 0, two tracks
  ringtone::Options options;
  options.fit = true;
  const Result r = convertbytes(file, options);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.messages, "warning: wrong midi type\n");
  std::string expected = "cantorix:d=4,o=5,b=120:4f#4";  // note 54
  for (size_t i = 1; i < count; ++i) expected += ",4f#4";
  EXPECT_EQ(r.output.size(), expected.size());
  EXPECT_TRUE(r.output == expected);
}

}  // namespace
