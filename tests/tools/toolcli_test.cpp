// The command lines of the companion programs, through the built programs:
// usage lines, bad options, files that cannot be opened or read, outputs
// that cannot be written. Every failure exits with 1 and leaves no output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }

const std::string infousage = "usage: midiinfo file.mid\n";
const std::string dumpusage = "usage: mididump [-merged] file.mid\n";
const std::string copyusage = "usage: midicopy [-map FROM=TO]... [-drop CH]... in.mid out.mid\n";
const std::string flattenusage = "usage: midiflatten in.mid out.mid\n";
const std::string rtttlusage = "usage: rtttl2mid [-program N] [-octave4] [-format NAME] in.txt out.mid\n";
const std::string mapneeds = "%PROG%: option -map requires FROM=TO with channels 1-16\n";
const std::string dropneeds = "%PROG%: option -drop requires a channel 1-16\n";
const std::string programneeds = "%PROG%: option -program requires a program number 0-127\n";
const std::string missing = "%PROG%: /nonexistent/x: No such file or directory\n";
const std::string noheader = "%PROG%: %BAD%: missing midi header MThd\n%PROG%: %BAD%: midi error at 0x0000\n";
const std::string nooutput = "%PROG%: /nonexistent/out: No such file or directory\n";
// One line however many writes failed.
const std::string diskfull = "%PROG%: /dev/full: No space left on device\n";

// In the arguments and the expected text: %MID% a good MIDI file, %BAD% a
// file without a header chunk, %TXT% a good ringtone, %OUT% a path that does
// not exist and must still not exist afterwards, %PROG% the program's name.
struct ToolCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::string err;
};
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

std::string substituted(std::string text, const std::vector<std::pair<std::string, std::string>>& names) {
  for (const auto& [key, value] : names)
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// A fresh name in the temporary directory, of a file that does not exist.
std::string unusedpath() {
  TempFile placeholder({}, ".out");
  return placeholder.path();
}

class ToolCommandLine : public testing::TestWithParam<ToolCase> {};

TEST_P(ToolCommandLine, FailsWithMessageAndNoOutput) {
  const ToolCase& c = GetParam();
  TempFile good(smf(0, 96, {hex("00 90 3c 40  60 80 3c 00  00 ff 2f 00  # a quarter c")}));
  TempFile bad(hex("4d 54 72 6b 00 00 00 04  00 ff 2f 00  # a track chunk, no MThd"));
  TempFile ringtone(Bytes{'x', ':', ':', 'c'}, ".txt");
  const std::string out = unusedpath();
  const std::vector<std::pair<std::string, std::string>> names{
      {"%MID%", good.path()}, {"%BAD%", bad.path()}, {"%TXT%", ringtone.path()}, {"%OUT%", out}, {"%PROG%", c.program}};

  std::vector<std::string> argv{tool(c.program)};
  for (const std::string& a : c.args) argv.push_back(substituted(a, names));
  const RunResult r = runprogram(argv);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, substituted(c.err, names));
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "output left behind";
}

