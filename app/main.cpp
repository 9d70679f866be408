// cantorix: writes the melody of a Standard MIDI File as a ringtone.
//   cantorix [options] file.mid [file.txt]
//   cantorix [options] -batch DIR file.mid...
//   cantorix -version

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/convertfiles.h"
#include "cli/commandline.h"
#include "cli/input.h"
#include "cli/messages.h"
#include "cli/outputfile.h"
#include "midi/midifile.h"
#include "ringtone/conversionoptions.h"
#include "ringtone/convert.h"
#include "ringtone/reporter.h"

namespace {

// The conversion's options and -version, which may stand before a file: it
// prints the banner, and the conversion follows.
const cli::Usage& usage() {
  static const cli::Usage words = [] {
    cli::Usage u{"cantorix", "[-channel #] file.mid [file.txt]", ringtone::optiontable()};
    u.options.push_back({"version", 1});
    u.listed = u.options.size();  // the usage cantorix has always printed
    u.options.push_back({"batch", 2, "DIR", "convert every file named into DIR, each under its own name", "a folder"});
    u.options.push_back(
        {"jobs", 1, "#", "with -batch, convert # files at a time (default: one a core)", "a number 1-1024"});
    u.dashdashends = false;
    return u;
  }();
  return words;
}
const size_t versionoption = ringtone::optiontable().size();
const size_t batchoption = versionoption + 1;
const size_t jobsoption = versionoption + 2;

// The report of a file that cannot be read or written: its name and the
// system's reason, as "file.mid: No such file or directory".
int fileerror(const cli::Problem& problem) {
  std::fprintf(stderr, "%s: %s\n", problem.name.c_str(), problem.reason().c_str());
  return 1;
}

// Standard output after a text that is the program's whole result (the
// banner, the usage): 1 when it could not all be written.
int finishstdout(int code) {
  cli::Problem problem;
  return cli::flushstdout(problem) ? code : fileerror(problem);
}

// -batch DIR and -jobs N, which only the program has; false when the value
// is missing or bad, which is said.
bool programoption(const cli::CommandLine& line, const char*& batch, unsigned& jobs) {
  const ringtone::OptionSpec& entry = usage().options[line.option()];
  const char* value = line.value();
  long number = 0;
  if (value != nullptr && line.option() == jobsoption) {
    char* end = nullptr;
    number = std::strtol(value, &end, 10);
    if (*value < '0' || *value > '9' || *end != '\0' || number < 1 || number > 1024) value = nullptr;
  }
  if (value == nullptr || *value == '\0') {
    std::fprintf(stderr, "%s%s\n", ringtone::requirement(entry).c_str(),
                 line.value() != nullptr ? (std::string(", not \"") + line.value() + "\"").c_str() : "");
    if (line.value() == nullptr) cli::writeusage(usage(), stdout);
    return false;
  }
  if (line.option() == jobsoption)
    jobs = static_cast<unsigned>(number);
  else
    batch = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  cli::CommandLine line(usage(), argc, argv);
  ringtone::Options options;
  const char* batch = nullptr;
  unsigned jobs = std::thread::hardware_concurrency();
  while (line.next()) {
    if (line.option() == versionoption) {
      std::printf("%s\n", MidiFile::version());
      if (!line.remaining()) return finishstdout(0);
      continue;
    }
    if (line.option() == batchoption || line.option() == jobsoption) {
      if (!programoption(line, batch, jobs)) return 1;
      continue;
    }
    std::string problem;
    std::string warning;
    const bool taken = ringtone::setoption(line.option(), line.value(), options, problem, warning);
    if (!warning.empty()) ringtone::Reporter().warning(warning);
    if (!taken) {
      // A missing value is a usage error; a bad one is named alone.
      std::fprintf(stderr, "%s\n", problem.c_str());
      if (line.value() == nullptr) cli::writeusage(usage(), stdout);
      return 1;
    }
  }
  switch (line.stop()) {
    case cli::CommandLine::help:
      cli::writehelp(usage(), stdout);
      return finishstdout(0);
    case cli::CommandLine::novalue:
      if (line.option() != versionoption) {
        std::fprintf(stderr, "option -%s takes no value\n", usage().options[line.option()].name);
        return 1;
      }
      [[fallthrough]];  // "--version=..." was never a way to ask for the version
    case cli::CommandLine::unknown:
    case cli::CommandLine::version:
      std::printf("invalid option %s\n", line.argument());
      cli::writeusage(usage(), stdout);
      return 1;
    case cli::CommandLine::ended:
      break;
  }
  if (line.operandcount() == 0) {
    cli::writeusage(usage(), stdout);
    return 1;
  }
  // An option after the file names would be taken for an output name, or
  // ignored; other further words are ignored.
  for (int i = 1; i < line.operandcount(); ++i) {
    const char* word = line.operand(i);
    if (word[0] == '-' && word[1] != '\0') {
      std::fprintf(stderr, "cantorix: options come before the file names: %s\n", word);
      return 1;
    }
  }
  if (batch != nullptr) {
    std::vector<std::string> files;
    for (int i = 0; i < line.operandcount(); ++i) files.push_back(line.operand(i));
    return app::convertbatch(batch, files, options, jobs > 0 ? jobs : 1);
  }
  ringtone::Reporter report;
  cli::Problem problem;
  const int code =
      app::convertfile(line.operand(0), line.operandcount() > 1 ? line.operand(1) : "-", options, report, problem);
  if (!problem.name.empty()) return fileerror(problem);
  // The banner of -version before the file must reach standard output too.
  return code == 0 ? finishstdout(0) : code;
}
