#!/usr/bin/env bash
# The search end to end with the real address list, inside network namespaces made here and
# removed again on every path. Nothing is sent outside them.
#
#   ws   the workstation: lo; a veth link to n1 with two networks on it (10.77.1.1/24 and
#        10.77.3.1/24); a veth link to n2 (10.77.2.1/24); a veth pair left down
#        (10.77.9.1/24), whose address is listed and probed all the same
#   n1   a device on 0.0.0.0, reachable through two of the workstation's addresses: listed twice
#   n2   a device that answers every probe twice: listed twice
#   lo   loopback only, with a device on 0.0.0.0 that would hear a probe to 127.0.0.255: the
#        search sends none
#
# Usage: test_search_namespaces.sh SEARCH_CLIENT ZELK_SIM
set -uo pipefail

client=$1
sim=$2
skip_code=77
turn_ms=200

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Outside CI a machine without the rights skips, saying so; CI runs as root and must run it.
cannot() {
    if [[ ${CI:-} == true ]]; then
        fail "$* (CI must run the network namespace tests)"
    fi
    echo "SKIPPED: $* - the network namespace tests need root and ip netns"
    exit $skip_code
}

[[ $(id -u) -eq 0 ]] || cannot "not running as root"
command -v ip >/dev/null || cannot "no ip command (iproute2)"

tag=zk$$
ws=${tag}ws
n1=${tag}n1
n2=${tag}n2
lo=${tag}lo
dir=$(mktemp -d)
pids=()
made=()

cleanup() {
    local p ns
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    for ns in "${made[@]}"; do
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

new_ns() {
    ip netns add "$1" 2>"$dir/netns.err" || cannot "ip netns add failed: $(cat "$dir/netns.err")"
    made+=("$1")
    ip -n "$1" link set lo up || fail "lo up in $1"
}

run() { "$@" || fail "command failed: $*"; }

new_ns "$ws"
new_ns "$n1"
new_ns "$n2"
new_ns "$lo"

run ip -n "$ws" link add wsa type veth peer name dev1 netns "$n1"
run ip -n "$ws" addr add 10.77.1.1/24 brd + dev wsa
run ip -n "$ws" addr add 10.77.3.1/24 brd + dev wsa
run ip -n "$ws" link set wsa up
run ip -n "$n1" addr add 10.77.1.2/24 brd + dev dev1
run ip -n "$n1" addr add 10.77.3.2/24 brd + dev dev1
run ip -n "$n1" link set dev1 up

run ip -n "$ws" link add wsb type veth peer name dev2 netns "$n2"
run ip -n "$ws" addr add 10.77.2.1/24 brd + dev wsb
run ip -n "$ws" link set wsb up
run ip -n "$n2" addr add 10.77.2.2/24 brd + dev dev2
run ip -n "$n2" link set dev2 up

run ip -n "$ws" link add down0 type veth peer name down1
run ip -n "$ws" addr add 10.77.9.1/24 dev down0

# Starts zelk-sim in a namespace and waits for its "ready" line.
start_sim() {
    local ns=$1 name=$2 device=$3 fd
    mkdir -p "$dir/$name"
    mkfifo "$dir/$name.out"
    ip netns exec "$ns" "$sim" --device "$device" --store "$dir/$name" --log "$dir/$name.log" \
        >"$dir/$name.out" 2>"$dir/$name.err" &
    pids+=($!)
    exec {fd}<"$dir/$name.out"
    local line=""
    read -r -t 10 -u "$fd" line
    [[ $line == ready ]] || fail "zelk-sim in $ns not ready: $(cat "$dir/$name.err")"
}

probes() { grep -c "len=6 cmd=0" "$dir/$1.log"; }

expect_lines() {
    local what=$1 expected=$2 actual=$3
    if [[ "$expected" != "$actual" ]]; then
        echo "--- expected $what" >&2
        echo "$expected" >&2
        echo "--- got" >&2
        echo "$actual" >&2
        echo "--- whole output" >&2
        echo "$out" >&2
        fail "$what"
    fi
}

start_sim "$n1" one "0.0.0.0,mac=0A:00:00:00:00:01"
start_sim "$n2" two "0.0.0.0,mac=0A:00:00:00:00:02,twice=0"
start_sim "$lo" alone "0.0.0.0,mac=0A:00:00:00:00:03"

# --- Two networks, a device behind two addresses, a device answering twice.
out=$(ip netns exec "$ws" timeout 120 "$client" $turn_ms) || fail "search client: $out"

expect_lines "the address list" "address 127.0.0.1
address 10.77.1.1
address 10.77.3.1
address 10.77.2.1
address 10.77.9.1" "$(grep '^address ' <<<"$out")"

expect_lines "the status texts" "status Поиск в сети 10.77.1.255...
status Поиск в сети 10.77.3.255...
status Поиск в сети 10.77.2.255...
status Поиск в сети 10.77.9.255...
status " "$(grep '^status' <<<"$out")"

expect_lines "the devices" "device 0A:00:00:00:00:01 10.77.1.2 failed=0
device 0A:00:00:00:00:01 10.77.3.2 failed=0
device 0A:00:00:00:00:02 10.77.2.2 failed=0
device 0A:00:00:00:00:02 10.77.2.2 failed=0" "$(grep '^device ' <<<"$out")"

expect_lines "the progress" "max 50
position 10
end position 50" "$(grep -E '^(max|position|end position) ' <<<"$out")"

[[ $(probes one) -eq 2 ]] || fail "device one got $(probes one) probes, not 2"
[[ $(probes two) -eq 1 ]] || fail "device two got $(probes two) probes, not 1"

# --- Loopback only: no probe at all.
out=$(ip netns exec "$lo" timeout 60 "$client" $turn_ms) || fail "search client: $out"
expect_lines "the loopback-only search" "address 127.0.0.1
max 10
position 10
status 
end position 10" "$out"
[[ $(grep -c "^recv " "$dir/alone.log") -eq 0 ]] || fail "a probe reached the loopback device"

echo "PASSED: the search in network namespaces"
