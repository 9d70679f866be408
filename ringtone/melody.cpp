/*
 * Replays a held melody into a sink, sending nothing if it never began.
 */
#include "ringtone/melody.h"

namespace ringtone {

void play(const Melody& melody, MelodySink& sink) {
  if (!melody.begun) return;
  sink.begin(melody.header);
  for (const Item& item : melody.items) sink.add(item);
  sink.end();
}

}  // namespace ringtone
