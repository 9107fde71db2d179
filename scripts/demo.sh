#!/bin/bash
# make demo: Zelk Tool with three simulated boards, so that a search finds boards and
# uploads have somewhere to go, without any hardware.
#
# Everything runs in a private network made of Linux network namespaces that this script
# creates and removes again: a workstation namespace with a bridge (192.168.77.1/24) and, for
# each board, a namespace of its own joined to that bridge by a veth pair, where zelk-sim
# plays the board on 0.0.0.0 (so it hears the search's broadcast). The program runs in the
# workstation namespace on your display. None of these namespaces has a link to a real
# network, so no datagram of the demo leaves them.
#
# Usage: scripts/demo.sh [BUILD_DIR]     (needs root for the namespaces, and a display)
set -euo pipefail

BUILD_DIR=${1:-build}
ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$ROOT_DIR/$BUILD_DIR ;; esac
TOOL=$BUILD_DIR/app/zelk-tool
SIM=$BUILD_DIR/sim/zelk-sim

NETWORK=192.168.77
WS_NS=zelk-demo-ws
BRIDGE=zdbr0
# One board per entry: its switches for zelk-sim (the address comes from its namespace).
# The second board acknowledges upload blocks a little late, so that its progress shows.
BOARDS=(
    "mac=02:5A:C0:A8:4D:15,version=105,flash=1048576,fs=24576,name=kitchen"
    "mac=02:5A:C0:A8:4D:16,version=1234,flash=4194304,fs=131072,name=garage,delay=2:40,delay=4:40"
    "mac=02:5A:C0:A8:4D:17,version=0,flash=524288,fs=0,name=new-board"
)

say() { printf 'demo: %s\n' "$*"; }
fail() {
    printf 'demo: %s\n' "$*" >&2
    exit 1
}

# --- What the demo needs -------------------------------------------------------------
[[ -x $TOOL && -x $SIM ]] ||
    fail "the program or zelk-sim is not built in $BUILD_DIR; run 'make demo' (it builds first)."

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    fail "this needs a display to show the program, and neither DISPLAY nor WAYLAND_DISPLAY is set.
      Run it from a desktop session (a terminal inside X11 or Wayland)."
fi
case ${DISPLAY:-} in
*:*) [[ ${DISPLAY%%:*} == "" || ${DISPLAY%%:*} == unix ]] ||
    fail "DISPLAY=$DISPLAY reaches the X server over the network, which the private network
      namespace cannot do. Run it on the machine's own display (DISPLAY=:0 or similar)." ;;
esac

if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null ||
        fail "this needs root to create its private network namespaces (ip netns), and sudo is not installed. Run it as root."
    say "root is needed to create the private network namespaces; asking sudo."
    exec sudo --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY,XDG_RUNTIME_DIR \
        "$0" "$BUILD_DIR"
fi

command -v ip >/dev/null || fail "the 'ip' command (package iproute2) is missing; run 'make deps'."

# --- Set-up and clean-up -------------------------------------------------------------
WORK=$(mktemp -d /tmp/zelk-demo.XXXXXX)
SIM_PIDS=()
NAMESPACES=()

# shellcheck disable=SC2317 # called by the trap
cleanup() {
    local pid ns
    for pid in "${SIM_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    for ns in "${NAMESPACES[@]}"; do
        ip netns delete "$ns" 2>/dev/null || true
    done
    say "private network removed. What the boards received stays in $WORK/store."
}
trap cleanup EXIT
trap 'exit 130' INT TERM

add_namespace() {
    # A namespace of this demo left over from an interrupted run goes first.
    ip netns delete "$1" 2>/dev/null || true
    ip netns add "$1" || fail "cannot create the network namespace $1 (is this a container without CAP_SYS_ADMIN?)."
    NAMESPACES+=("$1")
    ip -n "$1" link set lo up
}

add_namespace "$WS_NS"
ip -n "$WS_NS" link add "$BRIDGE" type bridge
ip -n "$WS_NS" addr add "$NETWORK.1/24" dev "$BRIDGE"
ip -n "$WS_NS" link set "$BRIDGE" up

