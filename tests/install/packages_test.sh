#!/usr/bin/env bash
# packages_test.sh: builds the three Debian packages and their -dbgsym
# packages, checks what each holds and that lintian finds nothing to say,
# installs them with apt-get, verifies and runs them, then removes them again. It never runs where zorpanel
# packages are installed already.
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() { echo "packages test: $*" >&2; exit 1; }

# The test installs the packages with apt-get and purges them at its end: on
# a machine where zorpanel packages are installed already it would replace
# them and then take them away, so it refuses to run there instead.
packages=(zorpanel-modules zorhost zorpanel-dev zorhost-dbgsym zorpanel-modules-dbgsym)
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' "${packages[@]}" 2>/dev/null | awk '$1 ~ /^.i/ {print $2, $3}' || true)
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

# What each package must hold: the modules in their own folder, both manual
# pages with zorhost.
modules=/usr/lib/$multiarch/zorpanel
declare -A expected=(
  [zorpanel-modules]=".$modules/libpanelmod.so.1 .$modules/libutilmod.so.1
    .$modules/libpanelmod.so.$version ./usr/share/doc/zorpanel-modules/copyright"
  [zorhost]="./usr/bin/zorhost ./usr/lib/$multiarch/zorhost/postgres.so ./usr/share/man/man1/zorhost.1.gz ./usr/share/man/man5/zorpanel.5.gz
    ./usr/share/doc/zorhost/examples/receiving/receiving.lua ./usr/share/doc/zorhost/manual/README.md
    ./usr/share/doc/zorhost/copyright"
  [zorpanel-dev]="./usr/include/zor/module.h ./usr/lib/$multiarch/pkgconfig/zorpanel.pc
    ./usr/lib/$multiarch/cmake/zorpanel/zorpanelConfig.cmake ./usr/share/doc/zorpanel-dev/copyright"
  [zorhost-dbgsym]="./usr/share/doc/zorhost-dbgsym"
  [zorpanel-modules-dbgsym]="./usr/share/doc/zorpanel-modules-dbgsym"
)
debs=()
for package in "${packages[@]}"; do
  deb=$dir/${package}_${version}_$arch.deb
  [[ $package == *-dbgsym ]] && deb=${deb%.deb}.ddeb
  [ -f "$deb" ] || fail "$deb was not built"
  debs+=("./$deb")
  contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
  for file in ${expected[$package]}; do
    grep -qxF "$file" <<<"$contents" || fail "$package lacks $file"
  done
  # No unversioned library link (the modules are loaded, never linked), and no build files.
  if grep -E '/lib[^/]*\.so$|/manual/.*CMakeLists\.txt$' <<<"$contents"; then fail "$package holds the files above"; fi
done
dpkg-deb -f "$dir/zorhost_${version}_$arch.deb" Depends | grep -q "zorpanel-modules (= $version)" ||
  fail "zorhost does not depend on zorpanel-modules $version"
dpkg-deb -f "$dir/zorhost_${version}_$arch.deb" Depends | grep -q "liblua5.4.*libpq5\|libpq5.*liblua5.4" ||
  fail "zorhost's dependencies were not found by dpkg-shlibdeps"

# lintian with its pedantic tags and its notes: every package, the -dbgsym
# ones too. An error, a warning or a pedantic tag fails (each override
# installed with a package says why), and so does a binary that lacks
# Debian's hardening (those tags are notes).
lint=$(lintian --pedantic --display-info --tag-display-limit 0 "${debs[@]}" 2>&1 |
         grep -v 'running with root privileges' || true)
echo "$lint"
if grep -E '^[EWP]:|hardening-no-' <<<"$lint"; then fail "lintian reports the tags above"; fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
apt_get=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq)
work=$(mktemp -d)
cleanup() {
  "${apt_get[@]}" purge "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
"${apt_get[@]}" install --no-install-recommends "${debs[@]}" >/dev/null ||
  fail "apt-get could not install the packages"
# Every file installed is the one its package's md5sums name.
verify=$(dpkg --verify "${packages[@]}" 2>&1) || true
[ -z "$verify" ] || { echo "$verify"; fail "dpkg --verify finds installed files that differ"; }
[ "$(pkg-config --variable=moduledir zorpanel)" = "$modules" ] || fail "pkg-config's moduledir is not $modules"

examples=/usr/share/doc/zorhost/examples
cp -r "$examples/receiving" "$work/data"
(cd "$work" && env -u ZOR_MODULE_PATH /usr/bin/zorhost "$examples/receiving/receiving.lua" --headless \
   --data "$work/data" --events "$examples/receiving/receiving.events") >"$work/run.out" 2>&1 ||
  { cat "$work/run.out"; fail "the installed zorhost did not pass the receiving example"; }
# The manual pages name the folders the manual and the modules are installed in.
for page in man1/zorhost.1.gz man5/zorpanel.5.gz; do
  text=$(MANWIDTH=200 man -l /usr/share/man/$page 2>/dev/null) || fail "man cannot read $page"
  grep -qF "/usr/share/doc/zorhost/manual/" <<<"$text" || fail "$page does not name the installed manual"
done
grep -qF "$modules" <<<"$(MANWIDTH=200 man -l /usr/share/man/man1/zorhost.1.gz 2>/dev/null)" ||
  fail "zorhost(1) does not name $modules"
echo "packages test: passed"
