// The sampler fed with built capture results, where a case needs exact audio: written
// ranges, channel modes, the bus order, duplicates and the report, and its failures.

#include "pluginhost/engine/AutomaticPluginSampler.h"
#include "pluginhost/engine/SamplingResultChecks.h"
#include "pluginhost/engine/tests/SimilarityFixtures.h"

#include "app/Temporaries.h"
#include "app/Utf8Text.h"
#include "app/platform/EntryLock.h"
#include "sound/TailTrimmer.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/Exceptions.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/SpawnedProcess.h"
#include "testsupport/TestFolder.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace
{
    using namespace kalvor::pluginhost;
    using namespace kalvor::testsupport;
    namespace fixtures = similarityfixtures;

    // The one sample rate that both the built captures and the settings carry, so the sampler
    // accepts them; at this rate 0.1 s is 800 samples and 1 s is 8000.
    constexpr double rate = 8000.0;

    /** One bus of a built capture. */
    CapturedBus busOf (int busIndex, juce::AudioBuffer<float> audio, const juce::String& name = {})
    {
        // A one-channel buffer becomes a mono bus, two channels a stereo bus, and any other count
        // a discrete layout of that many channels, so four channels give discreteChannels (4).
        const auto channels = audio.getNumChannels();
        const auto layout = channels == 1   ? juce::AudioChannelSet::mono()
                            : channels == 2 ? juce::AudioChannelSet::stereo()
                                            : juce::AudioChannelSet::discreteChannels (channels);
        // The brace list fills the CapturedBus members in their declared order: index, name,
        // layout, then the moved audio.
        return { busIndex, name, layout, std::move (audio) };
    }

    // Every bus is taken to be as long as the first, whose length becomes the sample count;
    // front() needs at least one bus, so the case with no buses builds its CaptureResult directly
    // instead.
    CaptureResult captureOf (std::vector<CapturedBus> buses, int latency = 0)
    {
        CaptureResult result;
        result.sampleRate = rate;
        result.sampleCount = buses.front().audio.getNumSamples();
        result.latencySamples = latency;
        result.buses = std::move (buses);
        return result;
    }

    /** `length` samples: `sound` from the start, then digital silence. */
    juce::AudioBuffer<float> padded (const juce::AudioBuffer<float>& sound, int length)
    {
        // A new AudioBuffer's contents are undefined until cleared, so the clear is what puts the
        // silence after the copied part.
        juce::AudioBuffer<float> audio (sound.getNumChannels(), length);
        audio.clear();

        for (int channel = 0; channel < sound.getNumChannels(); ++channel)
            audio.copyFrom (channel, 0, sound, channel, 0, std::min (length, sound.getNumSamples()));

        return audio;
    }

    juce::AudioBuffer<float> silence (int channels, int length)
    {
        juce::AudioBuffer<float> audio (channels, length);
        audio.clear();
        return audio;
    }

    // Velocities run from highest down to lowest, each played passes times: settingsOf (127, 126,
    // 2) gives four captures, 127 twice and then 126 twice, as the report test reads them. At the
    // shared rate the 0.1 s note is 800 samples and the 1 s capture limit is 8000 samples.
    AutomaticSamplingSettings settingsOf (int highest, int lowest, int passes = 1)
    {
        AutomaticSamplingSettings settings;
        settings.sampleRate = rate;
        settings.highestVelocity = highest;
        settings.lowestVelocity = lowest;
        settings.passes = passes;
        settings.noteLengthSeconds = 0.1;
        settings.maximumCaptureSeconds = 1.0;
        return settings;
    }

    // The track name is "Track " followed by the one-based bus number, which the sampler turns
    // into a folder such as "01-Track_1".
    OutputBusMapping rowOf (int busIndex, OutputChannelMode mode, bool roundRobinReference = false)
    {
        OutputBusMapping row;
        row.busIndex = busIndex;
        row.trackName = "Track " + juce::String (busIndex + 1);
        row.enabled = true;
        row.channelMode = mode;
        row.roundRobinReference = roundRobinReference;
        return row;
    }

    /** A sampler over a fresh folder, with its destination "Capture" in it. */
    struct SamplerFixture
    {
        // The sampler is built from the settings and destination members, not from the arguments;
        // members start in declared order, so sampler must stay the last member to see a built
        // destination. The null last argument leaves out the analysis progress callback.
        explicit SamplerFixture (const AutomaticSamplingSettings& s, PluginOutputMapping mapping = {})
            : settings (s),
              sampler (std::make_shared<AutomaticPluginSampler> (settings, destination, std::move (mapping), nullptr))
        {
        }

        AutomaticSamplingSettings settings;
        // Each fixture gets its own folder, and the destination inside it does not exist yet, as
        // the constructor requires.
        TestFolder folder { "sampler" };
        juce::File parent { kalvor::studio::fileOf (folder.path()) };
        juce::File destination = parent.getChildFile ("Capture");
        // It is held by a shared pointer so that a test can reset it and check what dropping the
        // sampler leaves on disk.
        std::shared_ptr<AutomaticPluginSampler> sampler;
    };

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        return readAudioFile (kalvor::studio::pathOf (file)).audio;
    }

    std::string textOf (const juce::File& file)
    {
        return readFile (kalvor::studio::pathOf (file));
    }

    // Lists the object's property names in their stored order, which the tests compare against an
    // expected order; the var must hold an object, because its dynamic object is dereferenced.
    juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;

        for (const auto& property : object.getDynamicObject()->getProperties())
            keys.add (property.name.toString());

        return keys;
    }
} // namespace

