// The controller set-up render ahead of a sweep and the check that the plug-in fell silent
// after it: requests from settings, the test instrument's click and drone, built captures.

#include "pluginhost/engine/ControllerSetupCapture.h"
#include "pluginhost/engine/tests/CaptureTestHelpers.h"

#include "testsupport/Exceptions.h"
#include "testsupport/TestInstrument.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::pluginhost::tests;
    using kalvor::testsupport::messageOf;
    using kalvor::testsupport::noException;

    // Every refusal from the controller set-up code shares this prefix, so the cases below compare
    // whole messages.
    const std::string prefix = "Invalid plug-in controller setup: ";

    // The whole message validateControllerCapture gives when a capture still holds sound at its
    // end; the groove cases in two tests expect exactly this text.
    const std::string grooveSentence = "The plug-in produced audio while setting the controller and did not return to silence "
                                       "before the first sampled note. Stop grooves or sustained audio, or increase the maximum "
                                       "capture time.";

    // Builds settings that pass every check, so a test can change a single field and see that
    // field's refusal; the rate comes from the shared capture helpers.
    AutomaticSamplingSettings controllerSettings (int controller, int value)
    {
        AutomaticSamplingSettings settings;
        settings.sampleRate = rate;
        settings.maximumCaptureSeconds = 2.0;
        settings.controllerNumber = controller;
        settings.controllerValue = value;
        return settings;
    }

    /** A one-bus, one-channel capture of `samples`, as long as the request's timeline. */
    CaptureResult builtCapture (const CaptureRequest& request, const std::vector<float>& samples)
    {
        // The sample count comes from the vector's length and not from the request, so a vector
        // shorter than the request looks like a render that the silence stop cut short.
        CaptureResult result;
        result.sampleRate = request.sampleRate;
        result.sampleCount = static_cast<int> (samples.size());

        CapturedBus bus;
        bus.layout = juce::AudioChannelSet::mono();
        bus.audio.setSize (1, result.sampleCount);
        std::copy (samples.begin(), samples.end(), bus.audio.getWritePointer (0));
        result.buses.push_back (std::move (bus));
        return result;
    }
} // namespace

