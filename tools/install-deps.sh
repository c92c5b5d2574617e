#!/usr/bin/env bash
# Installs the Debian packages the studio needs to build, run, test and format; only the
# missing ones, so a second run does nothing. Uses sudo when not run as root. It needs
# nothing but bash and apt, so it also sets up a fresh Debian 12, which has no make yet:
#   tools/install-deps.sh && make test
# With the argument "windows" it installs what the Windows build needs instead (`make
# windows`): the mingw-w64 cross compiler, Wine, GoogleTest's sources, and access to
# Debian's source packages, from which tools/windows/build-deps.sh builds the codec
# libraries that Debian packages for Linux only.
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
    libpng-dev libjpeg-dev libgif-dev zlib1g-dev
    libfftw3-dev
    libfmt-dev libspdlog-dev rapidjson-dev
    libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
    xvfb xauth gdb unzip flac
    clang libclang-rt-14-dev
)

windows_packages=(
    mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev wine wine64 googletest dpkg-dev xz-utils
    build-essential make cmake ninja-build ccache lld llvm xvfb xauth
    juce-modules-source libfmt-dev libspdlog-dev rapidjson-dev libcpp-httplib-dev
)

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

# The codec libraries for Windows are built from Debian's own source packages, so apt
# needs their index once.
source_list=/etc/apt/sources.list.d/kalvor-debian-sources.sources
needs_update=false
if [[ "${1:-}" == "windows" ]]; then
    packages=("${windows_packages[@]}")
    if [[ ! -f "$source_list" ]]; then
        printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm" \
            "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
            "${sudo[@]}" tee "$source_list" > /dev/null
        needs_update=true
    fi
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    [[ "$needs_update" == false ]] || "${sudo[@]}" apt-get update -qq
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
