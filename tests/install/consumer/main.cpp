// Counts the Note On events of a MIDI file: the smallest useful reader.
#include <cstdio>

#include "midi/midinames.h"
#include "midi/midireader.h"

class NoteCounter : public MidiReader {
 public:
  explicit NoteCounter(const char* name) : MidiReader(name) {}
  void noteon(int16_t, int16_t, int16_t) override { ++notes; }
  long notes = 0;
};

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  NoteCounter counter(argv[1]);
  if (counter.getfile() == nullptr || !counter.run()) return 1;
  std::printf("%ld notes, first instrument %s\n", counter.notes, programname(0, 0));
  return 0;
}
