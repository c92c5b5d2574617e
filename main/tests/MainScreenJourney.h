#pragma once

// The main screen as journeys drive it: answered as a user answers it, through the
// framework's own file browser, the question boxes and the kit save window, with real
// kits, sound projects and WAV files in a temporary folder that also holds the settings
// file and the drafts.

#include "main/tests/MainScreenFixture.h"

#include "app/JsonFiles.h"
#include "app/Utf8Text.h"
#include "kit/KitDrafts.h"
#include "kit/KitSavePanel.h"
#include "main/ScreenFiles.h"
#include "testsupport/ComponentQueries.h"

#include <fstream>

using kalvor::testsupport::findAlertButton;
using kalvor::testsupport::findAlertWindows;
using kalvor::testsupport::getAlertMessage;
using kalvor::testsupport::pumpMessagesUntil;
using mainscreentest::findButtonTexted;
using mainscreentest::findDescendant;

namespace journeytest
{
    constexpr int newKitCommand = 1000, loadKitCommand = 1001, saveKitCommand = 1003, saveKitAsCommand = 1004;
    constexpr int newSoundCommand = 1011, loadSoundCommand = 1012, saveSoundCommand = 1013, exportSoundCommand = 1014;
    constexpr int addIndividualWavsCommand = 1, addLongWavCommand = 2;

    using kalvor::studio::fileOf;

    inline void writeText (const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories (file.parent_path());
        std::ofstream (file, std::ios::binary) << text;
    }

    inline std::string readText (const std::filesystem::path& file)
    {
        return fileOf (file).loadFileAsString().toStdString();
    }

    /** A sound project of one long-WAV track with three hits, written as the studio saves
        one; the track gets the name when one is given. */
    inline void writeSoundProject (const std::filesystem::path& file, bool withHits = true, const std::string& trackName = {})
    {
        auto sound = std::make_shared<DrumImporter> (false);
        const auto wav = file.parent_path() / (kalvor::studio::utf8Of (file.stem()) + ".wav");
        kalvor::testsupport::writeRecording (wav, withHits ? soundtest::hitsAt ({ 4800, 9600, 14400 }, { 0.0f, -6.0f, -12.0f }, 19200) : soundtest::hitsAt ({}, {}, 19200));
        sound->addTrack ({ soundtest::urlOf (wav) }, DrumImporter::TrackImportMode::longWav, withHits ? soundtest::cutsAt ({ 4800, 9600, 14400 }) : std::vector<Track::Chop> {});
        sound->projectFile = file;
        sound->projectFolder = file.parent_path();
        sound->name = kalvor::studio::utf8Of (file.stem());
        if (! trackName.empty())
            sound->setTrackMetadata (0, trackName, {});
        ASSERT_TRUE (sound->saveSoundProject().isEmpty());
    }
} // namespace journeytest

using namespace journeytest;

class MainScreenJourney : public mainscreentest::IsolatedMainScreenTest
{
protected:
    void TearDown() override
    {
        second.reset();
        IsolatedMainScreenTest::TearDown();
    }

    std::filesystem::path appData() const { return folder / "appdata"; }

    /** Waits for the box titled so and returns it; null when it did not come. */
    juce::AlertWindow* waitForBox (const juce::String& title)
    {
        pumpMessagesUntil ([&]
                           { return ! findAlertWindows (title).empty(); });
        const auto boxes = findAlertWindows (title);
        return boxes.empty() ? nullptr : boxes.back();
    }

