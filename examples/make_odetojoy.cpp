// Writes the sample file examples/odetojoy.mid: the first two phrases of the
// "Ode to Joy" theme as a one-track MIDI file with its name and tempo, the
// melody on MIDI channel 1, so that cantorix turns it into a ringtone.
//   make_odetojoy examples/odetojoy.mid

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "midi/midiwriter.h"

namespace {

constexpr int16_t division = 96;  // ticks per quarter note
constexpr int16_t eighth = division / 2;
constexpr int16_t channel = 0;  // MIDI channel 1, the converter's default

// MIDI note numbers; 60 is the c the ringtone writes in its default octave 5.
enum : int16_t { c = 60, d = 62, e = 64, f = 65, g = 67 };

struct Note {
  int16_t pitch;
  int16_t eighths;
};

// E E F G | G F E D | C C D E | E. D D (half) -- then the same, ending on C.
const Note melody[] = {
    {e, 2}, {e, 2}, {f, 2}, {g, 2}, {g, 2}, {f, 2}, {e, 2}, {d, 2}, {c, 2}, {c, 2},
    {d, 2}, {e, 2}, {e, 3}, {d, 1}, {d, 4}, {e, 2}, {e, 2}, {f, 2}, {g, 2}, {g, 2},
    {f, 2}, {e, 2}, {d, 2}, {c, 2}, {c, 2}, {d, 2}, {e, 2}, {d, 3}, {c, 1}, {c, 4},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_odetojoy file.mid\n", stderr);
    return 1;
  }
  MidiWriter writer(argv[1]);
  if (writer.getfile() == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  writer.writeheader(0, 1, division);
  writer.starttrack();
  // The ringtone keeps at most 10 characters of the name, so it has no blanks.
  const char name[] = "OdeToJoy";
  writer.writemetatext(3, static_cast<uint16_t>(std::strlen(name)), name);
  writer.writetempo(600000);  // a quarter note lasts 0.6 s: 100 beats per minute
  writer.writetimesignature(4, 4, 24, 8);
  for (const Note& note : melody) {
    writer.writenoteon(channel, note.pitch, 96);
    writer.adddeltatime(static_cast<uint32_t>(note.eighths * eighth));
    // Released exactly where the next note starts: no rest in between.
    writer.writenoteoff(channel, note.pitch, 0);
  }
  writer.endtrack();
  // The writer's destructor patches the track count and closes the file.
  return 0;
}
