# Run by ctest as it starts, once for each test program (cmake/TestDiscovery.cmake sets the
# KALVOR_* variables): registers the program's tests from its --gtest_list_tests, as listed
# when the program was last built.
#
# A listing is a start of the program like any other, and on a loaded machine (under Wine
# above all) a start now and then hangs or ends without a word. A listing that fails is
# therefore tried again; when every try fails, the program is registered as one failing
# test, "<program>.TestListing", whose output says why, and the other programs' tests run
# as usual. A failed listing is not kept, so the next run lists the program again.
#
# KALVOR_TEST_TIMEOUT_FACTOR (environment) lengthens each try's time limit, as it lengthens
# the tests' own waits.
#
# With KALVOR_ONE_START_PER_SUITE set (the Windows run), each suite is registered as one
# test, "<Suite>.*", that runs the suite's tests in one start of the program: a start under
# Wine costs seconds, a test mostly less. The suite gets as long as its tests would get
# one by one, and each of its tests still ends the program when it runs past 280 s
# (KALVOR_TEST_SECONDS, testsupport/TestDeadline.h), as a test of its own is ended at 290.
#
# Run as a script with KALVOR_LIST_ONLY set (cmake -DKALVOR_LIST_ONLY=1 -P
# <program>_include.cmake), it only makes the listing, once, and registers nothing: the
# Windows test run lists its programs side by side that way before ctest starts
# (tools/windows/run-tests.sh), where ctest would list them one after another.

set(kalvorListAttempts 3)
set(kalvorListSeconds 120)
if(DEFINED ENV{KALVOR_TEST_TIMEOUT_FACTOR} AND "$ENV{KALVOR_TEST_TIMEOUT_FACTOR}" MATCHES "^[1-9][0-9]*$")
    math(EXPR kalvorListSeconds "${kalvorListSeconds} * $ENV{KALVOR_TEST_TIMEOUT_FACTOR}")
endif()

# One test's registration, its name and arguments each in a bracket argument.
function(kalvor_registration name command outputVariable)
    set(text "add_test([==[${name}]==]")
    foreach(argument IN LISTS command)
        string(APPEND text " [==[${argument}]==]")
    endforeach()
    list(JOIN ARGN " " properties)
    string(APPEND text ")\nset_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${KALVOR_WORKING_DIRECTORY}]==] ${properties})\n")
    set(${outputVariable} "${text}" PARENT_SCOPE)
endfunction()

# The registration of a whole suite's tests (their full names), run in one start.
function(kalvor_suite_registration suite names outputVariable)
    list(LENGTH names count)
    list(JOIN names ":" filter)
    math(EXPR runSeconds "290 * ${count}")
    math(EXPR timeout "300 * ${count}")
    set(command ${KALVOR_RUNNER} "${KALVOR_PROGRAM}" "--gtest_filter=${filter}")
    kalvor_registration("${suite}.*" "${command}" registration TIMEOUT ${timeout})
    string(APPEND registration "set_tests_properties([==[${suite}.*]==] PROPERTIES ENVIRONMENT [==[KALVOR_WINE_RUN_SECONDS=${runSeconds};KALVOR_TEST_SECONDS=280]==])\n")
    set(${outputVariable} "${registration}" PARENT_SCOPE)
endfunction()

# The registrations of every test the listing names. A listing is made of suite lines
# ("Suite." or "Prefix/Suite/0.  # TypeParam = ...") each followed by its tests' lines, two
# spaces in ("Name" or "Name/0  # GetParam() = ..."); anything else the program printed is
# not part of it. A disabled test of a suite run in one start is left out of the start, as
# ctest leaves out a disabled test of its own.
function(kalvor_registrations_of listing outputVariable countVariable)
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\r" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    list(APPEND lines "")

    set(suite "")
    set(suiteTests "")
    set(script "")
    set(count 0)
    foreach(line IN LISTS lines)
        set(inSuite FALSE)
        if(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)( .*)?$")
            set(inSuite TRUE)
            set(name "${suite}.${CMAKE_MATCH_1}")
        endif()
        if(NOT inSuite AND suiteTests)
            kalvor_suite_registration("${suite}" "${suiteTests}" registration)
            string(APPEND script "${registration}")
            set(suiteTests "")
        endif()

        if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}")
        elseif(inSuite AND KALVOR_ONE_START_PER_SUITE)
            if(NOT name MATCHES "(^|[./])DISABLED_")
                list(APPEND suiteTests "${name}")
            endif()
            math(EXPR count "${count} + 1")
        elseif(inSuite)
            set(command ${KALVOR_RUNNER} "${KALVOR_PROGRAM}" "--gtest_filter=${name}" --gtest_also_run_disabled_tests)
            set(properties SKIP_REGULAR_EXPRESSION [==["\\[  SKIPPED \\]"]==])
            if(name MATCHES "(^|[./])DISABLED_")
                list(APPEND properties DISABLED TRUE)
            endif()
            kalvor_registration("${name}" "${command}" registration ${properties})
            string(APPEND script "${registration}")
            math(EXPR count "${count} + 1")
        else()
            set(suite "")
        endif()
    endforeach()

    set(${outputVariable} "${script}" PARENT_SCOPE)
    set(${countVariable} ${count} PARENT_SCOPE)
