#!/usr/bin/env bash
# Saves PNGs of the main window, its File menu, the audio settings dialog, the
# shortcuts window and the kit view over a small generated kit, as the real components
# draw them, into a folder to look at.
#
#   tools/take-screenshots.sh [build folder] [output folder]
#
# Runs on a virtual display with a scratch home, so the user's settings stay untouched.
set -euo pipefail

build=${1:-build}
out=${2:-screenshots}
program="$build/tools/screenshots/kalvor-screenshots"

if [[ ! -x "$program" ]]; then
    echo "build first: make build (missing $program)" >&2
    exit 2
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# A silent ALSA device (ALSA's null PCM) named in the settings, so the dialog shows a
# device with its controls as on a machine with a sound card.
cat > "$home/.asoundrc" <<'ALSA'
pcm.kalvorscreenshots { type null; hint { show on; description "Silent test device" } }
ALSA
mkdir -p "$home/.config/kalvor/kalvorstudio"
echo '{ "audioDevice": "Silent test device" }' > "$home/.config/kalvor/kalvorstudio/config.json"

mkdir -p "$out"
HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$(dirname "$0")/with-xsettings.sh" "$program" "$(cd "$out" && pwd)"
