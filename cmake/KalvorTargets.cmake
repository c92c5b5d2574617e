# Helpers shared by every folder's CMakeLists.txt.

set(KALVOR_SOURCE_ROOT "${CMAKE_SOURCE_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/TestDiscovery.cmake")

# kalvor_add_library(<name> ALIAS <alias> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per folder of the layout; includes are qualified from the root.
function(kalvor_add_library name)
    cmake_parse_arguments(ARG "" "ALIAS" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    if(ARG_ALIAS)
        add_library(${ARG_ALIAS} ALIAS ${name})
    endif()
    target_include_directories(${name} PUBLIC "${KALVOR_SOURCE_ROOT}")
    target_link_libraries(${name}
        PUBLIC juce_shared ${ARG_PUBLIC_LIBS}
        PRIVATE juce::juce_recommended_warning_flags ${ARG_PRIVATE_LIBS})
    kalvor_use_unity_build(${name})
endfunction()

# kalvor_add_tests(<name> [OWN_MAIN] SOURCES ... [LIBS ...])
# A GoogleTest program whose tests are registered with ctest one by one (on Windows suite
# by suite). With OWN_MAIN the sources bring their own main(), which calls
# kalvor::testsupport::runTestProgram.
function(kalvor_add_tests name)
    if(NOT KALVOR_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE kalvor::testmain)
    endif()
    target_link_libraries(${name}
        PRIVATE ${ARG_LIBS} kalvor::testsupport
                GTest::gtest GTest::gmock juce::juce_recommended_warning_flags)
    kalvor_use_unity_build(${name})

    # On Windows some tests are built but not run (cmake/WindowsTests.cmake); those that
    # run carry the studio's manifest (app/Studio.manifest), so that their file calls meet
    # the same path limits as the studio's. A start under Wine costs seconds, so there each
    # suite runs in one start.
    if(WIN32)
        target_link_libraries(${name} PRIVATE kalvor_manifest)
        list(JOIN KALVOR_WINDOWS_LEFT_OUT_TESTS ":" leftOut)
        kalvor_discover_tests(${name} ONE_START_PER_SUITE FILTER "-${leftOut}")
    else()
        kalvor_discover_tests(${name})
    endif()
endfunction()

# kalvor_add_benchmark(<name> SOURCES ... [LIBS ...])
# A Google Benchmark program, built only for `make bench`.
function(kalvor_add_benchmark name)
    if(NOT KALVOR_BUILD_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name}
        PRIVATE ${ARG_LIBS} kalvor::testsupport benchmark::benchmark benchmark::benchmark_main)
    set_property(GLOBAL APPEND PROPERTY KALVOR_BENCHMARK_TARGETS ${name})
endfunction()

# kalvor_add_fuzz_target(<name> SOURCES ... CORPUS <folder> [LIBS ...])
# One fuzz target: a LLVMFuzzerTestOneInput over one reader, with its seed corpus (also
# every input that once crashed it) in the source tree. In the fuzz tree it becomes the
# libFuzzer program fuzz_<name> (`make fuzz`); in the test tree it is built against the
# replay main and replays its corpus as the ctest test FuzzReplay.<name>.
function(kalvor_add_fuzz_target name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    get_filename_component(corpus "${ARG_CORPUS}" ABSOLUTE)

    if(KALVOR_BUILD_FUZZERS)
        add_executable(fuzz_${name} ${ARG_SOURCES})
        target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS} kalvor::fuzzsupport juce::juce_recommended_warning_flags)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        if(NOT TARGET kalvor_fuzzers)
            add_custom_target(kalvor_fuzzers)
        endif()
        add_dependencies(kalvor_fuzzers fuzz_${name})
        set_property(GLOBAL APPEND PROPERTY KALVOR_FUZZ_TARGETS "${name} $<TARGET_FILE:fuzz_${name}> ${corpus}")
    endif()

    if(KALVOR_BUILD_TESTS)
        add_executable(fuzz_replay_${name} ${ARG_SOURCES})
        target_link_libraries(fuzz_replay_${name} PRIVATE ${ARG_LIBS} kalvor::fuzzreplay juce::juce_recommended_warning_flags)
        add_test(NAME FuzzReplay.${name} COMMAND fuzz_replay_${name} "${corpus}")
    endif()
endfunction()

# kalvor_source_definitions(<target> SOURCES <source>... DEFINITIONS <definition>...)
# Definitions that name a path of this tree or its build (a program a test starts, a folder
# it reads), on the sources that use them rather than on their whole target. Such a source
# then compiles on its own, and the batches of its target (cmake/UnityBuild.cmake) read the
# same in every clone, so that a compiler cache warmed by a build in another folder serves
# them; only the lone source is compiled again.
function(kalvor_source_definitions target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEFINITIONS" ${ARGN})
    set_property(SOURCE ${ARG_SOURCES} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS ${ARG_DEFINITIONS})
endfunction()

# kalvor_use_test_plugins(<target>)
# A test or benchmark program that hosts the in-tree VST3 test plug-ins (tools/testinstrument,
# reached through testsupport/TestInstrument.h) builds them first. Only such programs depend
# on them, so builds of other tests (the ThreadSanitizer build, say) never compile them.
function(kalvor_use_test_plugins target)
    if(TARGET ${target})
        add_dependencies(${target} kalvor_test_plugins)
    endif()
endfunction()
