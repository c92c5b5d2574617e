#pragma once

#include "pluginhost/engine/SampleSimilarityRecords.h"

#include <cmath>
#include <cstdint>
#include <juce_core/juce_core.h>
#include <vector>

/** Captures for the duplicate analysis's tests and benchmarks: decaying noise bursts, the
    same burst delayed, scaled or flipped, and sweeps laid out as an instrument plays them. */
namespace similarityfixtures
{
    using namespace kalvor::pluginhost;

    /** A burst of noise that decays over its length, the same for the same seed; each
        channel has a noise of its own. */
    inline juce::AudioBuffer<float> burst (int numChannels, int length, std::uint32_t seed, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> audio (numChannels, length);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            juce::Random random (static_cast<juce::int64> (seed) * 131 + channel);

            for (int i = 0; i < length; ++i)
            {
                const auto envelope = std::exp (-4.0f * static_cast<float> (i) / static_cast<float> (length));
                audio.setSample (channel, i, amplitude * envelope * (2.0f * random.nextFloat() - 1.0f));
            }
        }

        return audio;
    }

    /** The audio started `delay` samples later (zeros first), cut to the same length. */
    inline juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& audio, int delay)
    {
        juce::AudioBuffer<float> result (audio.getNumChannels(), audio.getNumSamples());
        result.clear();

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            result.copyFrom (channel, delay, audio, channel, 0, audio.getNumSamples() - delay);

        return result;
    }

    inline juce::AudioBuffer<float> scaled (juce::AudioBuffer<float> audio, float gain)
    {
        audio.applyGain (gain);
        return audio;
    }

    /** A one-channel buffer as two equal channels. */
    inline juce::AudioBuffer<float> twoChannels (const juce::AudioBuffer<float>& mono)
    {
        juce::AudioBuffer<float> audio (2, mono.getNumSamples());
        audio.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
        audio.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());
        return audio;
    }

    inline SampleSimilarityBusWindow bus (int busIndex, juce::AudioBuffer<float> audio)
    {
        return { busIndex, std::move (audio) };
    }

    inline SampleSimilarityCapture capture (int captureIndex, std::vector<SampleSimilarityBusWindow> windows, std::int64_t fullSampleCount = 44100, int velocity = -1)
    {
        SampleSimilarityCapture result;
        result.captureIndex = captureIndex;
        result.velocity = velocity >= 0 ? velocity : 127 - captureIndex;
        result.fullSampleCount = fullSampleCount;
        result.busWindows = std::move (windows);
        return result;
    }

    /** A velocity sweep of one stereo bus as a sampled instrument gives it: velocities 127
        down to 1, `passes` captures each, `layers` velocity layers each playing its own
        sample (a distinct burst) at the velocity's gain, every capture a few samples later
        or earlier than the others of its layer. Each capture keeps `windowSamples` samples
        of its `fullSampleCount`. */
    inline std::vector<SampleSimilarityCapture> sweep (int passes, int layers, int windowSamples, std::int64_t fullSampleCount)
    {
        std::vector<juce::AudioBuffer<float>> samples;

        for (int layer = 0; layer < layers; ++layer)
            samples.push_back (burst (2, windowSamples, static_cast<std::uint32_t> (1000 + layer)));

        std::vector<SampleSimilarityCapture> captures;
        int index = 0;

        for (int velocity = 127; velocity >= 1; --velocity)
            for (int pass = 0; pass < passes; ++pass, ++index)
            {
                const auto layer = std::min (layers - 1, (velocity - 1) * layers / 127);
                const auto gain = static_cast<float> (velocity) / 127.0f;
                const auto lag = (index * 7) % 5;
                captures.push_back (capture (index,
                                             { bus (0, delayed (scaled (samples[static_cast<size_t> (layer)], gain), lag)) },
                                             fullSampleCount - lag,
                                             velocity));
            }

        return captures;
    }
} // namespace similarityfixtures
