#ifndef BENCH_BENCHSUPPORT_H
#define BENCH_BENCHSUPPORT_H

// Helpers shared by the Google Benchmark programs.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "bench/benchfiles.h"

namespace bench {

inline int64_t filesize(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

// "1K", "64K", "16M": sizes as the benchmark names show them.
inline std::string sizename(int64_t bytes) {
  if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + "M";
  if (bytes % (1 << 10) == 0) return std::to_string(bytes >> 10) + "K";
  return std::to_string(bytes);
}

inline std::string describe(const Shape& shape) {
  std::string name = std::string(kindname(shape.kind));
  if (shape.kind == Kind::sysex) name += std::to_string(shape.sysexsize);
  return name + "/t" + std::to_string(shape.tracks) + "/" + sizename(shape.bytes);
}

// Bytes and events per iteration; Google Benchmark reports them per second
// (bytes_per_second, and "events" as a rate).
inline void setcounters(benchmark::State& state, int64_t bytes, int64_t events) {
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["events"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace bench

#endif
