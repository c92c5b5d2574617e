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
    xvfb xauth xsettingsd gdb unzip flac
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
# needs their index once: from the same archive the machine's APT already uses for its
# release (the URIs of a "Types: deb" entry of the deb822 lists, or of a "deb" line of the
# one-line lists), so the set-up works wherever APT works.
source_list=/etc/apt/sources.list.d/kalvor-debian-sources.sources
needs_update=false

# Prints "<address> <keyring>" of the first entry for binary packages of the release
# (the release itself, not its -updates or -security suite); the keyring is "-" when the
# entry names none as a file. The list this script writes is left out.
archive_of_apt_sources() {
    local release=$1 file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$file" && "$file" != "$source_list" ]] || continue
        awk -v release="$release" '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && suites ~ ("(^| )" release "( |$)") && enabled != "no" && uris != "") {
                    split(uris, address, " ")
                    print address[1], (keyring ~ /^\// ? keyring : "-")
                    found = 1
                    exit
                }
                types = uris = suites = enabled = keyring = ""
            }
            /^#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ { next }
            {
                key = tolower($1); sub(/:$/, "", key)
                value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
                if (key == "types") types = value
                else if (key == "uris") uris = value
                else if (key == "suites") suites = value
                else if (key == "enabled") enabled = tolower(value)
                else if (key == "signed-by") keyring = value
            }
            END { if (! found) flush() }' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$file" ]] || continue
        awk -v release="$release" '
            { sub(/#.*/, "") }
            $1 != "deb" { next }
            {
                keyring = "-"
                line = $0
                if (match(line, /\[[^]]*\]/)) {
                    options = substr(line, RSTART + 1, RLENGTH - 2)
                    line = substr(line, 1, RSTART - 1) substr(line, RSTART + RLENGTH)
                    if (match(options, /signed-by=[^ \t]+/))
                        keyring = substr(options, RSTART + 10, RLENGTH - 10)
                }
                split(line, word, /[ \t]+/)
                if (word[3] == release) { print word[2], keyring; exit }
            }' "$file"
    done
}

write_source_list() {
    local release address keyring
    release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n "$release" ]] || release=bookworm
    read -r address keyring < <(archive_of_apt_sources "$release" | head -n 1) || true
    if [[ -z "${address:-}" ]]; then
        echo "APT's sources name no archive for Debian $release; add one, then run this again." >&2
        exit 1
    fi
    [[ "$keyring" != "-" ]] || keyring=/usr/share/keyrings/debian-archive-keyring.gpg

    local wanted
    wanted=$(printf '%s\n' "# Written by the studio's tools/install-deps.sh" "Types: deb-src" "URIs: $address" \
        "Suites: $release" "Components: main" "Signed-By: $keyring")

    # Written again when it differs, as one written for another archive does.
    if [[ ! -f "$source_list" || "$(cat "$source_list")" != "$wanted" ]]; then
        printf '%s\n' "$wanted" | "${sudo[@]}" tee "$source_list" > /dev/null
        needs_update=true
    fi
}

if [[ "${1:-}" == "windows" ]]; then
    packages=("${windows_packages[@]}")
    write_source_list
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
