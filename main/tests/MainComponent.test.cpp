#include "main/MainComponent.h"

#include "app/AudioSettingsComponent.h"
#include "app/Settings.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/SilentAudioDevice.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>

using kalvor::testsupport::findAlertWindows;
using kalvor::testsupport::pumpMessagesUntil;

namespace
{
    class MainScreen : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            auto& settings = Settings::getInstance();
            if (settings.audioDevice == nullptr) // an earlier test of this process shut it down
                settings.audioDevice = std::make_unique<AudioDevice>();
            kalvor::testsupport::installSilentAudioDevice (settings.audioDevice->deviceManager);
            mainScreen = std::make_shared<MainComponent>();
        }

        void TearDown() override
        {
            release = true;
            mainScreen.reset();
            Settings::getInstance().audioDevice.reset(); // as shut-down does, before the framework goes
        }

        /** Starts a job that runs until the test lets it go. */
        void startBlockingJob()
        {
            mainScreen->getTaskRunner().run ([this] (kalvor::studio::CancellationToken token)
                                             {
                                                 while (! release && ! token.isCancelled())
                                                     std::this_thread::yield(); });
        }

        std::shared_ptr<MainComponent> mainScreen;
        std::atomic<bool> release { false };
    };
} // namespace

TEST_F (MainScreen, IsSizedAndStyledForTheWholeWindow)
{
    EXPECT_EQ (mainScreen->getWidth(), 1600);
    EXPECT_EQ (mainScreen->getHeight(), 1024);
    EXPECT_NE (dynamic_cast<MyLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_NE (mainScreen->weak_from_this().lock(), nullptr);

    mainScreen->init(); // the posted rest of the start-up finds nothing to offer yet
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());

    mainScreen.reset();
    EXPECT_EQ (dynamic_cast<MyLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (MainScreen, IdleScreenLetsTheStudioClose)
{
    int closes = 0, stays = 0;
    mainScreen->confirmClose ([&closes]
                              { ++closes; },
                              [&stays]
                              { ++stays; });

    EXPECT_EQ (closes, 1);
    EXPECT_EQ (stays, 0);
    EXPECT_FALSE (mainScreen->getMessageBox().isOpen());

    mainScreen->confirmClose ({}, {}); // empty callbacks are allowed
}

TEST_F (MainScreen, RunningJobKeepsTheStudioOpen)
{
    startBlockingJob();

    int closes = 0, stays = 0;
    mainScreen->confirmClose ([&closes]
                              { ++closes; },
                              [&stays]
                              { ++stays; });

    EXPECT_EQ (closes, 0);
    EXPECT_EQ (stays, 1);

    const auto boxes = findAlertWindows ("Studio is busy");
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*boxes[0]), "Wait for the current operation to finish before closing Studio.");

    // The box goes with the main screen, which also stops and joins the job.
    mainScreen.reset();
    EXPECT_TRUE (findAlertWindows ("Studio is busy").empty());
}

TEST_F (MainScreen, AudioCommandOpensOneSettingsDialog)
{
    mainScreen->menuItemSelected (MainComponent::audioSettingsCommand, 0);

    auto* dialog = mainScreen->getAudioSettingsWindow();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio Settings");
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isCurrentlyModal());

    auto* content = dynamic_cast<AudioSettingsComponent*> (dialog->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 600);
    EXPECT_EQ (content->getHeight(), 380);

    // Both would drive the same device manager: a second command shows the open one.
    mainScreen->menuItemSelected (MainComponent::audioSettingsCommand, 0);
    EXPECT_EQ (mainScreen->getAudioSettingsWindow(), dialog);
    EXPECT_EQ (kalvor::testsupport::findDesktopWindows<juce::DialogWindow> ("Audio Settings").size(), 1u);

    // Closing the window ends the dialog.
    content->closeDialog();
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return mainScreen->getAudioSettingsWindow() == nullptr; }));
    EXPECT_TRUE (kalvor::testsupport::findDesktopWindows<juce::DialogWindow> ("Audio Settings").empty());
}

