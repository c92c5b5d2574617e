// What every test program does around its tests.
//
// Each test process gets its own empty home folder (IsolatedHome.h), so tests never read
// or write the real user's settings and parallel test processes never see each other's
// files; inside it, each test gets an empty home of its own, so a test never finds what an
// earlier test of the same process left there (settings, crash reports, temporary files):
// the Linux run starts one process per test, the Windows run one per suite, and a program
// run on its own runs them all, in any order (--gtest_shuffle). KALVOR_TEST_SECONDS, where
// set, ends the program when a test runs past that many seconds (TestDeadline.h). JUCE's GUI side is initialised once for the process.
// Every file chooser shows the framework's browser window, which a test can answer, where
// the studio would show the system's own dialog. Windows repaint as the studio's do where
// the display reports no vertical blank (under Wine).

#include "testsupport/TestProgram.h"
#include "app/FileChoosers.h"
#include "app/VBlankStandIn.h"
#include "testsupport/IsolatedHome.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/RunnerToken.h"
#include "testsupport/TestDeadline.h"
#include "testsupport/TextLayoutCaches.h"

#if ! defined(_WIN32)
    #include "testsupport/DesktopWindows.h"
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace
{
    /** Starts each test as a process of its own would start: in a home folder of its own
        inside the process's, with nothing left posted by the test before it, a message
        loop that runs and no text laid out in an earlier test's typefaces. Earlier tests'
        homes stay until the process ends: what an earlier test started may still hold a
        path into its own. */
    class FreshStartForEachTest : public ::testing::EmptyTestEventListener
    {
    public:
        explicit FreshStartForEachTest (std::filesystem::path processHomeToUse) : processHome (std::move (processHomeToUse)) {}

        void OnTestStart (const ::testing::TestInfo&) override { kalvor::testsupport::moveToNewHome (processHome, "test-" + std::to_string (++testsStarted)); }

        void OnTestEnd (const ::testing::TestInfo&) override
        {
            kalvor::testsupport::settleMessageLoop();
            kalvor::testsupport::forgetTextLayouts();
        }

    private:
        std::filesystem::path processHome;
        int testsStarted = 0;
    };

    bool isListing (int argc, char** argv)
    {
        for (int i = 1; i < argc; ++i)
            if (std::string_view (argv[i]) == "--gtest_list_tests")
                return true;

        return false;
    }

    /** The limit KALVOR_TEST_SECONDS sets on each test, in whole seconds; none when unset. */
    std::optional<std::chrono::seconds> limitForEachTest()
    {
        const char* text = std::getenv ("KALVOR_TEST_SECONDS");

        if (text == nullptr)
            return std::nullopt;

        char* end = nullptr;
        const auto seconds = std::strtol (text, &end, 10);

        if (end == text || *end != '\0' || seconds <= 0)
            return std::nullopt;

        return std::chrono::seconds (seconds);
    }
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

    // A listing of the tests (how ctest learns them when it starts) needs neither a home nor
    // the framework's GUI side, and costs the run less the sooner it prints: under Wine the
    // GUI side's first start in a new user's session is the slowest part of a start.
    if (isListing (argc, argv))
    {
        ::testing::InitGoogleTest (&argc, argv);
        return kalvor::testsupport::runnertoken::sayEnded (RUN_ALL_TESTS());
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
        filechoosers::ScopedFrameworkBrowsers answerableChoosers;
        kalvor::studio::VBlankStandIn repaintsAsTheStudioGetsThem;
#if ! defined(_WIN32)
        kalvor::testsupport::ignoreXErrors();
#endif
        ::testing::InitGoogleTest (&argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append (new FreshStartForEachTest (home));

        if (const auto limit = limitForEachTest())
            ::testing::UnitTest::GetInstance()->listeners().Append (new kalvor::testsupport::TestDeadline (*limit));

        result = RUN_ALL_TESTS();
    }

#if defined(_WIN32)
    // The runner removes the Windows user's profile, and the Unix home Wine linked its
    // Documents and Pictures into, once the process has ended. A walk of the profile from
    // here would go through those links, which the mingw C++ library cannot tell from
    // folders.
    juce::ignoreUnused (home);
#else
    if (std::getenv ("KALVOR_KEEP_TEST_HOME") == nullptr)
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }
#endif

    return kalvor::testsupport::runnertoken::sayEnded (result);
}
