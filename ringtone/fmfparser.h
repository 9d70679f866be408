// Reads a Flipper Music Format text (.fmf): "Key: value" lines with the
// Filetype first, BPM, Duration and Octave (120, 4 and 4 when missing) and
// the Notes line of comma-separated items: [duration] letter [#] [octave]
// [dots], the duration 1 to 128 (a whole note divided by it; lengths that
// are not whole ticks, as a dotted 128th, are rounded to the nearest), P
// for a rest, octaves in scientific pitch notation (C4 is MIDI note 60),
// each dot making the item half as long again. Letters in either case.
#ifndef RINGTONE_FMFPARSER_H
#define RINGTONE_FMFPARSER_H

#include <string>

#include "midi/midiexport.h"
#include "ringtone/ringtone.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

// The whole text into `tone`; false when it is no FMF text, with `problem`
// saying what and where ("position 40: ..."), positions counting from 1.
bool parsefmf(const std::string& text, Ringtone& tone, std::string& problem);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
