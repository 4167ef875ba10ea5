#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building, testing and
# running zorpanel. Checks first and installs only what is missing.
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config binutils git  # compiler (with ASan/UBSan), build tools
  libgtest-dev libgmock-dev libbenchmark-dev          # tests and benchmarks
  liblua5.4-dev libncurses-dev libcli11-dev           # zorhost: host scripts, terminal, options
  scdoc                                               # the build renders the manual pages
  clang libclang-rt-dev                               # the fuzz step: clang with libFuzzer
  tmux procps python3    # end-to-end tests: tmux, pgrep, Debian's python3
  mandoc                 # the manual pages' lint and rendering tests
)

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
# DEBIAN_FRONTEND would not reach it.
apt_get=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
