// Reads an RTTTL text as cantorix writes it and in the usual forms of other
// tools: the defaults d, o and b in any order, each one optional (d=4, o=6,
// b=63 when missing), blanks around the items, upper-case names, the dot
// before or after the octave. Octaves are numbered as cantorix numbers them
// (c5 is MIDI note 60), or with `octave4` as most players do (c4 is note 60).
#ifndef RINGTONE_RTTTLPARSER_H
#define RINGTONE_RTTTLPARSER_H

#include <string>

#include "midi/midiexport.h"
#include "ringtone/ringtone.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

// The whole text into `tone`; false when it is no ringtone, with `problem`
// saying what and where: "position 23: item 5 "4x": no note name (a to g,
// or p)", positions counting the characters from 1.
bool parsertttl(const std::string& text, bool octave4, Ringtone& tone, std::string& problem);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
