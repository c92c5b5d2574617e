#pragma once

#include "pluginhost/engine/CaptureClipping.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace kalvor::pluginhost
{
    /** Writes `sampleCount` samples of every channel of `audio` from `startSample` as a new
        24-bit PCM WAV file at `sampleRate`, without metadata. The file must not exist yet.
        Throws std::runtime_error unless every byte, the closing header included, reached
        the file; a failed write leaves what was written. Returns the levels of what it
        wrote, so that the caller can tell when the file clipped it. */
    WrittenLevels writeCaptureWav (const juce::File& file,
                                   const juce::AudioBuffer<float>& audio,
                                   double sampleRate,
                                   int startSample,
                                   int sampleCount);

    /** Writes a range of a captured bus with `storedChannels` channels: the bus as it is when
        the counts agree; one channel from several holds their average; two from one hold it
        twice; otherwise the first channels are copied and the rest left silent. Throws
        std::logic_error for a count below one, else as writeCaptureWav (levels included). */
    WrittenLevels writeBusWav (const juce::File& file,
                               const juce::AudioBuffer<float>& busAudio,
                               int storedChannels,
                               double sampleRate,
                               int startSample,
                               int sampleCount);

    /** Writes a silent WAV file of the given channels and length. */
    void writeSilentWav (const juce::File& file, double sampleRate, int numChannels, int sampleCount);

    /** Rewrites a two-channel WAV file as one channel holding the average of both. The mono
        file is written complete beside it and then takes its place, so a failure at any
        step leaves the two-channel file as it was. Throws std::runtime_error. */
    void convertCapturedWavToMono (const juce::File& file);
} // namespace kalvor::pluginhost
