#!/usr/bin/env bash
# Builds and tests both presets: the optimised build and the sanitizer build;
# then fuzzes each module for a bounded time where clang has libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
jobs=$(nproc)
for preset in default asan; do
  echo "== preset $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# The Debian packages: built, linted, installed with apt-get, run, removed.
echo "== packages"
bash tests/install/packages_test.sh

# Fuzzing: clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# in a build directory of its own. A crash, a broken property or a sanitizer
# report fails the script. Without clang the timed run is skipped; the replay
# of the seed corpus has run in both presets above.
fuzz_seconds=${ZOR_FUZZ_SECONDS:-60}
fuzz_dir=build/fuzz
mkdir -p "$fuzz_dir"
probe_source="$fuzz_dir/probe.cpp"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe_source"
if ! command -v clang++ >/dev/null 2>&1 ||
   ! clang++ -fsanitize=fuzzer,address,undefined "$probe_source" -o "$fuzz_dir/probe" 2>/dev/null; then
  echo "== fuzz: skipped, clang with libFuzzer is not installed (the corpus replay still ran)"
  exit 0
fi

echo "== fuzz: ${fuzz_seconds} seconds a module"
sanitizers="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOR_BENCHMARKS=OFF -DZOR_LIBFUZZER=ON \
  "-DCMAKE_C_FLAGS=$sanitizers" "-DCMAKE_CXX_FLAGS=$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined \
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined >/dev/null
cmake --build "$fuzz_dir" --target fuzz_utilmod fuzz_panelmod -j "$jobs"

seeds=(fuzz/corpus/*/)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for module in utilmod panelmod; do
  found="$fuzz_dir/found-$module"
  artifacts="$fuzz_dir/artifacts-$module"
  log="$fuzz_dir/fuzz-$module.log"
  mkdir -p "$found" "$artifacts"
  # New inputs go to the first folder only; the seed folders are read.
  if "$fuzz_dir/fuzz/fuzz_$module" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=4096 -artifact_prefix="$artifacts/" "$found" "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz_$module: $(grep -E '^Done [0-9]+ runs' "$log" || echo done), no report"
  else
    tail -n 60 "$log"
    echo "fuzz_$module: failed; the input is in $artifacts, the whole output in $log"
    exit 1
  fi
done
