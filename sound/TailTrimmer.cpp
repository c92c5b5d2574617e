/*
 * Finds a hit's end with a peak envelope that decays per sample; the constructors turn decibels
 * and seconds into the linear threshold, decay coefficient and hold count that findTailEnd reads.
 */
#include "sound/TailTrimmer.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Nearest whole number of samples (halves to even), at least 1. */
    int samplesFor (double sampleRate, double seconds)
    {
        // At 48000 Hz, 15 ms gives 720 samples and 35 ms gives 1680.
        return std::max (1, static_cast<int> (std::nearbyint (sampleRate * seconds)));
    }
} // namespace

TailTrimmer::TailTrimmer (double sampleRate, float thresholdDb)
    : TailTrimmer (sampleRate, thresholdDb, standardReleaseSeconds, standardHoldSeconds)
{
}

// -60 dB gives a threshold of 0.001, and -100 dB or lower gives 0, so any nonzero sample is sound;
// 720 release samples give a coefficient of 0.001^(1/720), which brings the envelope down 60 dB in
// 720 samples.
TailTrimmer::TailTrimmer (double sampleRate, float thresholdDb, double releaseSeconds, double holdSeconds)
    : threshold (thresholdDb > -100.0f ? std::pow (10.0f, thresholdDb * 0.05f) : 0.0f),
      releaseCoefficient (std::pow (0.001f, 1.0f / static_cast<float> (samplesFor (sampleRate, releaseSeconds)))),
      holdSamples (samplesFor (sampleRate, holdSeconds))
{
}

std::optional<int> TailTrimmer::findTailEnd (const juce::AudioBuffer<float>& buffer, int start, int end) const
{
    const auto length = buffer.getNumSamples();
    const auto first = std::clamp (start, 0, length);
    const auto last = std::clamp (end, first, length);

    if (first >= last)
        return std::nullopt;

    const auto numChannels = buffer.getNumChannels();
    const auto* const* channels = buffer.getArrayOfReadPointers();
    float envelope = 0.0f;
    bool heard = false;
    int quiet = 0;

    for (int i = first; i < last; ++i)
    {
        float peak = 0.0f;

        for (int channel = 0; channel < numChannels; ++channel)
            peak = std::max (peak, std::abs (channels[channel][i]));

        envelope = std::max (releaseCoefficient * envelope, peak);

        if (envelope > threshold)
        {
            heard = true;
            quiet = 0;
        }
        else if (heard && ++quiet >= holdSamples)
        {
            // Quiet samples count only once the range was heard: with 1680 hold samples this
            // returns one past the 1680th consecutive quiet sample.
            return i + 1;
        }
    }

    return std::nullopt;
}
