#ifndef MIDI_MIDIFORMAT_H
#define MIDI_MIDIFORMAT_H

// Facts of the Standard MIDI File format that the reader, the merged reader,
// the clock and the writer share. The library's own header: not installed.

#include <cstdint>

namespace midiformat {

constexpr uint32_t headertag = 0x4D546864;  // "MThd"
constexpr uint32_t tracktag = 0x4D54726B;   // "MTrk"

// Numbers of more than a byte are stored most significant byte first.
inline uint32_t bigendian32(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// A delta time of 2^24 ticks or more is an unrealistic pause: the readers
// end the track there, the writer warns when it is added.
constexpr uint32_t pauselimit = 0x1000000;

constexpr uint8_t endofsysex = 0xF7;

// Meta event types.
constexpr uint8_t metatrackname = 0x03;  // Sequence/Track Name
constexpr uint8_t metamarker = 0x06;
constexpr uint8_t metaendoftrack = 0x2F;
constexpr uint8_t metatempo = 0x51;
constexpr uint8_t metatimesignature = 0x58;

// General MIDI's percussion channel, MIDI channel 10: its notes are drums.
constexpr int16_t drumchannel = 9;

// The end of a chunk whose data start at data. A length that runs past 2^31
// lies beyond any data: the end is held at the largest position, so that
// reading the chunk ends in "unexpected end of file" instead of a wrapped,
// negative end that would cut it short or skip it silently.
inline int32_t chunkend(int32_t data, uint32_t length) {
  const int64_t end = int64_t{data} + length;
  return end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
}

// The bytes up to and including the first F7 among at most limit bytes that
// next() hands out one at a time (a negative value when there are no more),
// or -1 when none of them is F7.
template <class Next>
int32_t sysexend(Next next, int64_t limit) {
  for (int64_t i = 1; i <= limit; ++i) {
    const int b = next();
    if (b < 0) break;
    if (b == endofsysex) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace midiformat

#endif
