// Many files in one run (-batch DIR, -jobs N), through the built program:
// every file into the folder under its own name, one line for each failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

// Division 8: one tick is a 32nd note.
Bytes onetrack(const std::string& events) { return smf(0, 8, {cat({hex(events), hex("00 ff 2f 00")})}); }

struct Song {
  std::string name;
  Bytes file;
  std::string ringtone;  // empty: the file fails
};

// Two tunes, a file cut short in its second note and one that is no MIDI file.
std::vector<Song> songs() {
  return {
      {"first.mid", onetrack("00 90 3c 40  08 80 3c 40  00 90 3e 40  08 80 3e 40"), "cantorix:d=4,o=5,b=120:4c,4d"},
      {"second.song.mid", onetrack("00 90 48 40  10 80 48 40"), "cantorix:d=4,o=5,b=120:2c6"},
      {"cut.mid", slice(onetrack("00 90 40 40  08 80 40 40  00 90 41 40  08 80 41 40"), 0, 34), ""},
      {"text.mid", hex("68 65 6c 6c 6f"), ""},
  };
}

TEST(CantorixBatch, EveryFileIntoTheFolderAndOneLineForEachFailure) {
  for (const char* jobs : {"1", "3"}) {
    TempDir in;
    TempDir out;
    std::vector<std::string> argv{CANTORIX_BIN, "-jobs", jobs, "-batch", out.path()};
    for (const Song& s : songs()) {
      writefile(in.file(s.name), s.file);
      argv.push_back(in.file(s.name));
    }
    argv.push_back(in.file("missing.mid"));
    const RunResult r = runprogram(argv);
    EXPECT_EQ(r.code, 1) << jobs;
    EXPECT_EQ(r.out, "") << jobs;
    // In the order of the files, whichever ended first.
    EXPECT_EQ(r.err, in.file("cut.mid") + ": unexpected end of file\n" + in.file("text.mid") +
                         ": missing midi header MThd\n" + in.file("missing.mid") + ": No such file or directory\n")
        << jobs;
    // The damaged file's ringtone is what the single conversion writes: what
    // was read, and the error line. No temporary file is left.
    EXPECT_EQ(out.entries(), (std::vector<std::string>{"cut.txt", "first.txt", "second.song.txt", "text.txt"})) << jobs;
    for (const Song& s : songs()) {
      if (s.ringtone.empty()) continue;
      const Bytes written = readfile(out.file(s.name.substr(0, s.name.rfind('.')) + ".txt"));
      EXPECT_EQ(std::string(written.begin(), written.end()), s.ringtone) << s.name;
    }
    const Bytes cut = readfile(out.file("cut.txt"));
    EXPECT_EQ(std::string(cut.begin(), cut.end()),
              "cantorix:d=4,o=5,b=120:4e" + in.file("cut.mid") + ": midi error at 0x001f\n");
  }
}

TEST(CantorixBatch, AllConvertedIsExitZeroWithTheFormatsExtension) {
  TempDir in;
  TempDir out;
  const std::vector<Song> all = songs();
  writefile(in.file("a.mid"), all[0].file);
  writefile(in.file("b"), all[1].file);
  const RunResult r =
      runprogram({CANTORIX_BIN, "-format", "imelody", "-batch", out.path(), in.file("a.mid"), in.file("b")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(out.entries(), (std::vector<std::string>{"a.imy", "b.imy"}));
}

TEST(CantorixBatch, Refusals) {
  TempDir in;
  TempDir out;
  writefile(in.file("a.mid"), songs()[0].file);
  TempDir other;
  writefile(other.file("a.mid"), songs()[1].file);
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::string err;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"no such folder",
       {"-batch", out.file("none"), in.file("a.mid")},
       out.file("none") + ": No such file or directory\n",
       {}},
      {"a file for a folder",
       {"-batch", in.file("a.mid"), in.file("a.mid")},
       in.file("a.mid") + ": Not a directory\n",
       {}},
      {"one output name twice",
       {"-batch", out.path(), in.file("a.mid"), other.file("a.mid")},
       other.file("a.mid") + ": " + out.file("a.txt") + " is the output of " + in.file("a.mid") + " already\n",
       {"a.txt"}},
      {"no jobs",
       {"-jobs", "0", "-batch", out.path(), in.file("a.mid")},
       "option -jobs requires a number 1-1024, not \"0\"\n",
       {}},
      {"an option after the files",
       {"-batch", out.path(), in.file("a.mid"), "-notes", "3"},
       "cantorix: options come before the file names: -notes\n",
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{CANTORIX_BIN};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    const RunResult r = runprogram(argv);
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(out.entries(), c.written) << c.what;
    for (const std::string& name : out.entries()) std::remove(out.file(name).c_str());
  }
}

}  // namespace
