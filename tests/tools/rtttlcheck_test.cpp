// cantorix-rtttlcheck through the built program: the findings as file:line:column
// lines and exit code 1, "ok" and 0 for a portable ringtone, 2 for a file
// it cannot read.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"

namespace {

std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ToolRtttlcheck, PortableRingtoneIsOk) {
  // The sharp comes first, then the dot, then the octave in 4c#.6, and the line end after the last
  // note is no finding either.
  TempFile in(text("Tune:d=4,o=5,b=112:4c#.6,8p,32b4\n"), ".txt");
  const RunResult r = runprogram({tool("cantorix-rtttlcheck"), in.path()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, in.path() + ": ok\n");
  EXPECT_EQ(r.err, "");
}

TEST(ToolRtttlcheck, EveryFindingWithLineAndColumn) {
  TempFile in(text("Tune:d=4,o=5,b=1200:4c,\n4c3,5d\n"), ".txt");
  const RunResult r = runprogram({tool("cantorix-rtttlcheck"), in.path()});
  EXPECT_EQ(r.code, 1);
  const std::string& f = in.path();
  EXPECT_EQ(r.out, f + ":1:14: default \"b=1200\": strict players keep tempi of 25 to 900 beats per minute only\n" + f +
                       ":1:24: item 2 \"\\x0a4c3\": \"\\x0a\" is outside the grammar (no blanks or line ends)\n" + f +
                       ":2:5: item 3 \"5d\": the duration is not a power of two (1, 2, 4, 8, 16 or 32)\n");
  EXPECT_EQ(r.err, "");
}

TEST(ToolRtttlcheck, UnreadableOrEndlessInput) {
  const RunResult missing = runprogram({tool("cantorix-rtttlcheck"), "/nonexistent/x.txt"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "cantorix-rtttlcheck: /nonexistent/x.txt: No such file or directory\n");
  // This device never ends, so the program can finish only by giving up at its size limit.
  const RunResult endless = runprogram({tool("cantorix-rtttlcheck"), "/dev/zero"});
  EXPECT_EQ(endless.code, 2);
  EXPECT_EQ(endless.err, "cantorix-rtttlcheck: /dev/zero: larger than 1 MB, which no ringtone is\n");
  const RunResult none = runprogram({tool("cantorix-rtttlcheck")});
  // A missing argument exits with 1, as findings do; only the usage line on standard error tells
  // the two apart.
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "usage: cantorix-rtttlcheck [-lenient] file.txt\n");
}

}  // namespace
