#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace kalvor::pluginhost
{
    /** Whether captures are compared on every channel of every bus, or on the one channel
        that carries the most energy over the whole sweep. */
    enum class SimilarityComparisonMode : int
    {
        allChannels = 0,
        singleChannel = 1
    };

    /** How the duplicate analysis of a velocity sweep compares captures. */
    struct SampleSimilaritySettings
    {
        SimilarityComparisonMode comparisonMode = SimilarityComparisonMode::singleChannel;
        double windowSeconds = 0.25;
        double maxLagSeconds = 0.005;
        double minimumCorrelation = 0.999;
        double silenceFloorDb = -90.0;
        double minimumWindowSeconds = 0.02;
        double durationToleranceSeconds = 0.02;
        double durationToleranceFraction = 0.05;
    };

    /** The settings turned into whole samples at one sample rate. Only the first
        `analysisSamples` samples of a capture take part in the analysis. */
    struct SampleSimilarityLengths
    {
        int windowSamples = 0;
        int maxLagSamples = 0;
        int minimumWindowSamples = 0;
        int analysisSamples = 0;
    };

    /** The JSON text of a comparison mode: "single-channel" for single-channel comparison,
        "all-channels" for any other value. */
    juce::String similarityComparisonModeText (SimilarityComparisonMode mode);

    /** The comparison mode written exactly as "single-channel" or "all-channels", or none. */
    std::optional<SimilarityComparisonMode> similarityComparisonModeFromText (const juce::String& text);

    /** Checks the settings for a sample rate and returns their lengths in samples. Throws
        std::invalid_argument "Invalid sample similarity settings" at the first bad value, and
        "Sample similarity analysis window is too large" when window plus lag exceeds
        1048576 samples. */
    SampleSimilarityLengths validateSampleSimilaritySettings (double sampleRate, const SampleSimilaritySettings& settings);

    /** How many samples of each capture the analysis uses (window plus lag); throws as
        validateSampleSimilaritySettings. */
    int sampleSimilarityAnalysisSamples (double sampleRate, const SampleSimilaritySettings& settings);
} // namespace kalvor::pluginhost
