#!/usr/bin/env bash
# Builds the libraries the Windows build needs and Debian packages for Linux only, from
# Debian's own sources, with the mingw-w64 cross compiler, into <folder>/install:
#   - FLAC, libpng and libjpeg (JUCE's codecs: Debian's JUCE comes without the copies
#     JUCE bundles, so its FLAC, PNG and JPEG code includes the libraries' headers), and
#     giflib (the studio's GIF decoder), from Debian's source packages (apt-get source;
#     tools/install-deps.sh windows enables them);
#   - cpp-httplib for the fake drum module, without HTTPS, split into declarations and a
#     compiled library as Debian's Linux package has it (the source package has the whole
#     header-only library);
#   - GoogleTest, from Debian's googletest package (/usr/src/googletest).
# zlib comes ready built for mingw-w64 (libz-mingw-w64-dev). Each library is built once;
# delete <folder> to build them again.
#   tools/windows/build-deps.sh build-windows/deps
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
deps="$(mkdir -p "$1" && cd "$1" && pwd)"
jobs="${JOBS:-$(nproc)}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
install="$deps/install"
mkdir -p "$deps/src" "$deps/build" "$install"

# One source package, unpacked with Debian's patches applied, into src/<package>.
fetch() {
    local package="$1"
    [[ -d "$deps/src/$package" ]] && return
    local scratch="$deps/src/.fetch-$package"
    rm -rf "$scratch" && mkdir -p "$scratch"
    (cd "$scratch" && apt-get source -qq "$package" > /dev/null)
    local unpacked
    unpacked="$(find "$scratch" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    mv "$unpacked" "$deps/src/$package"
    rm -rf "$scratch"
}

# Through the compiler cache when there is one, as the studio's own sources: a fresh clone
# then builds the libraries from the cache (the Makefile sets the cache's base folder).
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Configures, builds and installs one CMake project as static libraries, once.
build() {
    local name="$1" source="$2"
    shift 2
    [[ -f "$deps/build/$name.done" ]] && return
    rm -rf "$deps/build/$name"
    cmake -S "$source" -B "$deps/build/$name" -G Ninja --log-level=WARNING "${launcher[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKALVOR_WINDOWS_DEPS="$install" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$install" \
        -DCMAKE_PREFIX_PATH="$install" -DBUILD_SHARED_LIBS=OFF "$@" > /dev/null
    cmake --build "$deps/build/$name" -j "$jobs" > /dev/null
    cmake --install "$deps/build/$name" > /dev/null
    touch "$deps/build/$name.done"
}

fetch flac
fetch libpng1.6
fetch libjpeg-turbo
fetch giflib
fetch cpp-httplib

build flac "$deps/src/flac" -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF \
    -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
build libpng "$deps/src/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF \
    -DPNG_TESTS=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
build libjpeg "$deps/src/libjpeg-turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF

# cpp-httplib in the form Debian's Linux package has: the declarations in httplib.h, the
# rest compiled once into a library. (Whole, the header costs every source that includes it
# the library's compile: on Windows most of the fake module's build.) The split is the one
# the library's own split.py makes: what lies between its two marker lines is the
# implementation.
split_httplib() {
    local split="$deps/src/httplib-split"
    [[ -f "$split/CMakeLists.txt" ]] && return
    rm -rf "$split" && mkdir -p "$split"
    awk -v header="$split/httplib.h" -v source="$split/httplib.cc" '
        BEGIN { print "#include \"httplib.h\"\nnamespace httplib {" > source }
        index($0, "// ------------------------------------------------------------------------") == 1 { inside = !inside; next }
        inside { gsub(/inline /, ""); print > source; next }
        { print > header }
        END { print "} // namespace httplib" > source }' "$deps/src/cpp-httplib/httplib.h"
    printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' 'project(httplib CXX)' \
        'add_library(httplib STATIC httplib.cc)' 'target_compile_features(httplib PUBLIC cxx_std_17)' \
        'install(TARGETS httplib ARCHIVE DESTINATION lib)' 'install(FILES httplib.h DESTINATION include)' \
        > "$split/CMakeLists.txt"
}
split_httplib
build httplib "$deps/src/httplib-split"

mkdir -p "$install/include"
# JUCE's JPEG code reads libjpeg's internal header too (Debian's libjpeg-dev installs it).
cp -p "$deps/src/libjpeg-turbo/jpegint.h" "$install/include/jpegint.h"

# giflib comes with a Unix makefile only: its library's sources are built by a small CMake
# project of our own, so that the toolchain file applies to them as to the others.
giflib_project="$deps/build/giflib-project"
mkdir -p "$giflib_project"
cat > "$giflib_project/CMakeLists.txt" << EOF
cmake_minimum_required(VERSION 3.16)
project(giflib C)
set(src "$deps/src/giflib")
add_library(gif STATIC \${src}/dgif_lib.c \${src}/egif_lib.c \${src}/gifalloc.c \${src}/gif_err.c
    \${src}/gif_font.c \${src}/gif_hash.c \${src}/openbsd-reallocarray.c \${src}/quantize.c)
install(TARGETS gif ARCHIVE DESTINATION lib)
install(FILES \${src}/gif_lib.h DESTINATION include)
EOF
build giflib "$giflib_project"

build googletest /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
