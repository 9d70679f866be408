// Songs whose ticks pass 2^32, where the reader's 32-bit tick wraps: the
// converter, the merged reader and the tools count on in 64 bits, so that
// every note comes in its place. Two tracks at division 32767 play a quarter
// note every 16777215 ticks (512 quarters, the longest delta time a track may
// hold), 300 times: c4 in track 1 from tick 0, d4 in track 2 from tick 65534;
// after 256 of them the ticks pass 2^32.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }

constexpr uint32_t cycle = 16777215;  // ticks from one note to the next
constexpr uint32_t quarter = 32767;
constexpr int notes = 300;

Bytes track(uint8_t pitch, uint32_t first) {
  Bytes t = cat({varlen(first), {0x90, pitch, 0x40}, varlen(quarter), {0x80, pitch, 0x40}});
  for (int i = 1; i < notes; ++i)
    t = cat({t, varlen(cycle - quarter), {0x90, pitch, 0x40}, varlen(quarter), {0x80, pitch, 0x40}});
  return cat({t, hex("00 ff 2f 00")});
}
Bytes twotracks() { return smf(1, quarter, {track(60, 0), track(62, 65534)}); }

// The ticks of the dump's event lines, in order.
std::vector<uint64_t> ticks(const std::string& dump, const std::string& what) {
  std::vector<uint64_t> found;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(what) == std::string::npos) continue;
    std::istringstream fields(line);
    int trackno = 0;
    uint64_t tick = 0;
    fields >> trackno >> tick;
    found.push_back(tick);
  }
  return found;
}

// The items of a ringtone equal to `item`.
size_t count(const std::string& ringtone, const std::string& item) {
  std::istringstream items(ringtone.substr(ringtone.rfind(':') + 1));
  size_t n = 0;
  for (std::string each; std::getline(items, each, ',');) n += each == item ? 1 : 0;
  return n;
}

TEST(TicksPast2To32, EveryNoteIsConverted) {
  TempFile in(twotracks());
  for (const auto& [trackno, note] : {std::pair<const char*, const char*>{"1", "4c"}, {"2", "4d"}}) {
    const RunResult r = runprogram({CANTORIX_BIN, "-track", trackno, in.path()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count(r.out, note), static_cast<size_t>(notes)) << "track " << trackno;
  }
}

TEST(TicksPast2To32, DumpShowsTheTicksInSixtyFourBits) {
  TempFile in(twotracks());
  const RunResult plain = runprogram({tool("cantorix-mididump"), in.path()});
  ASSERT_EQ(plain.code, 0) << plain.err;
  const std::vector<uint64_t> on = ticks(plain.out, "note on");
  ASSERT_EQ(on.size(), 2u * notes);
  EXPECT_EQ(on[notes - 1], uint64_t{cycle} * (notes - 1));              // c4's last, in track 1
  EXPECT_EQ(on[2 * notes - 1], 65534 + uint64_t{cycle} * (notes - 1));  // d4's last, in track 2
  const RunResult merged = runprogram({tool("cantorix-mididump"), "-merged", in.path()});
  ASSERT_EQ(merged.code, 0) << merged.err;
  const std::vector<uint64_t> all = ticks(merged.out, "note");
  ASSERT_EQ(all.size(), 4u * notes);
  for (size_t i = 1; i < all.size(); ++i) ASSERT_LE(all[i - 1], all[i]) << "event " << i;
  EXPECT_EQ(all.back(), 65534 + uint64_t{cycle} * (notes - 1) + quarter);
}

TEST(TicksPast2To32, FlattenedInTimeOrder) {
  TempFile in(twotracks());
  TempFile out;
  const RunResult r = runprogram({tool("cantorix-midiflatten"), in.path(), out.path()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const RunResult dump = runprogram({tool("cantorix-mididump"), out.path()});
  const std::vector<uint64_t> all = ticks(dump.out, "note");
  ASSERT_EQ(all.size(), 4u * notes);
  for (size_t i = 1; i < all.size(); ++i) ASSERT_LE(all[i - 1], all[i]) << "event " << i;
  EXPECT_EQ(all.back(), 65534 + uint64_t{cycle} * (notes - 1) + quarter);
  // c4 and d4 take turns: each note on of one channel follows the other's.
  std::istringstream lines(dump.out);
  std::string sequence;
  for (std::string line; std::getline(lines, line);)
    if (line.find("note on") != std::string::npos) sequence += line.find("(c4)") != std::string::npos ? 'c' : 'd';
  std::string expected;
  for (int i = 0; i < notes; ++i) expected += "cd";
  EXPECT_EQ(sequence, expected);
}

}  // namespace
