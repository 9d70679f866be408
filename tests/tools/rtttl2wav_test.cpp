// cantorix-rtttl2wav through the built program, its sound read back by libsndfile:
// where each note starts and how long it sounds, measured from the samples,
// and its pitch from the zero crossings, against what the text says.
#ifdef CANTORIX_HAVE_SNDFILE

#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }

struct Sound {
  int rate = 0;
  int format = 0;
  std::vector<float> samples;
};

Sound readsound(const std::string& path) {
  Sound s;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (file == nullptr) return s;
  EXPECT_EQ(info.channels, 1);
  s.rate = info.samplerate;
  s.format = info.format;
  s.samples.resize(static_cast<size_t>(info.frames));
  EXPECT_EQ(sf_readf_float(file, s.samples.data(), info.frames), info.frames);
  sf_close(file);
  return s;
}

// A stretch of sound between silences of at least 5 ms.
struct Tone {
  double startms;
  double lengthms;
  double hz;  // from the rising zero crossings
};

std::vector<Tone> tones(const Sound& s) {
  std::vector<Tone> found;
  const size_t quiet = static_cast<size_t>(s.rate / 200);
  size_t i = 0;
  while (i < s.samples.size()) {
    if (std::fabs(s.samples[i]) < 1e-3f) {
      ++i;
      continue;
    }
    const size_t begin = i;
    size_t last = i;  // the last sample that sounds
    for (; i < s.samples.size() && i - last < quiet; ++i)
      if (std::fabs(s.samples[i]) >= 1e-3f) last = i;
    size_t first = 0, final = 0, rises = 0;
    for (size_t k = begin + 1; k <= last; ++k) {
      if (s.samples[k - 1] < 0 && s.samples[k] >= 0) {
        if (rises++ == 0) first = k;
        final = k;
      }
    }
    const double rate = s.rate;
    const double hz = rises > 1 ? (rises - 1) * rate / static_cast<double>(final - first) : 0;
    found.push_back({begin * 1000.0 / rate, (last + 1 - begin) * 1000.0 / rate, hz});
  }
  return found;
}

double cents(double hz, double expected) { return 1200 * std::log2(hz / expected); }

RunResult preview(const std::string& ringtone, const std::string& out, const std::vector<std::string>& options = {}) {
  TempFile in(Bytes(ringtone.begin(), ringtone.end()), ".txt");
  std::vector<std::string> argv{tool("cantorix-rtttl2wav")};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(in.path());
  argv.push_back(out);
  return runprogram(argv);
}

struct Expected {
  double hz, startms, lengthms;  // the length the text gives, the 15 ms gap included
};

void expecttones(const Sound& s, const std::vector<Expected>& expected) {
  const std::vector<Tone> found = tones(s);
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_LT(std::fabs(cents(found[i].hz, expected[i].hz)), 2.0) << i << ": " << found[i].hz << " Hz";
    EXPECT_NEAR(found[i].startms, expected[i].startms, 1.0) << i;
    EXPECT_NEAR(found[i].lengthms + 15, expected[i].lengthms, 1.0) << i;
  }
}

// At b=120 a quarter lasts 500 ms: a5 is 440 Hz (cantorix's octaves), the
// eighth rest puts c#6 (MIDI 73) at 750 ms, two 16th a4 (220 Hz) repeat.
const std::string tune = "x:d=4,o=5,b=120:a,8p,4c#6,16a4,16a4";
const std::vector<Expected> tunetones = {{440.0, 0, 500}, {554.365, 750, 500}, {220.0, 1250, 125}, {220.0, 1375, 125}};

