#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvor::pluginhost::livebusmix
{
    /** Adds one output bus's block into the device outputs as live play mixes it, and
        returns the bus's peak: the largest absolute sample over its channels (infinite when
        a sample is; samples that are not numbers are passed over). A two-channel bus on a
        single device output is heard there at half gain per channel; otherwise a
        one-channel bus is added to device outputs 0 and 1 and a wider bus adds channel j
        to device output j. Null device outputs are skipped. Each channel is read once.
        Audio thread: no allocation, no lock. */
    float meterAndMix (const float* const* busChannels, int numBusChannels, float* const* outputs, int numOutputs, int numSamples) noexcept;
} // namespace kalvor::pluginhost::livebusmix
