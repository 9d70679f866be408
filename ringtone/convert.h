// A whole conversion as the program runs it: the melody part chosen, the
// MIDI file read once, the options' filters and the format's writer in
// between, the error line of a damaged file, and the report when no note
// was found. The program and the web page both run it.
#ifndef RINGTONE_CONVERT_H
#define RINGTONE_CONVERT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "midi/midiexport.h"
#include "ringtone/conversionoptions.h"
#include "ringtone/reporter.h"
#include "ringtone/source.h"
#include "ringtone/textout.h"

CANTORIX_EXPORT_BEGIN

class RtttlConverter;

namespace ringtone {

class Conversion {
 public:
  // Opens the input (a file by name unless the source holds its bytes).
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
  void choosepart();
  void reportnonotes();

  Source source_;
  Options options_;
  Reporter& report_;
  std::unique_ptr<RtttlConverter> converter_;
};

// The conversion of a file held in memory: `output` receives what the
// program writes to its output, `messages` what it writes to standard error.
int convertmemory(const uint8_t* data, size_t size, const std::string& name, const Options& options,
                  std::string& output, std::string& messages);

// The line that follows the ringtone when reading stopped early.
std::string errorline(const std::string& name, int32_t position);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
