// The kit's export, send and share workflows driven from the main screen's File menu, with
// the real kit view, file chooser, prompts and message boxes, and the fake module.

#include "ExportTestKits.h"
#include "JourneyDialogs.h"
#include "MainScreenFixture.h"
#include "main/KitExportContent.h"
#include "main/KitExportFiles.h"
#include "main/KitExportJob.h"
#include "main/ScreenFiles.h"

#include "app/CleanMix.h"
#include "app/Utf8Text.h"
#include "kit/KitDrafts.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/FakeModule.h"

using kalvor::testsupport::deliverPostedMessages;
using kalvor::testsupport::FakeModule;
using kalvor::testsupport::filesUnder;
using kalvor::testsupport::findAlertButton;
using kalvor::testsupport::findAlertWindows;
using kalvor::testsupport::getAlertMessage;
using kalvor::testsupport::pumpMessagesUntil;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using namespace maintest;

namespace
{
    // Menu item ids passed to menuItemSelected as the File menu would pass them.
    constexpr int shareKitCommand = 1005, exportKitCommand = 1006, sendKitCommand = 1007, sendSelectionCommand = 1008, cancelTransferCommand = 1009, exportSelectionCommand = 1010;

    /** The kit's export as an archive made directly, unpacked. */
    void exportDirectly (const kalvor::testsupport::ExampleKitFolder& kit, const std::filesystem::path& unpacked)
    {
        // Builds the whole-kit Request the app builds and runs the job directly, giving a
        // reference archive that the module's stored files are compared against.
        const auto document = readKit (kit.kitFile);
        auto content = kalvor::studio::collectKitExportContent (document, kit.kitFile, std::nullopt);
        kalvor::studio::KitExportJob::Request request;
        request.soundFiles = content.soundFiles;
        request.instruments = content.instruments;
        request.picture = kit.folder / "images/custom/kit.png";
        // The archive is written beside the unpacked folder, so that folder's parent must be
        // writable.
        request.destination = unpacked.parent_path() / "direct.kit-zip";
        request.exportName = "Drums";
        request.displayName = "Drums";
        std::atomic<double> progress { 0.0 };
        kalvor::studio::KitExportJob job (std::move (request), cleanmix::embeddedTemplate(), kalvor::studio::makeKitExportRoot());
        // A default-constructed token, so nothing can cancel this run.
        ASSERT_TRUE (job.run ({}, progress, [] (const std::string&) {}).success);
        unzipInto (unpacked.parent_path() / "direct.kit-zip", unpacked);
    }

    // Fixture for the journeys. It relies on MainScreenTest for mainScreen, folder and the running
    // app, and adds a check that every journey leaves no export root behind.
    class KitExportJourney : public mainscreentest::MainScreenTest
    {
    protected:
        void SetUp() override
        {
            MainScreenTest::SetUp();
            // As after a start-up: the settings file exists.
            if (! std::filesystem::exists (Settings::getInstance().configPath))
                kalvor::testsupport::writeFile (Settings::getInstance().configPath, "{}");
        }

        void TearDown() override
        {
            // Checked before the base tear-down, while the journey's results are still in place.
            EXPECT_TRUE (exportRootsLeft().empty());
            MainScreenTest::TearDown();
        }

        kalvor::testsupport::ExampleKitFolder openThreeSoundKit()
        {
            // Written into the fixture's folder and opened in the kit view as a user would open
            // it.
            auto kit = writeThreeSoundKit (folder.path());
            mainScreen->openKitInEditor (kit.kitFile);
            return kit;
        }

        /** A new kit's draft holding the three-sound kit, open in the kit view. */
        std::filesystem::path openThreeSoundDraft()
        {
            // The draft is created under the settings file's folder. Its sounds, images and kit
            // file are then replaced with the three-sound kit's.
            const auto draft = kalvor::studio::createDraftKit (Settings::getInstance().configPath.parent_path());
            const auto source = writeThreeSoundKit (folder / "draft source");
            std::filesystem::copy (source.folder / "sounds", draft.kitFile.parent_path() / "sounds", std::filesystem::copy_options::recursive);
            std::filesystem::copy (source.folder / "images", draft.kitFile.parent_path() / "images", std::filesystem::copy_options::recursive);
            // Replaced by removing it first: the mingw C++ library's copy_file refuses to
            // overwrite an existing file.
            std::filesystem::remove (draft.kitFile);
            std::filesystem::copy_file (source.kitFile, draft.kitFile);
            // With the source removed, the draft can only work through its own copies.
            std::filesystem::remove_all (source.folder);
            mainScreen->openKitInEditor (draft.kitFile);
            return draft.kitFile;
        }

