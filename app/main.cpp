// cantorix: writes the melody of a Standard MIDI File as a ringtone.
//   cantorix [options] file.mid [file.txt]
//   cantorix -version

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/input.h"
#include "cli/messages.h"
#include "cli/outputfile.h"
#include "midi/midifile.h"
#include "ringtone/conversionoptions.h"
#include "ringtone/convert.h"
#include "ringtone/reporter.h"

namespace {

void usage() {
  std::fputs("usage: cantorix [-channel #] file.mid [file.txt]\n", stdout);
  std::fputs("options:\n", stdout);
  for (const std::string& line : ringtone::optionhelp()) std::printf("%s\n", line.c_str());
}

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
// ringtone, and after it the error line when the MIDI file is damaged.
int convert(const char* midiname, const char* outname, const ringtone::Options& options) {
  cli::Input input;
  if (!input.open(midiname)) return fileerror(input.problem());
  ringtone::Source source;
  source.name = midiname;
  if (input.inmemory()) {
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
  if (!output.commit()) return fileerror(output.problem());
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  ringtone::Options options;
  size_t at = 0;
  // A lone "-" is standard input (or output), not an option.
  while (at < words.size() && words[at][0] == '-' && words[at] != "-") {
    const std::string& word = words[at];
    if (std::strncmp(word.c_str(), "-version", 2) == 0 || word == "--version") {
      std::printf("%s\n", MidiFile::version());
      if (++at == words.size()) return finishstdout(0);
      continue;
    }
    if (word == "-h" || word == "-help" || word == "--help") {
      usage();
      return finishstdout(0);
    }
    std::string problem;
    std::string warning;
    const ringtone::Parsed parsed = ringtone::parseoption(words, at, options, problem, warning);
    if (!warning.empty()) ringtone::Reporter().warning(warning);
    if (parsed == ringtone::Parsed::unknown) {
      std::printf("invalid option %s\n", word.c_str());
      usage();
      return 1;
    }
    if (parsed == ringtone::Parsed::missing || parsed == ringtone::Parsed::problem) {
      // A missing value is a usage error; a bad one is named alone.
      std::fprintf(stderr, "%s\n", problem.c_str());
      if (parsed == ringtone::Parsed::missing) usage();
      return 1;
    }
  }
  if (at == words.size()) {
    usage();
    return 1;
  }
  const char* midiname = argv[1 + at];
  const char* outname = at + 1 < words.size() ? argv[2 + at] : nullptr;
  return convert(midiname, outname, options);
}