TEST (AutomaticPluginSampler, WrittenRangesFollowTheLatestTailFromTheLatency)
{
    // Four captures at velocities 127 down to 124, one pass each, and every capture has two buses.
    SamplerFixture fixture (settingsOf (127, 124));
    auto& sampler = *fixture.sampler;
    const auto length = 4000;
    const auto hit = fixtures::burst (1, 400, 1);

    // 0: a hit that dies away, 30 samples of latency first. 1: nothing sounds anywhere.
    // 2: a bus that never falls silent. 3: the second bus sounds for the first time.
    sampler.addCapture (0, captureOf ({ busOf (0, padded (fixtures::delayed (padded (hit, 430), 30), length)), busOf (1, silence (1, length)) }, 30));
    sampler.addCapture (1, captureOf ({ busOf (0, silence (1, length)), busOf (1, silence (1, length)) }));
    // An impulse of 0.5 every 50 samples keeps the level up to the end, so no tail end is found
    // and all 4000 samples are written.
    juce::AudioBuffer<float> endless (1, length);
    endless.clear();
    for (int i = 0; i < length; i += 50)
        endless.setSample (0, i, 0.5f);
    sampler.addCapture (2, captureOf ({ busOf (0, endless), busOf (1, silence (1, length)) }));
    sampler.addCapture (3, captureOf ({ busOf (0, padded (hit, length)), busOf (1, padded (hit, length)) }));

    const auto result = sampler.finish();
    // With no mapping, each bus folder is named by the bus's one-based number, then "Output_" and
    // the same number.
    const auto folder0 = fixture.destination.getChildFile ("01-Output_1");
    const auto folder1 = fixture.destination.getChildFile ("02-Output_2");

    // The tail ends once the hold time (0.1 s, 800 samples) passed quietly after the hit.
    const auto first = readWav (folder0.getChildFile ("001-v127.wav"));
    // The expected length is the tail end of the hit without its delay: the written range starts
    // at the latency, so the 30-sample shift and the 30-sample later start cancel out. findTailEnd
    // returns an optional here, which is dereferenced because this hit does end.
    const auto tailEnd = *TailTrimmer (rate, fixture.settings.tailSilenceThresholdDb, fixture.settings.tailReleaseSeconds, fixture.settings.tailHoldSeconds)
                              .findTailEnd (padded (hit, length), 0, length);
    EXPECT_EQ (first.getNumSamples(), tailEnd);
    EXPECT_NEAR (first.getSample (0, 10), hit.getSample (0, 10), 1.0e-6f); // from the latency on

    EXPECT_EQ (readWav (folder0.getChildFile ("002-v126.wav")).getNumSamples(), 1600); // note plus 0.1 s
    EXPECT_EQ (readWav (folder0.getChildFile ("003-v125.wav")).getNumSamples(), length);

    // The late bus: silent files as long as the ranges written before it sounded.
    const int expectedLengths[] { tailEnd, 1600, length };
    for (int capture = 0; capture < 3; ++capture)
    {
        // A name is the one-based capture number and the velocity, both in three digits, so
        // capture 2 gives "003-v125.wav".
        const auto file = folder1.getChildFile (juce::String::formatted ("%03d-v%03d.wav", capture + 1, 127 - capture));
        const auto audio = readWav (file);
        EXPECT_EQ (audio.getNumSamples(), expectedLengths[capture]);
        EXPECT_EQ (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.0f);
    }

    EXPECT_EQ (result.outputBuses.size(), 2u);
    // An empty string from validateSamplingResult means the result agreed with the velocity range
    // 127 to 124.
    EXPECT_EQ (validateSamplingResult (result, 127, 124), "");
}

