#pragma once

namespace kalvor::testsupport
{
    /** Runs the GoogleTest tests of a program: gives the process an empty home folder of
        its own (HOME, XDG_CONFIG_HOME, TMPDIR, with a silent ALSA device), prepares the
        test display, initialises JUCE's GUI side once and runs every test. Returns the
        program's exit status. A program that needs to do something before its tests (such
        as playing another role when started with special arguments) has its own main()
        and calls this. */
    int runTestProgram (int argc, char** argv);
} // namespace kalvor::testsupport
