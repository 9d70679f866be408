// The C interface of the web page (web/app.js calls it through cantorix.js):
// the file's parts, its ringtone, and the notes of a ringtone for the
// player. Each function answers with JSON in a buffer of its own that the
// next call of the same function replaces.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/midinames.h"
#include "ringtone/conversionoptions.h"
#include "ringtone/convert.h"
#include "ringtone/formats.h"
#include "ringtone/melodychoice.h"
#include "ringtone/reporter.h"
#include "ringtone/ringtone.h"
#include "ringtone/survey.h"
#include "ringtone/tables.h"

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool validutf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t size = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      size = 2;
      code = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      size = 3;
      code = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      size = 4;
      code = c & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i < size) return false;
    for (size_t k = 1; k < size; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    const uint32_t least = size == 2 ? 0x80 : size == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += size;
  }
  return true;
}

// Appends the bytes as a JSON string: as UTF-8 when they are, otherwise
// each byte as the Latin-1 character of that number, so that the page can
// give back the very bytes. Returns whether the second form was used.
bool appendstring(std::string& json, const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  const bool latin1 = !validutf8(text);
  json += '"';
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (u < 0x20 || (latin1 && u >= 0x80) || u == 0x7F) {
      json += "\\u00";
      json += digits[u >> 4];
      json += digits[u & 15];
    } else {
      json += c;
    }
  }
  json += '"';
  return latin1;
}

void appendfield(std::string& json, const char* key, const std::string& text) {
  json += '"';
  json += key;
  json += "\":";
  appendstring(json, text);
}

void appendfield(std::string& json, const char* key, long value) {
  json += '"';
  json += key;
  json += "\":";
  json += std::to_string(value);
}

void appendfield(std::string& json, const char* key, bool value) {
  json += '"';
  json += key;
  json += "\":";
  json += value ? "true" : "false";
}

// Milliseconds and hertz to the thousandth, always finite. Written with
// integers: snprintf took most of the time of a song's hundred thousand notes.
void appendnumber(std::string& json, double value) {
  if (!(value > -1e15 && value < 1e15)) value = 0;  // also NaN
  if (value < 0) json += '-';
  const long long thousandths = std::llround(std::fabs(value) * 1000);
  const long long fraction = thousandths % 1000;
  json += std::to_string(thousandths / 1000);
  json += '.';
  json += static_cast<char>('0' + fraction / 100);
  json += static_cast<char>('0' + fraction / 10 % 10);
  json += static_cast<char>('0' + fraction % 10);
}

// Notes as the ringtone and cantorix-midiinfo name them (60 is c5).
using ringtone::pitchname;

void appendpart(std::string& json, const ringtone::Part& part) {
  json += '{';
  appendfield(json, "channel", static_cast<long>(part.channel + 1));
  json += ',';
  appendfield(json, "notes", static_cast<long>(part.notes));
  json += ',';
  appendfield(json, "low", part.notes > 0 ? pitchname(part.low) : std::string());
  json += ',';
  appendfield(json, "high", part.notes > 0 ? pitchname(part.high) : std::string());
  json += ",\"programs\":[";
  for (size_t i = 0; i < part.programs.size(); ++i) {
    if (i > 0) json += ',';
    appendstring(json, programname(part.programs[i], part.channel));
  }
  // The kept notes as numbers in threes: ticks since the previous note's
  // start, ticks held, pitch; about ten bytes a note.
  json += "],\"sounded\":[";
  uint64_t previous = 0;
  for (size_t i = 0; i < part.sounded.size(); ++i) {
    const ringtone::PartNote& note = part.sounded[i];
    if (i > 0) json += ',';
    json += std::to_string(note.start - previous) + ',' + std::to_string(note.end - note.start) + ',' +
            std::to_string(note.pitch);
    previous = note.start;
  }
  json += "]}";
}

// "rtttl, imelody" as {"rtttl", "imelody"}.
std::vector<std::string> splitnames(const std::string& names) {
  std::vector<std::string> list;
  size_t start = 0;
  while (start < names.size()) {
    size_t comma = names.find(", ", start);
    if (comma == std::string::npos) comma = names.size();
    list.push_back(names.substr(start, comma - start));
    start = comma + 2;
  }
  return list;
}

std::vector<std::string> splitwords(const char* text) {
  std::vector<std::string> words;
  if (text == nullptr || *text == '\0') return words;
  std::string word;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n') {
      words.push_back(word);
      word.clear();
    } else {
      word += *c;
    }
  }
  words.push_back(word);
  return words;
}

