// Bulk runs of the test instrument through a real session on the paced silent device,
// into kit folders on disk.

#include "pluginhost/bulk/BulkPluginCaptureRunner.h"

#include "app/Temporaries.h"
#include "app/UnfinishedFolderMark.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"
#include "pluginhost/engine/tests/SessionTestHelpers.h"

#include "app/Utf8Text.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::pluginhost::tests;
    using namespace kalvor::testsupport;
    using bulkfixtures::row;
    using Progress = BulkPluginCaptureRunner::Progress;
    using Completion = BulkPluginCaptureRunner::Completion;

    // The longest any run, or the cancel handshake, may take before a wait counts as failed.
    constexpr auto runDeadline = std::chrono::minutes (3);

    // The text a run ends with when a cancel reaches the worker during the analysis or the export.
    // Start also returns it when a progress callback cancels.
    const juce::String cancelledMessage = "Bulk plug-in capture was cancelled";

    // Builds an enabled mapping for one bus of the test instrument. busIndex indexes ti::busNames,
    // so it must be a valid index into that table.
    OutputBusMapping busRow (int busIndex, int channels, const juce::String& trackName, const juce::String& mixerInput, bool reference)
    {
        OutputBusMapping output;
        output.busIndex = busIndex;
        output.busIdentifier = "output-bus:" + juce::String (busIndex);
        output.pluginBusName = juce::String (std::string (ti::busNames[static_cast<std::size_t> (busIndex)]));
        output.sourceChannelCount = channels;
        output.enabled = true;
        output.roundRobinReference = reference;
        output.trackName = trackName;
        output.mixerInput = mixerInput;
        return output;
    }

    /** The instrument's stereo Main and mono Kick buses, and a short sweep per row. */
    BulkCaptureConfiguration configurationOf (std::vector<BulkCaptureInstrument> rows, int highestVelocity = 127, int lowestVelocity = 125, int passes = 1)
    {
        // Replaces the valid configuration's single output with two: stereo Main as the
        // round-robin reference, tracked as "Overheads", and mono Kick as "Kick In". The first
        // test expects their capture folders to be "01-Overheads" and "02-Kick_In".
        auto configuration = bulkfixtures::validConfiguration();
        configuration.mapping.outputs = { busRow (ti::mainBus, 2, "Overheads", "over-heads-drums", true),
                                          busRow (ti::kickBus, 1, "Kick In", "kick-in", false) };
        configuration.instruments = std::move (rows);

        // One capture per velocity, from highest down to lowest, in each pass. The defaults of 127
        // to 125 with one pass give three captures per row (001-v127, 002-v126, 003-v125). Short
        // notes and tails keep each run quick.
        auto& settings = configuration.settings;
        settings.sampleRate = 48000.0;
        settings.highestVelocity = highestVelocity;
        settings.lowestVelocity = lowestVelocity;
        settings.passes = passes;
        settings.noteLengthSeconds = 0.05;
        settings.minimumTailCaptureSeconds = 0.05;
        settings.maximumCaptureSeconds = 2.0;
        return configuration;
    }

    /** Everything a run calls back, in order. */
    struct RunRecorder
    {
        // Every progress record, in the order it arrived.
        std::vector<Progress> progress;
        std::vector<std::pair<juce::File, BulkCaptureInstrument>> commits;
        std::vector<Completion> completions;

        // Optional hooks that tests set to act from inside a callback.
        std::function<void (const Progress&)> onProgress;
        BulkPluginCaptureRunner::SoundCommitCallback commit;

        // Each callback captures this, so the recorder must outlive any run that holds them.
        BulkPluginCaptureRunner::Callbacks callbacks()
        {
            BulkPluginCaptureRunner::Callbacks callbacks;
            callbacks.onProgress = [this] (const Progress& record)
            {
                progress.push_back (record);

                if (onProgress)
                    onProgress (record);
            };
            callbacks.commitSound = [this] (const juce::File& file, const BulkCaptureInstrument& instrument)
            {
                commits.emplace_back (file, instrument);
                // With no hook set, every commit succeeds.
                return commit ? commit (file, instrument) : juce::Result::ok();
            };
            callbacks.onComplete = [this] (const Completion& completion)
            { completions.push_back (completion); };
            return callbacks;
        }

        bool waitForCompletion()
        {
            // Returns false if no completion arrives before the deadline.
            return pumpMessagesUntil ([this]
                                      { return ! completions.empty(); },
                                      runDeadline);
        }

        /** The phases one sound went through, repeats folded. */
        std::vector<int> phasesOf (const juce::String& soundName) const
        {
            // Records with phases 0,0,0,1,1,2,3 give {0,1,2,3}. A phase that returns after a
            // different one is listed again.
            std::vector<int> phases;

            for (const auto& record : progress)
                if (record.soundName == soundName && (phases.empty() || phases.back() != record.phase))
                    phases.push_back (record.phase);

            return phases;
        }
    };

    using Names = std::vector<std::string>;

    /** The entries directly in the folder, hidden ones too, sorted. */
    Names entriesOf (const juce::File& folder)
    {
        // entryNames is given a std::filesystem path, so the juce::File is converted first.
        return entryNames (kalvor::studio::pathOf (folder));
    }

    struct KitFolder
    {
        // Members are built in declaration order, so the temporary folder exists before "Kit" is
        // named inside it.
        TestFolder temporary { "bulk-run" };
        juce::File folder { kalvor::studio::juceTextOf (temporary / "Kit") };

        KitFolder() { folder.createDirectory(); }
    };
} // namespace

