// Journeys through the main screen's kit and sound workflows, answered as a user answers
// them: the framework's own file browser, the question boxes, the kit save window, with
// real kits, sound projects and WAV files in a temporary folder that also holds the
// settings file and the drafts.

#include "main/tests/MainScreenJourney.h"

// The whole life of a kit: a new draft gets two sounds, WAVs come in through the chooser, a long
// WAV is refused beside individual WAVs, the draft is saved under a name, reopened after a
// restart, and a Save Kit As is cancelled.
TEST_F (MainScreenJourney, ANewKitGetsSoundsAndTracksAndIsSavedAsANamedKitThatReopens)
{
    // A new kit starts as a managed draft under the app-data folder, and this screen holds the
    // draft's lock while it is open.
    mainScreen->menuItemSelected (newKitCommand, 0);
    const auto draftKit = mainScreen->getCurrentKitFile();
    ASSERT_TRUE (kalvor::studio::isManagedDraftKit (draftKit, appData()));
    EXPECT_TRUE (mainScreen->holdsDraftLock());
    EXPECT_TRUE (mainScreen->isShowingKitView());

    // Each createSoundForKit call reports through its callback; the vector is read right after the
    // second call with no messages pumped, so both answers must already have arrived.
    std::vector<bool> created;
    createSoundForKit ([&] (bool ok)
                       { created.push_back (ok); });
    createSoundForKit ([&] (bool ok)
                       { created.push_back (ok); });
    EXPECT_EQ (created, (std::vector<bool> { true, true }));
    const auto draftFolder = draftKit.parent_path();
    EXPECT_TRUE (std::filesystem::is_regular_file (draftFolder / "sounds/Sound/Sound.k-studio"));
    // The second sound of the same name gets "(2)" on both its folder and its project file, and
    // the editor shows the newer one.
    EXPECT_TRUE (std::filesystem::is_regular_file (draftFolder / "sounds/Sound(2)/Sound(2).k-studio"));
    EXPECT_EQ (mainScreen->getCurrentSoundFile(), draftFolder / "sounds/Sound(2)/Sound(2).k-studio");
    EXPECT_TRUE (mainScreen->isShowingSoundEditor());
    // Each created sound adds one instrument to the kit document, so two calls give two
    // instruments.
    EXPECT_EQ (mainScreen->getKitView().getDocument()["instruments"].Size(), 2u);

    // Three individual WAVs make one track of three files.
    for (const auto* name : { "hit1.wav", "hit2.wav", "hit3.wav" })
        kalvor::testsupport::writeSingleHit (folder / "wavs" / name, 4800, -3.0f, 480);
    mainScreen->menuItemSelected (addIndividualWavsCommand, 0);
    // The three hits are selected together in the "wavs" folder before Open is pressed.
    answerChooser ("Choose individual WAVs...", folder / "wavs", { "hit1.wav", "hit2.wav", "hit3.wav" });
    // Three individual WAVs chosen at once make a single track, not three.
    ASSERT_EQ (mainScreen->getImporter()->tracks->size(), 1u);
    EXPECT_EQ (mainScreen->getSoundEditor().getNumTracks(), 1);
    // The folder the chooser was answered in is remembered as the last sound folder.
    EXPECT_EQ (Settings::getInstance().lastSoundFolder, folder / "wavs");

    // Long WAVs cannot join individual-WAV tracks.
    kalvor::testsupport::writeRecording (folder / "long" / "long.wav", soundtest::hitsAt ({ 4800 }, { 0.0f }, 9600));
    mainScreen->menuItemSelected (addLongWavCommand, 0);
    answerChooser ("Choose long WAVs...", folder / "long", { "long.wav" });
    // The refusal box is only read, not answered; the importer is checked below to still hold just
    // the earlier track.
    auto* mixing = waitForBox ("Loading error");
    ASSERT_NE (mixing, nullptr);
    EXPECT_EQ (getAlertMessage (*mixing), "Individual-WAV and long-WAV tracks cannot be mixed in the same sound");
    EXPECT_EQ (mainScreen->getImporter()->tracks->size(), 1u);

    // Saving the draft asks for a name and folder; the named kit replaces the draft.
    std::filesystem::create_directories (folder / "kits");
    // The kit save window opens from the remembered kit folder, set here to the test's "kits"
    // folder.
    Settings::getInstance().lastKitFolder = folder / "kits";
    mainScreen->menuItemSelected (saveKitCommand, 0);
    answerKitSaveWindow ("Save Kit", "My Kit");
    // The named kit lands in a folder of its own name, with a kit file of the same name inside.
    const auto savedKit = folder / "kits" / "My Kit" / "My Kit.k-studio-kit";
    // Switching to the saved kit happens after further messages, so the test pumps until the
    // current kit file is the saved one.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mainScreen->getCurrentKitFile() == savedKit; }));
    EXPECT_FALSE (mainScreen->isSavingKit());
    EXPECT_FALSE (mainScreen->holdsDraftLock());
    // Once saved, the draft folder is gone and its lock released, while the sounds moved with the
    // kit into its new folder.
    EXPECT_FALSE (std::filesystem::exists (draftFolder));
    EXPECT_TRUE (std::filesystem::is_regular_file (folder / "kits/My Kit/sounds/Sound(2)/Sound(2).k-studio"));
    // The settings file on disk, not only the in-memory settings, holds the kits folder as the
    // last kit folder, compared as UTF-8 text.
    EXPECT_EQ (readJsonFile (appData() / "config.json")->operator[] ("lastKitFolder").GetString(), kalvor::studio::utf8Of (folder / "kits"));
    const auto savedSound = readText (folder / "kits/My Kit/sounds/Sound(2)/Sound(2).k-studio");
    // The saved sound project names its source WAV, so the added hits survive the move out of the
    // draft.
    EXPECT_NE (savedSound.find ("hit1.wav"), std::string::npos);

    // After a restart the kit opens with its instruments and their sounds.
    mainScreen.reset();
    // Destroying the screen and making a new one is the restart; the kit is then opened through
    // the chooser like any other.
    mainScreen = std::make_shared<MainComponent>();
    mainScreen->menuItemSelected (loadKitCommand, 0);
    answerChooser ("Choose a kit to open...", folder / "kits" / "My Kit", { "My Kit.k-studio-kit" });
    ASSERT_EQ (mainScreen->getCurrentKitFile(), savedKit);
    EXPECT_EQ (mainScreen->getKitView().getDocument()["instruments"].Size(), 2u);
    EXPECT_EQ (mainScreen->getOpenKitName(), "My Kit");

    // Save Kit As of a named kit starts beside the kit's folder; cancelling saves nothing.
    mainScreen->menuItemSelected (saveKitAsCommand, 0);
    // The save window opens on a later message, so the test waits for it before looking inside.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mainScreen->getKitSaveDialog() != nullptr; }));
    auto* folderField = kalvor::testsupport::findComponentByIdAs<juce::TextEditor> (*mainScreen->getKitSaveDialog(), "kit-save-parent-folder");
    ASSERT_NE (folderField, nullptr);
    // For a named kit the parent-folder field shows "kits", the folder around the kit's own
    // folder, not the kit's folder itself.
    EXPECT_EQ (folderField->getText(), fileOf (folder / "kits").getFullPathName());
    // Cancelling through the panel closes the window and leaves the current kit as it was.
    findDescendant<kalvor::studio::KitSavePanel> (*mainScreen->getKitSaveDialog())->cancel();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mainScreen->getKitSaveDialog() == nullptr; }));
    EXPECT_EQ (mainScreen->getCurrentKitFile(), savedKit);
}

