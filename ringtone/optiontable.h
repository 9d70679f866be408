// Command-line options as a table of data, and the one reader of option
// words that cantorix, the companion programs and the web page share. A
// word names an option as -name; by the first `shortest` characters of the
// name followed by anything ("-cha", "-chaos" are -channel, whose shortest
// is 3); or as --name, a value then also as --name=value.
#ifndef RINGTONE_OPTIONTABLE_H
#define RINGTONE_OPTIONTABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "midi/midiexport.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

struct OptionSpec {
  const char* name;  // without dashes: "channel"
  // Leading characters of name a single-dash word must begin with, the rest
  // being free; 0 for the whole name and nothing else.
  uint8_t shortest = 0;
  const char* placeholder = nullptr;  // the value in the help ("#"); nullptr for a flag
  const char* help = nullptr;         // its line in the help; nullptr leaves it out
  const char* value = nullptr;        // what the value must be, for messages: "channel number 1-16"
  // The names the value may take, from a registry ("rtttl, imelody, ..."):
  // they follow the help line and the value's description after ": ".
  const char* (*choices)() = nullptr;

  bool takesvalue() const { return placeholder != nullptr; }
};

using OptionTable = std::vector<OptionSpec>;

// What a word on the command line is, against a table.
struct OptionWord {
  enum Kind : uint8_t {
    option,    // index names the option
    unknown,   // no option of the table
    unwanted,  // --name=value for a flag: index names it
  };
  Kind kind = unknown;
  size_t index = 0;
  // The value: attached (--name=value), or the next word; nullptr when the
  // option takes none or the words end before it.
  const char* value = nullptr;
};

// Reads the option at words[at] (which begins with '-') and its value, and
// moves `at` past what it used.
OptionWord readoption(const OptionTable& table, const char* const* words, size_t count, size_t& at);

// "-channel requires channel number 1-16": the option, and what its value
// must be, with its choices.
std::string requirement(const OptionSpec& option);

// The ways to write an option: "-cha[nnel] #, --channel=#".
std::string optionforms(const OptionSpec& option);

// Rows of a help text, aligned: two blanks, the first column padded to the
// widest, two blanks, the second; one line each.
std::string helpcolumns(const std::vector<std::pair<std::string, std::string>>& rows);

// The rows of the options that have a help line: their forms, and the
// help with its choices.
std::vector<std::pair<std::string, std::string>> helprows(const OptionTable& table);

// Why words of the table can be taken for the wrong option, empty when they
// cannot: a word that names two options (a prefix that is the beginning of
// another option's prefix or name), or a prefix longer than its name.
std::string tableproblem(const OptionTable& table);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