TEST (BulkPluginCaptureRunner, CapturesEveryRowIntoItsOwnFolderAndCommitsInRowOrder)
{
    PacedSession paced;
    KitFolder kit;

    // A folder of that name is already there: the sound takes the next free one.
    kit.folder.getChildFile ("Snare").createDirectory();

    BulkPluginCaptureRunner runner (paced.session);
    RunRecorder recorder;
    // The commits are compared against these three rows. The disabled "Off" row is inserted at
    // index 1 afterwards, so the run must skip it.
    const auto rows = std::vector<BulkCaptureInstrument> { row ("Kick", ti::kickNote), row ("Snare", ti::snareNote), row ("Kick", ti::kickNote) };
    auto configuration = configurationOf (rows);
    configuration.instruments.insert (configuration.instruments.begin() + 1, row ("Off", ti::snareNote));
    configuration.instruments[1].enabled = false;

    ASSERT_TRUE (runner.start (configuration, kit.folder, recorder.callbacks(), { "hat" }).wasOk());
    EXPECT_TRUE (runner.isRunning());

    // A second start leaves the run alone.
    const auto again = runner.start (configuration, kit.folder, recorder.callbacks(), {});
    EXPECT_EQ (again.getErrorMessage(), "A bulk capture is already running");
    EXPECT_TRUE (runner.isRunning());

    ASSERT_TRUE (recorder.waitForCompletion());
    EXPECT_FALSE (runner.isRunning());
    ASSERT_EQ (recorder.completions.size(), 1u);
    const auto& completion = recorder.completions.front();
    // An empty message means the run ended without a failure.
    EXPECT_EQ (completion.message, "");
    EXPECT_FALSE (completion.cancelled);
    // Only the three enabled rows count as sounds.
    EXPECT_EQ (completion.completedSounds, 3u);
    EXPECT_EQ (completion.totalSounds, 3u);

    // Three captures per sound; neighbouring velocities of one layer are duplicates.
    EXPECT_EQ (completion.samplesGenerated, 9u);
    EXPECT_GT (completion.samplesRemovedAsDuplicates, 0u);
    EXPECT_GE (completion.samplesKept, 3u);
    // Each of the nine generated samples falls into exactly one of the three outcomes.
    EXPECT_EQ (completion.samplesRemovedAsDuplicates + completion.samplesAboveMaxRoundRobins + completion.samplesKept, 9u);

    // The instrument's kick goes above full scale on its own bus at these velocities (its
    // share of Main stays within): every kick file there clipped, and no snare file.
    EXPECT_EQ (completion.clippedSounds, juce::StringArray ({ "Kick-note-36", "Kick-note-36-2" }));
    // Three clipped files for each of the two kick sounds; the kick report below counts three on
    // its own.
    EXPECT_EQ (completion.clippedFiles, 6u);
    EXPECT_GT (completion.clippedSamples, 0);
    EXPECT_GT (completion.peak, 1.0f);
    const auto kickReport = juce::JSON::parse (kit.folder.getChildFile ("Kick-note-36/capture/sample-similarity.json"));
    EXPECT_EQ ((int) kickReport["clipping"]["clippedFileCount"], 3);
    // The path is relative to the capture folder and uses the platform separator. Per the comment
    // above, the kicks that clip are on the Kick bus.
    EXPECT_EQ (kickReport["clipping"]["clippedFiles"][0].toString(), "02-Kick_In" + juce::File::getSeparatorString() + "001-v127.wav");
    EXPECT_EQ ((int) juce::JSON::parse (kit.folder.getChildFile ("Snare-2/capture/sample-similarity.json"))["clipping"]["clippedFileCount"], 0);

    // The two Kick rows share a name, so their folders carry the note, and the second gets "-2".
    // Snare found its name taken and moved to "Snare-2". The entry list is sorted.
    EXPECT_EQ (entriesOf (kit.folder), (Names { "Kick-note-36", "Kick-note-36-2", "Snare", "Snare-2" }));

    // The folder and note each commit should have, in row order.
    const std::pair<const char*, int> expectedSounds[] = { { "Kick-note-36", ti::kickNote }, { "Snare-2", ti::snareNote }, { "Kick-note-36-2", ti::kickNote } };
    ASSERT_EQ (recorder.commits.size(), 3u);

    for (std::size_t index = 0; index < 3; ++index)
    {
        const juce::String folderName = expectedSounds[index].first;
        SCOPED_TRACE (folderName);
        const auto folder = kit.folder.getChildFile (folderName);
        const auto& [projectFile, instrument] = recorder.commits[index];

        EXPECT_EQ (projectFile, folder.getChildFile (folderName + ".k-studio"));
        // The committed instrument equals the row as given; the disabled row takes no index here.
        EXPECT_EQ (instrument, rows[index]);
        EXPECT_TRUE (projectFile.existsAsFile());
        EXPECT_EQ (entriesOf (folder), (Names { (folderName + ".k-studio").toStdString(), "capture" }));

        const auto capture = folder.getChildFile ("capture");
        // Only kick sounds are expected to have a Kick_In bus folder.
        const auto busFolder = expectedSounds[index].second == ti::kickNote ? Names { "01-Overheads", "02-Kick_In", "sample-similarity.json" }
                                                                            : Names { "01-Overheads", "sample-similarity.json" };
        EXPECT_EQ (entriesOf (capture), busFolder);
        // Every sound's Overheads folder holds the three velocity files, numbered in capture
        // order.
        EXPECT_EQ (entriesOf (capture.getChildFile ("01-Overheads")), (Names { "001-v127.wav", "002-v126.wav", "003-v125.wav" }));

        // The project names the sound by its planned name.
        const auto project = juce::JSON::parse (projectFile);
        // The snare's project still says "Snare", though its folder became "Snare-2".
        EXPECT_EQ (project["name"].toString(), (juce::StringArray { "Kick-note-36", "Snare", "Kick-note-36-2" })[static_cast<int> (index)]);
    }

    // Each sound went through the four phases in order, with its own fields.
    const juce::String plannedNames[] = { "Kick-note-36", "Snare", "Kick-note-36-2" };

    for (std::size_t index = 0; index < 3; ++index)
    {
        SCOPED_TRACE (plannedNames[index]);
        // Phases 0 to 3 follow each other once each.
        EXPECT_EQ (recorder.phasesOf (plannedNames[index]), (std::vector<int> { 0, 1, 2, 3 }));

        for (const auto& record : recorder.progress)
        {
            if (record.soundName != plannedNames[index])
                continue;

            // completedSounds counts the sounds committed before this one: 0, 1, then 2.
            EXPECT_EQ (record.completedSounds, index);
            EXPECT_EQ (record.totalSounds, 3u);
            EXPECT_EQ (record.instrumentName, rows[index].name);
            EXPECT_EQ (record.midiNote, rows[index].midiNote);
            EXPECT_EQ (record.totalItems, 3u);

            if (record.phase > 0)
            {
                // Every phase after the first one sees all three captures done.
                EXPECT_EQ (record.capturedItems, 3u);
            }
        }
    }

    // The very first record is sent before any capture, at the top velocity of the first pass.
    const auto& first = recorder.progress.front();
    EXPECT_EQ (first.phase, 0);
    EXPECT_EQ (first.velocity, 127);
    EXPECT_EQ (first.pass, 1);
    EXPECT_EQ (first.capturedItems, 0u);
}

