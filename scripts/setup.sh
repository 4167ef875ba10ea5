#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building, testing and
# running zorpanel. Checks first and installs only what is missing.
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config binutils git
  libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.4-dev libncurses-dev libcli11-dev
  clang libclang-rt-dev
  tmux procps python3 python3-pexpect python3-pyte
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
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
