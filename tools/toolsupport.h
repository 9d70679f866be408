// Pieces shared by the companion programs: strict number options, the
// library's messages in the programs' voice ("cantorix-midiinfo: song.mid: ..."), the
// endings of a run that writes a file or standard output, and printable
// texts for file contents. The command line, the input and the output file
// themselves are cli/'s.
#ifndef TOOLS_TOOLSUPPORT_H
#define TOOLS_TOOLSUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/messages.h"
#include "cli/outputfile.h"
#include "midi/midifile.h"
#include "ringtone/convert.h"
#include "ringtone/ringtone.h"

namespace tools {

// A decimal number of at most 9 digits and nothing else (no sign, no blanks),
// within min..max. Unlike strtol this refuses "3x" and "", so that a typo
// never turns into a channel the user did not mean.
inline bool parsenumber(const char* text, long min, long max, long& value) {
  if (text == nullptr || *text == '\0' || std::strlen(text) > 9) return false;
  long number = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    number = number * 10 + (*c - '0');
  }
  if (number < min || number > max) return false;
  value = number;
  return true;
}

// A MIDI channel as people number them, 1-16, to the library's index 0-15.
inline bool parsechannel(const char* text, int16_t& index) {
  long number = 0;
  if (!parsenumber(text, 1, 16, number)) return false;
  index = static_cast<int16_t>(number - 1);
  return true;
}

// The line that says where reading a damaged file stopped.
inline void readerror(const std::string& name, int32_t position) {
  const std::string line = ringtone::errorline(name, position);
  cli::say(line.substr(0, line.size() - 1));  // say() ends the line itself
}

// A library object (reader or writer) whose reports name the program and
// the file: "cantorix-midiinfo: song.mid: missing midi header MThd", and
// "cantorix-midiinfo: song.mid: warning: ..." for a warning.
template <class Base>
class Voiced : public Base {
 public:
  using Base::Base;
  void error(const char* text) override { cli::say(about(text)); }
  void warning(const char* text) override { cli::say(about(std::string("warning: ") + text)); }

 private:
  std::string about(const std::string& text) const {
    const char* name = this->getfilename();
    return name != nullptr ? std::string(name) + ": " + text : text;
  }
};

// A file problem reported; the exit code 1.
inline int fail(const cli::Problem& problem) {
  cli::report(problem);
  return 1;
}

// The end of a run that wrote a file: 0 when all of it is in place.
inline int commit(cli::OutputFile& out) { return out.commit() ? 0 : fail(out.problem()); }

// Text from a file, printable as one quoted item: bytes outside printable
// ASCII become \xNN, and quote and backslash are escaped.
inline std::string quoted(const char* text, uint16_t length) {
  return text == nullptr ? "\"\"" : ringtone::quotedtext(std::string(text, length), 0, length, length);
}

// Milliseconds as seconds with three decimals: 1500 is "1.500".
inline std::string seconds(uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%lu.%03lu", static_cast<unsigned long>(ms / 1000),
                static_cast<unsigned long>(ms % 1000));
  return text;
}

// Standard output of a program whose output is its result: the exit code,
// 1 (after a report) when it could not all be written.
inline int finishstdout() {
  cli::Problem problem;
  return cli::flushstdout(problem) ? 0 : fail(problem);
}

}  // namespace tools

#endif
