#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the default preset and runs the
# best example in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
zorhost=build/default/zorhost/zorhost
if [ -f examples/receiving/receiving.lua ]; then
  # The goods-receiving panel books into RECEIPTS.TXT of its data folder: a
  # copy in the build tree, so the example itself stays as it is.
  data=build/default/receiving
  mkdir -p "$data"
  cp examples/receiving/HELP.VAL examples/receiving/PARTS.VAL "$data"/
  exec "$zorhost" examples/receiving/receiving.lua --data "$data" "$@"
fi
exec "$zorhost" examples/utility/scan_count.lua "$@"
