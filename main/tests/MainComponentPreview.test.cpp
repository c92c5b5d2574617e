/*
 * Tests the kit view's sound preview on Space. The first request for a pad's sound loads it in the
 * background, shows a loading text and bar, and plays it on arrival. Later requests play from an
 * in-memory cache, stepping round-robin through the loudest group of hits. The fixture writes a
 * three-pad kit of generated WAV sounds, then watches the preview cache, the screen's task runner
 * and the preview player's queued selection. Further cases cover a request while another load
 * runs, failed loads, and a pad released mid-load.
 */
#include "main/tests/MainScreenFixture.h"

#include "testsupport/ComponentQueries.h"

using kalvor::testsupport::findAlertWindows;
using kalvor::testsupport::pumpMessagesUntil;
using mainscreentest::MainScreenTest;

namespace
{
    /** The newest selection queued on a player: its id (0 when none) and its hit. */
    std::pair<juce::int64, int> newestSelection (FatSamplesPlayer& player)
    {
        // Holds the player's mutex while reading, so the id and the hit come from one consistent
        // state.
        const std::lock_guard lock (player.state.mutex);

        // A pending selection is newer than the current one, so it is returned when present.
        if (player.state.hasPending)
            return { player.state.pendingId, player.state.pendingFatSample };

        return { player.state.currentId, player.state.currentFatSample };
    }

    class KitPreview : public MainScreenTest
    {
    protected:
        /** A sound of one individual-WAV track whose hits have these levels, saved as
            <kit folder>/sounds/<name>/<name>.k-studio. */
        void writeSound (const std::string& name, const std::vector<float>& levelsDb)
        {
            // The folder layout matches the soundPath entries that openPreviewKit writes into the
            // kit file.
            const auto soundFolder = folder / "Kit" / "sounds" / name;
            std::filesystem::create_directories (soundFolder);

            DrumImporter sound (false);
            sound.name = name;
            sound.projectFolder = soundFolder;
            sound.projectFile = soundFolder / (name + ".k-studio");

            juce::Array<juce::URL> files;
            for (size_t i = 0; i < levelsDb.size(); ++i)
            {
                const auto file = soundFolder / ("hit" + std::to_string (i) + ".wav");
                // One WAV per level, so hit i of the track has level levelsDb[i].
                kalvor::testsupport::writeSingleHit (file, 4800, levelsDb[i], 480);
                files.add (soundtest::urlOf (file));
            }

            // An empty level list saves a sound with no tracks; the Empty pad uses this to reach
            // the no-playable-samples message.
            if (! files.isEmpty())
                sound.addTrack (files, DrumImporter::TrackImportMode::individualWavs, {});

            ASSERT_EQ (sound.saveSoundProject(), juce::String());
        }

        /** Opens a kit of three pads: "Ride" (two quiet hits, then the loud group of
            three at chops 1, 3 and 4), "Crash" (loud hits only) and "Empty" (no tracks). */
        void openPreviewKit()
        {
            // Ride's hits at 0 dB are 1, 3 and 4, the loud group that collectPreviewSamples is
            // expected to return.
            writeSound ("Ride", { -12.0f, 0.0f, -12.0f, 0.0f, 0.0f });
            writeSound ("Crash", { 0.0f, 0.0f });
            writeSound ("Empty", {});

            const auto kit = kalvor::testsupport::writeKitFolder (folder.path(), "Kit", R"({
                'name': 'Kit',
                'instruments': [
                    { 'name': 'Ride', 'articulations': [{ 'soundPath': 'sounds/Ride/Ride.k-studio', 'mapping': 'ride' }] },
                    { 'name': 'Crash', 'articulations': [{ 'soundPath': 'sounds/Crash/Crash.k-studio', 'mapping': 'crash' }] },
                    { 'name': 'Empty', 'articulations': [{ 'soundPath': 'sounds/Empty/Empty.k-studio', 'mapping': 'empty' }] }
                ]
            })");
            mainScreen->openKitInEditor (kit.kitFile);
        }