TEST (BulkPluginCaptureRunner, ReportsTheCaptureUnderWayAfterAControllerSetUp)
{
    struct Case
    {
        int highestVelocity;
        int lowestVelocity;
        int passes;
        // Each row of phaseZero reads captured items, velocity, pass.
        std::vector<std::tuple<std::size_t, int, int>> phaseZero; // captured items, velocity, pass
    };

    // Three velocities in one pass give three captures. Two velocities in two passes give four,
    // and they run velocity first: 127 in passes 1 and 2, then 126 in passes 1 and 2.
    const Case cases[] = {
        { 127, 125, 1, { { 0, 127, 1 }, { 1, 126, 1 }, { 2, 125, 1 } } },
        { 127, 126, 2, { { 0, 127, 1 }, { 1, 127, 2 }, { 2, 126, 1 }, { 3, 126, 2 } } },
    };

    PacedSession paced;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.passes);
        KitFolder kit;
        BulkPluginCaptureRunner runner (paced.session);
        RunRecorder recorder;

        // The row's controller value of 10 makes a controller set-up run before the captures.
        ASSERT_TRUE (runner.start (configurationOf ({ row ("Snare", ti::snareNote, 10) }, c.highestVelocity, c.lowestVelocity, c.passes), kit.folder, recorder.callbacks(), {}).wasOk());
        ASSERT_TRUE (recorder.waitForCompletion());
        EXPECT_EQ (recorder.completions.front().message, "");
        EXPECT_EQ (recorder.completions.front().samplesGenerated, c.phaseZero.size());

        std::vector<std::tuple<std::size_t, int, int>> phaseZero;
        std::vector<std::size_t> percentages;

        for (const auto& record : recorder.progress)
        {
            // totalItems stays at the number of captures in every record of the run.
            EXPECT_EQ (record.totalItems, c.phaseZero.size());

            if (record.phase == 0)
                phaseZero.emplace_back (record.capturedItems, record.velocity, record.pass);
            else if (record.phase == 1 && record.analysisTotal > 0)
                percentages.push_back (record.analysisDone * 100 / record.analysisTotal);
        }

        EXPECT_EQ (phaseZero, c.phaseZero);

        // At most one record per whole percentage of the analysis.
        EXPECT_FALSE (percentages.empty());
        // greater_equal finds the first pair whose earlier value is not smaller than the later
        // one. Finding none means the percentages strictly rise.
        EXPECT_TRUE (std::adjacent_find (percentages.begin(), percentages.end(), std::greater_equal<>()) == percentages.end());
        // A lone row keeps its plain name, with no note suffix.
        EXPECT_EQ (entriesOf (kit.folder), Names { "Snare" });
    }
}

