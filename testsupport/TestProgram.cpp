// What every test program does around its tests.
//
// Each test process gets its own empty home folder (IsolatedHome.h), so tests never read
// or write the real user's settings and parallel test processes never see each other's
// files. JUCE's GUI side is initialised once for the process.

#include "testsupport/TestProgram.h"
#include "testsupport/IsolatedHome.h"

#if ! defined(_WIN32)
    #include "testsupport/DesktopWindows.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <string>

int kalvor::testsupport::runTestProgram (int argc, char** argv)
{
    // Crash collection started inside a test starts its helper from this executable. A
    // program that does not play that role must not run its tests again as the helper.
    if (argc > 1 && std::string (argv[1]) == "--studio-crash-helper")
    {
        std::fprintf (stderr, "%s cannot act as the crash helper\n", argv[0]);
        return 2;
    }

    const auto home = kalvor::testsupport::makeIsolatedHome();
    int result = 0;

    // A bare Xvfb has no window manager: give the display the atoms one would bring before
    // JUCE opens it, and let X protocol errors pass as they do in the studio itself.
#if ! defined(_WIN32)
    kalvor::testsupport::provideWindowManagerAtoms();
#endif

    {
        juce::ScopedJuceInitialiser_GUI juce;
#if ! defined(_WIN32)
        kalvor::testsupport::ignoreXErrors();
#endif
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    if (std::getenv ("KALVOR_KEEP_TEST_HOME") == nullptr)
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }

    return result;
}
