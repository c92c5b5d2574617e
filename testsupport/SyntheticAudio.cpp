/*
 * Builds audio buffers with known contents for tests: silence, seeded noise and decaying sine
 * bursts, each in a shared_ptr, plus a helper that overwrites a range of samples with a constant.
 * The drum buffer starts from the silent one, so samples outside the hits stay zero. The noise
 * comes from an mt19937 seeded with the given value, so a given seed repeats its samples on the
 * same build.
 */
#include "testsupport/SyntheticAudio.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kalvor::testsupport
{
    std::shared_ptr<juce::AudioBuffer<float>> makeSilentBuffer (int numChannels, int numSamples)
    {
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (numChannels, numSamples);
        buffer->clear(); // marks it as silent until something writes into it
        return buffer;
    }

    void fillSamples (juce::AudioBuffer<float>& buffer, int channel, int start, int count, float value)
    {
        // A negative channel selects all channels, not only -1. Bounds are not checked here, so
        // start + count must fit the buffer.
        const auto first = channel < 0 ? 0 : channel;
        const auto last = channel < 0 ? buffer.getNumChannels() : channel + 1;

        for (int c = first; c < last; ++c)
            std::fill_n (buffer.getWritePointer (c, start), count, value);
    }

    std::shared_ptr<juce::AudioBuffer<float>> makeNoiseBuffer (int numChannels, int numSamples, std::uint32_t seed, float amplitude)
    {
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (numChannels, numSamples);
        std::mt19937 random (seed);
        // One generator feeds the channels in order, so channel 1 continues the sequence where
        // channel 0 stopped, and changing numSamples changes every channel after the first.
        std::uniform_real_distribution<float> noise (-amplitude, amplitude);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = buffer->getWritePointer (channel);

            for (int i = 0; i < numSamples; ++i)
                samples[i] = noise (random);
        }

        return buffer;
    }

    std::shared_ptr<juce::AudioBuffer<float>> makeDrumHitsBuffer (int numChannels, int numSamples, double sampleRate, double hitsPerSecond)
    {
        auto buffer = makeSilentBuffer (numChannels, numSamples);
        // Samples from one hit to the next; at 48000 Hz and 4 hits per second that is 12000. The
        // clamp to 1 keeps the loop from stepping by zero when hitsPerSecond exceeds the sample
        // rate.
        const auto interval = std::max (1, static_cast<int> (sampleRate / hitsPerSecond));
        // Per-sample factor that shrinks the envelope by a factor of e every 0.08 s; at 48000 Hz
        // it is exp(-1/3840).
        const auto decay = std::exp (-1.0 / (0.08 * sampleRate));

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = buffer->getWritePointer (channel);
            // Each channel is 0.7 times as loud as the one before it: 1, 0.7, 0.49.
            const auto channelGain = std::pow (0.7, channel);

            // The first hit starts a quarter interval in (3000 samples in the example above). A
            // hit's start level is 0.25 + 0.7 * ((hit * 37) % 10) / 9: hit 0 gives 0.25 and hit 1
            // gives about 0.79.
            for (int hitStart = interval / 4, hit = 0; hitStart < numSamples; hitStart += interval, ++hit)
            {
                // Hits alternate between loud and soft, like a drummer's sweep.
                auto envelope = channelGain * (0.25 + 0.7 * ((hit * 37) % 10) / 9.0);
                // Phase step per sample of a sine at 90 Hz on channel 0, 105 Hz on channel 1, and
                // so on.
                const auto frequency = 2.0 * juce::MathConstants<double>::pi * (90.0 + 15.0 * channel) / sampleRate;
                // A hit lasts until the next one starts, so the last hit may be cut short by the
                // end of the buffer.
                const auto end = std::min (numSamples, hitStart + interval);

                for (int i = hitStart; i < end; ++i)
                {
                    samples[i] = static_cast<float> (envelope * std::sin (frequency * (i - hitStart)));
                    envelope *= decay;
                }
            }
        }

        return buffer;
    }
} // namespace kalvor::testsupport
