#pragma once

// The main screen on the paced silent test device, with helpers that put it into the
// states its menus, keys and previews depend on: a kit open in the kit view, a sound with
// tracks in the sound editor, a job that runs until the test lets it go.

#include "main/MainComponent.h"

#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "kit/KitSavePanel.h"
#include "main/ScreenFiles.h"
#include "sound/tests/SoundTestSupport.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/SilentAudioDevice.h"
#include "testsupport/TestFolder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace mainscreentest
{
    /** A menu as one line: enabled items by text, disabled ones in brackets, "-" for a
        separator, "#" before a section header. */
    inline juce::String describeMenu (const juce::PopupMenu& menu)
    {
        juce::StringArray parts;

        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
        {
            const auto& current = item.getItem();

            if (current.isSeparator)
                parts.add ("-");
            else if (current.isSectionHeader)
                parts.add ("#" + current.text);
            else
                parts.add (current.isEnabled ? current.text : "(" + current.text + ")");
        }

        return parts.joinIntoString ("|");
    }

    using kalvor::testsupport::findButtonTexted;
    using kalvor::testsupport::findDescendant;

    /** While it lives, the settings read and write "appdata/config.json" in the folder,
        starting empty, and remember no sound or kit folder. */
    class IsolatedSettings
    {
    public:
        explicit IsolatedSettings (const std::filesystem::path& folder)
        {
            auto& settings = Settings::getInstance();
            savedConfigPath = settings.configPath;
            std::filesystem::create_directories (folder / "appdata");
            settings.configPath = folder / "appdata" / "config.json";
            kalvor::studio::fileOf (settings.configPath).replaceWithText ("{}");
            forgetFolders();
        }

        ~IsolatedSettings()
        {
            Settings::getInstance().configPath = savedConfigPath;
            forgetFolders();
        }

    private:
        static void forgetFolders()
        {
            auto& settings = Settings::getInstance();
            settings.lastSoundFolder.clear();
            settings.lastKitFolder.clear();
        }

        std::filesystem::path savedConfigPath;
    };

    class MainScreenTest : public ::testing::Test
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

        juce::String menu (int index)
        {
            return describeMenu (mainScreen->getMenuForIndex (index, mainScreen->getMenuBarNames()[index]));
        }

        /** Opens the example kit ("Snare", "Hats") in the kit view. */
        kalvor::testsupport::ExampleKitFolder openExampleKit()
        {
            auto kit = kalvor::testsupport::writeExampleKitFolder (folder.path());
            mainScreen->openKitInEditor (kit.kitFile);
            return kit;
        }

        /** Shows the sound editor with one long-WAV track of three hits, its first chop
            selected. */
        void showSoundWithSelectedTrack()
        {
            mainScreen->showKitView (false);
            auto& editor = mainScreen->getSoundEditor();
            editor.addTrackComponent (0, false);
            soundtest::addLongWavTrack (*mainScreen->getImporter(), folder, "track.wav", soundtest::hitsAt ({ 4800, 9600, 14400 }, { 0.0f, -6.0f, -12.0f }, 19200), { 4800, 9600, 14400 });
            ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
            editor.trackSelected (0);
            ASSERT_TRUE (editor.hasSelectedTrack());
        }

        /** Waits for the kit save window, checks its title, then types the name and confirms
            (the parent folder is the one the window starts in), or cancels when no name is
            given. */
        void answerKitSaveWindow (const juce::String& title, const juce::String& name)
        {
            ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                                 { return mainScreen->getKitSaveDialog() != nullptr; }));
            auto& window = *mainScreen->getKitSaveDialog();
            EXPECT_EQ (window.getName(), title);
            auto* panel = findDescendant<kalvor::studio::KitSavePanel> (window);
            ASSERT_NE (panel, nullptr);

            if (name.isEmpty())
            {
                panel->cancel();
                return;
            }

            auto* nameField = kalvor::testsupport::findComponentByIdAs<juce::TextEditor> (window, "kit-save-name");
            ASSERT_NE (nameField, nullptr);
            nameField->setText (name, true);
            panel->confirm();
        }

        /** Starts a job that owns the progress bar and runs until the test lets it go. */
        void beginBlockingOperation (const juce::String& text, MainComponent::OperationFlags flags = {})
        {
            ASSERT_TRUE (mainScreen->beginOperation (text, flags, [this] (kalvor::studio::CancellationToken token, std::atomic<double>&)
                                                     {
                                                         while (! release && ! token.isCancelled())
                                                             std::this_thread::yield(); }));
        }

        kalvor::testsupport::TestFolder folder { "main-screen" };
        std::shared_ptr<MainComponent> mainScreen;
        std::atomic<bool> release { false };
    };

    /** The main screen with its settings in the test folder, for journeys that answer the
        studio's file choosers (the framework's browser windows in every test program). */
    class IsolatedMainScreenTest : public MainScreenTest
    {
    protected:
        void SetUp() override
        {
            isolatedSettings.emplace (folder.path());
            MainScreenTest::SetUp();
        }

        void TearDown() override
        {
            MainScreenTest::TearDown();
            kalvor::testsupport::deliverPostedMessages();
            isolatedSettings.reset();
        }

        std::optional<IsolatedSettings> isolatedSettings;
    };
} // namespace mainscreentest
