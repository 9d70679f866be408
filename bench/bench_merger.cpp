// The merged reader at 1, 16, 256 and 1024 tracks over the same amount of
// data, and at 16 and 32767 tracks (the most a header can declare, about 17
// events each) that seldom share a tick: how its cost grows with the track
// count. Every event is
// touched, from a file through the 1024-byte windows and from a block in
// memory.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/benchfiles.h"
#include "bench/benchsupport.h"
#include "bench/eventcounter.h"
#include "midi/midimerger.h"

namespace {

using Counter = bench::EventCounter<MidiMerger>;

void merge(benchmark::State& state, bench::Shape shape, bool memory) {
  const std::string path = bench::cachedfile(shape);
  int64_t expected = 0;
  bench::makefile(shape, &expected);
  std::vector<uint8_t> data;
  if (memory) data = bench::readwhole(path);
  int64_t events = 0;
  for (auto _ : state) {
    if (memory) {
      Counter merger(data.data(), static_cast<int32_t>(data.size()), 0);
      if (!merger.run() || merger.problems != 0) state.SkipWithError("merging failed");
      events = merger.events;
      benchmark::DoNotOptimize(merger.checksum);
    } else {
      Counter merger(path.c_str(), nullptr, MidiFile::moderead);
      if (!merger.run() || merger.problems != 0) state.SkipWithError("merging failed");
      events = merger.events;
      benchmark::DoNotOptimize(merger.checksum);
    }
  }
  if (events != expected) state.SkipWithError("wrong number of events");
  bench::setcounters(state, bench::filesize(path), events);
}

void add(int tracks, int64_t size, bench::Kind kind = bench::Kind::runningnotes) {
  for (bool memory : {false, true}) {
    bench::Shape shape;
    shape.kind = kind;
    shape.tracks = tracks;
    shape.bytes = size;
    const std::string name = "merge/" + bench::describe(shape) + (memory ? "/memory" : "/file");
    benchmark::RegisterBenchmark(name.c_str(), merge, shape, memory)->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int64_t size : {int64_t{1} << 20, int64_t{16} << 20})
    for (int tracks : {1, 16, 256, 1024}) add(tracks, size);
  for (int tracks : {16, 32767}) add(tracks, 2500000, bench::Kind::staggered);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