        std::filesystem::path soundFile (const std::string& name) const
        {
            // Resolved through the kit view, so the path matches the keys the preview cache is
            // looked up by.
            return mainScreen->getKitView().resolveKitPath (std::filesystem::path ("sounds") / name / (name + ".k-studio"));
        }

        void selectPad (size_t index)
        {
            auto& kitView = mainScreen->getKitView();
            kitView.selectPad (*kitView.getPads()[index], false);
        }

        bool pressSpace()
        {
            return mainScreen->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), mainScreen.get());
        }

        bool waitUntilLoaded (const std::string& name)
        {
            // A cache entry exists as soon as a load starts; only a non-null sound means the load
            // has arrived.
            return pumpMessagesUntil ([&]
                                      {
                                          const auto& cache = mainScreen->getPreviewCache();
                                          const auto entry = cache.find (soundFile (name));
                                          return entry != cache.end() && entry->second.sound != nullptr; });
        }

        /** Waits for every preview load to end and its result to be handled. */
        void waitForLoadsToEnd()
        {
            ASSERT_TRUE (pumpMessagesUntil ([this]
                                            { return mainScreen->getTaskRunner().runningCount() == 0; }));
            // After the task runner is idle, posted messages are delivered, so the handling of
            // each result has run before the caller checks.
            ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
        }

        int newestHit() { return newestSelection (*mainScreen->getKitPreviewPlayer()).second; }
        // The id grows with each queued selection, so a larger value shows a press queued a new
        // one; 0 means none was ever queued.
        juce::int64 selections() { return newestSelection (*mainScreen->getKitPreviewPlayer()).first; }
    };
} // namespace

TEST_F (KitPreview, SpacePlaysTheLastGroupRoundRobinFromASoundReadOnce)
{
    openPreviewKit();
    selectPad (0);

    // The first request loads the sound and plays its first candidate on arrival.
    EXPECT_TRUE (pressSpace());
    // The load is still running here, so the status text and bar are checked before any messages
    // are pumped.
    EXPECT_EQ (mainScreen->getStatusText(), "loading preview: Ride.k-studio ... ");
    EXPECT_TRUE (mainScreen->getProgressBar().isVisible());
    ASSERT_TRUE (waitUntilLoaded ("Ride"));
    // Hit 1 is the first of the loud group {1, 3, 4}, so it is the one played when the load
    // arrives.
    EXPECT_EQ (newestHit(), 1);
    EXPECT_FALSE (mainScreen->getProgressBar().isVisible());
    EXPECT_EQ (mainScreen->getStatusText(), "");

    const auto& sound = *mainScreen->getPreviewCache().at (soundFile ("Ride")).sound;
    EXPECT_EQ (MainComponent::collectPreviewSamples (sound), (std::vector<int> { 1, 3, 4 }));

    // The rest of the group in order, then the first again; the audio is held in memory.
    for (const auto& entry : std::filesystem::directory_iterator (soundFile ("Ride").parent_path()))
        if (entry.path().extension() == ".wav")
            std::filesystem::remove (entry.path());

    // With the WAV files deleted, each press can only play from the cached sound. Presses step
    // through the group after 1: 3, then 4, then wrap to 1 and 3 again, and each must queue a
    // newer selection.
    for (const auto expected : { 3, 4, 1, 3 })
    {
        const auto before = selections();
        EXPECT_TRUE (pressSpace());
        EXPECT_GT (selections(), before);
        EXPECT_EQ (newestHit(), expected);
    }

    // Closing the kit empties the cache.
    mainScreen->getKitView().closeKit();
    EXPECT_TRUE (mainScreen->getPreviewCache().empty());
}

