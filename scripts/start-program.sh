#!/usr/bin/env bash
# start-program.sh BUILD_DIR: starts camsim when no camera is attached, then the program.
# Without a display: under xvfb-run, a screenshot after start-up (SOLVIK_RUN_SECONDS, default 8)
# is saved and its path printed, then the program is closed.
set -euo pipefail
build=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
camsim_pid=""
cleanup() { [ -n "$camsim_pid" ] && kill "$camsim_pid" 2>/dev/null || true; }
trap cleanup EXIT

if ! ls /dev/video* >/dev/null 2>&1; then
    echo "No camera attached: starting the simulated camera (camsim) on 127.0.0.1."
    "$build/bin/camsim" &
    camsim_pid=$!
    export SOLVIK_DISCOVERY_BROADCAST=127.0.0.1
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$build/bin/solvik-visual"
    exit $?
fi

shot=${SOLVIK_SCREENSHOT:-$PWD/solvik-visual-screenshot.png}
xvfb-run -a -s "-screen 0 1600x1000x24" "$here/headless-screenshot.sh" "$build/bin/solvik-visual" "$shot" \
    "${SOLVIK_RUN_SECONDS:-8}"
echo "Screenshot of the window: $shot"
