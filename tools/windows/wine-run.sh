#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in the build tree's own Wine
# prefix (<build tree>/wine, set up by tools/windows/run-tests.sh), quietly. CMake uses it
# as the emulator that lists and runs the test programs:
#   tools/windows/wine-run.sh <program.exe> [arguments...]
#
# Every run gets a Windows user of its own: Wine takes the user's name from USER, and the
# shell folders the studio asks for (application data, Documents, Pictures) lie in that
# user's profile, so test processes running side by side never share settings or files.
# The profile is removed when the program ends.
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
# Wine makes a new user's Documents and Pictures links into the Unix home ($HOME, or its
# XDG folders): each run gets a home of its own for them. Caches stay where they were.
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}"
unix_home="$(mktemp -d)"
export HOME="$unix_home"

# The program's output goes through files: Wine's own processes that the program starts
# on its way (the desktop, services) live on and would keep a pipe open, so that ctest
# would wait on it until the test's time-out.
output="$(mktemp)" errors="$(mktemp)"
wine "$@" > "$output" 2> "$errors"
status=$?
# Now and then (twice in some thousand runs) wine ends at once, with an error status and
# without a word, having started nothing: every test program prints before it does
# anything. Such a run is started once more, and says so.
if [[ $status -ne 0 && ! -s "$output" ]]; then
    echo "wine-run: wine ended with status $status before the program printed anything; starting it once more" >&2
    cat "$errors" >&2
    wine "$@" > "$output" 2> "$errors"
    status=$?
fi
cat "$output"
cat "$errors" >&2
rm -f "$output" "$errors"
rm -rf "$WINEPREFIX/drive_c/users/$user" "$unix_home"
exit $status
