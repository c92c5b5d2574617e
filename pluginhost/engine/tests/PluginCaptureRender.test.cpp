// The offline render through the test instrument: captured buses, silence stop and the
// render's errors.

#include "pluginhost/engine/tests/CaptureTestHelpers.h"

#include "testsupport/Exceptions.h"
#include "testsupport/TestInstrument.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::pluginhost::tests;
    using namespace kalvor::testsupport;

    /** Where the render must stop, followed sample by sample over the complete audio of
        the same timeline: holdSamples after the envelope was last above the threshold, once
        it has been, and never before stopNotBefore. */
    int expectedStop (const CaptureResult& complete, const SilenceStopPolicy& policy, int stopNotBefore)
    {
        // Converts decibels to a linear level as 10^(dB/20), so -60 dB gives 0.001. At or below
        // -200 dB the threshold is 0, and only an envelope of exactly zero counts as quiet.
        const auto threshold = policy.thresholdDb > -200.0f ? static_cast<float> (std::pow (10.0, policy.thresholdDb * 0.05)) : 0.0f;
        // A per-sample decay factor chosen so the envelope falls to 0.001 of its value, which is
        // -60 dB, over releaseSeconds of samples.
        const auto release = static_cast<float> (std::pow (0.001, 1.0 / (complete.sampleRate * policy.releaseSeconds)));
        // The hold is rounded up to whole samples, clamped to the timeline and kept at least 1. At
        // 48 kHz, 0.05 s gives 2400 samples, and a 10 s hold clamps to the 48000-sample timeline.
        const auto hold = std::max (1, (int) std::min (std::ceil (complete.sampleRate * policy.holdSeconds), (double) complete.sampleCount));

        float envelope = 0.0f;
        int lastLoud = -1;

        for (int i = 0; i < complete.sampleCount; ++i)
        {
            float peak = 0.0f;

            for (const auto& bus : complete.buses)
                for (int channel = 0; channel < bus.audio.getNumChannels(); ++channel)
                    peak = std::max (peak, std::abs (bus.audio.getSample (channel, i)));

            // A peak follower: a louder peak replaces the envelope at once, otherwise it decays by
            // the release factor.
            envelope = std::max (envelope * release, peak);

            if (envelope > threshold)
                lastLoud = i;

            const auto quietSince = lastLoud < 0 ? 0 : i - lastLoud;

            // If nothing was ever loud, the render may stop as soon as stopNotBefore allows. The
            // returned value is a sample count, hence i + 1.
            if (i + 1 >= stopNotBefore && (lastLoud < 0 || quietSince >= hold))
                return i + 1;
        }

        return complete.sampleCount;
    }
} // namespace

// A 20000-sample render with a kick and a snare. With no selection, every bus is captured in index
// order under its listed name and channel count.
TEST (PluginCaptureRender, CapturesEveryBusExactlyAsThePluginRendersIt)
{
    auto plugin = createTestPlugin();
    auto request = requestOf (20000);
    addNote (request, ti::kickNote, 120, 100, 200);
    addNote (request, ti::snareNote, 90, 3000, 3100);

    const auto result = captureOnce (*plugin, request);
    EXPECT_EQ (result.sampleRate, rate);
    EXPECT_EQ (result.sampleCount, 20000);
    EXPECT_EQ (result.latencySamples, 0);
    ASSERT_EQ (result.buses.size(), 5u);

    for (size_t index = 0; index < result.buses.size(); ++index)
    {
        const auto& bus = result.buses[index];
        SCOPED_TRACE (index);
        EXPECT_EQ (bus.busIndex, (int) index);
        EXPECT_EQ (bus.busName, juce::String (std::string (ti::busNames[index])));
        EXPECT_EQ (bus.layout.size(), ti::busChannels[index]);
    }

    // A second instance, prepared alike and driven by a plain block loop.
    expectBusesAsRendered (result, plainRenderOf (request));

    // Ambience is disabled by default but carries sound here, so preparation enabled it for the
    // capture.
    EXPECT_GT (busOf (result, ti::ambienceBus).audio.getMagnitude (0, 20000), 0.01f);
}