        // 0 is passed as the top-level menu index.
        void command (int id) { mainScreen->menuItemSelected (id, 0); }

        bool idle()
        {
            // A journey counts as finished when no blocking operation is running.
            return ! mainScreen->isOperationRunning();
        }
    };
} // namespace

TEST_F (KitExportJourney, ExportKitWritesTheArchiveAndAsksBeforeReplacingIt)
{
    const auto kit = openThreeSoundKit();

    command (exportKitCommand);
    // The title is given as UTF-8 bytes because it holds a character outside ASCII.
    auto* chooser = waitForChooser (juce::String (juce::CharPointer_UTF8 ("Export kit \xe2\x80\x94 choose where to save")));
    ASSERT_NE (chooser, nullptr);
    // The proposed file is the kit name with the archive extension, in the kit's own folder.
    EXPECT_EQ (browserOf (*chooser).getSelectedFile (0), kalvor::studio::fileOf (kit.folder / "Drums.kit-zip"));

    // A name typed with another extension is written as ".kit-zip".
    choose (*chooser, kit.folder / "Drums.zip");
    auto* result = waitForBox ("Kit exported");
    ASSERT_NE (result, nullptr);
    // A successful export offers to reveal the archive.
    EXPECT_NE (findAlertButton (*result, "Show in Explorer"), nullptr);
    EXPECT_TRUE (getAlertMessage (*result).startsWith ("Saved to:\n" + kalvor::studio::fileOf (kit.folder / "Drums.kit-zip").getFullPathName()));
    EXPECT_TRUE (getAlertMessage (*result).contains ("3 of 3 sounds exported."));
    EXPECT_TRUE (idle());

    const auto entries = zipEntries (kit.folder / "Drums.kit-zip");
    for (const auto& name : { "Kick/Kick.preset.json", "Snare/Snare.preset.json", "Hat/Hat.preset.json", "kit.png", "all.preset.json", "default.mix.json", "default.map.json" })
        EXPECT_EQ (entries.count (name), 1u) << name;
    // Kept to prove that the cancelled overwrite below leaves the archive's bytes untouched.
    const auto archived = readFile (kit.folder / "Drums.kit-zip");

    // Once more: the existing archive is only replaced when the user says so.
    command (exportKitCommand);
    chooser = waitForChooser (juce::String (juce::CharPointer_UTF8 ("Export kit \xe2\x80\x94 choose where to save")));
    ASSERT_NE (chooser, nullptr);
    choose (*chooser, kit.folder / "Drums.kit-zip");
    // Choosing an existing archive asks first instead of writing.
    auto* question = waitForBox ("Overwrite kit archive?");
    ASSERT_NE (question, nullptr);
    press (*question, "Cancel");
    // The box's answer is posted from the click, after anything posted now: the box's going
    // shows the answer delivered.
    ASSERT_TRUE (pumpMessagesUntil ([]
                                    { return findAlertWindows ("Overwrite kit archive?").empty(); }));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (idle());
    EXPECT_EQ (readFile (kit.folder / "Drums.kit-zip"), archived);
}

