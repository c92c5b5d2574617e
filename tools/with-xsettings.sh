#!/usr/bin/env bash
# Runs a command on the current X display with an XSETTINGS manager (xsettingsd) serving
# a light theme at scale 1, as every desktop's settings daemon does.
#
# Without one, the framework asks /usr/bin/gsettings for the theme and the scale through
# its child-process class, and that class closes its output pipe twice. The second close
# can land on a descriptor another thread of the test program has just opened (a preset
# being renamed into place, a file being read), which then fails as "Could not commit" or
# "cannot be read" now and then under load. With the settings on the display, no child
# process is started at all. Test instruments loaded into a test program are covered too:
# their own copy of the framework reads the same display.
#
# usage: with-xsettings.sh command [argument...]
set -uo pipefail
[[ $# -gt 0 ]] || { echo "usage: $0 command [argument...]" >&2; exit 2; }
[[ -n ${DISPLAY:-} ]] || { echo "with-xsettings.sh: no DISPLAY to serve" >&2; exit 2; }
command -v xsettingsd >/dev/null || { echo "xsettingsd is missing: run tools/install-deps.sh" >&2; exit 2; }

settings=$(mktemp)
cat >"$settings" <<'SETTINGS'
Net/ThemeName "Adwaita"
Gdk/WindowScalingFactor 1
SETTINGS

log=$(mktemp)
xsettingsd -c "$settings" 2>"$log" &
daemon=$!

stop_daemon()
{
    kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
    rm -f "$settings" "$log"
}

# The daemon serves once it owns the display's settings selection, which it says on its
# error output. Nothing else connects meanwhile: a server started without -noreset resets
# whenever its last client leaves, and a client that came and went before the daemon
# connected could make the daemon's own connection fail. A busy machine may take a while,
# so the wait is generous.
deadline=$((SECONDS + 60))
until grep -q "Took ownership of selection" "$log"; do
    if ! kill -0 "$daemon" 2>/dev/null || ((SECONDS >= deadline)); then
        echo "with-xsettings.sh: xsettingsd did not take the display's settings:" >&2
        cat "$log" >&2
        stop_daemon
        exit 125
    fi
    sleep 0.1
done

"$@"
status=$?
stop_daemon
exit $status
