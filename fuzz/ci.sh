#!/bin/sh
# Fuzzing as part of CI:
#  1. the seed and regression corpus of every target replayed by plain
#     programs built with g++ and the address and undefined-behaviour
#     sanitizers;
#  2. the libFuzzer targets built with clang++, each run for a bounded time
#     (FUZZ_SECONDS, default 60; all targets side by side; inputs up to
#     FUZZ_MAX_LEN bytes, default 131072), where a crash, a hang of 10 s or a
#     memory use above 2 GiB fails the run.
# Exits nonzero on any failure. Installs clang and libFuzzer from Debian's
# packages when the machine lacks them. A failing input is kept in the
# artifacts directory printed below: add it to fuzz/corpus/<target>/ as
# regression-<what> once the fault is fixed.
set -eu
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
# Inputs up to 128 KiB: room for events of 64 KiB and more, as the song seeds hold.
maxlen=${FUZZ_MAX_LEN:-131072}
targets="reader converter copier merger text optionwords"
# At most four build jobs: the machine is shared.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 4 ] || jobs=4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cantorix-fuzz.XXXXXX")
artifacts=${FUZZ_ARTIFACTS:-$scratch/artifacts}
mkdir -p "$artifacts"

install() {
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  $sudo apt-get install -y "$@"
}

libfuzzer_links() {
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$scratch/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$scratch/probe.cpp" -o "$scratch/probe" 2>/dev/null
}

[ -x .ci/setup ] && .ci/setup  # cmake and g++
command -v clang++ >/dev/null 2>&1 || install clang
if ! libfuzzer_links; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  install "libclang-rt-$major-dev"
  libfuzzer_links
fi

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS $1"; }
fail() {
  failed=$((failed + 1))
  echo "FAIL $1"
  tail -n 40 "$2"
}

# 1. The corpus under the sanitizers, with g++.
cmake -S fuzz -B build-fuzz-replay -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
  -DCANTORIX_SANITIZE=address,undefined >/dev/null
cmake --build build-fuzz-replay -j "$jobs"
for t in $targets; do
  log="$scratch/replay-$t.log"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz-replay/fuzz_$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    pass "replay $t ($(tail -n 1 "$log"))"
  else
    fail "replay $t" "$log"
  fi
done

# 2. Bounded fuzzing with libFuzzer, on a scratch copy of the corpus.
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCANTORIX_LIBFUZZER=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
for t in $targets; do
  mkdir -p "$scratch/corpus-$t"
  "build-fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$maxlen" \
    -print_final_stats=1 -artifact_prefix="$artifacts/$t-" "$scratch/corpus-$t" "fuzz/corpus/$t" \
    >"$scratch/fuzz-$t.log" 2>&1 &
  echo $! >"$scratch/fuzz-$t.pid"
done
for t in $targets; do
  log="$scratch/fuzz-$t.log"
  if wait "$(cat "$scratch/fuzz-$t.pid")"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    pass "fuzz $t ($runs runs in ${seconds}s, $(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+'))"
  else
    fail "fuzz $t (failing input in $artifacts)" "$log"
  fi
done

[ -n "${FUZZ_ARTIFACTS:-}" ] || [ "$failed" -gt 0 ] || rm -rf "$scratch"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