TEST_F (KitExportJourney, SendKitAsksForThePasswordUntilTheModuleTakesIt)
{
    kalvor::fakemodule::Options options;
    // The fake module only accepts this password, so the first attempts below fail.
    options.password = "drummer";
    FakeModule module (options);
    Settings::getInstance().deviceAddress = module.address();
    const auto kit = openThreeSoundKit();

    command (sendKitCommand);
    auto* prompt = waitForBox ("Connect to kalvor");
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (getAlertMessage (*prompt), "Enter the password set on your kalvor.");
    // The first prompt has no icon and no error text, and no login is tried until the user
    // answers.
    EXPECT_EQ (prompt->getAlertType(), juce::MessageBoxIconType::NoIcon);
    EXPECT_FALSE (module.hasReceived ("POST", "/api/auth_login"));
    EXPECT_TRUE (idle());

    struct Attempt
    {
        juce::String typed;
        juce::String expectedMessageStart;
    };

    // Two failing attempts. A wrong password is checked at the module; an empty one gets the
    // studio's own message. Both reopen the prompt with a warning icon and the hint at the end.
    for (const auto& attempt : { Attempt { "guess", "" }, Attempt { "", "Enter a password to connect.\n\n" } })
    {
        SCOPED_TRACE (attempt.typed);
        // Each failure replaces the box with a new one, so the old pointer turning null marks the
        // retry.
        const juce::Component::SafePointer<juce::Component> previous (prompt);
        prompt->getTextEditor ("password")->setText (attempt.typed);
        press (*prompt, "Connect");
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return previous == nullptr && ! findAlertWindows ("Connect to kalvor").empty(); }));
        prompt = findAlertWindows ("Connect to kalvor").back();
        EXPECT_EQ (prompt->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_TRUE (getAlertMessage (*prompt).endsWith ("\n\nEnter the password set on your kalvor.")) << getAlertMessage (*prompt);
        if (attempt.expectedMessageStart.isNotEmpty())
        {
            EXPECT_EQ (getAlertMessage (*prompt), attempt.expectedMessageStart + "Enter the password set on your kalvor.");
        }
        else
        {
            // The text before the hint is not fixed for a wrong password, so the check is only
            // that some text is there.
            EXPECT_GT (getAlertMessage (*prompt).length(), juce::String ("\n\nEnter the password set on your kalvor.").length());
        }
    }

    // Typed as a user types once the prompt is in front: the keys go to the password field
    // and Return connects.
    ASSERT_TRUE (pumpMessagesUntil ([prompt]
                                    {
                                        // Brought to the front until it holds focus, because key
                                        // presses only reach the focused component.
                                        if (! prompt->hasKeyboardFocus (true))
                                            prompt->toFront (true);
                                        return prompt->hasKeyboardFocus (true); }));
    // Focus must be on the password field, not on a button, for the typed keys to land there.
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), prompt->getTextEditor ("password"));
    // Each character is sent through the window's peer, the path real key presses take.
    for (const auto character : juce::String ("drummer"))
        prompt->getPeer()->handleKeyPress (juce::KeyPress ((int) character, {}, character));
    prompt->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

    // Return connects with the typed password and the whole send runs through to its result.
    auto* result = waitForBox ("Kit sent to kalvor");
    ASSERT_NE (result, nullptr);
    EXPECT_EQ (getAlertMessage (*result), "3 of 3 sounds exported. 3 samples were produced.\nKit received by kalvor. It is available in the Kits page.");
    EXPECT_EQ (result->getAlertType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_TRUE (idle());

    TestFolder direct;
    // The module's copy must equal a direct export of the same kit, file by file and byte for
    // byte.
    exportDirectly (kit, direct / "unpacked");
    const auto files = filesUnder (direct / "unpacked");
    ASSERT_EQ (filesUnder (module.kitFolder ("Drums")), files);
    for (const auto& file : files)
        EXPECT_EQ (readFile (module.kitFolder ("Drums") / file), readFile (direct / "unpacked" / file)) << file;
}

