#!/usr/bin/env bash
# install_test.sh BUILD: installs BUILD under a temporary DESTDIR and uses the
# installed files alone.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
fail() { echo "install test: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
usr=$root$prefix
lib=$usr/$libdir
modules=$lib/zorpanel
doc=$usr/share/doc/zorhost

# The modules, in a folder of their own, carry their SONAME and have no
# unversioned link (nothing links them); neither they nor zorhost have a run
# path into the build folder (or any run path).
for module in panelmod utilmod; do
  file=$modules/lib$module.so.1
  [ -L "$file" ] || fail "$file is missing"
  objdump -p "$file" | grep -q "SONAME *lib$module.so.1$" || fail "$file has no SONAME lib$module.so.1"
done
if ls "$lib"/lib*mod.so* "$modules"/*.so 2>/dev/null; then fail "a module is in the library folder or has an unversioned link"; fi
for file in "$modules"/lib*.so.1 "$usr/bin/zorhost"; do
  if objdump -p "$file" | grep -E 'RUNPATH|RPATH'; then fail "$file has a run path"; fi
done
if ldd "$usr/bin/zorhost" | grep -F "$build"; then fail "zorhost links something in the build tree"; fi

# The manual holds the chapters, not the build file that renders its pages.
if find "$doc/manual" -name CMakeLists.txt | grep .; then fail "a build file is installed with the manual"; fi

# The installed zorhost, with the build tree out of reach, runs the installed
# receiving example on a copy of its data folder.
cp -r "$doc/examples/receiving" "$work/data"
env -u ZOR_MODULE_PATH "$usr/bin/zorhost" "$doc/examples/receiving/receiving.lua" --headless \
  --data "$work/data" --events "$doc/examples/receiving/receiving.events" >"$work/run.out" 2>&1 ||
  { cat "$work/run.out"; fail "the installed receiving example did not pass"; }
# zor.postgres loads the installed PostgreSQL plugin: the store it makes
# says that no server is there, not that the plugin is missing.
printf '%s\n' 'local db = zor.postgres("host=/nonexistent-zor connect_timeout=1")' \
  'print(pcall(db.query, db, "select 1"))' >"$work/postgres.lua"
env -u ZOR_MODULE_PATH "$usr/bin/zorhost" "$work/postgres.lua" --headless >"$work/postgres.out" 2>&1 ||
  { cat "$work/postgres.out"; fail "the installed zorhost could not run zor.postgres"; }
grep -q "^false	cannot connect: .*/nonexistent-zor/" "$work/postgres.out" ||
  { cat "$work/postgres.out"; fail "the installed zorhost's zor.postgres did not reach libpq"; }
if ldd "$usr/bin/zorhost" | grep libpq; then fail "zorhost links libpq itself"; fi

# A module it cannot find names the places it tried: all of them installed ones.
printf 'zor.load("panelmod")\n' >"$work/load.lua"
mkdir "$work/empty"
cp "$usr/bin/zorhost" "$work/copy-of-zorhost"
if ZOR_MODULE_PATH=$work/empty "$work/copy-of-zorhost" "$work/load.lua" --headless >"$work/load.out" 2>&1; then
  fail "a zorhost copied away from its modules still loaded one"
fi
grep -q "tried $work/empty/libpanelmod.so.1, $work/empty/libpanelmod.so" "$work/load.out" ||
  { cat "$work/load.out"; fail "the failed load does not name the places tried"; }
if grep -F "$build" "$work/load.out"; then fail "a zorhost outside the build tree looked into it"; fi

# The example host against the installed files: once with pkg-config ...
expect_box() {  # the pop-up box the example's POPUPWN request draws
  grep -q '^result 0$' "$1" && grep -q '^  +----------------------+' "$1" ||
    { cat "$1"; fail "$2 did not draw the pop-up box"; }
}
# The pkg-config file names the installed folders, and DESTDIR is the
# sysroot they are under here.
export PKG_CONFIG_PATH=$lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root
for variable in includedir moduledir panelmod; do
  named=$(pkg-config --variable=$variable zorpanel)
  [ "$named" = "$(realpath -ms "$named")" ] || fail "pkg-config's $variable is not a plain path: $named"
done
[ "$(pkg-config --variable=moduledir zorpanel)" = "$modules" ] || fail "pkg-config's moduledir is not $modules"
cp -r "$doc/examples/host" "$work/make"
# A sanitizer build's modules need the sanitizer runtime in the host too: the
# example host is built with the same C flags as the build under test.
cflags=$(sed -n 's/^CMAKE_C_FLAGS:STRING=//p' "$build/CMakeCache.txt")
make -s -C "$work/make" CFLAGS="-O2 -Wall -Wextra $cflags" LDFLAGS="$cflags" >/dev/null
for module in panelmod utilmod; do
  "$work/make/example_host" "$(pkg-config --variable=$module zorpanel)" "POPUPWN C     03      N" \
    >"$work/make-$module.out"
  expect_box "$work/make-$module.out" "the pkg-config example host with $module"
done
# ... and once with find_package.
cmake -S "$doc/examples/host" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$usr" \
  "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_EXE_LINKER_FLAGS=$cflags" >/dev/null
cmake --build "$work/cmake" >/dev/null
for module in panelmod utilmod; do
  # The CMake package's file is the one hosts load: the SONAME, not the file behind it.
  [ "$(cat "$work/cmake/${module}_path")" = "$modules/lib$module.so.1" ] ||
    fail "zorpanel::$module's file is $(cat "$work/cmake/${module}_path"), not $modules/lib$module.so.1"
  "$work/cmake/example_host" "$(cat "$work/cmake/${module}_path")" "POPUPWN C     03      N" \
    >"$work/cmake-$module.out"
  expect_box "$work/cmake-$module.out" "the find_package example host with $module"
done
echo "install test: passed"
