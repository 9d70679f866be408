// A full decode through the library, for bench/compare: every event of
// every track reaches a handler; prints the number of events.
//   decodecount [-merged] [-memory] FILE
// -merged reads the tracks as one stream (MidiMerger); -memory reads the
// file into memory first and decodes the block.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/benchfiles.h"
#include "bench/eventcounter.h"
#include "midi/midimerger.h"
#include "midi/midireader.h"
#include "ringtone/convert.h"

namespace {

template <class Reader>
int report(bench::EventCounter<Reader>& reader, const char* path) {
  if (!reader.run()) {
    std::fputs(ringtone::errorline(path, reader.eventstart()).c_str(), stderr);
    return 1;
  }
  std::printf("%lld events\n", static_cast<long long>(reader.events));
  return 0;
}

template <class Reader>
int decode(const char* path, bool memory) {
  if (!memory) {
    bench::EventCounter<Reader> reader(path, nullptr, MidiFile::moderead);
    if (reader.getfile() == nullptr) {
      std::perror(path);
      return 1;
    }
    return report(reader, path);
  }
  std::vector<uint8_t> data = bench::readwhole(path);
  if (data.empty()) {
    std::fprintf(stderr, "%s: cannot read it, or it is empty\n", path);
    return 1;
  }
  bench::EventCounter<Reader> reader(data.data(), static_cast<int32_t>(data.size()), 0);
  return report(reader, path);
}

}  // namespace

int main(int argc, char** argv) {
  bool merged = false;
  bool memory = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "-merged") == 0)
      merged = true;
    else if (std::strcmp(argv[arg], "-memory") == 0)
      memory = true;
    else
      break;
  }
  if (arg + 1 != argc) {
    std::fputs("usage: decodecount [-merged] [-memory] file.mid\n", stderr);
    return 2;
  }
  return merged ? decode<MidiMerger>(argv[arg], memory) : decode<MidiReader>(argv[arg], memory);
}
