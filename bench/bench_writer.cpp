// The writer: dense notes, with and without running status, and a mix of
// event kinds, written through the 1024-byte window to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/benchfiles.h"
#include "bench/benchsupport.h"
#include "midi/midiwriter.h"

namespace {

// Writes about `bytes` bytes of events into `path`; returns the number of
// events written.
int64_t writenotes(const std::string& path, int64_t bytes, bool mixed) {
  MidiWriter writer(path.c_str());
  writer.writeheader(1, 1, bench::division);
  writer.starttrack();
  writer.writemetatext(3, 14, "cantorix bench");
  writer.writetempo(500000);
  int64_t events = 2;
  uint32_t state = 12345;
  // Each pass writes a Note On and its release (3 or 4 bytes each).
  while (writer.writepos() < bytes) {
    state = state * 1103515245u + 12345u;
    const int16_t note = static_cast<int16_t>(60 + (state >> 16) % 25);
    writer.adddeltatime((state >> 8) % 3 == 0 ? 12 : 0);
    writer.writenoteon(0, note, 100);
    writer.adddeltatime(24);
    writer.writenoteoff(0, note, 0);
    events += 2;
    if (mixed && events % 16 == 0) {
      writer.writecontrolchange(0, 7, static_cast<int16_t>(state % 128));
      writer.writepitchbend(0, static_cast<int16_t>(state % 16384));
      writer.writemetatext(1, 2, "la");
      events += 3;
    }
  }
  writer.endtrack();
  return events + 1;
}

void write(benchmark::State& state, int64_t bytes, bool running, bool mixed) {
  const std::string path = bench::benchdir() + "/written.mid";
  const int16_t saved = userunningstatus;
  userunningstatus = running ? 1 : 0;
  int64_t events = 0;
  for (auto _ : state) events = writenotes(path, bytes, mixed);
  userunningstatus = saved;
  bench::setcounters(state, bench::filesize(path), events);
  std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (int64_t size : {int64_t{1} << 10, int64_t{64} << 10, int64_t{1} << 20, int64_t{16} << 20, int64_t{100} << 20}) {
    for (bool running : {true, false}) {
      const std::string name =
          std::string("write/") + (running ? "runningnotes" : "notes") + "/t1/" + bench::sizename(size);
      benchmark::RegisterBenchmark(name.c_str(), write, size, running, false)->Unit(benchmark::kMillisecond);
    }
  }
  for (int64_t size : {int64_t{1} << 20, int64_t{16} << 20}) {
    const std::string name = "write/mixed/t1/" + bench::sizename(size);
    benchmark::RegisterBenchmark(name.c_str(), write, size, true, true)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
