#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: sets up the tree's own Wine prefix once,
# keeps one Wine server running for the whole run, and runs ctest under Xvfb as the Linux
# suite does (the framework's windows need a display under Wine too). Wine's services are
# started once before the tests (wineboot), so that no test pays for them. Further
# arguments go to ctest.
#   tools/windows/run-tests.sh <build tree> [jobs] [ctest arguments...]
#
# The prefix starts no debugger on an unhandled exception: a crashed program ends with the
# exception's code, as on a Windows without a debugger. Wine's own (winedbg --auto) would
# attach to every test's crashed studio and read the debug information of its executable
# before letting it end, which takes minutes.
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

# An empty debugger command cannot be started, so Wine lets the crashed program end.
export AEDEBUG_KEY='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'

status=0
(
    cd "$tree"
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        bash -c 'wineserver --persistent; wineboot < /dev/null > /dev/null 2>&1; wine reg add "$AEDEBUG_KEY" /v Debugger /t REG_SZ /d "" /f > /dev/null 2>&1; ctest --output-on-failure -j "$1" --timeout 300 "${@:2}"; status=$?; wineserver --kill; exit $status' \
        run-tests "$jobs" "${@:3}"
) || status=$?
exit $status
