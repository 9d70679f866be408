// The Flipper Music Format text of a melody: the header lines (BPM, the
// default duration 4 and octave 4) and the Notes line, every item with its
// duration and every note with its octave in scientific pitch notation (4C4
// is a quarter middle C, 8A#5. a dotted eighth), items separated by ", ".
// The format has no name; rests are split into whole to 32nd rests.
#ifndef RINGTONE_FMFWRITER_H
#define RINGTONE_FMFWRITER_H

#include "midi/midiexport.h"
#include "ringtone/caveats.h"
#include "ringtone/melody.h"
#include "ringtone/reporter.h"
#include "ringtone/textout.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

class FmfWriter : public MelodySink {
 public:
  FmfWriter(TextOut& out, Reporter& report) : out_(out), caveats_(report) {}
  void begin(const Header& header) override;
  void add(const Item& item) override;
  void end() override;

 private:
  void separate();

  TextOut& out_;
  Caveats caveats_;
  const char* separator_ = "";
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
