// Writes a generated Standard MIDI File, the same bytes the benchmarks use:
//   makemidi KIND TRACKS BYTES FILE [SYSEXSIZE]
// KIND is notes, runningnotes, mixed, sysex or staggered. Prints the number
// of events.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/benchfiles.h"

int main(int argc, char** argv) {
  bench::Shape shape;
  if (argc < 5 || !bench::parsekind(argv[1], shape.kind)) {
    std::fputs("usage: makemidi notes|runningnotes|mixed|sysex|staggered TRACKS BYTES FILE [SYSEXSIZE]\n", stderr);
    return 2;
  }
  shape.tracks = std::atoi(argv[2]);
  shape.bytes = std::atoll(argv[3]);
  if (argc > 5) shape.sysexsize = std::atoi(argv[5]);
  if (shape.tracks < 1 || shape.tracks > 32767 || shape.bytes < 64 || shape.sysexsize < 2) {
    std::fputs("makemidi: tracks 1-32767, at least 64 bytes, sysex size at least 2\n", stderr);
    return 2;
  }
  int64_t events = 0;
  const std::vector<uint8_t> data = bench::makefile(shape, &events);
  FILE* file = std::fopen(argv[4], "wb");
  if (file == nullptr || std::fwrite(data.data(), 1, data.size(), file) != data.size() || std::fclose(file) != 0) {
    std::perror(argv[4]);
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>(events));
  return 0;
}
