// Where the lines meant for standard error go: there, or into a string (the
// web page shows them).
#ifndef RINGTONE_REPORT_H
#define RINGTONE_REPORT_H

#include <cstdint>
#include <string>

namespace ringtone {

class Reporter {
 public:
  // Lines go to standard error unless a capture is given.
  explicit Reporter(std::string* capture = nullptr) : capture_(capture) {}
  // One line; the newline is added.
  void line(const std::string& text);

 private:
  std::string* capture_;
};

// What a format writer cannot say, reported once per kind: a writer that
// moves a note or a tempo to the nearest it can write says so the first
// time only.
class Caveats {
 public:
  explicit Caveats(Reporter& report) : report_(report) {}
  // "cantorix: warning: <text>" the first time `kind` (0-31) comes up.
  void note(int kind, const std::string& text);

 private:
  Reporter& report_;
  uint32_t said_ = 0;
};

}  // namespace ringtone

#endif