mkdir -p "$WORK/store" "$WORK/logs"
for i in "${!BOARDS[@]}"; do
    n=$((i + 1))
    ns=zelk-demo-dev$n
    add_namespace "$ns"
    # The board's end is created inside its namespace, the other end moved to the bridge.
    ip -n "$ns" link add eth0 type veth peer name "zdv$n" netns "$WS_NS"
    ip -n "$ns" addr add "$NETWORK.$((20 + n))/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$WS_NS" link set "zdv$n" master "$BRIDGE"
    ip -n "$WS_NS" link set "zdv$n" up
    # Every board plays on 0.0.0.0, so each stores its uploads in a folder of its own.
    mkdir -p "$WORK/store/board$n"

    # zelk-sim says "ready" once the board listens; its output stays open until it ends.
    exec {ready}< <(exec ip netns exec "$ns" "$SIM" --device "0.0.0.0,${BOARDS[$i]}" \
        --store "$WORK/store/board$n" --log "$WORK/logs/board$n.log")
    SIM_PIDS+=($!)
    if ! read -r -t 10 -u "$ready" line || [[ $line != ready ]]; then
        cat "$WORK/logs/board$n.log" >&2 2>/dev/null || true
        fail "zelk-sim did not start in $ns."
    fi
done

# --- Something to upload -------------------------------------------------------------
SAMPLES=$WORK/samples
mkdir -p "$SAMPLES/site/css" "$SAMPLES/site/js"
cat >"$SAMPLES/site/index.html" <<'EOF'
<!DOCTYPE html>
<html>
  <head>
    <title>Zelk board</title>
    <link rel="stylesheet" href="/css/site.css">
  </head>
  <body>
    <h1>Hello from a Zelk board</h1>
    <p id="state">...</p>
    <script src="/js/app.js"></script>
  </body>
</html>
EOF
for _ in $(seq 40); do echo "body { font-family: sans-serif; margin: 2em; color: #234; }"; done \
    >"$SAMPLES/site/css/site.css"
for _ in $(seq 20); do echo "document.getElementById('state').textContent = 'running';"; done \
    >"$SAMPLES/site/js/app.js"
head -c 24000 /dev/urandom >"$SAMPLES/firmware.bin"
# The same image as Intel HEX, which the program converts with avr-objcopy before sending.
if command -v avr-objcopy >/dev/null; then
    avr-objcopy -I binary -O ihex "$SAMPLES/firmware.bin" "$SAMPLES/firmware.hex"
fi

# The program runs as the user who asked for the demo, on that user's display.
RUN_AS=()
if [[ -n ${SUDO_USER:-} && $SUDO_USER != root ]]; then
    chown -R "$SUDO_USER:" "$WORK"
    RUN_AS=(runuser -u "$SUDO_USER" --)
fi
chmod -R a+rX "$WORK"

cat <<EOF

  Zelk Tool is starting with three simulated boards on a private network ($NETWORK.0/24).
  Try it:
    - the magnifier (Поиск устройств в сети) searches; three boards are listed by MAC;
    - select one: its IP, library version, flash size and file-system usage show;
    - the tool bar then reboots it, uploads firmware
      (firmware.hex or firmware.bin) or a folder of web pages (site) from
      $SAMPLES, where the file dialogs open, and opens its start-up and network settings.
  Every outcome shows in the status line. Close the window to end the demo.
  Board n stores what it receives in $WORK/store/boardn; the logs are in $WORK/logs.

EOF

# Only the display's variables that are set go along: an empty XAUTHORITY would hide the
# user's own cookie file.
DISPLAY_ENV=()
for name in DISPLAY WAYLAND_DISPLAY XAUTHORITY XDG_RUNTIME_DIR; do
    [[ -n ${!name:-} ]] && DISPLAY_ENV+=("$name=${!name}")
done

status=0
# The file dialogs open in the current folder: the samples.
cd "$SAMPLES"
ip netns exec "$WS_NS" "${RUN_AS[@]}" env "${DISPLAY_ENV[@]}" "$TOOL" || status=$?
exit "$status"