TEST_F (MainScreenJourney, UnfinishedDraftsAreOfferedAtStartUp)
{
    // One run per answer to the recovery box: the button text, how many drafts are left
    // afterwards, and whether the offered draft became the current kit.
    struct Case
    {
        const char* answer;
        int draftsLeft;
        bool opened;
    };

    for (const auto& [answer, draftsLeft, opened] : { Case { "Later", 2, false }, Case { "Recover", 2, true }, Case { "Discard", 1, false } })
    {
        SCOPED_TRACE (answer);
        // The studio that recovered a draft holds the draft's folder open, which on Windows
        // keeps the folder from going until the studio has gone.
        mainScreen.reset();
        // Emptying the drafts folder each round makes sure exactly the two drafts created below
        // exist when the box appears.
        std::filesystem::remove_all (appData() / "drafts");
        mainScreen = std::make_shared<MainComponent>();
        const auto first = kalvor::studio::createDraftKit (appData());
        kalvor::studio::createDraftKit (appData());
        // Expectations use the first draft as findDraftKits lists it, the one the box names and
        // opens.
        const auto offeredFirst = kalvor::studio::findDraftKits (appData())[0].kitFile;

        // The recovery question is raised by init, not by constructing the screen.
        mainScreen->init();
        answerBox ("Recover unfinished kit?", "An unfinished kit is available: Untitled Kit", answer);

        // Later leaves both drafts and opens nothing; Recover leaves both, opens the offered draft
        // and takes its lock; Discard deletes it and leaves one.
        EXPECT_EQ (kalvor::studio::findDraftKits (appData()).size(), static_cast<size_t> (draftsLeft));
        EXPECT_EQ (mainScreen->getCurrentKitFile(), opened ? offeredFirst : std::filesystem::path());
        EXPECT_EQ (mainScreen->holdsDraftLock(), opened);

        // Discarding offers the next draft at once; Later on it leaves it.
        if (std::string (answer) == "Discard")
        {
            EXPECT_FALSE (std::filesystem::exists (offeredFirst));
            // An empty message skips the message check; Later leaves the remaining draft in place.
            answerBox ("Recover unfinished kit?", "", "Later");
            EXPECT_EQ (kalvor::studio::findDraftKits (appData()).size(), 1u);
        }
        (void) first;
    }
}