TEST_F (KitExportJourney, SendSelectionSendsTheMarkedPadsOnly)
{
    FakeModule module;
    Settings::getInstance().deviceAddress = module.address();
    openThreeSoundKit();

    // The module knows the kit already: a selection updates it.
    command (sendKitCommand);
    ASSERT_NE (waitForBox ("Kit sent to kalvor"), nullptr);

    auto& view = mainScreen->getKitView();
    // The first and third pads are chosen; the second call passes true, so both stay selected and
    // 2 of 2 sounds are sent.
    view.selectPad (*view.getPads()[0], false);
    view.selectPad (*view.getPads()[2], true);
    command (sendSelectionCommand);

    auto* result = waitForBox ("Selection sent to kalvor");
    ASSERT_NE (result, nullptr);
    EXPECT_EQ (getAlertMessage (*result), "2 of 2 sounds exported. 2 samples were produced.\nSelected instruments updated in the kalvor kit.");

    // The module's kit still maps the pad that was not sent, and keeps its own name and picture.
    const auto namesIn = [] (const rapidjson::Value& list)
    {
        std::vector<std::string> names;
        for (const auto& entry : list.GetArray())
            names.emplace_back (entry["name"].GetString());
        return names;
    };
    const auto map = readKit (module.kitFolder ("Drums") / "default.map.json");
    ASSERT_TRUE (map.IsObject() && map.HasMember ("pads"));
    // All three pads stay mapped, in their order, although only two were sent.
    EXPECT_EQ (namesIn (map["pads"]), (std::vector<std::string> { "Kick", "Snare", "Hat" }));
    const auto presets = readKit (module.kitFolder ("Drums") / "all.preset.json");
    ASSERT_TRUE (presets.IsObject() && presets.HasMember ("sounds"));
    EXPECT_EQ (namesIn (presets["sounds"]), (std::vector<std::string> { "Kick", "Snare", "Hat" }));
    EXPECT_STREQ (presets["name"].GetString(), "Drums");
    EXPECT_STREQ (presets["image"].GetString(), "kit.png");
}

TEST_F (KitExportJourney, SendingADraftSavesItFirstAndSendsTheSavedKit)
{
    FakeModule module;
    Settings::getInstance().deviceAddress = module.address();

    struct Case
    {
        int send;
        juce::String savedAs; // empty: the save window is cancelled
        const char* parent;
        const char* resultTitle;
    };

    // The kit sent first makes "My Kit" known to the module, so the selection saved
    // elsewhere under that name updates it.
    for (const auto& c : { Case { sendSelectionCommand, {}, "kits", nullptr },
                           Case { sendKitCommand, "My Kit", "kits", "Kit sent to kalvor" },
                           Case { sendSelectionCommand, "My Kit", "more kits", "Selection sent to kalvor" } })
    {
        SCOPED_TRACE (c.send == sendKitCommand ? "kit" : "selection");
        // Each case starts from a fresh draft, because a saved send replaces the draft with the
        // saved kit.
        const auto draft = openThreeSoundDraft();
        const auto parent = folder / c.parent;
        std::filesystem::create_directories (parent);
        // The save window opens under this folder, so the saved kit lands in the case's parent.
        Settings::getInstance().lastKitFolder = parent;

        if (c.send == sendSelectionCommand)
        {
            auto& view = mainScreen->getKitView();
            view.selectPad (*view.getPads()[0], false);
            view.selectPad (*view.getPads()[2], true);
        }

        // Sending a draft first opens the save window; the send waits for its answer.
        command (c.send);
        answerKitSaveWindow ("Save Kit", c.savedAs);

        if (c.savedAs.isEmpty())
        {
            // After a cancel nothing is sent and no box is shown, and the draft stays both the
            // current kit and on disk.
            ASSERT_TRUE (pumpMessagesUntil ([&]
                                            { return mainScreen->getKitSaveDialog() == nullptr; }));
            ASSERT_TRUE (deliverPostedMessages());
            EXPECT_TRUE (idle());
            EXPECT_EQ (mainScreen->getMessageBox().getWindow(), nullptr);
            EXPECT_TRUE (module.requests().empty());
            EXPECT_EQ (mainScreen->getCurrentKitFile(), draft);
            EXPECT_TRUE (std::filesystem::is_regular_file (draft));
            continue;
        }

        auto* result = waitForBox (c.resultTitle);
        ASSERT_NE (result, nullptr);
        EXPECT_EQ (result->getAlertType(), juce::MessageBoxIconType::InfoIcon) << getAlertMessage (*result);
        // The kit is saved into a folder of its own name under the parent.
        const auto savedKit = parent / "My Kit/My Kit.k-studio-kit";
        EXPECT_EQ (mainScreen->getCurrentKitFile(), savedKit);
        // Once the draft is saved, its folder is removed.
        EXPECT_FALSE (std::filesystem::exists (draft.parent_path()));

        if (c.send == sendSelectionCommand)
        {
            // The selection case stops here; its sent kit was already checked by the kit case
            // before it.
            EXPECT_TRUE (getAlertMessage (*result).startsWith ("2 of 2 sounds exported.")) << getAlertMessage (*result);
            continue;
        }

        // What the module holds is the saved kit's own archive.
        command (exportKitCommand);
        auto* chooser = waitForChooser (juce::String (juce::CharPointer_UTF8 ("Export kit \xe2\x80\x94 choose where to save")));
        ASSERT_NE (chooser, nullptr);
        // Exported next to the saved kit so it can be unpacked and compared with the module's
        // copy.
        choose (*chooser, parent / "My Kit.kit-zip");
        ASSERT_NE (waitForBox ("Kit exported"), nullptr);
        const auto unpacked = folder / "unpacked";
        unzipInto (parent / "My Kit.kit-zip", unpacked);
        const auto files = filesUnder (unpacked);
        // A guard that the archive really holds a kit, so an empty comparison cannot pass.
        EXPECT_NE (std::find (files.begin(), files.end(), "all.preset.json"), files.end());
        ASSERT_EQ (filesUnder (module.kitFolder ("My Kit")), files);
        for (const auto& file : files)
            EXPECT_EQ (readFile (module.kitFolder ("My Kit") / file), readFile (unpacked / file)) << file;
    }
}

