#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in the build tree's own Wine
# prefix (<build tree>/wine, set up by `make windows-test`), quietly. CMake uses it as the
# emulator that lists and runs the test programs:
#   tools/windows/wine-run.sh <program.exe> [arguments...]
set -euo pipefail

if [[ -z "${WINEPREFIX:-}" ]]; then
    # The prefix lives beside the program's build tree: walk up to the tree's top.
    folder="$(cd "$(dirname "$1")" && pwd)"
    while [[ "$folder" != / && ! -f "$folder/CMakeCache.txt" ]]; do
        folder="$(dirname "$folder")"
    done
    export WINEPREFIX="$folder/wine"
fi

export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: the programs need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
