#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# every test. Extra arguments go to ctest (./test.sh -L unit runs only the fast unit tests).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh
build=${SOLVIK_TEST_BUILD_DIR:-build-asan}
# The free disk, for a run that stops on a full disk.
df -h . | awk 'NR == 2 { print "test.sh: " $4 " free on the build disk" }'
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSOLVIK_SANITIZE=ON -DSOLVIK_BUILD_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
# Counted before the thread limit below, which nproc also obeys.
jobs=$(nproc)
# Tesseract, the peer many tests run, would start a thread per core in each of the parallel tests.
export OMP_THREAD_LIMIT=${OMP_THREAD_LIMIT:-1}
ctest --output-on-failure --parallel "$jobs" --timeout 600 "$@"
