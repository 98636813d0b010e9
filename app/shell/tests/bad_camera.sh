#!/usr/bin/env bash
# bad_camera.sh PROGRAM CAMSIM OUT_DIR: the program with a Wi-Fi camera on a bad day, on the X
# server of the caller (xvfb-run) under a window manager, with real keys (xdotool):
# 1. the camera (camsim) dies while the Visualizer shows it, and is started again on the same
#    ports: the notice says so, and the live picture comes back with no click;
# 2. the camera's web server drips its replies without end: quitting while the program waits
#    on it ends the program within 2 s more than a plain quit, and the camera sees the
#    connection closed.
# Everything listens on 127.0.0.1 only; every wait is bounded. Screenshots go to OUT_DIR.
set -euo pipefail
program=$1 camsim=$2 out=$3
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
home=$(mktemp -d)
output="$home/Lessons"
mkdir -p "$output"
map="$home/widgets.map"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
fail() {
    echo "bad_camera: $*" >&2
    import -window root "$out/failed.png" 2>/dev/null || true
    tail -n 40 "$out/program.log" >&2 || true
    exit 1
}
step=0
shot() { step=$((step + 1)); import -window root "$(printf '%s/%02d-%s.png' "$out" "$step" "$1")"; }
find_widget() { # window name -> "x y w h enabled picture"
    [ -f "$map" ] || return 0
    awk -F'\t' -v win="$1" -v name="$2" '$1 == win && $2 == name { print $3, $4, $5, $6, $7, $8; exit }' "$map" 2>/dev/null || true
}
wait_widget() { # window name seconds [enabled|picture|nopicture]
    local end=$((SECONDS + $3))
    while [ $SECONDS -le $end ]; do
        local w
        w=$(find_widget "$1" "$2")
        if [ -n "$w" ]; then
            read -r _ _ _ _ enabled picture <<<"$w"
            case "${4:-}" in
            enabled) [ "$enabled" = 1 ] && return 0 ;;
            picture) [ "$picture" = 1 ] && return 0 ;;
            *) return 0 ;;
            esac
        fi
        sleep 0.1
    done
    return 1
}
press_widget() { # window name
    read -r x y w h _ <<<"$(find_widget "$1" "$2")"
    timeout 10 xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) || true
    xdotool click 1
}
wait_line() { # file pattern seconds
    local end=$((SECONDS + $3))
    while [ $SECONDS -le $end ]; do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

openbox >"$out/openbox.log" 2>&1 &
pids+=($!)

discovery=$(free_port) http=$(free_port) rtsp=$(free_port)
start_camsim() {
    "$camsim" --discovery-port="$discovery" --http-port="$http" --rtsp-port="$rtsp" --size=640x480 --fps=10 \
        >"$home/camsim.txt" &
    camsim_pid=$!
    pids+=($camsim_pid)
    wait_line "$home/camsim.txt" "camsim: ready" 20 || fail "camsim did not start"
}
# run_program HTTP_PORT LOG: the program, finding the camera by station discovery.
run_program() {
    env -i PATH="$PATH" HOME="$home" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-alloc_dealloc_mismatch=0:detect_leaks=1:strict_string_checks=0}" \
        TSAN_OPTIONS="${TSAN_OPTIONS:-}" \
        SOLVIK_WIDGET_MAP="$map" SOLVIK_START_CONNECTION_TYPE=2 \
        SOLVIK_BROADCAST_ADDRESSES=127.0.0.1 SOLVIK_DISCOVERY_LOCAL_PORT=0 SOLVIK_DISCOVERY_PORT="$discovery" \
        SOLVIK_CAMERA_HTTP_PORT="$1" "$program" >"$2" 2>&1 &
    program_pid=$!
    pids+=($program_pid)
}

# ---- 1. the camera goes away and comes back ----
start_camsim
run_program "$http" "$out/program.log"
wait_widget SetOutputViewController Button_Browse 30 enabled || fail "no output folder chooser"
# A click can land before the window manager has put the window where the map says (a busy
# machine): as a user would, click again when nothing came of it.
for _ in 1 2 3; do
    press_widget SetOutputViewController Button_Browse
    wait_widget QFileDialog QFileDialog 10 && break
