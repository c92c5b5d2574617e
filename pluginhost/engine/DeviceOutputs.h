#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvor::pluginhost
{
    /** Silences a device callback's outputs for the block; null channels are skipped. */
    inline void clearDeviceOutputs (float* const* outputs, int numOutputs, int numSamples) noexcept
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], std::max (0, numSamples));
    }
} // namespace kalvor::pluginhost
