#!/usr/bin/env bash
# Instructions per request under callgrind: DICOUNT I, COMPARE and SET_FIE
# through zor_entry and an idle ReadKey and YieldToHost service call in a
# small host linking the static libraries (bench/callgrind_host), beside a
# plain call through a function pointer; and DICOUNT I sent by a Lua script
# through zorhost, with its difference to the small host. Each figure is the
# difference between a run of 2N calls and one of N, divided by N, so start-up
# and warm-up drop out.
#   scripts/callgrind.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
small="$build/bench/callgrind_host"
zorhost="$build/zorhost/zorhost"
if ! command -v valgrind >/dev/null 2>&1; then
  echo "callgrind: valgrind is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
for f in "$small" "$zorhost"; do
  [ -x "$f" ] || { echo "callgrind: $f is missing: build $build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=${ZOR_CALLGRIND_COUNT:-2000}

# Instructions of one run of the command given.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$@" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; echo "callgrind: $* failed" >&2; exit 1; }
  awk '/^summary:/ { print $2 }' "$work/out"
}

# Instructions per call of the small host's WHAT.
per_call() {
  local one two
  one=$(instructions "$small" "$1" "$n")
  two=$(instructions "$small" "$1" "$((2 * n))")
  echo $(((two - one) / n))
}

# A Lua script that sends DICOUNT I COUNT times through zorhost.
cat >"$work/dicount.lua" <<'LUA'
local panel = zor.load("panelmod")
local text = zor.fields("DICOUNT", 10, "I", 20, "01", 22, " ")
for _ = 1, tonumber(os.getenv("ZOR_REQUESTS")) do panel:command(text) end
LUA
per_lua_request() {
  local one two
  one=$(ZOR_REQUESTS=$n instructions "$zorhost" "$work/dicount.lua" --headless --module-dir "$build/module")
  two=$(ZOR_REQUESTS=$((2 * n)) instructions "$zorhost" "$work/dicount.lua" --headless --module-dir "$build/module")
  echo $(((two - one) / n))
}

printf '%-34s %12s\n' "instructions per call" "Ir"
pointer=$(per_call pointer)
printf '%-34s %12s\n' "plain call through a pointer" "$pointer"
for what in service_read_key read_key service_yield yield dicount compare set_fie; do
  case $what in
    service_read_key) label="ReadKey service, no key waiting" ;;
    service_yield) label="YieldToHost service, no stop" ;;
    read_key) label="  the same through the module" ;;
    yield) label="  the same through the module" ;;
    dicount) label="DICOUNT I (small host)" ;;
    compare) label="COMPARE (small host)" ;;
    set_fie) label="SET_FIE (small host)" ;;
  esac
  figure=$(per_call "$what")
  [ "$what" = dicount ] && dicount=$figure
  printf '%-34s %12s\n' "$label" "$figure"
done
lua=$(per_lua_request)
printf '%-34s %12s\n' "DICOUNT I (Lua script, zorhost)" "$lua"
printf '%-34s %12s\n' "  more than the small host" "$((lua - dicount))"