TEST (ControllerSetupCapture, RequestMovesTheControllerAloneAndStopsOnSilence)
{
    AutomaticSamplingSettings settings;
    // Default settings carry no controller value, so there is nothing to send and no request is
    // made.
    EXPECT_FALSE (makeControllerSetupRequest (settings, {}).has_value());

    // Without a value nothing else is looked at.
    settings.sampleRate = -1.0;
    EXPECT_FALSE (makeControllerSetupRequest (settings, {}).has_value());

    // Starts again from defaults so the invalid rate above cannot leak into the full request.
    settings = {};
    settings.sampleRate = 48000.0;
    settings.maximumCaptureSeconds = 10.0;
    settings.midiChannel = 3;
    settings.controllerNumber = 21;
    settings.controllerValue = 100;
    settings.activityThresholdDb = -70.0f;
    settings.tailSilenceThresholdDb = -80.0f;
    settings.processingMode = CaptureProcessingMode::pacedRealtime;
    settings.transportIsPlaying = true;

    // Rows 0 and 2 are enabled and point at buses 2 and 1, so the selection below keeps row order,
    // { 2, 1 }, rather than sorting by bus index.
    PluginOutputMapping mapping;
    mapping.outputs.resize (3);
    mapping.outputs[0].busIndex = 2;
    mapping.outputs[0].enabled = true;
    mapping.outputs[1].busIndex = 0;
    mapping.outputs[2].busIndex = 1;
    mapping.outputs[2].enabled = true;

    const auto request = makeControllerSetupRequest (settings, mapping);
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->sampleRate, 48000.0);
    // 10 seconds at 48000 Hz gives 480000 samples, the most the render may take.
    EXPECT_EQ (request->sampleCount, 480000);
    EXPECT_EQ (request->blockSize, settings.blockSize);
    EXPECT_EQ (request->processingMode, CaptureProcessingMode::pacedRealtime);
    EXPECT_TRUE (request->transportIsPlaying);
    EXPECT_EQ (request->capturedBuses, (std::vector<int> { 2, 1 }));
    EXPECT_EQ (request->playHeadAfterRelease, nullptr);

    ASSERT_TRUE (request->silenceStop.has_value());
    // The settling minimum is 0.1 second: 48000 × 0.1 = 4800 samples before the silence stop may
    // end the render.
    EXPECT_EQ (request->silenceStop->minimumSamples, 4800);
    // The stop uses the tail threshold (-80 dB) and ignores the activity threshold (-70 dB).
    EXPECT_EQ (request->silenceStop->thresholdDb, -80.0f);
    EXPECT_EQ (request->silenceStop->releaseSeconds, settings.tailReleaseSeconds);
    EXPECT_EQ (request->silenceStop->holdSeconds, settings.tailHoldSeconds);
    // The silence stop listens to the same buses that are captured, so sound on an unselected bus
    // cannot keep the render going.
    EXPECT_EQ (request->silenceStop->buses, request->capturedBuses);

    ASSERT_EQ (request->midiEvents.getNumEvents(), 1);
    const auto event = *request->midiEvents.begin();
    EXPECT_EQ (event.samplePosition, 0);
    // Status 0xb2 is a MIDI control change on channel 3 (0xb0 plus the channel minus one),
    // followed by controller 21 and value 100, all at sample 0.
    EXPECT_EQ (std::vector<std::uint8_t> (event.data, event.data + event.numBytes), (std::vector<std::uint8_t> { 0xb2, 21, 100 }));
    EXPECT_NO_THROW (validateCaptureRequest (*request));

    // A render shorter than the settling time stops no earlier than its end.
    settings.maximumCaptureSeconds = 0.01;
    // 0.01 s at 48000 Hz is 480 samples, fewer than the 4800 settling samples, so the minimum is
    // cut down to the render's own length.
    EXPECT_EQ (makeControllerSetupRequest (settings, mapping)->silenceStop->minimumSamples, 480);

    // No rows: every bus. Rows, none enabled: an empty selection, which the render refuses.
    EXPECT_FALSE (makeControllerSetupRequest (settings, {})->capturedBuses.has_value());
    for (auto& row : mapping.outputs)
        row.enabled = false;
    const auto none = makeControllerSetupRequest (settings, mapping);
    // An empty vector differs from an unset selection: makeControllerSetupRequest accepts it, and
    // only validateCaptureRequest refuses it.
    EXPECT_EQ (none->capturedBuses, std::vector<int> {});
    EXPECT_EQ (messageOf ([&]
                          { validateCaptureRequest (*none); }),
               "Invalid plug-in capture request: captured output bus selection must not be empty");
}

TEST (ControllerSetupCapture, RequestRefusesSettingsThatCannotDescribeTheRender)
{
    struct Case
    {
        const char* what;
        std::function<void (AutomaticSamplingSettings&)> change;
        std::string expected;
    };

    // Each case changes valid settings in one way; noException marks a boundary that must still be
    // accepted, such as controller 119 just inside the range.
    const Case cases[] = {
        { "channel 0", [] (auto& s)
          { s.midiChannel = 0; },
          prefix + "MIDI channel must be between 1 and 16" },
        { "channel 17", [] (auto& s)
          { s.midiChannel = 17; },
          prefix + "MIDI channel must be between 1 and 16" },
        { "controller 120", [] (auto& s)
          { s.controllerNumber = 120; },
          prefix + "MIDI controller must be between 0 and 119" },
        { "controller -1", [] (auto& s)
          { s.controllerNumber = -1; },
          prefix + "MIDI controller must be between 0 and 119" },
        { "controller 119", [] (auto& s)
          { s.controllerNumber = 119; },
          noException },
        { "value 128", [] (auto& s)
          { s.controllerValue = 128; },
          prefix + "MIDI controller value must be between 0 and 127" },
        { "value -1", [] (auto& s)
          { s.controllerValue = -1; },
          prefix + "MIDI controller value must be between 0 and 127" },
        { "no rate", [] (auto& s)
          { s.sampleRate = 0.0; },
          prefix + "sample rate must be finite and positive" },
        { "no block", [] (auto& s)
          { s.blockSize = 0; },
          prefix + "block size must be positive" },
        { "endless capture", [] (auto& s)
          { s.maximumCaptureSeconds = std::numeric_limits<double>::infinity(); },
          prefix + "maximum capture length must be finite and positive" },
        { "threshold not a number", [] (auto& s)
          { s.tailSilenceThresholdDb = std::numeric_limits<float>::quiet_NaN(); },
          prefix + "silence thresholds must be finite" },
        { "threshold beyond any level", [] (auto& s)
          { s.activityThresholdDb = 1.0e30f; s.tailSilenceThresholdDb = 1.0e30f; },
          prefix + "silence threshold is outside the supported range" },
        { "no hold", [] (auto& s)
          { s.tailHoldSeconds = 0.0; },
          prefix + "tail detector times must be finite and positive" },
        { "capture past 32 bits", [] (auto& s)
          { s.maximumCaptureSeconds = 1.0e6; },
          prefix + "maximum capture length is outside the supported sample range" },
        { "settling under a sample", [] (auto& s)
          { s.sampleRate = 3.0e10; s.maximumCaptureSeconds = 1.0e-11; },
          prefix + "controller settling length is outside the supported sample range" },
        { "release past 32 bits", [] (auto& s)
          { s.tailReleaseSeconds = 1.0e6; },
          prefix + "tail release is outside the supported sample range" },
        { "hold past 32 bits", [] (auto& s)
          { s.tailHoldSeconds = 1.0e6; },
          prefix + "tail hold is outside the supported sample range" },
    };

    for (const auto& c : cases)
    {
        // Fresh settings for each case, so one case's change never carries into the next.
        auto settings = controllerSettings (ti::clickController, 64);
        c.change (settings);
        EXPECT_EQ (messageOf ([&]
                              { makeControllerSetupRequest (settings, {}); }),
                   c.expected)
            << c.what;
    }
}

