#pragma once

#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>

namespace kalvor::testsupport
{
    /** A zeroed buffer shared the way tracks share their audio. */
    std::shared_ptr<juce::AudioBuffer<float>> makeSilentBuffer (int numChannels, int numSamples);

    /** Sets samples [start, start + count) of one channel (or of every channel when channel
        is -1) to a constant value. */
    void fillSamples (juce::AudioBuffer<float>& buffer, int channel, int start, int count, float value);

    /** A buffer of uniform noise in -amplitude..amplitude, the same for the same seed. */
    std::shared_ptr<juce::AudioBuffer<float>> makeNoiseBuffer (int numChannels, int numSamples, std::uint32_t seed, float amplitude = 1.0f);

    /** A buffer of decaying sine bursts ("hits") at regular intervals, each channel slightly
        quieter than the one before: a plausible drum recording for drawing and benchmarks. */
    std::shared_ptr<juce::AudioBuffer<float>> makeDrumHitsBuffer (int numChannels, int numSamples, double sampleRate, double hitsPerSecond);
} // namespace kalvor::testsupport
