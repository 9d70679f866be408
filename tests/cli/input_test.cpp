// The input: regular files read from disk, pipes and standard input read
// into memory up to the bound, and the files that cannot be read at all.
#include "cli/input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "tests/support/fixtures.h"

namespace {

// Each test opens a cli::Input on a temporary file, a FIFO or a redirected stdin and checks the
// contents through its stream, its memory block or both. A regular file must report length 0 and
// still deliver its bytes through the stream, while a failed open must leave a null stream and a
// problem with the path and error code. Draining a stream here uses it up, so each input is
// drained once.
Bytes streamed(FILE* stream) {
  Bytes bytes;
  // An int keeps the byte ff, which the sample contains, distinct from EOF.
  for (int c; (c = std::fgetc(stream)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

const Bytes sample = hex("4d 54 68 64 00 00 00 06  00 00 00 01 00 60  ff 00");

TEST(CliInput, RegularFileIsReadFromDisk) {
  TempFile file(sample);
  cli::Input in;
  ASSERT_TRUE(in.open(file.c_str()));
  EXPECT_FALSE(in.inmemory());
  EXPECT_EQ(in.length(), 0);
  EXPECT_EQ(in.name(), file.path());
  EXPECT_EQ(streamed(in.stream()), sample);
}

// Stream and memory block hold the same bytes, NULs and all.
void expectinmemory(cli::Input& in, const Bytes& contents) {
  EXPECT_TRUE(in.inmemory());
  // Stops here on a wrong length, because the next line builds its range from it.
  ASSERT_EQ(in.length(), static_cast<int32_t>(contents.size()));
  EXPECT_EQ(Bytes(in.data(), in.data() + in.length()), contents);
  EXPECT_EQ(streamed(in.stream()), contents);
}

TEST(CliInput, FifoIsReadIntoMemory) {
  TempDir dir;
  // Sizes 16, 0 and 200000: an empty FIFO must still open, and the largest exceeds a pipe's usual
  // capacity, so it arrives in several reads.
  for (const Bytes& contents : {sample, Bytes{}, counting(200000)}) {
    const std::string path = dir.file("fifo" + std::to_string(contents.size()));
    FifoFeeder feeder(path, contents);
    cli::Input in;
    ASSERT_TRUE(in.open(path.c_str())) << in.problem().reason();
    EXPECT_EQ(in.name(), path);
    expectinmemory(in, contents);
  }
}

// Standard input is read from where it stands, even in a regular file.
TEST(CliInput, StandardInputIsReadIntoMemory) {
  TempFile file(sample);
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  FILE* redirected = std::freopen(file.c_str(), "rb", stdin);
  ASSERT_NE(redirected, nullptr);
  // Moves the descriptor before stdio has buffered anything, so 12 of the 16 bytes remain.
  ASSERT_EQ(lseek(0, 4, SEEK_SET), 4);
  cli::Input in;
  // The result is only stored, since an assertion here would return before descriptor 0 is
  // restored.
  const bool opened = in.open("-");
  dup2(saved, 0);
  close(saved);
  ASSERT_TRUE(opened);
  EXPECT_EQ(in.name(), "standard input");
  expectinmemory(in, slice(sample, 4, sample.size() - 4));
}

TEST(CliInput, MemoryIsBounded) {
  TempDir dir;
  const Bytes contents = counting(1000);
  // The bound is inclusive: 1000 bytes pass a limit of 1000 and fail at 999.
  for (const int32_t limit : {999, 1000}) {
    const std::string path = dir.file("fifo" + std::to_string(limit));
    FifoFeeder feeder(path, contents);
    cli::Input in;
    EXPECT_EQ(in.open(path.c_str(), limit), limit >= 1000) << limit;
    if (limit < 1000) {
      EXPECT_EQ(in.problem().code, EFBIG);
      EXPECT_EQ(in.problem().name, path);
      EXPECT_EQ(in.stream(), nullptr);
    }
  }
}

struct Unreadable {
  const char* name;
  std::string path;  // %DIR% the test's directory
  int code;
};
void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.name; }

class CliInputFails : public testing::TestWithParam<Unreadable> {};

TEST_P(CliInputFails, WithTheSystemsReason) {
  TempDir dir;
  writefile(dir.file("locked"), sample);
  // Serves two cases: opening the file itself gives EACCES, a path below it ENOTDIR.
  chmod(dir.file("locked").c_str(), 0);
  std::string path = GetParam().path;
  // The parameters exist before the directory does, so its path replaces the five characters of
  // %DIR% here.
  if (path.rfind("%DIR%", 0) == 0) path = dir.path() + path.substr(5);
  if (GetParam().code == EACCES && geteuid() == 0) GTEST_SKIP() << "root reads any file";
  cli::Input in;
  EXPECT_FALSE(in.open(path.c_str()));
  EXPECT_EQ(in.problem().name, path);
  EXPECT_EQ(in.problem().code, GetParam().code);
  EXPECT_EQ(in.problem().reason(), std::strerror(GetParam().code));
  EXPECT_EQ(in.stream(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, CliInputFails,
                         testing::Values(Unreadable{"Directory", "%DIR%", EISDIR},
                                         Unreadable{"Missing", "%DIR%/missing.mid", ENOENT},
                                         Unreadable{"BelowAFile", "%DIR%/locked/x.mid", ENOTDIR},
                                         Unreadable{"NoPermission", "%DIR%/locked", EACCES}),
                         [](const testing::TestParamInfo<Unreadable>& p) { return p.param.name; });

}  // namespace
