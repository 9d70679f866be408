/*
 * Sends each line to a captured string or standard error; Caveats keeps one bit per warning kind,
 * so a repeated kind is dropped.
 */
#include "ringtone/report.h"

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

void Caveats::note(int kind, const std::string& text) {
  const uint32_t bit = uint32_t{1} << (static_cast<uint32_t>(kind) & 31u);
  if ((said_ & bit) != 0) return;
  said_ |= bit;
  report_.line("cantorix: warning: " + text);
}

}  // namespace ringtone