TEST_F (KitExportJourney, ASelectionSharingASoundWithAnotherPadIsRefused)
{
    FakeModule module;
    Settings::getInstance().deviceAddress = module.address();
    // Both instruments play the same sound file, so sending only pad A would send a sound that the
    // unsent pad B also uses.
    const auto kit = kalvor::testsupport::writeKitFolder (folder.path(), "Shared", "{'name': 'Shared', 'instruments': ["
                                                                                   "{'name': 'A', 'studioId': '00000000-0000-4000-8000-000000000001', 'articulations': [{'soundPath': 'sounds/Kick.k-studio', 'mapping': 'a'}]},"
                                                                                   "{'name': 'B', 'studioId': '00000000-0000-4000-8000-000000000002', 'articulations': [{'soundPath': 'sounds/Kick.k-studio', 'mapping': 'b'}]}]}");
    mainScreen->openKitInEditor (kit.kitFile);

    auto& view = mainScreen->getKitView();
    view.selectPad (*view.getPads()[0], false);
    command (sendSelectionCommand);

    auto* refusal = waitForBox ("Cannot send selection");
    ASSERT_NE (refusal, nullptr);
    EXPECT_EQ (refusal->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    // The refusal comes before any request to the module.
    EXPECT_TRUE (module.requests().empty());
}

TEST_F (KitExportJourney, CancelKitTransferWhileConnectingEndsSilentlyAndDuringTheUploadWithAReport)
{
    struct Case
    {
        kalvor::fakemodule::Step heldStep;
        const char* heldRequestMethod;
        const char* heldRequestTarget;
        bool reported;
    };

    // The first case holds the check request, the second the first chunk upload. A cancel during
    // the check ends with no box; a cancel during the upload ends with a report.
    for (const auto& c : { Case { kalvor::fakemodule::Step::check, "GET", "/api/studio-kit-transfers/check", false }, Case { kalvor::fakemodule::Step::chunk, "PUT", "/api/studio-kit-transfers/", true } })
    {
        SCOPED_TRACE (c.heldRequestMethod);
        kalvor::fakemodule::Options options;
        options.slowReplyMs = 60000;
        options.slowSteps = { c.heldStep };
        FakeModule module (options);
        Settings::getInstance().deviceAddress = module.address();
        openThreeSoundKit();

        command (sendKitCommand);
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return module.hasReceived (c.heldRequestMethod, c.heldRequestTarget); }));
        if (! c.reported)
        {
            // While the check is held, the status line still shows the connecting text.
            EXPECT_EQ (mainScreen->getStatusText(), "connecting to kalvor ... ");
        }

        command (cancelTransferCommand);
        // Waits for the operation to end, then delivers what it posted, so any result box has
        // already been asked for.
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return idle(); }));
        ASSERT_TRUE (deliverPostedMessages());

        if (c.reported)
        {
            auto* result = waitForBox ("Kit transfer cancelled");
            ASSERT_NE (result, nullptr);
            EXPECT_TRUE (getAlertMessage (*result).endsWith ("\nkit transfer: Sending the kit was cancelled.")) << getAlertMessage (*result);
        }
        else
        {
            // A cancel while connecting shows no message box at all.
            EXPECT_EQ (mainScreen->getMessageBox().getWindow(), nullptr);
        }

        EXPECT_TRUE (exportRootsLeft().empty());
        // The kit written by this case is removed so the next case can write it again at the same
        // place.
        std::filesystem::remove_all (folder / "Drums");
    }
}

