// cantorix-midiflatten through the built program: the format 0 file it writes, the
// same events at the same absolute times for several kinds of input, and
// inputs it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "midi/midimerger.h"
#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }

std::string unusedpath() {
  TempFile placeholder;
  return placeholder.path();
}

TEST(ToolMidiflatten, WritesOneTrackInTimeOrder) {
  TempFile in(smf(1, 96,
                  {hex("00 ff 51 03 07 a1 20   # 0: tempo\n"
                       "60 ff 01 01 61         # 96: text a\n"
                       "00 ff 2f 00            # 96"),
                   hex("00 90 3c 40            # 0: note on\n"
                       "60 80 3c 00            # 96: note off\n"
                       "60 ff 2f 00            # 192")}));
  TempFile out;
  const RunResult r = runprogram({tool("cantorix-midiflatten"), in.path(), out.path()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(out.contents(), hex("4d 54 68 64 00 00 00 06  00 00 00 01 00 60   # MThd: format 0, 1 track, 96\n"
                                "4d 54 72 6b 00 00 00 18                     # MTrk, 24 bytes\n"
                                "00 ff 51 03 07 a1 20                        # 0: track 1 before track 2\n"
                                "00 90 3c 40\n"
                                "60 ff 01 01 61                              # 96: one delta time per time\n"
                                "00 80 3c 00\n"
                                "60 ff 2f 00                                 # 192: the latest End of Track"));
}

// Data left in the file are shown with their place, which the flattened
// file moves: "sysexinfile(stream,98,2000)" is kept as "sysexinfile(stream,2000)".
std::string withoutplace(std::string call) {
  const size_t stream = call.find("infile(");
  if (stream == std::string::npos) return call;
  const size_t from = call.find(',', stream) + 1;
  const size_t to = call.find(',', from) + 1;
  return call.erase(from, to - from);
}

// The events and their ticks as a reader sees them, without the End of
// Track events, which the flattened file has only one of.
template <class Reader>
std::vector<std::string> eventsof(const std::string& path, std::vector<std::string>* endings = nullptr) {
  BasicRecorder<Reader> r(path.c_str());
  r.withticks = true;
  EXPECT_EQ(r.run(), 1) << path;
  std::vector<std::string> out;
  for (const std::string& c : r.calls) {
    if (c.find('@') == std::string::npos) continue;
    if (c.rfind("endoftrack()", 0) == 0) {
      if (endings != nullptr) endings->push_back(c);
      continue;
    }
    out.push_back(withoutplace(c));
  }
  return out;
}

uint32_t tickof(const std::string& call) { return static_cast<uint32_t>(std::stoul(call.substr(call.find('@') + 1))); }

struct FlattenCase {
  const char* name;
  Bytes file;
};
void PrintTo(const FlattenCase& c, std::ostream* os) { *os << c.name; }

class ToolMidiflattenFiles : public testing::TestWithParam<FlattenCase> {};

// Merged input and flattened output deliver the same events at the same
// ticks; the one End of Track lies where the input's last one does.
TEST_P(ToolMidiflattenFiles, SameEventsAtSameTimes) {
  TempFile in(GetParam().file);
  TempFile out;
  const RunResult r = runprogram({tool("cantorix-midiflatten"), in.path(), out.path()});
  ASSERT_EQ(r.code, 0) << r.err;

  std::vector<std::string> inends;
  std::vector<std::string> outends;
  const std::vector<std::string> merged = eventsof<MidiMerger>(in.path(), &inends);
  const std::vector<std::string> flat = eventsof<MidiReader>(out.path(), &outends);
  EXPECT_EQ(flat, merged);
  ASSERT_EQ(outends.size(), 1u);
  uint32_t last = 0;
  for (const std::string& e : inends) last = std::max(last, tickof(e));
  EXPECT_EQ(tickof(outends[0]), last);

  Recorder header(out.path().c_str());
  header.run();
  Recorder original(in.path().c_str());
  original.run();
  const std::string division = original.calls[0].substr(original.calls[0].rfind(','));
  EXPECT_EQ(header.calls[0], "header(0,1" + division);
}

// Tracks that interleave, rely on running status while the others are read,
// and end at different times; meta events and system exclusive data, one of
// them too large for the reader's window.
Bytes interleaved() {
  return smf(1, 480,
             {hex("00 ff 03 04 53 6f 6e 67   # 0: track name\n"
                  "00 ff 51 03 07 a1 20      # 0: tempo\n"
                  "00 ff 58 04 03 02 18 08   # 0: 3/4\n"
                  "00 ff 59 02 fe 01         # 0: key signature\n"
                  "87 40 ff 51 03 06 1a 80   # 960: tempo 400000\n"
                  "00 ff 2f 00"),
              hex("00 c0 49                  # 0: program\n"
                  "00 b0 65 00  00 b0 64 00  00 b0 06 02   # 0: pitch bend range\n"
                  "00 90 3c 5a               # 0: note on\n"
                  "81 70 3c 00               # 240: running status\n"
                  "00 3e 50                  # 240\n"
                  "81 70 e0 00 40            # 480: pitch bend\n"
                  "83 60 80 3e 00            # 960\n"
                  "00 ff 2f 00"),
              cat({hex("00 f0 05 7e 7f 09 01 f7   # 0: GM system on\n"
                       "0a 99 24 64               # 10: drums\n"
                       "0a 2a 50                  # 20: running status\n"
                       "82 5e f0 8f 50            # 370: sysex of 2000 bytes"),
                   Bytes(1999, 0x22), hex("f7"),
                   hex("00 89 24 00  00 2a 00     # 370\n"
                       "8e 20 ff 2f 00            # 2194: the latest end")})});
}

// Format 2: independent patterns, flattened onto one time line all the same.
Bytes patterns() {
  return smf(2, 96,
             {hex("00 90 3c 40  60 80 3c 00  00 ff 2f 00"), hex("30 91 40 40  30 81 40 00  00 ff 2f 00"),
              hex("00 ff 2f 00   # an empty pattern")});
}

INSTANTIATE_TEST_SUITE_P(ToolMidiflattenInputs, ToolMidiflattenFiles,
                         testing::Values(FlattenCase{"Interleaved", interleaved()}, FlattenCase{"Format2", patterns()},
                                         FlattenCase{"Format0", readfile(std::string(CANTORIX_SOURCE_DIR) +
                                                                         "/examples/odetojoy.mid")}),
                         [](const testing::TestParamInfo<FlattenCase>& p) { return p.param.name; });

// The large system exclusive data were copied from the input, byte for byte.
TEST(ToolMidiflatten, LargeDataAreCopied) {
  TempFile in(interleaved());
  TempFile out;
  ASSERT_EQ(runprogram({tool("cantorix-midiflatten"), in.path(), out.path()}).code, 0);
  const Bytes written = out.contents();
  const Bytes sysex = cat({hex("f0 8f 50"), Bytes(1999, 0x22), hex("f7")});
  EXPECT_NE(std::search(written.begin(), written.end(), sysex.begin(), sysex.end()), written.end());
}

struct RefusedCase {
  const char* name;
  Bytes file;
  std::string err;  // %IN% stands for the input's name
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class ToolMidiflattenRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(ToolMidiflattenRefused, FailsWithoutOutput) {
  TempFile in(GetParam().file);
  const std::string outname = unusedpath();
  const RunResult r = runprogram({tool("cantorix-midiflatten"), in.path(), outname});
  EXPECT_EQ(r.code, 1);
  std::string err = GetParam().err;
  for (size_t at; (at = err.find("%IN%")) != std::string::npos;) err.replace(at, 4, in.path());
  EXPECT_EQ(r.err, err);
  EXPECT_NE(access(outname.c_str(), F_OK), 0) << "output left behind";
}

INSTANTIATE_TEST_SUITE_P(
    ToolMidiflattenInputs, ToolMidiflattenRefused,
    testing::Values(RefusedCase{"NoTracks", smf(1, 96, {}), "cantorix-midiflatten: %IN%: has no tracks\n"},
                    // The reader ends a track at a delta time of 2^24 ticks; a merged
                    // file with such a pause could not be read back.
                    RefusedCase{
                        "UnrealisticPause",
                        smf(1, 96,
                            {hex("00 90 3c 40  88 80 80 00 80 3c 00  00 ff 2f 00   # note off after 2^24 ticks"),
                             hex("00 91 3e 40  60 81 3e 00  00 ff 2f 00")}),
                        "cantorix-midiflatten: %IN%: warning: Unrealistic large pause found\n"
                        "cantorix-midiflatten: %IN%: warning: Unrealistic large pause found\n"
                        "cantorix-midiflatten: %IN%: cannot merge across an unrealistic pause\n"},
                    RefusedCase{"Truncated",
                                cat({mthd(1, 2, 96), mtrk(hex("00 90 3c 40  60 80 3c 00  00 ff 2f 00")),
                                     hex("4d 54 72 6b 00 00 00 08   # MTrk of 8 bytes, 4 present\n"
                                         "00 91 3e 40               # 0x2b: note on, then the end")}),
                                "cantorix-midiflatten: %IN%: unexpected end of file\n"
                                "cantorix-midiflatten: %IN%: unexpected end of file\n"
                                "cantorix-midiflatten: %IN%: midi error at 0x002b\n"}),
    [](const testing::TestParamInfo<RefusedCase>& p) { return p.param.name; });

}  // namespace