// Draft locks across two screens: a draft held by one is neither offered to nor opened by the
// other until its holder is gone.
TEST_F (MainScreenJourney, TwoStudiosNeverShareADraft)
{
    mainScreen->menuItemSelected (newKitCommand, 0);
    const auto firstDraft = mainScreen->getCurrentKitFile();
    ASSERT_FALSE (firstDraft.empty());

    second = std::make_shared<MainComponent>();
    // The only draft belongs to the first screen, so the second's init raises no recovery box.
    second->init();
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_TRUE (findAlertWindows ("Recover unfinished kit?").empty());

    // Loading a draft locked by another screen is refused with a box, and the second screen keeps
    // no kit.
    second->loadKit (firstDraft);
    auto* refused = waitForBox ("Cannot load: Untitled Kit.k-studio-kit");
    ASSERT_NE (refused, nullptr);
    EXPECT_EQ (getAlertMessage (*refused), "This unfinished kit is open in another Studio window.");
    EXPECT_TRUE (second->getCurrentKitFile().empty());

    // A new kit in the second screen makes a draft of its own, with its own lock.
    second->menuItemSelected (newKitCommand, 0);
    EXPECT_TRUE (second->holdsDraftLock());
    EXPECT_NE (second->getCurrentKitFile(), firstDraft);

    // The first reopens its own draft and keeps its lock.
    mainScreen->loadKit (firstDraft);
    EXPECT_EQ (mainScreen->getCurrentKitFile(), firstDraft);
    EXPECT_TRUE (mainScreen->holdsDraftLock());

    // Once the first lets go, the draft is the second's to take.
    mainScreen.reset();
    second->loadKit (firstDraft);
    EXPECT_EQ (second->getCurrentKitFile(), firstDraft);
}