TEST (AutomaticPluginSampler, ChannelModesAndTheLoudestReferenceBusFirst)
{
    // Two captures at 127 and 126 get the same audio on every bus, and with duplicate removal off
    // neither is dropped.
    auto settings = settingsOf (127, 126);
    settings.removeDuplicates = false;

    PluginOutputMapping mapping;
    // Buses 2 and 3 are both round robin references in automatic mode, while bus 0 is forced to
    // mono and bus 1 to stereo.
    mapping.outputs = { rowOf (0, OutputChannelMode::mono),
                        rowOf (1, OutputChannelMode::stereo),
                        rowOf (2, OutputChannelMode::automatic, true),
                        rowOf (3, OutputChannelMode::automatic, true) };
    SamplerFixture fixture (settings, mapping);

    const auto length = 2000;
    // These are a two-channel burst whose channels differ, one channel copied to two, and single
    // channels at levels 0.1 and 0.8; every burst is 500 samples padded to 2000.
    const auto differing = padded (fixtures::burst (2, 500, 1), length);
    const auto identical = padded (fixtures::twoChannels (fixtures::burst (1, 500, 2)), length);
    const auto quiet = padded (fixtures::burst (1, 500, 3, 0.1f), length);
    const auto loud = padded (fixtures::burst (1, 500, 4, 0.8f), length);

    for (std::size_t capture = 0; capture < 2; ++capture)
        fixture.sampler->addCapture (capture, captureOf ({ busOf (0, differing), busOf (1, identical), busOf (2, quiet), busOf (3, loud) }));

    const auto result = fixture.sampler->finish();

    // Mapping order, then the reference bus with the larger early level to the front.
    std::vector<int> order;
    for (const auto& bus : result.outputBuses)
        order.push_back (bus.busIndex);
    // Only the louder reference, bus 3, moves ahead; bus 2 is also a reference but keeps its
    // mapping place after buses 0 and 1.
    EXPECT_EQ (order, (std::vector<int> { 3, 0, 1, 2 }));

    // A mono bus stores the average of its channels.
    const auto mono = readWav (result.outputBuses[1].retainedFiles[0]);
    ASSERT_EQ (mono.getNumChannels(), 1);
    // Every 37th sample of the 500-sample burst is compared with the mean of the two source
    // channels.
    for (int i = 0; i < 500; i += 37)
        EXPECT_NEAR (mono.getSample (0, i), 0.5f * (differing.getSample (0, i) + differing.getSample (1, i)), 1.0e-6f);

    // A stereo bus keeps both channels even when they are the same.
    EXPECT_EQ (readWav (result.outputBuses[2].retainedFiles[0]).getNumChannels(), 2);
    EXPECT_EQ (result.outputBuses[2].storedLayout, juce::AudioChannelSet::stereo());
    // The verdict follows the content and the mode sets the stored layout: bus 1 has identical
    // channels and gets 1 though it is stored as stereo, while bus 0 has differing channels and
    // gets 2 though it is stored as mono.
    EXPECT_EQ (result.outputBuses[2].stereoVerdict, 1);
    EXPECT_EQ (result.outputBuses[1].stereoVerdict, 2);
    EXPECT_EQ (result.outputBuses[1].storedLayout, juce::AudioChannelSet::mono());
}

