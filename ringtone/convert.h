// A whole conversion as the program runs it: the melody part chosen, the
// MIDI file read once, the options' filters and the format's writer in
// between, the error line of a damaged file, and the report when no note
// was found. The program and the web page both run it. The input is opened
// once and surveyed at most once: -auto's choice and the "no notes" report
// share the survey.
#ifndef RINGTONE_CONVERT_H
#define RINGTONE_CONVERT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "midi/midiexport.h"
#include "ringtone/conversionoptions.h"
#include "ringtone/form.h"
#include "ringtone/reporter.h"
#include "ringtone/source.h"
#include "ringtone/survey.h"
#include "ringtone/textout.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

class Conversion {
 public:
  // Opens the input: a file by name unless the source holds its bytes or an
  // open stream.
  Conversion(const Source& source, const Options& options, Reporter& report);
  ~Conversion();
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // False when the input could not be opened; errno tells why.
  bool isopen() const;
  // Writes the result to out; the program's exit code: 0 done (also when
  // no note was found), 1 when the file is damaged or refused.
  int run(TextOut& out);

 private:
  struct Reading {
    int code = 1;             // as run's
    bool begun = false;       // a melody note was found
    bool overflowed = false;  // -fit could not hold the tune: nothing was written
    int16_t shift = 0;        // then the shift -fit counted
  };
  // Reads the file once into the format's writer; with -fit, `fitshift` is
  // the shift an earlier reading counted (null: -fit holds the tune).
  Reading read(TextOut& out, Reporter& report, const int16_t* fitshift);
  const Survey& survey();
  void choosepart();
  void reportnonotes();
  int reportdamage(TextOut& out);

  Source source_;
  Options options_;
  Reporter& report_;
  FILE* opened_ = nullptr;  // the file opened by name, closed with the conversion
  bool open_ = false;
  bool surveyed_ = false;
  Survey survey_;
};

// The conversion of a file held in memory: `output` receives what the
// program writes to its output, `messages` what it writes to standard error.
int convertmemory(const uint8_t* data, size_t size, const std::string& name, const Options& options,
                  std::string& output, std::string& messages);

// The form -hook finds in the melody the options name (-track, -channel,
// -top, -keep); an empty form when there are no such notes or the file is
// refused. The reader's messages are dropped.
Form melodyform(const Source& source, const Options& options);

// The line that follows the ringtone when reading stopped early:
// "name: midi error at 0x0123" (at least four lower-case hexadecimal
// digits) and a newline.
std::string errorline(const std::string& name, int32_t position);
// What stands between the name and the digits.
inline constexpr const char* errormark = ": midi error at 0x";

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
