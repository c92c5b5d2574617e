/*
 * Renders a MIDI timeline through one plug-in into per-bus capture buffers, offline, in realtime,
 * or paced to the wall clock. prepare() saves the plug-in's layout, realtime flag, rate and block
 * size, then enables every output bus, installs the capture play head and prepares the plug-in.
 * process() runs once per prepared timeline: block by block it copies each selected bus out of one
 * shared process buffer and may end early on a silence stop. prepareNextTimeline() reuses the
 * prepared plug-in for a request with the same settings, and release() restores what prepare()
 * saved. stateMutex guards the lifecycle flags, while cancel() only sets an atomic flag and wakes
 * the pacing wait.
 */
#include "pluginhost/engine/PluginCaptureImpl.h"

#include "pluginhost/engine/MessageThreadCheck.h"
#include "pluginhost/engine/OutputBuses.h"
#include "pluginhost/engine/ReleaseSteps.h"
#include "pluginhost/engine/SilenceStopDetector.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        constexpr const char* subject = "Plug-in capture";
        constexpr const char* cancelledMessage = renderCancelledMessage;

        std::runtime_error busError (const juce::String& text)
        {
            return std::runtime_error (text.toStdString());
        }
    } // namespace

    juce::Optional<juce::AudioPlayHead::PositionInfo> CapturePlayHead::getPosition() const
    {
        PositionInfo position;
        position.setTimeInSamples (positionSamples);
        // Seconds derive from the sample position, e.g. 24000 samples at 48000 Hz reports 0.5
        // seconds.
        position.setTimeInSeconds (static_cast<double> (positionSamples) / sampleRate);
        position.setIsPlaying (transportIsPlaying);
        return position;
    }

    //==============================================================================
    PluginCapture::Impl::Impl (juce::AudioPluginInstance& pluginToCapture, CaptureRequest firstRequest, std::shared_ptr<CaptureBufferPool> buffersToReuse)
        : plugin (pluginToCapture),
          request (std::move (firstRequest)),
          bufferPool (std::move (buffersToReuse))
    {
        // The play head takes the rate and transport flag once; prepareNextTimeline refuses
        // requests that differ in either, so these stay correct for a whole batch.
        playHead.sampleRate = request.sampleRate;
        playHead.transportIsPlaying = request.transportIsPlaying;
        playHeadAfterRelease = request.playHeadAfterRelease;
    }

    void PluginCapture::Impl::prepare()
    {
        // Saved before anything is changed, so release() can restore them even when a later step
        // of prepare throws.
        previousLayout = plugin.getBusesLayout();
        previousNonRealtime = plugin.isNonRealtime();
        previousSampleRate = plugin.getSampleRate();
        previousBlockSize = plugin.getBlockSize();

        try
        {
            enableAllOutputBuses (plugin);
            plugin.setNonRealtime (request.processingMode == CaptureProcessingMode::offline);
            plugin.setRateAndBufferSizeDetails (request.sampleRate, request.blockSize);

            plugin.setPlayHead (&playHead);
            {
                // Both flags are set before prepareToPlay, so a prepareToPlay that throws still
                // gets releaseResources and the play head removed by the release in the catch
                // block.
                const std::lock_guard lock (stateMutex);
                playHeadInstalled = true;
                resourcesPrepared = true;
            }

            plugin.prepareToPlay (request.sampleRate, request.blockSize);
            plugin.reset();

            // Taken after prepareToPlay and reset; every rendered block and every next timeline is
            // checked against this layout.
            captureLayout = plugin.getBusesLayout();
            buses = makeCaptureBuses (request);
            silenceStopBuses = checkSilenceStopBuses (request, buses);

            // processBlock uses one buffer for inputs and outputs, so it needs the larger count,
            // e.g. 2 inputs and 6 outputs give 6 channels.
            processChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());

            if (processChannels < 1)
                throw std::runtime_error ("The plug-in exposes no active audio output channels");

            latencySamples = plugin.getLatencySamples();
        }
        catch (...)
        {
            // A failing release is swallowed so that the exception which broke prepare is the one
            // rethrown.
            try
            {
                release();
            }
            catch (...)
            {
            }

            throw;
        }
    }

    std::vector<CapturedBus> PluginCapture::Impl::makeCaptureBuses (const CaptureRequest& forRequest) const
    {
        const auto busCount = plugin.getBusCount (false);
        // With no bus list every flag starts true, so all output buses are captured; std::max
        // keeps a negative count from sizing the vector.
        std::vector<bool> selected (static_cast<std::size_t> (std::max (busCount, 0)), ! forRequest.capturedBuses.has_value());

        if (forRequest.capturedBuses.has_value())
        {
            // A duplicated index only sets the same flag again, and buses come out in bus-index
            // order, not in the order listed.
            for (const auto index : *forRequest.capturedBuses)
            {
                if (index >= busCount)
                    throw busError ("The selected capture output bus is not exposed by the plug-in: " + juce::String (index));

                selected[static_cast<std::size_t> (index)] = true;
            }
        }

        std::vector<CapturedBus> captureBuses;
        std::vector<int> channelCounts;

        for (int index = 0; index < busCount; ++index)
        {
            if (! selected[static_cast<std::size_t> (index)])
                continue;

            const auto* bus = plugin.getBus (false, index);

            if (bus == nullptr)
                throw busError ("Plug-in output bus '" + juce::String (index) + "' is not capturable");

            const auto layout = bus->getCurrentLayout();

            if (layout.isDisabled() || layout.size() < 1)
                throw busError ("Plug-in output bus '" + bus->getName() + "' is not capturable");

            CapturedBus captured;
            captured.busIndex = index;
            captured.busName = bus->getName();
            captured.layout = layout;
            captureBuses.push_back (std::move (captured));
            channelCounts.push_back (layout.size());
        }

        // Not cleared, and mostly memory an earlier result of the series held: the render
        // writes every sample it keeps, silence included, and then cuts the buffer to what
        // it rendered, so nothing of an earlier capture is ever part of this one. A timeline
        // is as long as the longest sound may be, ten seconds a bus for a hi-hat discovery's
        // hits, of which a silence stop keeps a fraction; clearing it all took most of the
        // discovery's time, and so did the first touch of fresh memory in every capture.
        auto buffers = bufferPool->take (channelCounts, forRequest.sampleCount);

        // The pool returns one buffer per entry of channelCounts in the same order, so position
        // pairs each buffer with its bus.
        for (std::size_t position = 0; position < captureBuses.size(); ++position)
            captureBuses[position].audio = std::move (buffers[position]);

        return captureBuses;
    }

    std::vector<std::size_t> PluginCapture::Impl::checkSilenceStopBuses (const CaptureRequest& forRequest,
                                                                         const std::vector<CapturedBus>& captureBuses) const
    {
        std::vector<std::size_t> positions;

        if (! forRequest.silenceStop.has_value())
            return positions;

        // The positions index captureBuses, not bus numbers: with buses 1 and 3 captured, a
        // silence stop on bus 3 yields position 1.
        if (! forRequest.silenceStop->buses.has_value())
        {
            for (std::size_t position = 0; position < captureBuses.size(); ++position)
                positions.push_back (position);

            return positions;
        }

        for (const auto index : *forRequest.silenceStop->buses)
        {
            const auto found = std::find_if (captureBuses.begin(), captureBuses.end(), [index] (const CapturedBus& bus)
                                             { return bus.busIndex == index; });

            if (found == captureBuses.end())
                throw busError ("The selected silence-stop output bus is not exposed by the plug-in: " + juce::String (index));

            positions.push_back (static_cast<std::size_t> (found - captureBuses.begin()));
        }

        return positions;
    }

    //==============================================================================
    bool PluginCapture::Impl::prepareNextTimeline (CaptureRequest next)
    {
        // Only the message thread may swap timelines, as with release().
        requireMessageThread (subject, "next-timeline preparation");
        validateCaptureRequest (next);

        const std::lock_guard lock (stateMutex);

        // A batch continues only from a capture whose process() finished without throwing.
        if (released || processing || ! completedSuccessfully)
            throw std::logic_error ("Cannot prepare another timeline before the previous capture completed successfully");

        if (cancelled)
            throw std::runtime_error (cancelledMessage);

        // False leaves every member untouched and tells the caller this request needs a separately
        // prepared capture.
        if (next.sampleRate != request.sampleRate
            || next.blockSize != request.blockSize
            || next.processingMode != request.processingMode
            || next.transportIsPlaying != request.transportIsPlaying
            || next.playHeadAfterRelease != playHeadAfterRelease)
            return false;

        if (plugin.getBusesLayout() != captureLayout)
            throw std::runtime_error ("The plug-in changed its bus layout between capture items");

        // Both are built before any member is assigned, so a throwing bus selection leaves the
        // previous state intact.
        auto nextBuses = makeCaptureBuses (next);
        auto nextSilenceStopBuses = checkSilenceStopBuses (next, nextBuses);

        request = std::move (next);
        buses = std::move (nextBuses);
        silenceStopBuses = std::move (nextSilenceStopBuses);
        latencySamples = plugin.getLatencySamples();
        // Clearing processed allows exactly one more process() call; renderedPosition is kept, so
        // the play head keeps counting across the batch.
        processed = false;
        completedSuccessfully = false;

        // Neither prepared nor reset again: across a batch the plug-in sees one timeline.
        return true;
    }

    //==============================================================================
    void PluginCapture::Impl::throwIfCancelled() const
    {
        if (cancelled)
            throw std::runtime_error (cancelledMessage);
    }

    CaptureResult PluginCapture::Impl::process()
    {
        {
            const std::lock_guard lock (stateMutex);

            if (released)
                throw std::logic_error ("Cannot process a released plug-in capture");

            if (processed)
                throw std::logic_error ("A prepared plug-in capture can only be processed once");

            // Marked before any work, so a second call fails even when the first one threw.
            processed = true;
            processing = true;
        }

        // Clears processing on every exit, exceptions included, so release() is allowed again
        // afterwards.
        struct ProcessingFlag
        {
            Impl& owner;

            ~ProcessingFlag()
            {
                const std::lock_guard lock (owner.stateMutex);
                owner.processing = false;
            }
        } processingFlag { *this };

        const auto sampleCount = request.sampleCount;
        const auto blockSize = request.blockSize;

        juce::AudioBuffer<float> processBuffer (processChannels, blockSize);
        std::vector<float> peaks (static_cast<std::size_t> (request.silenceStop.has_value() ? blockSize : 0));
        juce::MidiBuffer blockMidi;
        // Reserves the byte size of the whole timeline's events, so adding events per block should
        // not need to grow the buffer.
        blockMidi.ensureSize (static_cast<std::size_t> (request.midiEvents.data.size()));
        const auto start = std::chrono::steady_clock::now();

        std::optional<SilenceStopDetector> silenceStop;

        if (request.silenceStop.has_value())
        {
            // The detector is given the sample just after the last MIDI event, e.g. a last event
            // at 4799 gives 4800; no events give 0.
            const auto lastEventEnd = request.midiEvents.isEmpty() ? std::int64_t { 0 }
                                                                   : std::int64_t { request.midiEvents.getLastEventTime() } + 1;
            silenceStop.emplace (*request.silenceStop, request.sampleRate, sampleCount, lastEventEnd, latencySamples);
        }

        auto nextEvent = request.midiEvents.cbegin();
        const auto lastEvent = request.midiEvents.cend();
        int renderedTotal = 0;

        for (int blockStart = 0; blockStart < sampleCount;)
        {
            throwIfCancelled();

            // With 1000 samples and blocks of 256 this yields 256, 256, 256 and then 232.
            const auto blockLength = std::min (sampleCount - blockStart, blockSize);

            // Only the last block is shorter; its memory stays the same.
            if (blockLength != processBuffer.getNumSamples())
                processBuffer.setSize (processChannels, blockLength, false, false, true);

            processBuffer.clear();

            blockMidi.clear();

            // Takes every event before this block's end and makes its position block-relative; the
            // iterator only moves forward, so each event is sent once.
            for (; nextEvent != lastEvent && (*nextEvent).samplePosition < blockStart + blockLength; ++nextEvent)
            {
                const auto event = *nextEvent;
                blockMidi.addEvent (event.data, event.numBytes, event.samplePosition - blockStart);
            }

            // The play head follows renderedPosition rather than blockStart, so across a batch
            // time keeps advancing from the previous timeline.
            playHead.positionSamples = renderedPosition;

            {
                // The callback lock covers the suspend check, processBlock and the copy, so the
                // layout checks in copyCapturedBlock apply to the block just processed.
                const juce::ScopedLock callbackLock (plugin.getCallbackLock());

                if (plugin.isSuspended())
                    throw std::runtime_error ("The plug-in suspended audio processing during capture");

                plugin.processBlock (processBuffer, blockMidi);
                copyCapturedBlock (processBuffer, blockStart, blockLength);
            }

            renderedPosition += blockLength;
            // A cancel that arrived during processBlock stops the render before the silence
            // analysis.
            throwIfCancelled();

            std::optional<int> stoppedAt;

            if (silenceStop.has_value())
            {
                collectPeaks (peaks.data(), blockStart, blockLength);
                stoppedAt = silenceStop->follow (peaks.data(), blockStart, blockLength);
            }

            // Either the sample where the silence stop ended the capture or the end of this block.
            renderedTotal = stoppedAt.value_or (blockStart + blockLength);

            // In paced mode the render sleeps until the wall clock has reached the audio rendered
            // so far.
            if (request.processingMode == CaptureProcessingMode::pacedRealtime)
                waitForWallClock (start, renderedTotal);

            if (stoppedAt.has_value())
                break;

            blockStart += blockLength;
        }

        // Cuts each buffer to what was rendered, keeping its content, e.g. a stop at 12000 of
        // 480000 samples leaves 12000.
        for (auto& bus : buses)
            bus.audio.setSize (bus.audio.getNumChannels(), renderedTotal, true, false, true);

        CaptureResult result;
        result.sampleRate = request.sampleRate;
        result.sampleCount = renderedTotal;
        result.latencySamples = latencySamples;
        // The buffers move into the result and the member is emptied; a next timeline takes fresh
        // buffers from the shared pool.
        result.buses = std::move (buses);
        result.bufferPool = bufferPool;
        buses.clear();

        // Set only after every step succeeded, which is what prepareNextTimeline requires.
        const std::lock_guard lock (stateMutex);
        completedSuccessfully = true;
        return result;
    }

    void PluginCapture::Impl::copyCapturedBlock (const juce::AudioBuffer<float>& processBuffer, int blockStart, int blockLength)
    {
        const auto busCount = plugin.getBusCount (false);

        // Checked on every block: a bus count or layout that differs from the prepared one would
        // make the channel offsets below point at the wrong channels.
        if (busCount != captureLayout.outputBuses.size())
            throw std::runtime_error ("The plug-in changed its output bus count while rendering");

        for (int index = 0; index < busCount; ++index)
            if (plugin.getChannelLayoutOfBus (false, index) != captureLayout.outputBuses.getReference (index))
                throw std::runtime_error ("The plug-in changed an output bus layout while rendering");

        for (auto& bus : buses)
        {
            int firstChannel = 0;

            // A bus starts after the channels of all lower buses in the prepared layout, e.g.
            // stereo, 5.1, stereo puts bus 2 at channel 8.
            for (int lower = 0; lower < bus.busIndex; ++lower)
                firstChannel += captureLayout.outputBuses.getReference (lower).size();

            // Reads from the start of the process buffer and writes at blockStart in the
            // timeline-long capture buffer.
            for (int channel = 0; channel < bus.audio.getNumChannels(); ++channel)
                bus.audio.copyFrom (channel, blockStart, processBuffer, firstChannel + channel, 0, blockLength);
        }
    }

    void PluginCapture::Impl::collectPeaks (float* peaks, int blockStart, int blockLength) const noexcept
    {
        // One pass over the watched channels of the block just copied (still in cache), then
        // the envelope follower runs over the per-sample peaks.
        std::fill (peaks, peaks + blockLength, 0.0f);

        for (const auto position : silenceStopBuses)
        {
            const auto& audio = buses[position].audio;

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            {
                const auto* samples = audio.getReadPointer (channel, blockStart);

                for (int i = 0; i < blockLength; ++i)
                    peaks[i] = std::max (peaks[i], std::abs (samples[i]));
            }
        }
    }

    void PluginCapture::Impl::waitForWallClock (std::chrono::steady_clock::time_point start, int renderedSamples)
    {
        // The deadline is start plus rendered time, e.g. 24000 samples at 48000 Hz is half a
        // second after start.
        const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (renderedSamples / request.sampleRate));

        std::unique_lock lock (pacingMutex);
        throwIfCancelled();

        for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now())
        {
            // Whole milliseconds, rounded up: cancel() wakes the wait at once, and a missed
            // wake-up costs at most one wait.
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds> (deadline - now);
            pacingWake.wait_for (lock, remaining);
            throwIfCancelled();
        }
    }

    void PluginCapture::Impl::cancel()
    {
        // Takes no lock; the flag is atomic and is read between blocks and inside the pacing wait.
        cancelled = true;
        pacingWake.notify_all();
    }

    //==============================================================================
    void PluginCapture::Impl::release()
    {
        requireMessageThread (subject, "release");

        bool hadResources = false, hadPlayHead = false;

        {
            const std::lock_guard lock (stateMutex);

            // processBlock may still be using the plug-in, so release is refused rather than
            // waited for.
            if (processing)
                throw std::logic_error ("Cannot release a plug-in capture while it is processing");

            // A second release does nothing, so the cleanup in prepare and a later explicit
            // release cannot undo twice.
            if (released)
                return;

            released = true;
            // The exchange ensures releaseResources is attempted at most once.
            hadResources = std::exchange (resourcesPrepared, false);
            hadPlayHead = playHeadInstalled;
        }

        // Every step runs even when an earlier one failed, so the play head and the layout
        // go back whenever possible; the first failure is reported afterwards.
        // The play head and the layout go back whenever possible, whatever failed before.
        ReleaseSteps steps;

        if (hadResources)
            steps.attempt ([this]
                           { plugin.releaseResources(); });

        if (hadPlayHead)
        {
            steps.attempt ([this]
                           {
                         // The request's play head after release, which may be null; the flag
                         // clears only if setPlayHead returned normally.
                         plugin.setPlayHead (playHeadAfterRelease);
                         const std::lock_guard lock (stateMutex);
                         playHeadInstalled = false; });
        }

        steps.attempt ([this]
                       {
                     plugin.setNonRealtime (previousNonRealtime);

                     // The layout is only set when it differs, and a refused restore is reported
                     // as a failure.
                     if (plugin.getBusesLayout() != previousLayout && ! plugin.setBusesLayout (previousLayout))
                         throw std::runtime_error ("Could not restore the plug-in's previous bus layout"); });

        steps.attempt ([this]
                       { plugin.setRateAndBufferSizeDetails (previousSampleRate, previousBlockSize); });

        steps.rethrowFirstFailure();
    }

    bool PluginCapture::Impl::isSafelyReleased() const
    {
        const std::lock_guard lock (stateMutex);
        // A release whose play-head step threw leaves playHeadInstalled set, so this reports
        // false.
        return released && ! processing && ! playHeadInstalled;
    }
} // namespace kalvor::pluginhost
