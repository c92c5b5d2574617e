# The test listing (cmake/ListTests.cmake) run as ctest runs it, with stand-in programs: one
# that lists tests of every shape GoogleTest prints (registered test by test and suite by
# suite), one whose listing always fails. ctest's
# add_test and set_tests_properties are stood in for too, to see what gets registered.
#   cmake -DSOURCE_ROOT=<repository> -DSCRATCH=<empty folder> -P cmake/tests/ListTests.test.cmake

function(add_test name)
    set_property(GLOBAL APPEND PROPERTY kalvorRegistered "${name}")
endfunction()
function(set_tests_properties)
    set_property(GLOBAL APPEND PROPERTY kalvorProperties "${ARGN}")
endfunction()

# expect(<condition> <message>): the condition as if() takes it, in one argument.
function(expect condition message)
    cmake_language(EVAL CODE "if(NOT (${condition}))\n message(FATAL_ERROR \"\${message}\")\nendif()")
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

# A program that lists plain, parameterised, typed and disabled tests, with lines around
# the listing that are not part of it.
file(WRITE "${SCRATCH}/lists.sh" [=[
printf 'Running main() from a test program\n'
printf 'PadGrid.\n  KeepsItsOrder\n  DISABLED_WaitsForAFix\n'
printf 'Names/NameRules.\n  RefusesReservedNames/0  # GetParam() = "CON"\n  RefusesReservedNames/1  # GetParam() = "a:b"\n'
printf 'Readers/0.  # TypeParam = int\n  ReadsBack\n'
printf 'warning: something the program said\n'
]=])
file(WRITE "${SCRATCH}/fails.sh" "echo 'cannot start' >&2\nexit 5\n")

set(KALVOR_RUNNER bash)
set(KALVOR_FILTER "")
set(KALVOR_WORKING_DIRECTORY "${SCRATCH}")
set(KALVOR_CMAKE_COMMAND "${CMAKE_COMMAND}")

# A listing becomes one test each, and is kept.
set(KALVOR_PROGRAM_NAME lists)
set(KALVOR_PROGRAM "${SCRATCH}/lists.sh")
set(KALVOR_TESTS_FILE "${SCRATCH}/lists_tests.cmake")
include("${SOURCE_ROOT}/cmake/ListTests.cmake")
get_property(names GLOBAL PROPERTY kalvorRegistered)
set(expected "PadGrid.KeepsItsOrder;PadGrid.DISABLED_WaitsForAFix;Names/NameRules.RefusesReservedNames/0;Names/NameRules.RefusesReservedNames/1;Readers/0.ReadsBack")
expect("names STREQUAL expected" "registered ${names}, expected ${expected}")
get_property(properties GLOBAL PROPERTY kalvorProperties)
expect("properties MATCHES \"PadGrid.DISABLED_WaitsForAFix;PROPERTIES;WORKING_DIRECTORY;[^;]*;SKIP_REGULAR_EXPRESSION;[^;]*;DISABLED;TRUE\"" "the disabled test is not registered as disabled: ${properties}")
expect("EXISTS \"${SCRATCH}/lists_tests.cmake\"" "the listing was not kept")

# Listed for one start per suite, each suite becomes one test that runs its tests but the
# disabled one, given as long as they would get one by one.
set_property(GLOBAL PROPERTY kalvorRegistered "")
set_property(GLOBAL PROPERTY kalvorProperties "")
set(KALVOR_ONE_START_PER_SUITE TRUE)
set(KALVOR_TESTS_FILE "${SCRATCH}/suites_tests.cmake")
include("${SOURCE_ROOT}/cmake/ListTests.cmake")
unset(KALVOR_ONE_START_PER_SUITE)
get_property(names GLOBAL PROPERTY kalvorRegistered)
set(expected "PadGrid.*;Names/NameRules.*;Readers/0.*")
expect("names STREQUAL expected" "registered ${names}, expected ${expected}")
file(READ "${SCRATCH}/suites_tests.cmake" suites)
expect("suites MATCHES \"--gtest_filter=PadGrid.KeepsItsOrder]==]\"" "the disabled test is run with its suite: ${suites}")
expect("suites MATCHES \"--gtest_filter=Names/NameRules.RefusesReservedNames/0:Names/NameRules.RefusesReservedNames/1]==]\"" "a suite's tests are not run in one start: ${suites}")
get_property(properties GLOBAL PROPERTY kalvorProperties)
expect("properties MATCHES \"Names/NameRules.\\\\*;PROPERTIES;WORKING_DIRECTORY;[^;]*;TIMEOUT;600;\"" "two tests' suite does not get 600 s: ${properties}")
expect("properties MATCHES \"ENVIRONMENT;KALVOR_WINE_RUN_SECONDS=580;KALVOR_TEST_SECONDS=280\"" "the start's bounds are not set: ${properties}")

# A program that cannot be listed becomes one failing test of its own, and its failure is
# not kept: the next run lists it again.
set_property(GLOBAL PROPERTY kalvorRegistered "")
set(KALVOR_PROGRAM_NAME fails)
set(KALVOR_PROGRAM "${SCRATCH}/fails.sh")
set(KALVOR_TESTS_FILE "${SCRATCH}/fails_tests.cmake")
include("${SOURCE_ROOT}/cmake/ListTests.cmake")
get_property(names GLOBAL PROPERTY kalvorRegistered)
expect("names STREQUAL \"fails.TestListing\"" "registered ${names}, expected fails.TestListing")
file(READ "${SCRATCH}/fails_tests.cmake.failed" failure)
expect("failure MATCHES \"could not be listed.*try 3 of 3 ended with: 5.*cannot start\"" "the failing test does not say why: ${failure}")
expect("NOT EXISTS \"${SCRATCH}/fails_tests.cmake\"" "a failed listing was kept")

message(STATUS "ListTests: every case passed")
