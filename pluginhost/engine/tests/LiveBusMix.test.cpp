// The one-pass peak and mix of live play against the plain passes they replace: the
// framework's vector minimum and maximum for the peak and its vector adds into the device
// outputs. Same numbers, bit for bit.

#include "pluginhost/engine/LiveBusMix.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace kalvor::pluginhost;

namespace
{
    // Reference peak: the largest absolute value among each channel's minimum and maximum. It
    // starts at 0, so an all-zero bus gives 0.
    float plainPeak (const juce::AudioBuffer<float>& bus, int numSamples)
    {
        float peak = 0.0f;
        for (int channel = 0; channel < bus.getNumChannels(); ++channel)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (bus.getReadPointer (channel), numSamples);
            peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
        }
        return peak;
    }

    void plainMix (const juce::AudioBuffer<float>& bus, float* const* outputs, int numOutputs, int numSamples)
    {
        const auto channels = bus.getNumChannels();

        if (numOutputs == 1 && channels == 2)
        {
            // A null output is skipped rather than written.
            if (outputs[0] != nullptr)
            {
                // A stereo bus into one output is folded down by adding half of each channel.
                juce::FloatVectorOperations::addWithMultiply (outputs[0], bus.getReadPointer (0), 0.5f, numSamples);
                juce::FloatVectorOperations::addWithMultiply (outputs[0], bus.getReadPointer (1), 0.5f, numSamples);
            }
        }
        else if (channels == 1)
        {
            // A mono bus is added unscaled to at most the first two outputs.
            for (int target = 0; target < std::min (numOutputs, 2); ++target)
                if (outputs[target] != nullptr)
                    juce::FloatVectorOperations::add (outputs[target], bus.getReadPointer (0), numSamples);
        }
        else
        {
            // Otherwise channels map one-to-one onto outputs. Surplus channels or outputs are left
            // alone; for example, a 3-channel bus into 1 output adds channel 0 only.
            for (int target = 0; target < std::min (numOutputs, channels); ++target)
                if (outputs[target] != nullptr)
                    juce::FloatVectorOperations::add (outputs[target], bus.getReadPointer (target), numSamples);
        }
    }

    /** Decaying noise with near-silent stretches. */
    void fill (juce::AudioBuffer<float>& buffer, std::mt19937& random)
    {
        std::normal_distribution<float> noise (0.0f, 0.3f);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, (i / 37) % 4 == 3 ? noise (random) * 1.0e-6f : noise (random) * std::exp (-0.01f * static_cast<float> (i % 200)));
    }
} // namespace

TEST (LiveBusMix, PeaksAndMixesEqualThePlainPasses)
{
    // A fixed seed makes every input repeatable.
    std::mt19937 random (5);

    // Odd and power-of-two lengths are combined with every bus width and output count, including
    // no outputs.
    for (const int numSamples : { 1, 7, 8, 13, 256, 301 })
        for (const int busChannels : { 1, 2, 3, 4 })
            for (const int numOutputs : { 0, 1, 2, 3 })
                for (const bool nullSecondOutput : { false, true })
                {
                    juce::AudioBuffer<float> bus (busChannels, numSamples);
                    fill (bus, random);
                    // At least one channel keeps the buffers valid when numOutputs is 0.
                    juce::AudioBuffer<float> expected (std::max (numOutputs, 1), numSamples), actual (std::max (numOutputs, 1), numSamples);
                    // The outputs start full of noise, so both mixes must add to the existing
                    // content rather than replace it.
                    fill (expected, random);
                    actual.makeCopyOf (expected);

                    std::vector<float*> expectedOutputs, actualOutputs;
                    for (int output = 0; output < numOutputs; ++output)
                    {
                        // A null second output exists only when there are at least two outputs.
                        const bool isNull = nullSecondOutput && output == 1;
                        expectedOutputs.push_back (isNull ? nullptr : expected.getWritePointer (output));
                        actualOutputs.push_back (isNull ? nullptr : actual.getWritePointer (output));
                    }

                    plainMix (bus, expectedOutputs.data(), numOutputs, numSamples);
                    const auto peak = livebusmix::meterAndMix (bus.getArrayOfReadPointers(), busChannels, actualOutputs.data(), numOutputs, numSamples);
                    const auto context = ::testing::Message() << numSamples << " samples, " << busChannels << " channels, " << numOutputs << " outputs";

                    // The peaks must match with exact float equality, not within a tolerance.
                    ASSERT_EQ (peak, plainPeak (bus, numSamples)) << context;
                    for (int output = 0; output < expected.getNumChannels(); ++output)
                        ASSERT_EQ (std::memcmp (expected.getReadPointer (output), actual.getReadPointer (output), sizeof (float) * static_cast<size_t> (numSamples)), 0)
                            << context << ", output " << output;
                }
}
