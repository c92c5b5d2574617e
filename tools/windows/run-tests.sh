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
# Under one Wine session every user's Documents and Pictures are links into the Unix home
# the session started with, whatever HOME a program is started with: the session gets an
# empty home in the tree, so that no test writes into the real user's home.
export HOME="$tree/wine-home"
rm -rf "$HOME"
mkdir -p "$HOME"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "Setting up the Wine prefix $WINEPREFIX"
    wineboot --init > /dev/null 2>&1 || true
    wineserver --wait
fi

# Inside the display: one Wine server for the whole run, Wine's services started, the
# prefix's settings made, then ctest.
inside_display='
    wineserver --persistent
    wineboot < /dev/null > /dev/null 2>&1
    # An empty debugger command cannot be started, so Wine lets a crashed program end.
    wine reg add "HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug" /v Debugger /t REG_SZ /d "" /f > /dev/null 2>&1
    # Xvfb has no window manager, and Wine waits two seconds on every window it hides for
    # a window manager to confirm it (a journey through the dialogs of the studio took over
    # a minute so); the windows of an unmanaged program are unmapped without waiting.
    wine reg add "HKCU\Software\Wine\X11 Driver" /v Managed /t REG_SZ /d N /f > /dev/null 2>&1
    # ctest lists the test programs one after another as it starts; listed side by side
    # first, they cost the run a few seconds instead of minutes.
    find . \( -path ./wine -o -path ./deps \) -prune -o -name CTestTestfile.cmake -print0 |
        xargs -0 sed -n "s/^include(\"\(.*_include\.cmake\)\")\$/\1/p" |
        xargs -P "$1" -I {} cmake -DKALVOR_LIST_ONLY=1 -P {} > /dev/null
    ctest --output-on-failure -j "$1" --timeout 300 "${@:2}"
    status=$?
    wineserver --kill
    exit $status'

status=0
(
    cd "$tree"
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c "$inside_display" run-tests "$jobs" "${@:3}"
) || status=$?
exit $status
