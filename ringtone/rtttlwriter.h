// The RTTTL text of a melody: "name:d=4,o=5,b=120:" and then the items,
// comma-separated, as duration, pitch, dot and octave (4c#.6), rests split
// into whole to 32nd rests, longest first.
#ifndef RINGTONE_RTTTLWRITER_H
#define RINGTONE_RTTTLWRITER_H

#include <cstdint>

#include "midi/midiexport.h"
#include "ringtone/melody.h"
#include "ringtone/textout.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

class RtttlWriter : public MelodySink {
 public:
  explicit RtttlWriter(TextOut& out) : out_(out) {}
  void begin(const Header& header) override;
  void add(const Item& item) override;

 private:
  void writerest(int32_t length);
  void writenote(int16_t note, int32_t length);
  void separate();

  TextOut& out_;
  char separator_ = ':';
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
