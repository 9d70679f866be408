// countnotes: prints how many notes a MIDI file plays.
//
//   ./build/countnotes examples/odetojoy.mid
#include <cstdio>

#include "midi/midireader.h"

class NoteCounter : public MidiReader {
 public:
  explicit NoteCounter(const char* name) : MidiReader(name) {}
  // A Note On with velocity 0 arrives at noteoff(), so every call is a note.
  void noteon(int16_t /*channel*/, int16_t /*note*/, int16_t /*velocity*/) override { ++notes; }
  long notes = 0;
};

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: countnotes file.mid\n");
    return 1;
  }
  NoteCounter counter(argv[1]);
  if (counter.getfile() == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  // run() reports what is wrong with the file through error() and returns 0.
  if (!counter.run()) return 1;
  std::printf("%ld notes\n", counter.notes);
  return 0;
}
