#!/usr/bin/env bash
# Runs test programs built with ThreadSanitizer, one after the other, on the test display.
# Any report of the sanitiser fails its program (exit status 66) and so the run.
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: $0 program..." >&2; exit 2; }

# Some kernels randomise addresses more widely than this compiler's sanitiser allows;
# run without address randomisation where the system lets us.
prefix=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    prefix=(setarch "$(uname -m)" -R)
fi

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"

for program in "$@"; do
    echo "== ${program}"
    "${prefix[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" "$(dirname "$0")/with-xsettings.sh" "$program"
done
