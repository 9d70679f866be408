// A full decode through the library, for bench/compare: every event of
// every track reaches a handler; prints the number of events.
//   decodecount FILE
#include <cstdio>

#include "bench/eventcounter.h"
#include "midi/midireader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: decodecount file.mid\n", stderr);
    return 2;
  }
  bench::EventCounter<MidiReader> reader(argv[1], nullptr, MidiFile::moderead);
  if (reader.getfile() == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  if (!reader.run()) {
    std::fprintf(stderr, "%s: midi error at 0x%04lx\n", argv[1], static_cast<unsigned long>(reader.eventstart()));
    return 1;
  }
  std::printf("%lld events\n", static_cast<long long>(reader.events));
  return 0;
}
