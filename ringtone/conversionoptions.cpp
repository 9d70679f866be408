/*
 * Turns option words into fields of Options, driven by one table that pairs an option's words with
 * the function that sets it. parseoptions walks the words through parseoption, which has
 * readoption match one against optiontable() and hands the index found to setoption, which runs
 * the setter at that same index. A setter reports a bad value by returning false, and setoption
 * words the message. withpreset comes after the parsing, because what -phone fills in depends on
 * which other options were given.
 */
#include "ringtone/conversionoptions.h"

#include <cstdlib>

#include "ringtone/formats.h"
#include "ringtone/optiontable.h"

namespace ringtone {

namespace {

// A decimal integer and nothing else, within min..max.
bool integer(const std::string& text, long min, long max, long& value) {
  // Nine characters at most, sign included, keep the number within a 32-bit long: 999999999 is the
  // largest it can reach. Longer text is refused even when its leading digits are zeros.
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

// An option's integer within min..max into its field; the field stays as it
// was when the text is not one.
template <class Field>
bool setinteger(const std::string& text, long min, long max, Field& field) {
  long n = 0;
  if (!integer(text, min, max, n)) return false;
  field = static_cast<Field>(n);
  return true;
}

// The channel as the command line has always read it: C's strtol, any
// number, its low 16 bits, minus one. Read in 64 bits, so that the page,
// whose long has 32, takes 4294967297 for channel 1 as the program does.
int16_t channelindex(const std::string& text) {
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  // The subtraction wraps in 16 bits: 1 gives index 0, while 0, or text without a number, gives
  // 65535, which is -1 as int16_t.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(number) - 1u));
}

// Succeeds for any text, since an index outside 0-15 only draws the warning. channelgiven tells an
// explicit -channel 1 from the default, as both are index 0; withpreset depends on the difference.
bool setchannel(const std::string& v, Options& o, std::string& warning) {
  o.channel = channelindex(v);
  o.channelgiven = true;
  if (o.channel < 0 || o.channel > 15) warning = "channel " + v + " is not a MIDI channel 1-16: no note will match";
  return true;
}
// Tracks 1 to 32767: the most a file can have that the reader reads.
bool settrack(const std::string& v, Options& o, std::string&) { return setinteger(v, 1, 32767, o.track); }
// The flag setters return the value of their assignment, which is true, so a flag is never
// refused.
bool setauto(const std::string&, Options& o, std::string&) { return o.automatic = true; }
bool settop(const std::string&, Options& o, std::string&) { return o.top = true; }
bool setkeep(const std::string&, Options& o, std::string&) { return o.keep = true; }
bool setfit(const std::string&, Options& o, std::string&) { return o.fit = true; }
bool settrim(const std::string&, Options& o, std::string&) { return o.trim = true; }
bool sethook(const std::string&, Options& o, std::string&) { return o.hook = true; }
bool setphone(const std::string&, Options& o, std::string&) { return o.phone = true; }
bool settranspose(const std::string& v, Options& o, std::string&) { return setinteger(v, -127, 127, o.transpose); }
// parsetime answers -1 for text that is no time, so the sign decides; a time of 0 is accepted.
bool setstart(const std::string& v, Options& o, std::string&) { return (o.startms = parsetime(v)) >= 0; }
bool setlength(const std::string& v, Options& o, std::string&) { return (o.lengthms = parsetime(v)) >= 0; }
bool setnotes(const std::string& v, Options& o, std::string&) { return setinteger(v, 1, 1000000, o.notes); }
bool setbpm(const std::string& v, Options& o, std::string&) { return setinteger(v, 1, 32767, o.bpm); }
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

// An option of the conversion: its words, and the function that sets it
// from its value (empty for a flag); false when the value is bad.
struct Setting {
  OptionSpec entry;
  bool (*set)(const std::string& value, Options& options, std::string& warning);
};

// The table of options; -channel keeps its prefix -cha.
const Setting settings[] = {
    {{"channel", 3, "#", "assume melody in channel # (first track that contains this channel)", "channel number 1-16"},
     setchannel},
    {{"track", 4, "#", "take the melody from track #", "track number 1-32767"}, settrack},
    {{"auto", 1, nullptr, "choose the melody's track and channel"}, setauto},
    {{"top", 2, nullptr, "in chords and under held notes keep the highest note"}, settop},
    {{"keep", 2, nullptr, "keep every note struck, each in its time"}, setkeep},
    {{"transpose", 4, "#", "shift every note by # semitones", "a number of semitones -127 to 127"}, settranspose},
    {{"fit", 2, nullptr, "move the tune by octaves into octaves 4-7"}, setfit},
    {{"trim", 3, nullptr, "no rest before the first note"}, settrim},
    {{"hook", 2, nullptr, "begin at the chorus and end at a phrase end"}, sethook},
    {{"phone", 2, nullptr, "a phone ringtone: -auto -top -keep -fit -hook, 40 notes, named after the file"}, setphone},
    {{"start", 2, "T", "begin the ringtone at time T", "a time in seconds or m:ss"}, setstart},
    {{"length", 1, "T", "end the ringtone after time T", "a time in seconds or m:ss"}, setlength},
    {{"notes", 2, "#", "at most # notes", "a number 1-1000000"}, setnotes},
    {{"bpm", 2, "#", "write # beats per minute instead of the file's tempo", "a number 1-32767"}, setbpm},
    {{"name", 2, "TEXT", "write TEXT as the ringtone's name", "a name"}, setname},
    {{"format", 2, "FORMAT", "write the melody in this format", "a format", formatnames}, setformat},
};

}  // namespace

const OptionTable& optiontable() {
  // Built on the first call and kept, in the order of settings: an index into this table is also
  // an index into settings, which setoption and parseoption rely on.
  static const OptionTable table = [] {
    OptionTable all;
    for (const Setting& s : settings) all.push_back(s.entry);
    return all;
  }();
  return table;
}

// The index is not checked, so it must come from optiontable(). A null value is a failure only for
// an option that takes one; for a flag it becomes the empty text.
bool setoption(size_t index, const char* value, Options& result, std::string& problem, std::string& warning) {
  const Setting& s = settings[index];
  if (value == nullptr && s.entry.takesvalue()) {
    problem = requirement(s.entry);
    return false;
  }
  const std::string text = value != nullptr ? value : "";
  if (s.set(text, result, warning)) return true;
  problem = requirement(s.entry) + ", not \"" + text + "\"";
  return false;
}

Parsed parseoption(const std::vector<std::string>& words, size_t& at, Options& result, std::string& problem,
                   std::string& warning) {
  if (at >= words.size() || words[at].size() < 2 || words[at][0] != '-') return Parsed::unknown;
  std::vector<const char*> texts;
  for (const std::string& w : words) texts.push_back(w.c_str());
  size_t next = at;
  const OptionWord word = readoption(optiontable(), texts.data(), texts.size(), next);
  // An unknown word leaves `at` where it was, so that the caller can still name it or read it as
  // something else.
  if (word.kind == OptionWord::unknown) return Parsed::unknown;
  at = next;
  if (word.kind == OptionWord::unwanted) {
    problem = std::string("option -") + settings[word.index].entry.name + " takes no value";
    return Parsed::problem;
  }
  if (setoption(word.index, word.value, result, problem, warning)) return Parsed::taken;
  // A null value here means the words ran out before the option's value; otherwise there was a
  // value and its setter refused it.
  return word.value == nullptr ? Parsed::missing : Parsed::problem;
}

// Stops at the first failure, but the options set by earlier words stay set in result.
bool parseoptions(const std::vector<std::string>& words, Options& result, std::string& problem, std::string& warning) {
  for (size_t at = 0; at < words.size();) {
    const Parsed parsed = parseoption(words, at, result, problem, warning);
    if (parsed == Parsed::unknown) problem = "invalid option " + words[at];
    if (parsed != Parsed::taken) return false;
  }
  return true;
}

Options withpreset(const Options& options, const std::string& filename) {
  Options o = options;
  if (!o.phone) return o;
  o.phone = false;  // made
  // Must use the track and channel as the user gave them: a part already named keeps -auto off,
  // unless -auto was asked for too.
  o.automatic = o.automatic || (o.track == 0 && !o.channelgiven);
  o.top = o.keep = o.fit = o.hook = true;
  if (o.notes < 0) o.notes = phonenotes;
  if (!o.named && o.unnamed.empty() && !filename.empty()) {
    const size_t slash = filename.find_last_of('/');
    const std::string base = slash == std::string::npos ? filename : filename.substr(slash + 1);
    // Only the last extension goes: "songs/a.b.mid" gives "a.b". Without a dot find_last_of
    // returns npos, and substr then keeps the whole name.
    o.unnamed = base.substr(0, base.find_last_of('.'));
  }
  return o;
}

// Splits at the colon, then at the dot, and adds up the parts. "1:30.5" gives 1 minute, 30 seconds
// and 500 ms: (1 * 60 + 30) * 1000 + 500 = 90500.
int32_t parsetime(const std::string& text) {
  // [minutes:]seconds[.fraction], at most 9 digits in each part.
  const size_t colon = text.find(':');
  long minutes = 0;
  std::string rest = text;
  if (colon != std::string::npos) {
    // The signs are tested apart from the range because "-0" and "+1" would pass it. text[0] can
    // be read here, as integer has already refused an empty part.
    if (!integer(text.substr(0, colon), 0, 999999, minutes) || text[0] == '-' || text[0] == '+') return -1;
    rest = text.substr(colon + 1);
    // After a colon the seconds start with two digits, 00 to 59.
    if (rest.size() < 2 || rest[0] < '0' || rest[0] > '5' || rest[1] < '0' || rest[1] > '9') return -1;
  }
  const size_t dot = rest.find('.');
  long seconds = 0;
  const std::string whole = rest.substr(0, dot);
  if (!integer(whole, 0, 99999999, seconds) || whole[0] == '-' || whole[0] == '+') return -1;
  if (colon != std::string::npos && whole.size() != 2) return -1;  // m:ss, so 1:599 is no time
  long ms = 0;
  if (dot != std::string::npos) {
    const std::string fraction = rest.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 3) return -1;
    // Missing digits count as zeros, so the fraction is always thousandths: "5" becomes 500 and
    // "05" becomes 50.
    for (size_t i = 0; i < 3; ++i) {
      const char c = i < fraction.size() ? fraction[i] : '0';
      if (c < '0' || c > '9') return -1;
      ms = ms * 10 + (c - '0');
    }
  }
  // Summed in 64 bits, since 99999999 seconds alone are about 10^11 ms. The longest time accepted
  // is 2147483.647 seconds, the most an int32_t holds in milliseconds.
  const long long total = (static_cast<long long>(minutes) * 60 + seconds) * 1000 + ms;
  return total > 0x7FFFFFFF ? -1 : static_cast<int32_t>(total);
}

}  // namespace ringtone
