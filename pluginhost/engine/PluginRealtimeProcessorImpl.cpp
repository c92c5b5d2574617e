/*
 * Carries out the live processor's work. prepare saves the plug-in's realtime flag, precision,
 * rate and block size, installs a play head and calls prepareToPlay, raising a flag for each step
 * so that release undoes only the steps that took effect. Each process call drains the MIDI
 * collector into blockMidi and records the incoming note-ons. It then runs the plug-in under its
 * callback lock, compares the MIDI it hands back against those note-ons to find one it made
 * itself, and meters and mixes every bus into the device outputs. The audio thread only raises the
 * atomic peaks, stereo differences and note word, and the take functions swap them back to their
 * empty values, so each reading covers the time since the previous take.
 */
#include "pluginhost/engine/PluginRealtimeProcessorImpl.h"

#include "pluginhost/engine/DeviceOutputs.h"
#include "pluginhost/engine/LiveBusMix.h"
#include "pluginhost/engine/ReleaseSteps.h"
#include "pluginhost/engine/StereoDetection.h"

#include <cmath>
#include <exception>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        // In MIDI a note-on with velocity zero counts as a note-off, so it is excluded. The status
        // high nibble 0x9 matches a note-on on any channel, and a message shorter than three bytes
        // is never taken as one.
        bool isSoundingNoteOn (const juce::MidiMessageMetadata& event) noexcept
        {
            return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && (event.data[2] & 0x7f) != 0;
        }

        // Puts channel in bits 16 and up, note in bits 8-15 and velocity in bits 0-7. For example,
        // channel 1, note 60, velocity 100 gives 65536 + 15360 + 100 = 80996. Channel is 1 to 16,
        // so a packed note is never 0, which leaves 0 free to mean no note.
        std::uint32_t packNote (int channel, int note, int velocity) noexcept
        {
            return ((static_cast<std::uint32_t> (channel) << 8 | static_cast<std::uint32_t> (note)) << 8)
                   | static_cast<std::uint32_t> (velocity);
        }

        /** Raises an atomic to a value unless it already holds more. */
        void raiseTo (std::atomic<float>& target, float value) noexcept
        {
            auto current = target.load();

            // On failure compare_exchange_weak reloads current, so the loop ends once the stored
            // value is at least value or the exchange succeeds; a spurious failure just retries.
            while (current < value && ! target.compare_exchange_weak (current, value))
            {
            }
        }

        juce::MidiMessage stampedNow (const juce::MidiMessage& message)
        {
            auto copy = message;

            // The collector places queued messages into the next block by these stamps, counted in
            // seconds on the high-resolution millisecond counter; a message without one is stamped
            // with the moment it is queued.
            if (copy.getTimeStamp() <= 0.0)
                copy.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);

            return copy;
        }
    } // namespace

    juce::Optional<juce::AudioPlayHead::PositionInfo> PluginRealtimeProcessor::Impl::LivePlayHead::getPosition() const
    {
        PositionInfo position;
        position.setTimeInSamples (positionSamples);
        // Seconds are derived from the sample count: 96000 samples at 48000 Hz give 2.0 s.
        // sampleRate starts at 1.0, so a read before preparation never divides by zero.
        position.setTimeInSeconds (static_cast<double> (positionSamples) / sampleRate);

        // The host time is offered only when the device callback supplied one; otherwise the
        // position leaves it unset.
        if (hostTimeValid)
            position.setHostTimeNs (hostTimeNs);

        return position;
    }

    //==============================================================================
    PluginRealtimeProcessor::Impl::Impl (juce::AudioPluginInstance& pluginToPlay)
        : plugin (pluginToPlay),
          busCount (std::max (0, pluginToPlay.getBusCount (false))),
          busPeaks (std::make_unique<std::atomic<float>[]> (static_cast<std::size_t> (busCount))),
          busStereoDifferences (std::make_unique<std::atomic<float>[]> (static_cast<std::size_t> (busCount))),
          signalFloor (static_cast<float> (std::pow (10.0, -4.5)))
    {
        // busCount is fixed from the output buses present at construction. The meter arrays are
        // sized once and never grow, so meterAndMixBuses clips later bus counts to it.
        resetMeters();

        // Messages sent before the first preparation are queued at a nominal rate; the
        // preparation clears them.
        midiCollector.reset (44100.0);
    }

    // A peak of 0 and a stereo difference of -1 are the empty readings, and takeBusActivity swaps
    // in the same values.
    void PluginRealtimeProcessor::Impl::resetMeters() noexcept
    {
        for (int bus = 0; bus < busCount; ++bus)
        {
            busPeaks[static_cast<std::size_t> (bus)] = 0.0f;
            busStereoDifferences[static_cast<std::size_t> (bus)] = -1.0f;
        }
    }

    void PluginRealtimeProcessor::Impl::prepare (double sampleRate, int blockSize)
    {
        // NaN fails isfinite, so this check rejects it as well as zero, negative and infinite
        // rates.
        if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
            throw std::invalid_argument ("Live plug-in sample rate must be finite and positive");

        if (blockSize <= 0)
            throw std::invalid_argument ("Live plug-in block size must be positive");

        // Any leftover flag means an earlier preparation, complete or partial, so it is undone
        // first. A failure of that release propagates before anything new is changed.
        if (prepared || stateSaved || resourcesPrepared || playHeadInstalled)
            release();

        // Checks up to the larger of the construction-time and current bus counts. A bus that is
        // gone (null), disabled or without channels stops preparation before any setting is
        // touched.
        for (int index = 0; index < std::max (busCount, plugin.getBusCount (false)); ++index)
        {
            const auto* bus = plugin.getBus (false, index);

            if (bus == nullptr || ! bus->isEnabled() || bus->getNumberOfChannels() < 1)
                throw std::logic_error ("Every plug-in output bus must be enabled before live processing");
        }

        // The plug-in's own settings are saved before any are changed. stateSaved is set before
        // the try, so even a failing first setter gets them restored by release.
        savedNonRealtime = plugin.isNonRealtime();
        savedSampleRate = plugin.getSampleRate();
        savedBlockSize = plugin.getBlockSize();
        savedPrecision = plugin.getProcessingPrecision();
        stateSaved = true;

        preparedSampleRate = sampleRate;
        preparedBlockSize = blockSize;
        // processBlock uses one buffer for inputs and outputs, so it must hold the larger of the
        // two channel totals, and at least one channel.
        preparedChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        processBuffer.setSize (std::max (1, preparedChannels), blockSize);
        processBuffer.clear();
        // Resetting the collector drops messages queued before this preparation. MIDI storage is
        // reserved here so that process need not allocate in the steady state.
        midiCollector.reset (sampleRate);
        midiCollector.ensureStorageAllocated (reservedMidiBytes);
        blockMidi.ensureSize (reservedMidiBytes);

        processedSamples = 0;
        resetMeters();
        lastNoteWord = 0;

        try
        {
            plugin.setNonRealtime (false);
            plugin.setProcessingPrecision (juce::AudioProcessor::singlePrecision);
            plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
            playHead.sampleRate = sampleRate;
            plugin.setPlayHead (&playHead);
            // Each flag is raised before the next call that may fail, so if prepareToPlay throws,
            // release still calls releaseResources and removes the play head.
            resourcesPrepared = true;
            playHeadInstalled = true;
            plugin.prepareToPlay (sampleRate, blockSize);
            prepared = true;
        }
        catch (...)
        {
            // Cleanup errors are dropped so that the exception rethrown is the one from
            // preparation.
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

    void PluginRealtimeProcessor::Impl::release()
    {
        // Cleared first, so from here on isPrepared reports false and process throws.
        prepared = false;

        ReleaseSteps steps;

        // std::exchange clears each flag as it reads it, so a second release skips steps already
        // undone. ReleaseSteps keeps one failing step from stopping the rest.
        if (std::exchange (resourcesPrepared, false))
            steps.attempt ([this]
                           { plugin.releaseResources(); });

        if (std::exchange (playHeadInstalled, false))
            steps.attempt ([this]
                           { plugin.setPlayHead (nullptr); });

        if (std::exchange (stateSaved, false))
        {
            steps.attempt ([this]
                           {
                         plugin.setNonRealtime (savedNonRealtime);
                         plugin.setProcessingPrecision (savedPrecision);
                         plugin.setRateAndBufferSizeDetails (savedSampleRate, savedBlockSize); });
        }

        // Shrinking the buffer frees the prepared-size memory. It runs as its own step because
        // setSize may allocate and throw.
        steps.attempt ([this]
                       { processBuffer.setSize (1, 1); });

        // These resets cannot fail, so they always run before the first recorded failure is
        // rethrown.
        blockMidi.clear();
        preparedSampleRate = 0.0;
        preparedBlockSize = 0;
        preparedChannels = 0;
        processedSamples = 0;
        resetMeters();
        lastNoteWord = 0;

        steps.rethrowFirstFailure();
    }

    //==============================================================================
    int PluginRealtimeProcessor::Impl::process (float* const* outputs,
                                                int numOutputs,
                                                int numSamples,
                                                const juce::AudioIODeviceCallbackContext& context)
    {
        // Outputs are cleared before the checks, so the device plays silence even when a call
        // throws or the plug-in is suspended.
        clearDeviceOutputs (outputs, numOutputs, numSamples);

        if (! prepared)
            throw std::logic_error ("The live plug-in processor is not prepared");

        // For example, with 512 prepared, a 1024-sample callback throws, while a 256-sample one
        // reuses the same memory.
        if (numSamples < 1 || numSamples > preparedBlockSize)
            throw std::runtime_error ("The audio device exceeded the prepared plug-in block size");

        // Within the prepared size this reuses the buffer's memory.
        processBuffer.setSize (std::max (1, preparedChannels), numSamples, false, false, true);
        processBuffer.clear();

        blockMidi.clear();
        // blockMidi receives the messages due in this block. The same buffer is passed to the
        // plug-in, so after processBlock it holds the plug-in's output MIDI instead.
        midiCollector.removeNextBlockOfMessages (blockMidi, numSamples);
        // Must run before processBlock, while blockMidi still holds only the incoming messages.
        recordIncomingNoteOns();

        // The play head shows the position at the start of this block, counted from preparation.
        playHead.positionSamples = processedSamples;
        playHead.sampleRate = preparedSampleRate;
        playHead.hostTimeValid = context.hostTimeNs != nullptr;
        playHead.hostTimeNs = context.hostTimeNs != nullptr ? *context.hostTimeNs : 0;

        {
            // The plug-in's callback lock is held while it processes and while its buses are read
            // for metering.
            const juce::ScopedLock callbackLock (plugin.getCallbackLock());

            if (! plugin.isSuspended())
            {
                plugin.processBlock (processBuffer, blockMidi);

                // If the block held more note-ons than pendingCapacity, the list of sent notes is
                // incomplete and an echo could look self-made, so detection is skipped for that
                // block.
                if (! pendingOverflow)
                    detectEmittedNote();

                meterAndMixBuses (outputs, numOutputs, numSamples);
            }
        }

        // Counted whether or not the plug-in ran, so the position keeps advancing while it is
        // suspended.
        processedSamples += numSamples;
        return numSamples;
    }

    void PluginRealtimeProcessor::Impl::recordIncomingNoteOns() noexcept
    {
        // Reset every block, so the list describes only the block being processed.
        pendingNoteCount = 0;
        pendingOverflow = false;

        for (const auto event : blockMidi)
        {
            if (! isSoundingNoteOn (event))
                continue;

            if (pendingNoteCount == pendingCapacity)
            {
                pendingOverflow = true;
                return;
            }

            // The channel is stored 1-based (status low nibble + 1), the same way
            // detectEmittedNote computes it, so the fields can be compared directly.
            pendingNoteOns[pendingNoteCount++] = { event.samplePosition,
                                                   event.data[1] & 0x7f,
                                                   event.data[2] & 0x7f,
                                                   (event.data[0] & 0x0f) + 1,
                                                   false };
        }
    }

    void PluginRealtimeProcessor::Impl::detectEmittedNote() noexcept
    {
        // A plug-in that echoes its input hands back every note-on it was sent; only one it
        // made itself has no unmatched twin among them.
        for (const auto event : blockMidi)
        {
            if (! isSoundingNoteOn (event))
                continue;

            const auto note = event.data[1] & 0x7f;
            const auto velocity = event.data[2] & 0x7f;
            const auto channel = (event.data[0] & 0x0f) + 1;
            const auto first = pendingNoteOns.begin();
            const auto last = first + static_cast<std::ptrdiff_t> (pendingNoteCount);
            const auto twin = std::find_if (first, last, [&] (const PendingNoteOn& sent)
                                            { return ! sent.matched && sent.position == event.samplePosition && sent.note == note
                                                     && sent.velocity == velocity && sent.channel == channel; });

            // Each sent note-on pairs with at most one returned note-on. If one sent note comes
            // back twice, the second copy stays unmatched and is reported.
            if (twin != last)
            {
                twin->matched = true;
                continue;
            }

            // An unread note is never overwritten.
            auto expected = std::uint32_t { 0 };
            lastNoteWord.compare_exchange_strong (expected, packNote (channel, note, velocity));
            // Only the first unmatched note-on of the block is considered, whether or not it was
            // stored.
            return;
        }
    }

    void PluginRealtimeProcessor::Impl::meterAndMixBuses (float* const* outputs, int numOutputs, int numSamples) noexcept
    {
        // Buses beyond busCount have no meter slot, so they are neither metered nor mixed. A bus
        // the plug-in no longer has is skipped.
        const auto buses = std::min (plugin.getBusCount (false), busCount);

        // Stereo differences are measured two buses at a time: a two-channel bus waits here
        // for the next one.
        int waitingBus = -1;
        const float* const* waitingAudio = nullptr;

        for (int index = 0; index < buses; ++index)
        {
            const auto* bus = plugin.getBus (false, index);

            if (bus == nullptr || ! bus->isEnabled())
                continue;

            const auto firstChannel = plugin.getChannelIndexInProcessBlockBuffer (false, index, 0);
            // The channel count is clipped to what the process buffer holds from the bus's first
            // channel. A negative first index, or no channels left, skips the bus.
            const auto channels = std::min (bus->getNumberOfChannels(), processBuffer.getNumChannels() - firstChannel);

            if (channels < 1 || firstChannel < 0)
                continue;

            const auto* const* busAudio = processBuffer.getArrayOfReadPointers() + firstChannel;
            // The returned value is taken as the bus's peak for this block. A non-finite or zero
            // result leaves the meter untouched.
            const auto peak = livebusmix::meterAndMix (busAudio, channels, outputs, numOutputs, numSamples);

            if (std::isfinite (peak) && peak > 0.0f)
                raiseTo (busPeaks[static_cast<std::size_t> (index)], peak);

            // Only two-channel buses get a stereo difference. Buses of any other width neither
            // wait nor break up a pending pair.
            if (channels != 2)
                continue;

            if (waitingBus < 0)
            {
                waitingBus = index;
                waitingAudio = busAudio;
                continue;
            }

            // For example, buses with 2, 1, 2 and 2 channels pair bus 0 with bus 2 in one joint
            // measurement, and bus 3 is left waiting.
            const auto differences = measureStereoDifferences (waitingAudio[0], waitingAudio[1], busAudio[0], busAudio[1], numSamples, signalFloor);
            noteStereoDifference (waitingBus, differences[0]);
            noteStereoDifference (index, differences[1]);
            waitingBus = -1;
        }

        // A two-channel bus left without a partner is measured on its own.
        if (waitingBus >= 0)
            noteStereoDifference (waitingBus, measureStereoDifference (waitingAudio[0], waitingAudio[1], numSamples, signalFloor));
    }

    // Raises the bus's stored difference only for a measurement with at least one sample and a
    // finite, non-negative value. Otherwise the bus keeps -1, and takeBusActivity reports no
    // difference.
    void PluginRealtimeProcessor::Impl::noteStereoDifference (int bus, const StereoDifference& difference) noexcept
    {
        // Any measurement replaces the -1 that stands for none.
        if (difference.sampleCount > 0 && std::isfinite (difference.value) && difference.value >= 0.0)
            raiseTo (busStereoDifferences[static_cast<std::size_t> (bus)], static_cast<float> (difference.value));
    }

    //==============================================================================
    std::vector<LiveBusActivity> PluginRealtimeProcessor::Impl::takeBusActivity()
    {
        std::vector<LiveBusActivity> activity;
        activity.reserve (static_cast<std::size_t> (busCount));

        for (int index = 0; index < busCount; ++index)
        {
            LiveBusActivity reading;
            reading.busIndex = index;
            // exchange reads and resets in one step, so a peak the audio thread raises between the
            // read and the reset cannot be lost.
            reading.peak = busPeaks[static_cast<std::size_t> (index)].exchange (0.0f);

            // A negative stored value, such as the -1 of no measurement, leaves stereoDifference
            // empty.
            if (const auto difference = busStereoDifferences[static_cast<std::size_t> (index)].exchange (-1.0f); difference >= 0.0f)
                reading.stereoDifference = static_cast<double> (difference);

            activity.push_back (reading);
        }

        return activity;
    }

    std::optional<LiveNoteEvent> PluginRealtimeProcessor::Impl::takeLastNote()
    {
        // Swapping in 0 both reads the note and frees the slot for the next self-made note-on.
        const auto word = lastNoteWord.exchange (0);

        if (word == 0)
            return std::nullopt;

        // Unpacks what packNote stored and passes note, velocity and channel in that order. The
        // note is bits 8-14, the velocity bits 0-6 and the channel bits 16-20; for example, 80996
        // gives note 60, velocity 100, channel 1.
        return LiveNoteEvent { static_cast<int> ((word >> 8) & 0x7f),
                               static_cast<int> (word & 0x7f),
                               static_cast<int> ((word >> 16) & 0x1f) };
    }

    void PluginRealtimeProcessor::Impl::addMidiMessage (const juce::MidiMessage& message)
    {
        // May be called from any thread, since the collector's queue takes its own lock.
        midiCollector.addMessageToQueue (stampedNow (message));
    }
} // namespace kalvor::pluginhost
