#ifndef MIDI_MIDINAMES_H
#define MIDI_MIDINAMES_H

#include <cstdint>

#include "midi/midiexport.h"

CANTORIX_EXPORT_BEGIN

// Names for MIDI numbers. Each returns a constant text or a buffer of its own
// function and thread that the next call of the same function on the same
// thread overwrites; the caller never frees the result. Threads do not share
// the buffers.

// General MIDI instrument name of program 0-127; on channel index 9 (the
// percussion channel, MIDI channel 10) the drum-kit name "Dr1" to "Dr8" of
// programs 0, 16, 25, 32, 40, 64, 24, 48. Any other program as "%d".
const char* programname(int16_t program, int16_t channel);

// Drum-sound name of note 35-87 on the percussion channel, else "drum %d".
const char* drumname(uint8_t note);

// Pitch-class names from C, sharps only: "c", "c#", ... "b"; the ringtone
// library names notes with them too.
inline constexpr const char* pitchclassnames[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};

// Note name with octave, sharps only: 60 is "c4", 0 is "c-1", 255 is "d#20".
const char* notename(uint8_t note);

CANTORIX_EXPORT_END

#endif
