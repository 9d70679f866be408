// The companion programs' inputs and outputs, through the built programs:
// help and version, standard input and output through pipes, a FIFO and a
// directory as input, the long option forms, an existing output that
// survives a failed run, the input refused as output under another name,
// and full devices, which give one line however many writes fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "midi/midifile.h"
#include "tests/support/fixtures.h"

namespace {

using Strings = std::vector<std::string>;

std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }

const Bytes song = smf(1, 96,
                       {hex("00 ff 03 04 53 6f 6e 67  00 ff 51 03 07 a1 20  00 ff 2f 00   # name, tempo"),
                        hex("00 90 3c 40  60 80 3c 00  00 91 3e 40  60 81 3e 00   # channels 1 and 2\n"
                            "00 ff 2f 00")});
const std::string tunetext = "Tune:d=8,o=5,b=140:c,4e.6,p,8g#4,2p";
const Bytes tune(tunetext.begin(), tunetext.end());

// A program with the options it is run with here, short and long.
struct Program {
  const char* name;
  Strings options;
  Strings longoptions;
  bool writes;  // a file: in out; else standard output: in
  const Bytes* input;
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

const Program programs[] = {
    {"cantorix-midiinfo", {}, {}, false, &song},
    {"cantorix-mididump", {"-merged"}, {"--merged"}, false, &song},
    {"cantorix-midicopy", {"-map", "1=3", "-drop", "2"}, {"--map=1=3", "--drop", "2"}, true, &song},
    {"cantorix-midiflatten", {}, {}, true, &song},
    {"cantorix-rtttl2mid",
     {"-program", "73", "-octave4", "-format", "rtttl"},
     {"--program=73", "--octave4", "--format", "rtttl"},
     true,
     &tune},
};

Strings command(const Program& p, const Strings& options, const Strings& files) {
  Strings argv{tool(p.name)};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), files.begin(), files.end());
  return argv;
}

// What the program makes of its input read from a file: the output file's
// bytes or the standard output.
std::string result(const Program& p, const Strings& options, const std::string& inpath, RunResult* run = nullptr) {
  TempDir dir;
  const std::string out = dir.file("out");
  const RunResult r = runprogram(command(p, options, p.writes ? Strings{inpath, out} : Strings{inpath}));
  if (run != nullptr) *run = r;
  if (!p.writes) return r.out;
  const Bytes bytes = readfile(out);
  return std::string(bytes.begin(), bytes.end());
}

std::string reference(const Program& p) {
  TempFile in(*p.input);
  RunResult r;
  const std::string out = result(p, p.options, in.path(), &r);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(out.empty());
  return out;
}

class ToolIo : public testing::TestWithParam<Program> {};

TEST_P(ToolIo, HelpAndVersionOnStandardOutput) {
  const Program& p = GetParam();
  for (const char* help : {"-h", "-help", "--help"}) {
    const RunResult r = runprogram({tool(p.name), help, "more", "arguments"});
    EXPECT_EQ(r.code, 0) << help;
    EXPECT_EQ(r.err, "") << help;
    EXPECT_EQ(r.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << r.out;
    for (const std::string& o : p.options) {
      if (o[0] != '-') continue;  // a value
      const size_t at = r.out.find("\n  " + o);
      ASSERT_NE(at, std::string::npos) << o << " in\n" << r.out;
      EXPECT_NE(std::string(" ,").find(r.out[at + 3 + o.size()]), std::string::npos) << o << " in\n" << r.out;
    }
  }
  // The banner names the program.
  for (const char* version : {"-version", "--version"}) {
    const RunResult v = runprogram({tool(p.name), version});
    EXPECT_EQ(v.code, 0) << version;
    EXPECT_EQ(v.out, std::string(p.name) + " (cantorix) 1.0\n") << version;
    EXPECT_EQ(v.err, "") << version;
  }
}

// Standard output on a full device: one line with the reason, exit 1;
// for the version, the help and the program's result alike.
TEST_P(ToolIo, FullStandardOutputFailsWithOneLine) {
  const Program& p = GetParam();
  TempFile in(*p.input);
  const std::vector<Strings> runs{
      {"--version"}, {"--help"}, command(p, p.options, p.writes ? Strings{in.path(), "-"} : Strings{in.path()})};
  for (Strings args : runs) {
    if (args[0][0] == '-') args.insert(args.begin(), tool(p.name));
    Strings argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = runprogram(argv);
    EXPECT_EQ(r.code, 1) << args[1];
    EXPECT_EQ(r.err, std::string(p.name) + ": standard output: No space left on device\n") << args[1];
  }
}

// "-" reads a pipe and writes one: the same result as from and to files.
TEST_P(ToolIo, PipesAsInputAndOutput) {
  const Program& p = GetParam();
  const RunResult r = runpiped(command(p, p.options, p.writes ? Strings{"-", "-"} : Strings{"-"}), *p.input);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, reference(p));
}

TEST_P(ToolIo, FifoAsInput) {
  const Program& p = GetParam();
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  FifoFeeder feeder(fifo, *p.input);
  RunResult r;
  const std::string out = result(p, p.options, fifo, &r);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(out, reference(p));
}

TEST_P(ToolIo, DirectoryAsInput) {
  const Program& p = GetParam();
  TempDir dir;
  const std::string out = dir.file("out");
  const RunResult r = runprogram(command(p, p.options, p.writes ? Strings{dir.path(), out} : Strings{dir.path()}));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string(p.name) + ": " + dir.path() + ": Is a directory\n");
  EXPECT_TRUE(dir.entries().empty());
}

