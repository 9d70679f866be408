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

// The usage lines spell out the program's name, while the messages below use %PROG% because
// several programs share them. A case with a bad option expects its message first and the usage
// line after it, joined with +.
const std::string infousage = "usage: cantorix-midiinfo file.mid\n";
const std::string dumpusage = "usage: cantorix-mididump [-merged] file.mid\n";
const std::string copyusage = "usage: cantorix-midicopy [-map FROM=TO]... [-drop CH]... in.mid out.mid\n";
const std::string flattenusage = "usage: cantorix-midiflatten in.mid out.mid\n";
const std::string rtttlusage = "usage: cantorix-rtttl2mid [-program N] [-octave4] [-format NAME] in.txt out.mid\n";
const std::string mapneeds = "%PROG%: option -map requires FROM=TO with channels 1-16\n";
const std::string dropneeds = "%PROG%: option -drop requires a channel 1-16\n";
const std::string programneeds = "%PROG%: option -program requires a program number 0-127\n";
// The reason is the system's text for ENOENT, so /nonexistent must not exist on the machine that
// runs the tests. As an output path it fails with the same reason, because the directory to create
// the file in is missing.
const std::string missing = "%PROG%: /nonexistent/x: No such file or directory\n";
// Two lines for one fault: what is missing, then where. The offset is 0 because the very first
// bytes of %BAD% are already wrong.
const std::string noheader = "%PROG%: %BAD%: missing midi header MThd\n%PROG%: %BAD%: midi error at 0x0000\n";
const std::string nooutput = "%PROG%: /nonexistent/out: No such file or directory\n";
// One line however many writes failed.
const std::string diskfull = "%PROG%: /dev/full: No space left on device\n";