TEST_F (KitExportJourney, ASoundWithoutSamplesStopsTheSendBeforeAnyUpload)
{
    FakeModule module;
    Settings::getInstance().deviceAddress = module.address();
    const auto kit = writeThreeSoundKit (folder.path());
    // Snare is rewritten with the third argument false, which leaves it with no active samples.
    writeSoundProject (kit.folder / "sounds/Snare.k-studio", "Snare", false);
    mainScreen->openKitInEditor (kit.kitFile);

    command (sendKitCommand);
    auto* result = waitForBox ("Kit transfer failed");
    ASSERT_NE (result, nullptr);
    EXPECT_EQ (result->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (getAlertMessage (*result), "2 of 3 sounds exported. 2 samples were produced.\nKit installation could not be confirmed.\n\nSnare.k-studio: no active samples were exported");
    // The transfer's opening POST never reaches the module.
    EXPECT_FALSE (module.hasReceived ("POST", "/api/studio-kit-transfers"));
}

TEST_F (KitExportJourney, AnEmptyModuleAddressIsReportedBeforeAnyRequest)
{
    FakeModule module;
    // An empty address must stop the send before any network request.
    Settings::getInstance().deviceAddress = "";
    openThreeSoundKit();

    command (sendKitCommand);
    auto* result = waitForBox ("Cannot send kit to kalvor");
    ASSERT_NE (result, nullptr);
    // The message ends by pointing to where the address is set.
    EXPECT_TRUE (getAlertMessage (*result).endsWith ("\n\nSet the kalvor address in File > Audio.")) << getAlertMessage (*result);
    EXPECT_TRUE (idle());
    EXPECT_TRUE (module.requests().empty());
}

TEST_F (KitExportJourney, ShareKitMakesAFreeFolderThatStandsOnItsOwn)
{
    const auto kit = openThreeSoundKit();
    const auto destination = folder / "handover";
    // Both 'Drums shared' and 'Drums shared 2' are already taken, so the share must pick the next
    // free name, 'Drums shared 3'.
    std::filesystem::create_directories (destination / "Drums shared");
    std::filesystem::create_directories (destination / "Drums shared 2");

    command (shareKitCommand);
    auto* chooser = waitForChooser ("Choose where to create the shared kit folder...");
    ASSERT_NE (chooser, nullptr);

    // An export starts while the share runs: it owns the progress display, which the
    // share's end leaves alone. The click, the chooser's answer (which starts the share)
    // and the export's start arrive in this order.
    auto& browser = browserOf (*chooser);
    browser.setRoot (kalvor::studio::fileOf (folder.path()));
    browser.setFileName ("handover");
    // A folder chooser confirms with 'Choose', not the 'Save' that choose() uses by default.
    auto* save = findChild<juce::TextButton> (*chooser, [] (juce::TextButton& b)
                                              { return b.getButtonText() == "Choose"; });
    ASSERT_NE (save, nullptr);
    save->triggerClick();
    // The inner call is queued only when the outer one runs, so it comes after the messages the
    // click has already queued.
    juce::MessageManager::callAsync ([this]
                                     { juce::MessageManager::callAsync ([this]
                                                                        {
                                                                            MainComponent::OperationFlags archiving;
                                                                            archiving.archivingKit = true;
                                                                            beginBlockingOperation ("exporting kit ... ", archiving); }); });

    auto* result = waitForBox ("Kit ready to share");
    ASSERT_NE (result, nullptr);
    const auto sharedKit = destination / "Drums shared 3" / "Drums.k-studio-kit";
    // The counts cover the three sound files and their audio, and the path names the new kit file
    // to open.
    EXPECT_EQ (getAlertMessage (*result), "Copied 3 sound files and 3 audio files.\n\nOpen this project to verify it:\n" + kalvor::studio::juceTextOf (sharedKit));
    // The export started in the middle still owns the running state, status text and progress bar
    // after the share has reported.
    EXPECT_TRUE (mainScreen->isOperationRunning());
    EXPECT_EQ (mainScreen->getStatusText(), "exporting kit ... ");
    EXPECT_TRUE (mainScreen->getProgressBar().isVisible());

    // Setting release lets the runner's tasks finish; once none run, the operation begun above is
    // ended.
    release = true;
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mainScreen->getTaskRunner().runningCount() == 0; }));
    mainScreen->endOperation();

    // The shared kit opens and exports with the original moved away.
    std::filesystem::rename (kit.folder, folder / "moved away");
    // The shared copy is opened from its new folder while the original's path no longer exists.
    mainScreen->openKitInEditor (sharedKit);
    command (exportKitCommand);
    chooser = waitForChooser (juce::String (juce::CharPointer_UTF8 ("Export kit \xe2\x80\x94 choose where to save")));
    ASSERT_NE (chooser, nullptr);
    choose (*chooser, destination / "Shared.kit-zip");
    auto* exported = waitForBox ("Kit exported");
    ASSERT_NE (exported, nullptr);
    // All three sounds export from the shared folder alone.
    EXPECT_TRUE (getAlertMessage (*exported).contains ("3 of 3 sounds exported.")) << getAlertMessage (*exported);
}

