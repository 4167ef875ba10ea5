#!/usr/bin/env bash
# Runs every benchmark in the release build and prints one table: each
# figure, its anchor (the figure it is measured against in the same run)
# and the ratio between the two. Benchmark options are passed on, e.g.
#   scripts/bench.sh --benchmark_repetitions=5
# (the medians are then taken).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for bench in build/release/bench/*_bench; do
  name=$(basename "$bench")
  echo "== $name" >&2
  "$bench" --benchmark_format=json --benchmark_out="$work/$name.json" \
    --benchmark_out_format=json "$@" >/dev/null
done

python3 - "$work"/*.json <<'PY'
import json, sys

# A figure's label is "anchor" or "vs NAME", NAME another benchmark or a
# counter of the figure's own that holds its anchor, measured beside it in
# the same loop (printed as a row of its own); with repetitions, the medians.
rows = []
for path in sys.argv[1:]:
    for b in json.load(open(path))["benchmarks"]:
        if b.get("error_occurred"):
            rows.append((b["name"], None, b.get("error_message", "error"), ""))
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("run_type") == "iteration" and b.get("repetitions", 1) > 1:
            continue
        name = b.get("run_name", b["name"])
        ns = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        rows.append((name, ns, b.get("label", ""), b))

times = {name: ns for name, ns, _, _ in rows if ns is not None}
width = max([34] + [len(name) + 10 for name, _, _, _ in rows])


def shown(ns):
    return f"{ns / 1e6:.1f} ms" if ns >= 1e6 else f"{ns:.1f} ns"


print(f"{'benchmark':<{width}} {'time':>12} {'anchor':<24} {'ratio':>7}")
for name, ns, label, b in rows:
    if ns is None:
        print(f"{name:<{width}} {'failed':>12} {label}")
        continue
    anchor, ratio, extra = "", "", ""
    if label.startswith("vs "):
        anchor = label[3:]
        if anchor in b:
            # An anchor measured in the figure's own loop: its row first.
            own = f"{name} {anchor}"
            print(f"{own:<{width}} {shown(b[anchor]):>12} {'(anchor)':<24}")
            ratio = f"{ns / b[anchor]:.2f}x"
            extra = f"  {b[anchor] / ns:.2f} of the anchor's rate"
            anchor = f"{anchor} (the row above)"
        elif anchor in times:
            ratio = f"{ns / times[anchor]:.2f}x"
    elif label == "anchor":
        anchor = "(anchor)"
    if "requests" in b:
        extra = f"  {b['requests'] / 1e6:.2f} M requests/s"
    print(f"{name:<{width}} {shown(ns):>12} {anchor:<24} {ratio:>7}{extra}")
PY

# The browser terminal's server at capacity: a thousand sessions that book
# while keys are typed, with a plain zorhost terminal and bash as anchors.
# The tests' Python, which has the WebSocket client (python3-websocket).
echo "== serve_capacity" >&2
/usr/bin/python3 bench/serve_capacity.py build/release/zorhost/zorhost 1000
