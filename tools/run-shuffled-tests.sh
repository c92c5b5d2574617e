#!/usr/bin/env bash
# Runs every test program of a build tree with all its tests in one process, in a random
# order, several times over: a test that leans on what an earlier test left behind (a
# setting, a window, a cache, a file in the shared home folder) fails here although the
# test run, one process per test, passes it.
#
# usage: run-shuffled-tests.sh [build-dir] [repeat] [seed]
#   JOBS programs run at a time (default 3), each for at most PROGRAM_TIMEOUT seconds
#   (default 3600); a seed of 0 (the default) lets each program pick its own, which it
#   prints. Each program runs in its own build folder, as the test run starts it, on a
#   virtual display of its own, so programs running side by side never take each other's
#   windows or keyboard focus. The output of a failed program is kept in
#   <build-dir>/shuffled-tests/.
set -uo pipefail

tools=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd) || exit 2
repeat=${2:-3}
seed=${3:-0}
jobs=${JOBS:-3}
limit=${PROGRAM_TIMEOUT:-3600}
logs="$build/shuffled-tests"

command -v Xvfb >/dev/null || { echo "Xvfb is missing: run tools/install-deps.sh" >&2; exit 2; }

rm -rf "$logs"
mkdir -p "$logs"

mapfile -t programs < <(find "$build" -name 'kalvor_*_tests' -type f -executable | sort)
[[ ${#programs[@]} -gt 0 ]] || { echo "no test programs under $build" >&2; exit 2; }

# Runs a command on a new Xvfb display and stops the server afterwards. The server picks
# a free display itself and names it once it accepts clients (-displayfd), so servers
# started side by side never race for one number as `xvfb-run -a` does.
on_own_display()
{
    local ready xvfb status display=""
    ready=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$ready" 2>/dev/null &
    xvfb=$!

    until [[ -n $display ]]; do
        if ! kill -0 "$xvfb" 2>/dev/null; then
            rm -f "$ready"
            echo "Xvfb did not start"
            return 125
        fi
        # Only a whole line counts: the number may still be on its way.
        read -r display <"$ready" || display=""
        [[ -n $display ]] || sleep 0.1
    done
    rm -f "$ready"

    DISPLAY=":$display" "$tools/with-xsettings.sh" "$@"
    status=$?
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    return $status
}

run_one()
{
    local program=$1 name log status
    name=$(basename "$program")
    log="$logs/$name.log"

    (cd "$(dirname "$program")" && on_own_display timeout "$limit" "$program" \
        --gtest_shuffle --gtest_repeat="$repeat" --gtest_random_seed="$seed") >"$log" 2>&1
    status=$?

    if [[ $status -eq 0 ]]; then
        echo "passed  $name"
        rm -f "$log"
        return
    fi

    local why
    why=$(grep -m1 -o 'seed of [0-9]*' "$log")
    [[ $status -eq 124 ]] && why="timed out after ${limit} s, $why"
    echo "FAILED  $name  ($why; log: $log)"
    grep -oE '^\[  FAILED  \] [^ ]+\.[^ ]+' "$log" | sort -u | sed 's/^\[  FAILED  \]/       /'
}
export -f on_own_display run_one
export tools logs repeat seed limit

printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}

failed=$(find "$logs" -name '*.log' | wc -l)
echo "${#programs[@]} programs, $failed failed"
[[ $failed -eq 0 ]]
