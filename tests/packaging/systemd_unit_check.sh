#!/usr/bin/env bash
# The systemd units of brimelctl serve: the user unit as configured (its keys, no root) and
# the system unit example, both checked by systemd-analyze verify where it is installed
# (with the built brimelctl in ExecStart, as verify wants the program to exist); the udev
# rule example tags the Brimel for systemd and wants the unit of its port.
#   systemd_unit_check.sh CONFIGURED-USER-UNIT PACKAGING-FOLDER BRIMELCTL BINDIR
set -euo pipefail
unit=$1 pkg=$2 ctl=$3 bindir=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "$*"; exit 1; }

# key SECTION KEY FILE: the value of KEY in SECTION (the last one given).
key() {
    awk -v section="[$1]" -v key="$2" '
        /^\[/ { in_section = ($0 == section); next }
        in_section && index($0, key "=") == 1 { value = substr($0, length(key) + 2) }
        END { print value }' "$3"
}
expect() {
    local got
    got=$(key "$1" "$2" "$4")
    [ "$got" = "$3" ] || fail "$4: [$1] $2 is '$got', not '$3'"
}

expect Service ExecStart "$bindir/brimelctl --wait 3600 serve" "$unit"
expect Service Restart on-failure "$unit"
expect Service Type simple "$unit"
expect Install WantedBy default.target "$unit"
expect Unit StartLimitIntervalSec 0 "$unit"
# A user unit runs as its user: no User=, Group= or capabilities.
for k in User Group AmbientCapabilities; do
    [ -z "$(key Service $k "$unit")" ] || fail "$unit: the user unit sets $k="
done
grep -q '@' "$unit" && fail "$unit: a placeholder was not configured"

example=$pkg/brimelctl-serve@.service
expect Service ExecStart "/usr/bin/brimelctl --device %I --wait 3600 serve" "$example"
expect Service Environment "XDG_RUNTIME_DIR=/run/brimel-serve" "$example"
expect Service RuntimeDirectory brimel-serve "$example"
rule=$(grep -v '^#' "$pkg/71-brimel-serve.rules")
for part in 'ATTRS{idVendor}=="10c4"' 'ATTRS{idProduct}=="ea61"' 'ATTRS{serial}=="2024"' \
    'TAG+="systemd"' 'ENV{SYSTEMD_WANTS}+="brimelctl-serve@%k.service"'; do
    grep -qF "$part" <<<"$rule" || fail "71-brimel-serve.rules: no $part"
done

if command -v systemd-analyze >/dev/null; then
    sed "s|^ExecStart=[^ ]*|ExecStart=$ctl|" "$unit" >"$tmp/brimelctl-serve.service"
    sed "s|^ExecStart=[^ ]*|ExecStart=$ctl|" "$example" >"$tmp/brimelctl-serve@1-2.service"
    for f in "$tmp/brimelctl-serve.service" "$tmp/brimelctl-serve@1-2.service"; do
        # Unknown keys are only warned about: any word from verify is a failure.
        out=$(systemd-analyze verify --man=no "$f" 2>&1) || fail "systemd-analyze verify $f: $out"
        [ -z "$out" ] || fail "systemd-analyze verify $(basename "$f"): $out"
    done
else
    echo "systemd-analyze is not installed: the keys alone were checked"
fi
echo "units checked"
