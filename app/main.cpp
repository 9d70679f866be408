// cantorix: writes the melody of a Standard MIDI File as a ringtone.
//   cantorix [options] file.mid [file.txt]
//   cantorix -version

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "midi/midifile.h"
#include "ringtone/convert.h"
#include "ringtone/options.h"

namespace {

void usage() {
  std::fputs("usage: cantorix [-channel #] file.mid [file.txt]\n", stdout);
  std::fputs("options:\n", stdout);
  for (const std::string& line : ringtone::optionhelp()) std::printf("%s\n", line.c_str());
}

// The system's report for a file that cannot be opened or written.
void systemerror(const char* name, int code) { std::fprintf(stderr, "%s: %s\n", name, std::strerror(code)); }

// Writes out what is still buffered and closes the output unless it is
// standard output; false (after reporting why) when the ringtone did not all reach it.
bool finishoutput(FILE* out, ringtone::TextOut& text, const char* name) {
  errno = 0;
  bool ok = text.flush() && std::fflush(out) == 0 && std::ferror(out) == 0;
  int code = text.failure() != 0 ? text.failure() : errno != 0 ? errno : EIO;
  if (out != stdout && std::fclose(out) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (!ok) systemerror(name != nullptr ? name : "standard output", code);
  return ok;
}

// Converts one file; the converter lives until the output has been closed.
int convert(const char* midiname, const char* outname, const ringtone::Options& options) {
  ringtone::Reporter report;
  ringtone::Source source;
  source.name = midiname;
  ringtone::Conversion conversion(source, options, report);
  if (!conversion.isopen()) {
    systemerror(midiname, errno);
    return 1;
  }
  FILE* out = outname != nullptr ? std::fopen(outname, "w") : stdout;
  if (out == nullptr) {
    systemerror(outname, errno);
    return 1;
  }
  int result;
  {
    ringtone::StreamOut text(out);
    result = conversion.run(text);
    if (!finishoutput(out, text, outname)) result = 1;
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  ringtone::Options options;
  size_t at = 0;
  while (at < words.size() && words[at][0] == '-') {
    const std::string& word = words[at];
    if (std::strncmp(word.c_str(), "-version", 2) == 0 || word == "--version") {
      std::printf("%s\n", MidiFile::version());
      if (++at == words.size()) return 0;
      continue;
    }
    if (word == "-h" || word == "-help" || word == "--help") {
      usage();
      return 0;
    }
    std::string problem;
    std::string warning;
    const ringtone::Parsed parsed = ringtone::parseoption(words, at, options, problem, warning);
    if (!warning.empty()) std::fprintf(stderr, "cantorix: warning: %s\n", warning.c_str());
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
