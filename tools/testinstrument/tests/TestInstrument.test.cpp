// The test instrument's own behaviours, which the engine's and the screens' tests rely on,
// seen through the framework's VST3 hosting and a plain block loop.

#include "tools/testinstrument/tests/InstrumentTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::testinstrument::tests;
    using namespace kalvor::testsupport;
} // namespace

TEST (TestInstrument, DescribesItselfAndItsBuses)
{
    const auto description = describeTestPlugin();
    EXPECT_EQ (description.name, "Kalvor Test Instrument");
    EXPECT_EQ (description.manufacturerName, "Kalvor Fixtures");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.isInstrument);

    auto plugin = createTestPlugin (description);
    ASSERT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), ti::busCount);

    for (int index = 0; index < ti::busCount; ++index)
    {
        const auto* bus = plugin->getBus (false, index);
        SCOPED_TRACE (index);
        EXPECT_EQ (bus->getName(), juce::String (std::string (ti::busNames[(size_t) index])));
        EXPECT_EQ (bus->getDefaultLayout().size(), ti::busChannels[(size_t) index]);
        // Ambience is the one output bus that is disabled both now and by default; every other bus
        // is enabled.
        EXPECT_EQ (bus->isEnabled(), index != ti::ambienceBus);
        EXPECT_EQ (bus->isEnabledByDefault(), index != ti::ambienceBus);
    }

    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

TEST (TestInstrument, KickAndSnareReachTheirBusesAndEndInExactSilence)
{
    // Ambience is enabled here, so the channels from ambienceFirst onward exist in the render.
    auto plugin = preparedInstrument();
    const auto kickLength = ti::hitLengthSamples (ti::kickNote, rate);
    const auto snareLength = ti::hitLengthSamples (ti::snareNote, rate);

    struct Case
    {
        int note, velocity;
        std::vector<int> sounding, silent;
        int length;
    };

    // The kick at velocity 122 reaches Main right, the unnamed bus and Ambience's fourth channel,
    // but at 123 it does not. Note 40 and velocity 4 make no sound on any channel, so their length
    // of 0 is never checked.
    const std::vector<Case> cases {
        { ti::kickNote, 122, { mainLeft, mainRight, kickChannel, unnamedChannel, ambienceFirst, ambienceFirst + 3 }, { snareLeft, snareRight }, kickLength },
        { ti::kickNote, 123, { mainLeft, kickChannel, ambienceFirst }, { snareLeft, unnamedChannel }, kickLength },
        { ti::snareNote, 100, { mainLeft, mainRight, snareLeft, snareRight, ambienceFirst, ambienceFirst + 2 }, { kickChannel, unnamedChannel }, snareLength },
        { 40, 127, {}, { mainLeft, mainRight, kickChannel, snareLeft, unnamedChannel, ambienceFirst }, 0 },
        { ti::kickNote, 4, {}, { mainLeft, kickChannel, unnamedChannel, ambienceFirst }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.note) + " velocity " + juce::String (c.velocity));
        // Resetting between cases keeps one hit's state from carrying into the next render.
        plugin->reset();
        const auto render = renderPlugin (*plugin, notes ({ { 100, c.note, c.velocity } }), 100 + kickLength + 1000, 512);

        for (const auto channel : c.sounding)
        {
            EXPECT_GT (peakOf (render.audio, channel), 0.01f) << channel;
            // Silence begins exactly at the hit's position, plus the onset delay for that
            // velocity, plus the hit's length.
            EXPECT_EQ (silentFrom (render.audio, channel), 100 + ti::velocityOnsetSamples (c.velocity) + c.length) << channel;
        }

        for (const auto channel : c.silent)
            EXPECT_EQ (peakOf (render.audio, channel), 0.0f) << channel;
    }
}

TEST (TestInstrument, StereoBusesDifferOrMatchAsDesigned)
{
    auto plugin = preparedInstrument();
    const auto render = renderPlugin (*plugin, notes ({ { 0, ti::snareNote, 127 }, { 0, ti::kickNote, 127 } }), 20000, 512);

    // The snare bus's two channels match sample for sample, while Main's two channels must differ
    // somewhere by more than 0.1.
    for (int i = 0; i < render.audio.getNumSamples(); ++i)
        ASSERT_EQ (render.audio.getSample (snareLeft, i), render.audio.getSample (snareRight, i)) << i;

    float difference = 0.0f;

    for (int i = 0; i < render.audio.getNumSamples(); ++i)
        difference = std::max (difference, std::abs (render.audio.getSample (mainLeft, i) - render.audio.getSample (mainRight, i)));

    EXPECT_GT (difference, 0.1f);
}

