// What went wrong with a file, and the program's voice on standard error.
// The pieces of cli/ never print a failure themselves: they hand back a
// Problem (the file's name as shown and the system's error number), and
// the program words it, through report() or in a format of its own.
#ifndef CLI_MESSAGES_H
#define CLI_MESSAGES_H

#include <string>

namespace cli {

struct Problem {
  std::string name;  // a path as given, "standard input" or "standard output"
  int code = 0;      // errno; 0 when text says what is wrong
  std::string text;

  // The system's wording for code (strerror), or text.
  std::string reason() const;
};

// The name every message of report() and say() begins with, "cantorix-midiinfo: ...".
// Empty (the default) for a program whose messages carry no prefix.
void setprogram(const char* name);
const std::string& program();

// "program: text" on standard error.
void say(const std::string& text);
// "program: name: reason" on standard error.
void report(const Problem& problem);

}  // namespace cli

#endif
