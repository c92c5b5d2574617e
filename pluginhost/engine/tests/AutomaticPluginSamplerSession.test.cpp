// Velocity sweeps of the test instrument through the hosted-plug-in session, finished on
// the worker right after the last capture (as the bulk runner does) or on the message
// thread after the batch completed (as the capture page does).

#include "pluginhost/engine/AutomaticPluginSampler.h"
#include "pluginhost/engine/SamplingResultChecks.h"
#include "pluginhost/engine/VelocitySweepRequests.h"
#include "pluginhost/engine/tests/SessionTestHelpers.h"

#include "app/Utf8Text.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/Exceptions.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::pluginhost::tests;
    using namespace kalvor::testsupport;

    // This picks where finish is called: on the capture worker inside the last result callback, or
    // on the message thread inside the completion callback.
    enum class FinishOn
    {
        worker,
        messageThread
    };

    /** What became of one sweep: its result, or the text the owner would show. */
    struct SweepOutcome
    {
        // Empty unless the sweep finished with neither an error nor a cancel.
        std::optional<AutomaticSamplingResult> result;
        // Empty on success; otherwise it holds the session's error or, when finishing on the
        // message thread, the text that finish threw.
        juce::String error;
        bool cancelled = false;
    };

    /** Runs the sweep's requests as one batch, hands every result to the sampler on the
        worker and finishes it as the owner would. */
    SweepOutcome runSweep (HostedPluginSession& session,
                           const std::shared_ptr<AutomaticPluginSampler>& sampler,
                           std::vector<CaptureRequest> requests,
                           FinishOn finishOn,
                           std::function<void (std::size_t completed)> onProgress = {})
    {
        SweepOutcome outcome;
        // Holds the worker's finish result until the completion callback moves it into the
        // outcome.
        std::optional<AutomaticSamplingResult> finishedOnWorker;
        // Set last in the completion callback, and the message pump below waits for it.
        bool completed = false;
        const auto count = requests.size();

        HostedPluginSession::CaptureBatchCallbacks callbacks;
        // Runs once per capture with its index, holding the sampler through a copied pointer and
        // the worker result by reference. The capture whose index + 1 equals the request count is
        // the last one, so it finishes the sweep; an exception from that finish reaches the
        // completion callback as its error, as the muted cases show.
        callbacks.onResult = [sampler, count, finishOn, &finishedOnWorker] (std::size_t index, CaptureResult result)
        {
            sampler->addCapture (index, std::move (result));

            if (finishOn == FinishOn::worker && index + 1 == count)
                finishedOnWorker = sampler->finish();
        };

        // Only the completed count is passed on, and the total is ignored.
        callbacks.onProgress = [onProgress] (std::size_t done, std::size_t)
        {
            if (onProgress)
                onProgress (done);
        };

        // It captures the locals by reference, and runSweep keeps them alive by pumping messages
        // until completed is set.
        callbacks.onComplete = [&] (juce::String error, bool cancelled)
        {
            outcome.error = error;
            outcome.cancelled = cancelled;

            // A result is taken only when the session reports neither an error nor a cancel.
            if (error.isEmpty() && ! cancelled)
            {
                if (finishOn == FinishOn::worker)
                    outcome.result = std::move (finishedOnWorker);
                else
                    outcome.error = messageOf ([&]
                                               { outcome.result = sampler->finish(); });

                if (outcome.error == noException)
                    outcome.error.clear();
            }

            completed = true;
        };

        // A refused batch fails the test and returns the empty outcome without waiting.
        if (! session.captureBatch (std::move (requests), std::move (callbacks)))
        {
            ADD_FAILURE() << "the session refused the batch";
            return outcome;
        }

        // Pumps the message loop for up to two minutes, until the completion callback has run.
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return completed; },
                                        std::chrono::minutes (2)));
        return outcome;
    }

    /** A short sweep of one note: the hits are a quarter second at most. */
    AutomaticSamplingSettings sweepOf (int note, int highestVelocity, int lowestVelocity)
    {
        // At 48 kHz the 0.05 s note is 2400 samples and the 2 s limit is 96000 samples.
        AutomaticSamplingSettings settings;
        settings.sampleRate = 48000.0;
        settings.noteNumber = note;
        settings.highestVelocity = highestVelocity;
        settings.lowestVelocity = lowestVelocity;
        settings.noteLengthSeconds = 0.05;
        settings.minimumTailCaptureSeconds = 0.05;
        settings.maximumCaptureSeconds = 2.0;
        return settings;
    }

    // Like rowOf in the sampler tests, but with a given track name and the channel mode left at
    // its default.
    OutputBusMapping sessionRowOf (int busIndex, const juce::String& trackName, bool roundRobinReference = false)
    {
        OutputBusMapping row;
        row.busIndex = busIndex;
        row.trackName = trackName;
        row.enabled = true;
        row.roundRobinReference = roundRobinReference;
        return row;
    }

    juce::StringArray entriesOf (const juce::File& folder)
    {
        juce::StringArray names;

        // Lists files and folders one level deep, and the case-sensitive sort keeps the comparison
        // independent of directory order.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    ReadAudioFile readSessionWav (const juce::File& file)
    {
        return readAudioFile (kalvor::studio::pathOf (file));
    }

    // Finds a bus by its plug-in bus index, since the result's bus order follows the mapping and
    // reference rules; it throws out_of_range when the bus is absent.
    const AutomaticSamplingResult::OutputBus& outputBusOf (const AutomaticSamplingResult& result, int busIndex)
    {
        for (const auto& bus : result.outputBuses)
            if (bus.busIndex == busIndex)
                return bus;

        throw std::out_of_range ("no such output bus");
    }
} // namespace