TEST (ControllerSetupCapture, TheFixturesClickPassesAndItsDroneFails)
{
    auto plugin = kalvor::testsupport::createTestPlugin();

    // The click dies away and the silence stop ends the render early.
    const auto clickRequest = *makeControllerSetupRequest (controllerSettings (ti::clickController, 64), {});
    const auto click = captureOnce (*plugin, clickRequest);
    // Fewer samples than requested shows that the silence stop ended the render after the click
    // had died away.
    EXPECT_LT (click.sampleCount, clickRequest.sampleCount);
    // A nonzero magnitude shows the controller really made the instrument sound, so the early stop
    // is not just a silent render.
    EXPECT_GT (click.buses.front().audio.getMagnitude (0, click.sampleCount), 0.0f);
    EXPECT_EQ (messageOf ([&]
                          { validateControllerCapture (clickRequest, click); }),
               noException);

    // The drone never stops: the render runs its whole length and the check refuses it.
    const auto droneRequest = *makeControllerSetupRequest (controllerSettings (ti::droneController, 127), {});
    const auto drone = captureOnce (*plugin, droneRequest);
    // The drone keeps sounding, so the silence stop never fires and the render uses every
    // requested sample.
    EXPECT_EQ (drone.sampleCount, droneRequest.sampleCount);
    EXPECT_EQ (messageOf ([&]
                          { validateControllerCapture (droneRequest, drone); }),
               grooveSentence);

    // Stopping the drone leaves the instrument quiet for what follows.
    captureOnce (*plugin, *makeControllerSetupRequest (controllerSettings (ti::droneController, 0), {}));
}

