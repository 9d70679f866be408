/*
 * Checks how MidiFile serves byte ranges from a stream, from a window over it or from a block in
 * memory. Reading and writing both go through fillbuffer, which returns a pointer to the whole
 * range or null, while available tells how long a range may be at a position. When writing, the
 * caller fills the range behind the pointer and the bytes reach the disk at a later flush or at
 * close, so file contents are compared after close.
 */
#include "midi/midifile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/fixtures.h"

namespace {

// Keeps the reports instead of printing them.
class QuietFile : public MidiFile {
 public:
  using MidiFile::MidiFile;
  std::string reports;
  void error(const char* text) override { reports += std::string("error: ") + text + "\n"; }
  void warning(const char* text) override { reports += std::string("warning: ") + text + "\n"; }
  // Makes the fill level of the window visible, so a test can tell an in-place change from a
  // flush.
  uint16_t buffered() const { return buflen_; }
};

// Neighbouring bytes differ by 7 modulo 256, so a range shifted by one byte is noticed. Byte 0 is
// 3 and byte 2999 is 20996 mod 256 = 4.
Bytes pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

TEST(MidiFileRead, RangesUpToTheEndOfTheData) {
  TempFile f(pattern(3000));
  MidiFile m(f.c_str());
  ASSERT_NE(m.getfile(), nullptr);
  EXPECT_EQ(m.midilength(), 3000);
  EXPECT_EQ(m.getbufsize(), 1024);

  const uint8_t* last = m.fillbuffer(2990, 10);  // ends exactly at the end
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last[9], pattern(3000)[2999]);
  EXPECT_EQ(m.fillbuffer(2991, 10), nullptr);  // one byte more
  EXPECT_EQ(m.fillbuffer(0, 1025), nullptr);   // larger than the window
  EXPECT_EQ(m.fillbuffer(-1, 1), nullptr);

  // A reload starts the window exactly at the position asked for.
  const uint8_t* mid = m.fillbuffer(1500, 4);
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(0, std::memcmp(mid, pattern(3000).data() + 1500, 4));
}

TEST(MidiFileRead, AvailableAtTheEdges) {
  TempFile f(pattern(3000));
  MidiFile m(f.c_str());
  // The result is the smaller of the window size and the bytes left: 3000 are left here but 1024
  // fit, while 3000 - 2500 = 500 is returned in full.
  EXPECT_EQ(m.available(0), 1024);
  EXPECT_EQ(m.available(2500), 500);
  EXPECT_EQ(m.available(2999), 1);
  EXPECT_EQ(m.available(3000), 0);
  EXPECT_EQ(m.available(-5), 0);
}

TEST(MidiFileRead, WholeFileInMemoryOnlyUpTo32767Bytes) {
  // 32767 is the largest signed 16-bit value; the second file exceeds it by one byte and falls
  // back to the window.
  TempFile small(pattern(32767)), large(pattern(32768));
  MidiFile whole(small.c_str(), nullptr, MidiFile::modereadall);
  EXPECT_EQ(whole.getbufsize(), 32767);
  ASSERT_NE(whole.fillbuffer(0, 32767), nullptr);
  EXPECT_EQ(whole.fillbuffer(32000, 767)[766], pattern(32767)[32766]);

  MidiFile windowed(large.c_str(), nullptr, MidiFile::modereadall);
  EXPECT_EQ(windowed.getbufsize(), 1024);
  MidiFile other(small.c_str(), nullptr, 7);  // unknown modes read through the window
  EXPECT_EQ(other.getbufsize(), 1024);
}

TEST(MidiFileRead, NoNameNoStreamLeavesTheLocalWindow) {
  MidiFile m;
  // With neither a name nor a stream, open reports failure and the object keeps a 16-byte window
  // with no data behind it.
  EXPECT_EQ(m.open(nullptr, nullptr, MidiFile::moderead), 0);
  EXPECT_EQ(m.getfile(), nullptr);
  EXPECT_EQ(m.getbufsize(), 16);
  EXPECT_EQ(m.midilength(), 0);
  EXPECT_EQ(m.fillbuffer(0, 1), nullptr);
}

TEST(MidiFileRead, MissingFileOpensNothing) {
  MidiFile m("/nonexistent/dir/file.mid");
  EXPECT_EQ(m.getfile(), nullptr);
  EXPECT_EQ(m.midilength(), 0);
  EXPECT_EQ(m.getbufsize(), 16);
}

TEST(MidiFileRead, StreamThatCannotReportItsLengthIsEmpty) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "MThd", 4), 4);
  // With the write end closed, a read would meet the end of the data instead of waiting for more.
  close(fds[1]);
  FILE* pipein = fdopen(fds[0], "rb");
  {
    MidiFile m(nullptr, pipein, MidiFile::moderead);
    // A pipe cannot seek, so its length is unknown and the four waiting bytes are not offered.
    EXPECT_EQ(m.midilength(), 0);
    EXPECT_EQ(m.fillbuffer(0, 1), nullptr);
  }
  fclose(pipein);
}

