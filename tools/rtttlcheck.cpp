// cantorix-rtttlcheck: reads an RTTTL ringtone strictly and reports everything a
// strict player would refuse or play otherwise than the text says, each with
// its line and column; the rules are the library's (ringtone/rtttlcheck.h).
//   cantorix-rtttlcheck file.txt   ("-" for standard input)
// Exit code 0 with "file.txt: ok" for a portable ringtone, 1 when there is a
// finding, 2 when the file cannot be read.
#include "ringtone/rtttlcheck.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "cli/messages.h"
#include "cli/outputfile.h"
#include "tools/ringtonefile.h"

int main(int argc, char** argv) {
  cli::setprogram("cantorix-rtttlcheck");
  const cli::Usage usage{"cantorix-rtttlcheck", "file.txt", {}};
  cli::CommandLine line(usage, argc, argv);
  while (line.next()) {
  }
  if (line.stop() == cli::CommandLine::help) {
    cli::writehelp(usage, stdout);
    cli::Problem problem;
    return cli::flushstdout(problem) ? 0 : 1;
  }
  if (line.stop() != cli::CommandLine::ended) return line.finish();
  if (line.operandcount() != 1) return line.misuse();
  const char* path = line.operand(0);
  cli::Input input;
  std::string text;
  cli::Problem problem;
  if (!tools::readringtone(path, input, text, problem)) {
    cli::report(problem);
    return 2;
  }
  const std::string name = path == std::string("-") ? "standard input" : path;
  const std::vector<ringtone::Finding> findings = ringtone::checkrtttl(text);
  const ringtone::LineColumns places(text);
  for (const ringtone::Finding& f : findings)
    std::printf("%s:%s: %s\n", name.c_str(), places.at(f.offset).c_str(), f.text.c_str());
  if (findings.empty()) std::printf("%s: ok\n", name.c_str());
  if (!cli::flushstdout(problem)) {
    cli::report(problem);
    return 2;
  }
  return findings.empty() ? 0 : 1;
}
