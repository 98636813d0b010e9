#!/usr/bin/env bash
# headless-screenshot.sh PROGRAM OUTPUT.png SECONDS [ARGS...]: runs PROGRAM on the current
# (virtual) display, waits SECONDS, saves a screenshot of the screen and stops the program.
set -euo pipefail
program=$1 out=$2 seconds=$3
shift 3
"$program" "$@" &
pid=$!
sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || true
    echo "the program ended before the screenshot" >&2
    exit 1
fi
import -window root "$out"
kill "$pid"
wait "$pid" 2>/dev/null || true