TEST (AutomaticPluginSamplerSession, KickSweepWritesOneFolderPerSoundingBusAndCommits)
{
    DevicelessSession host;
    TestFolder temporary ("kick-sweep");
    const juce::File parent (kalvor::studio::fileOf (temporary.path()));
    const auto destination = parent.getChildFile ("Kick-plugin-capture");

    // Velocities 127 down to 118 give ten captures.
    const auto settings = sweepOf (ti::kickNote, 127, 118);
    auto sampler = std::make_shared<AutomaticPluginSampler> (settings, destination, PluginOutputMapping {}, nullptr);
    // The first sweep in an empty parent stages in ".capture-tmp".
    EXPECT_EQ (sampler->getStagingDirectory().getFileName(), ".capture-tmp");

    // An empty mapping here means that every sounding bus is written.
    const auto outcome = runSweep (host.session, sampler, buildVelocitySweepRequests (settings, {}), FinishOn::worker);
    ASSERT_EQ (outcome.error, "");
    ASSERT_TRUE (outcome.result.has_value());
    const auto& result = *outcome.result;

    // The snare bus never sounded; the unnamed bus is named by its number.
    EXPECT_EQ (entriesOf (parent), juce::StringArray { "Kick-plugin-capture" });
    // The folders keep the bus number, so the snare's "03" is missing, and the report lies beside
    // the folders.
    EXPECT_EQ (entriesOf (destination), (juce::StringArray { "01-Main", "02-Kick", "04-Output_4", "05-Ambience", "sample-similarity.json" }));
    EXPECT_EQ (validateSamplingResult (result, 127, 118), "");
    EXPECT_EQ (result.captureDirectory, destination);
    EXPECT_EQ (result.reportFile, destination.getChildFile ("sample-similarity.json"));

    juce::StringArray expectedFiles;
    // File names run from "001-v127.wav" to "010-v118.wav".
    for (int capture = 0; capture < 10; ++capture)
        expectedFiles.add (juce::String::formatted ("%03d-v%03d.wav", capture + 1, 127 - capture));

    for (const auto* folder : { "01-Main", "02-Kick", "04-Output_4", "05-Ambience" })
        EXPECT_EQ (entriesOf (destination.getChildFile (folder)), expectedFiles) << folder;

    // Main's channels differ and stay two; the four-channel bus stays four.
    EXPECT_EQ (readSessionWav (destination.getChildFile ("01-Main/001-v127.wav")).audio.getNumChannels(), 2);
    EXPECT_EQ (readSessionWav (destination.getChildFile ("05-Ambience/001-v127.wav")).audio.getNumChannels(), 4);
    // Samples are stored with 24 bits.
    EXPECT_EQ (readSessionWav (destination.getChildFile ("01-Main/001-v127.wav")).bitsPerSample, 24);
    EXPECT_EQ (outputBusOf (result, ti::unnamedBus).pluginBusName, "Output 4");

    // Bus 3 first sounds at capture 5 (velocity 122): silent files as long as the other
    // buses' files of those captures first, then its hits.
    for (int capture = 0; capture < 10; ++capture)
    {
        const auto name = expectedFiles[capture];
        const auto kick = readSessionWav (destination.getChildFile ("02-Kick").getChildFile (name));
        const auto unnamed = readSessionWav (destination.getChildFile ("04-Output_4").getChildFile (name));
        // Bus 3's silent files match the kick's lengths for the same captures.
        EXPECT_EQ (unnamed.audio.getNumSamples(), kick.audio.getNumSamples()) << name;
        EXPECT_GT (kick.audio.getMagnitude (0, 0, kick.audio.getNumSamples()), 0.01f) << name;

        const auto unnamedPeak = unnamed.audio.getMagnitude (0, 0, unnamed.audio.getNumSamples());
        if (capture < 5)
            EXPECT_EQ (unnamedPeak, 0.0f) << name;
        else
            EXPECT_GT (unnamedPeak, 0.01f) << name;
    }

    // Committed: nothing is deleted when the sampler goes.
    sampler.reset();
    EXPECT_TRUE (destination.getChildFile ("02-Kick/010-v118.wav").existsAsFile());
    EXPECT_EQ (entriesOf (parent), juce::StringArray { "Kick-plugin-capture" });
}

