#include "cli/commandline.h"

#include <cstring>

#include "cli/messages.h"
#include "cli/outputfile.h"
#include "midi/midifile.h"

namespace cli {

void writesynopsis(const Usage& usage, FILE* to) { std::fprintf(to, "usage: %s %s\n", usage.program, usage.synopsis); }

void writeusage(const Usage& usage, FILE* to) {
  writesynopsis(usage, to);
  bool any = false;
  for (const Option& o : usage.options) {
    if (o.help == nullptr) continue;
    if (!any) std::fputs("options:\n", to);
    any = true;
    std::fprintf(to, "-%s\t%s\n", o.name, o.help);
  }
}

void writehelp(const Usage& usage, FILE* to) {
  writeusage(usage, to);
  if (usage.options.empty()) std::fputs("options:\n", to);
  std::fputs("-help\tshow this text (also -h, --help)\n", to);
  std::fputs("--version\tshow the version\n", to);
  if (!usage.options.empty())
    std::fputs("Every option may also be given as --name, a value also as --name=value.\n", to);
  if (usage.more != nullptr) std::fputs(usage.more, to);
}

CommandLine::CommandLine(const Usage& usage, int argc, char** argv) : usage_(usage), argc_(argc), argv_(argv) {}

bool CommandLine::stopat(Stop stop) {
  stop_ = stop;
  stopped_ = true;
  return false;
}

// Finds text (after its dashes) in the table; true with option_ and
// value_ set, the value taken from the arguments when it is not attached.
bool CommandLine::match(const char* text) {
  const bool islong = text[1] == '-';
  const char* name = text + (islong ? 2 : 1);
  const char* equals = islong ? std::strchr(name, '=') : nullptr;
  const size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
  for (size_t i = 0; i < usage_.options.size(); ++i) {
    const Option& o = usage_.options[i];
    const bool same = !islong && o.shortest > 0
                          ? std::strncmp(name, o.name, o.shortest) == 0
                          : length == std::strlen(o.name) && std::strncmp(name, o.name, length) == 0;
    if (!same) continue;
    if (equals != nullptr && !o.takesvalue) return stopat(novalue);
    option_ = i;
    value_ = equals != nullptr ? equals + 1 : nullptr;
    if (o.takesvalue && equals == nullptr && at_ < argc_) value_ = argv_[at_++];
    return true;
  }
  return stopat(unknown);
}

bool CommandLine::next() {
  if (stopped_) return false;
  if (at_ >= argc_) return stopat(ended);
  const char* text = argv_[at_];
  if (text[0] != '-' || text[1] == '\0') return stopat(ended);
  argument_ = text;
  ++at_;
  if (std::strcmp(text, "--") == 0) return stopat(ended);
  if (std::strcmp(text, "-h") == 0 || std::strcmp(text, "-help") == 0 || std::strcmp(text, "--help") == 0)
    return stopat(help);
  if (std::strcmp(text, "--version") == 0) return stopat(version);
  return match(text);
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
        std::printf("%s\n", MidiFile::version());
      Problem problem;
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

int CommandLine::misuse() const {
  writesynopsis(usage_, stderr);
  return 1;
}

int CommandLine::operandsonly(int count) {
  while (next()) {
  }
  if (stop() != ended) return finish();
  return operandcount() == count ? -1 : misuse();
}

}  // namespace cli
