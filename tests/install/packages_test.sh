#!/usr/bin/env bash
# packages_test.sh: builds the three Debian packages, checks what each holds
# and that lintian finds no error, installs them with apt-get and runs the
# installed example, then removes them again. It never runs where zorpanel
# packages are installed already.
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() { echo "packages test: $*" >&2; exit 1; }

# The test installs the packages with apt-get and purges them at its end: on
# a machine where zorpanel packages are installed already it would replace
# them and then take them away, so it refuses to run there instead.
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' \
              zorpanel-modules zorhost zorpanel-dev 2>/dev/null | awk '$1 ~ /^.i/ {print $2, $3}' || true)
if [ -n "$installed" ]; then
  fail "zorpanel packages are installed on this machine:
$installed
The packages test installs its own and removes them afterwards, so it would
take these away; it has changed nothing. Remove them first, or run the test
on another machine."
fi

bash scripts/package.sh >/dev/null
dir=build/package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# What each package must hold.
declare -A expected=(
  [zorpanel-modules]="./usr/lib/$multiarch/libpanelmod.so.1 ./usr/lib/$multiarch/libutilmod.so.1
    ./usr/lib/$multiarch/libpanelmod.so.$version ./usr/share/doc/zorpanel-modules/copyright"
  [zorhost]="./usr/bin/zorhost ./usr/share/man/man1/zorhost.1.gz
    ./usr/share/doc/zorhost/examples/receiving/receiving.lua ./usr/share/doc/zorhost/manual/README.md
    ./usr/share/doc/zorhost/copyright"
  [zorpanel-dev]="./usr/include/zor/module.h ./usr/lib/$multiarch/pkgconfig/zorpanel.pc
    ./usr/lib/$multiarch/cmake/zorpanel/zorpanelConfig.cmake ./usr/lib/$multiarch/libpanelmod.so
    ./usr/share/man/man5/zorpanel.5.gz ./usr/share/doc/zorpanel-dev/copyright"
)
debs=()
for package in zorpanel-modules zorhost zorpanel-dev; do
  deb=$dir/${package}_${version}_$arch.deb
  [ -f "$deb" ] || fail "$deb was not built"
  debs+=("./$deb")
  contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
  for file in ${expected[$package]}; do
    grep -qxF "$file" <<<"$contents" || fail "$package lacks $file"
  done
done
dpkg-deb -f "$dir/zorhost_${version}_$arch.deb" Depends | grep -q "zorpanel-modules (= $version)" ||
  fail "zorhost does not depend on zorpanel-modules $version"
dpkg-deb -f "$dir/zorhost_${version}_$arch.deb" Depends | grep -q "liblua5.4" ||
  fail "zorhost's dependencies were not found by dpkg-shlibdeps"

lint=$(lintian --tag-display-limit 0 "${debs[@]}" 2>&1 | grep -v 'running with root privileges' || true)
echo "$lint"
if grep -q '^E:' <<<"$lint"; then fail "lintian reports errors"; fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
apt_get=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq)
work=$(mktemp -d)
cleanup() {
  "${apt_get[@]}" purge zorhost zorpanel-dev zorpanel-modules >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
"${apt_get[@]}" install --no-install-recommends "${debs[@]}" >/dev/null ||
  fail "apt-get could not install the packages"

examples=/usr/share/doc/zorhost/examples
cp -r "$examples/receiving" "$work/data"
(cd "$work" && env -u ZOR_MODULE_PATH /usr/bin/zorhost "$examples/receiving/receiving.lua" --headless \
   --data "$work/data" --events "$examples/receiving/receiving.events") >"$work/run.out" 2>&1 ||
  { cat "$work/run.out"; fail "the installed zorhost did not pass the receiving example"; }
man -l /usr/share/man/man1/zorhost.1.gz >/dev/null 2>&1 || fail "man cannot read zorhost(1)"
echo "packages test: passed"