TEST_F (KitPreview, ARequestWhileAnotherSoundLoadsIsDroppedAndTheLoadPlaysOnlyIfStillSelected)
{
    openPreviewKit();
    selectPad (0);
    // Starts the Ride load.
    EXPECT_TRUE (mainScreen->previewSelectedSound());

    // Nothing is pumped meanwhile, so the Ride load cannot have ended. Crash joins the
    // marked pads and becomes the selected one.
    auto& kitView = mainScreen->getKitView();
    kitView.selectPad (*kitView.getPads()[1], true);
    // The request reports that it handled Space but starts no Crash load, so no Crash entry
    // appears.
    EXPECT_TRUE (mainScreen->previewSelectedSound());
    EXPECT_EQ (mainScreen->getPreviewCache().count (soundFile ("Crash")), 0u);

    ASSERT_TRUE (waitUntilLoaded ("Ride"));
    waitForLoadsToEnd();
    // No selection was ever queued: Ride's load arrived while Crash was selected, and Crash's
    // request was dropped.
    EXPECT_EQ (selections(), 0) << "Crash is selected now, so Ride's arrival plays nothing";
    EXPECT_EQ (mainScreen->getPreviewCache().size(), 1u);

    // Without a selected articulation Space is left to others.
    kitView.deselectPad (*kitView.getPads()[1]);
    kitView.deselectPad (*kitView.getPads()[0]);
    // With no pad selected the call returns false, leaving Space to other handlers.
    EXPECT_FALSE (mainScreen->previewSelectedSound());
}

TEST_F (KitPreview, FailedLoadsShowTheirMessageOnEveryRequestAndLeaveNoEntry)
{
    openPreviewKit();
    // Removing Crash's file makes its load fail with the reader's own message. Empty loads but has
    // no tracks, so it gets the fixed message.
    std::filesystem::remove (soundFile ("Crash"));

    const struct
    {
        size_t pad;
        juce::String title, message;
    } cases[] = {
        { 1, "Cannot preview: Crash.k-studio", "" },
        { 2, "Cannot preview sound", "The selected sound does not contain playable samples." },
    };

    for (const auto& c : cases)
    {
        selectPad (c.pad);

        // Each pad is requested twice. A failure leaves no cache entry, so the second request
        // loads again and must show its box again.
        for (int request = 0; request < 2; ++request)
        {
            EXPECT_TRUE (mainScreen->previewSelectedSound());
            // Exactly one box is expected, because the previous request's box was closed and
            // waited away below.
            ASSERT_TRUE (pumpMessagesUntil ([&]
                                            { return findAlertWindows (c.title).size() == 1; }))
                << c.title << ", request " << request;
            waitForLoadsToEnd();

            auto* box = findAlertWindows (c.title)[0];
            if (c.message.isNotEmpty())
                EXPECT_EQ (kalvor::testsupport::getAlertMessage (*box), c.message);
            else
                EXPECT_TRUE (kalvor::testsupport::getAlertMessage (*box).isNotEmpty());

            EXPECT_TRUE (mainScreen->getPreviewCache().empty());
            EXPECT_EQ (selections(), 0);

            // Closes the box and waits until it is gone, so the next request's count of one cannot
            // be met by the old box.
            box->exitModalState (0);
            ASSERT_TRUE (pumpMessagesUntil ([&]
                                            { return findAlertWindows (c.title).empty(); }));
        }
    }
}

TEST_F (KitPreview, ASoundReleasedWhileItsPreviewLoadsLeavesNoEntry)
{
    openPreviewKit();
    selectPad (0);
    EXPECT_TRUE (mainScreen->previewSelectedSound());
    // The entry exists right after the request, before its sound arrives.
    ASSERT_EQ (mainScreen->getPreviewCache().count (soundFile ("Ride")), 1u);

    // The kit view releases a pad's sounds when it is deselected or leaves the kit.
    mainScreen->getKitView().deselectPad (*mainScreen->getKitView().getPads()[0]);
    // Deselecting removes the entry at once and hides the loading bar, even though the load itself
    // is still running.
    EXPECT_TRUE (mainScreen->getPreviewCache().empty());
    EXPECT_FALSE (mainScreen->getProgressBar().isVisible());

    waitForLoadsToEnd();
    // When the load ends, it must not put the entry back or play anything.
    EXPECT_TRUE (mainScreen->getPreviewCache().empty());
    EXPECT_EQ (selections(), 0);
}
