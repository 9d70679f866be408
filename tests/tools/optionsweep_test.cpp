// Whatever cantorix writes, its own tools read back: over real songs and
// files at the tempo extremes, every option alone and in the usual
// combinations, in every format the tools read, cantorix-rtttl2mid reads the
// text without a complaint and cantorix-rtttlcheck -lenient finds nothing in
// an RTTTL text. A run that writes nothing says why on standard error.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/songs.h"

namespace {

std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }
std::string source(const std::string& path) { return std::string(CANTORIX_SOURCE_DIR) + "/" + path; }

// One note at the slowest tempo a file can give (0xFFFFFF microseconds per
// quarter) and one at the fastest.
Bytes tempofile(uint32_t microseconds) {
  return smf(0, 96, {SongTrack().tempo(0, microseconds).line(0, 0, {{60, 96}, {64, 48}, {0, 96}, {67, 24}}).bytes()});
}

struct Song {
  const char* name;
  std::string path;  // a file of the project, or empty for the bytes below
  Bytes bytes;
};
void PrintTo(const Song& s, std::ostream* os) { *os << s.name; }

const std::vector<std::vector<std::string>> sweep = {
    {},
    {"-auto"},
    {"-top"},
    {"-keep"},
    {"-fit"},
    {"-trim"},
    {"-auto", "-top", "-fit", "-trim"},
    {"-hook"},
    {"-hook", "-notes", "3", "-start", "0:01"},
    {"-phone"},
    {"-phone", "-channel", "2", "-name", "Mine"},
    {"-transpose", "7"},
    {"-transpose", "-60"},
    {"-start", "0:05"},
    {"-start", "99:00"},
    {"-length", "0:03"},
    {"-length", "0"},
    {"-start", "0:02", "-length", "0:01.5", "-trim"},
    {"-notes", "1"},
    {"-notes", "5", "-fit"},
    {"-bpm", "1"},
    {"-bpm", "3"},
    {"-bpm", "32767"},
    {"-name", "A name longer than ten"},
    {"-name", ""},
    {"-track", "2"},
    {"-track", "3", "-top"},
    {"-channel", "2"},
    {"-channel", "3", "-fit"},
    {"-channel", "10"},
};
const char* const formats[] = {"rtttl", "imelody", "fmf"};

class CantorixOutputsReadBack : public testing::TestWithParam<Song> {};

TEST_P(CantorixOutputsReadBack, ByRtttl2midAndTheLenientCheck) {
  const Song& song = GetParam();
  TempFile bytes(song.bytes);
  const std::string midi = song.path.empty() ? bytes.path() : source(song.path);
  TempDir dir;
  int written = 0;
  for (const char* format : formats) {
    for (const std::vector<std::string>& options : sweep) {
      std::string shown = std::string("-format ") + format;
      for (const std::string& o : options) shown += " " + o;
      const std::string text = dir.file("out.txt");
      std::vector<std::string> argv{CANTORIX_BIN, "-format", format};
      argv.insert(argv.end(), options.begin(), options.end());
      argv.push_back(midi);
      argv.push_back(text);
      unlink(text.c_str());
      const RunResult r = runprogram(argv);
      ASSERT_EQ(r.code, 0) << shown << "\n" << r.err;
      if (access(text.c_str(), F_OK) != 0) {
        EXPECT_NE(r.err, "") << shown << ": nothing written, and nothing said";
        continue;
      }
      ++written;
      const RunResult back = runprogram({tool("cantorix-rtttl2mid"), "-format", format, text, dir.file("back.mid")});
      EXPECT_EQ(back.code, 0) << shown << "\n" << back.err;
      if (std::string(format) != "rtttl") continue;
      const RunResult check = runprogram({tool("cantorix-rtttlcheck"), "-lenient", text});
      EXPECT_EQ(check.code, 0) << shown << "\n" << check.out;
    }
  }
  EXPECT_GT(written, 0);
}

INSTANTIATE_TEST_SUITE_P(Songs, CantorixOutputsReadBack,
                         testing::Values(Song{"Pop909Song001", "tests/data/songs/001.mid", {}},
                                         Song{"Pop909Song002", "tests/data/songs/002.mid", {}},
                                         Song{"OdeToJoy", "examples/odetojoy.mid", {}},
                                         Song{"AllEvents", "tests/data/allevents.mid", {}},
                                         Song{"Multitrack", "tests/data/copier/multitrack.mid", {}},
                                         Song{"SlowestTempo", "", tempofile(0xFFFFFF)},
                                         Song{"FastestTempo", "", tempofile(1)}),
                         [](const testing::TestParamInfo<Song>& p) { return p.param.name; });

}  // namespace