TEST (BulkPluginCaptureRunner, CancellingKeepsCommittedSoundsAndRemovesTheOneUnderWay)
{
    struct Case
    {
        const char* what;
        int phase;
        juce::StringArray messages;
    };

    // Between two captures nothing failed; later the cancel may meet the worker inside the
    // analysis or the export, whose text then ends the run.
    const Case cases[] = {
        { "between two captures", 0, { "" } },
        { "while analysing", 1, { "", "Automatic sampling was cancelled", cancelledMessage } },
        { "while saving", 2, { "", cancelledMessage } },
    };

    PacedSession paced;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KitFolder kit;
        BulkPluginCaptureRunner runner (paced.session);
        RunRecorder recorder;
        // The number of progress records at the moment of the cancel. It stays empty until the
        // cancel happens.
        std::optional<std::size_t> progressAtCancel;

        recorder.onProgress = [&] (const Progress& record)
        {
            // Cancels once, during the second sound and in the case's phase. In phase 0 it waits
            // until one capture is done, so the cancel falls between two captures.
            if (! progressAtCancel && record.completedSounds == 1 && record.phase == c.phase && (c.phase > 0 || record.capturedItems == 1))
            {
                runner.cancel();
                // The count includes the record that triggered the cancel.
                progressAtCancel = recorder.progress.size();
            }
        };

        ASSERT_TRUE (runner.start (configurationOf ({ row ("Kick", ti::kickNote), row ("Snare", ti::snareNote) }), kit.folder, recorder.callbacks(), {}).wasOk());
        ASSERT_TRUE (recorder.waitForCompletion());

        const auto& completion = recorder.completions.front();
        EXPECT_TRUE (completion.cancelled);
        EXPECT_TRUE (c.messages.contains (completion.message)) << completion.message;
        // Kick had been committed before the cancel and remains.
        EXPECT_EQ (completion.completedSounds, 1u);
        EXPECT_EQ (recorder.commits.size(), 1u);

        // Progress still posted for the cancelled sound is dropped; its folder goes with
        // the last reference to it.
        ASSERT_TRUE (deliverPostedMessages());
        // Delivering everything still posted adds no records: progress for the cancelled sound is
        // dropped.
        EXPECT_EQ (recorder.progress.size(), progressAtCancel.value_or (0));
        // The Snare folder goes away only later, so the test polls for it.
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return ! kit.folder.getChildFile ("Snare").exists(); }));
        EXPECT_EQ (entriesOf (kit.folder), Names { "Kick" });
        EXPECT_TRUE (kit.folder.getChildFile ("Kick/Kick.k-studio").existsAsFile());
    }
}

