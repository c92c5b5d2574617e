# Registers the tests of a GoogleTest program with ctest one by one, listing them when ctest
# starts (cmake/ListTests.cmake does the listing). Unlike CMake's own discovery, a program
# whose listing fails or hangs is listed again, and one that still cannot be listed becomes
# a failing test of its own: the rest of the run goes on. The listing is kept until the
# program is built anew.

set(KALVOR_LIST_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ListTests.cmake")

# kalvor_discover_tests(<target> [ONE_START_PER_SUITE] [FILTER <GoogleTest filter>])
# With ONE_START_PER_SUITE each suite is one test of ctest's, run in one start.
function(kalvor_discover_tests target)
    cmake_parse_arguments(ARG "ONE_START_PER_SUITE" "FILTER" "" ${ARGN})

    # The program runs through the cross build's emulator (Wine) where there is one.
    get_target_property(runner ${target} CROSSCOMPILING_EMULATOR)
    if(NOT runner)
        set(runner "")
    endif()

    set(testsFile "${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake")
    set(includeFile "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
    file(GENERATE OUTPUT "${includeFile}" CONTENT
"set(KALVOR_PROGRAM_NAME [==[${target}]==])
set(KALVOR_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(KALVOR_RUNNER [==[${runner}]==])
set(KALVOR_FILTER [==[${ARG_FILTER}]==])
set(KALVOR_ONE_START_PER_SUITE ${ARG_ONE_START_PER_SUITE})
set(KALVOR_WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KALVOR_TESTS_FILE [==[${testsFile}]==])
set(KALVOR_CMAKE_COMMAND [==[${CMAKE_COMMAND}]==])
include([==[${KALVOR_LIST_TESTS_SCRIPT}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${includeFile}")
endfunction()
