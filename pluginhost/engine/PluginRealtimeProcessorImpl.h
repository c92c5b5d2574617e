/*
 * Declares the private state behind PluginRealtimeProcessor: the play head it installs in the
 * plug-in, and the buffers and MIDI collector that every block reuses. It also holds the atomic
 * meters and note word shared between the audio thread and the take functions, and the saved
 * settings with the flags that tell release which preparation steps to undo.
 */
#pragma once

// The implementation of PluginRealtimeProcessor; only its own sources include this.

#include "pluginhost/engine/PluginRealtimeProcessor.h"
#include "pluginhost/engine/StereoDetection.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kalvor::pluginhost
{
    class PluginRealtimeProcessor::Impl
    {
    public:
        /** The play head of live play: the position in samples and seconds and, when the
            device gives one, the host time. The transport never plays. */
        class LivePlayHead final : public juce::AudioPlayHead
        {
        public:
            juce::Optional<PositionInfo> getPosition() const override;

            std::int64_t positionSamples = 0;
            // Starts at 1.0 so that seconds can be computed before any preparation.
            double sampleRate = 1.0;
            std::uint64_t hostTimeNs = 0;
            bool hostTimeValid = false;
        };

        explicit Impl (juce::AudioPluginInstance& pluginToPlay);

        void prepare (double sampleRate, int blockSize);
        void release();
        int process (float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext& context);
        bool isPrepared() const noexcept { return prepared.load(); }
        std::vector<LiveBusActivity> takeBusActivity();
        std::optional<LiveNoteEvent> takeLastNote();
        void addMidiMessage (const juce::MidiMessage& message);

    private:
        // A sounding note-on sent to the plug-in in the current block. matched marks one already
        // paired with a returned note-on, so it pairs only once.
        struct PendingNoteOn
        {
            int position = 0;
            int note = 0;
            int velocity = 0;
            int channel = 0;
            bool matched = false;
        };

        // At most this many incoming note-ons are tracked per block; any more sets
        // pendingOverflow.
        static constexpr std::size_t pendingCapacity = 256;
        // Reserved at preparation for both the collector and the block buffer, so typical blocks
        // do not allocate.
        static constexpr std::size_t reservedMidiBytes = 2048;

        void resetMeters() noexcept;
        void recordIncomingNoteOns() noexcept;
        void detectEmittedNote() noexcept;
        void meterAndMixBuses (float* const* outputs, int numOutputs, int numSamples) noexcept;
        void noteStereoDifference (int bus, const StereoDifference& difference) noexcept;

        juce::AudioPluginInstance& plugin;
        juce::AudioBuffer<float> processBuffer;
        juce::MidiMessageCollector midiCollector;
        juce::MidiBuffer blockMidi;
        LivePlayHead playHead;
        std::int64_t processedSamples = 0;
        double preparedSampleRate = 0.0;
        int preparedBlockSize = 0;
        int preparedChannels = 0;
        // The output bus count at construction, which sizes both meter arrays.
        int busCount = 0;
        // Each bus's peak since the last take; 0 means none.
        std::unique_ptr<std::atomic<float>[]> busPeaks;
        // Each bus's largest stereo difference since the last take; -1 means no measurement.
        std::unique_ptr<std::atomic<float>[]> busStereoDifferences;
        float signalFloor = 0.0f;
        std::array<PendingNoteOn, pendingCapacity> pendingNoteOns {};
        std::size_t pendingNoteCount = 0;
        bool pendingOverflow = false;
        // 0 means no unread note; any other value is a note packed by packNote.
        std::atomic<std::uint32_t> lastNoteWord { 0 };
        bool savedNonRealtime = false;
        double savedSampleRate = 0.0;
        int savedBlockSize = 0;
        juce::AudioProcessor::ProcessingPrecision savedPrecision = juce::AudioProcessor::singlePrecision;
        // These three flags record which preparation steps took effect, so release undoes just
        // those.
        bool stateSaved = false;
        bool resourcesPrepared = false;
        bool playHeadInstalled = false;
        // Atomic because isPrepared may read it from any thread.
        std::atomic<bool> prepared { false };
    };
} // namespace kalvor::pluginhost
