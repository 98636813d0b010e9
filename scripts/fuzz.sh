#!/usr/bin/env bash
# Builds the libFuzzer tree (clang, ASan+UBSan) and fuzzes one target, or all of them in turn.
#
#   scripts/fuzz.sh TARGET|all [seconds]    (default 600 seconds per target)
#   scripts/fuzz.sh --list
#
# Environment: FUZZ_BUILD_DIR (default build-fuzz in the checkout), FUZZ_JOBS (parallel fuzzing
# processes per target, default 1), FUZZ_BUILD_JOBS (ninja -j, default 4), FUZZ_ARGS (more
# libFuzzer options), FUZZ_NO_BUILD (set: run what is built, for a second run beside a build). Each target grows a working corpus in FUZZ_BUILD_DIR/fuzz-work/TARGET,
# seeded from the target's corpus in the source tree, which the run never writes into; crash
# inputs land in FUZZ_BUILD_DIR/fuzz-work/TARGET/artifacts. The harnesses' temporary files go
# to a private folder that is removed when the run ends, however it ends.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
jobs=${FUZZ_JOBS:-1}
build_jobs=${FUZZ_BUILD_JOBS:-4}

usage() {
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}
[ $# -ge 1 ] || usage
target=$1
seconds=${2:-600}
[[ $seconds =~ ^[0-9]+$ ]] || usage

configure() {
    if [ ! -f "$build/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DSOLVIK_FUZZ=ON -DSOLVIK_BUILD_BENCH=OFF >/dev/null
    else
        cmake "$build" >/dev/null # picks up targets added since the last run
    fi
}

[ -n "${FUZZ_NO_BUILD:-}" ] || configure
list="$build/fuzz_targets.txt"
if [ "$target" = "--list" ]; then
    cut -d' ' -f1 "$list"
    exit 0
fi
if [ "$target" = "all" ]; then
    mapfile -t targets < <(cut -d' ' -f1 "$list")
else
    grep -q "^$target\( \|$\)" "$list" || { echo "no fuzz target named $target (see --list)" >&2; exit 2; }
    targets=("$target")
fi

[ -n "${FUZZ_NO_BUILD:-}" ] || ninja -C "$build" -j "$build_jobs" "${targets[@]}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/solvik-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

parallel=""
[ "$jobs" -gt 1 ] && parallel="-jobs=$jobs -workers=$jobs"
status=0
for t in "${targets[@]}"; do
    seed=$(grep "^$t\( \|$\)" "$list" | head -1 | cut -s -d' ' -f2-)
    work="$build/fuzz-work/$t"
    mkdir -p "$work/corpus" "$work/artifacts"
    binary=$(find "$build" -type f -name "$t" -perm -u+x | head -1)
    echo "== $t: ${seconds}s, $jobs job(s), corpus $work/corpus${seed:+ seeded from $seed}"
    # shellcheck disable=SC2086
    if ! (cd "$work" && TMPDIR="$scratch" "$binary" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
            -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
            $parallel ${FUZZ_ARGS:-} "$work/corpus" ${seed:+"$seed"} \
            >"$work/log.txt" 2>&1); then
        echo "   finding: see $work/log.txt and $work/artifacts" >&2
        status=1
    fi
    # With -jobs libFuzzer writes one log per job; the statistics are in them.
    grep -h "stat::number_of_executed_units\|Done [0-9]* runs" "$work"/log.txt "$work"/fuzz-*.log 2>/dev/null | tail -n "$((jobs + 1))" || true
    echo "   corpus: $(find "$work/corpus" -type f | wc -l) inputs"
done
exit $status