TEST (BulkPluginCaptureRunner, ACancelThatStopsARenderEndsTheRunCancelledWithoutAFailure)
{
    PacedSession paced;
    KitFolder kit;
    BulkPluginCaptureRunner runner (paced.session);
    RunRecorder recorder;

    // A paced render that lasts far longer than it takes to press Cancel.
    auto configuration = configurationOf ({ row ("Kick", ti::kickNote), row ("Snare", ti::snareNote) });
    // The paced real-time mode with a 60-second minimum tail keeps the render running long enough
    // for Cancel to interrupt it.
    configuration.settings.processingMode = CaptureProcessingMode::pacedRealtime;
    configuration.settings.minimumTailCaptureSeconds = 60.0;
    configuration.settings.maximumCaptureSeconds = 90.0;

    ASSERT_TRUE (runner.start (configuration, kit.folder, recorder.callbacks(), {}).wasOk());
    // Waits until the session's worker is running, so the cancel stops an actual render.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return paced.session.getState() == HostedPluginSession::SessionState::workerRunning; }));
    runner.cancel();
    ASSERT_TRUE (recorder.waitForCompletion());

    const auto& completion = recorder.completions.front();
    EXPECT_TRUE (completion.cancelled);
    EXPECT_EQ (completion.message, "");
    EXPECT_EQ (completion.completedSounds, 0u);
    EXPECT_TRUE (recorder.commits.empty());
    // Nothing was committed, so the kit ends empty, after its folder is removed asynchronously.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return entriesOf (kit.folder).empty(); }));
}

