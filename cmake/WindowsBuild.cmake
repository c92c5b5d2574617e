# What the Windows cross build (cmake/mingw-w64-x86_64.cmake, `make windows`) takes from
# the build machine and from tools/windows/build-deps.sh.

# Resource scripts (the application manifest, app/Studio.rc) through mingw's windres.
enable_language(RC)

# LLVM's linker instead of GNU ld, which takes minutes for each test program: the compiler
# driver finds tools/windows/lld/collect2 on its program search path before its own link
# step, and that hands the command line to ld.lld. Without ld.lld, GNU ld links.
find_program(KALVOR_LLD_PROGRAM ld.lld)
if(KALVOR_LLD_PROGRAM)
    add_link_options("-B${CMAKE_SOURCE_DIR}/tools/windows/lld/")
    # Its MinGW flavour knows --whole-archive but not the --push-state that CMake wraps
    # it in for GNU ld.
    set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
    set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
endif()

# JUCE's CMake package (module sources and juceaide) is the build machine's own.
file(GLOB KALVOR_JUCE_CONFIG_DIRS "/usr/lib/*/cmake/JUCE-7.0.5")
list(GET KALVOR_JUCE_CONFIG_DIRS 0 JUCE_DIR)

# Header-only libraries from Debian's Linux packages: fmt and spdlog in their header-only
# forms, and RapidJSON. Only these folders of the machine's /usr/include are made visible,
# so no Linux system header can reach a Windows compile.
set(KALVOR_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${KALVOR_HOST_HEADERS}")
foreach(entry fmt spdlog rapidjson)
    if(NOT EXISTS "${KALVOR_HOST_HEADERS}/${entry}")
        file(CREATE_LINK "/usr/include/${entry}" "${KALVOR_HOST_HEADERS}/${entry}" SYMBOLIC)
    endif()
endforeach()
include_directories(SYSTEM "${KALVOR_HOST_HEADERS}")

add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
add_library(spdlog::spdlog INTERFACE IMPORTED)
set_target_properties(spdlog::spdlog PROPERTIES
    INTERFACE_COMPILE_DEFINITIONS "SPDLOG_HEADER_ONLY=1;SPDLOG_FMT_EXTERNAL=1"
    INTERFACE_LINK_LIBRARIES fmt::fmt)

# The codec libraries built from Debian's sources, and zlib from libz-mingw-w64-dev; all
# linked statically.
# (FLAC's own package file insists on Ogg, which the build leaves out.)
find_library(KALVOR_FLAC_LIBRARY NAMES libFLAC.a FLAC REQUIRED)
find_path(KALVOR_FLAC_INCLUDE_DIR FLAC/all.h REQUIRED)
add_library(FLAC::FLAC STATIC IMPORTED)
set_target_properties(FLAC::FLAC PROPERTIES
    IMPORTED_LOCATION "${KALVOR_FLAC_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${KALVOR_FLAC_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