TEST (AutomaticPluginSampler, DuplicatesAndTheReport)
{
    // Each case runs one sweep and sets whether duplicate removal is on, whether capture 1 repeats
    // capture 0's audio and the comparison mode, plus the retained indices, removed indices and
    // group count it expects.
    struct Case
    {
        const char* what;
        bool removeDuplicates;
        bool repeatFirstCapture;
        SimilarityComparisonMode mode;
        std::vector<std::int32_t> retained;
        std::vector<std::int32_t> removed;
        int groups;
    };

    // Repeating seed 0 in capture 1 makes that capture match capture 0. With removal on, capture 1
    // is removed and the group is reported; with removal off all four are kept but the group is
    // still reported; four different seeds give no group.
    const Case cases[] = {
        { "duplicates removed", true, true, SimilarityComparisonMode::allChannels, { 0, 2, 3 }, { 1 }, 1 },
        { "duplicates kept", false, true, SimilarityComparisonMode::singleChannel, { 0, 1, 2, 3 }, {}, 1 },
        { "no duplicates", true, false, SimilarityComparisonMode::allChannels, { 0, 1, 2, 3 }, {}, 0 },
    };

    // These are the report's top-level members in the expected order; "comparisonChannel" appears
    // only in single-channel mode and is dropped from this list for all-channel cases.
    const juce::StringArray members { "schemaVersion", "analysis", "originalFilesPreserved", "duplicateRemovalEnabled", "retainedAfterDuplicateRemovalCount", "retainedCaptureIndices", "removedDuplicateCaptureIndices", "compareAcrossVelocities", "sampleRate", "midiChannel", "noteNumber", "passes", "maxRoundRobins", "captureCount", "comparedPairCount", "durationSkippedPairCount", "settings", "comparisonChannel", "plugin", "captures", "outputBuses", "matches", "groups", "clipping" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Two passes over 127 and 126 give four captures: indices 0 and 1 are passes 1 and 2 at
        // 127, and indices 2 and 3 are at 126.
        auto settings = settingsOf (127, 126, 2);
        settings.removeDuplicates = c.removeDuplicates;
        settings.similaritySettings.comparisonMode = c.mode;

        PluginOutputMapping mapping;
        mapping.plugin.name = "Kalvor Test Instrument";
        mapping.plugin.uniqueId = 1234;
        SamplerFixture fixture (settings, mapping);

        for (std::size_t capture = 0; capture < 4; ++capture)
        {
            // Capture 1 takes seed 0 when the case repeats the first capture; every other
            // capture's seed is its index.
            const auto seed = static_cast<std::uint32_t> (c.repeatFirstCapture && capture == 1 ? 0 : capture);
            // A two-channel burst of 2400 samples in 4000, on a bus named "Main", which names the
            // folder "01-Main".
            fixture.sampler->addCapture (capture, captureOf ({ busOf (0, padded (fixtures::burst (2, 2400, seed), 4000), "Main") }));
        }

        // The staging directory is taken before finish, because it must be gone afterwards.
        const auto staging = fixture.sampler->getStagingDirectory();
        const auto result = fixture.sampler->finish();
        EXPECT_FALSE (staging.exists());
        EXPECT_EQ (result.retainedCaptureIndices, c.retained);
        EXPECT_EQ (result.removedDuplicateCaptureIndices, c.removed);
        EXPECT_EQ ((int) result.similarity.groups.size(), c.groups);
        // Removed captures do not count among a bus's retained files.
        EXPECT_EQ (result.outputBuses.front().retainedFiles.size(), (int) c.retained.size());
        EXPECT_EQ (validateSamplingResult (result, 127, 126), "");

        // CR LF line ends only.
        const auto text = textOf (result.reportFile);
        // At least one CR LF must be present, so a one-line text cannot pass; after that every CR
        // must be followed by LF and every LF must follow a CR.
        EXPECT_NE (text.find ("\r\n"), std::string::npos);
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\n' || text[i] == '\r')
            {
                ASSERT_TRUE (text[i] == '\r' ? i + 1 < text.size() && text[i + 1] == '\n' : i > 0 && text[i - 1] == '\r') << "at " << i;
            }
        }

        // The report is parsed from the raw bytes as UTF-8, with the length given.
        const auto report = juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
        auto expectedMembers = members;
        if (c.mode == SimilarityComparisonMode::allChannels)
            expectedMembers.removeString ("comparisonChannel");
        EXPECT_EQ (keysOf (report), expectedMembers);

        EXPECT_EQ ((int) report["schemaVersion"], 4);
        EXPECT_EQ (report["analysis"].toString(), "normalized-cross-correlation");
        EXPECT_TRUE ((bool) report["originalFilesPreserved"]);
        EXPECT_EQ ((bool) report["duplicateRemovalEnabled"], c.removeDuplicates);
        EXPECT_EQ ((int) report["retainedAfterDuplicateRemovalCount"], (int) c.retained.size());
        EXPECT_EQ ((int) report["removedDuplicateCaptureIndices"].size(), (int) c.removed.size());
        EXPECT_EQ ((int) report["groups"].size(), c.groups);
        // With no groups, the matches member must still be an array, just an empty one.
        if (c.groups == 0)
        {
            EXPECT_TRUE (report["matches"].isArray() && report["matches"].size() == 0);
        }
        EXPECT_EQ ((int) report["captureCount"], 4);
        EXPECT_EQ ((double) report["sampleRate"], rate);
        EXPECT_EQ ((int) report["plugin"]["uniqueId"], 1234);
        EXPECT_EQ (report["settings"]["comparisonMode"].toString(), similarityComparisonModeText (c.mode));

        const auto& captures = *report["captures"].getArray();
        ASSERT_EQ (captures.size(), 4);
        // Capture 1 is the second pass at 127, and capture 2 is the first pass at 126.
        EXPECT_EQ ((int) captures[1]["pass"], 2);
        EXPECT_EQ ((int) captures[2]["velocity"], 126);
        // Capture 1 is retained only in the cases that remove nothing.
        EXPECT_EQ ((bool) captures[1]["retainedAfterDuplicateRemoval"], c.removed.empty());
        // Each capture records its bus windows, and here the source bus had two channels.
        EXPECT_EQ ((int) captures[0]["busWindows"][0]["sourceChannels"], 2);

        // Every capture's file, removed ones too, relative to the capture folder.
        const auto& bus = report["outputBuses"][0];
        EXPECT_EQ (bus["pluginBusName"].toString(), "Main");
        EXPECT_EQ ((int) bus["storedChannels"], 2);
        const auto files = bus["velocityFiles"];
        ASSERT_EQ (files.size(), 4);
        // Entry 1 is capture 1's file, the second one at velocity 127, under the bus folder.
        EXPECT_EQ (files[1].toString(), "01-Main" + juce::File::getSeparatorString() + "002-v127.wav");
        for (const auto& file : *files.getArray())
            EXPECT_TRUE (result.captureDirectory.getChildFile (file.toString()).existsAsFile());
    }
}

