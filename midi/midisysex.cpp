#include "midi/midisysex.h"

#include "midi/midiformat.h"

using midiformat::endofsysex;

const uint8_t gmsystemonmessage[5] = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
const uint8_t gsresetmessage[10] = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
const uint8_t gsreset7fmessage[10] = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42, 0xF7};
const uint8_t xgsystemonmessage[8] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

int16_t sysexmatches(const uint8_t* reference, const uint8_t* data, uint16_t length) {
  if (reference == nullptr || data == nullptr) return 0;
  if (reference[0] == 0xF0) ++reference;
  // The data must run exactly to the reference's F7: neither a part of the
  // message (the data ending before its F7) nor more than it matches.
  for (uint16_t i = 0; i < length; ++i) {
    const uint8_t ref = reference[i];
    // Byte 1 is the device number: a reference of 10-1F stands for any of them.
    const bool anydevice = i == 1 && (ref & 0xF0) == 0x10;
    if (anydevice ? (ref & 0xF0) != (data[i] & 0xF0) : ref != data[i]) return 0;
    if (ref == endofsysex) return i + 1 == length ? 1 : 0;
  }
  return 0;
}

uint32_t sysexsize(uint32_t limit, const uint8_t* data) {
  if (data == nullptr) return limit;
  // A limit of 0 means none; a bounded message stays bounded when its F0 is
  // skipped, even if that leaves nothing to examine.
  const bool bounded = limit != 0;
  if (data[0] == 0xF0) {
    ++data;
    if (bounded) --limit;
  }
  const uint32_t examine = bounded ? limit : 0xFFFFu;  // unbounded (the stored messages): 64 KiB at most
  uint32_t i = 0;
  const int32_t size = midiformat::sysexend([&] { return int{data[i++]}; }, examine);
  return size > 0 ? static_cast<uint32_t>(size) : limit;
}

int32_t sysexsizeinfile(FILE* stream, int32_t pos, int32_t limit) {
  if (stream == nullptr) return limit;
  const long remembered = std::ftell(stream);
  std::fseek(stream, pos, SEEK_SET);
  int c = std::fgetc(stream);
  if (c == 0xF0) {
    c = std::fgetc(stream);
    if (limit > INT32_MIN) --limit;
  }
  // The byte in hand is examined, then up to limit more: one byte beyond the
  // limit, and at least one. Kept for compatibility with the sizes this
  // function has always given callers that scan files with it.
  bool inhand = true;
  const int32_t size = midiformat::sysexend(
      [&] {
        if (!inhand) c = std::fgetc(stream);
        inhand = false;
        return c;
      },
      int64_t{limit < 0 ? 0 : limit} + 1);
  if (remembered >= 0) std::fseek(stream, remembered, SEEK_SET);
  return size > 0 ? size : limit;
}