TEST_F (MainScreenJourney, ClosingAsksAboutTheSoundAndTheDraftAndRefusesWhileBusy)
{
    mainScreen->menuItemSelected (newKitCommand, 0);
    const auto draftFolder = mainScreen->getCurrentKitFile().parent_path();
    showSoundWithSelectedTrack();
    ASSERT_TRUE (mainScreen->getImporter()->hasUnsavedChanges());

    // Each counter tallies one of the two callbacks confirmClose takes, continue first and cancel
    // second.
    int continues = 0, cancels = 0;
    const auto close = [&]
    {
        mainScreen->confirmClose ([&]
                                  { ++continues; },
                                  [&]
                                  { ++cancels; });
    };

    close();
    // Cancel at the unsaved-sound question calls only the cancel callback, and nothing is
    // discarded.
    answerBox ("Unsaved changes", "Do you want to save your changes before closing the current project?", "Cancel");
    EXPECT_EQ (cancels, 1);
    EXPECT_EQ (continues, 0);

    close();
    answerBox ("Unsaved changes", {}, "Don't Save");
    // Don't Save on the sound leads to the draft question; Discard there deletes the draft folder,
    // releases the lock and then continues.
    answerBox ("Save this kit?", "Choose a name and location to keep this kit, or discard the draft.", "Discard");
    EXPECT_EQ (continues, 1);
    EXPECT_FALSE (std::filesystem::exists (draftFolder));
    EXPECT_FALSE (mainScreen->holdsDraftLock());

    // While a job runs, closing and kit saves are refused with their sentences.
    openExampleKit();
    // With an operation marked as running, closing is refused without any question about changes.
    beginBlockingOperation ("exporting preset ... ");
    close();
    auto* busy = waitForBox ("Studio is busy");
    ASSERT_NE (busy, nullptr);
    EXPECT_EQ (getAlertMessage (*busy), "Wait for the current operation to finish before closing Studio.");
    // The busy refusal counts as a cancel, taking the count from one to two without the box being
    // answered.
    EXPECT_EQ (cancels, 2);

    bool saved = true;
    mainScreen->menuItemSelected (saveKitCommand, 0);
    // The closing box is still on screen under the same title, so the wait holds until the first
    // box of that title carries the saving sentence.
    pumpMessagesUntil ([&]
                       { return ! findAlertWindows ("Studio is busy").empty() && getAlertMessage (*findAlertWindows ("Studio is busy")[0]).contains ("saving"); });
    EXPECT_EQ (getAlertMessage (*findAlertWindows ("Studio is busy")[0]), "Wait for the current operation to finish before saving or changing the kit.");
    (void) saved;
}

TEST_F (MainScreenJourney, FailuresAreShownAsTheWorkflowsWordThem)
{
    writeText (folder / "x.k-studio", "");
    writeText (folder / "bad.k-studio-kit", "{ not json");
    // Three broken inputs: an empty sound project, a kit that is not JSON, and a kit in the older
    // format with a list of sound paths.
    writeText (folder / "old" / "old.k-studio-kit", R"({"sounds":[{"path":"a.k-studio"}]})");
    // The old kit's text is kept to prove that declining conversion leaves the file untouched.
    const auto legacyText = readText (folder / "old" / "old.k-studio-kit");

    struct Case
    {
        std::function<void()> start;
        juce::String title, message, answer;
    };

    // Each case is the action that starts the load, the box title and message it must raise, and
    // the button that answers it; an empty message is not checked.
    const Case cases[] = {
        { [&]
          { mainScreen->loadChopping (folder / "x.k-studio", true); },
          "Cannot load: x.k-studio",
          "sound file is missing or empty",
          "ok " },
        { [&]
          { mainScreen->loadKit (folder / "bad.k-studio-kit"); },
          "Cannot load: bad.k-studio-kit",
          "The kit file is not valid JSON.",
          "ok " },
        { [&]
          { mainScreen->loadKit (folder / "old" / "old.k-studio-kit"); },
          "Convert kit format?",
          {},
          "Cancel" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        c.start();
        answerBox (c.title, c.message, c.answer);
        // After each refused load neither a kit nor a sound is current.
        EXPECT_TRUE (mainScreen->getCurrentKitFile().empty());
        EXPECT_TRUE (mainScreen->getCurrentSoundFile().empty());
    }

    EXPECT_EQ (readText (folder / "old" / "old.k-studio-kit"), legacyText);
    // Cancelling the conversion writes nothing beside the old kit either.
    EXPECT_EQ (kalvor::testsupport::filesUnder (folder / "old"), (std::vector<std::string> { "old.k-studio-kit" }));

    // A sound without hits exports nothing and says what to do.
    mainScreen->showKitView (false);
    // This project's WAV holds no hits and its track has no cuts, so exporting it yields no
    // samples.
    writeSoundProject (folder / "quiet" / "quiet.k-studio", false);
    mainScreen->loadChopping (folder / "quiet" / "quiet.k-studio", true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mainScreen->getCurrentSoundFile() == folder / "quiet" / "quiet.k-studio"; }));
    mainScreen->menuItemSelected (exportSoundCommand, 0);
    // Exporting uses a save-mode chooser, answered by typing the file name rather than selecting a
    // file.
    answerChooser ("Exporting to file ...", folder / "quiet", {}, "quiet.sound-zip");
    auto* finished = waitForBox ("Export finished");
    ASSERT_NE (finished, nullptr);
    EXPECT_EQ (getAlertMessage (*finished), "0 samples were produced. Select a hit and create a region.");
    // The warning icon marks that nothing was written, and no operation is left running once the
    // box shows.
    EXPECT_EQ (finished->getAlertType(), juce::MessageBoxIconType::WarningIcon) << "nothing was written";
    EXPECT_FALSE (mainScreen->isOperationRunning());
}

