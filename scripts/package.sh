#!/usr/bin/env bash
# Builds the Debian packages zorpanel-modules, zorhost and zorpanel-dev (with
# their -dbgsym packages) into build/package/*.deb, with the build flags
# Debian builds its own packages with (dpkg-buildflags: fortified functions,
# stack protector, read-only relocations bound at start).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/package
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# CMake takes no CPPFLAGS: the preprocessor's flags go with each compiler's.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_C_FLAGS=$CPPFLAGS $CFLAGS" "-DCMAKE_CXX_FLAGS=$CPPFLAGS $CXXFLAGS" \
  "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS" "-DCMAKE_SHARED_LINKER_FLAGS=$LDFLAGS" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$LDFLAGS" -DZOR_TESTS=OFF -DZOR_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/*.deb "$dir"/*.ddeb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/*.deb "$dir"/*.ddeb
