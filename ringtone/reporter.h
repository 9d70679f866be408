// Where the lines meant for standard error go: there, or into a string (the
// web page shows them).
#ifndef RINGTONE_REPORTER_H
#define RINGTONE_REPORTER_H

#include <string>

#include "midi/midiexport.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

class Reporter {
 public:
  // Lines go to standard error unless a capture is given.
  explicit Reporter(std::string* capture = nullptr) : capture_(capture) {}
  // One line; the newline is added.
  void line(const std::string& text);
  // "cantorix: warning: text", a line about the conversion that does not fail it.
  void warning(const std::string& text) { line("cantorix: warning: " + text); }

 private:
  std::string* capture_;
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
