// What the documents say about the options against what the programs take:
// each program's help (made from its option table) read back into a table
// that no word can misread, the options of its man page, and the option
// words of the web page's controls.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ringtone/optiontable.h"
#include "tests/support/fixtures.h"

namespace {

const std::string source = CANTORIX_SOURCE_DIR;

std::string text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The programs: one per man page, named as the page.
std::vector<std::string> programs() {
  std::vector<std::string> names;
  if (DIR* dir = opendir((source + "/man").c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 2 && name.compare(name.size() - 2, 2, ".1") == 0)
        names.push_back(name.substr(0, name.size() - 2));
    }
    closedir(dir);
  }
  return names;
}

std::string binary(const std::string& program) {
  return program == "cantorix" ? CANTORIX_BIN : std::string(CANTORIX_TOOLS_DIR) + "/" + program;
}

// The options of a help text, as a table: "-cha[nnel] #, --channel=#" is
// -channel with a value and the prefix -cha.
struct HelpTable {
  std::vector<std::string> names;  // the table's names point into these
  ringtone::OptionTable table;
};
void readhelp(const std::string& help, HelpTable& result) {
  std::map<std::string, ringtone::OptionSpec> options;
  std::istringstream lines(help);
  result.names.reserve(64);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    std::string forms = line.substr(2, line.find("  ", 2) - 2) + ", ";
    for (size_t at = 0, comma; (comma = forms.find(", ", at)) != std::string::npos; at = comma + 2) {
      std::string form = forms.substr(at, comma - at);
      const bool islong = form.rfind("--", 0) == 0;
      form = form.substr(islong ? 2 : 1);
      const size_t end = form.find_first_of(" =");
      std::string word = form.substr(0, end);
      const size_t bracket = word.find('[');
      if (bracket != std::string::npos)
        word = word.substr(0, bracket) + word.substr(bracket + 1, word.size() - bracket - 2);
      if (options.count(word) == 0) {
        result.names.push_back(word);
        options[word] = ringtone::OptionSpec{result.names.back().c_str()};
      }
      if (!islong && bracket != std::string::npos) options[word].shortest = static_cast<uint8_t>(bracket);
      if (end != std::string::npos) options[word].placeholder = "value";
    }
  }
  for (const auto& entry : options) result.table.push_back(entry.second);
}

std::set<std::string> names(const ringtone::OptionTable& table) {
  std::set<std::string> all;
  for (const ringtone::OptionSpec& o : table) all.insert(o.name);
  return all;
}

// The options a man page describes: the words "\-name" and "\-\-name" of
// the item headings (.TP) in its sections of options.
std::set<std::string> manoptions(const std::string& page) {
  std::set<std::string> all;
  std::istringstream lines(page);
  bool inoptions = false;
  bool heading = false;
  const std::regex word(R"(\\-(?:\\-)?([a-z][a-z0-9]*))");
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".SH", 0) == 0) inoptions = line.find("OPTIONS") != std::string::npos;
    if (inoptions && heading)
      for (std::sregex_iterator m(line.begin(), line.end(), word), end; m != end; ++m) all.insert((*m)[1]);
    heading = line == ".TP";
  }
  return all;
}

TEST(OptionDocuments, HelpManPageAndTableAgree) {
  const std::vector<std::string> all = programs();
  ASSERT_GE(all.size(), 2u);
  for (const std::string& program : all) {
    const RunResult r = runprogram({binary(program), "--help"});
    ASSERT_EQ(r.code, 0) << program;
    HelpTable help;
    readhelp(r.out, help);
    EXPECT_EQ(ringtone::tableproblem(help.table), "") << program << ":\n" << r.out;
    EXPECT_EQ(names(help.table), manoptions(text(source + "/man/" + program + ".1")))
        << "the options of " << program << "'s help and of man/" << program << ".1";
  }
}

// Every control of the page that gives an option word names an option of
// the program.
TEST(OptionDocuments, WebPageWordsAreOptions) {
  HelpTable help;
  readhelp(runprogram({CANTORIX_BIN, "--help"}).out, help);
  const std::set<std::string> options = names(help.table);
  const std::string page = text(source + "/web/index.html");
  const std::regex word(R"(data-word="-([a-z0-9]+)\")");
  size_t count = 0;
  for (std::sregex_iterator m(page.begin(), page.end(), word), end; m != end; ++m, ++count)
    EXPECT_EQ(options.count((*m)[1]), 1u) << "web/index.html names -" << (*m)[1];
  EXPECT_GT(count, 0u) << "web/index.html gives its option words as data-word attributes no longer";
}

}  // namespace
