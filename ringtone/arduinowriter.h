// A self-contained Arduino sketch that plays the melody on a buzzer: an
// array of frequencies in whole Hz (0 for a rest) and one of lengths in
// milliseconds, and a loop that plays them with tone(), delay() and
// noTone(). Each note sounds for nine tenths of its time, so that repeated
// notes are heard apart. Lengths are rounded on the running time, so that
// the rounding never adds up over the tune.
#ifndef RINGTONE_ARDUINOWRITER_H
#define RINGTONE_ARDUINOWRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
  ~ArduinoWriter() override;
  ArduinoWriter(const ArduinoWriter&) = delete;
  ArduinoWriter& operator=(const ArduinoWriter&) = delete;
  void begin(const Header& header) override;
  void add(const Item& item) override;
  void end() override;

 private:
  enum : size_t { heldlimit = 1 << 20 };  // bytes of the second array kept in memory

  void separate(std::string* to);
  void spill();
  void closespill();

  TextOut& out_;
  Caveats caveats_;
  double ms32_ = 0;
  int64_t time_ = 0;     // in 32nds, where the next item starts
  int64_t written_ = 0;  // in ms, the end of the lengths written so far
  size_t count_ = 0;     // items written
  // The second array, written at the end: its text up to heldlimit bytes,
  // the rest before it in a temporary file, so that a long tune takes no
  // more memory than a short one.
  std::string durations_;
  FILE* spill_ = nullptr;
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
