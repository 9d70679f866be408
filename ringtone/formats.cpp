#include "ringtone/formats.h"

#include "ringtone/rtttlwriter.h"

namespace ringtone {

std::unique_ptr<Sink> makewriter(const std::string& format, TextOut& out, Reporter& /*report*/) {
  if (format == "rtttl") return std::make_unique<RtttlWriter>(out);
  return nullptr;
}

const char* formatnames() { return "rtttl"; }

}  // namespace ringtone
