// What every test program does around its tests.
//
// Each test gets its own empty home folder (HOME, XDG_CONFIG_HOME, TMPDIR), so tests never
// read or write the real user's settings, parallel test processes never see each other's
// files, and a test never finds what an earlier test of the same process left there
// (settings, crash reports, temporary files): the test run starts one process per test,
// but a program run on its own runs them all, in any order (--gtest_shuffle). JUCE's GUI
// side is initialised once for the process.
//
// The home folder's .asoundrc adds a silent ALSA device, "Silent test device" (ALSA's
// null PCM), so JUCE's own ALSA device type has something to open on machines without
// a sound card. It is not paced: its callbacks come as fast as the CPU allows. Tests
// that need real-time pacing use the device type of SilentAudioDevice.h, which offers
// a device of the same name.

#include "testsupport/TestProgram.h"
#include "testsupport/DesktopWindows.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TextLayoutCaches.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <string>

namespace
{
    std::filesystem::path makeProcessFolder()
    {
        const char* base = std::getenv ("TMPDIR");
        std::string pattern = std::string (base != nullptr && base[0] == '/' ? base : "/tmp") + "/kalvor-test-home-XXXXXX";

        if (::mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("mkdtemp");
            std::exit (2);
        }

        return pattern;
    }

    /** Makes an empty home folder and points HOME, XDG_CONFIG_HOME and TMPDIR into it. Only
        the first call, before any other thread runs, can add a variable; later calls replace
        values, which never moves the environment's array under a thread reading it. */
    void useNewHome (const std::filesystem::path& home)
    {
        std::filesystem::create_directories (home / ".config");
        std::filesystem::create_directories (home / "tmp");

        std::ofstream (home / ".asoundrc") << "pcm.kalvortest {\n"
                                              "    type null\n"
                                              "    hint { show on; description \"Silent test device\" }\n"
                                              "}\n";

        ::setenv ("HOME", home.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv ("TMPDIR", (home / "tmp").c_str(), 1);
    }

    /** Starts each test as a process of its own would start: in a home folder of its own
        inside the process's folder, with nothing left posted by the test before it, a
        message loop that runs and no text laid out in an earlier test's typefaces. Earlier
        tests' homes stay until the process ends: what an earlier test started may still
        hold a path into its own. */
    class FreshStartForEachTest : public ::testing::EmptyTestEventListener
    {
    public:
        explicit FreshStartForEachTest (std::filesystem::path processFolderToUse) : processFolder (std::move (processFolderToUse)) {}

        void OnTestStart (const ::testing::TestInfo&) override { useNewHome (processFolder / ("test-" + std::to_string (++testsStarted))); }
        void OnTestEnd (const ::testing::TestInfo&) override
        {
            kalvor::testsupport::settleMessageLoop();
            kalvor::testsupport::forgetTextLayouts();
        }

    private:
        std::filesystem::path processFolder;
        int testsStarted = 0;
    };
} // namespace

int kalvor::testsupport::runTestProgram (int argc, char** argv)
{
    // Crash collection started inside a test starts its helper from this executable. A
    // program that does not play that role must not run its tests again as the helper.
    if (argc > 1 && std::string (argv[1]) == "--studio-crash-helper")
    {
        std::fprintf (stderr, "%s cannot act as the crash helper\n", argv[0]);
        return 2;
    }

    const auto processFolder = makeProcessFolder();
    useNewHome (processFolder / "program");
    int result = 0;

    // A bare Xvfb has no window manager: give the display the atoms one would bring before
    // JUCE opens it, and let X protocol errors pass as they do in the studio itself.
    kalvor::testsupport::provideWindowManagerAtoms();

    {
        juce::ScopedJuceInitialiser_GUI juce;
        kalvor::testsupport::ignoreXErrors();
        ::testing::InitGoogleTest (&argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append (new FreshStartForEachTest (processFolder));
        result = RUN_ALL_TESTS();
    }

    if (std::getenv ("KALVOR_KEEP_TEST_HOME") == nullptr)
    {
        std::error_code ignored;
        std::filesystem::remove_all (processFolder, ignored);
    }

    return result;
}
