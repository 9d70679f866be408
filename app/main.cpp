// cantorix: writes the melody of a Standard MIDI File as a ringtone.
//   cantorix [options] file.mid [file.txt]
//   cantorix -version

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
    u.dashdashends = false;
    return u;
  }();
  return words;
}
const size_t versionoption = ringtone::optiontable().size();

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

// Converts one file. The input is open before the output is created, and
// the output replaces an existing file only once it is complete: the
// ringtone, and after it the error line when the MIDI file is damaged. The
// file opened here is the one converted and the one the output is checked
// against.
int convert(const char* midiname, const char* outname, const ringtone::Options& options) {
  cli::Input input;
  if (!input.open(midiname)) return fileerror(input.problem());
  ringtone::Source source;
  source.name = midiname;
  source.stream = input.stream();
  if (input.inmemory()) {
    source.stream = nullptr;
    source.name = input.name();  // "standard input" for "-"
    source.data = input.data();
    source.size = static_cast<size_t>(input.length());
  }
  ringtone::Reporter report;
  ringtone::Conversion conversion(source, options, report);
  if (!conversion.isopen()) return fileerror(cli::Problem{midiname, errno, ""});
  cli::OutputFile output;
  if (!output.open(outname != nullptr ? outname : "-", &input)) return fileerror(output.problem());
  int result;
  {
    ringtone::StreamOut text(output.stream());
    result = conversion.run(text);
    if (!text.flush()) output.fail(text.failure());
  }
  // No notes, none in the section: nothing written, and an existing file
  // is left as it was.
  if (output.empty()) return result;
  if (!output.commit()) return fileerror(output.problem());
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  cli::CommandLine line(usage(), argc, argv);
  ringtone::Options options;
  while (line.next()) {
    if (line.option() == versionoption) {
      std::printf("%s\n", MidiFile::version());
      if (!line.remaining()) return finishstdout(0);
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
  return convert(line.operand(0), line.operandcount() > 1 ? line.operand(1) : nullptr, options);
}