TEST_F (MainScreenJourney, ALongWavWithoutSamplesIsRefusedAndAddsNoTrack)
{
    kalvor::testsupport::writeRecording (folder / "long" / "room.wav", soundtest::hitsAt ({ 4800 }, { 0.0f }, 9600));
    // The folder also gets recordings that have no sample data, among them the "no data.wav"
    // chosen below.
    kalvor::testsupport::writeRecordingsWithoutSamples (folder / "long");
    mainScreen->menuItemSelected (newSoundCommand, 0);
    mainScreen->menuItemSelected (addLongWavCommand, 0);
    answerChooser ("Choose long WAVs...", folder / "long", { "room.wav" });
    // The readable long WAV becomes the one track the later refusal must leave alone.
    ASSERT_EQ (mainScreen->getImporter()->tracks->size(), 1u);

    mainScreen->menuItemSelected (addLongWavCommand, 0);
    answerChooser ("Choose long WAVs...", folder / "long", { "no data.wav" });
    answerBox ("Loading error", "no data.wav is not an audio file Studio can read", "ok ");
    EXPECT_EQ (mainScreen->getImporter()->tracks->size(), 1u);
    EXPECT_EQ (mainScreen->getSoundEditor().getNumTracks(), 1);
    // The longest track length stays 9600, the sample count of the readable recording, so the
    // refused file changed nothing.
    EXPECT_EQ (mainScreen->getImporter()->longestTrackLength, 9600);
}

TEST_F (MainScreenJourney, SoundsLoadTrackByTrackSaveUnderTheirChosenNamesAndKeepOrCloseTheKit)
{
    // Three long WAVs make three tracks.
    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        kalvor::testsupport::writeRecording (folder / "long" / name, soundtest::hitsAt ({ 4800 }, { 0.0f }, 9600));
    mainScreen->menuItemSelected (newSoundCommand, 0);
    mainScreen->menuItemSelected (addLongWavCommand, 0);
    answerChooser ("Choose long WAVs...", folder / "long", { "a.wav", "b.wav", "c.wav" });
    // Unlike individual WAVs, each chosen long WAV becomes a track of its own.
    EXPECT_EQ (mainScreen->getImporter()->tracks->size(), 3u);

    // Saved without a file, the sound takes the typed name and the project extension.
    mainScreen->menuItemSelected (saveSoundCommand, 0);
    answerChooser ("saving to file ...", folder / "long", {}, "Drum One");
    // The typed name gets the project extension, and the sound's name becomes the typed text.
    EXPECT_EQ (mainScreen->getCurrentSoundFile(), folder / "long" / "Drum One.k-studio");
    EXPECT_EQ (mainScreen->getImporter()->name, "Drum One");
    EXPECT_TRUE (std::filesystem::is_regular_file (folder / "long" / "Drum One.k-studio"));

    // A name typed without its extension onto an existing project is not replaced unasked.
    writeSoundProject (folder / "proj" / "Existing.k-studio");
    const auto existing = readText (folder / "proj" / "Existing.k-studio");
    mainScreen->menuItemSelected (newSoundCommand, 0);
    mainScreen->menuItemSelected (saveSoundCommand, 0);
    // The typed name gains the extension and then matches the existing project, so the overwrite
    // question comes up.
    answerChooser ("saving to file ...", folder / "proj", {}, "Existing");
    answerBox ("File already exists", "There's already a file called: " + fileOf (folder / "proj" / "Existing.k-studio").getFullPathName() + "\n\nAre you sure you want to overwrite it?", "Cancel");
    EXPECT_EQ (readText (folder / "proj" / "Existing.k-studio"), existing);
    // Cancelling the overwrite keeps the old file byte for byte and leaves the new sound without a
    // file.
    EXPECT_TRUE (mainScreen->getCurrentSoundFile().empty());

    // A standalone sound inside the open kit's folder keeps the kit; one from elsewhere closes it.
    const auto kit = openExampleKit();
    // The sound sits under the open kit's own folder, which is what keeps the kit open when it
    // loads.
    const auto inside = kit.folder / "sounds" / "Inside" / "Inside.k-studio";
    writeSoundProject (inside);
    mainScreen->menuItemSelected (loadSoundCommand, 0);
    answerChooser ("Choose a file to open...", inside.parent_path(), { "Inside.k-studio" });
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mainScreen->getCurrentSoundFile() == inside; }));
    EXPECT_EQ (mainScreen->getCurrentKitFile(), kit.kitFile);
    EXPECT_TRUE (mainScreen->isShowingSoundEditor());

    // A second load supersedes the first; a file name outside ASCII survives the chooser and settings.
    const auto named = folder / juce::String (juce::CharPointer_UTF8 ("Kl\xc3\xa4nge")).toStdString() / juce::String (juce::CharPointer_UTF8 ("Gro\xc3\x9f"
                                                                                                                                              "e Trommel.k-studio"))
                                                                                                            .toStdString();
    writeSoundProject (named);
    mainScreen->menuItemSelected (loadSoundCommand, 0);
    answerChooser ("Choose a file to open...", named.parent_path(), { fileOf (named).getFileName() });
    // Loading finishes on later messages, so the wait needs both the new file and no load still
    // running.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mainScreen->getCurrentSoundFile() == named && ! mainScreen->isLoadingSound(); }));
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (mainScreen->getCurrentSoundFile(), named);
    // A sound from outside the kit's folder closes the kit.
    EXPECT_TRUE (mainScreen->getCurrentKitFile().empty());
    // The settings file stores the folder as UTF-8, which is read back and compared with the
    // chooser's full path of the folder.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (readJsonFile (appData() / "config.json")->operator[] ("lastSoundFolder").GetString())), fileOf (named.parent_path()).getFullPathName());

    // A second load supersedes the first.
    mainScreen->loadChopping (folder / "proj" / "Existing.k-studio", true);
    mainScreen->loadChopping (inside, true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! mainScreen->isLoadingSound(); }));
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (mainScreen->getCurrentSoundFile(), inside);
}

