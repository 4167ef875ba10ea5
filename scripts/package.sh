#!/usr/bin/env bash
# Builds the Debian packages zorpanel-modules, zorhost and zorpanel-dev (with
# their -dbgsym packages) into build/package/*.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/package
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DZOR_TESTS=OFF -DZOR_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/*.deb "$dir"/*.ddeb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/*.deb