endfunction()

function(kalvor_list_tests)
    if(EXISTS "${KALVOR_TESTS_FILE}" AND NOT "${KALVOR_PROGRAM}" IS_NEWER_THAN "${KALVOR_TESTS_FILE}"
       AND NOT "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" IS_NEWER_THAN "${KALVOR_TESTS_FILE}")
        return()
    endif()
    file(REMOVE "${KALVOR_TESTS_FILE}")

    set(filter "")
    if(KALVOR_FILTER)
        set(filter "--gtest_filter=${KALVOR_FILTER}")
    endif()

    set(why "")
    foreach(attempt RANGE 1 ${kalvorListAttempts})
        if(NOT EXISTS "${KALVOR_PROGRAM}")
            set(why "the program ${KALVOR_PROGRAM} does not exist")
            break()
        endif()

        execute_process(
            COMMAND ${KALVOR_RUNNER} "${KALVOR_PROGRAM}" --gtest_list_tests ${filter}
            WORKING_DIRECTORY "${KALVOR_WORKING_DIRECTORY}"
            TIMEOUT ${kalvorListSeconds}
            OUTPUT_VARIABLE listing
            ERROR_VARIABLE errors
            RESULT_VARIABLE result)

        if(result STREQUAL "0")
            kalvor_registrations_of("${listing}" script count)
            if(count GREATER 0 OR listing STREQUAL "")
                file(WRITE "${KALVOR_TESTS_FILE}" "${script}")
                return()
            endif()
            set(result "no tests in what it printed")
        endif()

        set(why "try ${attempt} of ${kalvorListAttempts} ended with: ${result}\n  output:\n${listing}\n  errors:\n${errors}")
        if(attempt LESS kalvorListAttempts)
            message(STATUS "Listing the tests of ${KALVOR_PROGRAM_NAME} failed (${result}); listing them once more")
        endif()
    endforeach()

    if(KALVOR_LIST_ONLY)
        message(STATUS "The tests of ${KALVOR_PROGRAM_NAME} could not be listed now; ctest lists them again")
        return()
    endif()
    message(STATUS "The tests of ${KALVOR_PROGRAM_NAME} could not be listed; it runs as the failing test ${KALVOR_PROGRAM_NAME}.TestListing")
    string(REPLACE "\n" "\n    " why "${why}")
    set(failure "${KALVOR_PROGRAM_NAME}.TestListing")
    set(message "The tests of ${KALVOR_PROGRAM} could not be listed: ${why}")
    kalvor_registration("${failure}" "${KALVOR_CMAKE_COMMAND};-E;echo;${message}" registration
        FAIL_REGULAR_EXPRESSION [==["could not be listed"]==])
    set(kalvorFailedListing "${registration}" PARENT_SCOPE)
endfunction()

if(KALVOR_LIST_ONLY)
    set(kalvorListAttempts 1)
endif()

set(kalvorFailedListing "")
kalvor_list_tests()
if(KALVOR_LIST_ONLY)
    return()
elseif(kalvorFailedListing)
    # Registered for this run only: the next run lists the program again.
    set(kalvorFailureFile "${KALVOR_TESTS_FILE}.failed")
    file(WRITE "${kalvorFailureFile}" "${kalvorFailedListing}")
    include("${kalvorFailureFile}")
else()
    include("${KALVOR_TESTS_FILE}")
endif()
