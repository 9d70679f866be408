// The copier: every event of a generated file re-written through the writer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/benchfiles.h"
#include "bench/benchsupport.h"
#include "bench/eventcounter.h"
#include "midi/midicopier.h"
#include "midi/midiwriter.h"

namespace {

// Errors and warnings go into one counter, so a run that returns true but reported something can
// still be rejected.
class QuietCopier : public MidiCopier {
 public:
  using MidiCopier::MidiCopier;
  int64_t problems = 0;
  void error(const char*) override { ++problems; }
  void warning(const char*) override { ++problems; }
};

void copy(benchmark::State& state, bench::Shape shape) {
  const std::string path = bench::cachedfile(shape);
  const std::string target = bench::benchdir() + "/copied.mid";
  int64_t events = 0;
  // The event count stored here is what the finished copy is checked against after the loop.
  bench::makefile(shape, &events);
  for (auto _ : state) {
    // Both objects are built anew in each pass, so opening and closing the files is part of the
    // measured time. The writer is declared before the copier that points to it and is therefore
    // destroyed after it.
    MidiWriter writer(target.c_str());
    QuietCopier copier(path.c_str(), nullptr, MidiFile::moderead);
    copier.setwriter(&writer);
    if (!copier.run() || copier.problems != 0) state.SkipWithError("copying failed");
  }
  // The copy holds the same events (its size may differ: the writer leaves
  // out repeated status bytes of notes only).
  bench::EventCounter<MidiReader> check(target.c_str(), nullptr, MidiFile::moderead);
  // This reads back what the last pass left on disk, outside the timed loop. It compares the
  // number of events, not their contents.
  if (!check.run() || check.events != events) state.SkipWithError("the copy holds other events");
  // The size passed is that of the source file, not of the copy.
  bench::setcounters(state, bench::filesize(path), events);
  std::remove(target.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Three kinds, two track counts and two sizes register 12 benchmarks.
  for (bench::Kind kind : {bench::Kind::runningnotes, bench::Kind::notes, bench::Kind::mixed}) {
    for (int tracks : {1, 16}) {
      for (int64_t size : {int64_t{1} << 20, int64_t{16} << 20}) {
        bench::Shape shape;
        shape.kind = kind;
        shape.tracks = tracks;
        shape.bytes = size;
        const std::string name = "copy/" + bench::describe(shape);
        benchmark::RegisterBenchmark(name.c_str(), copy, shape)->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
