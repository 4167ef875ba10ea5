#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds what the demo needs (zorhost and the
# two modules, no tests) and runs the goods-receiving panel in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset demo >/dev/null
cmake --build --preset demo
# The goods-receiving panel books into its data folder (the store
# RECEIPTS.db): a copy in the build tree, so the example itself stays as it is.
data=build/demo/receiving
mkdir -p "$data"
cp examples/receiving/HELP.VAL examples/receiving/PARTS.VAL "$data"/
exec build/demo/zorhost/zorhost examples/receiving/receiving.lua --data "$data" "$@"
