/*
 * Writes a line and its newline to the captured string, or else to standard error.
 */
#include "ringtone/reporter.h"

#include <cstdio>

namespace ringtone {

void Reporter::line(const std::string& text) {
  if (capture_ != nullptr) {
    capture_->append(text).push_back('\n');
  } else {
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
  }
}

}  // namespace ringtone
