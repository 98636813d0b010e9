#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts Solvik Visual. With no camera
# attached it starts the simulated Wi-Fi camera (tools/camsim) on loopback and uses it.
# Without a display it runs under xvfb-run, saves a screenshot of the window and prints where.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh
build=${SOLVIK_RUN_BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVIK_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)" --target solvik-visual camsim
exec ./scripts/start-program.sh "$PWD/$build"
