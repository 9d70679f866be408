// Writers, readers and conversions on two threads at once share nothing:
// each thread writes, reads and converts what it does alone. The
// thread-sanitizer build of this test (.ci/run) reports any memory that two
// of them touch.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "midi/midinames.h"
#include "midi/midiwriter.h"
#include "ringtone/conversionoptions.h"
#include "ringtone/convert.h"
#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

// A song whose events use every width of the writer's numbers: delta times
// of one to four bytes, words (pitch bend), triples (tempo), longs (chunk
// lengths); `seed` makes the two threads' songs differ.
Bytes song(int16_t seed) {
  TempFile file;
  {
    MidiWriter w(file.c_str());
    w.writeheader(1, 1, 480);
    w.starttrack();
    for (int32_t i = 0; i < 3000; ++i) {
      const int16_t note = static_cast<int16_t>((seed * 7 + i) % 128);
      w.adddeltatime(static_cast<uint32_t>(i) * 4099u % 0x400000u);
      w.writenoteon(static_cast<int16_t>(i % 16), note, 64);
      w.writepitchbend(static_cast<int16_t>(i % 16), static_cast<int16_t>((i * 37 + seed) % 16384));
      w.writetempo(400000 + seed * 1000 + i);
      w.adddeltatime(static_cast<uint32_t>(i % 200));
      w.writenoteoff(static_cast<int16_t>(i % 16), note, 0);
    }
    w.endtrack();
  }
  return file.contents();
}

// The calls a reader makes on the bytes, and the names of the notes and
// programs they hold.
std::vector<std::string> heard(Bytes bytes) {
  Recorder r(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  EXPECT_TRUE(r.run());
  std::vector<std::string> all = r.calls;
  for (int16_t n = 0; n < 128; ++n) {
    all.push_back(notename(static_cast<uint8_t>(n)));
    all.push_back(drumname(static_cast<uint8_t>(n)));
    all.push_back(programname(n, static_cast<int16_t>(n % 16)));
  }
  return all;
}

TEST(Threads, TwoWritersAndTwoReadersShareNothing) {
  const Bytes alone[2] = {song(1), song(2)};
  const std::vector<std::string> read[2] = {heard(alone[0]), heard(alone[1])};
  ASSERT_NE(alone[0], alone[1]);
  // The calls begin with the header and the track.
  ASSERT_GT(read[0].size(), 2u);
  EXPECT_EQ(read[0][0], "header(1,1,480)");

  Bytes written[2];
  std::vector<std::string> got[2];
  bool same[2] = {true, true};
  auto work = [&](int k) {
    for (int round = 0; round < 8; ++round) {
      written[k] = song(static_cast<int16_t>(k + 1));
      got[k] = heard(alone[k]);
      same[k] = same[k] && written[k] == alone[k] && got[k] == read[k];
    }
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  for (int k = 0; k < 2; ++k) {
    EXPECT_TRUE(same[k]) << "thread " << k;
    EXPECT_EQ(written[k], alone[k]) << "thread " << k;
    EXPECT_EQ(got[k], read[k]) << "thread " << k;
  }
}

// Every format and the options that keep state of their own, on the song.
std::string converted(const Bytes& bytes) {
  std::string all;
  for (const char* format : {"rtttl", "imelody", "fmf", "arduino"}) {
    ringtone::Options options;
    std::string problem;
    std::string warning;
    EXPECT_TRUE(ringtone::parseoptions({"-auto", "-fit", "-name", "x:y", "--format=" + std::string(format)}, options,
                                       problem, warning))
        << problem;
    std::string output;
    std::string messages;
    ringtone::convertmemory(bytes.data(), bytes.size(), "song.mid", options, output, messages);
    all += output + messages;
  }
  return all;
}

TEST(Threads, TwoConversionsShareNothing) {
  const Bytes songs[2] = {song(3), song(4)};
  const std::string alone[2] = {converted(songs[0]), converted(songs[1])};
  ASSERT_NE(alone[0].find("x:d="), std::string::npos) << alone[0].substr(0, 200);
  std::string got[2];
  auto work = [&](int k) { got[k] = converted(songs[k]); };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  EXPECT_EQ(got[0], alone[0]);
  EXPECT_EQ(got[1], alone[1]);
}

}  // namespace
