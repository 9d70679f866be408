// The option reader: single-dash forms with and without prefix matching,
// long forms, values, the built-in help and version, and where the operands
// begin; and the usage text in its fixed layout.
#include "cli/commandline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Options as cantorix and the tools declare them.
const cli::Usage usage{"prog",
                       "[-channel #] [-merged] file.mid [file.txt]",
                       {{"channel", 3, "#", "melody in channel #", "channel number 1-16"},
                        {"version", 1},
                        {"merged", 0, nullptr, "all tracks at once"}}};

// The options read, "|", then why reading stopped and what is left.
std::string parsed(std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  cli::CommandLine line(usage, static_cast<int>(args.size()), argv.data());
  std::string out;
  while (line.next()) {
    out += usage.options[line.option()].name;
    if (usage.options[line.option()].takesvalue()) out += "=" + std::string(line.value() ? line.value() : "(none)");
    out += " ";
  }
  static const char* const stops[] = {"ended", "help", "version", "unknown", "novalue"};
  out += std::string("| ") + stops[line.stop()];
  if (line.stop() == cli::CommandLine::unknown || line.stop() == cli::CommandLine::novalue)
    out += std::string(" ") + line.argument();
  if (line.stop() == cli::CommandLine::ended)
    for (int i = 0; i < line.operandcount(); ++i) out += std::string(" ") + line.operand(i);
  return out;
}

struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  std::string parsed;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CliOptions : public testing::TestWithParam<ParseCase> {};

TEST_P(CliOptions, ReadsTheArguments) { EXPECT_EQ(parsed(GetParam().args), GetParam().parsed); }

INSTANTIATE_TEST_SUITE_P(
    Forms, CliOptions,
    testing::Values(ParseCase{"Nothing", {}, "| ended"},
                    ParseCase{"OnlyFiles", {"a.mid", "b.txt"}, "| ended a.mid b.txt"},
                    ParseCase{"PrefixWithValue", {"-chan", "3", "a.mid"}, "channel=3 | ended a.mid"},
                    ParseCase{"PrefixLongerWord", {"-chaos", "3"}, "channel=3 | ended"},
                    ParseCase{"PrefixTooShort", {"-ch", "3"}, "| unknown -ch"},
                    ParseCase{"ValueMissing", {"-channel"}, "channel=(none) | ended"},
                    ParseCase{"ValueMayLookLikeAnOption", {"-channel", "-1"}, "channel=-1 | ended"},
                    ParseCase{"OnePrefixCharacter", {"-vx", "a.mid"}, "version | ended a.mid"},
                    ParseCase{"LongWithEquals", {"--channel=4", "a.mid"}, "channel=4 | ended a.mid"},
                    ParseCase{"LongEmptyValue", {"--channel="}, "channel= | ended"},
                    ParseCase{"LongWithNextArgument", {"--channel", "4"}, "channel=4 | ended"},
                    ParseCase{"LongIsNeverAPrefix", {"--chan=4"}, "| unknown --chan=4"},
                    ParseCase{"LongSwitch", {"--merged", "a"}, "merged | ended a"},
                    ParseCase{"LongSwitchWithValue", {"--merged=1"}, "| novalue --merged=1"},
                    ParseCase{"ExactNameOnly", {"-mergedx"}, "| unknown -mergedx"},
                    ParseCase{
                        "Repeated", {"-merged", "-chan", "2", "-channel", "5"}, "merged channel=2 channel=5 | ended"},
                    ParseCase{"HelpShort", {"-h", "a"}, "| help"}, ParseCase{"HelpWord", {"-help"}, "| help"},
                    ParseCase{"HelpLong", {"-merged", "--help"}, "merged | help"},
                    ParseCase{"VersionOfTheTableFirst", {"--version", "a"}, "version | ended a"},
                    ParseCase{"DashIsAFile", {"-", "out"}, "| ended - out"},
                    ParseCase{"DoubleDashEndsOptions", {"--", "-merged"}, "| ended -merged"},
                    ParseCase{"OptionsEndAtTheFirstFile", {"a.mid", "-merged"}, "| ended a.mid -merged"}),
    [](const testing::TestParamInfo<ParseCase>& p) { return p.param.name; });

std::string written(void (*write)(const cli::Usage&, FILE*), const cli::Usage& u) {
  FILE* f = std::tmpfile();
  write(u, f);
  std::string text(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  const size_t n = std::fread(text.data(), 1, text.size(), f);
  std::fclose(f);
  return text.substr(0, n);
}

// A program whose table has no -version gets the built-in one, in either form.
TEST(CliOptionsBuiltin, VersionInBothForms) {
  const cli::Usage bare{"info", "file.mid", {}};
  for (const char* word : {"-version", "--version"}) {
    char program[] = "info";
    std::string text = word;
    char* argv[] = {program, text.data(), nullptr};
    cli::CommandLine line(bare, 2, argv);
    EXPECT_FALSE(line.next());
    EXPECT_EQ(line.stop(), cli::CommandLine::version) << word;
  }
  EXPECT_EQ(cli::banner("info").rfind("info (cantorix) 1.", 0), 0u);
}

// The usage keeps the layout cantorix has always printed; options without
// a help text stay out of it.
TEST(CliUsage, OneLinePerOption) {
  EXPECT_EQ(written(cli::writesynopsis, usage), "usage: prog [-channel #] [-merged] file.mid [file.txt]\n");
  EXPECT_EQ(written(cli::writeusage, usage),
            "usage: prog [-channel #] [-merged] file.mid [file.txt]\n"
            "options:\n"
            "-channel\tmelody in channel #\n"
            "-merged\tall tracks at once\n");
}

// The help: each option's short form (its prefix, the rest in brackets),
// placeholder and long form in one column, the help in the next, aligned.
TEST(CliUsage, HelpInColumns) {
  EXPECT_EQ(written(cli::writehelp, usage),
            "usage: prog [-channel #] [-merged] file.mid [file.txt]\n"
            "options:\n"
            "  -cha[nnel] #, --channel=#  melody in channel #\n"
            "  -merged, --merged          all tracks at once\n"
            "  -h, -help, --help          show this text\n"
            "  -version, --version        show the version\n");
  // A program without options still lists the built-in ones, then its notes.
  const cli::Usage bare{"info", "file.mid", {}, "file.mid may be -\n"};
  EXPECT_EQ(written(cli::writeusage, bare), "usage: info file.mid\n");
  EXPECT_EQ(written(cli::writehelp, bare),
            "usage: info file.mid\n"
            "options:\n"
            "  -h, -help, --help    show this text\n"
            "  -version, --version  show the version\n"
            "file.mid may be -\n");
}

}  // namespace