done
wait_widget QFileDialog QFileDialog 1 || fail "no folder dialog"
sleep 0.5
xdotool type --delay 15 "$output"
xdotool key Return
sleep 1
[ -n "$(find_widget QFileDialog QFileDialog)" ] && xdotool key Return
wait_widget SetOutputViewController Button_OK 10 enabled || fail "the folder was not taken"
for _ in 1 2 3; do
    press_widget SetOutputViewController Button_OK
    wait_widget MainViewController ImageView_RenderPreview_Visualizer 5 && break
done
wait_widget MainViewController ImageView_RenderPreview_Visualizer 60 picture || fail "no live picture"
sleep 1
shot live-picture

kill -KILL "$camsim_pid"
wait_line "$out/program.log" "the camera's stream ended" 30 || fail "the lost camera was not noticed"
sleep 1
shot camera-lost-notice
start_camsim
wait_line "$out/program.log" "the lost camera answers again" 60 || fail "the camera that came back was not picked up"
lines=$(wc -l <"$out/program.log")
# The picture is live again: new frames are drawn (the map's picture flag stays on) and the
# notice is gone.
wait_line "$out/program.log" "the lost camera's picture is back" 30 || fail "the stream was not opened again"
sleep 1
shot camera-back
[ "$(find_widget MainViewController Label_StatusLine)" = "" ] || wait_widget MainViewController Button_DeviceConnect 5 ||
    fail "the left panel does not show the camera again"
tail -n +"$lines" "$out/program.log" | grep -q "Connection Error" && fail "the return was told as an error"

timeout 10 xdotool search --sync --onlyvisible --name '^Solvik Visual$' windowactivate --sync >/dev/null 2>&1 || true
asked=$(date +%s.%N)
xdotool key ctrl+q
for _ in $(seq 300); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not quit"
# How long a quit takes here and now (a slow or sanitized build, a busy machine): the quit
# while the camera drips may take 2 s more, and no more.
plain=$(awk -v a="$asked" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
kill "$camsim_pid" 2>/dev/null || true
wait "$camsim_pid" 2>/dev/null || true

# ---- 2. quitting while the camera drips its replies ----
start_camsim
drip=$(free_port)
python3 - "$drip" "$home/drip.log" <<'EOF' &
# A camera web server on 127.0.0.1 that sends a status line and then one header byte every
# 0.1 s, for at most 60 s a connection and 20 connections; it notes each client's close.
import socket, sys, time
port, log = int(sys.argv[1]), sys.argv[2]
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", port))
s.listen(4)
s.settimeout(120)
def note(text):
    with open(log, "a") as f:
        f.write(text + "\n")
for _ in range(20):
    try:
        c, _ = s.accept()
    except socket.timeout:
        break
    note("connected")
    c.settimeout(5)
    try:
        c.recv(4096)
        c.sendall(b"HTTP/1.1 200 OK\r\nX-Slow: ")
        end = time.time() + 60
        while time.time() < end:
            time.sleep(0.1)
            c.sendall(b"h")
        note("gave up")
    except (BrokenPipeError, ConnectionResetError, socket.timeout, OSError):
        note("closed by the client")
    c.close()
EOF
pids+=($!)
rm -f "$map"
run_program "$drip" "$out/program-drip.log"
wait_line "$home/drip.log" "connected" 60 || fail "the program never asked the dripping camera"
timeout 10 xdotool search --sync --onlyvisible --name '^Solvik Visual$' windowactivate --sync >/dev/null 2>&1 || true
shot waiting-on-a-dripping-camera
asked=$(date +%s.%N)
xdotool key ctrl+q
bound=$(awk -v p="$plain" 'BEGIN { printf "%d", (p + 2) * 10 }')
for _ in $(seq "$bound"); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null &&
    fail "the program did not quit within 2 s more than a plain quit (${plain} s) while the camera dripped"
took=$(awk -v a="$asked" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
wait_line "$home/drip.log" "closed by the client" 5 || fail "the dripping camera's connection stayed open"
grep -q "gave up" "$home/drip.log" && fail "a request was left to run to the server's own end"
echo "bad_camera: all steps passed (quit took ${took} s while the camera dripped, ${plain} s with a live camera); screenshots in $out"