TEST_F (MainScreenJourney, ArticulationsStopAtTheFirstRefusalAndNeedAnUnchangedKit)
{
    const auto kit = openExampleKit();
    // The first and third files are real sound projects; the second holds only a JSON array.
    writeSoundProject (folder / "arts" / "a.k-studio");
    writeText (folder / "arts" / "b.k-studio", "[]");
    writeSoundProject (folder / "arts" / "c.k-studio");
    const auto articulationsOfSnare = [&]
    { return mainScreen->getKitView().getDocument()["instruments"][0]["articulations"].Size(); };
    const auto before = articulationsOfSnare();

    chooseArticulations (0);
    // All three are chosen at once for instrument 0; the second file is refused and the third is
    // never reached.
    answerChooser ("Choose articulation sounds...", folder / "arts", { "a.k-studio", "b.k-studio", "c.k-studio" });
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (articulationsOfSnare(), before + 1);
    // The articulation is written to the kit file on disk at once, naming the first project and
    // not the third.
    EXPECT_NE (readText (kit.kitFile).find ("a.k-studio"), std::string::npos);
    EXPECT_EQ (readText (kit.kitFile).find ("c.k-studio"), std::string::npos);

    // A kit edit while the chooser is open refuses the request.
    chooseArticulations (0);
    ASSERT_NE (waitForChooser ("Choose articulation sounds..."), nullptr);
    // The kit gains an instrument while the chooser is still open, and the count is taken after
    // that edit.
    ASSERT_TRUE (mainScreen->getKitView().addSoundAsInstrument (folder / "arts" / "c.k-studio"));
    const auto instruments = mainScreen->getKitView().getDocument()["instruments"].Size();
    answerChooser ("Choose articulation sounds...", folder / "arts", { "c.k-studio" });
    auto* changed = waitForBox ("Cannot add articulations");
    ASSERT_NE (changed, nullptr);
    // The kit changed after the chooser opened, so the chosen sound is refused with this sentence.
    EXPECT_EQ (getAlertMessage (*changed), "The kit changed while choosing sounds. Select the instrument and try again.");
    // The refusal adds no instrument and no articulation.
    EXPECT_EQ (mainScreen->getKitView().getDocument()["instruments"].Size(), instruments);
    EXPECT_EQ (articulationsOfSnare(), before + 1);
}