TEST (ControllerSetupCapture, FullLengthCapturesAreJudgedByTheirTail)
{
    auto settings = controllerSettings (ti::clickController, 1);
    // 1000 Hz for 1 second gives a 1000-sample render, which keeps the hold arithmetic below easy
    // to count.
    settings.sampleRate = 1000.0;
    settings.maximumCaptureSeconds = 1.0;
    settings.tailHoldSeconds = 0.1; // 100 samples
    settings.tailReleaseSeconds = 0.001; // the envelope falls 60 dB a sample
    settings.activityThresholdDb = settings.tailSilenceThresholdDb = -60.0f;

    const auto request = *makeControllerSetupRequest (settings, {});
    ASSERT_EQ (request.sampleCount, 1000);

    // Builds 1000 samples that are silent except for [first, last), which are set to level.
    const auto withLoudFrom = [] (int first, int last, float level)
    {
        std::vector<float> samples (1000, 0.0f);
        for (int i = first; i < last; ++i)
            samples[static_cast<size_t> (i)] = level;
        return samples;
    };

    struct Case
    {
        const char* what;
        std::vector<float> samples;
        float thresholdDb;
        std::string expected;
    };

    const Case cases[] = {
        { "silent throughout", withLoudFrom (0, 0, 0.0f), -60.0f, noException },
        { "quiet for the last hold time", withLoudFrom (0, 900, 0.5f), -60.0f, noException },
        { "quiet one sample short", withLoudFrom (0, 901, 0.5f), -60.0f, grooveSentence },
        { "loud at the end", withLoudFrom (990, 1000, 0.5f), -60.0f, grooveSentence },
        { "a faint tail under the threshold", withLoudFrom (900, 1000, 1.0e-4f), -60.0f, noException },
        { "at -100 dB a faint tail is sound", withLoudFrom (900, 1000, 1.0e-9f), -100.0f, grooveSentence },
        { "below -100 dB too", withLoudFrom (900, 1000, 1.0e-9f), -150.0f, grooveSentence },
        { "at -100 dB silence is still quiet", withLoudFrom (0, 0, 0.0f), -100.0f, noException },
    };

    for (const auto& c : cases)
    {
        // A copy for each case, so the threshold change stays out of the next case.
        auto policyRequest = request;
        // The tail check reads its threshold from the request's silence stop.
        policyRequest.silenceStop->thresholdDb = c.thresholdDb;
        EXPECT_EQ (messageOf ([&]
                              { validateControllerCapture (policyRequest, builtCapture (policyRequest, c.samples)); }),
                   c.expected)
            << c.what;
    }

    // Cut short by the silence stop: no tail analysis at all.
    auto shortened = withLoudFrom (0, 500, 0.5f);
    // 500 samples against a requested 1000 means the render stopped early, so the loud opening
    // half is not judged.
    shortened.resize (500);
    EXPECT_EQ (messageOf ([&]
                          { validateControllerCapture (request, builtCapture (request, shortened)); }),
               noException);
}

TEST (ControllerSetupCapture, InconsistentCapturesAreRefused)
{
    const auto request = *makeControllerSetupRequest (controllerSettings (ti::clickController, 1), {});
    // 100 silent samples on one mono bus, which passes every check; each case below breaks one
    // part of a copy of it.
    const auto good = builtCapture (request, std::vector<float> (100, 0.0f));

    struct Case
    {
        const char* what;
        std::function<void (CaptureRequest&, CaptureResult&)> breakIt;
        std::string expected;
    };

    const Case cases[] = {
        { "no silence stop", [] (auto& q, auto&)
          { q.silenceStop.reset(); },
          prefix + "capture request has no silence-stop policy" },
        { "request without samples", [] (auto& q, auto&)
          { q.sampleCount = 0; },
          prefix + "capture request has invalid render bounds" },
        { "another rate", [] (auto&, auto& r)
          { r.sampleRate += 0.6; },
          prefix + "capture has an unexpected sample rate" },
        { "a rate just within", [] (auto&, auto& r)
          { r.sampleRate += 0.5; },
          noException },
        { "longer than asked", [] (auto& q, auto&)
          { q.sampleCount = 99; },
          prefix + "capture has an invalid sample count" },
        { "no buses", [] (auto&, auto& r)
          { r.buses.clear(); },
          prefix + "capture contains no output buses" },
        { "a short bus", [] (auto&, auto& r)
          { r.buses.front().audio.setSize (1, 99); },
          prefix + "capture contains an invalid output bus" },
        { "a bus without channels", [] (auto&, auto& r)
          { r.buses.front().audio.setSize (0, 100); },
          prefix + "capture contains an invalid output bus" },
        { "a NaN", [] (auto&, auto& r)
          { r.buses.front().audio.setSample (0, 50, std::numeric_limits<float>::quiet_NaN()); },
          prefix + "capture contains a non-finite audio sample" },
    };

    for (const auto& c : cases)
    {
        auto brokenRequest = request;
        // Rebuilt from good for every case; the AudioBuffer copy owns its own samples, so setSize
        // or setSample in a case leaves good unchanged.
        CaptureResult broken;
        broken.sampleRate = good.sampleRate;
        broken.sampleCount = good.sampleCount;
        broken.buses.push_back ({ 0, {}, juce::AudioChannelSet::mono(), juce::AudioBuffer<float> (good.buses.front().audio) });
        c.breakIt (brokenRequest, broken);

        EXPECT_EQ (messageOf ([&]
                              { validateControllerCapture (brokenRequest, broken); }),
                   c.expected)
            << c.what;
    }
}