TEST(ToolRtttl2wav, SquareWaveAtThePitchesAndTimesOfTheText) {
  TempFile out({}, ".wav");
  const RunResult r = preview(tune, out.path());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Sound s = readsound(out.path());
  EXPECT_EQ(s.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(s.rate, 44100);
  EXPECT_EQ(s.samples.size(), 66150u);  // 1500 ms
  expecttones(s, tunetones);
}

// The sine, at another rate, and the other formats: iMelody's *3a is 440 Hz.
TEST(ToolRtttl2wav, SineAndOtherRateAndIMelody) {
  TempFile out({}, ".wav");
  const std::string imelody = "BEGIN:IMELODY\r\nBEAT:60\r\nMELODY:*3a2r3*4e3.\r\nEND:IMELODY\r\n";
  const RunResult r = preview(imelody, out.path(), {"-sine", "-rate", "22050"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Sound s = readsound(out.path());
  EXPECT_EQ(s.rate, 22050);
  // E at *4 is MIDI 76, 659.255 Hz; a quarter lasts 1000 ms.
  expecttones(s, {{440.0, 0, 1000}, {659.255, 1500, 750}});
}

// FLAC holds the same samples as WAV; Ogg Vorbis is lossy, but as long.
TEST(ToolRtttl2wav, FlacAndOggByExtension) {
  TempFile wav({}, ".wav"), flac({}, ".flac"), ogg({}, ".OGG");
  ASSERT_EQ(preview(tune, wav.path()).code, 0);
  ASSERT_EQ(preview(tune, flac.path()).code, 0);
  ASSERT_EQ(preview(tune, ogg.path()).code, 0);
  const Sound w = readsound(wav.path()), f = readsound(flac.path()), o = readsound(ogg.path());
  EXPECT_EQ(f.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  EXPECT_EQ(f.samples, w.samples);
  EXPECT_EQ(o.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  EXPECT_EQ(o.samples.size(), w.samples.size());
}

// The output's extension tells the type; one that no type has is refused
// before anything is written, unless -type says which. Standard output and
// a name without an extension get WAV.
TEST(ToolRtttl2wav, TypeByExtensionOrRefused) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    int format;  // 0: refused
  } cases[] = {
      {"y.mp3", {}, 0},
      {"y.Wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"y", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"y.mp3", {"-type", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"take.2.oga", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string out = dir.file(c.name);
    const RunResult r = preview(tune, out, c.options);
    if (c.format == 0) {
      EXPECT_EQ(r.code, 1) << c.name;
      EXPECT_EQ(r.err, "cantorix-rtttl2wav: " + out +
                           ": cannot write a .mp3 file (the output's name ends in .wav, .wave, .flac, .ogg or .oga, "
                           "or -type names the type)\n");
      EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << c.name;
      continue;
    }
    ASSERT_EQ(r.code, 0) << c.name << r.err;
    EXPECT_EQ(readsound(out).format, c.format) << c.name;
  }
  const RunResult piped = runprogram({tool("cantorix-rtttl2wav"), "-", "-"}, Bytes(tune.begin(), tune.end()));
  EXPECT_EQ(piped.code, 0);
  EXPECT_EQ(piped.out.substr(0, 4), "RIFF");
}

// Through a pipe the sound streams: a WAV file the same bytes as written to
// a file, FLAC and Ogg Vorbis as streams that hold the same samples.
TEST(ToolRtttl2wav, PipesGetTheSameSound) {
  TempFile in(Bytes(tune.begin(), tune.end()), ".txt");
  for (const char* type : {"wav", "flac", "ogg"}) {
    TempFile file({}, std::string(".") + type), piped({}, std::string(".") + type);
    ASSERT_EQ(runprogram({tool("cantorix-rtttl2wav"), "-type", type, in.path(), file.path()}).code, 0);
    const RunResult r = runprogram({"/bin/sh", "-c", "\"$0\" -type $1 \"$2\" - | cat > \"$3\"",
                                    tool("cantorix-rtttl2wav"), type, in.path(), piped.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    if (std::string(type) == "wav") {
      EXPECT_EQ(piped.contents(), file.contents());
    }
    // A stream does not say its length: count what it holds.
    SF_INFO info{};
    SNDFILE* sound = sf_open(piped.path().c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << type << ": " << sf_strerror(nullptr);
    float block[4096];
    sf_count_t frames = 0;
    for (sf_count_t n; (n = sf_read_float(sound, block, 4096)) > 0;) frames += n;
    sf_close(sound);
    EXPECT_EQ(frames, 66150) << type;  // 1500 ms at 44100
  }
}

// Five minutes at 192000 samples a second (115 MB of WAV) go through a pipe
// in the memory a few seconds take: nothing is held whole.
TEST(ToolRtttl2wav, APipeIsWrittenInBoundedMemory) {
  const auto peak = [](const std::string& text) {
    TempFile in(Bytes(text.begin(), text.end()), ".txt");
    const RunResult r =
        runprogram({"/bin/sh", "-c", "\"$0\" -rate 192000 \"$1\" - | wc -c", tool("cantorix-rtttl2wav"), in.path()});
    EXPECT_EQ(r.code, 0) << r.err;
    return std::make_pair(r.peakkb, std::stol(r.out));
  };
  const auto [large, bytes] = peak("x:d=1,o=5,b=4:c,d,e,f,g");  // a whole note lasts a minute
  const auto [small, few] = peak("x:d=4,o=5,b=60:c,d,e,f,g");
  EXPECT_EQ(bytes, 44 + 2 * 192000L * 300);
  EXPECT_EQ(few, 44 + 2 * 192000L * 5);
  EXPECT_LT(large, small + 16384) << "KiB at most for five seconds: " << small;
}

TEST(ToolRtttl2wav, RefusalsLeaveNoFile) {
  std::string outname;
  {
    TempFile placeholder({}, ".wav");
    outname = placeholder.path();
  }
  RunResult r = preview("x:d=4:c,3c", outname);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cantorix-rtttl2wav: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("position 9: item 2 \"3c\": the duration must be 1, 2, 4, 8, 16 or 32"), std::string::npos)
      << r.err;
  std::string long_ = "x:d=1,o=5,b=4:";  // a whole note lasts a minute
  for (int i = 0; i < 61; ++i) long_ += "p,";
  r = preview(long_ + "c", outname);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("lasts over an hour"), std::string::npos) << r.err;
  // Decimal digits only, as every number of the tools.
  for (const char* rate : {"100", " 44100", "+44100", "44100 "})
    EXPECT_EQ(preview(tune, outname, {"-rate", rate}).code, 1) << rate;
  EXPECT_NE(access(outname.c_str(), F_OK), 0) << "output left behind";
}

// The input is never written over, whatever the output's name.
TEST(ToolRtttl2wav, OutputOverTheInputIsRefused) {
  TempFile in(Bytes(tune.begin(), tune.end()), ".wav");
  const RunResult r = runprogram({tool("cantorix-rtttl2wav"), in.path(), in.path()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cantorix-rtttl2wav: "), std::string::npos) << r.err;
  EXPECT_EQ(in.contents(), Bytes(tune.begin(), tune.end()));
}

// An hour's sound at the highest rate takes seconds to write: a signal
// that comes meanwhile removes the temporary file, leaves the old output,
// and the program ends by the signal (the shell's status 128 + signal).
class ToolRtttl2wavSignal : public testing::TestWithParam<int> {};

TEST_P(ToolRtttl2wavSignal, LeavesNoTemporaryFile) {
  std::string hour = "x:d=1,o=5,b=4:";  // a whole note lasts a minute
  for (int i = 0; i < 58; ++i) hour += "c,";
  hour += "c";
  TempFile in(Bytes(hour.begin(), hour.end()), ".txt");
  TempDir dir;
  const std::string out = dir.file("out.wav");
  writefile(out, {'o', 'l', 'd'});
  std::vector<std::string> args{tool("cantorix-rtttl2wav"), "-rate", "192000", in.path(), out};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // As a program started from a terminal; a shell's background job ignores SIGINT.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, GetParam());
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int spawned = posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  ASSERT_EQ(spawned, 0);
  // Wait for the temporary file beside the output (at most 10 s).
  for (int i = 0; i < 10000 && dir.entries().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(dir.entries().size(), 2u);
  kill(child, GetParam());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.wav"});
  EXPECT_EQ(readfile(out), (Bytes{'o', 'l', 'd'}));
}

INSTANTIATE_TEST_SUITE_P(Signals, ToolRtttl2wavSignal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const testing::TestParamInfo<int>& p) { return std::string(sigabbrev_np(p.param)); });

}  // namespace

#endif
