// listtracks: prints, for every track of a MIDI file, its name, the channels
// its notes use and the instruments it selects.
//
//   ./build/listtracks examples/odetojoy.mid
//
// It shows the usual way to use the library: derive from MidiReader,
// override the handlers you need, call run(). The reader calls them in file
// order; everything not overridden is ignored.
#include <cstdio>
#include <cstring>

#include "midi/midinames.h"
#include "midi/midireader.h"

class TrackLister : public MidiReader {
 public:
  explicit TrackLister(const char* name) : MidiReader(name) {}

  void trackstart(int16_t track, int32_t length, int16_t /*channel*/) override {
    std::printf("track %d (%ld bytes)", track, static_cast<long>(length));
    std::memset(notes_, 0, sizeof notes_);
  }

  // Text arguments are not terminated: print exactly `length` bytes.
  void metatext(int16_t type, uint16_t length, const char* /*kind*/, const char* text) override {
    if (type == 3 && text != nullptr) std::printf(" \"%.*s\"", static_cast<int>(length), text);
  }

  // Channel numbers are 0-15 here; people call them 1-16.
  void programchange(int16_t channel, int16_t program) override {
    std::printf(" [channel %d: %s]", channel + 1, programname(program, channel));
  }

  void noteon(int16_t channel, int16_t /*note*/, int16_t /*velocity*/) override { ++notes_[channel & 15]; }

  void trackend(int16_t /*track*/) override {
    for (int channel = 0; channel < 16; ++channel)
      if (notes_[channel] != 0) std::printf(" channel %d: %ld notes", channel + 1, notes_[channel]);
    std::printf("\n");
  }

 private:
  long notes_[16] = {};
};

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: listtracks file.mid\n");
    return 1;
  }
  TrackLister lister(argv[1]);
  if (lister.getfile() == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  // run() reports what is wrong with the file through error() and returns 0.
  return lister.run() ? 0 : 1;
}
