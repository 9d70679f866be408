// The melody formats the converter writes, by name.
#ifndef RINGTONE_FORMATS_H
#define RINGTONE_FORMATS_H

#include <memory>
#include <string>

#include "ringtone/melody.h"
#include "ringtone/output.h"
#include "ringtone/report.h"

namespace ringtone {

// A writer of the named format onto out, nullptr for an unknown name. What
// a format cannot say is reported once through `report`.
std::unique_ptr<Sink> makewriter(const std::string& format, TextOut& out, Reporter& report);

// The names makewriter knows, for messages and help: "rtttl, ...".
const char* formatnames();

}  // namespace ringtone

#endif
