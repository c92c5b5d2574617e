#pragma once

#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>
#include <optional>
#include <vector>

namespace kalvor::pluginhost
{
    /** The opening of one output bus of a capture, as kept for the duplicate analysis: one
        channel per source channel, starting at the capture's start. */
    struct SampleSimilarityBusWindow
    {
        int busIndex = 0;
        juce::AudioBuffer<float> audio;
    };

    /** One capture of a sweep handed to the duplicate analysis. `fullSampleCount` is the
        capture's whole written length, which the duration test compares. */
    struct SampleSimilarityCapture
    {
        int captureIndex = 0;
        int velocity = 0;
        std::int64_t fullSampleCount = 0;
        std::vector<SampleSimilarityBusWindow> busWindows;
    };

    /** The one channel compared in single-channel mode. */
    struct SampleSimilarityChannel
    {
        int busIndex = 0;
        int channelIndex = 0;
    };

    /** The correlation of one bus at a match's lag. */
    struct SampleSimilarityBusCorrelation
    {
        int busIndex = 0;
        double correlation = 0.0;
    };

    /** Two captures found to be the same sound. With a positive `lagSamples` the second
        capture's audio is compared from that many samples later than the first's; with a
        negative one, the first's. `score` is the lowest bus correlation. */
    struct SampleSimilarityMatch
    {
        int firstCaptureIndex = 0;
        int secondCaptureIndex = 0;
        int firstVelocity = 0;
        int secondVelocity = 0;
        int lagSamples = 0;
        double score = 0.0;
        std::vector<SampleSimilarityBusCorrelation> buses;
    };

    /** Duplicates gathered around their representative, the lowest capture index of the
        group; the members are ascending and include the representative. */
    struct SampleSimilarityGroup
    {
        int representativeCaptureIndex = 0;
        std::vector<int> memberCaptureIndices;
    };

    /** What the duplicate analysis found. When `cancelled` is set the rest is incomplete. */
    struct SampleSimilarityResult
    {
        bool cancelled = false;
        std::uint64_t comparedPairCount = 0;
        std::uint64_t durationSkippedPairCount = 0;
        std::optional<SampleSimilarityChannel> comparisonChannel;
        std::vector<SampleSimilarityMatch> matches;
        std::vector<SampleSimilarityGroup> groups;
    };
} // namespace kalvor::pluginhost
