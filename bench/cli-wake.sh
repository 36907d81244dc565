#!/usr/bin/env bash
# Whole-process time of one wake: `orbeck-cli wake MAC` against etherwake and wakeonlan, all run
# alike inside a network namespace of this script's own, joined by a veth pair to a second one.
# Nothing leaves the two namespaces; both are deleted on exit. Needs root (namespaces, etherwake's
# raw socket). Ends with orbeck-cli's time as a ratio to etherwake's from the same run (the goal
# is at most 1.2); the machine should be quiet, as other work shifts the ratio.
#
#   bench/cli-wake.sh [BUILD_DIR]      (default: build; RUNS=300, OUT=markdown file)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$(realpath "$build/bin/orbeck-cli")

missing=()
for tool in hyperfine etherwake wakeonlan; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

ns=orbeck-bench-$$
home=$(mktemp -d)
json=$home/hyperfine.json
cleanup() {
    ip netns del "$ns-a" 2>/dev/null || true
    ip netns del "$ns-b" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
ip netns add "$ns-a"
ip netns add "$ns-b"
ip link add bwa0 netns "$ns-a" type veth peer name bwb0 netns "$ns-b"
ip -n "$ns-a" addr add 192.0.2.1/24 dev bwa0
ip -n "$ns-b" addr add 192.0.2.2/24 dev bwb0
for side in a b; do ip -n "$ns-$side" link set lo up; done
ip -n "$ns-a" link set bwa0 up
ip -n "$ns-b" link set bwb0 up
# wakeonlan sends to 255.255.255.255 without choosing an interface: it needs a route, which here
# leads only to the other namespace.
ip -n "$ns-a" route add default dev bwa0

mac=00:11:22:33:44:55
# An empty store of its own: the CLI reads "WakePort" from it, as it always does.
ip netns exec "$ns-a" env HOME="$home" XDG_CONFIG_HOME="$home" \
    hyperfine --warmup 20 --runs "${RUNS:-300}" -N --export-markdown "${OUT:-/dev/stdout}" \
    --export-json "$json" \
    -n orbeck-cli "$cli wake $mac" \
    -n etherwake "etherwake -i bwa0 $mac" \
    -n wakeonlan "wakeonlan $mac"
python3 - "$json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
cli, ether = results["orbeck-cli"], results["etherwake"]
for key in ("mean", "median", "min"):
    print(f"orbeck-cli / etherwake, {key}: {cli[key] * 1e3:.2f} ms / {ether[key] * 1e3:.2f} ms"
          f" = {cli[key] / ether[key]:.2f}")
PY