// Where the error line of a damaged file (ringtone::errorline: "name:
// midi error at 0x..." and a newline) begins at the end of the output, or
// the output's size when it has none.
size_t damageline(const std::string& output, const std::string& name) {
  const std::string head = name + ringtone::errormark;
  if (output.empty() || output.back() != '\n') return output.size();
  const size_t at = output.rfind(head);
  if (at == std::string::npos) return output.size();
  const size_t digits = at + head.size();
  if (digits + 1 >= output.size()) return output.size();
  for (size_t i = digits; i + 1 < output.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(output[i]))) return output.size();
  return at;
}

ringtone::Source memorysource(const uint8_t* data, size_t size, const char* name) {
  ringtone::Source source;
  source.name = name != nullptr ? name : "";
  static const uint8_t empty = 0;
  source.data = data != nullptr ? data : &empty;
  source.size = data != nullptr ? size : 0;
  return source;
}

}  // namespace

extern "C" {

// The tracks of a file and their parts, and the part the automatic choice
// takes: {"midi": whether a MIDI header was read, "complete":...,
// "format":..., "division", "tracks":[{"number", "named", "name", "first":
// the channel -track alone takes (0 none), "parts":[{"channel" 1-16,
// "notes", "low", "high", "programs", "sounded": the kept notes}]}], "end":
// the last tick, "tempi": [tick, microseconds per beat, ...], "picked": the
// track -channel N alone takes, for N = 1-16 (0 none), "choice":{"track",
// "channel"} or null}.
const char* cantorix_survey(const uint8_t* data, size_t size, const char* name) {
  static std::string json;
  const ringtone::Survey survey = ringtone::surveyfile(memorysource(data, size, name));
  json = "{";
  appendfield(json, "midi", survey.division != 0);
  json += ',';
  appendfield(json, "complete", survey.complete);
  json += ',';
  appendfield(json, "format", static_cast<long>(survey.format));
  json += ',';
  appendfield(json, "division", static_cast<long>(survey.division));
  json += ",\"tracks\":[";
  for (size_t t = 0; t < survey.tracks.size(); ++t) {
    const ringtone::TrackInfo& track = survey.tracks[t];
    if (t > 0) json += ',';
    json += '{';
    appendfield(json, "number", static_cast<long>(track.number));
    json += ',';
    appendfield(json, "named", track.named);
    json += ',';
    appendfield(json, "name", track.name);
    json += ',';
    appendfield(json, "first", static_cast<long>(ringtone::firstchannel(track) + 1));
    json += ",\"parts\":[";
    for (size_t p = 0; p < track.parts.size(); ++p) {
      if (p > 0) json += ',';
      appendpart(json, track.parts[p]);
    }
    json += "]}";
  }
  json += "],\"end\":" + std::to_string(survey.end) + ",\"tempi\":[";
  for (size_t i = 0; i < survey.tempi.size(); ++i) {
    if (i > 0) json += ',';
    json += std::to_string(survey.tempi[i].tick) + ',' + std::to_string(survey.tempi[i].usperbeat);
  }
  json += "],\"picked\":[";
  for (int16_t channel = 0; channel < 16; ++channel) {
    if (channel > 0) json += ',';
    json += std::to_string(ringtone::pickedtrack(survey, channel));
  }
  json += "],\"choice\":";
  const ringtone::Choice choice = ringtone::choosemelody(survey);
  if (choice.track == 0) {
    json += "null";
  } else {
    json += '{';
    appendfield(json, "track", static_cast<long>(choice.track));
    json += ',';
    appendfield(json, "channel", static_cast<long>(choice.channel + 1));
    json += '}';
  }
  json += '}';
  return json.c_str();
}

// The ringtone of a file, the option words given one per line as the
// program takes them: {"code": the exit code, "output", "latin1": whether
// "output" holds bytes as Latin-1 characters, "messages": the lines of
// standard error}. A bad option value ends with its message, as the program
// does before it would read the file.
const char* cantorix_convert(const uint8_t* data, size_t size, const char* name, const char* words) {
  static std::string json;
  ringtone::Options options;
  std::string problem;
  std::string warning;
  std::string output;
  std::string messages;
  int code = 1;
  const bool parsed = ringtone::parseoptions(splitwords(words), options, problem, warning);
  if (!warning.empty()) ringtone::Reporter(&messages).warning(warning);
  if (parsed)
    code = ringtone::convertmemory(data, size, name != nullptr ? name : "", options, output, messages);
  else
    messages += problem + "\n";
  const size_t cut = code != 0 ? damageline(output, name != nullptr ? name : "") : output.size();
  json = "{";
  appendfield(json, "code", static_cast<long>(code));
  json += ",\"output\":";
  const bool latin1 = appendstring(json, output.substr(0, cut));
  json += ',';
  appendfield(json, "latin1", latin1);
  json += ',';
  appendfield(json, "damage", output.substr(cut));
  json += ',';
  appendfield(json, "messages", messages);
  json += '}';
  return json.c_str();
}

// The form -hook finds in the melody the option words name (-track,
// -channel, -top, -keep), in 32nds from the song's start: {"origin": the
// first note, "bar": the bar the sections are counted in, "sections":
// [start, bars, passage (0 the chorus), ...], "chorus": the index of its
// first occurrence, or -1 when no passage returns}.
const char* cantorix_form(const uint8_t* data, size_t size, const char* name, const char* words) {
  static std::string json;
  ringtone::Options options;
  std::string problem;
  std::string warning;
  ringtone::Form form;
  if (ringtone::parseoptions(splitwords(words), options, problem, warning))
    form = ringtone::melodyform(memorysource(data, size, name), options);
  json = "{\"origin\":" + std::to_string(form.origin) + ",\"bar\":" + std::to_string(form.bar) + ",\"sections\":[";
  long chorus = -1;
  for (size_t i = 0; i < form.sections.size(); ++i) {
    const ringtone::FormSection& section = form.sections[i];
    if (i > 0) json += ',';
    json += std::to_string(section.start) + ',' + std::to_string(section.bars) + ',' + std::to_string(section.tune);
    if (&section == form.chorus()) chorus = static_cast<long>(i);
  }
  json += "],";
  appendfield(json, "chorus", chorus);
  json += '}';
  return json.c_str();
}

// The notes of a ringtone text for the player, read by the tools' parser
// of the format (RTTTL when none is named) with cantorix's octaves (c5 is
// middle C): {"ok", "problem", "length": the
// whole length in ms, "notes": [[frequency in Hz, start in ms, length in
// ms, the item's first byte in the text, the byte after it]]}.
const char* cantorix_notes(const uint8_t* data, size_t size, const char* format) {
  static std::string json;
  const std::string text(data != nullptr ? reinterpret_cast<const char*>(data) : "", data != nullptr ? size : 0);
  ringtone::Ringtone tone;
  std::string problem;
  const std::string name = format != nullptr && *format != '\0' ? format : ringtone::Options().format;
  const bool ok = ringtone::parsemelody(name, text, false, tone, problem);
  json = "{";
  appendfield(json, "ok", ok);
  json += ',';
  appendfield(json, "problem", problem);
  json += ',';
  appendfield(json, "bpm", ok ? tone.bpm : 0L);
  json += ",\"length\":";
  appendnumber(json, ok ? ringtone::lengthms(tone) : 0.0);
  json += ",\"notes\":[";
  if (ok) {
    bool first = true;
    for (const ringtone::Sounding& note : ringtone::schedule(tone)) {
      json += first ? "[" : ",[";
      first = false;
      appendnumber(json, note.frequency);
      json += ',';
      appendnumber(json, note.startms);
      json += ',';
      appendnumber(json, note.lengthms);
      json += ',' + std::to_string(note.offset) + ',' + std::to_string(note.offset + note.size) + ',' +
              std::to_string(note.note) + ']';
    }
  }
  json += "]}";
  return json.c_str();
}

// The formats the converter writes, the extension of a file of each and the
// one it writes without -format: {"formats": [...], "extensions": {"rtttl":
// ".txt", ...}, "default"}.
const char* cantorix_formats() {
  static std::string json;
  const std::vector<std::string> names = splitnames(ringtone::formatnames());
  json = "{\"formats\":[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) json += ',';
    appendstring(json, names[i]);
  }
  json += "],\"extensions\":{";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) json += ',';
    appendfield(json, names[i].c_str(), std::string(ringtone::formatextension(names[i])));
  }
  json += "},";
  appendfield(json, "default", ringtone::Options().format);
  json += '}';
  return json.c_str();
}

}  // extern "C"