TEST (AutomaticPluginSampler, WhatThePluginPlayedAboveFullScaleIsCountedAndReported)
{
    // Three captures from 127 to 125, none dropped as duplicates, each with a reference bus 0 and
    // a mono bus 1.
    auto settings = settingsOf (127, 125);
    settings.removeDuplicates = false;

    PluginOutputMapping mapping;
    mapping.outputs = { rowOf (0, OutputChannelMode::automatic, true), rowOf (1, OutputChannelMode::mono) };
    SamplerFixture fixture (settings, mapping);

    const auto length = 2000;
    // A 0.5 burst in one channel, with the listed samples then overwritten by the given values.
    const auto withPeaks = [length] (std::uint32_t seed, std::initializer_list<std::pair<int, float>> peaks)
    {
        auto audio = padded (fixtures::burst (1, 500, seed, 0.5f), length);
        for (const auto& [index, value] : peaks)
            audio.setSample (0, index, value);
        return audio;
    };

    // Bus 1 is stored as the average of its channels, which stays within full scale.
    auto loudLeft = padded (fixtures::burst (2, 500, 9, 0.3f), length);
    // The left channel's 1.6 and the right channel's 0.0 average to 0.8, so bus 1 adds no clipped
    // sample.
    loudLeft.setSample (0, 10, 1.6f);
    loudLeft.setSample (1, 10, 0.0f);

    // 0: three samples beyond full scale. 1: loud, but within it. 2: exactly full scale.
    const std::vector<juce::AudioBuffer<float>> main { withPeaks (1, { { 5, 1.5f }, { 6, -1.25f }, { 40, 1.01f } }),
                                                       withPeaks (2, { { 5, 0.9f } }),
                                                       withPeaks (3, { { 5, 1.0f }, { 6, -1.0f } }) };

    for (std::size_t capture = 0; capture < main.size(); ++capture)
        fixture.sampler->addCapture (capture, captureOf ({ busOf (0, main[capture]), busOf (1, loudLeft) }));

    const auto result = fixture.sampler->finish();
    const auto separator = juce::File::getSeparatorString();
    // This is capture 0's file on bus 0, relative to the capture folder; the folder name comes
    // from rowOf's track name "Track 1".
    const auto clippedFile = "01-Track_1" + separator + "001-v127.wav";

    EXPECT_EQ (result.clipping.clippedSamples, 3);
    EXPECT_EQ (result.clipping.clippedFiles, juce::StringArray (clippedFile));
    // The peak is the largest magnitude, 1.5, rather than the -1.25 or the 1.01.
    EXPECT_EQ (result.clipping.peak, 1.5f);
    EXPECT_EQ (formatClippingWarning (result.clipping),
               "3 samples in 1 file went above full scale (peak +3.52 dBFS) and were clipped. Turn the plug-in's output down and capture again.");
    // The summary carries the warning at its end, after a blank line.
    EXPECT_TRUE (formatSimilaritySummary (result).endsWith ("\n\n" + formatClippingWarning (result.clipping))) << formatSimilaritySummary (result);

    // The file holds what the plug-in played, cut to full scale where it went beyond.
    const auto clipped = readWav (result.captureDirectory.getChildFile (clippedFile));
    // This is the largest positive 24-bit value read back as a float; on the negative side the
    // stored value reaches exactly -1.0.
    const auto fullScale = 8388607.0f / 8388608.0f;
    // The 1.5 was stored as that largest positive value, the -1.25 as -1.0, and the next sample as
    // it was played.
    EXPECT_EQ (clipped.getSample (0, 5), fullScale);
    EXPECT_EQ (clipped.getSample (0, 6), -1.0f);
    EXPECT_NEAR (clipped.getSample (0, 7), main[0].getSample (0, 7), 1.0e-6f);

    // The report says the same, after every member it had before.
    const auto text = textOf (result.reportFile);
    const auto report = juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
    // "clipping" comes last, after every member that the duplicate test lists.
    EXPECT_EQ (keysOf (report).strings.getLast(), "clipping");
    const auto& clipping = report["clipping"];
    EXPECT_EQ (keysOf (clipping), juce::StringArray ({ "clippedSampleCount", "clippedFileCount", "peak", "peakDbfs", "clippedFiles" }));
    EXPECT_EQ ((int) clipping["clippedSampleCount"], 3);
    EXPECT_EQ ((int) clipping["clippedFileCount"], 1);
    EXPECT_DOUBLE_EQ ((double) clipping["peak"], 1.5);
    EXPECT_NEAR ((double) clipping["peakDbfs"], 20.0 * std::log10 (1.5), 1.0e-9);
    ASSERT_EQ (clipping["clippedFiles"].size(), 1);
    EXPECT_EQ (clipping["clippedFiles"][0].toString(), clippedFile);
}

