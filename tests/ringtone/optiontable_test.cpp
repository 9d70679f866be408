// The option tables: the check that no word can name two options, the
// forms a word may take, and the program's own table under that check.
#include "ringtone/optiontable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commandline.h"
#include "ringtone/conversionoptions.h"

namespace {

struct TableCase {
  const char* what;
  ringtone::OptionTable table;
  std::string problem;  // empty: the table is sound
};

TEST(OptionTable, WordsThatNameTwoOptionsAreFound) {
  const TableCase cases[] = {
      {"prefixes apart", {{"track", 4}, {"trim", 3}, {"top", 2}, {"transpose", 4}}, ""},
      {"exact names apart", {{"map"}, {"mapall"}}, ""},
      // -length by -l would also take -legato, whatever its own prefix.
      {"prefix too short", {{"length", 1}, {"legato", 3}}, "-l... names both -length and -legato"},
      {"prefix begins another prefix", {{"track", 3}, {"transpose", 4}}, "-tra... names both -track and -transpose"},
      {"prefix begins an exact name", {{"hook", 1}, {"h"}}, "-h... names both -hook and -h"},
      {"the same name twice", {{"merged"}, {"merged"}}, "-merged names both -merged and -merged"},
      {"prefix longer than its name", {{"fit", 4}}, "-fit: a prefix longer than the name"},
  };
  for (const TableCase& c : cases) EXPECT_EQ(ringtone::tableproblem(c.table), c.problem) << c.what;
}

// cantorix takes its conversion options, -version by its first letter,
// -batch and -jobs, and the help words: no word may name two of them.
TEST(OptionTable, TheProgramsWordsAreUnambiguous) {
  ringtone::OptionTable table = ringtone::optiontable();
  table.push_back({"version", 1});
  table.push_back({"batch", 2});
  table.push_back({"jobs", 1});
  table.push_back({"h"});
  table.push_back({"help"});
  EXPECT_EQ(ringtone::tableproblem(table), "");
  // Every option with a value says what the value must be, for its message.
  for (const ringtone::OptionSpec& o : ringtone::optiontable()) {
    EXPECT_NE(o.help, nullptr) << o.name;
    EXPECT_TRUE(!o.takesvalue() || o.value != nullptr) << o.name;
  }
}

// One word at a time: by prefix, whole, long, with the value attached or
// following, and none when the words end.
TEST(OptionTable, ReadsEveryForm) {
  const ringtone::OptionTable table{{"channel", 3, "#"}, {"merged"}};
  struct Case {
    std::vector<const char*> words;
    ringtone::OptionWord::Kind kind;
    size_t index;
    const char* value;
    size_t used;
  } cases[] = {
      {{"-cha", "3"}, ringtone::OptionWord::option, 0, "3", 2},
      {{"-channels", "3"}, ringtone::OptionWord::option, 0, "3", 2},
      {{"-ch", "3"}, ringtone::OptionWord::unknown, 2, nullptr, 1},
      {{"--channel=4", "x"}, ringtone::OptionWord::option, 0, "4", 1},
      {{"--cha=4"}, ringtone::OptionWord::unknown, 2, nullptr, 1},
      {{"-channel"}, ringtone::OptionWord::option, 0, nullptr, 1},
      {{"-merged", "x"}, ringtone::OptionWord::option, 1, nullptr, 1},
      {{"-mergedx"}, ringtone::OptionWord::unknown, 2, nullptr, 1},
      {{"--merged=1"}, ringtone::OptionWord::unwanted, 1, "1", 1},
      {{"--"}, ringtone::OptionWord::unknown, 2, nullptr, 1},
  };
  for (const Case& c : cases) {
    size_t at = 0;
    const ringtone::OptionWord word = ringtone::readoption(table, c.words.data(), c.words.size(), at);
    EXPECT_EQ(word.kind, c.kind) << c.words[0];
    EXPECT_EQ(word.index, c.index) << c.words[0];
    EXPECT_STREQ(word.value, c.value) << c.words[0];
    EXPECT_EQ(at, c.used) << c.words[0];
  }
}

TEST(OptionTable, FormsAndRequirement) {
  const ringtone::OptionSpec format{"format", 2, "NAME", "the format", "a format", [] { return "a, b"; }};
  EXPECT_EQ(ringtone::optionforms(format), "-fo[rmat] NAME, --format=NAME");
  EXPECT_EQ(ringtone::optionforms({"top", 3}), "-top, --top");
  EXPECT_EQ(ringtone::optionforms({"merged"}), "-merged, --merged");
  EXPECT_EQ(ringtone::requirement(format), "option -format requires a format: a, b");
  EXPECT_EQ(ringtone::helpcolumns(ringtone::helprows({format, {"x", 0, nullptr, "ex"}, {"hidden"}})),
            "  -fo[rmat] NAME, --format=NAME  the format: a, b\n"
            "  -x, --x                        ex\n");
}

}  // namespace
