/*
 * Looks up melody formats by name in one constant table, whose rows pair a name with a file
 * extension, a function that makes a writer and, where the format can be read, a parse function.
 * The lookups by name go through find, and the lists of names in messages are built from the same
 * rows, so both follow the table. detectformat works from a text instead and returns names spelled
 * as in the table, so its result can be handed to parsemelody.
 */
#include "ringtone/formats.h"

#include "ringtone/arduinowriter.h"
#include "ringtone/fmfparser.h"
#include "ringtone/fmfwriter.h"
#include "ringtone/imelodyparser.h"
#include "ringtone/imelodywriter.h"
#include "ringtone/rtttlparser.h"
#include "ringtone/rtttlwriter.h"
#include "ringtone/tables.h"

namespace ringtone {

namespace {

struct Format {
  const char* name;
  const char* extension;  // of a file of the format, with its dot
  std::unique_ptr<MelodySink> (*make)(TextOut& out, Reporter& report);
  // nullptr for a format that is only written
  bool (*parse)(const std::string& text, bool octave4, Ringtone& tone, std::string& problem);
};

bool rtttl(const std::string& text, bool octave4, Ringtone& tone, std::string& problem) {
  return parsertttl(text, octave4, tone, problem);
}
// iMelody marks octaves with its own prefixes, so the octave4 flag is dropped; the parameter stays
// to fit the table's parse pointer.
bool imelody(const std::string& text, bool, Ringtone& tone, std::string& problem) {
  return parseimelody(text, tone, problem);
}
bool fmf(const std::string& text, bool, Ringtone& tone, std::string& problem) { return parsefmf(text, tone, problem); }

// The order of the rows is the order of the names in messages. The lambdas capture nothing, which
// lets them convert to the plain make pointer.
const Format formats[] = {
    {"rtttl", ".txt",
     [](TextOut& out, Reporter&) -> std::unique_ptr<MelodySink> { return std::make_unique<RtttlWriter>(out); }, rtttl},
    {"imelody", ".imy",
     [](TextOut& out, Reporter& report) -> std::unique_ptr<MelodySink> {
       return std::make_unique<IMelodyWriter>(out, report);
     },
     imelody},
    {"fmf", ".fmf",
     [](TextOut& out, Reporter& report) -> std::unique_ptr<MelodySink> {
       return std::make_unique<FmfWriter>(out, report);
     },
     fmf},
    {"arduino", ".ino",
     [](TextOut& out, Reporter& report) -> std::unique_ptr<MelodySink> {
       return std::make_unique<ArduinoWriter>(out, report);
     },
     nullptr},
};

const Format* find(const std::string& name) {
  for (const Format& f : formats)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

std::unique_ptr<MelodySink> makewriter(const std::string& format, TextOut& out, Reporter& report) {
  const Format* f = find(format);
  return f != nullptr ? f->make(out, report) : nullptr;
}

bool isformat(const std::string& format) { return find(format) != nullptr; }

const char* formatextension(const std::string& format) {
  const Format* f = find(format);
  return f != nullptr ? f->extension : "";
}

// "rtttl, imelody, ...": every format, or those that are read back.
std::string listnames(bool parsedonly) {
  std::string all;
  // The name becomes a std::string first because the separator is a plain character pointer, and
  // two of those cannot be added.
  for (const Format& f : formats)
    if (!parsedonly || f.parse != nullptr) all += (all.empty() ? "" : ", ") + std::string(f.name);
  return all;
}

const char* formatnames() {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid.
  static const std::string names = listnames(false);
  return names.c_str();
}

bool parsemelody(const std::string& format, const std::string& text, bool octave4, Ringtone& tone,
                 std::string& problem) {
  const Format* f = find(format);
  // An unknown name and a write-only one such as arduino get the same message, which lists the
  // readable names.
  if (f == nullptr || f->parse == nullptr) {
    problem = "cannot read " + format + " (only " + parsednames() + ")";
    return false;
  }
  return f->parse(text, octave4, tone, problem);
}

const char* detectformat(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (blank(text[at]) || lineend(text[at]))) ++at;
  // The word has to be given in lower case, since only the text's side is lowered.
  auto starts = [&](const char* word) {
    for (size_t i = 0; word[i] != '\0'; ++i)
      if (at + i >= text.size() || lower(text[at + i]) != word[i]) return false;
    return true;
  };
  if (starts("begin:imelody")) return "imelody";
  if (starts("filetype:")) return "fmf";
  return "rtttl";
}

bool isparsed(const std::string& format) {
  const Format* f = find(format);
  return f != nullptr && f->parse != nullptr;
}

const char* parsednames() {
  static const std::string names = listnames(true);
  return names.c_str();
}

}  // namespace ringtone
