#include "ringtone/formats.h"

#include "ringtone/arduinowriter.h"
#include "ringtone/fmfwriter.h"
#include "ringtone/imelodywriter.h"
#include "ringtone/rtttlwriter.h"

namespace ringtone {

namespace {

struct Format {
  const char* name;
  std::unique_ptr<Sink> (*make)(TextOut& out, Reporter& report);
};

const Format formats[] = {
    {"rtttl", [](TextOut& out, Reporter&) -> std::unique_ptr<Sink> { return std::make_unique<RtttlWriter>(out); }},
    {"imelody",
     [](TextOut& out, Reporter& report) -> std::unique_ptr<Sink> {
       return std::make_unique<IMelodyWriter>(out, report);
     }},
    {"fmf",
     [](TextOut& out, Reporter& report) -> std::unique_ptr<Sink> { return std::make_unique<FmfWriter>(out, report); }},
    {"arduino",
     [](TextOut& out, Reporter& report) -> std::unique_ptr<Sink> {
       return std::make_unique<ArduinoWriter>(out, report);
     }},
};

const Format* find(const std::string& name) {
  for (const Format& f : formats)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

std::unique_ptr<Sink> makewriter(const std::string& format, TextOut& out, Reporter& report) {
  const Format* f = find(format);
  return f != nullptr ? f->make(out, report) : nullptr;
}

bool isformat(const std::string& format) { return find(format) != nullptr; }

const char* formatnames() {
  static const std::string names = [] {
    std::string all;
    for (const Format& f : formats) all += (all.empty() ? "" : ", ") + std::string(f.name);
    return all;
  }();
  return names.c_str();
}

}  // namespace ringtone
