/*
 * Builds CaptureDriver calls that forward to one HostedPluginSession held by reference, so the
 * session must outlive every copy of the driver. noteOffMessage also serves sendNoteOff, building
 * the three-byte note-off it sends live.
 */
#include "pluginhost/engine/CaptureDriver.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    CaptureDriver CaptureDriver::forSession (HostedPluginSession& session)
    {
        CaptureDriver driver;
        driver.beginBatch = [&session] (std::vector<CaptureRequest> requests, HostedPluginSession::CaptureBatchCallbacks callbacks)
        { return session.captureBatch (std::move (requests), std::move (callbacks)); };
        driver.cancel = [&session]
        { session.cancelCapture(); };
        driver.sendNoteOff = [&session] (int channel, int note)
        { session.sendLiveMidiMessage (noteOffMessage (channel, note)); };
        return driver;
    }

    juce::MidiMessage CaptureDriver::noteOffMessage (int channel, int note)
    {
        // Channel 1 gives status 0x80 and channel 16 gives 0x8F; channel 0 clamps to 0x80, and 17
        // or more clamps to 0x8F.
        const auto status = 0x80 | std::clamp (channel - 1, 0, 15);
        return juce::MidiMessage (status, note & 0x7f, 0, 0.0);
    }
} // namespace kalvor::pluginhost
