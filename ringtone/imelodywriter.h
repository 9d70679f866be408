// The iMelody 1.2 text of a melody, as phones of that family read it: the
// BEGIN:IMELODY block with CR LF line ends, NAME and BEAT, and a MELODY line
// of items without separators, each note with its octave prefix (*3c2 is a
// quarter middle C), rests split into whole to 32nd rests (r0 to r5).
#ifndef RINGTONE_IMELODYWRITER_H
#define RINGTONE_IMELODYWRITER_H

#include <cstdint>

#include "midi/midiexport.h"
#include "ringtone/caveats.h"
#include "ringtone/melody.h"
#include "ringtone/reporter.h"
#include "ringtone/textout.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

class IMelodyWriter : public MelodySink {
 public:
  IMelodyWriter(TextOut& out, Reporter& report) : out_(out), caveats_(report) {}
  void begin(const Header& header) override;
  void add(const Item& item) override;
  void end() override;

 private:
  void writeduration(int16_t number, bool dotted);

  TextOut& out_;
  Caveats caveats_;
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