TEST_F (MainScreen, FileMenuListsTheCommandsWithOnlyAudioAvailable)
{
    EXPECT_EQ (mainScreen->getMenuBarNames(), juce::StringArray ("File"));

    juce::StringArray texts;
    juce::Array<int> enabled;
    const auto menu = mainScreen->getMenuForIndex (0, "File");
    for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
    {
        const auto& current = item.getItem();
        texts.add (current.isSeparator ? "-" : current.text);
        if (current.isEnabled && ! current.isSeparator)
            enabled.add (current.itemID);
    }

    EXPECT_EQ (texts.joinIntoString ("|"),
               "New Kit|Load Kit|Recover Unfinished Kit|Save Kit|Save Kit As...|-|Share Kit|Export Kit|"
               "Send Kit to kalvor|Send Selection to kalvor|Export Selection|-|New Sound|Load Sound|"
               "Save Sound|Export Sound|-|Audio");
    EXPECT_EQ (enabled, juce::Array<int> (MainComponent::audioSettingsCommand));

    mainScreen->returnToKitClicked(); // nothing to leave; must not disturb anything
    EXPECT_EQ (mainScreen->getAudioSettingsWindow(), nullptr);
}

TEST_F (MainScreen, FileMenuShowsTheShortcutsOfTheViewOnScreen)
{
    const auto shortcuts = [this]
    {
        std::map<juce::String, juce::String> byText;
        const auto menu = mainScreen->getMenuForIndex (0, "File");
        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            if (! item.getItem().isSeparator)
                byText[item.getItem().text] = item.getItem().shortcutKeyDescription;
        return byText;
    };

    // Ctrl+S and Ctrl+E belong to the sound while its editor shows, to the kit after it.
    const struct
    {
        const char* command;
        const char* inSoundEditor;
        const char* afterIt;
    } cases[] = {
        { "Save Kit", "", "Ctrl + S" },
        { "Save Kit As...", "", "Ctrl + Shift + S" },
        { "Export Kit", "", "Ctrl + E" },
        { "Save Sound", "Ctrl + S", "" },
        { "Export Sound", "Ctrl + E", "" },
        { "Load Kit", "Ctrl + O", "Ctrl + O" },
        { "Audio", "Ctrl + ,", "Ctrl + ," },
    };

    ASSERT_TRUE (mainScreen->isShowingSoundEditor());
    auto shown = shortcuts();
    for (const auto& c : cases)
        EXPECT_EQ (shown[c.command], c.inSoundEditor) << c.command << " in the sound editor";

    mainScreen->returnToKitClicked();
    ASSERT_FALSE (mainScreen->isShowingSoundEditor());
    shown = shortcuts();
    for (const auto& c : cases)
        EXPECT_EQ (shown[c.command], c.afterIt) << c.command << " after the sound editor";
}

TEST_F (MainScreen, ShowsTheSoundEditorPageWhichLeadsBackToTheKit)
{
    auto& editor = mainScreen->getSoundEditor();
    EXPECT_TRUE (mainScreen->isShowingSoundEditor());
    EXPECT_EQ (editor.getImporter(), mainScreen->getImporter());
    EXPECT_TRUE (mainScreen->getImporter()->notificationsEnabled);
    EXPECT_EQ (editor.getPlayer(), mainScreen->getPreviewPlayer());
    EXPECT_TRUE (mainScreen->getImporter()->listeners.contains (mainScreen->getPreviewPlayer().get())) << "new samples reach the previews";
    EXPECT_EQ (editor.getWidth(), mainScreen->getWidth());
    EXPECT_EQ (editor.getBottom(), mainScreen->getHeight());
    EXPECT_GT (editor.getY(), 0) << "below the menu bar";

    // A sound opened from a kit offers the way back, which reaches the main screen.
    EXPECT_FALSE (mainScreen->isShowingKitView());
    editor.showReturnToKit (true, "Drums");
    editor.getKitBackButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return ! mainScreen->isShowingSoundEditor(); }));
    EXPECT_TRUE (mainScreen->isShowingKitView());
    EXPECT_EQ (mainScreen->getKitView().getBounds(), editor.getBounds());
}

TEST_F (MainScreen, AFailedKitEditIsShownInAWarningBox)
{
    // Without an open kit an edit has no file to write.
    mainScreen->getKitView().renameKit ("Live Set");

    const auto boxes = findAlertWindows ("Cannot rename kit");
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*boxes[0]), "Kit file is not set");
    EXPECT_TRUE (mainScreen->getMessageBox().isOpen());

    mainScreen.reset();
    EXPECT_TRUE (findAlertWindows ("Cannot rename kit").empty());
}
