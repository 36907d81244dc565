#!/usr/bin/env bash
# The relay's web page beside its orders, from one relay with one box in a network namespace
# made here (see relay-lab.sh): wrk fetches the page (/, then /app.js, its largest file, and /
# revalidated by its ETag, a 304) for a fixed time each, then relay_load_client places orders
# as relay-load.sh does. Prints requests per second of each, and orders per second.
# Needs root (ip netns), wrk and the build's programs.
#   bench/relay-page.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
connections=${3:-50}
command -v wrk >/dev/null || { echo "needs wrk (apt-get install wrk)" >&2; exit 2; }

one_address=yes
relay_lines="WebPage = true"
. "$(dirname "$0")/relay-lab.sh"

page() {
    echo "$1:"
    shift
    ip netns exec "$ns" wrk -t2 -c"$connections" -d"${seconds}s" --latency "$@" |
        grep -E 'Requests/sec|Transfer/sec|^ +(50|99)%|Non-2xx'
}
etag=$(ip netns exec "$ns" curl -sI http://127.0.0.1:8080/ | awk -F': ' 'tolower($1) == "etag" {print $2}' | tr -d '\r')
page "page / (1.8 kB)" http://127.0.0.1:8080/
page "script /app.js (12 kB)" http://127.0.0.1:8080/app.js
page "page / revalidated (304)" -H "If-None-Match: $etag" http://127.0.0.1:8080/
echo "orders:"
ip netns exec "$ns" "$client_program" 127.0.0.1 8080 10000 200 "sn=BENCH1&mac=00-11-22-33-44-55"
