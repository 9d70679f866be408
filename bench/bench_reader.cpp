// Full decoding: every event of every track through a subclass that touches
// it, from a file through the 1024-byte window and from a block in memory,
// over generated files of 1 KB to 100 MB.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/benchfiles.h"
#include "bench/benchsupport.h"
#include "bench/eventcounter.h"
#include "midi/midireader.h"

namespace {

using Counter = bench::EventCounter<MidiReader>;

// One body serves both kinds of row: `memory` selects whether the reader gets a block or a path. A
// failed run, a reported problem or a wrong event count marks the row as an error, so a fast but
// incomplete decode does not pass as a result.
void decode(benchmark::State& state, bench::Shape shape, bool memory) {
  const std::string path = bench::cachedfile(shape);
  int64_t expected = 0;
  bench::makefile(shape, &expected);
  std::vector<uint8_t> data;
  // Loaded before the loop, so the memory rows time decoding without the file access. In the file
  // rows the vector stays empty.
  if (memory) data = bench::readwhole(path);
  const int64_t size = bench::filesize(path);
  int64_t events = 0;
  for (auto _ : state) {
    if (memory) {
      // The length is passed as 32 bits; the largest size asked for below, 100 << 20 = 104857600
      // bytes, is far within that range.
      Counter reader(data.data(), static_cast<int32_t>(data.size()), 0);
      if (!reader.run() || reader.problems != 0) state.SkipWithError("decoding failed");
      events = reader.events;
      // Using the checksum here keeps the compiler from dropping the work that computes it.
      benchmark::DoNotOptimize(reader.checksum);
    } else {
      Counter reader(path.c_str(), nullptr, MidiFile::moderead);
      if (!reader.run() || reader.problems != 0) state.SkipWithError("decoding failed");
      events = reader.events;
      benchmark::DoNotOptimize(reader.checksum);
    }
  }
  // `events` holds the count of the last pass, as each pass overwrites it.
  if (events != expected) state.SkipWithError("wrong number of events");
  bench::setcounters(state, size, events);
}

}  // namespace

int main(int argc, char** argv) {
  struct Row {
    bench::Kind kind;
    int tracks;
    std::vector<int64_t> sizes;
  };
  const std::vector<int64_t> all = {1 << 10, 64 << 10, 1 << 20, 16 << 20, 100 << 20};
  const std::vector<int64_t> upto16 = {1 << 20, 16 << 20};
  // The sizes add up to 5 + 5 + 2 + 2 + 2 + 2 = 18, and each is registered from file and from
  // memory: 36 benchmarks.
  const std::vector<Row> rows = {
      {bench::Kind::runningnotes, 1, all},     {bench::Kind::notes, 1, all},
      {bench::Kind::runningnotes, 16, upto16}, {bench::Kind::runningnotes, 256, upto16},
      {bench::Kind::mixed, 1, upto16},         {bench::Kind::mixed, 16, upto16},
  };
  for (const Row& row : rows) {
    for (int64_t size : row.sizes) {
      for (bool memory : {false, true}) {
        bench::Shape shape;
        shape.kind = row.kind;
        shape.tracks = row.tracks;
        shape.bytes = size;
        const std::string name = std::string("decode/") + bench::describe(shape) + (memory ? "/memory" : "/file");
        benchmark::RegisterBenchmark(name.c_str(), decode, shape, memory)->Unit(benchmark::kMillisecond);
      }
    }
  }
  // Large system exclusive messages: ones that fit the window are passed in
  // memory, larger ones stay in the file and are skipped.
  for (int sysexsize : {256, 4096, 65536}) {
    for (bool memory : {false, true}) {
      bench::Shape shape;
      shape.kind = bench::Kind::sysex;
      shape.bytes = 16 << 20;
      // Of the three sizes only 256 is below the 1024-byte window. The track count is left at the
      // default of Shape.
      shape.sysexsize = sysexsize;
      const std::string name = std::string("decode/") + bench::describe(shape) + (memory ? "/memory" : "/file");
      benchmark::RegisterBenchmark(name.c_str(), decode, shape, memory)->Unit(benchmark::kMillisecond);
    }
  }
  // Initialize takes the library's own flags out of argv; whatever is left over ends the program
  // with 1 before a benchmark runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
