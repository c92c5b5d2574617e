#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** RMS level measurement shared by round-robin grouping, round-robin import planning
    and the plug-in capture engine. */
namespace kalvor::pluginhost
{
    /** The RMS window in samples for a window of `windowMs` milliseconds (1 to 1000) at
    `sampleRate`: rounded to the nearest sample (halves to even), at least 1.
    Throws std::invalid_argument for a window outside 1..1000 ms or a sample rate
    that gives no usable window (a sound whose rate is still unset, for instance). */
    int measureRmsWindowSamples (double sampleRate, int windowMs);

    /** The RMS level in dB of `numSamples` samples from `startSample`, all channels
    together, floored at -100 dB (silence, no samples or no channels).
    Throws std::out_of_range when the span is not inside the buffer. */
    float measureRmsDb (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
} // namespace kalvor::pluginhost
