/*
 * Walks the arguments one option at a time and turns the way the walk ended into output and an
 * exit code. A program calls next() until it returns false, then looks at stop(): after ended it
 * reads the operands, otherwise it can return finish(). Both phases share the position at_, so
 * operand(0) is the first operand only once next() has stopped with ended.
 */
#include "cli/commandline.h"

#include <cstring>

#include "cli/messages.h"
#include "cli/outputfile.h"
#include "midi/midifile.h"

namespace cli {

std::string banner(const char* program) {
  // The library's banner begins "cantorix v1.0 ": its number is the version.
  const char* number = std::strchr(MidiFile::version(), 'v');
  const std::string version = number != nullptr ? std::string(number + 1, std::strcspn(number + 1, " ")) : "";
  return std::string(program) + " (cantorix) " + version;
}

void writesynopsis(const Usage& usage, FILE* to) { std::fprintf(to, "usage: %s %s\n", usage.program, usage.synopsis); }

void writeusage(const Usage& usage, FILE* to) {
  writesynopsis(usage, to);
  bool any = false;
  // listed counts table positions, options without help included, so fewer lines than that may
  // appear.
  for (size_t i = 0; i < usage.options.size() && i < usage.listed; ++i) {
    const Option& o = usage.options[i];
    if (o.help == nullptr) continue;
    if (!any) std::fputs("options:\n", to);
    any = true;
    std::fprintf(to, "-%s\t%s\n", o.name, o.help);
  }
}

void writehelp(const Usage& usage, FILE* to) {
  writesynopsis(usage, to);
  std::fputs("options:\n", to);
  std::vector<std::pair<std::string, std::string>> rows = ringtone::helprows(usage.options);
  rows.emplace_back("-h, -help, --help", "show this text");
  rows.emplace_back("-version, --version", "show the version");
  std::fputs(ringtone::helpcolumns(rows).c_str(), to);
  if (usage.more != nullptr) std::fputs(usage.more, to);
}

// Keeps a reference to usage and the argv pointer, so both must outlive the object.
CommandLine::CommandLine(const Usage& usage, int argc, char** argv) : usage_(usage), argc_(argc), argv_(argv) {}

bool CommandLine::stopat(Stop stop) {
  stop_ = stop;
  stopped_ = true;
  return false;
}

bool CommandLine::next() {
  // A stop is final: further calls leave the position and the reason as they are.
  if (stopped_) return false;
  if (at_ >= argc_) return stopat(ended);
  const char* text = argv_[at_];
  if (text[0] != '-' || text[1] == '\0') return stopat(ended);
  argument_ = text;
  if (std::strcmp(text, "--") == 0 && usage_.dashdashends) {
    ++at_;
    return stopat(ended);
  }
  if (std::strcmp(text, "-h") == 0 || std::strcmp(text, "-help") == 0 || std::strcmp(text, "--help") == 0) {
    ++at_;
    return stopat(help);
  }
  size_t at = static_cast<size_t>(at_);
  const ringtone::OptionWord word = ringtone::readoption(usage_.options, argv_, static_cast<size_t>(argc_), at);
  at_ = static_cast<int>(at);
  option_ = word.index;
  value_ = word.value;
  if (word.kind == ringtone::OptionWord::option) return true;
  if (word.kind == ringtone::OptionWord::unwanted) return stopat(novalue);
  // The version words are tested only after the table had no match, so a table option of that name
  // wins. Help is tested before the table and cannot be replaced by it.
  return stopat(std::strcmp(text, "-version") == 0 || std::strcmp(text, "--version") == 0 ? version : unknown);
}

int CommandLine::finish() const {
  switch (stop_) {
    case ended:
      return 0;
    case help:
    case version: {
      if (stop_ == help)
        writehelp(usage_, stdout);
      else
        std::printf("%s\n", banner(usage_.program).c_str());
      Problem problem;
      // The printed text may still be buffered, so a failing standard output may show only at this
      // flush.
      if (flushstdout(problem)) return 0;
      report(problem);
      return 1;
    }
    case unknown:
      return refuse(std::string("invalid option ") + argument_);
    case novalue:
      return refuse(std::string("option ") + std::string(argument_, std::strcspn(argument_, "=")) + " takes no value");
  }
  return 1;
}

int CommandLine::refuse(const std::string& text) const {
  say(text);
  return misuse();
}

// Meant for use after next() returned true; before the first option is read, option_ is 0 and
// would name the table's first entry.
int CommandLine::refusevalue() const { return refuse(ringtone::requirement(usage_.options[option_])); }

int CommandLine::misuse() const {
  writesynopsis(usage_, stderr);
  return 1;
}

int CommandLine::operandsonly(int count) {
  while (next()) {
  }
  if (stop() != ended) return finish();
  // -1 cannot be confused with the result of finish(), which is 0 after help or version and 1 on
  // failure.
  return operandcount() == count ? -1 : misuse();
}

}  // namespace cli