TEST (AutomaticPluginSampler, AQuietSweepReportsItsPeakAndNoClipping)
{
    // One capture at velocity 127, with a single-channel burst at level 0.5.
    SamplerFixture fixture (settingsOf (127, 127));
    fixture.sampler->addCapture (0, captureOf ({ busOf (0, padded (fixtures::burst (1, 500, 1, 0.5f), 2000)) }));
    const auto result = fixture.sampler->finish();

    EXPECT_FALSE (result.clipping.hasClipped());
    EXPECT_EQ (formatClippingWarning (result.clipping), "");
    // Without clipping, the summary is only the duplicate count and has no warning appended.
    EXPECT_EQ (formatSimilaritySummary (result), "0 duplicates found.");

    const auto text = textOf (result.reportFile);
    const auto clipping = juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()))["clipping"];
    EXPECT_EQ ((int) clipping["clippedSampleCount"], 0);
    EXPECT_EQ ((int) clipping["clippedFileCount"], 0);
    // The peak is still measured: it is above 0.1 and below 0 dBFS.
    EXPECT_GT ((double) clipping["peak"], 0.1);
    EXPECT_LT ((double) clipping["peakDbfs"], 0.0);
    EXPECT_EQ (clipping["clippedFiles"].size(), 0);
}

// Linux only: the sweep is killed by a signal.
#if ! defined(_WIN32)
TEST (AutomaticPluginSampler, StagingFoldersOfKilledSweepsGoWhenTheNextSweepStartsBesideThem)
{
    TestFolder folder ("killed-sweep");
    const juce::File parent (kalvor::studio::fileOf (folder.path()));

    // A sweep killed half-way, as by a crash: its staging folder holds its first files.
    const auto killedStaging = [&]
    {
        kalvor::testsupport::SpawnedProcess child ({ KALVOR_CAPTURE_SWEEP_CHILD, parent.getChildFile ("Killed").getFullPathName().toStdString() });
        const auto staging = child.waitForLine ("capturing ");
        child.kill (SIGKILL);
        child.waitForExit();
        return staging.value_or ("");
    }();
    // The killed sweep staged in ".capture-tmp" in the parent folder.
    ASSERT_EQ (killedStaging, kalvor::studio::utf8Of (folder / ".capture-tmp"));
    // The staging folder holds exactly one WAV, listed by its path relative to that folder.
    EXPECT_EQ (kalvor::testsupport::filesUnder (killedStaging), (std::vector<std::string> { "01-Main/001-v127.wav" }));

    // One that another studio is filling right now, and a folder of the user's.
    writeFile (folder / ".capture-tmp-2" / "01-Main" / "001-v127.wav", "RIFF");
    writeFile (folder / ".capture-tmp-old" / "notes.txt", "mine");
    kalvor::studio::platform::EntryLock anotherStudio;
    ASSERT_TRUE (anotherStudio.tryLock (folder / ".capture-tmp-2"));

    // Making the next sampler clears the killed sweep's unlocked staging folder and takes over its
    // name, and it leaves the locked folder and the user's folder alone. Neither "Killed" nor
    // "Next" exists, because the killed sweep never committed and the new one has not yet.
    const auto next = std::make_shared<AutomaticPluginSampler> (settingsOf (127, 127), parent.getChildFile ("Next"), PluginOutputMapping {}, nullptr);
    EXPECT_EQ (next->getStagingDirectory().getFileName(), ".capture-tmp");
    EXPECT_EQ (kalvor::testsupport::entryNames (folder.path()), (std::vector<std::string> { ".capture-tmp", ".capture-tmp-2", ".capture-tmp-old" }));
    EXPECT_TRUE (kalvor::testsupport::filesUnder (folder / ".capture-tmp").empty()) << "the new sweep's own, empty";

    // The new sweep holds its staging folder: a third sweep beside it leaves it alone.
    const auto third = std::make_shared<AutomaticPluginSampler> (settingsOf (127, 127), parent.getChildFile ("Third"), PluginOutputMapping {}, nullptr);
    EXPECT_EQ (third->getStagingDirectory().getFileName(), ".capture-tmp-3");
    EXPECT_TRUE (next->getStagingDirectory().isDirectory());
}
#endif

