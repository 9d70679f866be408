// The bash completion (completion/cantorix) sourced by bash and asked as
// bash asks it, for the built programs: options from each program's help,
// the names -format takes, MIDI files as a program's first file and any
// file after it, folders for -batch and MIDI files after it, and every
// program registered.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

using Strings = std::vector<std::string>;

// Sources the completion in `folder` with the programs on PATH and prints
// what it offers for the words (the last one being completed), sorted.
const char* const driver = R"(
cd "$1" || exit 1
PATH="$2:$3:$PATH"
source "$4" || exit 1
shift 4
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
_cantorix
[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
)";

std::string complete(const TempDir& folder, const Strings& words) {
  Strings argv{"/bin/bash",
               "-c",
               driver,
               "bash",
               folder.path(),
               CANTORIX_TOOLS_DIR,
               std::string(CANTORIX_BIN).substr(0, std::string(CANTORIX_BIN).rfind('/')),
               std::string(CANTORIX_SOURCE_DIR) + "/completion/cantorix"};
  argv.insert(argv.end(), words.begin(), words.end());
  const RunResult r = runprogram(argv);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return r.out;
}

struct CompletionCase {
  const char* name;
  Strings words;
  std::string offered;  // one per line, sorted
};
void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.name; }

class Completion : public testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, OffersWhatTheCommandLineTakes) {
  TempDir folder;
  for (const char* name : {"a.mid", "b.MIDI", "c.kar", "d.rmi", "notes.txt"}) writefile(folder.file(name), {});
  writefile(folder.file("songs.d"), {});
  ASSERT_EQ(runprogram({"/bin/mkdir", folder.file("songs")}).code, 0);
  EXPECT_EQ(complete(folder, GetParam().words), GetParam().offered);
}

const std::string midifiles = "a.mid\nb.MIDI\nc.kar\nd.rmi\nsongs\n";
const std::string allfiles = "a.mid\nb.MIDI\nc.kar\nd.rmi\nnotes.txt\nsongs\nsongs.d\n";

INSTANTIATE_TEST_SUITE_P(
    Words, Completion,
    testing::Values(
        CompletionCase{"OptionByItsFirstLetters", {"cantorix", "-fo"}, "-format\n"},
        CompletionCase{"FormatNames", {"cantorix", "-format", ""}, "arduino\nfmf\nimelody\nrtttl\n"},
        CompletionCase{"FormatNamesAfterTheShortestWord", {"cantorix", "-fo", "i"}, "imelody\n"},
        CompletionCase{"FormatNamesOfTheLongForm", {"cantorix", "--format", "=", "f"}, "fmf\n"},
        CompletionCase{"LongFormsWithValueEndInEquals", {"cantorix", "--tr"}, "--track=\n--transpose=\n--trim\n"},
        CompletionCase{"FirstFileIsMidi", {"cantorix", ""}, midifiles},
        CompletionCase{"OutputIsAnyFile", {"cantorix", "a.mid", ""}, allfiles},
        CompletionCase{"OptionValuesAreNotFiles", {"cantorix", "-notes", "40", "-channel", "2", ""}, midifiles},
        CompletionCase{"NumberIsNotCompleted", {"cantorix", "-channel", ""}, ""},
        CompletionCase{"BatchTakesAFolder", {"cantorix", "-batch", ""}, "songs\n"},
        CompletionCase{"BatchFilesAreAllMidi", {"cantorix", "-batch", "songs", "a.mid", ""}, midifiles},
        CompletionCase{"ToolOption", {"cantorix-midicopy", "-d"}, "-drop\n"},
        CompletionCase{"ToolFirstFileIsMidi", {"cantorix-midiinfo", ""}, midifiles},
        CompletionCase{"RingtoneFormatNames", {"cantorix-rtttl2mid", "-format", ""}, "fmf\nimelody\nrtttl\n"},
        CompletionCase{"RingtoneInputIsAnyFile", {"cantorix-rtttlcheck", ""}, allfiles},
        CompletionCase{"SoundTypes", {"cantorix-rtttl2wav", "-type", ""}, "flac\nogg\nwav\n"}),
    [](const testing::TestParamInfo<CompletionCase>& p) { return p.param.name; });

// Sourcing registers the function for cantorix and for every companion
// program found on PATH, as bash-completion loads it under any of their names.
TEST(CompletionRegistration, EveryProgramIsRegistered) {
  const std::string tools = CANTORIX_TOOLS_DIR;
  const RunResult r = runprogram({"/bin/bash", "-c", "PATH=\"$1:$PATH\"; source \"$2\" && complete -p", "bash", tools,
                                  std::string(CANTORIX_SOURCE_DIR) + "/completion/cantorix"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* program : {"cantorix", "cantorix-midicopy", "cantorix-mididump", "cantorix-midiflatten",
                              "cantorix-midiinfo", "cantorix-rtttl2mid", "cantorix-rtttlcheck"})
    EXPECT_NE(r.out.find(std::string("complete -F _cantorix ") + program + "\n"), std::string::npos) << program;
}

}  // namespace
