// cantorix-rtttlcheck: reads an RTTTL ringtone strictly and reports everything a
// strict player would refuse or play otherwise than the text says, each with
// its line and column; the rules are the library's (ringtone/rtttlcheck.h).
//   cantorix-rtttlcheck [-lenient] file.txt   ("-" for standard input)
// -lenient leaves out what only strict players mind: what is left, the
// project's own readers refuse too.
// Exit code 0 with "file.txt: ok" for a portable ringtone, 1 when there is a
// finding, 2 when the file cannot be read.
#include "ringtone/rtttlcheck.h"

#include <algorithm>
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
  const cli::Usage usage{"cantorix-rtttlcheck",
                         "[-lenient] file.txt",
                         {{"lenient", 0, nullptr,
                           "only what breaks the format, not the limits of strict players (name length, octaves 4 "
                           "to 7, tempi of 25 to 900)"}}};
  cli::CommandLine line(usage, argc, argv);
  bool lenient = false;
  while (line.next()) lenient = true;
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
  std::vector<ringtone::Finding> findings = ringtone::checkrtttl(text);
  if (lenient)
    findings.erase(
        std::remove_if(findings.begin(), findings.end(), [](const ringtone::Finding& f) { return f.strictonly; }),
        findings.end());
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