TEST (BulkPluginCaptureRunner, ARunClearsTheSoundsKilledRunsLeftHalfMadeAndMarksItsOwnUntilHandedOver)
{
    PacedSession paced;
    KitFolder kit;
    // The marker helpers take std::filesystem paths.
    const auto folder = kalvor::studio::pathOf (kit.folder);

    // As a run killed half-way leaves its sound: the marker nobody holds, the sweep's
    // staging folder with a partial file.
    writeFile (folder / "Kick" / ".kalvor-unfinished", "");
    writeFile (folder / "Kick" / ".capture-tmp" / "01-Overheads" / "001-v127.wav", "RIFF");

    // A sound another studio is capturing into the kit right now, and a finished one.
    std::filesystem::create_directories (folder / "Tom");
    // Held for the whole test, this mark keeps Tom counting as a folder in use.
    const kalvor::studio::UnfinishedFolderMark anotherStudio (folder / "Tom");
    writeFile (folder / "Snare" / "Snare.k-studio", "{}");

    BulkPluginCaptureRunner runner (paced.session);
    RunRecorder recorder;
    std::vector<bool> markedWhileCapturing, markedAtCommit;
    // At every capture, records whether the Kick folder is marked as unfinished.
    recorder.onProgress = [&] (const Progress& record)
    {
        if (record.phase == 0)
            markedWhileCapturing.push_back (temporaries::isUnfinishedFolder (folder / "Kick"));
    };
    recorder.commit = [&] (const juce::File& file, const BulkCaptureInstrument&)
    {
        // At the commit, records whether the sound's folder is still marked.
        markedAtCommit.push_back (temporaries::isUnfinishedFolder (kalvor::studio::pathOf (file.getParentDirectory())));
        return juce::Result::ok();
    };

    ASSERT_TRUE (runner.start (configurationOf ({ row ("Kick", ti::kickNote) }), kit.folder, recorder.callbacks(), {}).wasOk());
    ASSERT_TRUE (recorder.waitForCompletion());
    EXPECT_EQ (recorder.completions.front().message, "");

    // The leftover went, so the new sound took its name; its marker went before the commit.
    ASSERT_EQ (recorder.commits.size(), 1u);
    // The new sound took the plain "Kick" name, which shows the leftover was removed first.
    EXPECT_EQ (recorder.commits.front().first, kit.folder.getChildFile ("Kick/Kick.k-studio"));
    EXPECT_FALSE (markedWhileCapturing.empty());
    EXPECT_TRUE (std::all_of (markedWhileCapturing.begin(), markedWhileCapturing.end(), [] (bool marked)
                              { return marked; }));
    // Exactly one commit, and the mark was already gone by then.
    EXPECT_EQ (markedAtCommit, std::vector<bool> { false });
    // The finished Snare and the marked Tom are left in place.
    EXPECT_EQ (entriesOf (kit.folder), (Names { "Kick", "Snare", "Tom" }));
    // Neither the marker nor the staging folder remains inside Kick.
    EXPECT_EQ (entriesOf (kit.folder.getChildFile ("Kick")), (Names { "Kick.k-studio", "capture" }));
    EXPECT_TRUE (temporaries::isUnfinishedFolder (folder / "Tom"));
}

