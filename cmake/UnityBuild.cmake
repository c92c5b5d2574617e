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
# compiled on its own (kalvor_write_unity_batches, run once every target exists).

option(KALVOR_UNITY_BUILD "Compile the sources of each library and test program in batches" ON)
set(KALVOR_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per batch of a batched compile")

# kalvor_use_unity_build(<target>)
function(kalvor_use_unity_build target)
    if(NOT KALVOR_UNITY_BUILD OR NOT TARGET ${target})
        return()
    endif()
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

# Whether a source is compiled on its own rather than in a batch: see KALVOR_UNITY_LEAKS.
function(kalvor_unity_source_is_alone path result)
    set(alone OFF)
    if(path MATCHES "/windows/")
        set(alone ON)
    else()
        file(STRINGS "${path}" leaks LIMIT_COUNT 1 REGEX "^#[ \t]*(${KALVOR_UNITY_LEAKS})")
        if(leaks)
            set(alone ON)
        endif()
    endif()
    set(${result} ${alone} PARENT_SCOPE)
endfunction()

# The batches are written here rather than by CMake's own UNITY_BUILD, which includes each
# source by its absolute path: a batch's text, and every __FILE__ in it, would then differ
# from one clone to the next, and a compiler cache warmed by a build in one folder would
# serve none of the batches of a clone in another. Ours include their sources by a path
# relative to the batch, which is the same in every clone whose build tree sits at the same
# place in it (build/, as make gives); the cache makes the command line's paths relative
# to the clone itself (CCACHE_BASEDIR, set by the Makefile).
function(kalvor_write_unity_batches)
    get_property(targets GLOBAL PROPERTY KALVOR_UNITY_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        get_target_property(sourceDir ${target} SOURCE_DIR)
        get_target_property(binaryDir ${target} BINARY_DIR)
        set(batchDir "${binaryDir}/CMakeFiles/${target}.dir/Batches")
        set(batched "")
        set(batchedSources "")
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<")
                continue()
            endif()
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${sourceDir}")
            if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS "${path}")
                continue()
            endif()
            # A source with options of its own is compiled with them, on its own.
            get_source_file_property(ownOptions "${path}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
            get_source_file_property(ownDefinitions "${path}" TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
            get_source_file_property(headerOnly "${path}" TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
            if(ownOptions OR ownDefinitions OR headerOnly)
                continue()
            endif()
            kalvor_unity_source_is_alone("${path}" alone)
            if(NOT alone)
                list(APPEND batched "${path}")
                list(APPEND batchedSources "${source}")
            endif()
        endforeach()

        list(LENGTH batched count)
        if(count LESS 2)
            continue()
        endif()
        set(index 0)
        set(batchFiles "")
        while(batched)
            list(LENGTH batched left)
            if(left GREATER KALVOR_UNITY_BATCH_SIZE)
                list(SUBLIST batched 0 ${KALVOR_UNITY_BATCH_SIZE} batch)
                list(SUBLIST batched ${KALVOR_UNITY_BATCH_SIZE} -1 batched)
            else()
                set(batch "${batched}")
                set(batched "")
            endif()
            set(text "// One batch of ${target}'s sources, compiled as one translation unit (cmake/UnityBuild.cmake).\n")
            foreach(path IN LISTS batch)
                file(RELATIVE_PATH relative "${batchDir}" "${path}")
                string(APPEND text "#include \"${relative}\"\n")
            endforeach()
            set(batchFile "${batchDir}/batch_${index}.cpp")
            file(CONFIGURE OUTPUT "${batchFile}" CONTENT "${text}" @ONLY)
            list(APPEND batchFiles "${batchFile}")
            math(EXPR index "${index} + 1")
        endwhile()
        # The batched sources leave the target's list, which then compiles its batches in
        # their place; a source two programs share is batched in each. The whole list stays
        # with the target for the layering check (cmake/LinkGraph.cmake).
        set_target_properties(${target} PROPERTIES KALVOR_LISTED_SOURCES "${sources}")
        list(REMOVE_ITEM sources ${batchedSources})
        set_target_properties(${target} PROPERTIES SOURCES "${sources};${batchFiles}")
    endforeach()
endfunction()

if(KALVOR_UNITY_BUILD)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kalvor_write_unity_batches)
endif()
