#!/usr/bin/env bash
# Runs every fuzz target of a fuzz tree (`make fuzz` builds it) for a bounded time.
#   tools/run-fuzzers.sh <fuzz tree> [seconds per target] [targets at once]
# Each target starts from its seed corpus in the source tree and keeps what it finds in
# <fuzz tree>/fuzz-work/<target>/corpus. An input that crashes a target is saved in
# <fuzz tree>/fuzz-work/<target>/crashes/; then the script fails. Fix the fault and add
# the input to the target's corpus in the source tree, where the test run replays it.
set -uo pipefail

tree=${1:?fuzz tree}
seconds=${2:-60}
parallel=${3:-2}
list="$tree/fuzz-targets.txt"

if [[ ! -f "$list" ]]; then
    echo "No fuzz targets listed in $list: build the fuzz tree first (make fuzz)." >&2
    exit 2
fi

run_one() {
    local name=$1 program=$2 corpus=$3 seconds=$4 tree=$5
    local work="$tree/fuzz-work/$name"
    mkdir -p "$work/corpus" "$work/crashes"

    # Inputs of up to 16 KiB: the seeds that once crashed a reader can be far larger (they
    # are replayed whole in the test run), but mutating those is slow and finds no more.
    "$program" -max_total_time="$seconds" -max_len=16384 -timeout=30 -rss_limit_mb=3072 -close_fd_mask=1 \
        -artifact_prefix="$work/crashes/" -print_final_stats=1 \
        "$work/corpus" "$corpus" > "$work/log.txt" 2>&1
    local status=$?

    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log.txt" | grep -o '[0-9]*$' || echo "?")

    if [[ $status -eq 0 ]]; then
        echo "ok      $name ($runs runs)"
    else
        echo "FAILED  $name: see $work/log.txt and $work/crashes/"
        return 1
    fi
}
export -f run_one

failed=0
while read -r name program corpus; do
    [[ -n "$name" ]] || continue
    printf '%s\0%s\0%s\0' "$name" "$program" "$corpus"
done < "$list" | xargs -0 -n 3 -P "$parallel" bash -c 'run_one "$0" "$1" "$2" '"$seconds"' '"$tree" || failed=1

if [[ $failed -ne 0 ]]; then
    echo "A fuzz target failed." >&2
    exit 1
fi
echo "Every fuzz target ran $seconds s without a crash."
