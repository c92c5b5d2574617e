// The studio started as a user starts it: the built executable, a home folder of its
// own, the test display, and the window closed through its title bar's close request.

#include "testsupport/DesktopWindows.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

using namespace kalvor::testsupport;

namespace
{
    constexpr const char* mainWindowTitle = "Kalvor Studio (2.2.3)";

    /** Waits on a condition that another process makes true, checking it every 20 ms. */
    template <typename Condition>
    bool waitFor (Condition&& condition, std::chrono::milliseconds timeout = std::chrono::seconds (20))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return condition();
            juce::Thread::sleep (20);
        }
        return true;
    }

    /** One run of the studio executable with an empty home folder. */
    class StudioRun : public ::testing::Test
    {
    protected:
        std::filesystem::path settingsFolder() const { return home.path() / ".config" / "kalvor" / "kalvorstudio"; }

        void start (const juce::StringArray& arguments = {})
        {
            // The user's environment, less the test's own XDG folders, with the new home.
            juce::StringArray command { "env", "-u", "XDG_CONFIG_HOME", "HOME=" + juce::String (home.path().string()) };
            command.add (KALVOR_STUDIO_EXECUTABLE);
            command.addArray (arguments);

            provideWindowManagerAtoms(); // as the user's desktop has them
            ASSERT_TRUE (studio.start (command, 0)) << command.joinIntoString (" ");
        }

        unsigned long waitForWindow (const std::string& title)
        {
            std::vector<unsigned long> found;
            waitFor ([&]
                     { return ! (found = findWindowsTitled (title)).empty(); });
            return found.empty() ? 0 : found.front();
        }

        /** Asks every window of that title to close, as its close button would, until the
            condition holds. The framework may replace a window's X window while it sets
            itself up (a new style, a title bar of the system's own), so the request is
            repeated with the windows found at each try. */
        template <typename Condition>
        bool closeWindowsUntil (const std::string& title, Condition&& condition)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

            while (std::chrono::steady_clock::now() < deadline)
            {
                for (auto window : findWindowsTitled (title))
                    requestWindowClose (window);

                if (waitFor (condition, std::chrono::milliseconds (1000)))
                    return true;
            }

            return condition();
        }

        void TearDown() override
        {
            if (studio.isRunning())
                studio.kill();
        }

        TestFolder home { "studio-home" };
        juce::ChildProcess studio;
    };
} // namespace

TEST_F (StudioRun, FirstStartShowsTheMainWindowAndWritesItsFiles)
{
    start();

    // The window settles at its size once it has been set up; until then the sizes seen
    // are kept for the failure message.
    juce::StringArray sizesSeen;
    const auto settled = waitFor ([&]
                                  {
                                      for (auto window : findWindowsTitled (mainWindowTitle))
                                          if (const auto size = getWindowSize (window))
                                          {
                                              sizesSeen.addIfNotAlreadyThere (juce::String (size->width) + "x" + juce::String (size->height));
                                              if (size->width == 1280 && size->height == 716)
                                                  return true;
                                          }
                                      return false; });
    EXPECT_TRUE (settled) << "sizes seen: " << sizesSeen.joinIntoString (", ");

    ASSERT_TRUE (closeWindowsUntil (mainWindowTitle, [this]
                                    { return ! studio.isRunning(); }));
    EXPECT_EQ (studio.getExitCode(), 0u);

    EXPECT_TRUE (std::filesystem::is_regular_file (settingsFolder() / "config.json"));
    EXPECT_TRUE (std::filesystem::is_regular_file (settingsFolder() / "clean.mix.json"));
}

TEST_F (StudioRun, UnparsableSettingsShowABoxAndTheWindowStillOpens)
{
    const std::string broken = "{ this is not json";
    writeFile (settingsFolder() / "config.json", broken);

    start();

    const auto box = waitForWindow ("can't open audio device");
    ASSERT_NE (box, 0u);
    ASSERT_NE (waitForWindow (mainWindowTitle), 0u);

    // The box first, as a user would: while it is open the main window takes no input.
    ASSERT_TRUE (closeWindowsUntil ("can't open audio device", []
                                    { return findWindowsTitled ("can't open audio device").empty(); }));
    ASSERT_TRUE (closeWindowsUntil (mainWindowTitle, [this]
                                    { return ! studio.isRunning(); }));
    EXPECT_EQ (studio.getExitCode(), 0u);

    EXPECT_EQ (readFile (settingsFolder() / "config.json"), broken);
}

TEST_F (StudioRun, CrashHelperCommandLineEndsWithoutWindowOrSettings)
{
    start ({ "--studio-crash-helper", "1", "2", "3", "4", "5", "6" });

    bool windowSeen = false;
    EXPECT_TRUE (waitFor ([&]
                          {
                              windowSeen = windowSeen || ! findWindowsTitled (mainWindowTitle).empty();
                              return ! studio.isRunning(); }));
    EXPECT_FALSE (windowSeen);
    EXPECT_EQ (studio.getExitCode(), 0u);
    EXPECT_FALSE (std::filesystem::exists (home.path() / ".config" / "kalvor"));
}
