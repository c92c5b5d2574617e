// The studio started as a user starts it: the built executable, a home folder of its
// own, the test display, and the window closed through its title bar's close request.

#include "app/tests/StudioExecutable.h"

#include "app/Utf8Paths.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

using namespace kalvor::testsupport;
using namespace kalvor::testsupport::studioexecutable;

namespace
{
    /** One run of the studio executable with an empty home folder. */
    class StudioRun : public ::testing::Test
    {
    protected:
        std::filesystem::path settingsFolder() const { return home.settingsFolder(); }

        void start (const std::vector<std::string>& arguments = {})
        {
            studio = studioexecutable::start (home, arguments);
        }

        int pid() const { return studio->processId(); }

        StudioHome home;
        std::unique_ptr<SpawnedProcess> studio;
    };
} // namespace

TEST_F (StudioRun, FirstStartShowsTheMainWindowAndWritesItsFiles)
{
    start();

    // The window settles at its size once it has been set up; until then the sizes seen
    // are kept for the failure message.
    juce::StringArray sizesSeen;
    const auto settled = waitForCondition ([&]
                                           {
                                      for (auto window : findWindowsTitled (mainWindowTitle, pid()))
                                          if (const auto size = getWindowSize (window))
                                          {
                                              sizesSeen.addIfNotAlreadyThere (juce::String (size->width) + "x" + juce::String (size->height));
                                              if (size->width == 1280 && size->height == 716)
                                                  return true;
                                          }
                                      return false; },
                                           startTimeout);
    EXPECT_TRUE (settled) << "sizes seen: " << sizesSeen.joinIntoString (", ");

    ASSERT_TRUE (closeWindowsUntil (mainWindowTitle, pid(), [this]
                                    { return ! studio->isRunning(); },
                                    closeTimeout));
    EXPECT_TRUE (exitedWith (studio->waitForExit(), 0));

    EXPECT_TRUE (std::filesystem::is_regular_file (settingsFolder() / "config.json"));
    EXPECT_TRUE (std::filesystem::is_regular_file (settingsFolder() / "clean.mix.json"));
}

TEST_F (StudioRun, UnparsableSettingsShowABoxAndTheWindowStillOpens)
{
    const std::string broken = "{ this is not json";
    writeFile (settingsFolder() / "config.json", broken);

    start();

    const auto box = waitForWindowTitled ("can't open audio device", pid(), startTimeout);
    ASSERT_NE (box, 0u);
    ASSERT_NE (waitForWindowTitled (mainWindowTitle, pid()), 0u);

    // In front of the main window, where the user sees it (the windows are looked up at
    // each try: the framework may replace a window's X window while it sets it up).
    EXPECT_TRUE (waitForCondition ([this]
                                   {
                                       const auto boxes = findWindowsTitled ("can't open audio device", pid());
                                       const auto windows = findWindowsTitled (mainWindowTitle, pid());
                                       return boxes.size() == 1 && windows.size() == 1 && isStackedAbove (boxes[0], windows[0]); }));

    // The box first, as a user would: while it is open the main window takes no input.
    ASSERT_TRUE (closeWindowsUntil ("can't open audio device", pid(), [this]
                                    { return findWindowsTitled ("can't open audio device", pid()).empty(); }));
    ASSERT_TRUE (closeWindowsUntil (mainWindowTitle, pid(), [this]
                                    { return ! studio->isRunning(); },
                                    closeTimeout));
    EXPECT_TRUE (exitedWith (studio->waitForExit(), 0));

    EXPECT_EQ (readFile (settingsFolder() / "config.json"), broken);
}

TEST_F (StudioRun, FilesNestedTooDeeplyFailAsBrokenFilesDoAndStayAsTheyWere)
{
    // Each of these once overflowed the stack of the parser that read it.
    const std::string deep (200000, '[');
    writeFile (settingsFolder() / "config.json", deep);
    writeFile (settingsFolder() / "clean.mix.json", deep);
    const auto earlierRun = settingsFolder() / "crash-reports" / "Sessions" / "0123456789abcdef0123456789abcdef";
    writeFile (earlierRun / "session.json", deep);

    start();

    ASSERT_NE (waitForWindowTitled ("can't open audio device", pid(), startTimeout), 0u) << readFile (outputFile (home.path()));
    ASSERT_NE (waitForWindowTitled (mainWindowTitle, pid()), 0u);
    ASSERT_TRUE (closeWindowsUntil ("can't open audio device", pid(), [this]
                                    { return findWindowsTitled ("can't open audio device", pid()).empty(); }));
    ASSERT_TRUE (closeWindowsUntil (mainWindowTitle, pid(), [this]
                                    { return ! studio->isRunning(); },
                                    closeTimeout));
    EXPECT_TRUE (exitedWith (studio->waitForExit(), 0)) << readFile (outputFile (home.path()));

    EXPECT_EQ (readFile (settingsFolder() / "config.json"), deep);

    // An invalid clean mix is kept as a backup, byte for byte, and the template takes its place.
    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator (settingsFolder()))
        if (kalvor::studio::utf8Of (entry.path().filename()).starts_with ("clean.mix.invalid-"))
            backups.push_back (readFile (entry.path()));
    EXPECT_EQ (backups, std::vector<std::string> { deep });
    EXPECT_TRUE (readFile (settingsFolder() / "clean.mix.json").starts_with ("{"));

    // A session folder whose metadata cannot be read is never touched.
    EXPECT_EQ (readFile (earlierRun / "session.json"), deep);
}

TEST_F (StudioRun, CrashHelperCommandLineEndsWithoutWindowOrSettings)
{
    start ({ "--studio-crash-helper", "1", "2", "3", "4", "5", "6" });

    bool windowSeen = false;
    EXPECT_TRUE (waitForCondition ([&]
                                   {
                              windowSeen = windowSeen || ! findWindowsTitled (mainWindowTitle, pid()).empty();
                              return ! studio->isRunning(); }));
    EXPECT_FALSE (windowSeen);
    EXPECT_TRUE (exitedWith (studio->waitForExit(), 0));
    EXPECT_FALSE (std::filesystem::exists (home.studioFolder()));
}
