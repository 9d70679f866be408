// The command line of a program: its options first, then the operands (the
// file names). The options are a table read as ringtone/optiontable.h
// says. Every program also knows -h, -help and --help (the help on standard
// output) and -version, --version (its banner). "--" ends the options, and
// "-" alone is an operand: standard input or output.
#ifndef CLI_COMMANDLINE_H
#define CLI_COMMANDLINE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ringtone/optiontable.h"

namespace cli {

using Option = ringtone::OptionSpec;

struct Usage {
  const char* program;
  const char* synopsis;  // what follows "usage: program "
  ringtone::OptionTable options;
  const char* more = nullptr;  // lines for the end of the help, each ending in a newline
  bool dashdashends = true;    // "--" ends the options; otherwise it is an unknown option
  // How many of the options (the first) the short usage lists; the others
  // are in the help only.
  size_t listed = SIZE_MAX;
};

// "midiinfo (cantorix) 1.0": the program and the library's version.
std::string banner(const char* program);

// "usage: program synopsis".
void writesynopsis(const Usage& usage, FILE* to);
// The synopsis, then "options:" and one line "-name<TAB>help" per option
// that has a help text: the layout cantorix has always printed.
void writeusage(const Usage& usage, FILE* to);
// The synopsis, then every option's forms and help in aligned columns
// (help and version too), then the usage's closing lines.
void writehelp(const Usage& usage, FILE* to);

class CommandLine {
 public:
  // Why next() returned false.
  enum Stop : uint8_t {
    ended,    // the options are over: operand(0) on are the operands
    help,     // -h, -help or --help
    version,  // -version or --version
    unknown,  // argument() is no option of the table
    novalue,  // --name=value for an option that takes none
  };

  CommandLine(const Usage& usage, int argc, char** argv);

  // Reads the next option of the table: true with option() and value() set,
  // false when the options end (stop() tells why).
  bool next();
  // The option's index in the table.
  size_t option() const { return option_; }
  // Its value; nullptr when the option takes none, or when the arguments
  // ended before it.
  const char* value() const { return value_; }
  // The option or the unknown argument as typed.
  const char* argument() const { return argument_; }
  // Arguments are left after the last one read.
  bool remaining() const { return at_ < argc_; }
  Stop stop() const { return stop_; }

  int operandcount() const { return at_ < argc_ ? argc_ - at_ : 0; }
  const char* operand(int i) const { return argv_[at_ + i]; }

  // The usual end of a stop other than ended, as the exit code: help and
  // version on standard output, 0 (1 when standard output fails); an unknown
  // option or an unwanted value reported with the synopsis, 1.
  int finish() const;
  // A value the program refuses: "program: text" and the synopsis on
  // standard error; 1.
  int refuse(const std::string& text) const;
  // The option's value is missing or bad: "program: option -name requires
  // ..." and the synopsis on standard error; 1.
  int refusevalue() const;
  // Wrong operands: the synopsis on standard error; 1.
  int misuse() const;
  // For a program with no options of its own: reads them all; -1 when
  // exactly `count` operands follow, otherwise the exit code to end with.
  int operandsonly(int count);

 private:
  bool stopat(Stop stop);

  const Usage& usage_;
  int argc_;
  char** argv_;
  int at_ = 1;
  Stop stop_ = ended;
  bool stopped_ = false;
  size_t option_ = 0;
  const char* value_ = nullptr;
  const char* argument_ = nullptr;
};

}  // namespace cli

#endif
