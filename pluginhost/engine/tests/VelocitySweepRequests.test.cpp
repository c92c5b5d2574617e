/*
 * Tests that buildSweepVelocities and buildVelocitySweepRequests turn AutomaticSamplingSettings
 * and a PluginOutputMapping into one capture request per velocity and pass. The checks cover each
 * request's MIDI timeline, rate, length, silence stop and bus selection, and the exact messages
 * for settings whose timeline cannot be rendered. Event and eventsOf flatten a MidiBuffer into
 * comparable position-and-bytes pairs, and row builds a single mapping row, so each expectation is
 * one whole-vector comparison.
 */
#include "pluginhost/engine/VelocitySweepRequests.h"
#include "testsupport/Exceptions.h"

#include <functional>
#include <gtest/gtest.h>

using namespace kalvor::pluginhost;
using kalvor::testsupport::messageOf;

namespace
{
    // One MIDI event reduced to its sample position and raw bytes; the defaulted equality lets
    // EXPECT_EQ compare whole event lists.
    struct Event
    {
        int position;
        std::vector<std::uint8_t> bytes;

        bool operator== (const Event&) const = default;
    };

    // Lists the buffer's events in iteration order, copying numBytes bytes of each.
    std::vector<Event> eventsOf (const juce::MidiBuffer& buffer)
    {
        std::vector<Event> events;

        for (const auto metadata : buffer)
            events.push_back ({ metadata.samplePosition, { metadata.data, metadata.data + metadata.numBytes } });

        return events;
    }

    // A mapping row with only its bus index and enabled flag set; every other field keeps its
    // default.
    OutputBusMapping row (int busIndex, bool enabled)
    {
        OutputBusMapping output;
        output.busIndex = busIndex;
        output.enabled = enabled;
        return output;
    }
} // namespace

TEST (VelocitySweepRequests, VelocitiesRunDownwardWithPassesTogether)
{
    AutomaticSamplingSettings settings;
    settings.highestVelocity = 3;
    settings.lowestVelocity = 1;
    settings.passes = 2;

    // Velocities descend and each repeats once per pass in adjacent slots, so index / passes picks
    // the velocity step and index % passes picks the pass.
    EXPECT_EQ (buildSweepVelocities (settings), (std::vector<std::int32_t> { 3, 3, 2, 2, 1, 1 }));

    const auto requests = buildVelocitySweepRequests (settings, {});
    ASSERT_EQ (requests.size(), 6u);

    // Capture 3 is the second pass at velocity 2.
    EXPECT_EQ (3 / settings.passes, 1);
    EXPECT_EQ (3 % settings.passes + 1, 2);
    // 0x90 is a note-on on MIDI channel 1, so the third byte is the velocity, 2 for capture 3.
    EXPECT_EQ (eventsOf (requests[3].midiEvents).front().bytes, (std::vector<std::uint8_t> { 0x90, 60, 2 }));

    // With default settings the list runs from 127 to 1, one entry each.
    EXPECT_EQ (buildSweepVelocities (AutomaticSamplingSettings {}).size(), 127u);
}

TEST (VelocitySweepRequests, DefaultRequestsAtCdRate)
{
    const AutomaticSamplingSettings settings;
    const auto requests = buildVelocitySweepRequests (settings, {});
    ASSERT_EQ (requests.size(), 127u);

    for (const auto& request : requests)
        EXPECT_NO_THROW (validateCaptureRequest (request));

    const auto& first = requests.front();
    EXPECT_EQ (first.sampleRate, 44100.0);
    EXPECT_EQ (first.blockSize, 512);
    // Each expected length is one sample past a round figure at 44100: 441001 is ten seconds plus
    // one, and the note-off at 22051 is half a second after the note-on at 1.
    EXPECT_EQ (first.sampleCount, 441001);
    EXPECT_EQ (first.processingMode, CaptureProcessingMode::offline);
    EXPECT_FALSE (first.transportIsPlaying);
    EXPECT_EQ (first.playHeadAfterRelease, nullptr);
    EXPECT_FALSE (first.capturedBuses.has_value());

    EXPECT_EQ (eventsOf (first.midiEvents), (std::vector<Event> { { 1, { 0x90, 60, 127 } }, { 22051, { 0x80, 60, 0 } } }));

    ASSERT_TRUE (first.silenceStop.has_value());
    // 44101 is one second plus the one-sample offset of the note-on.
    EXPECT_EQ (first.silenceStop->minimumSamples, 44101);
    EXPECT_EQ (first.silenceStop->thresholdDb, -90.0f);
    EXPECT_EQ (first.silenceStop->releaseSeconds, 0.015);
    EXPECT_EQ (first.silenceStop->holdSeconds, 0.1);
    EXPECT_FALSE (first.silenceStop->buses.has_value());

    // The last request plays velocity 1, the bottom of the descending sweep.
    EXPECT_EQ (eventsOf (requests.back().midiEvents).front().bytes, (std::vector<std::uint8_t> { 0x90, 60, 1 }));
}