TEST (PluginCaptureRender, CapturesOnlyTheSelectedBusesInIndexOrder)
{
    auto plugin = createTestPlugin();
    auto request = requestOf (100); // shorter than one block
    // The selection is given as 4 then 1, but the result lists buses in index order, and ambience
    // keeps its four channels.
    request.capturedBuses = std::vector<int> { 4, 1 };
    addNote (request, ti::kickNote, 127, 0, 50);

    const auto result = captureOnce (*plugin, request);
    EXPECT_EQ (result.sampleCount, 100);
    ASSERT_EQ (result.buses.size(), 2u);
    EXPECT_EQ (result.buses[0].busIndex, 1);
    EXPECT_EQ (result.buses[1].busIndex, 4);
    EXPECT_EQ (result.buses[0].audio.getNumSamples(), 100);
    EXPECT_EQ (result.buses[1].audio.getNumChannels(), 4);
}

// The muted instrument never sounds. Whatever the hold, the render stops at the last event plus
// the latency: 999 + 1 + 64 = 1064.
TEST (PluginCaptureRender, SilentPluginStopsAfterTheLastEventAndTheLatency)
{
    auto plugin = createTestPlugin();
    setTestInstrumentParameter (*plugin, ti::muteParameter, 1);
    setTestInstrumentParameter (*plugin, ti::latencyParameter, 64);

    for (const auto holdSeconds : { 0.001, 0.5, 100.0 })
    {
        auto request = requestOf (48000);
        request.silenceStop = silenceStop (100, -90.0f, holdSeconds);
        addNote (request, ti::kickNote, 127, 0, 999);

        const auto result = captureOnce (*plugin, request);
        EXPECT_EQ (result.latencySamples, 64);
        EXPECT_EQ (result.sampleCount, 1064) << holdSeconds;
        EXPECT_EQ (result.buses.front().audio.getNumSamples(), 1064);
    }
}

TEST (PluginCaptureRender, SilenceIsCapturedAsZerosInMemoryThatHeldSound)
{
    // Small renders, so the allocator hands the loud render's freed buffers to the silent
    // one: a sample the render failed to write would still hold sound.
    auto plugin = createTestPlugin();
    auto request = requestOf (2000);
    addNote (request, ti::kickNote, 127, 0, 999);
    addNote (request, ti::snareNote, 127, 1000, 1999);

    for (const auto muted : { false, true })
    {
        setTestInstrumentParameter (*plugin, ti::muteParameter, muted ? 1 : 0);
        const auto result = captureOnce (*plugin, request);

        for (const auto& bus : result.buses)
        {
            SCOPED_TRACE (bus.busName);

            if (muted)
            {
                // Muted buses must be exactly zero. Any leftover sound in reused memory would fail
                // this check.
                EXPECT_EQ (bus.audio.getMagnitude (0, result.sampleCount), 0.0f);
            }
            else if (bus.busIndex == 0)
            {
                // Only the unmuted main bus is checked for sound, to show the memory really held
                // audio before the muted pass.
                EXPECT_GT (bus.audio.getMagnitude (0, result.sampleCount), 0.01f);
            }
        }
    }
}

