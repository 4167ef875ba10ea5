#!/usr/bin/env bash
# Sets up what the tests need, builds and tests the presets (the optimised
# build, the release build, the sanitizer build and the optimised build with
# clang instead of GCC; each makes warnings errors), builds, checks and
# installs the Debian packages, then fuzzes each module for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
jobs=$(nproc)
for preset in default release asan clang; do
  echo "== preset $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# The Debian packages: built, linted, installed with apt-get, run, removed.
echo "== packages"
bash tests/install/packages_test.sh

# Fuzzing: both modules at once on every core with the modules' dictionary
# (scripts/fuzz.sh). A crash, a broken property or a sanitizer report fails
# the script. Without clang the timed run is skipped; the replay of the seed
# corpus has run in the presets above.
fuzz_seconds=${ZOR_FUZZ_SECONDS:-60}
status=0
bash scripts/fuzz.sh "$fuzz_seconds" || status=$?
if [ "$status" -eq 3 ]; then
  echo "== fuzz: skipped, clang with libFuzzer is not installed (the corpus replay still ran)"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