TEST (AutomaticPluginSampler, StagingFolderNames)
{
    struct Case
    {
        const char* name;
        bool staging;
    };

    // A staging name is ".capture-tmp" alone, or followed by a dash and a decimal number with no
    // leading zero; an empty number, "02", letters, a missing dash or a missing leading dot are
    // all refused.
    for (const auto& c : { Case { ".capture-tmp", true }, Case { ".capture-tmp-2", true }, Case { ".capture-tmp-10000", true }, Case { ".capture-tmp-", false }, Case { ".capture-tmp-02", false }, Case { ".capture-tmp-old", false }, Case { ".capture-tmp2", false }, Case { "capture-tmp", false } })
        EXPECT_EQ (temporaries::isCaptureStagingFolderName (c.name), c.staging) << c.name;
}

TEST (AutomaticPluginSampler, RefusesCapturesThatDoNotBelongToTheSweep)
{
    // A one- or two-channel burst of 300 samples, padded to 1000 samples.
    const auto sound = [] (int channels = 1)
    { return padded (fixtures::burst (channels, 300, 1), 1000); };

    struct Case
    {
        const char* what;
        std::vector<OutputBusMapping> rows;
        std::function<void (AutomaticPluginSampler&)> feed;
        std::string expected;
    };

    auto unnamed = rowOf (0, OutputChannelMode::automatic);
    // A track name made only of blanks counts as no name for an enabled row.
    unnamed.trackName = "  ";

    // Each sweep expects two captures, at 127 and 126, and an empty row list means no mapping. A
    // capture must arrive with exactly the next index, so repeating 0 or starting at 1 is refused.
    // Rate, bus count and layout must match the first capture, and every mapped bus must be
    // present in it. Finishing before the last capture throws, and so does any capture after a
    // cancel.
    const Case cases[] = {
        { "the same capture twice", {}, [&] (auto& s)
          { s.addCapture (0, captureOf ({ busOf (0, sound()) })); s.addCapture (0, captureOf ({ busOf (0, sound()) })); },
          "Automatic sampling captures arrived out of order" },
        { "a capture skipped", {}, [&] (auto& s)
          { s.addCapture (1, captureOf ({ busOf (0, sound()) })); },
          "Automatic sampling captures arrived out of order" },
        { "no buses", {}, [&] (auto& s)
          { CaptureResult empty; empty.sampleRate = rate; empty.sampleCount = 10; s.addCapture (0, std::move (empty)); },
          "The plug-in capture returned no output buses" },
        { "another rate", {}, [&] (auto& s)
          { auto r = captureOf ({ busOf (0, sound()) }); r.sampleRate = 44100.0; s.addCapture (0, std::move (r)); },
          "The plug-in returned an unexpected capture sample rate" },
        { "an enabled row without a track name", { unnamed }, [&] (auto& s)
          { s.addCapture (0, captureOf ({ busOf (0, sound()) })); },
          "An enabled output mapping has no Kalvor track name" },
        { "a mapped bus missing", { rowOf (5, OutputChannelMode::automatic) }, [&] (auto& s)
          { s.addCapture (0, captureOf ({ busOf (0, sound()) })); },
          "The plug-in output layout changed after it was mapped" },
        { "the rate changes", {}, [&] (auto& s)
          { s.addCapture (0, captureOf ({ busOf (0, sound()) })); auto r = captureOf ({ busOf (0, sound()) }); r.sampleRate = rate + 1.0; s.addCapture (1, std::move (r)); },
          "The plug-in changed capture sample rate during the sweep" },
        { "a bus more", {}, [&] (auto& s)
          { s.addCapture (0, captureOf ({ busOf (0, sound()) })); s.addCapture (1, captureOf ({ busOf (0, sound()), busOf (1, sound()) })); },
          "The plug-in changed its output bus count during the sweep" },
        { "a bus turned stereo", {}, [&] (auto& s)
          { s.addCapture (0, captureOf ({ busOf (0, sound()) })); s.addCapture (1, captureOf ({ busOf (0, sound (2)) })); },
          "The plug-in changed output bus layout during the sweep" },
        { "finished early", {}, [&] (auto& s)
          { s.addCapture (0, captureOf ({ busOf (0, sound()) })); s.finish(); },
          "Cannot finish an incomplete automatic sampling sweep" },
        { "cancelled", {}, [&] (auto& s)
          { s.addCapture (0, captureOf ({ busOf (0, sound()) })); s.cancel(); s.addCapture (1, captureOf ({ busOf (0, sound()) })); },
          "Automatic sampling was cancelled" },
    };

    for (const auto& c : cases)
    {
        PluginOutputMapping mapping;
        mapping.outputs = c.rows;
        SamplerFixture fixture (settingsOf (127, 126), mapping);

        // messageOf runs the feed and gives the text of what it threw.
        EXPECT_EQ (messageOf ([&]
                              { c.feed (*fixture.sampler); }),
                   c.expected)
            << c.what;

        // After any of these failures, dropping the sampler leaves the parent folder empty, with
        // no staging folder and no destination.
        fixture.sampler.reset();
        EXPECT_TRUE (fixture.parent.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty()) << c.what;
    }
}