TEST (VelocitySweepRequests, ControllerChannelBusesAndSilenceStopFollowTheSettings)
{
    AutomaticSamplingSettings settings;
    // A single velocity with the default passes gives exactly one request.
    settings.highestVelocity = settings.lowestVelocity = 100;
    settings.midiChannel = 10;
    settings.noteNumber = 42;
    settings.controllerNumber = 4;
    settings.controllerValue = 90;
    settings.activityThresholdDb = -60.0f;
    settings.tailSilenceThresholdDb = -70.0f;
    settings.minimumTailCaptureSeconds = 20.0; // asks for more than the capture holds
    settings.processingMode = CaptureProcessingMode::pacedRealtime;
    settings.transportIsPlaying = true;

    PluginOutputMapping mapping;
    mapping.outputs = { row (2, true), row (0, false), row (1, true) };

    const auto requests = buildVelocitySweepRequests (settings, mapping);
    ASSERT_EQ (requests.size(), 1u);
    const auto& request = requests.front();

    // The status byte's low nibble is the channel minus one, so 0xb9, 0x99 and 0x89 are control
    // change, note-on and note-off on channel 10. The controller goes out at sample 0, one sample
    // ahead of the note.
    EXPECT_EQ (eventsOf (request.midiEvents),
               (std::vector<Event> { { 0, { 0xb9, 4, 90 } }, { 1, { 0x99, 42, 100 } }, { 22051, { 0x89, 42, 0 } } }));
    // Enabled rows keep the mapping's order (2 before 1) rather than sorted order, and the
    // disabled bus 0 is dropped.
    EXPECT_EQ (request.capturedBuses, (std::vector<int> { 2, 1 }));
    EXPECT_EQ (request.silenceStop->buses, (std::vector<int> { 2, 1 }));
    // The 20-second minimum tail is cut to the capture's own length.
    EXPECT_EQ (request.silenceStop->minimumSamples, request.sampleCount);
    EXPECT_EQ (request.silenceStop->thresholdDb, -70.0f);
    EXPECT_EQ (request.processingMode, CaptureProcessingMode::pacedRealtime);
    EXPECT_TRUE (request.transportIsPlaying);

    // Rows but none enabled: an empty selection, for the session to refuse.
    mapping.outputs = { row (0, false) };
    EXPECT_EQ (buildVelocitySweepRequests (settings, mapping).front().capturedBuses, std::vector<int> {});
}

TEST (VelocitySweepRequests, RefusesTimelinesThatCannotBeRendered)
{
    struct Case
    {
        const char* what;
        std::function<void (AutomaticSamplingSettings&)> change;
        std::string expected;
    };

    const std::string prefix = "Invalid automatic sampling settings: ";

    // At 44100 Hz, 48695 seconds is 2,147,449,500 samples, under the 32-bit limit of
    // 2,147,483,647, and 48696 seconds is 2,147,493,600, over it. A note length of 1.0e-6 seconds
    // is under a tenth of a sample, so its note-off lands on the note-on.
    const Case cases[] = {
        { "a capture longer than a 32-bit sample count", [] (auto& s)
          { s.maximumCaptureSeconds = 1.0e6; },
          prefix + "maximum capture length exceeds the supported sample count" },
        { "a long capture that still fits", [] (auto& s)
          { s.maximumCaptureSeconds = 48695.0; },
          kalvor::testsupport::noException },
        { "a second more", [] (auto& s)
          { s.maximumCaptureSeconds = 48696.0; },
          prefix + "maximum capture length exceeds the supported sample count" },
        { "a note-off on the note-on", [] (auto& s)
          { s.noteLengthSeconds = 1.0e-6; },
          prefix + "note-off must fall inside the capture" },
        { "a note-off on the last sample", [] (auto& s)
          { s.noteLengthSeconds = 0.5; s.maximumCaptureSeconds = 0.500001; },
          prefix + "note-off must fall inside the capture" },
        { "settings that fail their own checks", [] (auto& s)
          { s.passes = 0; },
          prefix + "passes must be between 1 and 32" },
    };

    for (const auto& c : cases)
    {
        AutomaticSamplingSettings settings;
        // Equal lowest and highest velocities keep each case to one request.
        settings.lowestVelocity = settings.highestVelocity;
        c.change (settings);
        // Compares the message of whatever the build throws; noException is the expected value
        // when nothing is thrown.
        EXPECT_EQ (messageOf ([&]
                              { buildVelocitySweepRequests (settings, {}); }),
                   c.expected)
            << c.what;
    }
}