TEST (PluginCaptureRender, SilenceStopEndsAHoldAfterTheSoundButNeverEarly)
{
    // The sample where the kick's sound ends: its start at 1000, plus the onset for velocity 100,
    // plus the hit length.
    const auto kickEnd = 1000 + ti::velocityOnsetSamples (100) + ti::hitLengthSamples (ti::kickNote, rate);

    struct Case
    {
        const char* what;
        SilenceStopPolicy policy;
        std::optional<std::vector<int>> captured;
        int expected; // 0: worked out from the complete audio
    };

    // 1101 is the note-off at 1100 plus one, which is the earliest stop the render allows. With a
    // minimum of 30000, the stop waits for sample 30000. A 10 s hold outlasts the 48000-sample
    // timeline, so the render runs to its end. The snare bus, watched alone, never sounds during a
    // kick, so it stops at 1101.
    const std::vector<Case> cases {
        { "-60 dB, 50 ms hold", silenceStop (10, -60.0f, 0.05), std::nullopt, 0 },
        { "-20 dB, 1 ms hold", silenceStop (10, -20.0f, 0.001), std::nullopt, 0 },
        { "minimum after the sound", silenceStop (30000, -60.0f, 0.05), std::nullopt, 30000 },
        { "digital silence only", silenceStop (10, -200.0f, 0.01), std::nullopt, 0 },
        { "-300 dB is digital silence too", silenceStop (10, -300.0f, 0.01), std::nullopt, 0 },
        { "a hold longer than the timeline", silenceStop (10, -60.0f, 10.0), std::nullopt, 48000 },
        { "a silent bus watched alone", silenceStop (10, -60.0f, 0.05), std::vector<int> { ti::snareBus }, 1101 },
    };

    auto plugin = createTestPlugin();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto request = requestOf (48000);
        addNote (request, ti::kickNote, 100, 1000, 1100);
        request.capturedBuses = c.captured;

        auto expected = c.expected;

        // The reference render has no silence stop, so it holds the complete 48000 samples that
        // expectedStop follows.
        if (expected == 0)
            expected = expectedStop (captureOnce (*plugin, request), c.policy, 1101);

        request.silenceStop = c.policy;
        const auto result = captureOnce (*plugin, request);
        EXPECT_EQ (result.sampleCount, expected);

        for (const auto& bus : result.buses)
            EXPECT_EQ (bus.audio.getNumSamples(), expected);
    }

    // The kick ends in exact silence: at -200 dB the render waits for the envelope to reach
    // 0, well after a -60 dB threshold would have stopped it.
    auto request = requestOf (48000);
    addNote (request, ti::kickNote, 100, 1000, 1100);
    request.silenceStop = silenceStop (10, -60.0f, 0.01);
    const auto loose = captureOnce (*plugin, request).sampleCount;
    request.silenceStop = silenceStop (10, -200.0f, 0.01);
    const auto strict = captureOnce (*plugin, request).sampleCount;
    // 480 samples is the 10 ms hold at 48 kHz. The -60 dB stop comes within that hold after the
    // kick ends, and the -200 dB stop comes later.
    EXPECT_LT (loose, kickEnd + 480);
    EXPECT_GT (strict, kickEnd + 480);
}

TEST (PluginCaptureRender, BusSelectionsTheInstrumentLacksFailPreparation)
{
    auto plugin = createTestPlugin();
    const auto previousLayout = plugin->getBusesLayout();

    auto unknownBus = requestOf (1000);
    unknownBus.capturedBuses = std::vector<int> { 0, 7 };

    auto unwatchedBus = requestOf (1000);
    unwatchedBus.capturedBuses = std::vector<int> { 0 };
    unwatchedBus.silenceStop = silenceStop (10, -60.0f, 0.01);
    // The silence-stop selection names bus 2, which is outside the captured selection { 0 }.
    // Preparation reports it with this message.
    unwatchedBus.silenceStop->buses = std::vector<int> { 0, 2 };

    auto invalid = requestOf (0);

    EXPECT_EQ (messageOf ([&]
                          { PluginCapture::create (*plugin, unknownBus); }),
               "The selected capture output bus is not exposed by the plug-in: 7");
    EXPECT_EQ (messageOf ([&]
                          { PluginCapture::create (*plugin, unwatchedBus); }),
               "The selected silence-stop output bus is not exposed by the plug-in: 2");
    EXPECT_EQ (messageOf ([&]
                          { PluginCapture::create (*plugin, invalid); }),
               "Invalid plug-in capture request: sample count must be greater than zero");

    // A failed preparation undid itself.
    EXPECT_EQ (plugin->getPlayHead(), nullptr);
    EXPECT_TRUE (plugin->getBusesLayout() == previousLayout);
    EXPECT_FALSE (plugin->isNonRealtime());
}

TEST (PluginCaptureRender, AHandleWithoutImplementationRefusesEveryOperation)
{
    // Moving the handle leaves capture empty while moved owns the work. moved is released so the
    // plug-in is restored.
    auto plugin = createTestPlugin();
    auto capture = PluginCapture::create (*plugin, requestOf (100));
    auto moved = std::move (capture);
    moved.release();

    const auto text = "Plug-in capture has no implementation";
    // Every operation on the empty handle throws a std::logic_error with the same text, including
    // release and the isSafelyReleased query.
    EXPECT_EQ (messageOf ([&]
                          { capture.process(); }),
               text);
    EXPECT_EQ (messageOf ([&]
                          { capture.cancel(); }),
               text);
    EXPECT_EQ (messageOf ([&]
                          { capture.release(); }),
               text);
    EXPECT_EQ (messageOf ([&]
                          { capture.prepareNextTimeline (requestOf (100)); }),
               text);
    EXPECT_EQ (messageOf ([&]
                          { capture.isSafelyReleased(); }),
               text);
    EXPECT_THROW (capture.process(), std::logic_error);
}