TEST (AutomaticPluginSampler, NeverReplacesAnythingAtTheDestination)
{
    TestFolder folder ("sampler-destination");
    const juce::File parent (kalvor::studio::fileOf (folder.path()));
    // There is one velocity, so a single capture completes the sweep.
    const auto settings = settingsOf (127, 127);

    // Taken when the sweep starts: a folder or a file.
    const auto existingFolder = parent.getChildFile ("Folder");
    ASSERT_TRUE (existingFolder.createDirectory());
    const auto existingFile = parent.getChildFile ("File");
    ASSERT_TRUE (existingFile.create());

    // The constructor refuses a destination already taken by either kind of entry, and the message
    // names its full path.
    for (const auto& taken : { existingFolder, existingFile })
        EXPECT_EQ (messageOf ([&]
                              { std::make_shared<AutomaticPluginSampler> (settings, taken, PluginOutputMapping {}, nullptr); }),
                   "Capture destination already exists: " + taken.getFullPathName());

    // An empty juce::File is refused as no destination at all.
    EXPECT_EQ (messageOf ([&]
                          { std::make_shared<AutomaticPluginSampler> (settings, juce::File(), PluginOutputMapping {}, nullptr); }),
               "Automatic sampling needs an output directory");

    // A missing parent is made.
    const auto nested = parent.getChildFile ("a/b/Capture");
    // Nothing is thrown here, and the constructor creates the missing "a/b" folders.
    EXPECT_EQ (messageOf ([&]
                          { std::make_shared<AutomaticPluginSampler> (settings, nested, PluginOutputMapping {}, nullptr); }),
               noException);
    EXPECT_TRUE (nested.getParentDirectory().isDirectory());

    // Taken while the sweep ran, even by an empty folder: the commit fails and leaves it be.
    const auto destination = parent.getChildFile ("Capture");
    auto sampler = std::make_shared<AutomaticPluginSampler> (settings, destination, PluginOutputMapping {}, nullptr);
    sampler->addCapture (0, captureOf ({ busOf (0, padded (fixtures::burst (1, 300, 1), 1000)) }));
    // The destination appears after the only capture has arrived but before finish.
    ASSERT_TRUE (destination.createDirectory());

    EXPECT_EQ (messageOf ([&]
                          { sampler->finish(); }),
               "Could not commit captured samples to: " + destination.getFullPathName());
    // The failed commit leaves the existing empty folder as it was, and the staging folder keeps
    // the capture.
    EXPECT_TRUE (destination.isDirectory());
    EXPECT_TRUE (destination.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    EXPECT_TRUE (sampler->getStagingDirectory().isDirectory());

    // Only dropping the sampler removes the staging folder, and the folder at the destination
    // stays.
    const auto staging = sampler->getStagingDirectory();
    sampler.reset();
    EXPECT_FALSE (staging.exists());
    EXPECT_TRUE (destination.isDirectory());
}

TEST (AutomaticPluginSampler, AReportCutShortStopsTheSweep)
{
    SamplerFixture fixture (settingsOf (127, 127));
    // The report sits in the staging folder and is written as each capture arrives, so it is
    // addCapture that fails.
    const auto report = fixture.sampler->getStagingDirectory().getChildFile ("sample-similarity.json");

    {
        // Room for the capture's small WAV file but not for the whole report.
        const ScopedFileSizeLimit limit (1000);
        EXPECT_EQ (messageOf ([&]
                              { fixture.sampler->addCapture (0, captureOf ({ busOf (0, padded (fixtures::burst (1, 50, 1), 100)) })); }),
                   "Could not write captured sample similarity report: " + report.getFullPathName());
    }

    // The WAV written before the report stays in its bus folder.
    EXPECT_TRUE (fixture.sampler->getStagingDirectory().getChildFile ("01-Output_1/001-v127.wav").existsAsFile());
    // No file is left at the top level of the staging folder, so the cut-off report is not kept.
    EXPECT_TRUE (fixture.sampler->getStagingDirectory().findChildFiles (juce::File::findFiles, false).isEmpty());

    // Dropping the sampler still removes its staging folder.
    fixture.sampler.reset();
    EXPECT_TRUE (fixture.parent.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
}
