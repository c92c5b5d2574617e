#pragma once

#include "app/platform/EntryLock.h"
#include "pluginhost/engine/AutomaticSamplingResult.h"
#include "pluginhost/engine/AutomaticSamplingSettings.h"
#include "pluginhost/engine/CaptureResult.h"
#include "pluginhost/engine/PluginOutputMapping.h"
#include "pluginhost/engine/SampleSimilarityRecords.h"
#include "pluginhost/engine/SimilarityReport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <juce_core/juce_core.h>
#include <vector>

namespace kalvor::pluginhost
{
    /** One velocity sweep of a hosted instrument, from its capture results to a committed
        capture folder: one WAV folder per output bus that carried audio, one file per
        capture, the duplicate analysis and its report "sample-similarity.json".

        The owner builds the sweep's requests with buildVelocitySweepRequests, runs them as
        one batch, hands every result to addCapture in order on the capture worker thread,
        and then calls finish on one thread of its choice, which renames the staging folder
        ".capture-tmp" into the capture folder. Files are written as captures arrive; only
        the opening of each capture is kept, for the duplicate analysis after the last one.

        A sweep that fails, is cancelled or is never finished leaves nothing behind: the
        staging folder goes when the sampler is discarded or destroyed. Every failure is an
        exception whose text the owner shows, after which it drops the sampler.

        Held through a shared pointer made with make_shared, so that the batch's callables
        and the owner can both keep it. Only cancel may be called from another thread while
        a capture is being added.
    */
    class AutomaticPluginSampler
    {
    public:
        /** Progress of the duplicate analysis (pairs done, pairs in all), on the worker. */
        using AnalysisProgress = std::function<void (std::size_t done, std::size_t total)>;

        /** The first capture's layout of one output bus, which every later capture must keep. */
        struct ReferenceBus
        {
            int busIndex = 0;
            juce::String busName;
            juce::AudioChannelSet layout;
            int channelCount = 0;
        };

        /** An output bus that has carried audio, in the order the buses first did. Its
            output lists the staging file and the velocity of every capture while the sweep
            runs; finish hands on the retained ones. */
        struct ActiveBus
        {
            AutomaticSamplingResult::OutputBus output;

            /** The bus folder: the two-digit bus number, "-" and the safe name. */
            juce::String folderName;

            /** Channels of the WAV files (1 after a mono conversion). */
            std::int32_t storedChannels = 0;

            /** Early levels (mean squares of each capture's first 50 ms) of a round-robin
                reference bus, as stored and as one channel; they order the buses. */
            double levelSum = 0.0;
            double monoLevelSum = 0.0;
        };

        /** Checks the settings and the destination, creates the destination's parent when
            it is missing and reserves the staging folder beside the destination, which it
            holds (its EntryLock) until the sweep is committed or discarded. Staging folders
            there that nobody holds, left by sweeps that were killed, go first.

            Throws std::invalid_argument for bad settings or an empty destination, and
            std::runtime_error "Capture destination already exists: " + path when anything
            is already there, or when a folder cannot be made or a path would be too long. */
        AutomaticPluginSampler (AutomaticSamplingSettings settings,
                                juce::File outputDirectory,
                                PluginOutputMapping mapping,
                                AnalysisProgress onAnalysisProgress);

        /** Deletes the staging folder unless the sweep was committed. */
        ~AutomaticPluginSampler();

        /** Accepts capture number `captureIndex` (0, 1, 2, ... in order): writes its file on
            every active bus (and silent files for earlier captures on a bus that sounds for
            the first time) and keeps its opening for the analysis. After the last capture it
            converts mono buses, runs the duplicate analysis and writes the report.

            Throws "Automatic sampling was cancelled" once cancelled, std::logic_error for a
            capture out of order or after the sweep was finished, and std::runtime_error for
            a capture whose rate or layout differs from the sweep's or any file failure.
            A capture that fails is not counted. Capture worker thread. */
        void addCapture (std::size_t captureIndex, CaptureResult&& result);

        /** After the last capture: checks that audio reached a mapped bus (and a round-robin
            reference one, when the mapping has rows), puts the reference bus with the
            loudest opening first, stores every file and folder of the staging folder on disk
            and renames it into the capture folder, never replacing anything there. Returns
            the sweep's result.

            Throws "Automatic sampling was cancelled", std::logic_error when the sweep is
            incomplete or already finished, and std::runtime_error "Could not commit captured
            samples to: " + path when the capture folder cannot be made. */
        AutomaticSamplingResult finish();

        /** Makes the sweep stop at its next step (a capture, a file conversion, an analysis
            step) and refuse any further work. Any thread. */
        void cancel() noexcept;

        /** Deletes the staging folder with everything in it, unless the sweep was committed. */
        void discardStagingDirectory();

        /** The staging folder; empty once committed or discarded. */
        const juce::File& getStagingDirectory() const noexcept { return stagingDirectory; }

        /** The capture folder that finish creates. */
        const juce::File& getOutputDirectory() const noexcept { return outputDirectory; }

        /** Captures in the sweep. */
        std::size_t getCaptureCount() const noexcept { return sweepVelocities.size(); }

        bool isCancelled() const noexcept { return cancelled.load(); }

    private:
        friend void writeSimilarityReport (const AutomaticPluginSampler& sampler);

        struct CapturedRange
        {
            int start = 0;
            int length = 0;
        };

        void reserveStagingDirectory (const juce::File& parent);
        void throwIfCancelled() const;
        void checkCaptureOrder (std::size_t captureIndex) const;
        void recordReferenceLayout (const CaptureResult& result);
        void checkCaptureLayout (const CaptureResult& result) const;
        bool isCapturedBus (int busIndex) const;
        void addActiveBus (std::size_t captureIndex, const CapturedBus& bus, int startSample, int sampleCount);
        CapturedRange findWrittenRange (const CaptureResult& result, int startSample) const;
        void writeCapture (std::size_t captureIndex, const CaptureResult& result, CapturedRange range);
        void keepAnalysisInput (std::size_t captureIndex, const CaptureResult& result, int startSample, int writtenLength);
        void observeStereoContent (ActiveBus& bus, const juce::AudioBuffer<float>& audio, int startSample, int sampleCount) const;
        void finishSweep();
        void convertMonoBuses();
        void splitDuplicates();
        std::vector<std::size_t> resultBusOrder() const;

        AutomaticSamplingSettings settings;
        PluginOutputMapping mapping;
        juce::File outputDirectory;
        juce::File stagingDirectory;
        studio::platform::EntryLock stagingLock;
        std::vector<std::int32_t> sweepVelocities;
        std::vector<ReferenceBus> referenceBuses;
        std::vector<std::int32_t> writtenLengths;
        std::vector<ActiveBus> activeBuses;
        std::vector<SampleSimilarityCapture> analysisInputs;
        SampleSimilarityResult similarity;
        std::vector<std::int32_t> retainedCaptureIndices;
        std::vector<std::int32_t> removedDuplicateCaptureIndices;
        CaptureClipping clipping;
        AnalysisProgress onAnalysisProgress;
        std::int32_t analysisSpanSamples = 0;
        std::atomic<bool> cancelled { false };
        std::size_t receivedCount = 0;
        bool committed = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomaticPluginSampler)
    };
} // namespace kalvor::pluginhost
