/*
 * report() words a Problem through reason() and passes it to say(), which prefixes the program
 * name setprogram() stored.
 */
#include "cli/messages.h"

#include <cstdio>
#include <cstring>

namespace cli {

namespace {
std::string& programname() {
  static std::string name;
  return name;
}
}  // namespace

std::string Problem::reason() const { return code != 0 ? std::strerror(code) : text; }

// Null clears the name, as std::string cannot be assigned null.
void setprogram(const char* name) { programname() = name != nullptr ? name : ""; }

const std::string& program() { return programname(); }

// The text is passed as an argument, so a % in a file name prints literally.
void say(const std::string& text) {
  const std::string& name = programname();
  std::fprintf(stderr, "%s%s%s\n", name.c_str(), name.empty() ? "" : ": ", text.c_str());
}

void report(const Problem& problem) { say(problem.name + ": " + problem.reason()); }

}  // namespace cli