TEST_F (KitExportJourney, ExportSelectionWritesOneSoundArchivePerSelectedSound)
{
    const auto kit = openThreeSoundKit();

    command (exportSelectionCommand);
    // With no pad selected, the command is refused with a message box instead of writing anything.
    auto* refusal = waitForBox ("Cannot export selection");
    ASSERT_NE (refusal, nullptr);
    EXPECT_EQ (getAlertMessage (*refusal), "No sounds are selected.");

    auto& view = mainScreen->getKitView();
    // The first two pads are selected; the second call passes true, so both stay selected.
    view.selectPad (*view.getPads()[0], false);
    view.selectPad (*view.getPads()[1], true);
    command (exportSelectionCommand);

    auto* result = waitForBox ("selection export finished");
    ASSERT_NE (result, nullptr);
    EXPECT_EQ (getAlertMessage (*result), "2 of 2 sounds exported. 2 samples were produced.");
    EXPECT_EQ (result->getAlertType(), juce::MessageBoxIconType::InfoIcon);
    // One .sound-zip per selected sound is written in the kit's folder under the sound's name; the
    // unselected Hat gets none.
    EXPECT_TRUE (std::filesystem::is_regular_file (kit.folder / "Kick.sound-zip"));
    EXPECT_TRUE (std::filesystem::is_regular_file (kit.folder / "Snare.sound-zip"));
    EXPECT_FALSE (std::filesystem::exists (kit.folder / "Hat.sound-zip"));
}

TEST_F (KitExportJourney, SoundsNamedAlikeButForLetterCaseWriteNoArchive)
{
    const auto kit = writeThreeSoundKit (folder.path());
    // The Snare project's sound is renamed 'KICK', so it clashes with Kick except for letter case.
    writeSoundProject (kit.folder / "sounds/Snare.k-studio", "KICK");
    mainScreen->openKitInEditor (kit.kitFile);

    command (exportKitCommand);
    auto* chooser = waitForChooser (juce::String (juce::CharPointer_UTF8 ("Export kit \xe2\x80\x94 choose where to save")));
    ASSERT_NE (chooser, nullptr);
    choose (*chooser, kit.folder / "Drums.kit-zip");

    auto* result = waitForBox ("Kit export failed");
    ASSERT_NE (result, nullptr);
    // The other two sounds still render, and the clash is listed against the Snare project file.
    EXPECT_TRUE (getAlertMessage (*result).endsWith ("2 of 3 sounds exported. 2 samples were produced.\n\nSnare.k-studio: Two sounds are named 'KICK'. Rename one sound before exporting this kit."))
        << getAlertMessage (*result);
    // No archive is written, not even a partial one.
    EXPECT_FALSE (std::filesystem::exists (kit.folder / "Drums.kit-zip"));
}
