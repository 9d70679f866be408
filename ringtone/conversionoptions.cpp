#include "ringtone/conversionoptions.h"

#include <cstdlib>
#include <cstring>

#include "ringtone/formats.h"

namespace ringtone {

namespace {

// A decimal integer and nothing else, within min..max.
bool integer(const std::string& text, long min, long max, long& value) {
  if (text.empty() || text.size() > 9) return false;
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return false;
  long number = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
  }
  if (text[0] == '-') number = -number;
  if (number < min || number > max) return false;
  value = number;
  return true;
}

// The channel as the command line has always read it: C's strtol, any
// number, its low 16 bits, minus one.
int16_t channelindex(const std::string& text) {
  const long number = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(number) - 1u));
}

struct Option {
  const char* name;
  size_t prefix;      // how many of its characters a single-dash word must match
  const char* value;  // what the value is called in messages and help, nullptr for none
  const char* help;
  // Sets the option from its value (empty for a flag); false when the value is bad.
  bool (*set)(const std::string& value, Options& options, std::string& warning);
};

bool setchannel(const std::string& v, Options& o, std::string& warning) {
  o.channel = channelindex(v);
  o.channelgiven = true;
  if (o.channel < 0 || o.channel > 15) warning = "channel " + v + " is not a MIDI channel 1-16: no note will match";
  return true;
}
bool settrack(const std::string& v, Options& o, std::string&) {
  long n = 0;
  if (!integer(v, 1, 65535, n)) return false;
  o.track = static_cast<int16_t>(static_cast<uint16_t>(n));
  return true;
}
bool setauto(const std::string&, Options& o, std::string&) { return o.automatic = true; }
bool settop(const std::string&, Options& o, std::string&) { return o.top = true; }
bool setkeep(const std::string&, Options& o, std::string&) { return o.keep = true; }
bool setfit(const std::string&, Options& o, std::string&) { return o.fit = true; }
bool settrim(const std::string&, Options& o, std::string&) { return o.trim = true; }
bool settranspose(const std::string& v, Options& o, std::string&) {
  long n = 0;
  if (!integer(v, -127, 127, n)) return false;
  o.transpose = static_cast<int16_t>(n);
  return true;
}
bool setstart(const std::string& v, Options& o, std::string&) { return (o.startms = parsetime(v)) >= 0; }
bool setlength(const std::string& v, Options& o, std::string&) { return (o.lengthms = parsetime(v)) >= 0; }
bool setnotes(const std::string& v, Options& o, std::string&) {
  long n = 0;
  if (!integer(v, 1, 1000000, n)) return false;
  o.notes = static_cast<int32_t>(n);
  return true;
}
bool setbpm(const std::string& v, Options& o, std::string&) {
  long n = 0;
  if (!integer(v, 1, 32767, n)) return false;
  o.bpm = static_cast<int16_t>(n);
  return true;
}
bool setname(const std::string& v, Options& o, std::string&) {
  o.named = true;
  o.name = v;
  return true;
}
bool setformat(const std::string& v, Options& o, std::string&) {
  if (!isformat(v)) return false;
  o.format = v;
  return true;
}

// "a format: rtttl, ...", from the list of formats.
const char* formatvalue() {
  static const std::string text = std::string("a format: ") + formatnames();
  return text.c_str();
}

// The table of options; -channel keeps its four-character prefix (-cha).
const Option optiontable[] = {
    {"-channel", 4, "channel number 1-16", "assume melody in channel # (first track that contains this channel)",
     setchannel},
    {"-track", 5, "track number 1-65535", "take the melody from track #", settrack},
    {"-auto", 2, nullptr, "choose the melody's track and channel", setauto},
    {"-top", 3, nullptr, "in chords and under held notes keep the highest note", settop},
    {"-keep", 3, nullptr, "keep every note struck, each in its time", setkeep},
    {"-transpose", 5, "a number of semitones -127 to 127", "shift every note by # semitones", settranspose},
    {"-fit", 3, nullptr, "move the tune by octaves into octaves 4-7", setfit},
    {"-trim", 4, nullptr, "no rest before the first note", settrim},
    {"-start", 3, "a time in seconds or m:ss", "begin the ringtone at time T", setstart},
    {"-length", 2, "a time in seconds or m:ss", "end the ringtone after time T", setlength},
    {"-notes", 3, "a number 1-1000000", "at most # notes", setnotes},
    {"-bpm", 2, "a number 1-32767", "write # beats per minute instead of the file's tempo", setbpm},
    {"-name", 3, "a name", "write TEXT as the ringtone's name", setname},
    {"-format", 3, formatvalue(), "write the melody in this format", setformat},
};

