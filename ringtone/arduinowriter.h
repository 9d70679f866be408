// A self-contained Arduino sketch that plays the melody on a buzzer: an
// array of frequencies in whole Hz (0 for a rest) and one of lengths in
// milliseconds, and a loop that plays them with tone(), delay() and
// noTone(). Each note sounds for nine tenths of its time, so that repeated
// notes are heard apart. Lengths are rounded on the running time, so that
// the rounding never adds up over the tune.
#ifndef RINGTONE_ARDUINOWRITER_H
#define RINGTONE_ARDUINOWRITER_H

#include <cstdint>
#include <string>

#include "midi/midiexport.h"
#include "ringtone/caveats.h"
#include "ringtone/melody.h"
#include "ringtone/reporter.h"
#include "ringtone/textout.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

class ArduinoWriter : public MelodySink {
 public:
  ArduinoWriter(TextOut& out, Reporter& report) : out_(out), caveats_(report) {}
  void begin(const Header& header) override;
  void add(const Item& item) override;
  void end() override;

 private:
  void separate(std::string* to);

  TextOut& out_;
  Caveats caveats_;
  double ms32_ = 0;
  int64_t time_ = 0;       // in 32nds, where the next item starts
  int64_t written_ = 0;    // in ms, the end of the lengths written so far
  size_t count_ = 0;       // items written
  std::string durations_;  // the second array, written at the end
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
