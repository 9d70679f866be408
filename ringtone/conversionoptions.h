// What a conversion is asked to do, and the option words that ask for it:
// the same words on the command line and on the web page.
#ifndef RINGTONE_CONVERSIONOPTIONS_H
#define RINGTONE_CONVERSIONOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midiexport.h"
#include "ringtone/optiontable.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

struct Options {
  int16_t channel = 0;  // melody channel index 0-15 (MIDI channel 1-16); others match no note
  bool channelgiven = false;
  int16_t track = 0;  // 0: the first track that plays the channel
  bool automatic = false;
  bool top = false;
  bool keep = false;
  int16_t transpose = 0;  // semitones
  bool fit = false;
  bool trim = false;
  bool hook = false;   // start at the chorus, end at a phrase end
  bool phone = false;  // the phone preset, made by withpreset
  int32_t startms = 0;
  int32_t lengthms = -1;  // -1: to the end
  int32_t notes = -1;     // -1: every note
  int16_t bpm = 0;        // 0: the file's tempo
  bool named = false;
  std::string name;
  std::string unnamed;  // the name when neither the file nor -name gives one; empty: the file's
  std::string format = "rtttl";
};

// The outcome of reading one option word.
enum class Parsed {
  taken,    // the word (and its value) set an option
  unknown,  // no such option
  missing,  // the value is missing: `problem` says which
  problem,  // a bad value: `problem` says which
};

// Reads the option at words[at] (and its value) into options and moves `at`
// past what it used, by the words of optiontable().
// `warning` is set for values that are taken but cannot match (a channel
// outside 1-16).
Parsed parseoption(const std::vector<std::string>& words, size_t& at, Options& options, std::string& problem,
                   std::string& warning);

// Every word, as above; false at the first that is not taken (`problem`
// names it).
bool parseoptions(const std::vector<std::string>& words, Options& options, std::string& problem, std::string& warning);

// The options' words, in the order of their help lines.
const OptionTable& optiontable();

// Sets the option optiontable()[index] from its value (nullptr when the
// words ended before it); false with `problem` set when the value is
// missing or bad.
bool setoption(size_t index, const char* value, Options& options, std::string& problem, std::string& warning);

// The options with -phone's preset made: -auto (unless -track or -channel
// names the part), -top, -keep, -fit, -hook, at most 40 notes (unless
// -notes says), and the name of the file (without folder and extension) as
// the ringtone's when the file names none (none for an empty filename).
// The result has phone false: making it again changes nothing.
Options withpreset(const Options& options, const std::string& filename);

// The notes -phone keeps at most.
constexpr int32_t phonenotes = 40;

// "90", "1:30", "1:30.5", "12.25": milliseconds, or -1 when it is no time.
int32_t parsetime(const std::string& text);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