TEST_P(ToolIo, LongOptionsAsShortOnes) {
  const Program& p = GetParam();
  TempFile in(*p.input);
  RunResult r;
  EXPECT_EQ(result(p, p.longoptions, in.path(), &r), reference(p));
  EXPECT_EQ(r.code, 0) << r.err;
}

// Named by the program without its "cantorix-" (a test name has no dashes).
INSTANTIATE_TEST_SUITE_P(Programs, ToolIo, testing::ValuesIn(programs), [](const testing::TestParamInfo<Program>& p) {
  return std::string(p.param.name).substr(std::string("cantorix-").size());
});

const Bytes oldoutput{'o', 'l', 'd'};

// A run that fails after the output was opened leaves the file that was
// there, and nothing beside it.
struct FailedRun {
  const char* name;
  const char* program;
  Bytes input;
  std::string err;  // %IN% the input's name
};
void PrintTo(const FailedRun& c, std::ostream* os) { *os << c.name; }

class ToolIoFailedRun : public testing::TestWithParam<FailedRun> {};

TEST_P(ToolIoFailedRun, KeepsTheExistingOutput) {
  const FailedRun& c = GetParam();
  TempDir dir;
  const std::string in = dir.file("in");
  const std::string out = dir.file("out");
  writefile(in, c.input);
  writefile(out, oldoutput);
  const RunResult r = runprogram({tool(c.program), in, out});
  EXPECT_EQ(r.code, 1);
  std::string err = c.err;
  for (size_t at; (at = err.find("%IN%")) != std::string::npos;) err.replace(at, 4, in);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(readfile(out), oldoutput);
  EXPECT_EQ(dir.entries(), (Strings{"in", "out"}));
}

const Bytes truncated = cat({mthd(1, 2, 96), mtrk(hex("00 90 3c 40  60 80 3c 00  00 ff 2f 00")),
                             hex("4d 54 72 6b 00 00 00 08   # MTrk of 8 bytes, 4 present\n"
                                 "00 91 3e 40               # 0x2b: note on, then the end")});

INSTANTIATE_TEST_SUITE_P(
    Damage, ToolIoFailedRun,
    testing::Values(FailedRun{"CopyTruncated", "cantorix-midicopy", truncated,
                              "cantorix-midicopy: %IN%: unexpected end of file\n"
                              "cantorix-midicopy: %IN%: unexpected end of file\n"
                              "cantorix-midicopy: %IN%: midi error at 0x002b\n"},
                    FailedRun{"FlattenTruncated", "cantorix-midiflatten", truncated,
                              "cantorix-midiflatten: %IN%: unexpected end of file\n"
                              "cantorix-midiflatten: %IN%: unexpected end of file\n"
                              "cantorix-midiflatten: %IN%: midi error at 0x002b\n"},
                    FailedRun{"CopyNoHeader", "cantorix-midicopy", hex("4d 54 72 6b 00 00 00 00"),
                              "cantorix-midicopy: %IN%: missing midi header MThd\n"
                              "cantorix-midicopy: %IN%: midi error at 0x0000\n"},
                    FailedRun{"BadRingtone", "cantorix-rtttl2mid", Bytes{'x', ':', ':', 'q'},
                              "cantorix-rtttl2mid: %IN%: position 4: item 1 \"q\": no note name (a to g, "
                              "or p)\n"}),
    [](const testing::TestParamInfo<FailedRun>& p) { return p.param.name; });

// The output named by a link to the input is the input: refused before
// anything is written.
TEST(ToolIoSameFile, ThroughHardAndSymbolicLinks) {
  for (const Program& p : programs) {
    if (!p.writes) continue;
    for (const bool symbolic : {false, true}) {
      TempDir dir;
      const std::string in = dir.file("in");
      const std::string alias = dir.file("alias");
      writefile(in, *p.input);
      ASSERT_EQ(symbolic ? symlink(in.c_str(), alias.c_str()) : link(in.c_str(), alias.c_str()), 0);
      const RunResult r = runprogram(command(p, p.options, {in, alias}));
      EXPECT_EQ(r.code, 1) << p.name;
      EXPECT_EQ(r.err, std::string(p.name) + ": " + alias + ": input and output are the same file\n");
      EXPECT_EQ(readfile(in), *p.input) << p.name;
      EXPECT_EQ(dir.entries(), (Strings{"alias", "in"})) << p.name;
    }
  }
}

// A file much larger than the writer's window and the stream's buffer:
// many writes fail, one line says so.
TEST(ToolIoFullDevice, LargeOutputGivesOneLine) {
  Bytes notes;
  for (int i = 0; i < 20000; ++i) notes = cat({notes, hex("00 90 3c 40  60 80 3c 00")});
  TempFile big(smf(0, 96, {cat({notes, hex("00 ff 2f 00")})}));
  for (const char* program : {"cantorix-midicopy", "cantorix-midiflatten"}) {
    const RunResult r = runprogram({tool(program), big.path(), "/dev/full"});
    EXPECT_EQ(r.code, 1) << program;
    EXPECT_EQ(r.err, std::string(program) + ": /dev/full: No space left on device\n");
  }
  const RunResult dump =
      runprogram({"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", tool("cantorix-mididump"), big.path()});
  EXPECT_EQ(dump.code, 1);
  EXPECT_EQ(dump.err, "cantorix-mididump: standard output: No space left on device\n");
}

}  // namespace
