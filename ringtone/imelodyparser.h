// Reads an iMelody text (.imy): the BEGIN:IMELODY block with NAME, BEAT
// and MELODY fields in any case, CR LF or LF line ends, a line that starts
// with a blank continuing the one before. Melody items: notes with an
// optional octave prefix (*0 to *8), which holds for the notes after it
// until the next one (*4 before the first), sharps (#c) and flats (&d),
// durations 0 to 5 with the specifiers . : ; , rests r, and repeats
// ( ... @n) played n times (@0, for ever, once). The LED, vibration and
// backlight commands and volumes take no time and are passed over.
#ifndef RINGTONE_IMELODYPARSER_H
#define RINGTONE_IMELODYPARSER_H

#include <string>

#include "midi/midiexport.h"
#include "ringtone/ringtone.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

// The whole text into `tone` (octave is the last octave prefix's number);
// false when it is no iMelody, with `problem` saying what and where
// ("position 40: ..."), positions counting the characters from 1.
bool parseimelody(const std::string& text, Ringtone& tone, std::string& problem);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