TEST (TestInstrument, OutputDoesNotDependOnTheBlockSize)
{
    const auto midi = notes ({ { 10, ti::kickNote, 100 }, { 700, ti::snareNote, 64 }, { 1500, ti::hiHatNote, 90 }, { 2000, ti::sustainNote, 50 } }, 3000);
    juce::AudioBuffer<float> reference;

    // The first size, 512, renders the reference. Sizes 37 and 4096 put block boundaries
    // elsewhere, and their output must still match it exactly.
    for (const auto blockSize : { 512, 37, 4096 })
    {
        auto plugin = preparedInstrument (blockSize);
        auto render = renderPlugin (*plugin, midi, 30000, blockSize);

        if (reference.getNumChannels() == 0)
        {
            reference = std::move (render.audio);
            continue;
        }

        for (int channel = 0; channel < reference.getNumChannels(); ++channel)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                ASSERT_EQ (render.audio.getSample (channel, i), reference.getSample (channel, i)) << blockSize << " " << channel << " " << i;
    }
}

TEST (TestInstrument, VelocityLayersScaleOneWaveformWithinALayerAndDifferBetweenLayers)
{
    auto plugin = preparedInstrument();
    // Each render starts from a reset and keeps only the kick channel, as a one-channel buffer.
    const auto kickAt = [&] (int velocity)
    {
        plugin->reset();
        auto render = renderPlugin (*plugin, notes ({ { 0, ti::kickNote, velocity } }), 12000, 512);
        juce::AudioBuffer<float> kick (1, render.audio.getNumSamples());
        kick.copyFrom (0, 0, render.audio, kickChannel, 0, render.audio.getNumSamples());
        return kick;
    };

    // 100 and 104 share a layer and an onset: the same waveform scaled by velocity.
    const auto soft = kickAt (100);
    const auto loud = kickAt (104);

    for (int i = 0; i < soft.getNumSamples(); ++i)
        ASSERT_NEAR (loud.getSample (0, i), soft.getSample (0, i) * 104.0f / 100.0f, 1.0e-6f) << i;

    // 101 starts one sample later than 100.
    const auto late = kickAt (101);

    // The comparison starts at i = 1 because the velocity-101 hit is compared with the
    // velocity-100 hit one sample earlier, scaled by 101/100.
    for (int i = 1; i < soft.getNumSamples(); ++i)
        ASSERT_NEAR (late.getSample (0, i), soft.getSample (0, i - 1) * 101.0f / 100.0f, 1.0e-6f) << i;

    // 96 and 92 sit in different layers (same onset): not a scaled copy.
    const auto upper = kickAt (96);
    const auto lower = kickAt (92);
    float mismatch = 0.0f;

    // The lower hit is set against the upper one scaled to velocity 92. Any difference above 0.05
    // shows that the two layers hold different waveforms.
    for (int i = 0; i < upper.getNumSamples(); ++i)
        mismatch = std::max (mismatch, std::abs (upper.getSample (0, i) * 92.0f / 96.0f - lower.getSample (0, i)));

    EXPECT_GT (mismatch, 0.05f);
}

TEST (TestInstrument, RoundRobinAlternatesTwoVariants)
{
    auto plugin = preparedInstrument();
    // Three snare hits at the same velocity, 20000 samples apart. The first hit's 20000 samples
    // are compared with the second's and with the third's.
    const auto hitsAreEqual = [&]
    {
        plugin->reset();
        const auto render = renderPlugin (*plugin, notes ({ { 0, ti::snareNote, 90 }, { 20000, ti::snareNote, 90 }, { 40000, ti::snareNote, 90 } }), 60000, 512);
        const auto* snare = render.audio.getReadPointer (snareLeft);
        return std::pair { std::equal (snare, snare + 20000, snare + 20000), std::equal (snare, snare + 20000, snare + 40000) };
    };

    EXPECT_EQ (hitsAreEqual(), std::pair (true, true));

    setTestInstrumentParameter (*plugin, ti::roundRobinParameter, 1);
    // With round robin, the second hit differs and the third matches the first, so the two
    // variants alternate.
    EXPECT_EQ (hitsAreEqual(), std::pair (false, true));
}
