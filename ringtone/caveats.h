// What a format writer cannot say, reported once per kind: a writer that
// moves a note or a tempo to the nearest it can write says so the first
// time only, as "cantorix: warning: ...".
#ifndef RINGTONE_CAVEATS_H
#define RINGTONE_CAVEATS_H

#include <cstdint>
#include <string>

#include "midi/midiexport.h"
#include "ringtone/reporter.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

class Caveats {
 public:
  // The kinds the helpers below report; a writer numbers its own from `own` on (up to 31).
  enum Kind { tempokind, octavekind, own };

  explicit Caveats(Reporter& report) : report_(report) {}
  // The line, the first time `kind` comes up.
  void once(int kind, const std::string& text);
  // bpm within slowest..fastest; otherwise the nearest, reported as
  // "<rule>: b=<bpm> written as <label><nearest>".
  int16_t tempo(int16_t bpm, int16_t slowest, int16_t fastest, const std::string& rule, const std::string& label);
  // The note moved up by octaves to `lowest` at least, reported with `text`.
  int16_t note(int16_t note, int16_t lowest, const std::string& text);

 private:
  Reporter& report_;
  uint32_t said_ = 0;
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
