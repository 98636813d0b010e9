#!/usr/bin/env bash
# start-program.sh BUILD_DIR: starts camsim when no camera is attached, then the program.
# Without a display: under xvfb-run, a screenshot after start-up (SOLVIK_RUN_SECONDS, default 8)
# is saved and its path printed, then the program is closed.
set -euo pipefail
build=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
camsim_pid=""
run_home=""
cleanup() {
    [ -n "$camsim_pid" ] && kill "$camsim_pid" 2>/dev/null
    [ -n "$run_home" ] && rm -rf "$run_home"
    true
}
trap cleanup EXIT

if ! ls /dev/video* >/dev/null 2>&1; then
    echo "No camera attached: starting the simulated camera (camsim) on 127.0.0.1."
    ready_file=$(mktemp)
    "$build/bin/camsim" --discovery-port=0 --http-port=0 --rtsp-port=0 --size=1920x1080 --fps=15 >"$ready_file" &
    camsim_pid=$!
    for _ in $(seq 100); do grep -q "camsim: ready" "$ready_file" && break; sleep 0.2; done
    ready=$(head -n1 "$ready_file"); rm -f "$ready_file"
    # The program finds it by station-mode discovery on loopback, controls it over HTTP and
    # shows its RTSP stream (the port comes with the discovery reply).
    export SOLVIK_START_CONNECTION_TYPE=2
    export SOLVIK_BROADCAST_ADDRESSES=127.0.0.1 SOLVIK_DISCOVERY_LOCAL_PORT=0
    export SOLVIK_DISCOVERY_PORT=$(sed -n 's/.*discovery 127.0.0.1:\([0-9]*\).*/\1/p' <<<"$ready")
    export SOLVIK_CAMERA_HTTP_PORT=$(sed -n 's/.*http 127.0.0.1:\([0-9]*\).*/\1/p' <<<"$ready")
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$build/bin/solvik-visual"
    exit $?
fi

# Nobody can answer the first-run folder question on a virtual display: unless the user has
# already chosen a folder, this run keeps its settings and output in a temporary folder.
if [ -z "${SOLVIK_CONFIG_DIR:-}" ] &&
   ! grep -qs '^OutputPath_Final=' "${XDG_CONFIG_HOME:-$HOME/.config}/solvik-visual/UserDefaults.ini"; then
    run_home=$(mktemp -d)
    mkdir -p "$run_home/output"
    printf '[General]\nOutputPath_Final=%s\n' "$run_home/output" >"$run_home/UserDefaults.ini"
    export SOLVIK_CONFIG_DIR=$run_home
fi

shot=${SOLVIK_SCREENSHOT:-$PWD/solvik-visual-screenshot.png}
xvfb-run -a -s "-screen 0 1600x1000x24" "$here/headless-screenshot.sh" "$build/bin/solvik-visual" "$shot" \
    "${SOLVIK_RUN_SECONDS:-8}"
echo "Screenshot of the window: $shot"