// In the arguments and the expected text: %MID% a good MIDI file, %BAD% a
// file without a header chunk, %TXT% a good ringtone, %OUT% a path that does
// not exist and must still not exist afterwards, %PROG% the program's name.
struct ToolCase {
  // Becomes the last part of the test's name, so it must be unique within its suite and hold only
  // letters, digits and underscores, or GoogleTest rejects it.
  const char* name;
  // Serves twice: as the file name of the program to run and as the value of %PROG%.
  const char* program;
  std::vector<std::string> args;
  // The whole of standard error, compared exactly, line ends included.
  std::string err;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ToolCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// Replaces each key wherever it occurs, in the order of the list. Every search starts again from
// the beginning of the text, so a value that contained its own key would loop forever; the paths
// and program names put in here must not contain the % marks. With %PROG% as cantorix-midiinfo,
// "%PROG%: invalid option -x" becomes "cantorix-midiinfo: invalid option -x". Text without a key
// comes back as it was.
std::string substituted(std::string text, const std::vector<std::pair<std::string, std::string>>& names) {
  for (const auto& [key, value] : names)
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// A fresh name in the temporary directory, of a file that does not exist.
std::string unusedpath() {
  TempFile placeholder({}, ".out");
  // The returned string is made before the placeholder is destroyed, so the name outlives the
  // file.
  return placeholder.path();
}

// Adds nothing to the base class but the parameter type. It lets one test body serve a separate
// suite for each program.
class ToolCommandLine : public testing::TestWithParam<ToolCase> {};

// Runs one row of the tables below: makes fresh input files, puts their paths into the arguments
// and the expected text, runs the program and compares all that it leaves behind. Both sides go
// through the same list of names, so the random parts of the paths match.
TEST_P(ToolCommandLine, FailsWithMessageAndNoOutput) {
  const ToolCase& c = GetParam();
  // The note-off comes 0x60 = 96 ticks after the note-on, which is one quarter at the division of
  // 96 given to smf.
  TempFile good(smf(0, 96, {hex("00 90 3c 40  60 80 3c 00  00 ff 2f 00  # a quarter c")}));
  // The chunk's length of 4 matches the four bytes that follow, so the track itself is well formed
  // and only the header is missing.
  TempFile bad(hex("4d 54 72 6b 00 00 00 04  00 ff 2f 00  # a track chunk, no MThd"));
  // An empty name would be refused by no case here, so it has one: name x, an empty defaults
  // section and a single note without duration or octave.
  TempFile ringtone(Bytes{'x', ':', ':', 'c'}, ".txt");
  const std::string out = unusedpath();
  const std::vector<std::pair<std::string, std::string>> names{
      {"%MID%", good.path()}, {"%BAD%", bad.path()}, {"%TXT%", ringtone.path()}, {"%OUT%", out}, {"%PROG%", c.program}};

  // The program's path comes first, as argv[0]. A case with empty args therefore runs the program
  // with no arguments at all.
  std::vector<std::string> argv{tool(c.program)};
  for (const std::string& a : c.args) argv.push_back(substituted(a, names));
  const RunResult r = runprogram(argv);
  EXPECT_EQ(r.code, 1);
  // Messages belong on standard error; even the usage line must not reach standard output.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, substituted(c.err, names));
  // F_OK asks only whether the file exists, so an empty or half-written output fails the test as
  // well.
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "output left behind";
}

// The usage line follows only mistakes in the command line. A file that cannot be opened or parsed
// gets its message alone.
INSTANTIATE_TEST_SUITE_P(ToolMidiinfoArgs, ToolCommandLine,
                         testing::Values(ToolCase{"NoArguments", "cantorix-midiinfo", {}, infousage},
                                         ToolCase{"TwoFiles", "cantorix-midiinfo", {"%MID%", "%MID%"}, infousage},
                                         ToolCase{"AnOption",
                                                  "cantorix-midiinfo",
                                                  {"-channel", "%MID%"},
                                                  "%PROG%: invalid option -channel\n" + infousage},
                                         ToolCase{"MissingFile", "cantorix-midiinfo", {"/nonexistent/x"}, missing},
                                         ToolCase{"NoHeader", "cantorix-midiinfo", {"%BAD%"}, noheader}),
                         [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

// In OnlyAnOption the option itself is valid, but no file is left after it, so the usage line
// comes without a message. NoHeaderMerged checks that -merged reports a bad file just as the plain
// dump does.
INSTANTIATE_TEST_SUITE_P(
    ToolMididumpArgs, ToolCommandLine,
    testing::Values(
        ToolCase{"NoArguments", "cantorix-mididump", {}, dumpusage},
        ToolCase{"OnlyAnOption", "cantorix-mididump", {"-merged"}, dumpusage},
        ToolCase{"UnknownOption", "cantorix-mididump", {"-x", "%MID%"}, "%PROG%: invalid option -x\n" + dumpusage},
        ToolCase{"MissingFile", "cantorix-mididump", {"/nonexistent/x"}, missing},
        ToolCase{"NoHeader", "cantorix-mididump", {"%BAD%"}, noheader},
        ToolCase{"NoHeaderMerged", "cantorix-mididump", {"-merged", "%BAD%"}, noheader}),
    [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

// Channels are tried just outside both ends of 1-16, and a number must be digits from start to
// end: "1=2x" and "+1=2" are refused. 4294967297 is 2^32 + 1, which would pass as channel 1 if it
// were cut to 32 bits. Options must come before the files: -map alone lacks its value, but after
// two files it counts as a third operand and gets the usage line only. /dev/full can be opened,
// yet every write to it fails, so that case reaches the error path for writing rather than the one
// for creating.
INSTANTIATE_TEST_SUITE_P(
    ToolMidicopyArgs, ToolCommandLine,
    testing::Values(
        ToolCase{"NoArguments", "cantorix-midicopy", {}, copyusage},
        ToolCase{"OneFile", "cantorix-midicopy", {"%MID%"}, copyusage},
        ToolCase{"ThreeFiles", "cantorix-midicopy", {"%MID%", "%OUT%", "%OUT%"}, copyusage},
        ToolCase{
            "UnknownOption", "cantorix-midicopy", {"-z", "%MID%", "%OUT%"}, "%PROG%: invalid option -z\n" + copyusage},
        ToolCase{"MapLast", "cantorix-midicopy", {"%MID%", "%OUT%", "-map"}, copyusage},
        ToolCase{"MapWithoutValue", "cantorix-midicopy", {"-map"}, mapneeds + copyusage},
        ToolCase{"MapFromZero", "cantorix-midicopy", {"-map", "0=1", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapToSeventeen", "cantorix-midicopy", {"-map", "1=17", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapWithoutTarget", "cantorix-midicopy", {"-map", "1", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapEmptySource", "cantorix-midicopy", {"-map", "=2", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapTrailingLetters", "cantorix-midicopy", {"-map", "1=2x", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapWords", "cantorix-midicopy", {"-map", "one=two", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"MapSigned", "cantorix-midicopy", {"-map", "+1=2", "%MID%", "%OUT%"}, mapneeds + copyusage},
        ToolCase{"DropZero", "cantorix-midicopy", {"-drop", "0", "%MID%", "%OUT%"}, dropneeds + copyusage},
        ToolCase{"DropSeventeen", "cantorix-midicopy", {"-drop", "17", "%MID%", "%OUT%"}, dropneeds + copyusage},
        ToolCase{"DropHuge", "cantorix-midicopy", {"-drop", "4294967297", "%MID%", "%OUT%"}, dropneeds + copyusage},
        ToolCase{"DropWithoutValue", "cantorix-midicopy", {"-drop"}, dropneeds + copyusage},
        ToolCase{"MissingInput", "cantorix-midicopy", {"/nonexistent/x", "%OUT%"}, missing},
        ToolCase{"NoHeader", "cantorix-midicopy", {"%BAD%", "%OUT%"}, noheader},
        ToolCase{"OutputNotCreatable", "cantorix-midicopy", {"%MID%", "/nonexistent/out"}, nooutput},
        ToolCase{"OutputDeviceFull", "cantorix-midicopy", {"%MID%", "/dev/full"}, diskfull}),
    [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

// This program takes no options, so anything that looks like one is refused even when both files
// are good.
INSTANTIATE_TEST_SUITE_P(
    ToolMidiflattenArgs, ToolCommandLine,
    testing::Values(ToolCase{"NoArguments", "cantorix-midiflatten", {}, flattenusage},
                    ToolCase{"OneFile", "cantorix-midiflatten", {"%MID%"}, flattenusage},
                    ToolCase{"AnOption",
                             "cantorix-midiflatten",
                             {"-x", "%MID%", "%OUT%"},
                             "%PROG%: invalid option -x\n" + flattenusage},
                    ToolCase{"MissingInput", "cantorix-midiflatten", {"/nonexistent/x", "%OUT%"}, missing},
                    ToolCase{"NoHeader", "cantorix-midiflatten", {"%BAD%", "%OUT%"}, noheader},
                    ToolCase{"OutputNotCreatable", "cantorix-midiflatten", {"%MID%", "/nonexistent/out"}, nooutput},
                    ToolCase{"OutputDeviceFull", "cantorix-midiflatten", {"%MID%", "/dev/full"}, diskfull}),
    [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

// The -1 after -program is read as its value, not as another option, so the message is about the
// program number. 128 is the first number past the range. NotRtttl feeds in the MIDI file as text
// and relies on there being no ':' among its bytes; changing its note to 58, which is 0x3a, would
// put one there and change the message.
INSTANTIATE_TEST_SUITE_P(
    ToolRtttl2midArgs, ToolCommandLine,
    testing::Values(
        ToolCase{"NoArguments", "cantorix-rtttl2mid", {}, rtttlusage},
        ToolCase{"OneFile", "cantorix-rtttl2mid", {"%TXT%"}, rtttlusage},
        ToolCase{"UnknownOption",
                 "cantorix-rtttl2mid",
                 {"-octave5", "%TXT%", "%OUT%"},
                 "%PROG%: invalid option -octave5\n" + rtttlusage},
        ToolCase{"ProgramWithoutValue", "cantorix-rtttl2mid", {"-program"}, programneeds + rtttlusage},
        ToolCase{"Program128", "cantorix-rtttl2mid", {"-program", "128", "%TXT%", "%OUT%"}, programneeds + rtttlusage},
        ToolCase{
            "ProgramNegative", "cantorix-rtttl2mid", {"-program", "-1", "%TXT%", "%OUT%"}, programneeds + rtttlusage},
        ToolCase{
            "ProgramWord", "cantorix-rtttl2mid", {"-program", "piano", "%TXT%", "%OUT%"}, programneeds + rtttlusage},
        ToolCase{"FormatNotRead",
                 "cantorix-rtttl2mid",
                 {"-format", "arduino", "%TXT%", "%OUT%"},
                 "%PROG%: option -format requires a format: rtttl, imelody, fmf\n" + rtttlusage},
        ToolCase{"MissingInput", "cantorix-rtttl2mid", {"/nonexistent/x", "%OUT%"}, missing},
        ToolCase{
            "NotRtttl", "cantorix-rtttl2mid", {"%MID%", "%OUT%"}, "%PROG%: %MID%: position 1: no ':' after the name\n"},
        ToolCase{"OutputNotCreatable", "cantorix-rtttl2mid", {"%TXT%", "/nonexistent/out"}, nooutput},
        ToolCase{"OutputDeviceFull", "cantorix-rtttl2mid", {"%TXT%", "/dev/full"}, diskfull}),
    [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

// Writing the output over the input would destroy it before it is read.
TEST(ToolCommandLineFiles, OutputOverInputIsRefusedAndTheInputKept) {
  const Bytes midi = smf(0, 96, {hex("00 90 3c 40  60 80 3c 00  00 ff 2f 00")});
  const Bytes text{'x', ':', ':', 'c'};
  // The programs that write a file, each with an input it would otherwise accept, so that the
  // refusal can only come from the two paths being the same.
  const std::vector<std::pair<std::string, Bytes>> cases{
      {"cantorix-midicopy", midi}, {"cantorix-midiflatten", midi}, {"cantorix-rtttl2mid", text}};
  for (const auto& [program, contents] : cases) {
    TempFile in(contents);
    const RunResult r = runprogram({tool(program), in.path(), in.path()});
    EXPECT_EQ(r.code, 1) << program;
    EXPECT_EQ(r.err, program + ": " + in.path() + ": input and output are the same file\n") << program;
    // The message alone is not enough: a program that emptied the file on opening it and
    // complained afterwards would pass the checks above and fail here.
    EXPECT_EQ(in.contents(), contents) << program;
  }
}

// The result of the readers is their standard output: one that cannot take
// it all is a failure.
TEST(ToolCommandLineFiles, FullStandardOutputFails) {
  TempFile midi(smf(0, 96, {hex("00 90 3c 40  60 80 3c 00  00 ff 2f 00")}));
  for (const char* program : {"cantorix-midiinfo", "cantorix-mididump"}) {
    // A shell is needed to send standard output to the full device. The error message is expected,
    // so it is dropped to keep it out of the test's log.
    const std::string command = tool(program) + " " + midi.path() + " >/dev/full 2>/dev/null";
    // The call returns a wait status, not an exit code, so it must be taken apart with the macros
    // from sys/wait.h. The shell passes on the program's own code. Asking for exactly 1 also tells
    // the failure from a program the shell could not find, which gives 127. If the output is
    // buffered, so short a text may fail only at the last flush, and that failure has to count
    // too.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << program;
    EXPECT_EQ(WEXITSTATUS(status), 1) << program;
  }
}

}  // namespace
