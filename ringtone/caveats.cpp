/*
 * Remembers in one bit per kind which warnings were given, so that a kind is reported once while
 * tempo and note go on correcting the values passed to them.
 */
#include "ringtone/caveats.h"

#include "ringtone/filters.h"

namespace ringtone {

void Caveats::once(int kind, const std::string& text) {
  // The mask keeps the shift below 32, where it is defined; kind 32 would share bit 0 with
  // tempokind.
  const uint32_t bit = uint32_t{1} << (static_cast<uint32_t>(kind) & 31u);
  if ((said_ & bit) != 0) return;
  said_ |= bit;
  report_.warning(text);
}

int16_t Caveats::tempo(int16_t bpm, int16_t slowest, int16_t fastest, const std::string& rule,
                       const std::string& label) {
  if (bpm >= slowest && bpm <= fastest) return bpm;
  const int16_t nearest = bpm < slowest ? slowest : fastest;
  once(tempokind, rule + ": b=" + std::to_string(bpm) + " written as " + label + std::to_string(nearest));
  return nearest;
}

int16_t Caveats::note(int16_t note, int16_t lowest, const std::string& text) {
  const int16_t moved = intorange(note, lowest, 127);
  if (moved != note) once(octavekind, text);
  return moved;
}

}  // namespace ringtone
