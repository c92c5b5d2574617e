# Which tests the Windows build runs under Wine (`make windows-test`). Every test program is
# built; the lists below say what is not run yet, and why. The README repeats them.

# Programs built but not run on Windows yet: their windows, the VST3 plug-ins they host and
# crash collection's helper come with the second part of the Windows build.
set(KALVOR_WINDOWS_UNRUN_PROGRAMS)

# Single tests left out of the Windows run, as GoogleTest patterns, each with its reason.
set(KALVOR_WINDOWS_LEFT_OUT_TESTS)

# kalvor_windows_leave_out(<reason> <pattern>...)
macro(kalvor_windows_leave_out reason)
    list(APPEND KALVOR_WINDOWS_LEFT_OUT_TESTS ${ARGN})
endmacro()
