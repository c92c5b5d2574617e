// Mono/stereo evidence of several probe hits merged into one mapping.

#include "pluginhost/bulk/OutputProbeMerge.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace kalvor::pluginhost;

    // What a captured bus holds: silence, one tone copied to both channels, or different tones on
    // each channel.
    enum class Content
    {
        silent,
        sameOnBothChannels,
        differentChannels
    };

    // 4410 samples, a tenth of a second at the 44100 Hz the hit reports.
    constexpr int probeLength = 4410;

    CapturedBus capturedBus (int busIndex, int channels, Content content)
    {
        CapturedBus bus;
        bus.busIndex = busIndex;
        bus.layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        bus.audio.setSize (channels, probeLength);
        // The buffer is cleared, so a silent bus stays all zeros.
        bus.audio.clear();

        if (content != Content::silent)
        {
            for (int i = 0; i < probeLength; ++i)
            {
                const auto tone = 0.5f * std::sin (0.05f * (float) i);
                bus.audio.setSample (0, i, tone);

                // The right channel copies the left tone for same-on-both content and uses another
                // frequency otherwise.
                if (channels == 2)
                    bus.audio.setSample (1, i, content == Content::differentChannels ? 0.5f * std::sin (0.13f * (float) i) : tone);
            }
        }

        return bus;
    }

    /** One hit: a stereo bus 0 and a mono bus 1 with this content, and a bus 7 that the
        mapping does not have. */
    CaptureResult hit (Content stereoBus, Content monoBus)
    {
        CaptureResult result;
        result.sampleRate = 44100.0;
        result.sampleCount = probeLength;
        result.buses.push_back (capturedBus (0, 2, stereoBus));
        result.buses.push_back (capturedBus (1, 1, monoBus));
        // The mapping has no bus 7, and the test expects the merge to leave the mapping's two
        // outputs unchanged.
        result.buses.push_back (capturedBus (7, 2, Content::differentChannels));
        return result;
    }

    PluginOutputMapping undecidedMapping()
    {
        PluginOutputMapping mapping;

        for (const auto busIndex : { 0, 1 })
        {
            OutputBusMapping bus;
            bus.busIndex = busIndex;
            bus.busIdentifier = "output-bus:" + juce::String (busIndex);
            bus.sourceChannelCount = 0; // learnt from the hits
            mapping.outputs.push_back (bus);
        }

        return mapping;
    }
} // namespace

// Bus 0 becomes stereo if any hit shows a channel difference, and mono if hits that sounded were
// all the same. It stays automatic if every hit was silent. Its largest difference is the maximum
// over the hits.
TEST (OutputProbeMerge, StereoFromAnyHitWinsAndMonoOnlySettlesUndecidedBuses)
{
    struct Case
    {
        const char* label;
        std::vector<Content> stereoBusHits;
        OutputChannelMode expected;
    };

    for (const auto& c : std::vector<Case> {
             { "stereo, then mono", { Content::differentChannels, Content::sameOnBothChannels }, OutputChannelMode::stereo },
             { "mono, then stereo", { Content::sameOnBothChannels, Content::differentChannels }, OutputChannelMode::stereo },
             { "mono on every hit", { Content::sameOnBothChannels, Content::sameOnBothChannels }, OutputChannelMode::mono },
             { "silent, then mono", { Content::silent, Content::sameOnBothChannels }, OutputChannelMode::mono },
             { "silent on every hit", { Content::silent, Content::silent }, OutputChannelMode::automatic },
         })
    {
        auto mapping = undecidedMapping();
        std::optional<double> largest;

        for (const auto content : c.stereoBusHits)
        {
            const auto probe = hit (content, Content::silent);
            // Each hit is applied alone to a fresh mapping to find what that hit measures, and a
            // hit with no measurement adds nothing to the expected largest.
            auto alone = undecidedMapping();
            applyOutputProbe (probe, alone, {});

            if (const auto measured = alone.findOutput (0)->largestStereoDifference)
                largest = std::max (largest.value_or (0.0), *measured);

            mergeOutputProbe (mapping, probe, {});
        }

        const auto& stereoBus = *mapping.findOutput (0);
        EXPECT_EQ (stereoBus.stereoVerdict, c.expected) << c.label;
        // Two channels are learnt from the stereo layout even when every hit was silent.
        EXPECT_EQ (stereoBus.sourceChannelCount, 2) << c.label;
        EXPECT_EQ (stereoBus.largestStereoDifference, largest) << c.label;

        // A one-channel bus is mono whether it sounded or not.
        EXPECT_EQ (mapping.findOutput (1)->stereoVerdict, OutputChannelMode::mono) << c.label;
        EXPECT_EQ (mapping.findOutput (1)->sourceChannelCount, 1) << c.label;
        EXPECT_EQ (mapping.outputs.size(), 2u) << c.label;
    }
}