    /** Answers the box titled so with the button of that text, after checking its message. */
    void answerBox (const juce::String& title, const juce::String& message, const juce::String& button)
    {
        auto* box = waitForBox (title);
        ASSERT_NE (box, nullptr) << title;
        if (message.isNotEmpty())
        {
            EXPECT_EQ (getAlertMessage (*box), message) << title;
        }
        auto* answer = findAlertButton (*box, button);
        ASSERT_NE (answer, nullptr) << button;
        juce::Component::SafePointer<juce::Component> answered (box);
        answer->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return answered == nullptr; }));
        ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    }

    /** The file chooser on screen, once it opened; null when none came. */
    juce::FileChooserDialogBox* waitForChooser (const juce::String& title)
    {
        juce::FileChooserDialogBox* dialog = nullptr;
        pumpMessagesUntil ([&]
                           {
                               auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
                               dialog = modal != nullptr ? dynamic_cast<juce::FileChooserDialogBox*> (modal) : nullptr;
                               return dialog != nullptr && dialog->getName() == title; });
        return dialog;
    }

    /** Answers the chooser titled so: in the folder, selects the files of these names (in
        the browser's order) or types the name, then presses its action button, or cancels
        when nothing is given. */
    void answerChooser (const juce::String& title, const std::filesystem::path& inFolder, const std::vector<juce::String>& select, const juce::String& typed = {})
    {
        auto* dialog = waitForChooser (title);
        ASSERT_NE (dialog, nullptr) << title;
        auto* browser = findDescendant<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);

        if (select.empty() && typed.isEmpty())
        {
            dialog->exitModalState (0);
            ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
            return;
        }

        browser->setRoot (fileOf (inFolder));

        if (typed.isNotEmpty())
        {
            browser->setFileName (typed);
        }
        else
        {
            auto* display = browser->getDisplayComponent();
            auto* list = dynamic_cast<juce::ListBox*> (display);
            ASSERT_NE (list, nullptr);

            // The folder is read on a background thread.
            std::vector<juce::File> rows;
            ASSERT_TRUE (pumpMessagesUntil ([&]
                                            {
                                                list->updateContent();
                                                const auto count = list->getModel()->getNumRows();
                                                rows.clear();
                                                for (int row = 0; row < count; ++row)
                                                {
                                                    list->selectRow (row, true, true);
                                                    rows.push_back (display->getSelectedFile (0));
                                                }
                                                return std::all_of (select.begin(), select.end(), [&] (const juce::String& name)
                                                                    { return std::any_of (rows.begin(), rows.end(), [&] (const juce::File& f)
                                                                                          { return f.getFileName() == name; }); }); }));
            list->deselectAllRows();

            for (size_t row = 0; row < rows.size(); ++row)
                if (std::find (select.begin(), select.end(), rows[row].getFileName()) != select.end())
                    list->selectRow (static_cast<int> (row), true, false);
        }

        // A chooser of folders only says "Choose".
        auto* action = findButtonTexted (*dialog, browser->isSaveMode() ? "Save" : "Open");
        if (action == nullptr)
            action = findButtonTexted (*dialog, "Choose");
        ASSERT_NE (action, nullptr);

        // The click arrives as a posted message and the chooser's answer is posted from
        // there, after anything the test posts now; Windows delivers posted messages in
        // batches, so only waiting for the chooser to go (or for the box it raises over
        // itself) sees the answer delivered.
        const juce::Component::SafePointer<juce::Component> window (dialog);
        action->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return window == nullptr || window->isCurrentlyBlockedByAnotherModalComponent(); }));
        ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    }

    void createSoundForKit (std::function<void (bool)> onDone = {}) { mainScreen->createSoundForCurrentKit (std::move (onDone)); }
    void chooseSoundForKit() { mainScreen->chooseSoundForCurrentKit(); }
    void chooseArticulations (std::uint64_t instrument) { mainScreen->chooseArticulationsForInstrument (instrument); }
    std::filesystem::path& draftToDiscard() { return mainScreen->draftToDiscard; }

    std::filesystem::path onlyDraftFolder()
    {
        const auto drafts = kalvor::studio::findDraftKits (appData());
        return drafts.size() == 1 ? drafts[0].kitFile.parent_path() : std::filesystem::path();
    }

    std::shared_ptr<MainComponent> second;
};
