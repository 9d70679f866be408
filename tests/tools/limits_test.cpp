// The reader's limits through the built programs. Events of 32 KiB and more
// through cantorix-midicopy and cantorix-midiflatten: whatever a tool writes reads back, and
// such an event arrives whole (or, for a meta event whose count runs past the
// end of the input, cut to the bytes that are there). A header announcing
// more tracks than can be read fails in every program, with no output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }

const Bytes note = hex("00 90 3c 40  60 3c 00");
const Bytes eot = hex("00 ff 2f 00");

// n data bytes ending in F7, behind F0 and their count.
Bytes sysex(uint32_t n) { return cat({hex("00 f0"), varlen(n), counting(n - 1), hex("f7")}); }

struct LargeCase {
  const char* name;
  Bytes file;
  std::string handler;  // the call that carries the large event, up to its position
  int32_t length;       // and the length it gets in the copy
};
void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

const LargeCase largecases[] = {
    // A sample dump: one message of 40 KB between the notes.
    {"Sysex40KB", smf(0, 96, {cat({note, sysex(40000), note, eot})}), "sysexinfile(stream,", 40000},
    {"Sysex70KB", smf(0, 96, {cat({note, sysex(70000), note, eot})}), "sysexinfile(stream,", 70000},
    {"Meta40KB", smf(0, 96, {cat({note, hex("00 ff 01"), varlen(40000), counting(40000), note, eot})}),
     "metainfile(01,stream,", 40000},
    // The count says 70000, the file ends after 33000 of them: the copy holds
    // those 33000 as a complete event.
    {"MetaCountPastTheEnd", smf(1, 96, {cat({note, eot}), cat({hex("00 ff 01"), varlen(70000), counting(33000)})}),
     "metainfile(01,stream,", 33000},
};

class LargeEvent : public testing::TestWithParam<LargeCase> {};

// From a file the tools read through a window onto the stream; from a pipe
// (standard input) the whole input is held in memory, with no stream.
TEST_P(LargeEvent, EveryToolsOutputReadsBack) {
  const LargeCase& c = GetParam();
  TempFile in(c.file);
  for (const char* name : {"cantorix-midicopy", "cantorix-midiflatten"})
    for (bool piped : {false, true}) {
      SCOPED_TRACE(std::string(name) + (piped ? " from a pipe" : " from a file"));
      TempFile out;
      const RunResult r =
          piped ? runprogram({"/bin/sh", "-c", "exec \"$0\" - \"$2\" < \"$1\"", tool(name), in.path(), out.path()})
                : runprogram({tool(name), in.path(), out.path()});
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      Recorder copy(out.c_str());
      EXPECT_EQ(copy.run(), 1);
      int found = 0;
      for (const std::string& call : copy.calls) {
        EXPECT_NE(call.compare(0, 6, "error("), 0) << call;
        const std::string tail = "," + std::to_string(c.length) + ")";
        if (call.compare(0, c.handler.size(), c.handler) == 0 && call.size() > tail.size() &&
            call.compare(call.size() - tail.size(), tail.size(), tail) == 0)
          ++found;
      }
      EXPECT_EQ(found, 1) << c.handler << c.length;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, LargeEvent, testing::ValuesIn(largecases),
                         [](const testing::TestParamInfo<LargeCase>& p) { return std::string(p.param.name); });

// 40000 tracks announced: more than 16-bit signed track numbers can count.
TEST(TooManyTracks, EveryProgramFailsWithTheReason) {
  TempFile in(cat({mthd(1, 40000, 96), mtrk(cat({note, eot}))}));
  const std::string reason = "40000 tracks announced, at most 32767 can be read\n";
  const std::string where = in.path() + ": midi error at 0x0000\n";
  std::string out;
  {
    TempFile placeholder;
    out = placeholder.path();
  }
  // The companion programs name themselves and the file in every line.
  const auto told = [&](const std::string& program) {
    const std::string about = program + ": " + in.path() + ": ";
    return about + reason + program + ": " + where;
  };
  struct Case {
    std::vector<std::string> argv;
    std::string out, err;
  } cases[] = {
      {{CANTORIX_BIN, in.path()}, where, "error: " + reason},
      {{tool("cantorix-midiinfo"), in.path()}, "", told("cantorix-midiinfo")},
      {{tool("cantorix-mididump"), in.path()}, "", told("cantorix-mididump")},
      {{tool("cantorix-mididump"), "-merged", in.path()}, "", told("cantorix-mididump")},
      {{tool("cantorix-midicopy"), in.path(), out}, "", told("cantorix-midicopy")},
      {{tool("cantorix-midiflatten"), in.path(), out}, "", told("cantorix-midiflatten")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    const RunResult r = runprogram(c.argv);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "output left behind";
  }
}

// Two track chunks more than the header announces: every program reads the
// announced one, and says once that the others are not read.
TEST(ChunksBeyondTheCount, EveryProgramWarnsOnce) {
  TempFile in(cat({mthd(1, 1, 96), mtrk(cat({note, eot})), mtrk(cat({note, eot})), mtrk(cat({note, eot}))}));
  const std::string warning = "warning: 2 track chunks (MTrk) after the 1 the header announces are not read\n";
  TempDir dir;
  const std::string out = dir.file("out.mid");
  const auto told = [&](const std::string& program) { return program + ": " + in.path() + ": " + warning; };
  struct Case {
    std::vector<std::string> argv;
    std::string err;
  } cases[] = {
      {{CANTORIX_BIN, in.path()}, warning},
      {{CANTORIX_BIN, "-auto", in.path()}, "cantorix: melody: track 1, channel 1\n" + warning},
      {{tool("cantorix-midiinfo"), in.path()}, told("cantorix-midiinfo")},
      {{tool("cantorix-mididump"), in.path()}, told("cantorix-mididump")},
      {{tool("cantorix-mididump"), "-merged", in.path()}, told("cantorix-mididump")},
      {{tool("cantorix-midicopy"), in.path(), out}, told("cantorix-midicopy")},
      {{tool("cantorix-midiflatten"), in.path(), out}, told("cantorix-midiflatten")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0] + " " + c.argv[1]);
    const RunResult r = runprogram(c.argv);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
