#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: sets up the tree's own Wine prefix once,
# keeps one Wine server running for the whole run, and runs ctest under Xvfb as the Linux
# suite does (the framework's windows need a display under Wine too).
#   tools/windows/run-tests.sh <build tree> [jobs]
set -euo pipefail

tree="$(cd "$1" && pwd)"
jobs="${2:-$(nproc)}"
export WINEPREFIX="$tree/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "Setting up the Wine prefix $WINEPREFIX"
    wineboot --init > /dev/null 2>&1 || true
    wineserver --wait
fi

status=0
(
    cd "$tree"
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        bash -c 'wineserver --persistent; ctest --output-on-failure -j "$1" --timeout 300; status=$?; wineserver --kill; exit $status' \
        run-tests "$jobs"
) || status=$?
exit $status