// The option a word names: any word that begins with the option's prefix
// ("-cha", "-chan", "-channels" are -channel), or "--channel" and
// "--channel=V" (value set and true in `inlinevalue`).
const Option* find(const std::string& word, std::string& value, bool& inlinevalue) {
  inlinevalue = false;
  if (word.compare(0, 2, "--") == 0) {
    const size_t equals = word.find('=');
    const std::string name = word.substr(1, equals == std::string::npos ? std::string::npos : equals - 1);
    for (const Option& o : optiontable) {
      if (name != o.name) continue;
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
        inlinevalue = true;
      }
      return &o;
    }
    return nullptr;
  }
  for (const Option& o : optiontable)
    if (std::strncmp(word.c_str(), o.name, o.prefix) == 0) return &o;
  return nullptr;
}

}  // namespace

Parsed parseoption(const std::vector<std::string>& words, size_t& at, Options& result, std::string& problem,
                   std::string& warning) {
  std::string value;
  bool inlinevalue = false;
  const Option* option = at < words.size() ? find(words[at], value, inlinevalue) : nullptr;
  if (option == nullptr) return Parsed::unknown;
  ++at;
  if (option->value != nullptr && !inlinevalue) {
    if (at == words.size()) {
      problem = std::string("option ") + option->name + " requires " + option->value;
      return Parsed::missing;
    }
    value = words[at++];
  } else if (option->value == nullptr && inlinevalue) {
    problem = std::string("option ") + option->name + " takes no value";
    return Parsed::problem;
  }
  if (!option->set(value, result, warning)) {
    problem = std::string("option ") + option->name + " requires " + option->value + ", not \"" + value + "\"";
    return Parsed::problem;
  }
  return Parsed::taken;
}

bool parseoptions(const std::vector<std::string>& words, Options& result, std::string& problem, std::string& warning) {
  for (size_t at = 0; at < words.size();) {
    const Parsed parsed = parseoption(words, at, result, problem, warning);
    if (parsed == Parsed::unknown) problem = "invalid option " + words[at];
    if (parsed != Parsed::taken) return false;
  }
  return true;
}

const std::vector<std::string>& optionhelp() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> all;
    for (const Option& o : optiontable) all.push_back(std::string(o.name) + "\t" + o.help);
    return all;
  }();
  return lines;
}

int32_t parsetime(const std::string& text) {
  // [minutes:]seconds[.fraction], at most 9 digits in each part.
  const size_t colon = text.find(':');
  long minutes = 0;
  std::string rest = text;
  if (colon != std::string::npos) {
    if (!integer(text.substr(0, colon), 0, 999999, minutes) || text[0] == '-' || text[0] == '+') return -1;
    rest = text.substr(colon + 1);
    if (rest.size() < 2 || rest[0] < '0' || rest[0] > '5' || rest[1] < '0' || rest[1] > '9') return -1;
  }
  const size_t dot = rest.find('.');
  long seconds = 0;
  const std::string whole = rest.substr(0, dot);
  if (!integer(whole, 0, 99999999, seconds) || whole[0] == '-' || whole[0] == '+') return -1;
  long ms = 0;
  if (dot != std::string::npos) {
    const std::string fraction = rest.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 3) return -1;
    for (size_t i = 0; i < 3; ++i) {
      const char c = i < fraction.size() ? fraction[i] : '0';
      if (c < '0' || c > '9') return -1;
      ms = ms * 10 + (c - '0');
    }
  }
  const long long total = (static_cast<long long>(minutes) * 60 + seconds) * 1000 + ms;
  return total > 0x7FFFFFFF ? -1 : static_cast<int32_t>(total);
}

}  // namespace ringtone
