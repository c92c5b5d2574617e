#pragma once

#include "pluginhost/engine/LiveActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace kalvor::pluginhost
{
    /** Plays a hosted plug-in on the audio device.

        Prepared at the device's rate and buffer size, it runs the plug-in once per device
        callback with the MIDI queued since the last one, sums every enabled output bus into
        the device's outputs and keeps, lock-free, what the screens poll: each bus's peak and
        left/right difference since the last poll, and the last note-on the plug-in emitted by
        itself (one it was not sent, such as a click in its editor).

        prepare and release run on the thread that starts and stops the device, process on
        the audio thread, addMidiMessage on any thread, the take functions on the message
        thread. In the steady state process allocates nothing and takes no lock but the
        plug-in's callback lock and the MIDI queue's.
    */
    class PluginRealtimeProcessor
    {
    public:
        class Impl;

        /** Does not prepare anything; the plug-in must outlive the processor. */
        explicit PluginRealtimeProcessor (juce::AudioPluginInstance& plugin);

        /** Releases (ignoring errors) before freeing. */
        ~PluginRealtimeProcessor();

        PluginRealtimeProcessor (const PluginRealtimeProcessor&) = delete;
        PluginRealtimeProcessor& operator= (const PluginRealtimeProcessor&) = delete;

        /** Prepares the plug-in for real-time processing at this rate and largest block,
            releasing an earlier preparation first. Throws std::invalid_argument for a bad rate
            or block size and std::logic_error when an output bus is disabled; a failure leaves
            everything released. */
        void prepare (double sampleRate, int blockSize);

        /** Undoes the preparation and puts the plug-in's settings back. Every step runs; the
            first failure is thrown afterwards. */
        void release();

        /** Renders one device block into the outputs (cleared first) and returns the sample
            count. Throws when not prepared or when the block is larger than prepared. */
        int process (float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext& context);

        bool isPrepared() const noexcept;

        /** Every bus's peak and stereo difference since the last call, in bus order; resets them. */
        std::vector<LiveBusActivity> takeBusActivity();

        /** The last note-on the plug-in emitted by itself since the last call, if any. */
        std::optional<LiveNoteEvent> takeLastNote();

        /** Queues a message for the next block. A time stamp of 0 or below means now
            (seconds on the high-resolution millisecond counter). */
        void addMidiMessage (const juce::MidiMessage& message);

    private:
        std::unique_ptr<Impl> impl;
    };
} // namespace kalvor::pluginhost
