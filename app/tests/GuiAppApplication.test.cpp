#include "app/GuiAppApplication.h"

#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/platform/PlatformFolders.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/TestFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>

using kalvor::testsupport::findAlertWindows;

namespace
{
    std::filesystem::path settingsFolder()
    {
        return kalvor::studio::platform::applicationDataFolder() / "kalvor" / "kalvorstudio";
    }

    /** The application object, made as the framework makes it at launch. */
    class Application : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
            { return new GuiAppApplication(); };
            application = std::make_unique<GuiAppApplication>();
        }

        void TearDown() override
        {
            application.reset();
            juce::JUCEApplicationBase::createInstance = nullptr;
        }

        /** Starts the studio's own role with the process-wide settings a new process has,
            in this test's home (an earlier test of this process may have made them). */
        void launch()
        {
            Settings::getInstance() = Settings();
            application->initialise ("");
        }

        static bool quitRequested() { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }

        std::unique_ptr<GuiAppApplication> application;
    };
} // namespace

TEST_F (Application, NamesItselfWithItsVersion)
{
    EXPECT_EQ (application->getApplicationName(), "Kalvor Studio (2.2.3)");
    EXPECT_EQ (application->getApplicationVersion(), "2.2.3");
    EXPECT_TRUE (application->moreThanOneInstanceAllowed());
    EXPECT_FALSE (application->backButtonPressed());
}

TEST_F (Application, StartsWithSettingsCleanMixAndWindowAndShutsDownInOrder)
{
    launch();

    ASSERT_NE (application->getMainWindow(), nullptr);
    EXPECT_EQ (application->getMainWindow()->getName(), "Kalvor Studio (2.2.3)");
    EXPECT_TRUE (std::filesystem::exists (settingsFolder() / "config.json"));
    EXPECT_TRUE (std::filesystem::exists (settingsFolder() / "clean.mix.json"));
    EXPECT_TRUE (findAlertWindows ("can't open audio device").empty());
    EXPECT_TRUE (findAlertWindows ("can't prepare kit export").empty());
    EXPECT_NE (Settings::getInstance().audioDevice, nullptr);

    // A quit from the system is a question to the main screen, which agrees when idle.
    application->systemRequestedQuit();
    EXPECT_TRUE (application->getMainWindow()->isClosing());

    application->shutdown();
    EXPECT_EQ (application->getMainWindow(), nullptr);
    EXPECT_EQ (Settings::getInstance().audioDevice, nullptr);
}

TEST_F (Application, UnparsableSettingsAreShownAndTheWindowStillOpens)
{
    const std::string broken = "{ \"kalvorEndpoint\": ";
    kalvor::testsupport::writeFile (settingsFolder() / "config.json", broken);

    launch();

    const auto boxes = findAlertWindows ("can't open audio device");
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_TRUE (kalvor::testsupport::getAlertMessage (*boxes[0]).startsWith ("error while parsing json file: "))
        << kalvor::testsupport::getAlertMessage (*boxes[0]);
    EXPECT_TRUE (kalvor::testsupport::getAlertMessage (*boxes[0]).contains ("config.json"));

    EXPECT_NE (application->getMainWindow(), nullptr);
    EXPECT_EQ (kalvor::testsupport::readFile (settingsFolder() / "config.json"), broken); // not rewritten
    EXPECT_TRUE (std::filesystem::exists (settingsFolder() / "clean.mix.json"));

    application->shutdown();
    for (auto* box : findAlertWindows ("can't open audio device"))
        delete box;
}

TEST_F (Application, CleanMixThatCannotBeWrittenIsShownAndStartUpGoesOn)
{
    // A folder in the clean mix file's place cannot be replaced by the template.
    std::filesystem::create_directories (settingsFolder() / "clean.mix.json" / "inside");

    launch();

    ASSERT_EQ (findAlertWindows ("can't prepare kit export").size(), 1u);
    EXPECT_NE (application->getMainWindow(), nullptr);

    application->shutdown();
    for (auto* box : findAlertWindows ("can't prepare kit export"))
        delete box;
}

TEST_F (Application, CrashHelperRoleOpensNothingAndTouchesNoSettings)
{
    // The helper closes the descriptors it was handed and cannot use: hand it ones of its
    // own, not this process's output or display connection.
    juce::String commandLine ("--studio-crash-helper");
    for (int i = 0; i < 6; ++i)
        commandLine << " " << ::open ("/dev/null", O_RDONLY | O_CLOEXEC);

    application->initialise (commandLine);

    EXPECT_TRUE (application->isCrashHelper());
    EXPECT_EQ (application->getMainWindow(), nullptr);
    EXPECT_TRUE (quitRequested());
    EXPECT_FALSE (std::filesystem::exists (settingsFolder().parent_path()));

    // A quit request without a window quits at once; shut-down has nothing to do.
    application->systemRequestedQuit();
    application->shutdown();
    EXPECT_FALSE (std::filesystem::exists (settingsFolder().parent_path()));
}
