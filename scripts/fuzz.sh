#!/usr/bin/env bash
# Fuzzes both modules at once for SECONDS (default 600) on every core, the
# cores shared between the two targets, with the modules' dictionary; then
# prints each target's executions, executions per second and the coverage
# the run added to its corpus. New inputs are kept in build/fuzz/found-MODULE
# and are the starting point of the next run.
#   scripts/fuzz.sh [SECONDS]
# Exit status: 0 no report; 1 a crash, a broken property or a sanitizer
# report (the input is in build/fuzz/artifacts-MODULE); 3 clang with
# libFuzzer is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]   (a whole number of seconds above 0)" >&2
  exit 2
fi
cores=$(nproc)

# clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build directory of its own.
fuzz_dir=build/fuzz
mkdir -p "$fuzz_dir"
probe_source="$fuzz_dir/probe.cpp"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe_source"
if ! command -v clang++ >/dev/null 2>&1 ||
   ! clang++ -fsanitize=fuzzer,address,undefined "$probe_source" -o "$fuzz_dir/probe" 2>/dev/null; then
  echo "fuzz: clang with libFuzzer is not installed (apt-get install clang)" >&2
  exit 3
fi
sanitizers="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOR_BENCHMARKS=OFF -DZOR_LIBFUZZER=ON -DZOR_WERROR=ON \
  "-DCMAKE_C_FLAGS=$sanitizers" "-DCMAKE_CXX_FLAGS=$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined \
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined >/dev/null
cmake --build "$fuzz_dir" --target fuzz_utilmod fuzz_panelmod -j "$cores" >/dev/null

seeds=(fuzz/corpus/*/)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# PANELMOD's runs are the longer ones: it gets the odd core.
declare -A workers=([utilmod]=$((cores / 2 > 0 ? cores / 2 : 1)) [panelmod]=$((cores - cores / 2)))

# The coverage of a corpus: edges and features after running every input
# once. An input that breaks a property here is reported by the run itself.
coverage() {
  { "$fuzz_dir/fuzz/fuzz_$1" -runs=0 -max_len=4096 -artifact_prefix="$fuzz_dir/artifacts-$1/" \
      "$fuzz_dir/found-$1" "${seeds[@]}" 2>&1 || true; } |
    sed -nE 's/^#[0-9]+[[:space:]]+INITED cov: ([0-9]+) ft: ([0-9]+).*/\1 \2/p' | tail -n 1
}

declare -A before pid
for module in utilmod panelmod; do
  mkdir -p "$fuzz_dir/found-$module" "$fuzz_dir/artifacts-$module"
  before[$module]=$(coverage "$module")
done
echo "== fuzz: $seconds seconds on $cores cores (utilmod ${workers[utilmod]}, panelmod ${workers[panelmod]})"
started=$(date +%s)
for module in utilmod panelmod; do
  # New inputs go to the first folder only; the seed folders are read.
  "$fuzz_dir/fuzz/fuzz_$module" -fork="${workers[$module]}" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len=4096 -dict=fuzz/modules.dict \
    -artifact_prefix="$fuzz_dir/artifacts-$module/" "$fuzz_dir/found-$module" "${seeds[@]}" \
    >"$fuzz_dir/fuzz-$module.log" 2>&1 &
  pid[$module]=$!
done
failed=0
for module in utilmod panelmod; do
  if ! wait "${pid[$module]}"; then failed=1; fi
done
elapsed=$(($(date +%s) - started))

printf '%-14s %14s %10s %14s %14s\n' target executions exec/s "exec/s a core" "new coverage"
for module in utilmod panelmod; do
  log="$fuzz_dir/fuzz-$module.log"
  runs=$(sed -nE 's/^#([0-9]+): cov: .*/\1/p' "$log" | tail -n 1)
  runs=${runs:-0}
  read -r cov_before ft_before <<<"${before[$module]:-0 0}"
  read -r cov_after ft_after <<<"$(coverage "$module")"
  printf '%-14s %14d %10d %14d %14s\n' "fuzz_$module" "$runs" $((runs / (elapsed > 0 ? elapsed : 1))) \
    $((runs / (elapsed > 0 ? elapsed : 1) / ${workers[$module]})) \
    "+$((cov_after - cov_before)) edges, +$((ft_after - ft_before)) features"
  if grep -qE '^==[0-9]+==ERROR|fuzz property broken|runtime error|deadly signal|INFO: log of failed' "$log"; then
    failed=1
    grep -E -A 30 '^==[0-9]+==ERROR|fuzz property broken|runtime error' "$log" | head -n 60
    echo "fuzz_$module: a report; the input is in $fuzz_dir/artifacts-$module, the whole output in $log"
  fi
done
exit "$failed"