TEST (BulkPluginCaptureRunner, ACancelInsideTheResultHandlerEndsTheRunWithItsText)
{
    PacedSession paced;
    KitFolder kit;
    // Built only after the driver is wrapped; the lambdas reach it through this pointer, which
    // they capture by reference.
    std::unique_ptr<BulkPluginCaptureRunner> runner;

    // The last capture's handler runs only once the cancel has been made on the message
    // thread, as when a cancel arrives while the worker is inside it.
    auto driver = CaptureDriver::forSession (paced.session);
    // Wraps the session's batch start, keeping the original to forward to.
    driver.beginBatch = [begin = driver.beginBatch, &runner] (std::vector<CaptureRequest> requests, HostedPluginSession::CaptureBatchCallbacks callbacks)
    {
        // Wraps the result handler; total is the number of requests in the batch.
        callbacks.onResult = [onResult = callbacks.onResult, total = requests.size(), &runner] (std::size_t index, CaptureResult result)
        {
            if (index + 1 == total)
            {
                // Held in a shared_ptr, the promise stays alive inside the posted call even if the
                // wait below gives up.
                auto cancelled = std::make_shared<std::promise<void>>();
                auto made = cancelled->get_future();
                // The cancel runs on the message thread while the handler blocks here until it has
                // run.
                juce::MessageManager::callAsync ([&runner, cancelled]
                                                 {
                                                     runner->cancel();
                                                     cancelled->set_value(); });

                // Throws instead of forwarding if the cancel never arrives within the deadline.
                if (made.wait_for (runDeadline) != std::future_status::ready)
                    throw std::runtime_error ("the cancel never came");
            }

            // The last result reaches the runner only after the cancel has been made.
            onResult (index, std::move (result));
        };

        return begin (std::move (requests), std::move (callbacks));
    };

    runner = std::make_unique<BulkPluginCaptureRunner> (driver);
    RunRecorder recorder;
    ASSERT_TRUE (runner->start (configurationOf ({ row ("Kick", ti::kickNote) }), kit.folder, recorder.callbacks(), {}).wasOk());
    ASSERT_TRUE (recorder.waitForCompletion());

    // The cancel met the worker inside its result handler, so the run ends with that text instead
    // of an empty message.
    EXPECT_EQ (recorder.completions.front().message, cancelledMessage);
    EXPECT_TRUE (recorder.completions.front().cancelled);
    EXPECT_TRUE (recorder.commits.empty());
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return entriesOf (kit.folder).empty(); }));
}

