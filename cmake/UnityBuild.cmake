# Batched compiles: the sources of each library and test program are compiled a batch at a
# time, each batch one translation unit that includes its sources in turn. The framework's
# headers (and GoogleTest's), most of a single source's compile time, are then parsed once
# per batch instead of once per source: five test sources of one program took 51 CPU seconds
# compiled apart and 12 as one batch. (GCC's precompiled headers were measured too: the
# framework's, some 400 MB, cost more to load than they save, 19 CPU seconds a source
# against 10 without.)
#
# A source whose headers define macros that would reach the sources after it (the system's
# windows.h, Xlib) or that must set a framework macro before the framework's headers is
# compiled on its own (kalvor_isolate_unity_sources, run once every target exists).

option(KALVOR_UNITY_BUILD "Compile the sources of each library and test program in batches" ON)
set(KALVOR_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per batch of a batched compile")

# kalvor_use_unity_build(<target>)
function(kalvor_use_unity_build target)
    if(NOT KALVOR_UNITY_BUILD OR NOT TARGET ${target})
        return()
    endif()
    set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON
        UNITY_BUILD_MODE BATCH
        UNITY_BUILD_BATCH_SIZE ${KALVOR_UNITY_BATCH_SIZE})
    # GCC warns of every class deriving from a type of an anonymous namespace (a test
    # fixture and its tests) once the file being compiled is a batch rather than the
    # source itself; compiled alone, those sources give no such warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    set_property(GLOBAL APPEND PROPERTY KALVOR_UNITY_TARGETS ${target})
endfunction()

# File-local helpers and constants (anonymous namespaces) meet the other sources of their
# batch, so their names carry their file's subject and stay unique within their target;
# a helper two sources need lives in a header of its own instead of twice.

# On Windows, the header-only logging library and the fake module's HTTP library include
# windows.h, whose macros (GetObject, CreateFile ...) would rename what the sources after
# them call. app/Logging.h keeps the logging library to Logging.cpp, so only the few sources
# that include it (or the HTTP library) themselves compile alone.
set(KALVOR_UNITY_LEAKS "include[ \t]*<(windows\\.h|X11/)|define[ \t]+JUCE_")
if(WIN32)
    string(APPEND KALVOR_UNITY_LEAKS "|include[ \t]*[\"<](spdlog/|httplib\\.h)")
endif()

function(kalvor_isolate_unity_sources)
    get_property(targets GLOBAL PROPERTY KALVOR_UNITY_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        get_target_property(sourceDir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${sourceDir}")
            if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS "${path}")
                continue()
            endif()
            set(alone OFF)
            if(path MATCHES "/windows/")
                set(alone ON)
            else()
                file(STRINGS "${path}" leaks LIMIT_COUNT 1 REGEX "^#[ \t]*(${KALVOR_UNITY_LEAKS})")
                if(leaks)
                    set(alone ON)
                endif()
            endif()
            if(alone)
                set_source_files_properties("${path}" TARGET_DIRECTORY ${target}
                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
    endforeach()
endfunction()

if(KALVOR_UNITY_BUILD)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kalvor_isolate_unity_sources)
endif()
