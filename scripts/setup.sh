#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for zorpanel. Checks first and
# installs only what is missing.
#   setup.sh          what building and running the demo needs (quick)
#   setup.sh --tests  that, and everything only the tests need
set -euo pipefail

# Building zorhost and the modules, and running the demo.
packages=(
  g++ make cmake ninja-build pkg-config binutils git  # compiler (with ASan/UBSan), build tools
  liblua5.4-dev libncurses-dev libcli11-dev           # zorhost: host scripts, terminal, options
  libsqlite3-dev libpq-dev    # zorhost's stores: SQLite (the demo books into it), PostgreSQL
  libboost-dev                                        # zorhost serve: HTTP and WebSocket (Beast)
  scdoc                                               # the build renders the manual pages
  liburing-dev           # the host library: news of the data folder without a system call
)

# Only the tests, benchmarks, fuzzing and packaging need these.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev          # tests and benchmarks
  libsqlite3-dev valgrind   # benchmarks: SQLite as an anchor; scripts/callgrind.sh; leak test
  lua5.4                    # benchmarks: lua5.4 starting, the anchor of zorhost's start
  clang libclang-rt-dev                               # the fuzz step: clang with libFuzzer
  tmux procps python3    # end-to-end tests: tmux, pgrep, Debian's python3
  postgresql             # the stores' tests start a server of their own, run as its postgres user
  mandoc                 # the manual pages' lint and rendering tests
  dpkg-dev fakeroot file lintian man-db               # the Debian packages: shlibdeps, build, lint, man -l
  chromium chromium-driver python3-selenium          # the browser terminal in a real browser
  python3-websocket                                   # the browser terminal's many-sessions client
  nginx openssl          # the browser terminal behind the manual's nginx sites, with a test certificate
  zint zbar-tools        # real labels: GS1-128 and QR codes made as images and read back
  systemd                                             # the service unit's test: systemd-analyze verify
  prometheus                                          # the metrics test: promtool check metrics
)

if [ "${1:-}" = "--tests" ]; then
  packages+=("${test_packages[@]}")
elif [ $# -gt 0 ]; then
  echo "usage: setup.sh [--tests]" >&2
  exit 2
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: run this as root (or install sudo) to install: ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
# On apt-get's own command line: sudo resets the environment, so an exported
# DEBIAN_FRONTEND would not reach it. Another apt-get at work is waited for.
apt_get=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
