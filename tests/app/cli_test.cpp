// The converter's command line and driver, through the built program: option
// parsing, messages, exit codes, the output stream and the error line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "midi/midifile.h"
#include "ringtone/conversionoptions.h"
#include "ringtone/convert.h"
#include "tests/support/fixtures.h"

namespace {

const std::string usage =
    "usage: cantorix [-channel #] file.mid [file.txt]\n"
    "options:\n"
    "-channel\tassume melody in channel # (first track that contains this channel)\n"
    "-track\ttake the melody from track #\n"
    "-auto\tchoose the melody's track and channel\n"
    "-top\tin chords and under held notes keep the highest note\n"
    "-keep\tkeep every note struck, each in its time\n"
    "-transpose\tshift every note by # semitones\n"
    "-fit\tmove the tune by octaves into octaves 4-7\n"
    "-trim\tno rest before the first note\n"
    "-hook\tbegin at the chorus and end at a phrase end\n"
    "-phone\ta phone ringtone: -auto -top -keep -fit -hook, 40 notes, named after the file\n"
    "-start\tbegin the ringtone at time T\n"
    "-length\tend the ringtone after time T\n"
    "-notes\tat most # notes\n"
    "-bpm\twrite # beats per minute instead of the file's tempo\n"
    "-name\twrite TEXT as the ringtone's name\n"
    "-format\twrite the melody in this format\n";

// What the converter says when the channel it was given plays nothing in the file below:
// of the two parts sounding together, the upper one (d) is offered as the tune.
std::string nonotes(const std::string& channel) {
  return "cantorix: no notes on channel " + channel +
         "; notes on channel 1 (track 1), 3 (track 2); try -channel 3 or -auto\n";
}
std::string notachannel(const std::string& word) {
  return "cantorix: warning: channel " + word + " is not a MIDI channel 1-16: no note will match\n";
}

std::string banner() { return std::string(MidiFile::version()) + "\n"; }

std::string systemerror(const std::string& name, int code) { return name + ": " + std::strerror(code) + "\n"; }

// Format 1, division 96: a quarter note c on MIDI channel 1 in track 1 and a
// quarter note d on MIDI channel 3 in track 2.
Bytes twochannels() {
  return smf(1, 96,
             {hex("00 90 3c 40   # Note On c, channel index 0\n"
                  "60 80 3c 40   # Note Off after a quarter\n"
                  "00 ff 2f 00   # End of Track"),
              hex("00 92 3e 40   # Note On d, channel index 2\n"
                  "60 82 3e 40   # Note Off after a quarter\n"
                  "00 ff 2f 00")});
}
const std::string ringtonec = "cantorix:d=4,o=5,b=120:4c";
const std::string ringtoned = "cantorix:d=4,o=5,b=120:4d";

// Every "%MID%" in the arguments and the expected texts stands for the MIDI file.
std::string withfile(std::string text, const std::string& path) {
  for (size_t at; (at = text.find("%MID%")) != std::string::npos;) text.replace(at, 5, path);
  return text;
}

template <class Case>
std::string casename(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int code;
};
// Test names instead of raw bytes in failure messages.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CantorixCli : public testing::TestWithParam<CliCase> {};

TEST_P(CantorixCli, PrintsAndExitsAsExpected) {
  const CliCase& c = GetParam();
  TempFile midi(twochannels());
  std::vector<std::string> argv{CANTORIX_BIN};
  for (const std::string& a : c.args) argv.push_back(withfile(a, midi.path()));
  const RunResult r = runprogram(argv);
  EXPECT_EQ(r.out, withfile(c.out, midi.path()));
  EXPECT_EQ(r.err, withfile(c.err, midi.path()));
  EXPECT_EQ(r.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CantorixCli,
    testing::Values(CliCase{"NoArguments", {}, usage, "", 1}, CliCase{"VersionAlone", {"-version"}, banner(), "", 0},
                    CliCase{"VersionThenFile", {"-version", "%MID%"}, banner() + ringtonec, "", 0},
                    CliCase{"AnyWordFromDashV", {"-vfoo"}, banner(), "", 0},
                    CliCase{"VersionAfterChannel", {"-channel", "3", "-version"}, banner(), "", 0},
                    CliCase{"NoFileAfterOptions", {"-channel", "3"}, usage, "", 1},
                    CliCase{"DefaultChannelIsOne", {"%MID%"}, ringtonec, "", 0},
                    CliCase{"ChanIsChannel", {"-chan", "3", "%MID%"}, ringtoned, "", 0},
                    CliCase{"LongerWordIsChannel", {"-channels", "3", "%MID%"}, ringtoned, "", 0},
                    CliCase{"LastChannelWins", {"-channel", "3", "-channel", "1", "%MID%"}, ringtonec, "", 0},
                    CliCase{"ChIsInvalid", {"-ch", "3", "%MID%"}, "invalid option -ch\n" + usage, "", 1},
                    CliCase{"OptionsAreCaseSensitive", {"-Version"}, "invalid option -Version\n" + usage, "", 1},
                    CliCase{"ChannelLast", {"-channel"}, usage, "option -channel requires channel number 1-16\n", 1},
                    CliCase{"UnknownLongOption", {"--tempo", "3", "%MID%"}, "invalid option --tempo\n" + usage, "", 1},
                    CliCase{
                        "MissingValueShowsUsage", {"-notes"}, usage, "option -notes requires a number 1-1000000\n", 1},
                    CliCase{"ChannelLastAfterVersion",
                            {"-version", "-channel"},
                            banner() + usage,
                            "option -channel requires channel number 1-16\n",
                            1},
                    // strtol: leading blanks and a sign are taken, digits end at the first other character.
                    CliCase{"ChannelWithBlankAndSign", {"-channel", " +3", "%MID%"}, ringtoned, "", 0},
                    CliCase{"ChannelDigitsThenWord", {"-channel", "3rd", "%MID%"}, ringtoned, "", 0},
                    // Only the low 16 bits count: 65539 is 3.
                    CliCase{"ChannelLow16Bits", {"-channel", "65539", "%MID%"}, ringtoned, "", 0},
                    // Read in 64 bits wherever the program runs: 2^32 + 1 is 1.
                    CliCase{"ChannelBeyond32Bits", {"-channel", "4294967297", "%MID%"}, ringtonec, "", 0},
                    // Outside 1-16 the channel matches no note: nothing written, success, and
                    // standard error says why and what would work.
                    CliCase{"ChannelZero", {"-channel", "0", "%MID%"}, "", notachannel("0") + nonotes("0"), 0},
                    CliCase{"ChannelSeventeen", {"-channel", "17", "%MID%"}, "", notachannel("17") + nonotes("17"), 0},
                    CliCase{"ChannelNoNumber", {"-channel", "abc", "%MID%"}, "", notachannel("abc") + nonotes("0"), 0},
                    CliCase{"ChannelWithoutNotes", {"-channel", "2", "%MID%"}, "", nonotes("2"), 0},
                    CliCase{"MissingInput", {"/nonexistent/x.mid"}, "", systemerror("/nonexistent/x.mid", ENOENT), 1},
                    CliCase{"OutputNotCreatable",
                            {"%MID%", "/nonexistent/out.txt"},
                            "",
                            systemerror("/nonexistent/out.txt", ENOENT),
                            1},
                    CliCase{"OutputDeviceFull", {"%MID%", "/dev/full"}, "", systemerror("/dev/full", ENOSPC), 1}),
    casename<CliCase>);

// Runs the converter on the given file contents; "%MID%" in the expected
// texts stands for the file's path.
struct FileCase {
  const char* name;
  Bytes file;
  std::string out;
  std::string err;
  int code;
};
// Test names instead of raw bytes in failure messages.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class CantorixDriver : public testing::TestWithParam<FileCase> {};

TEST_P(CantorixDriver, ToStandardOutput) {
  const FileCase& c = GetParam();
  TempFile midi(c.file);
  const RunResult r = runprogram({CANTORIX_BIN, midi.path()});
  EXPECT_EQ(r.out, withfile(c.out, midi.path()));
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.code, c.code);
}

// The same text, error line included, lands in the output file instead.
TEST_P(CantorixDriver, ToOutputFile) {
  const FileCase& c = GetParam();
  TempFile midi(c.file);
  TempFile text({}, ".txt");
  const RunResult r = runprogram({CANTORIX_BIN, midi.path(), text.path(), "ignored-extra-argument"});
  const Bytes written = text.contents();
  EXPECT_EQ(std::string(written.begin(), written.end()), withfile(c.out, midi.path()));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CantorixDriver,
    testing::Values(FileCase{"Melody", twochannels(), ringtonec, "", 0},
                    FileCase{"NoHeader",
                             hex("4d 54 72 6b 00 00 00 04  # a track chunk but no MThd\n"
                                 "00 ff 2f 00"),
                             "%MID%: midi error at 0x0000\n", "error: missing midi header MThd\n", 1},
                    // The ringtone written before the failure stays, the error line follows
                    // it directly: two tracks announced, the file ends after the first.
                    FileCase{"FailureAfterNotes",
                             hex("4d 54 68 64 00 00 00 06  00 01 00 02 00 60   # MThd: format 1, 2 tracks, 96\n"
                                 "4d 54 72 6b 00 00 00 0c                     # MTrk, 12 bytes\n"
                                 "00 90 3c 40  60 80 3c 40  00 ff 2f 00       # a quarter c\n"
                                 "                                            # 0x22: end of file, no MTrk"),
                             ringtonec + "%MID%: midi error at 0x0022\n",
                             "error: unexpected end of file\nerror: missing midi track MTrk\n", 1},
                    // A sample dump of 40 KB (one system exclusive message, left in the file
                    // by the reader) between the notes of c, e, g in quarters.
                    FileCase{"SampleDumpOf40KB",
                             smf(0, 96,
                                 {cat({hex("00 90 3c 40  60 80 3c 40     # c"), hex("00 f0"), varlen(40000),
                                       hex("7e 00 02 00  # sample dump data packet"), counting(39995), hex("f7"),
                                       hex("00 90 40 40  60 80 40 40     # e\n"
                                           "00 90 43 40  60 80 43 40     # g\n"
                                           "00 ff 2f 00")})}),
                             "cantorix:d=4,o=5,b=120:4c,4e,4g", "", 0},
                    // A warning of the reader leaves the exit code at 0.
                    FileCase{"WarningIsNoFailure",
                             cat({mthd(0, 2, 96), mtrk(hex("00 90 3c 40  60 80 3c 40  00 ff 2f 00")),
                                  mtrk(hex("00 ff 2f 00"))}),
                             ringtonec, "warning: wrong midi type\n", 0}),
    casename<FileCase>);

// An option after the file names is refused before anything is written,
// wherever it stands; "-" alone is standard output, other words are ignored.
TEST(CantorixDriverFiles, OptionsAfterTheFileNamesAreRefused) {
  TempFile midi(twochannels());
  const struct {
    std::vector<std::string> after;  // the words after the MIDI file's name
    std::string err;
  } cases[] = {
      {{"-notes", "8"}, "cantorix: options come before the file names: -notes\n"},
      {{"%OUT%", "-notes", "8"}, "cantorix: options come before the file names: -notes\n"},
      {{"%OUT%", "extra", "--trim"}, "cantorix: options come before the file names: --trim\n"},
      {{"-", "-x"}, "cantorix: options come before the file names: -x\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<std::string> argv{CANTORIX_BIN, midi.path()};
    for (const std::string& word : c.after) argv.push_back(word == "%OUT%" ? dir.file("out.txt") : word);
    // In the directory, so that a file named after an option would show.
    std::string command = "cd '" + dir.path() + "' &&";
    for (const std::string& a : argv) command += " '" + a + "'";
    const RunResult run = runprogram({"/bin/sh", "-c", command});
    EXPECT_EQ(run.code, 1) << c.err;
    EXPECT_EQ(run.out, "") << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << c.err;
  }
  // Standard output as the output name, and a further word, still convert.
  EXPECT_EQ(runprogram({CANTORIX_BIN, midi.path(), "-", "extra"}).out, ringtonec);
}

// The output file is only created once the MIDI file has been opened.
TEST(CantorixDriverFiles, NoOutputFileWithoutInput) {
  std::string name;
  {
    TempFile placeholder({}, ".txt");
    name = placeholder.path();
  }
  const RunResult r = runprogram({CANTORIX_BIN, "/nonexistent/x.mid", name});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, systemerror("/nonexistent/x.mid", ENOENT));
  EXPECT_NE(access(name.c_str(), F_OK), 0) << name << " was created";
}

// An existing output file is replaced, not appended to.
TEST(CantorixDriverFiles, OutputFileIsTruncated) {
  TempFile midi(twochannels());
  TempFile text(Bytes(200, 'x'), ".txt");
  const RunResult r = runprogram({CANTORIX_BIN, midi.path(), text.path()});
  const Bytes written = text.contents();
  EXPECT_EQ(std::string(written.begin(), written.end()), ringtonec);
  EXPECT_EQ(r.code, 0);
}

// Standard input and output, pipes, FIFOs and directories; nothing lost.
RunResult shell(const std::string& command) { return runprogram({"/bin/sh", "-c", command}); }
std::string quote(const std::string& path) { return "'" + path + "'"; }
const std::string bin = CANTORIX_BIN;

TEST(CantorixStreams, StandardInputAndOutput) {
  TempFile midi(twochannels());
  // A pipe is read whole into memory, then converted as the file is.
  const RunResult piped = shell("cat " + quote(midi.path()) + " | " + quote(bin) + " -");
  EXPECT_EQ(piped.out, ringtonec);
  EXPECT_EQ(piped.code, 0);
  EXPECT_EQ(runprogram({bin, midi.path(), "-"}).out, ringtonec);
  // The error line names standard input.
  const RunResult damaged = shell("printf MTrk | " + quote(bin) + " - -");
  EXPECT_EQ(damaged.out, "standard input: midi error at 0x0000\n");
  EXPECT_EQ(damaged.err, "error: missing midi header MThd\n");
  EXPECT_EQ(damaged.code, 1);
}

// Track 1 plays channel 2 for more than a window's 1024 bytes before a d on
// channel 1; track 2 plays an e on channel 1. A conversion of channel 1 sees
// only channel 2 in track 1's first window, from a file, a pipe or memory
// alike, so takes the e of track 2.
TEST(CantorixStreams, FilePipeAndMemorySeeTheSameFirstWindow) {
  Bytes first;
  for (int i = 0; i < 200; ++i) first = cat({first, hex("00 91 3c 40  00 81 3c 40   # channel 2: c, no length")});
  const Bytes song = smf(1, 8,
                         {cat({first, hex("00 90 3e 40  08 80 3e 40  00 ff 2f 00   # channel 1: d, a quarter")}),
                          hex("00 90 40 40  08 80 40 40  00 ff 2f 00   # channel 1: e, a quarter")});
  const std::string expected = "cantorix:d=4,o=5,b=120:4e";
  TempFile midi(song);
  const RunResult file = runprogram({bin, midi.path()});
  const RunResult piped = runprogram({bin, "-"}, song);
  std::string output, messages;
  const int code =
      ringtone::convertmemory(song.data(), song.size(), "standard input", ringtone::Options(), output, messages);
  EXPECT_EQ(file.out, expected);
  EXPECT_EQ(piped.out, expected);
  EXPECT_EQ(output, expected);
  EXPECT_EQ(file.err, "");
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(messages, "");
  EXPECT_EQ(file.code + piped.code + code, 0);
}

TEST(CantorixStreams, FifoAndDirectory) {
  TempFile midi(twochannels());
  std::string fifo;
  {
    TempFile name({}, ".fifo");
    fifo = name.path();
  }
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const RunResult r = shell("cat " + quote(midi.path()) + " > " + quote(fifo) + " & " + quote(bin) + " " + quote(fifo));
  unlink(fifo.c_str());
  EXPECT_EQ(r.out, ringtonec);
  EXPECT_EQ(r.code, 0);
  const std::string dir = CANTORIX_SOURCE_DIR;
  const RunResult d = runprogram({bin, dir});
  EXPECT_EQ(d.err, systemerror(dir, EISDIR));
  EXPECT_EQ(d.code, 1);
}

// The input is never written over, under any of its names.
TEST(CantorixStreams, InputAsOutputIsRefused) {
  TempFile midi(twochannels());
  const std::string hard = midi.path() + ".hard";
  const std::string soft = midi.path() + ".soft";
  ASSERT_EQ(link(midi.c_str(), hard.c_str()), 0);
  ASSERT_EQ(symlink(midi.c_str(), soft.c_str()), 0);
  for (const std::string& out : {midi.path(), hard, soft}) {
    const RunResult r = runprogram({bin, midi.path(), out});
    EXPECT_EQ(r.err, out + ": input and output are the same file\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(midi.contents(), twochannels()) << out;
  }
  unlink(hard.c_str());
  unlink(soft.c_str());
}

// A run that fails before its output is complete leaves the old file as it was.
TEST(CantorixStreams, FailedRunKeepsTheOldOutput) {
  TempFile old(Bytes{'o', 'l', 'd'}, ".txt");
  EXPECT_EQ(runprogram({bin, "/nonexistent/x.mid", old.path()}).code, 1);
  EXPECT_EQ(old.contents(), (Bytes{'o', 'l', 'd'}));
  // A damaged MIDI file gives a complete output (the error line), which replaces it.
  TempFile damaged(hex("4d 54 72 6b"));
  EXPECT_EQ(runprogram({bin, damaged.path(), old.path()}).code, 1);
  const Bytes replaced = old.contents();
  EXPECT_EQ(std::string(replaced.begin(), replaced.end()), damaged.path() + ": midi error at 0x0000\n");
}

TEST(CantorixStreams, HelpAndVersion) {
  // The help: every option in one column with its forms, its help aligned
  // in the next, the formats named.
  for (const char* word : {"-h", "-help", "--help"}) {
    const RunResult r = runprogram({bin, word});
    EXPECT_EQ(r.out.rfind("usage: cantorix [-channel #] file.mid [file.txt]\noptions:\n", 0), 0u) << word;
    EXPECT_NE(r.out.find("\n  -cha[nnel] #, --channel=#  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  -fo[rmat] FORMAT, --format=FORMAT  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("in this format: rtttl, imelody, fmf, arduino\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  -version, --version  "), std::string::npos) << r.out;
    // Where the help begins on each option's line: after the first two blanks
    // that follow the forms.
    std::set<size_t> columns;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("  -", 0) == 0) columns.insert(line.find_first_not_of(' ', line.find("  ", 2)));
    EXPECT_EQ(columns.size(), 1u) << r.out;
    EXPECT_EQ(r.code, 0) << word;
  }
  EXPECT_EQ(runprogram({bin, "--version"}).out, banner());
  // What cannot be written is a failure, with the system's reason.
  TempFile midi(twochannels());
  TempDir dir;
  const std::string beforefile = "-version " + quote(midi.path()) + " " + quote(dir.file("out.txt"));
  for (const std::string word : {"-version", "--help", beforefile.c_str()}) {
    const RunResult full = shell(quote(bin) + " " + word + " > /dev/full");
    EXPECT_EQ(full.err, "standard output: " + std::string(std::strerror(ENOSPC)) + "\n") << word;
    EXPECT_EQ(full.code, 1) << word;
  }
}

// The new file is synced, renamed into place, and then its folder synced,
// so that the rename too survives a crash. Seen by strace, when it is there.
TEST(CantorixOutput, FolderIsSyncedAfterTheRename) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "no strace";
  TempFile midi(twochannels());
  TempDir dir;
  const std::string log = dir.file("log");
  const std::string out = dir.file("out.txt");
  const RunResult r = runprogram(
      // The leak checker of a sanitizer build cannot run under a tracer.
      {strace, "-f", "-y", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=fsync,rename,renameat,renameat2", "-o",
       log, CANTORIX_BIN, midi.path(), out});
  ASSERT_EQ(r.code, 0) << r.err;
  const Bytes bytes = readfile(log);
  const std::string text(bytes.begin(), bytes.end());
  const size_t renamed = text.find("rename");
  ASSERT_NE(renamed, std::string::npos) << text;
  EXPECT_LT(text.find("fsync("), renamed) << "the file before the rename\n" << text;
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  const size_t synced = text.find("fsync(", renamed);
  ASSERT_NE(synced, std::string::npos) << "the folder after it\n" << text;
  const std::string line = text.substr(synced, text.find('\n', synced) - synced);
  EXPECT_NE(line.find("<" + std::string(real) + ">)"), std::string::npos) << line;
}

}  // namespace
