/*
 * Checks similarity settings against a sample rate and turns their durations into whole sample
 * counts. It also converts the comparison mode to and from its text form. Every numeric setting
 * must be finite and within its range. Window plus lag, worked out in double, must stay within a
 * fixed cap before any value is converted to int. That bound keeps every length it returns small
 * enough for an int.
 */
#include "pluginhost/engine/SampleSimilaritySettings.h"

#include <cmath>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        // Caps window plus lag at 2^20 samples. This also limits the FFT order to 21.
        constexpr double largestAnalysisSamples = 1048576.0;

        void require (bool condition)
        {
            if (! condition)
                throw std::invalid_argument ("Invalid sample similarity settings");
        }

        // Rounds up: 0.25 s at 44100 Hz gives 11025 samples, and 0.005 s gives ceil(220.5) = 221.
        int samplesFor (double seconds, double sampleRate)
        {
            return static_cast<int> (std::ceil (seconds * sampleRate));
        }
    } // namespace

    juce::String similarityComparisonModeText (SimilarityComparisonMode mode)
    {
        // Any value other than singleChannel, including an out-of-range one, is written as
        // "all-channels".
        return mode == SimilarityComparisonMode::singleChannel ? "single-channel" : "all-channels";
    }

    std::optional<SimilarityComparisonMode> similarityComparisonModeFromText (const juce::String& text)
    {
        // juce::String equality is case sensitive, so "Single-Channel" gives no mode.
        if (text == "single-channel")
            return SimilarityComparisonMode::singleChannel;

        if (text == "all-channels")
            return SimilarityComparisonMode::allChannels;

        return std::nullopt;
    }

    SampleSimilarityLengths validateSampleSimilaritySettings (double sampleRate, const SampleSimilaritySettings& settings)
    {
        // The mode is tested as its int value, so a value cast in from outside the enum is
        // rejected.
        const auto mode = static_cast<int> (settings.comparisonMode);
        require (mode == 0 || mode == 1);
        require (std::isfinite (sampleRate) && sampleRate > 0.0);

        const auto& s = settings;
        require (std::isfinite (s.windowSeconds) && s.windowSeconds > 0.0);
        require (std::isfinite (s.maxLagSeconds) && s.maxLagSeconds >= 0.0 && s.maxLagSeconds <= s.windowSeconds);
        require (std::isfinite (s.minimumCorrelation) && s.minimumCorrelation > 0.0 && s.minimumCorrelation <= 1.0);
        require (std::isfinite (s.silenceFloorDb) && s.silenceFloorDb >= -300.0 && s.silenceFloorDb <= 0.0);
        require (std::isfinite (s.minimumWindowSeconds) && s.minimumWindowSeconds > 0.0 && s.minimumWindowSeconds <= s.windowSeconds);
        require (std::isfinite (s.durationToleranceSeconds) && s.durationToleranceSeconds >= 0.0);
        require (std::isfinite (s.durationToleranceFraction) && s.durationToleranceFraction >= 0.0 && s.durationToleranceFraction <= 1.0);

        // Checked in double before anything is turned into an int, so a huge window cannot
        // overflow on its way to the size test.
        const auto window = std::ceil (s.windowSeconds * sampleRate);
        const auto lag = std::ceil (s.maxLagSeconds * sampleRate);

        // A product that overflowed to infinity fails the isfinite test rather than slipping past
        // the size comparison.
        if (! std::isfinite (window + lag) || window + lag > largestAnalysisSamples)
            throw std::invalid_argument ("Sample similarity analysis window is too large");

        SampleSimilarityLengths lengths;
        lengths.windowSamples = samplesFor (s.windowSeconds, sampleRate);
        lengths.maxLagSamples = samplesFor (s.maxLagSeconds, sampleRate);
        lengths.minimumWindowSamples = samplesFor (s.minimumWindowSeconds, sampleRate);
        // At 44100 Hz with the defaults this is 11025 + 221 = 11246 samples.
        lengths.analysisSamples = lengths.windowSamples + lengths.maxLagSamples;
        return lengths;
    }

    int sampleSimilarityAnalysisSamples (double sampleRate, const SampleSimilaritySettings& settings)
    {
        return validateSampleSimilaritySettings (sampleRate, settings).analysisSamples;
    }
} // namespace kalvor::pluginhost
