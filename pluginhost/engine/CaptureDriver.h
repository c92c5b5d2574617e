#pragma once

#include "pluginhost/engine/HostedPluginSession.h"

#include <functional>
#include <vector>

namespace kalvor::pluginhost
{
    /** The calls through which a runner drives a session it does not know. */
    struct CaptureDriver
    {
        /** Starts a batch; the session's captureBatch answer. */
        std::function<bool (std::vector<CaptureRequest>, HostedPluginSession::CaptureBatchCallbacks)> beginBatch;

        /** Cancels the running batch. */
        std::function<void()> cancel;

        /** Sends a live note-off (channel 1..16, out-of-range channels clamped). May be empty. */
        std::function<void (int channel, int note)> sendNoteOff;

        /** A driver over the session, which must outlive every call of it. */
        static CaptureDriver forSession (HostedPluginSession& session);

        /** What sendNoteOff sends: status 0x80 with channel - 1 clamped to 0..15, the note's low
            seven bits, velocity 0, time stamp 0 (the session stamps it with the time it is sent). */
        static juce::MidiMessage noteOffMessage (int channel, int note);
    };
} // namespace kalvor::pluginhost
