#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in the build tree's own Wine
# prefix (<build tree>/wine, set up by tools/windows/run-tests.sh), quietly. CMake uses it
# as the emulator that lists and runs the test programs:
#   tools/windows/wine-run.sh <program.exe> [arguments...]
#
# Every run gets a Windows user of its own: Wine takes the user's name from USER, and the
# application data the studio asks for lies in that user's profile, so test processes
# running side by side never share settings. The profile is removed when the program ends.
# Documents and Pictures are links into a Unix home: into this run's own when the run
# starts Wine's session itself, into the session's when it runs inside one (as under
# tools/windows/run-tests.sh, which gives the session an empty home in the tree).
#
# Wine now and then fails a start, and the runner makes up for it, saying so on the
# program's error output:
#   - wine ends at once with an error before the program printed anything (it started
#     nothing): it is started once more;
#   - the program prints nothing within KALVOR_WINE_START_SECONDS (60): it is ended and
#     started once more (every test program prints as soon as its tests begin);
#   - the program said its tests were over ("kalvor-test-program <token>: ended with
#     status N", with the token this runner handed it in KALVOR_WINE_RUN_TOKEN;
#     testsupport/TestProgram.cpp) but its process has not ended KALVOR_WINE_EXIT_SECONDS
#     (30) later: it is ended, and the run ends with the status the program gave;
#   - the program said its tests were over and its process was then killed by a signal
#     (the Wine server kills a process it believes has ended when the process is slow to
#     go, as on a busy machine): the run ends with the status the program gave. A Windows
#     program's own crash ends it with the exception's code, never with a Unix signal.
# Both bounds are multiplied by KALVOR_TEST_TIMEOUT_FACTOR. A program that has not ended
# KALVOR_WINE_RUN_SECONDS (290) after its start, as a test that hangs, is ended with status
# 124 before ctest's own time-out of 300 s would end the runner: what it printed is then
# still shown. A suite run in one start (cmake/ListTests.cmake) gets both bounds once for
# each of its tests.
set -uo pipefail

if [[ -z "${WINEPREFIX:-}" ]]; then
    # The prefix lives in the program's build tree: walk up to the tree's top.
    folder="$(cd "$(dirname "$1")" && pwd)"
    while [[ "$folder" != / && ! -f "$folder/CMakeCache.txt" ]]; do
        folder="$(dirname "$folder")"
    done
    export WINEPREFIX="$folder/wine"
fi

export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: the programs need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

user="kalvortest-$$-$RANDOM"
export USER="$user" USERNAME="$user" LOGNAME="$user"
# Wine makes a new user's Documents and Pictures links into the Unix home of the session
# ($HOME, or its XDG folders, when this run starts the session): each run gets a home of its
# own for them. Caches stay where they were.
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}"
unix_home="$(mktemp -d)"
export HOME="$unix_home"

factor=${KALVOR_TEST_TIMEOUT_FACTOR:-1}
start_seconds=$(( ${KALVOR_WINE_START_SECONDS:-60} * factor ))
exit_seconds=$(( ${KALVOR_WINE_EXIT_SECONDS:-30} * factor ))
run_seconds=${KALVOR_WINE_RUN_SECONDS:-290}
run_deadline=$(( SECONDS + run_seconds ))
export KALVOR_WINE_RUN_TOKEN="$user"
ended_pattern="^kalvor-test-program $KALVOR_WINE_RUN_TOKEN: ended with status [0-9]+"

# The program's output goes through files: Wine's own processes that the program starts
# on its way (the desktop, services) live on and would keep a pipe open, so that ctest
# would wait on it until the test's time-out.
output="$(mktemp)" errors="$(mktemp)"

cleanup() {
    [[ -n "${wine_pid:-}" ]] && kill -KILL "$wine_pid" 2> /dev/null
    rm -f "$output" "$errors"
    rm -rf "$WINEPREFIX/drive_c/users/$user" "$unix_home"
}
trap 'cleanup; exit 143' TERM INT

# The status the program said it ended its tests with; empty when it has not said so.
said_status() {
    grep -Eo "$ended_pattern" "$errors" | tail -n 1 | grep -Eo '[0-9]+$'
}

# Starts the program once and waits for it. The status is 124 when it was ended for having
# printed nothing by the start bound.
run_once() {
    : > "$output"
    : > "$errors"
    wine "$@" > "$output" 2> "$errors" &
    wine_pid=$!
    local start_deadline=$(( SECONDS + start_seconds )) exit_deadline=""
    while kill -0 "$wine_pid" 2> /dev/null; do
        if (( SECONDS >= run_deadline )); then
            end_program
            echo "wine-run: the program had not ended $run_seconds s after the first start; ended it" >> "$errors"
            return 124
        fi
        if [[ ! -s "$output" ]] && (( SECONDS >= start_deadline )); then
            end_program
            return 124
        fi
        if [[ -z "$exit_deadline" && -n "$(said_status)" ]]; then
            exit_deadline=$(( SECONDS + exit_seconds ))
        fi
        if [[ -n "$exit_deadline" ]] && (( SECONDS >= exit_deadline )); then
            end_program
            local said
            said="$(said_status)"
            echo "wine-run: the program ended its tests with status $said, but its process had not ended $exit_seconds s later; ended it" >> "$errors"
            return "$said"
        fi
        sleep 0.2
    done
    wait "$wine_pid" 2> /dev/null
    local status=$?
    wine_pid=""
    local said
    said="$(said_status)"
    if (( status > 128 && status < 128 + 65 )) && [[ -n "$said" ]]; then
        echo "wine-run: the program ended its tests with status $said, then its process was killed by signal $(( status - 128 ))" >> "$errors"
        return "$said"
    fi
    return $status
}

end_program() {
    kill -KILL "$wine_pid" 2> /dev/null
    wait "$wine_pid" 2> /dev/null
    wine_pid=""
}

run_once "$@"
status=$?
if [[ $status -eq 124 && ! -s "$output" ]]; then
    echo "wine-run: the program printed nothing within $start_seconds s of its start; ended it and starting it once more" >&2
    cat "$errors" >&2
    run_once "$@"
    status=$?
elif [[ $status -ne 0 && ! -s "$output" ]]; then
    # Seen now and then (twice in some thousand runs): wine ends at once, with an error
    # status and without a word, having started nothing.
    echo "wine-run: wine ended with status $status before the program printed anything; starting it once more" >&2
    cat "$errors" >&2
    run_once "$@"
    status=$?
fi
if [[ $status -eq 124 && ! -s "$output" ]]; then
    echo "wine-run: the program printed nothing within $start_seconds s of its start again; ended it" >&2
fi
cat "$output"
cat "$errors" >&2
cleanup
exit $status
