// cantorix-midicopy through the built program: identity copies, the channel table
// from -map and -drop, and failures that leave no output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

// Hand-built MIDI files go to temporary paths, the built program copies them, and the tests judge
// exit code, standard error and output. The unmapped copy is compared byte for byte. Copies under
// channel options are read back through a recorder and compared as one string of event calls with
// ticks, so that the encoding does not matter there. The failure test instead checks that nothing
// exists at the output path.
std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }

// The event calls of a file with their ticks, without the chunk calls.
std::string events(const std::string& path) {
  Recorder r(path.c_str());
  // The loop below tells events from chunk calls by the '@' before the tick. Without this setting
  // no call would carry it and the result would be empty.
  r.withticks = true;
  EXPECT_EQ(r.run(), 1) << path;
  std::string out;
  for (const std::string& c : r.calls)
    if (c.find('@') != std::string::npos) out += (out.empty() ? "" : " ") + c;
  return out;
}

// Written as the writer writes: running status for Note On and Note Off only,
// a Note Off right after a Note On as a Note On with velocity 0.
Bytes canonical() {
  // The identity test compares bytes, so this input must already have the form the writer chooses.
  // The same events in another encoding, such as a full 80 3c 00 right after the first note on,
  // would come back as different bytes.
  return smf(1, 96,
             {hex("00 ff 03 04 53 6f 6e 67   # track name Song\n"
                  "00 ff 51 03 07 a1 20      # tempo 500000\n"
                  "00 ff 58 04 04 02 18 08   # 4/4\n"
                  "00 ff 2f 00"),
              hex("00 c0 49                  # program 73\n"
                  "00 b0 07 64               # main volume\n"
                  "00 90 3c 40               # note on c\n"
                  "60 3c 00                  # running status: its note off\n"
                  "00 3e 40                  # note on d\n"
                  "00 e0 00 40               # pitch bend\n"
                  "60 80 3e 00               # note off d: a Note Off after another status\n"
                  "00 f0 05 7e 7f 09 01 f7   # GM system on\n"
                  "00 ff 2f 00")});
}

