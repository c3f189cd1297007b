#!/usr/bin/env bash
# brimelctl get through an owner (brimelctl --demo serve running) against the direct call,
# on the demo device with 1 ms of latency per transaction, side by side with hyperfine.
# Goal: the call through the owner within 1.5 ms of the direct one.
#   bench/owner_bench.sh [build folder]      (default: build/)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
ctl=$build/cli/brimelctl
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (apt install hyperfine)" >&2; exit 2; }
[ -x "$ctl" ] || { echo "no $ctl: build the brimelctl target first" >&2; exit 2; }

scratch=$(mktemp -d)
export BRIMELCTL_DEMO_STATE=$scratch/demo.json BRIMELCTL_DEMO_LATENCY_MS=1
export XDG_RUNTIME_DIR=$scratch/run
mkdir -m 0700 "$XDG_RUNTIME_DIR"
"$ctl" --demo get >/dev/null
"$ctl" --demo serve --interval 3600 2>/dev/null &
owner=$!
trap 'kill "$owner" 2>/dev/null; wait "$owner" 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/brimel/demo-1-1.sock" ] && break; sleep 0.05; done
"$ctl" --demo get htpc >/dev/null

hyperfine -N --warmup 10 --runs 200 --export-json "$scratch/owner.json" \
    "$ctl --demo get" >/dev/null
# The direct call with the owner stopped (while it runs, a direct call finds the demo busy).
kill "$owner"; wait "$owner" 2>/dev/null || true
hyperfine -N --warmup 10 --runs 200 --export-json "$scratch/direct.json" \
    "$ctl --demo get" >/dev/null

python3 - "$scratch" <<'PY'
import json, sys, pathlib
d = pathlib.Path(sys.argv[1])
def first(name, suffix):
    for r in json.loads((d / name).read_text())["results"]:
        if r["command"].endswith(suffix) and "--direct" not in r["command"]:
            return r["mean"] * 1000, r["stddev"] * 1000, r["median"] * 1000
owner = first("owner.json", "--demo get")
direct = first("direct.json", "--demo get")
print(f"direct:        mean {direct[0]:.2f} ± {direct[1]:.2f} ms, median {direct[2]:.2f} ms")
print(f"through owner: mean {owner[0]:.2f} ± {owner[1]:.2f} ms, median {owner[2]:.2f} ms")
# Medians: on a shared machine a few slow runs move the mean by more than the goal.
diff = owner[2] - direct[2]
print(f"median difference {diff:+.2f} ms, ratio {owner[2] / direct[2]:.2f}; goal within 1.5 ms: "
      f"{'met' if diff <= 1.5 else 'NOT met'}")
PY
