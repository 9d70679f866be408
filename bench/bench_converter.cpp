// The converter: the ringtone of one channel out of files of one to 256
// tracks. The converter decodes only its melody track; the others are walked
// past after a look at their first window. Track 1 of the 16-track 16 MB file
// holds the same 1 MB of events as the 1-track 1 MB file, so the two rows
// show what the skipped tracks cost; channel 16 puts the melody in track 16.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/benchfiles.h"
#include "bench/benchsupport.h"
#include "bench/eventcounter.h"
#include "ringtone/converter.h"
#include "ringtone/rtttlwriter.h"
#include "ringtone/textout.h"

namespace {

class QuietConverter : public RtttlConverter {
 public:
  using RtttlConverter::RtttlConverter;
  int64_t problems = 0;
  void error(const char*) override { ++problems; }
  void warning(const char*) override { ++problems; }
};

// channel is the index 0-15 (the command line's -channel minus one).
void convert(benchmark::State& state, bench::Shape shape, int16_t channel) {
  const std::string path = bench::cachedfile(shape);
  FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    ringtone::StreamOut text(sink);
    ringtone::RtttlWriter writer(text);
    QuietConverter converter(path.c_str());
    converter.channel_ = channel;
    converter.setsink(writer);
    if (!converter.run() || converter.problems != 0) state.SkipWithError("conversion failed");
  }
  std::fclose(sink);
  // Bytes per second of the whole file, and of the melody track alone.
  state.SetBytesProcessed(state.iterations() * bench::filesize(path));
}

}  // namespace

int main(int argc, char** argv) {
  for (int tracks : {1, 16, 256}) {
    for (int64_t size : {int64_t{1} << 20, int64_t{16} << 20}) {
      bench::Shape shape;
      shape.tracks = tracks;
      shape.bytes = size;
      for (int16_t channel : {int16_t{0}, int16_t{15}}) {
        if (channel != 0 && tracks < 16) continue;
        const std::string name = "convert/" + bench::describe(shape) + "/channel" + std::to_string(channel + 1);
        benchmark::RegisterBenchmark(name.c_str(), convert, shape, channel)->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