TEST(MidiFileRead, GivenStreamStaysOpenAndReopeningReleasesOwnedOnes) {
  TempFile f(pattern(100));
  FILE* given = std::fopen(f.c_str(), "rb");
  ASSERT_NE(given, nullptr);
  {
    MidiFile m(nullptr, given, MidiFile::moderead);
    EXPECT_EQ(m.midilength(), 100);
    // Re-opening on a named file releases nothing it does not own...
    EXPECT_EQ(m.open(f.c_str(), nullptr, MidiFile::modereadall), 1);
    // ...and re-opening again releases the stream and block it does own
    // (the leak checker of the sanitizer build would see them otherwise).
    EXPECT_EQ(m.open(f.c_str(), nullptr, MidiFile::moderead), 1);
    m.close();
    m.close();  // closing twice is harmless
  }
  EXPECT_EQ(std::fseek(given, 0, SEEK_SET), 0);  // still a live stream
  EXPECT_EQ(std::fgetc(given), 3);
  std::fclose(given);
}

TEST(MidiFileMemory, ServesEveryRangeOfTheBlock) {
  Bytes data = pattern(70000);  // larger than a 16-bit window
  // The last argument 0 leaves the block with the caller, so data must outlive m.
  MidiFile m(data.data(), static_cast<int32_t>(data.size()), 0);
  EXPECT_EQ(m.getfile(), nullptr);
  EXPECT_EQ(m.midilength(), 70000);
  EXPECT_EQ(m.available(69990), 10);
  const uint8_t* tail = m.fillbuffer(69990, 10);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail, data.data() + 69990);  // no copy
  EXPECT_EQ(m.fillbuffer(69991, 10), nullptr);

  // A null block counts as empty, whatever length is passed with it.
  MidiFile none(nullptr, 1234, 0);
  EXPECT_EQ(none.midilength(), 0);
  EXPECT_EQ(none.fillbuffer(0, 1), nullptr);
}

TEST(MidiFileMemory, OwnedBlockIsFreedByClose) {
  auto* block = static_cast<uint8_t*>(std::malloc(64));
  std::memset(block, 0, 64);
  MidiFile m(block, 64, 1);  // the sanitizer build reports a leak if close forgets it
  EXPECT_NE(m.fillbuffer(0, 64), nullptr);
}

TEST(MidiFileWrite, GrowsOnlyFromTheEndOfTheData) {
  TempFile f;
  QuietFile m(f.c_str(), nullptr, MidiFile::modewrite);
  EXPECT_EQ(m.midilength(), 0);
  // An empty file can grow from position 0 by a full window, whereas position 1 would leave a gap.
  EXPECT_EQ(m.available(0), 1024);
  EXPECT_EQ(m.available(1), 0);
  uint8_t* p = m.fillbuffer(0, 4);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abcd", 4);
  EXPECT_EQ(m.midilength(), 4);
  EXPECT_EQ(m.fillbuffer(5, 1), nullptr);  // beyond the end
  p = m.fillbuffer(4, 2);                  // at the end
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "ef", 2);
  m.close();
  EXPECT_EQ(f.contents(), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_EQ(m.reports, "");
}

TEST(MidiFileWrite, PatchingBeforeTheWindowFlushesItFirst) {
  TempFile f;
  QuietFile m(f.c_str(), nullptr, MidiFile::modewrite);
  // The 3000 bytes exceed the 1024-byte window, so the early ones have left it when the patches
  // come.
  for (int32_t pos = 0; pos < 3000; pos += 100) std::memset(m.fillbuffer(pos, 100), 'x', 100);
  // Inside the current window: changed in place, nothing written yet.
  const uint16_t pending = m.buffered();
  m.fillbuffer(2990, 2)[0] = 'y';
  EXPECT_EQ(m.buffered(), pending);
  // Before the window: the window goes out first, the patch at the next flush.
  std::memcpy(m.fillbuffer(4, 4), "LLLL", 4);
  EXPECT_EQ(m.buffered(), 4);
  m.close();
  Bytes out = f.contents();
  ASSERT_EQ(out.size(), 3000u);
  EXPECT_EQ(std::string(out.begin() + 4, out.begin() + 8), "LLLL");
  EXPECT_EQ(out[2990], 'y');
  EXPECT_EQ(out[2999], 'x');
}

TEST(MidiFileWrite, FailedWritesAreReported) {
  QuietFile m("/dev/full", nullptr, MidiFile::modewrite);
  ASSERT_NE(m.getfile(), nullptr);
  // /dev/full opens normally and fails on writing, so the error can surface at a flush or as late
  // as close.
  for (int32_t pos = 0; pos < 20000; pos += 1000) std::memset(m.fillbuffer(pos, 1000), 0, 1000);
  m.close();
  EXPECT_NE(m.reports.find("error: write error (maybe disk full)\n"), std::string::npos);
}

TEST(MidiFileWrite, WithoutAStreamTheBytesAreDropped) {
  QuietFile m("/nonexistent/dir/out.mid", nullptr, MidiFile::modewrite);
  EXPECT_EQ(m.getfile(), nullptr);
  EXPECT_EQ(m.getbufsize(), 16);
  // Two requests of 10 bytes do not fit into 16, so the window must be emptied again and again
  // even though there is nowhere to write.
  for (int32_t pos = 0; pos < 200; pos += 10) ASSERT_NE(m.fillbuffer(pos, 10), nullptr);
  EXPECT_EQ(m.midilength(), 200);
  m.close();
  EXPECT_EQ(m.reports, "");
}

TEST(MidiFileReports, ExactFormats) {
  MidiFile m;
  testing::internal::CaptureStderr();
  m.error("missing midi header MThd");
  m.warning("wrong midi type");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: missing midi header MThd\nwarning: wrong midi type\n");
  // rfind with position 0 tests for a prefix, leaving the rest of the version text open.
  EXPECT_EQ(std::string(MidiFile::version()).rfind("cantorix v1.0 ", 0), 0u);
}

}  // namespace
