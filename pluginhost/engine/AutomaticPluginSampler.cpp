/*
 * Turns a sweep's capture results, given in order, into WAV files in a staging folder and keeps
 * each capture's opening for the duplicate analysis. The first capture fixes the reference layout
 * that every later capture must match. A bus becomes active the first time its peak after the
 * plug-in latency crosses the activity threshold. Every capture then goes through the same steps:
 * trim to a shared written range, write one file per active bus, keep the analysis window. The
 * members tie these steps together: writtenLengths and receivedCount grow one entry per accepted
 * capture, and activeBuses lists the buses in the order they first sounded.
 */
#include "pluginhost/engine/AutomaticPluginSampler.h"

#include "app/Temporaries.h"
#include "app/Utf8Text.h"
#include "app/platform/PlatformFiles.h"
#include "pluginhost/engine/CaptureFolders.h"
#include "pluginhost/engine/CaptureWavFiles.h"
#include "pluginhost/engine/SimilarityReport.h"
#include "pluginhost/engine/StereoDetection.h"
#include "pluginhost/engine/VelocitySweepRequests.h"
#include "sound/RmsMeasurement.h"
#include "sound/TailTrimmer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kalvor::pluginhost
{
    namespace
    {
        // The capture rate may differ from the configured rate by at most half a hertz, so 44100.4
        // against 44100 passes and 44101 fails.
        constexpr double sampleRateTolerance = 0.5;
        // Window length passed to measureRmsWindowSamples for the early level of round-robin
        // reference buses.
        constexpr int rmsWindowMilliseconds = 50;
        constexpr int reservedWavCharacters = 13;

        /** A capture in which nothing sounds is kept for the note and this much more. */
        constexpr double silentCaptureExtraSeconds = 0.1;

        [[noreturn]] void failWith (const char* message)
        {
            throw std::runtime_error (message);
        }

        [[noreturn]] void failWith (const char* message, const juce::File& path)
        {
            // The full path is appended to the message so the shown error names the entry that
            // failed.
            throw std::runtime_error (message + path.getFullPathName().toStdString());
        }

        // Linear search by bus index; the pointer points into result.buses and lives only as long
        // as result does; nullptr when the bus is missing.
        const CapturedBus* findCapturedBus (const CaptureResult& result, int busIndex)
        {
            for (const auto& bus : result.buses)
                if (bus.busIndex == busIndex)
                    return &bus;

            return nullptr;
        }

        /** The largest absolute sample of every channel from `start` to the end. */
        float peakFrom (const juce::AudioBuffer<float>& audio, int start)
        {
            // A start at or past the end gives a count of zero or less and so a peak of 0, so a
            // latency as long as the capture reads as silence.
            const auto count = audio.getNumSamples() - start;
            return count > 0 ? audio.getMagnitude (start, count) : 0.0f;
        }

        /** The mean square of `count` samples from `start` measured as `channels` channels:
            as one channel, the square of the average of all the bus's channels; otherwise
            the average square over the first channels. */
        double meanSquare (const juce::AudioBuffer<float>& audio, int start, int count, int channels)
        {
            const auto busChannels = audio.getNumChannels();

            // An empty range or a buffer without channels measures as silence instead of dividing
            // by zero.
            if (count <= 0 || channels <= 0 || busChannels <= 0)
                return 0.0;

            double sum = 0.0;

            // Averaging before squaring lets opposite channels cancel: with L = 0.5 and R = -0.5
            // this branch gives 0, while the branch below gives (0.25 + 0.25) / 2 = 0.25.
            if (channels == 1 && busChannels > 1)
            {
                for (int i = start; i < start + count; ++i)
                {
                    double average = 0.0;

                    for (int channel = 0; channel < busChannels; ++channel)
                        average += audio.getSample (channel, i);

                    average /= busChannels;
                    sum += average * average;
                }
            }
            else
            {
                // Taking the smaller count keeps a stereo request on a mono bus from reading a
                // channel the buffer does not have.
                const auto used = std::min (channels, busChannels);

                for (int i = start; i < start + count; ++i)
                {
                    double squares = 0.0;

                    for (int channel = 0; channel < used; ++channel)
                    {
                        const double sample = audio.getSample (channel, i);
                        squares += sample * sample;
                    }

                    sum += squares / used;
                }
            }

            // Dividing by the sample count makes the result a per-sample mean, so windows of
            // different lengths compare.
            return sum / count;
        }

        // One and two stored channels get the plain mono and stereo sets; any other count keeps
        // the plug-in's own layout, for example a six-channel bus.
        juce::AudioChannelSet storedLayoutFor (int storedChannels, const juce::AudioChannelSet& sourceLayout)
        {
            if (storedChannels == 1)
                return juce::AudioChannelSet::mono();

            if (storedChannels == 2)
                return juce::AudioChannelSet::stereo();

            return sourceLayout;
        }
    } // namespace

    // Every check that can throw comes before the staging folder is reserved, so a rejected
    // destination or bad setting leaves nothing new on disk besides a parent that had to be
    // created.
    AutomaticPluginSampler::AutomaticPluginSampler (AutomaticSamplingSettings settingsToUse,
                                                    juce::File destination,
                                                    PluginOutputMapping mappingToUse,
                                                    AnalysisProgress progress)
        : settings (std::move (settingsToUse)),
          mapping (std::move (mappingToUse)),
          outputDirectory (std::move (destination)),
          onAnalysisProgress (std::move (progress))
    {
        // validateSettings throws on bad settings; its analysisSamples sets how much of each
        // capture's opening the analysis keeps.
        analysisSpanSamples = validateSettings (settings).analysisSamples;

        if (outputDirectory.getFullPathName().isEmpty())
            throw std::invalid_argument ("Automatic sampling needs an output directory");

        // Any entry at the destination counts, not only a folder, so finish never has to replace
        // anything.
        if (studio::platform::entryExists (studio::pathOf (outputDirectory)))
            failWith ("Capture destination already exists: ", outputDirectory);

        const auto parent = outputDirectory.getParentDirectory();

        if (! parent.isDirectory() && ! parent.createDirectory().wasOk())
            failWith ("Could not create capture parent directory: ", parent);

        sweepVelocities = buildSweepVelocities (settings);
        // One analysis input per capture, so the vector never reallocates during the sweep.
        analysisInputs.reserve (sweepVelocities.size());

        // The report's path is checked now, so a destination that is too deep fails before any
        // capture is run.
        checkCapturePathLength (outputDirectory.getChildFile ("sample-similarity.json"), similarityReportReservedCharacters);
        reserveStagingDirectory (parent);
    }

    void AutomaticPluginSampler::reserveStagingDirectory (const juce::File& parent)
    {
        // Sweeps into this folder that were killed left their staging folders behind.
        temporaries::removeUnheld (studio::pathOf (parent), [] (const std::string& name)
                                   { return temporaries::isCaptureStagingFolderName (name); });

        // The lock is held for the sampler's lifetime, so a later removeUnheld, in this sampler or
        // another one, skips this folder.
        stagingDirectory = reserveLockedStagingDirectory (parent, stagingLock);
    }

    AutomaticPluginSampler::~AutomaticPluginSampler()
    {
        // Discarding can throw, and a throwing destructor would terminate the program.
        try
        {
            discardStagingDirectory();
        }
        catch (...)
        {
            // A destructor has no one to tell; what could not be deleted stays.
        }
    }

    void AutomaticPluginSampler::cancel() noexcept
    {
        // Only raises the flag; the work stops at the next throwIfCancelled.
        cancelled = true;
    }

    void AutomaticPluginSampler::throwIfCancelled() const
    {
        if (cancelled)
            failWith ("Automatic sampling was cancelled");
    }

    void AutomaticPluginSampler::checkCaptureOrder (std::size_t captureIndex) const
    {
        throwIfCancelled();

        if (committed)
            throw std::logic_error ("Cannot add audio to a finished sampling sweep");

        // receivedCount counts only captures that succeeded, so after captures 0 and 1 the next
        // call must carry index 2; a capture that throws has to be sent again with the same index.
        if (captureIndex != receivedCount || captureIndex >= sweepVelocities.size())
            throw std::logic_error ("Automatic sampling captures arrived out of order");
    }

    void AutomaticPluginSampler::addCapture (std::size_t captureIndex, CaptureResult&& result)
    {
        checkCaptureOrder (captureIndex);

        // Only capture 0 records the layout; every capture, including capture 0, is then checked
        // against it.
        if (captureIndex == 0)
            recordReferenceLayout (result);

        checkCaptureLayout (result);

        const auto sampleCount = result.sampleCount;
        // A negative latency becomes 0 and one longer than the capture becomes sampleCount; with a
        // latency of 100 samples, the first 100 samples are skipped everywhere below.
        const auto startSample = std::clamp (result.latencySamples, 0, sampleCount);
        const auto activityThreshold = decibelsToGainWithSilenceFloor (settings.activityThresholdDb);

        for (const auto& bus : result.buses)
        {
            // A bus is activated at most once, in the first capture where it sounds, and stays
            // active for the rest of the sweep.
            const auto alreadyActive = std::any_of (activeBuses.begin(), activeBuses.end(), [&bus] (const ActiveBus& active)
                                                    { return active.output.busIndex == bus.busIndex; });

            // The activation runs before writeCapture, so the new bus gets this capture's real
            // file there and silent files for the earlier captures in addActiveBus.
            if (! alreadyActive && isCapturedBus (bus.busIndex) && peakFrom (bus.audio, startSample) > activityThreshold)
                addActiveBus (captureIndex, bus, startSample, sampleCount - startSample);
        }

        // One range covers every active bus, including buses just activated, so all files of a
        // capture have the same length.
        const auto range = findWrittenRange (result, startSample);
        writeCapture (captureIndex, result, range);
        keepAnalysisInput (captureIndex, result, startSample, range.length);

        // finishSweep runs before the count goes up, so if it throws, the last capture is not
        // counted as received.
        if (captureIndex + 1 == sweepVelocities.size())
            finishSweep();

        ++receivedCount;
    }

    void AutomaticPluginSampler::recordReferenceLayout (const CaptureResult& result)
    {
        if (result.buses.empty())
            failWith ("The plug-in capture returned no output buses");

        if (! (std::abs (result.sampleRate - settings.sampleRate) <= sampleRateTolerance))
            failWith ("The plug-in returned an unexpected capture sample rate");

        // Every bus must hold exactly sampleCount samples and at least one channel; the later
        // checks and the writes rely on this.
        for (const auto& bus : result.buses)
            if (result.sampleCount <= 0 || bus.audio.getNumChannels() < 1 || bus.audio.getNumSamples() != result.sampleCount)
                failWith ("The plug-in returned an invalid output bus buffer");

        // Each enabled mapping row must name a track and a bus that the plug-in still reports;
        // disabled rows are not checked.
        for (const auto& row : mapping.outputs)
        {
            if (! row.enabled)
                continue;

            if (row.trackName.trim().isEmpty())
                failWith ("An enabled output mapping has no Kalvor track name");

            if (findCapturedBus (result, row.busIndex) == nullptr)
                failWith ("The plug-in output layout changed after it was mapped");
        }

        referenceBuses.clear();

        // Every bus the plug-in reports is stored, mapped or not, so later captures must keep the
        // whole bus set.
        for (const auto& bus : result.buses)
            referenceBuses.push_back ({ bus.busIndex, bus.busName, bus.layout, bus.audio.getNumChannels() });
    }

    void AutomaticPluginSampler::checkCaptureLayout (const CaptureResult& result) const
    {
        if (! (std::abs (result.sampleRate - settings.sampleRate) <= sampleRateTolerance))
            failWith ("The plug-in changed capture sample rate during the sweep");

        // The count check together with the lookup of each reference bus means any added, removed
        // or renumbered bus fails.
        if (result.buses.size() != referenceBuses.size())
            failWith ("The plug-in changed its output bus count during the sweep");

        for (const auto& reference : referenceBuses)
        {
            const auto* bus = findCapturedBus (result, reference.busIndex);

            if (bus == nullptr)
                failWith ("The plug-in removed an active output bus during the sweep");

            if (result.sampleCount <= 0
                || bus->audio.getNumChannels() != reference.channelCount
                || bus->layout != reference.layout
                || bus->audio.getNumSamples() != result.sampleCount)
                failWith ("The plug-in changed output bus layout during the sweep");
        }
    }

    bool AutomaticPluginSampler::isCapturedBus (int busIndex) const
    {
        // With no mapping rows at all, every bus the plug-in reports is captured.
        if (mapping.outputs.empty())
            return true;

        const auto* row = mapping.findOutput (busIndex);
        return row != nullptr && row->enabled;
    }

    void AutomaticPluginSampler::addActiveBus (std::size_t captureIndex, const CapturedBus& bus, int startSample, int sampleCount)
    {
        ActiveBus active;
        auto& output = active.output;
        output.busIndex = bus.busIndex;
        // A nameless bus is named from its one-based number, so bus index 2 becomes "Output 3".
        output.pluginBusName = bus.busName.isNotEmpty() ? bus.busName : "Output " + juce::String (bus.busIndex + 1);
        output.trackName = output.pluginBusName;
        output.sourceLayout = bus.layout;

        // A mapping row replaces the default track name and supplies the mixer input and channel
        // mode; without a row the bus keeps the defaults.
        if (const auto* row = mapping.findOutput (bus.busIndex))
        {
            output.trackName = row->trackName;
            output.mixerInput = row->mixerInput;
            output.channelMode = row->channelMode;
        }

        // Stereo content is first judged on the capture that activated the bus, from the latency
        // point to the end.
        observeStereoContent (active, bus.audio, startSample, sampleCount);

        const auto sourceChannels = bus.audio.getNumChannels();
        // Mono stores 1 channel and stereo stores 2; any other mode keeps the source count.
        active.storedChannels = output.channelMode == OutputChannelMode::mono     ? 1
                                : output.channelMode == OutputChannelMode::stereo ? 2
                                                                                  : sourceChannels;
        output.storedLayout = storedLayoutFor (active.storedChannels, bus.layout);

        output.safeName = busFolderName (output.trackName, bus.busIndex);
        active.folderName = numberedBusFolderName (bus.busIndex, output.safeName);

        // The longest name this bus's folder will hold is the last capture's file.
        const auto lastCapture = static_cast<int> (sweepVelocities.size()) - 1;
        const auto folder = stagingDirectory.getChildFile (active.folderName);
        checkCapturePathLength (captureWavFile (folder, lastCapture, 127), reservedWavCharacters);
        checkCapturePathLength (captureWavFile (outputDirectory.getChildFile (active.folderName), lastCapture, 127), reservedWavCharacters);

        // The folder is new inside a staging folder of our own: one that is there already
        // was not made by this sweep.
        std::error_code error;
        // create_directory returns false when the folder already exists, which also counts as a
        // failure here.
        if (! std::filesystem::create_directory (studio::pathOf (folder), error))
            failWith ("Could not create output-bus capture directory: ", folder);

        // writtenLengths holds one length per written capture, so its size must equal captureIndex
        // before the earlier captures are backfilled.
        if (writtenLengths.size() != captureIndex)
            throw std::logic_error ("Cannot backfill an out-of-order output bus");

        // A bus that first sounds now still gets a file for every earlier capture, as long
        // as that capture was written on the others, so all buses line up capture by capture.
        for (std::size_t k = 0; k < captureIndex; ++k)
        {
            const auto file = captureWavFile (folder, static_cast<int> (k), sweepVelocities[k]);
            writeSilentWav (file, settings.sampleRate, active.storedChannels, writtenLengths[k]);
            output.retainedFiles.add (file);
        }

        // The full velocity list matches retainedFiles once the backfill and the following writes
        // have run.
        output.retainedVelocities = sweepVelocities;
        activeBuses.push_back (std::move (active));
    }

    AutomaticPluginSampler::CapturedRange AutomaticPluginSampler::findWrittenRange (const CaptureResult& result, int startSample) const
    {
        const auto sampleCount = result.sampleCount;
        // Clamping to sampleCount - 1 keeps at least one sample in the range; the layout checks
        // ensure sampleCount is at least 1.
        const auto start = std::clamp (startSample, 0, sampleCount - 1);
        const auto activityThreshold = decibelsToGainWithSilenceFloor (settings.activityThresholdDb);
        const TailTrimmer tail (settings.sampleRate, settings.tailSilenceThresholdDb, settings.tailReleaseSeconds, settings.tailHoldSeconds);

        bool anySounding = false;
        bool endless = false;
        int latestEnd = start;

        // Buses silent in this capture are skipped; the range ends at the latest tail end, and a
        // bus whose tail never ends makes the range run to the end of the capture.
        for (const auto& active : activeBuses)
        {
            const auto* bus = findCapturedBus (result, active.output.busIndex);

            if (bus == nullptr || ! (peakFrom (bus->audio, start) > activityThreshold))
                continue;

            anySounding = true;

            if (const auto end = tail.findTailEnd (bus->audio, start, sampleCount))
                latestEnd = std::max (latestEnd, *end);
            else
                endless = true;
        }

        double end = latestEnd;

        // Example: a 0.05 s note at 48000 Hz keeps round(0.15 × 48000) = 7200 samples after start,
        // cut at sampleCount.
        if (! anySounding)
            end = std::min (start + std::nearbyint ((settings.noteLengthSeconds + silentCaptureExtraSeconds) * settings.sampleRate),
                            static_cast<double> (sampleCount));
        else if (endless)
            end = sampleCount;

        // The range always holds at least one sample and never runs past the capture.
        const auto clampedEnd = static_cast<int> (std::clamp (end, static_cast<double> (start + 1), static_cast<double> (sampleCount)));
        return { start, clampedEnd - start };
    }

    void AutomaticPluginSampler::writeCapture (std::size_t captureIndex, const CaptureResult& result, CapturedRange range)
    {
        const auto rmsWindow = measureRmsWindowSamples (settings.sampleRate, rmsWindowMilliseconds);
        // A range shorter than the RMS window is measured over its own length.
        const auto levelSamples = std::min (rmsWindow, range.length);
        const auto velocity = sweepVelocities[captureIndex];

        for (auto& active : activeBuses)
        {
            const auto* bus = findCapturedBus (result, active.output.busIndex);

            if (bus == nullptr)
                failWith ("The plug-in removed an active output bus during the sweep");

            // Each capture updates the bus's stereo verdict over exactly the samples written.
            observeStereoContent (active, bus->audio, range.start, range.length);

            const auto* row = mapping.findOutput (active.output.busIndex);

            // Only round-robin reference buses add to the levels; the one-channel sum is kept only
            // for automatic-mode two-channel buses.
            if (row != nullptr && row->roundRobinReference)
            {
                active.levelSum += meanSquare (bus->audio, range.start, levelSamples, active.storedChannels);

                if (active.output.channelMode == OutputChannelMode::automatic && bus->audio.getNumChannels() == 2)
                    active.monoLevelSum += meanSquare (bus->audio, range.start, levelSamples, 1);
            }

            const auto file = captureWavFile (stagingDirectory.getChildFile (active.folderName), static_cast<int> (captureIndex), velocity);
            const auto levels = writeBusWav (file, bus->audio, active.storedChannels, settings.sampleRate, range.start, range.length);
            // Clipping is recorded under the path relative to the staging folder, bus folder then
            // file name.
            clipping.add (levels, active.folderName + juce::File::getSeparatorString() + file.getFileName());
            active.output.retainedFiles.add (file);
        }

        // The length is pushed only after every bus's file is written, so a failed write leaves
        // writtenLengths in step with receivedCount.
        writtenLengths.push_back (range.length);
    }

    void AutomaticPluginSampler::keepAnalysisInput (std::size_t captureIndex, const CaptureResult& result, int startSample, int writtenLength)
    {
        SampleSimilarityCapture input;
        input.captureIndex = static_cast<int> (captureIndex);
        input.velocity = sweepVelocities[captureIndex];
        input.fullSampleCount = writtenLength;

        // Example: an analysis span of 48000 samples, 96000 samples after the latency and a
        // written length of 30000 keep 30000; the result is never negative.
        const auto kept = std::max (0, std::min ({ analysisSpanSamples, result.sampleCount - startSample, writtenLength }));

        for (const auto& bus : result.buses)
        {
            // Captured buses get a window whether or not they are active yet, so a bus that sounds
            // later still has every opening.
            if (! isCapturedBus (bus.busIndex))
                continue;

            SampleSimilarityBusWindow window { bus.busIndex, juce::AudioBuffer<float> (bus.audio.getNumChannels(), kept) };

            // A window of zero samples copies nothing.
            for (int channel = 0; channel < bus.audio.getNumChannels() && kept > 0; ++channel)
                window.audio.copyFrom (channel, 0, bus.audio, channel, startSample, kept);

            input.busWindows.push_back (std::move (window));
        }

        analysisInputs.push_back (std::move (input));
    }

    void AutomaticPluginSampler::observeStereoContent (ActiveBus& active, const juce::AudioBuffer<float>& audio, int startSample, int sampleCount) const
    {
        auto& output = active.output;

        // A one-channel bus gets verdict 1 at once; a bus with more than two channels keeps
        // whatever verdict it had.
        if (audio.getNumChannels() == 1)
        {
            output.stereoVerdict = 1;
            return;
        }

        if (audio.getNumChannels() != 2)
            return;

        const auto detection = detectMonoCompatibleStereo (audio,
                                                           startSample,
                                                           sampleCount,
                                                           { settings.monoDifferenceThreshold, settings.monoDetectionSignalFloorDb });

        // Nothing above the floor says nothing about the bus.
        if (detection.verdict == 0)
            return;

        // The largest difference over all captures is kept, not the latest one.
        if (! output.largestStereoDifference.has_value() || *output.largestStereoDifference < detection.difference)
            output.largestStereoDifference = detection.difference;

        // Verdict 2 is sticky: once any capture yields it, the bus keeps it, and a 1 only replaces
        // 0.
        if (detection.verdict == 2)
            output.stereoVerdict = 2;
        else if (output.stereoVerdict == 0)
            output.stereoVerdict = 1;
    }
} // namespace kalvor::pluginhost
