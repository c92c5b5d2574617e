#!/usr/bin/env bash
# Installs the Debian packages the studio needs to build, run, test and format; only the
# missing ones, so a second run does nothing. Uses sudo when not run as root. It needs
# nothing but bash and apt, so it also sets up a fresh Debian 12, which has no make yet:
#   tools/install-deps.sh && make test
set -euo pipefail

packages=(
    build-essential make cmake ninja-build ccache pkg-config clang-format lld
    juce-modules-source
    libflac-dev libcurl4-openssl-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev
    # Fonts the embedded typeface borrows the letters it lacks from: DejaVu for Greek,
    # Cyrillic and the rest of the Latin letters, Noto CJK for Japanese, Chinese, Korean.
    fonts-dejavu-core fonts-noto-cjk
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libpng-dev libjpeg-dev zlib1g-dev
    libfftw3-dev
    libfmt-dev libspdlog-dev rapidjson-dev libicu-dev
    libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
    xvfb xauth gdb unzip flac
    clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
