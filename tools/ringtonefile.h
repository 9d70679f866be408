// The text of a ringtone file for the tools that read one: the named file
// or standard input ("-"), at most 1 MB. No ringtone is that long, and a
// device such as /dev/zero would otherwise be read without end.
#ifndef TOOLS_RINGTONEFILE_H
#define TOOLS_RINGTONEFILE_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/input.h"
#include "cli/messages.h"

namespace tools {

constexpr int32_t largestringtone = 1 << 20;

// Opens `path` into `input` (kept open, so that an output can be checked
// against it) and reads it whole; false with `problem` set when it cannot
// be read or is too large.
inline bool readringtone(const char* path, cli::Input& input, std::string& text, cli::Problem& problem) {
  const cli::Problem toolarge{path, 0, "larger than 1 MB, which no ringtone is"};
  if (!input.open(path, largestringtone)) {
    problem = input.problem().code == EFBIG ? toolarge : input.problem();
    return false;
  }
  if (input.inmemory()) {
    text.assign(reinterpret_cast<const char*>(input.data()), static_cast<size_t>(input.length()));
    return true;
  }
  char chunk[4096];
  size_t n = 0;
  while (text.size() <= static_cast<size_t>(largestringtone) &&
         (n = std::fread(chunk, 1, sizeof chunk, input.stream())) > 0)
    text.append(chunk, n);
  if (std::ferror(input.stream()) != 0) {
    problem = cli::Problem{input.name(), errno != 0 ? errno : EIO, ""};
    return false;
  }
  if (text.size() > static_cast<size_t>(largestringtone)) {
    problem = toolarge;
    return false;
  }
  return true;
}

}  // namespace tools

#endif