TEST (BulkPluginCaptureRunner, ARunThatCannotStartSaysWhyAndLeavesNothing)
{
    PacedSession paced;

    struct Case
    {
        const char* what;
        std::function<void (CaptureDriver&, BulkPluginCaptureRunner::Callbacks&, BulkCaptureConfiguration&, juce::File&)> change;
        juce::String expected;
    };

    // Each case changes one input. A missing commit callback and a driver without cancel both give
    // the same message.
    const Case cases[] = {
        { "a refused batch", [] (CaptureDriver& driver, auto&, auto&, auto&)
          { driver.beginBatch = [] (auto, auto)
            { return false; }; },
          "The plug-in is unavailable or another capture is running" },
        { "no commit callback", [] (auto&, BulkPluginCaptureRunner::Callbacks& callbacks, auto&, auto&)
          { callbacks.commitSound = nullptr; },
          "Bulk capture requires a host driver and sound commit callback" },
        { "no cancel in the driver", [] (CaptureDriver& driver, auto&, auto&, auto&)
          { driver.cancel = nullptr; },
          "Bulk capture requires a host driver and sound commit callback" },
        { "a missing kit folder", [] (auto&, auto&, auto&, juce::File& folder)
          { folder = folder.getChildFile ("Missing"); },
          "The destination kit folder does not exist" },
        { "no enabled row", [] (auto&, auto&, BulkCaptureConfiguration& configuration, auto&)
          { configuration.instruments.front().enabled = false; },
          "Select at least one instrument to capture." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KitFolder kit;
        RunRecorder recorder;
        auto driver = CaptureDriver::forSession (paced.session);
        auto callbacks = recorder.callbacks();
        auto configuration = configurationOf ({ row ("Kick", ti::kickNote) });
        auto folder = kit.folder;
        // The change is applied before the runner is built, because the runner takes the driver.
        c.change (driver, callbacks, configuration, folder);

        BulkPluginCaptureRunner runner (driver);
        const auto started = runner.start (configuration, folder, callbacks, {});
        EXPECT_EQ (started.getErrorMessage(), c.expected);
        EXPECT_FALSE (runner.isRunning());
        // A refused start leaves the kit folder empty.
        EXPECT_EQ (entriesOf (kit.folder), Names {});
    }

    // A progress callback that cancels as the first sound starts.
    KitFolder kit;
    BulkPluginCaptureRunner runner (paced.session);
    RunRecorder recorder;
    recorder.onProgress = [&] (const Progress&)
    { runner.cancel(); };

    // The cancel inside the first progress callback makes start itself return the cancelled text,
    // so the first progress record arrives before start returns.
    const auto started = runner.start (configurationOf ({ row ("Kick", ti::kickNote) }), kit.folder, recorder.callbacks(), {});
    EXPECT_EQ (started.getErrorMessage(), cancelledMessage);
    EXPECT_FALSE (runner.isRunning());
    EXPECT_EQ (entriesOf (kit.folder), Names {});
    ASSERT_TRUE (deliverPostedMessages());
    // A start that failed posts no completion.
    EXPECT_TRUE (recorder.completions.empty());
}

TEST (BulkPluginCaptureRunner, AFailedCommitKeepsTheSoundAndEndsTheRunWithItsPath)
{
    struct Case
    {
        const char* what;
        BulkPluginCaptureRunner::SoundCommitCallback commit;
        juce::String prefix;
    };

    // A std::exception gives its own text with the path line; anything else thrown gives a general
    // prefix instead.
    const Case cases[] = {
        { "a failed result", [] (const juce::File&, const BulkCaptureInstrument&)
          { return juce::Result::fail ("The kit is read-only"); },
          "The kit is read-only\nThe completed sound is available at:\n" },
        { "an exception", [] (const juce::File&, const BulkCaptureInstrument&) -> juce::Result
          { throw std::runtime_error ("No room on the pad"); },
          "No room on the pad\nThe completed sound is available at:\n" },
        { "something else thrown", [] (const juce::File&, const BulkCaptureInstrument&) -> juce::Result
          { throw 42; },
          "Could not add the completed sound to the kit:\n" },
    };

    PacedSession paced;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KitFolder kit;
        BulkPluginCaptureRunner runner (paced.session);
        RunRecorder recorder;
        recorder.commit = c.commit;

        ASSERT_TRUE (runner.start (configurationOf ({ row ("Kick", ti::kickNote), row ("Snare", ti::snareNote) }), kit.folder, recorder.callbacks(), {}).wasOk());
        ASSERT_TRUE (recorder.waitForCompletion());

        const auto projectFile = kit.folder.getChildFile ("Kick/Kick.k-studio");
        const auto& completion = recorder.completions.front();
        // The message is the prefix followed by the full path of the kept project.
        EXPECT_EQ (completion.message, c.prefix + projectFile.getFullPathName());
        EXPECT_FALSE (completion.cancelled);
        // The sound whose commit failed is not counted as done. The run ends there, so no Snare
        // folder remains.
        EXPECT_EQ (completion.completedSounds, 0u);
        EXPECT_EQ (completion.samplesGenerated, 0u);
        EXPECT_TRUE (projectFile.existsAsFile());
        EXPECT_EQ (entriesOf (kit.folder), Names { "Kick" });
    }
}

TEST (BulkPluginCaptureRunner, ARunnerDestroyedMidRunCallsNothingAndLeavesNothing)
{
    PacedSession paced;
    KitFolder kit;
    RunRecorder recorder;
    auto runner = std::make_unique<BulkPluginCaptureRunner> (paced.session);

    ASSERT_TRUE (runner->start (configurationOf ({ row ("Kick", ti::kickNote) }), kit.folder, recorder.callbacks(), {}).wasOk());
    // Waits until at least one capture of the run has been made.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! recorder.progress.empty() && recorder.progress.back().capturedItems > 0; },
                                    runDeadline));

    // Destroying the runner mid-run stops the run.
    runner.reset();
    // The number of progress records when the runner went away; no later record may be added.
    const auto calls = recorder.progress.size();

    // The batch ends as cancelled and live play comes back; nothing reaches the owner.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return paced.session.isLivePlaying(); },
                                    runDeadline));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (recorder.progress.size(), calls);
    EXPECT_TRUE (recorder.commits.empty());
    EXPECT_TRUE (recorder.completions.empty());
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return entriesOf (kit.folder).empty(); }));
}
