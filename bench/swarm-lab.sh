# Sourced by the swarm benchmarks (swarm-mosquitto.sh, swarm-nats.sh): a network namespace of
# their own with only loopback in it, where the brokers, the relays, the box swarm and the order
# driver run, and the helpers they share; everything is stopped and removed on exit. Set before
# sourcing: build (the build folder). Leaves the namespace in $ns and a private folder in $work.

swarm_program=$build/bench/box-swarm/box-swarm
driver_program=$build/bench/box-swarm/order-driver
match_program=$build/bench/box-swarm/order-match
# RELAY_PROGRAM: another relay to measure, such as one of an earlier or later build.
relay_program=${RELAY_PROGRAM:-$build/bin/orbeck-relay}
for program in "$swarm_program" "$driver_program" "$match_program" "$relay_program"; do
    [ -x "$program" ] || { echo "missing $program: build first (make build)" >&2; exit 2; }
done
[ "$(id -u)" -eq 0 ] || { echo "needs root for its network namespace" >&2; exit 2; }

ns=ambrel-swarm-$$
work=$(mktemp -d /tmp/ambrel-swarm.XXXXXX)
chmod 700 "$work"
pids=()
swarm_pids=()
cleanup() {
    for pid in "${pids[@]}" "${swarm_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    # A broker busy with tens of thousands of clients may take long to stop: ten seconds.
    local i
    for i in $(seq 100); do
        kill -0 "${pids[@]}" "${swarm_pids[@]}" 2>/dev/null || break
        sleep 0.1
    done
    for pid in "${pids[@]}" "${swarm_pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    ip netns del "$ns" 2>/dev/null || true
    [ -n "${keep_work:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$ns"
ip -n "$ns" link set lo up
# Tens of thousands of connections from loopback: every port, and the listen queues of a
# reconnect storm. These are the namespace's own settings.
ip netns exec "$ns" sysctl -qw net.ipv4.ip_local_port_range="1024 65000" \
    net.ipv4.tcp_tw_reuse=1 net.core.somaxconn=65535 net.ipv4.tcp_max_syn_backlog=65535
in_ns() { ip netns exec "$ns" "$@"; }

# The connections of the swarm come from 40 loopback addresses, so that no address runs out of
# ports towards one broker.
swarm_sources=$(seq -s, -f '127.0.1.%g' 1 40)
# One process holds at most this many boxes: each process may open 20,000 files, and a box takes
# three (its connection, and the socket pair libmosquitto keeps for every client).
boxes_per_process=${BOXES_PER_PROCESS:-6500}

random_secret() { head -c 16 /dev/urandom | od -An -tx1 -v | tr -d ' \n'; }

# make_box_passwords COUNT: "SN password" lines in $work/boxes.pw for the boxes S00000 ...,
# each a random 128-bit secret, never shown.
make_box_passwords() {
    (umask 077 && head -c $(($1 * 16)) /dev/urandom | od -An -tx1 -v -w16 | tr -d ' ' |
        awk '{printf "S%05d %s\n", NR - 1, $1}' >"$work/boxes.pw")
}

# start_swarm FIRST COUNT BROKERS [TAG]: box-swarm processes for boxes FIRST .. FIRST+COUNT-1,
# each with at most $boxes_per_process, writing $work/swarm-TAG-N.stats and .orders. The
# counts below follow the swarm started last.
swarm_tag=s
start_swarm() {
    local first=$1 count=$2 brokers=$3 tag=${4:-s} n=0 part
    swarm_tag=$tag
    while [ "$count" -gt 0 ]; do
        part=$((count < boxes_per_process ? count : boxes_per_process))
        ip netns exec "$ns" "$swarm_program" --first "$first" --count "$part" --brokers "$brokers" \
            --passwords "$work/boxes.pw" --sources "$swarm_sources" \
            --start-rate "${SWARM_START_RATE:-1500}" \
            --stats "$work/swarm-$tag-$n.stats" --order-log "$work/swarm-$tag-$n.orders" \
            >/dev/null 2>>"$work/swarm.err" &
        swarm_pids+=($!)
        first=$((first + part))
        count=$((count - part))
        n=$((n + 1))
    done
}

stop_swarm() {
    for pid in "${swarm_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${swarm_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    swarm_pids=()
}

# The boxes connected now, over every swarm process (their last stats lines).
connected_now() {
    local total=0 file line
    for file in "$work/swarm-$swarm_tag-"*.stats; do
        [ -s "$file" ] || continue
        line=$(tail -n 1 "$file")
        line=${line#* connected=}
        total=$((total + ${line%% *}))
    done
    echo "$total"
}

# wait_connected TARGET SECONDS [SINCE]: waits until TARGET boxes are connected; prints the
# seconds taken since SINCE (date +%s.%N, by default now), or fails.
wait_connected() {
    local target=$1 limit=$2 begin=${3:-$(date +%s.%N)} now
    while :; do
        [ "$(connected_now)" -ge "$target" ] && break
        now=$(date +%s.%N)
        if awk -v a="$begin" -v b="$now" -v l="$limit" 'BEGIN {exit !(b - a > l)}'; then
            echo "only $(connected_now) of $target boxes connected after $limit s" >&2
            return 1
        fi
        sleep 0.5
    done
    awk -v a="$begin" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f\n", b - a}'
}

# wait_lost TARGET: waits (up to a minute) until the swarm has seen that fewer than TARGET boxes
# are connected.
wait_lost() {
    local i
    for i in $(seq 600); do
        [ "$(connected_now)" -lt "$1" ] && return 0
        sleep 0.1
    done
    echo "the swarm did not notice the loss" >&2
    return 1
}

# reconnect_figures FROM_S: from the stats lines since that second, the peak of connections
# made in one second (over all processes) and the second the count last went up.
reconnect_figures() {
    cat "$work/swarm-$swarm_tag-"*.stats | awk -v from="$1" '
        $1 >= from { split($3, c, "="); made[$1] += c[2]; split($5, a, "="); tried[$1] += a[2] }
        END {
            for (s in made) { if (made[s] > peak) { peak = made[s]; at = s } if (made[s] > 0 && s > last) last = s }
            for (s in tried) if (tried[s] > peakTried) peakTried = tried[s]
            printf "peak reconnects %d/s (at +%d s), peak attempts %d/s, last reconnect at +%d s\n", peak, at - from, peakTried, last - from
        }'
}

# rss_kb PID...: their resident memory together, in kB.
rss_kb() {
    local total=0 pid
    for pid in "$@"; do
        total=$((total + $(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")))
    done
    echo "$total"
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

# start_relay NAME PORT BROKERS USER PASSWORD: a relay listening on 127.0.0.1:PORT, its limits
# out of the way of a load test, its log in $work/NAME.log; sets relay_pid.
start_relay() {
    local name=$1 port=$2 brokers=$3 user=$4 password=$5
    (umask 077 && cat >"$work/$name.conf" <<CONF
[Relay]
Listen = 127.0.0.1:$port
AckTimeoutMs = 3000
RateLimitPerMinute = 100000000
FailedOrdersPerMinute = 100000000
FailedOrdersPerMinutePerNetwork = 100000000
FailedOrdersPerMinuteOverall = 100000000
MaxConnectionsPerIp = 15000
MaxConnections = 15000
LogLevel = notice

[Broker]
Hosts = $brokers
User = $user
Password = $password
CONF
    )
    ip netns exec "$ns" "$relay_program" --config "$work/$name.conf" >/dev/null 2>"$work/$name.log" &
    relay_pid=$!
    pids+=($relay_pid)
    local i
    for i in $(seq 100); do
        grep -q "subscription confirmed" "$work/$name.log" && return 0
        sleep 0.2
    done
    echo "relay $name did not start:" >&2
    cat "$work/$name.log" >&2
    return 1
}

# drive_orders TAG RATE SECONDS BOXES RELAYS: the order driver; its log in $work/orders-TAG.log.
drive_orders() {
    in_ns "$driver_program" --relays "$5" --rate "$2" --seconds "$3" --count "$4" --tag "$1" \
        --sources "$(seq -s, -f '127.0.2.%g' 1 20)" --log "$work/orders-$1.log"
}

# match_orders TAG [FROM_MS TO_MS]: the driver's answers against the boxes' counted packets.
match_orders() {
    local window=()
    [ $# -ge 3 ] && window=(--window "$2" "$3")
    "$match_program" "$work/orders-$1.log" "$work"/swarm-*.orders "${window[@]}"
}