TEST (AutomaticPluginSamplerSession, SnareSweepGroupsEachVelocityLayerAndStoresMonoContentAsMono)
{
    DevicelessSession host;
    TestFolder temporary ("snare-sweep");
    const auto destination = kalvor::studio::fileOf (temporary.path()).getChildFile ("Snare-plugin-capture");

    // Velocities 66 to 64 share one layer of the instrument, 63 to 61 the next.
    auto settings = sweepOf (ti::snareNote, 66, 61);
    settings.similaritySettings.comparisonMode = SimilarityComparisonMode::allChannels;

    PluginOutputMapping mapping;
    // Overheads is listed after Snare top but is marked as the reference; Room is disabled and
    // gets no folder.
    mapping.outputs = { sessionRowOf (ti::snareBus, "Snare top"), sessionRowOf (ti::mainBus, "Overheads", true) };
    mapping.outputs.push_back (sessionRowOf (ti::ambienceBus, "Room"));
    mapping.outputs.back().enabled = false;

    std::vector<std::pair<std::size_t, std::size_t>> analysisProgress;
    // Records each (done, total) pair that the analysis reports.
    auto sampler = std::make_shared<AutomaticPluginSampler> (settings, destination, mapping, [&] (std::size_t done, std::size_t total)
                                                             { analysisProgress.emplace_back (done, total); });

    const auto outcome = runSweep (host.session, sampler, buildVelocitySweepRequests (settings, mapping), FinishOn::messageThread);
    ASSERT_EQ (outcome.error, "");
    ASSERT_TRUE (outcome.result.has_value());
    const auto& result = *outcome.result;
    EXPECT_EQ (validateSamplingResult (result, 66, 61), "");
    EXPECT_FALSE (analysisProgress.empty());

    ASSERT_EQ (result.similarity.groups.size(), 2u);
    EXPECT_EQ (result.similarity.groups[0].memberCaptureIndices, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (result.similarity.groups[1].memberCaptureIndices, (std::vector<int> { 3, 4, 5 }));
    // The first capture of each group is retained and the rest are removed.
    EXPECT_EQ (result.retainedCaptureIndices, (std::vector<std::int32_t> { 0, 3 }));
    EXPECT_EQ (result.removedDuplicateCaptureIndices, (std::vector<std::int32_t> { 1, 2, 4, 5 }));
    // The summary counts the removed captures and lists each group's velocities in capture order.
    EXPECT_EQ (formatSimilaritySummary (result), "4 duplicates found.\n\nGroup 1: velocities 66, 65, 64\nGroup 2: velocities 63, 62, 61");

    // Mapping order, with the reference bus first; the disabled row is left out.
    ASSERT_EQ (result.outputBuses.size(), 2u);
    const auto& main = result.outputBuses[0];
    const auto& snare = result.outputBuses[1];
    EXPECT_EQ (main.busIndex, ti::mainBus);
    EXPECT_EQ (snare.busIndex, ti::snareBus);
    EXPECT_EQ (snare.trackName, "Snare top");
    EXPECT_EQ (snare.pluginBusName, "Snare");
    // The retained velocities are those of captures 0 and 3.
    EXPECT_EQ (main.retainedVelocities, (std::vector<std::int32_t> { 66, 63 }));

    // The snare bus's identical channels end as one; Main keeps both.
    EXPECT_EQ (snare.stereoVerdict, 1);
    EXPECT_EQ (snare.storedLayout, juce::AudioChannelSet::mono());
    EXPECT_EQ (main.stereoVerdict, 2);
    EXPECT_EQ (main.storedLayout, juce::AudioChannelSet::stereo());

    for (const auto& file : snare.retainedFiles)
        EXPECT_EQ (readSessionWav (file).audio.getNumChannels(), 1) << file.getFullPathName();
    for (const auto& file : main.retainedFiles)
        EXPECT_EQ (readSessionWav (file).audio.getNumChannels(), 2) << file.getFullPathName();

    // Removed captures keep their files.
    EXPECT_TRUE (destination.getChildFile ("03-Snare_top/002-v065.wav").existsAsFile());
    // The second retained file is capture 3's, which is the fourth file.
    EXPECT_EQ (snare.retainedFiles[1], destination.getChildFile ("03-Snare_top/004-v063.wav"));
}

TEST (AutomaticPluginSamplerSession, FailedSweepsLeaveNothingOnDisk)
{
    struct Case
    {
        const char* what;
        int note;
        std::vector<OutputBusMapping> rows;
        bool muted;
        bool cancelAfterFirst;
        FinishOn finishOn;
        juce::String expected;
    };

    // Both places of finishing give the same error for a muted instrument. In the third case only
    // the kick row sounds for the kick note and the snare row is the only reference, so no
    // reference carries audio. The cancel comes from the progress callback after the first
    // capture.
    const Case cases[] = {
        { "a muted instrument", ti::kickNote, {}, true, false, FinishOn::worker, noAudioReachedMappedBusesMessage() },
        { "a muted instrument, finished by the page", ti::kickNote, {}, true, false, FinishOn::messageThread, noAudioReachedMappedBusesMessage() },
        { "no sounding reference", ti::kickNote, { sessionRowOf (ti::kickBus, "Kick"), sessionRowOf (ti::snareBus, "Snare", true) }, false, false, FinishOn::worker, "No audio reached an output marked RR ref. for this sound. Mark at least one output that carries this instrument as a round robin reference, and check its routing in the plug-in." },
        { "a cancel mid-sweep", ti::kickNote, {}, false, true, FinishOn::worker, "Automatic sampling was cancelled" },
    };

    // One host serves all the cases, so the mute parameter is set again in each.
    DevicelessSession host;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestFolder temporary ("failed-sweep");
        const juce::File parent (kalvor::studio::fileOf (temporary.path()));
        const auto destination = parent.getChildFile ("Kick-plugin-capture");
        setTestInstrumentParameter (*host.session.getPluginInstance(), ti::muteParameter, c.muted ? 1 : 0);

        // Four captures, from 127 down to 124.
        const auto settings = sweepOf (c.note, 127, 124);
        PluginOutputMapping mapping;
        mapping.outputs = c.rows;

        auto sampler = std::make_shared<AutomaticPluginSampler> (settings, destination, mapping, nullptr);
        const auto outcome = runSweep (host.session,
                                       sampler,
                                       buildVelocitySweepRequests (settings, mapping),
                                       c.finishOn,
                                       [&] (std::size_t completed)
                                       {
                                           // Cancels once the first capture is reported done, and
                                           // the next addCapture then throws the cancel text,
                                           // which ends the batch with that error.
                                           if (c.cancelAfterFirst && completed == 1)
                                               sampler->cancel();
                                       });

        EXPECT_EQ (outcome.error, c.expected);
        EXPECT_FALSE (outcome.result.has_value());
        // No case gives a result or creates the destination.
        EXPECT_FALSE (destination.exists());

        // The owner drops the sampler, and the staging folder with it.
        sampler.reset();
        // The parent folder ends up empty.
        EXPECT_EQ (entriesOf (parent), juce::StringArray {});
    }
}

TEST (AutomaticPluginSamplerSession, PacedSweepCommitsToo)
{
    PacedSession paced;
    TestFolder temporary ("paced-sweep");
    const auto destination = kalvor::studio::fileOf (temporary.path()).getChildFile ("Paced");

    auto settings = sweepOf (ti::kickNote, 127, 126);
    // The session paces the capture in real time.
    settings.processingMode = CaptureProcessingMode::pacedRealtime;
    auto sampler = std::make_shared<AutomaticPluginSampler> (settings, destination, PluginOutputMapping {}, nullptr);

    const auto outcome = runSweep (paced.session, sampler, buildVelocitySweepRequests (settings, {}), FinishOn::messageThread);
    ASSERT_EQ (outcome.error, "");
    ASSERT_TRUE (outcome.result.has_value());
    EXPECT_EQ (validateSamplingResult (*outcome.result, 127, 126), "");
    // This is the second capture's kick file, at velocity 126.
    EXPECT_TRUE (destination.getChildFile ("02-Kick/002-v126.wav").existsAsFile());
    // Waits until the session reports live playing after the sweep.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return paced.session.isLivePlaying(); }));
}