INSTANTIATE_TEST_SUITE_P(
    ToolMidiinfoArgs, ToolCommandLine,
    testing::Values(ToolCase{"NoArguments", "midiinfo", {}, infousage},
                    ToolCase{"TwoFiles", "midiinfo", {"%MID%", "%MID%"}, infousage},
                    ToolCase{
                        "AnOption", "midiinfo", {"-channel", "%MID%"}, "%PROG%: invalid option -channel\n" + infousage},
                    ToolCase{"MissingFile", "midiinfo", {"/nonexistent/x"}, missing},
                    ToolCase{"NoHeader", "midiinfo", {"%BAD%"}, noheader}),
    [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

INSTANTIATE_TEST_SUITE_P(
    ToolMididumpArgs, ToolCommandLine,
    testing::Values(ToolCase{"NoArguments", "mididump", {}, dumpusage},
                    ToolCase{"OnlyAnOption", "mididump", {"-merged"}, dumpusage},
                    ToolCase{"UnknownOption", "mididump", {"-x", "%MID%"}, "%PROG%: invalid option -x\n" + dumpusage},
                    ToolCase{"MissingFile", "mididump", {"/nonexistent/x"}, missing},
                    ToolCase{"NoHeader", "mididump", {"%BAD%"}, noheader},
                    ToolCase{"NoHeaderMerged", "mididump", {"-merged", "%BAD%"}, noheader}),
    [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

INSTANTIATE_TEST_SUITE_P(
    ToolMidicopyArgs, ToolCommandLine,
    testing::Values(
        ToolCase{"NoArguments", "midicopy", {}, copyusage}, ToolCase{"OneFile", "midicopy", {"%MID%"}, copyusage},
        ToolCase{"ThreeFiles", "midicopy", {"%MID%", "%OUT%", "%OUT%"}, copyusage},
        ToolCase{"UnknownOption", "midicopy", {"-z", "%MID%", "%OUT%"}, "%PROG%: invalid option -z\n" + copyusage},
        ToolCase{"MapLast", "midicopy", {"%MID%", "%OUT%", "-map"}, copyusage},
        ToolCase{"MapWithoutValue", "midicopy", {"-map"}, mapneeds + copyusage},
        ToolCase{"MapFromZero", "midicopy", {"-map", "0=1", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapToSeventeen", "midicopy", {"-map", "1=17", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapWithoutTarget", "midicopy", {"-map", "1", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapEmptySource", "midicopy", {"-map", "=2", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapTrailingLetters", "midicopy", {"-map", "1=2x", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapWords", "midicopy", {"-map", "one=two", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapSigned", "midicopy", {"-map", "+1=2", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"DropZero", "midicopy", {"-drop", "0", "%MID%", "%OUT%"}, dropneeds + copyusage},
        ToolCase{"DropSeventeen", "midicopy", {"-drop", "17", "%MID%", "%OUT%"}, dropneeds + copyusage},
        ToolCase{"DropHuge", "midicopy", {"-drop", "4294967297", "%MID%", "%OUT%"}, dropneeds + copyusage},
        ToolCase{"DropWithoutValue", "midicopy", {"-drop"}, dropneeds + copyusage},
        ToolCase{"MissingInput", "midicopy", {"/nonexistent/x", "%OUT%"}, missing},
        ToolCase{"NoHeader", "midicopy", {"%BAD%", "%OUT%"}, noheader},
        ToolCase{"OutputNotCreatable", "midicopy", {"%MID%", "/nonexistent/out"}, nooutput},
        ToolCase{"OutputDeviceFull", "midicopy", {"%MID%", "/dev/full"}, diskfull}),
    [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

INSTANTIATE_TEST_SUITE_P(
    ToolMidiflattenArgs, ToolCommandLine,
    testing::Values(
        ToolCase{"NoArguments", "midiflatten", {}, flattenusage},
        ToolCase{"OneFile", "midiflatten", {"%MID%"}, flattenusage},
        ToolCase{"AnOption", "midiflatten", {"-x", "%MID%", "%OUT%"}, "%PROG%: invalid option -x\n" + flattenusage},
        ToolCase{"MissingInput", "midiflatten", {"/nonexistent/x", "%OUT%"}, missing},
        ToolCase{"NoHeader", "midiflatten", {"%BAD%", "%OUT%"}, noheader},
        ToolCase{"OutputNotCreatable", "midiflatten", {"%MID%", "/nonexistent/out"}, nooutput},
        ToolCase{"OutputDeviceFull", "midiflatten", {"%MID%", "/dev/full"}, diskfull}),
    [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

INSTANTIATE_TEST_SUITE_P(
    ToolRtttl2midArgs, ToolCommandLine,
    testing::Values(
        ToolCase{"NoArguments", "rtttl2mid", {}, rtttlusage}, ToolCase{"OneFile", "rtttl2mid", {"%TXT%"}, rtttlusage},
        ToolCase{"UnknownOption",
                 "rtttl2mid",
                 {"-octave5", "%TXT%", "%OUT%"},
                 "%PROG%: invalid option -octave5\n" + rtttlusage},
        ToolCase{"ProgramWithoutValue", "rtttl2mid", {"-program"}, programneeds + rtttlusage},
        ToolCase{"Program128", "rtttl2mid", {"-program", "128", "%TXT%", "%OUT%"}, programneeds + rtttlusage},
        ToolCase{"ProgramNegative", "rtttl2mid", {"-program", "-1", "%TXT%", "%OUT%"}, programneeds + rtttlusage},
        ToolCase{"ProgramWord", "rtttl2mid", {"-program", "piano", "%TXT%", "%OUT%"}, programneeds + rtttlusage},
        ToolCase{"FormatNotRead",
                 "rtttl2mid",
                 {"-format", "arduino", "%TXT%", "%OUT%"},
                 "%PROG%: option -format requires a format: rtttl, imelody, fmf\n" + rtttlusage},
        ToolCase{"MissingInput", "rtttl2mid", {"/nonexistent/x", "%OUT%"}, missing},
        ToolCase{"NotRtttl", "rtttl2mid", {"%MID%", "%OUT%"}, "%PROG%: %MID%: position 1: no ':' after the name\n"},
        ToolCase{"OutputNotCreatable", "rtttl2mid", {"%TXT%", "/nonexistent/out"}, nooutput},
        ToolCase{"OutputDeviceFull", "rtttl2mid", {"%TXT%", "/dev/full"}, diskfull}),
    [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

// Writing the output over the input would destroy it before it is read.
TEST(ToolCommandLineFiles, OutputOverInputIsRefusedAndTheInputKept) {
  const Bytes midi = smf(0, 96, {hex("00 90 3c 40  60 80 3c 00  00 ff 2f 00")});
  const Bytes text{'x', ':', ':', 'c'};
  const std::vector<std::pair<std::string, Bytes>> cases{
      {"midicopy", midi}, {"midiflatten", midi}, {"rtttl2mid", text}};
  for (const auto& [program, contents] : cases) {
    TempFile in(contents);
    const RunResult r = runprogram({tool(program), in.path(), in.path()});
    EXPECT_EQ(r.code, 1) << program;
    EXPECT_EQ(r.err, program + ": " + in.path() + ": input and output are the same file\n") << program;
    EXPECT_EQ(in.contents(), contents) << program;
  }
}

// The result of the readers is their standard output: one that cannot take
// it all is a failure.
TEST(ToolCommandLineFiles, FullStandardOutputFails) {
  TempFile midi(smf(0, 96, {hex("00 90 3c 40  60 80 3c 00  00 ff 2f 00")}));
  for (const char* program : {"midiinfo", "mididump"}) {
    const std::string command = tool(program) + " " + midi.path() + " >/dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << program;
    EXPECT_EQ(WEXITSTATUS(status), 1) << program;
  }
}

}  // namespace