TEST(ToolMidicopy, IdentityCopyIsTheSameFile) {
  TempFile in(canonical());
  TempFile out;
  const RunResult r = runprogram({tool("cantorix-midicopy"), in.path(), out.path()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(out.contents(), in.contents());
}

// Channels 1, 2, 3 and 10 in two tracks, with ticks that show where the
// delta times of dropped events go.
Bytes fourchannels() {
  // The low half of a status byte is the channel less one: 91 is channel 2. That channel's note
  // off holds the 60 (96 ticks) before channel 1's note off, whose own delta time is 0. If
  // dropping channel 2 lost its delta time, channel 1's note off would move from 96 to 0.
  return smf(1, 96,
             {hex("00 90 3c 40      # channel 1: note on\n"
                  "00 91 3e 40      # channel 2: note on\n"
                  "60 81 3e 00      # 96: channel 2: note off\n"
                  "00 80 3c 00      # 96: channel 1: note off\n"
                  "00 ff 20 01 01   # 96: channel prefix naming channel 2\n"
                  "30 ff 2f 00      # 144"),
              hex("00 c9 10         # channel 10: drum kit\n"
                  "30 92 40 40      # 48: channel 3: note on\n"
                  "30 82 40 00      # 96: channel 3: note off\n"
                  "00 ff 2f 00")});
}

// The options count channels from 1, the expected calls from 0: channel 10 in an option is 9 in a
// call.
struct MapCase {
  const char* name;
  std::vector<std::string> options;
  std::string events;
};
// GoogleTest finds this overload by its name and prints the case with it in failure messages.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class ToolMidicopyMap : public testing::TestWithParam<MapCase> {};

TEST_P(ToolMidicopyMap, WritesTheTablesChannels) {
  const MapCase& c = GetParam();
  TempFile in(fourchannels());
  TempFile out;
  // The options go before the two paths, and the input path before the output path.
  std::vector<std::string> argv{tool("cantorix-midicopy")};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back(in.path());
  argv.push_back(out.path());
  const RunResult r = runprogram(argv);
  // A failed run ends the test here, before the output is read back.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(events(out.path()), c.events);
}

// Swap shows that an event is mapped once, by its original channel: applying 1=2 and then 2=1 in
// turn would bring channel 1 back to 1. The channel prefix follows its channel, renamed in Swap
// and gone in MapAndDrop. A dropped channel does not shorten its track: in LaterDropWins the
// second track still ends at 96.
INSTANTIATE_TEST_SUITE_P(
    ToolMidicopyOptions, ToolMidicopyMap,
    testing::Values(MapCase{"Identity",
                            {},
                            "noteon(0,60,64)@0 noteon(1,62,64)@0 noteoff(1,62,0)@96 noteoff(0,60,0)@96 "
                            "channelprefix(1)@96 endoftrack()@144 programchange(9,16)@0 noteon(2,64,64)@48 "
                            "noteoff(2,64,0)@96 endoftrack()@96"},
                    MapCase{"MapAndDrop",
                            {"-map", "1=3", "-drop", "2"},
                            "noteon(2,60,64)@0 noteoff(2,60,0)@96 endoftrack()@144 programchange(9,16)@0 "
                            "noteon(2,64,64)@48 noteoff(2,64,0)@96 endoftrack()@96"},
                    MapCase{"Swap",
                            {"-map", "1=2", "-map", "2=1"},
                            "noteon(1,60,64)@0 noteon(0,62,64)@0 noteoff(0,62,0)@96 noteoff(1,60,0)@96 "
                            "channelprefix(0)@96 endoftrack()@144 programchange(9,16)@0 noteon(2,64,64)@48 "
                            "noteoff(2,64,0)@96 endoftrack()@96"},
                    MapCase{"LaterMapWins",
                            {"-drop", "10", "-map", "10=16"},
                            "noteon(0,60,64)@0 noteon(1,62,64)@0 noteoff(1,62,0)@96 noteoff(0,60,0)@96 "
                            "channelprefix(1)@96 endoftrack()@144 programchange(15,16)@0 noteon(2,64,64)@48 "
                            "noteoff(2,64,0)@96 endoftrack()@96"},
                    MapCase{"LaterDropWins",
                            {"-map", "3=1", "-drop", "3"},
                            "noteon(0,60,64)@0 noteon(1,62,64)@0 noteoff(1,62,0)@96 noteoff(0,60,0)@96 "
                            "channelprefix(1)@96 endoftrack()@144 programchange(9,16)@0 endoftrack()@96"}),
    [](const testing::TestParamInfo<MapCase>& p) { return p.param.name; });

// A damaged input fails after the copy has begun: the half-written output
// is removed, and the message says where reading stopped.
TEST(ToolMidicopy, DamagedInputLeavesNoOutput) {
  // The first track is intact, so there is something to copy before the damage. The second track's
  // data start at 0x2a and the file ends at 0x2e; the place reported is the status byte of the
  // last event begun, 0x2b, not the end.
  TempFile in(cat({mthd(1, 2, 96), mtrk(hex("00 90 3c 40  60 80 3c 00  00 ff 2f 00")),
                   hex("4d 54 72 6b 00 00 00 08   # MTrk of 8 bytes, 4 present\n"
                       "00 90 3e 40               # 0x2b: note on, then the end")}));
  std::string outname;
  {
    // Only the path is kept. The placeholder is destroyed before the program runs, so the check at
    // the end is about the program's own output.
    TempFile placeholder;
    outname = placeholder.path();
  }
  const RunResult r = runprogram({tool("cantorix-midicopy"), in.path(), outname});
  EXPECT_EQ(r.code, 1);
  const std::string from = "cantorix-midicopy: " + in.path() + ": ";
  EXPECT_EQ(r.err,
            from + "unexpected end of file\n" + from + "unexpected end of file\n" + from + "midi error at 0x002b\n");
  // access returns 0 when the path exists, so any other value means that no file is there.
  EXPECT_NE(access(outname.c_str(), F_OK), 0) << "output left behind";
}

}  // namespace
