#ifndef MIDI_MIDISYSEX_H
#define MIDI_MIDISYSEX_H

#include <cstdint>
#include <cstdio>

// System exclusive knowledge shared by the reader and the writer: the stored
// reset messages (without their leading F0, ending with F7) and the helpers
// that measure a message up to its closing F7.

extern const uint8_t gmsystemonmessage[5];
extern const uint8_t gsresetmessage[10];
extern const uint8_t gsreset7fmessage[10];
extern const uint8_t xgsystemonmessage[8];

// 1 when data holds exactly the reference message, F7 included; a reference
// device byte of 10-1F matches any device number 10-1F.
int16_t sysexmatches(const uint8_t* reference, const uint8_t* data, uint16_t length);

// Bytes up to and including the first F7 (a leading F0 skipped); limit 0 means
// no limit; the limit itself when no F7 lies within it.
uint32_t sysexsize(uint32_t limit, const uint8_t* data);

// The same for a message stored in a stream at pos; the stream position is kept.
int32_t sysexsizeinfile(FILE* stream, int32_t pos, int32_t limit);

#endif
