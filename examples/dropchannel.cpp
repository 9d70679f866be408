// dropchannel: copies a MIDI file without the events of one channel, for
// example to take the drums (channel 10) out of a song.
//
//   ./build/dropchannel 10 in.mid out.mid
//
// It shows the writing side: a MidiCopier reads the input and hands every
// event to a MidiWriter, through a table that can move or drop channels.
// The copier does not own the writer; destroying the writer completes the
// output file (track count, last track length).
#include <cstdio>
#include <cstdlib>

#include "midi/midicopier.h"
#include "midi/midiwriter.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dropchannel channel(1-16) in.mid out.mid\n");
    return 1;
  }
  // The table's methods assert a channel of 0-15: check what the user typed first.
  const long channel = std::strtol(argv[1], nullptr, 10);
  if (channel < 1 || channel > 16) {
    std::fprintf(stderr, "dropchannel: channel must be 1-16\n");
    return 1;
  }

  MidiCopier copier(argv[2]);
  if (copier.getfile() == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  int result = 0;
  {
    MidiWriter writer(argv[3]);
    if (writer.getfile() == nullptr) {
      std::perror(argv[3]);
      return 1;
    }
    copier.setwriter(&writer);
    copier.dropchannel(static_cast<int16_t>(channel - 1));
    // On a damaged input the copy holds everything read before the damage,
    // and is still a complete file.
    if (!copier.run()) result = 1;
    copier.resetwriter();
  }  // the writer completes and closes the output here
  return result;
}
