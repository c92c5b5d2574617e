#pragma once

#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <optional>

namespace kalvor::pluginhost
{
    /** What a range of audio holds that a 24-bit WAV file cannot: its peak, and the samples
        beyond full scale, which the file stores cut to full scale. */
    struct WrittenLevels
    {
        /** The largest absolute sample (1.0 is full scale). */
        float peak = 0.0f;

        /** Samples, over every channel, above full scale. */
        std::int64_t clippedSamples = 0;
    };

    /** The levels of `sampleCount` samples of every channel of `audio` from `startSample`. */
    WrittenLevels measureWrittenLevels (const juce::AudioBuffer<float>& audio, int startSample, int sampleCount);

    /** How loud a sweep's captures came out, over every WAV file it wrote: the plug-in's
        peak, and what the files lost where the plug-in played above full scale. The files
        themselves hold the clipped audio; this tells the user to turn the plug-in down and
        capture again. */
    struct CaptureClipping
    {
        /** The largest absolute sample the plug-in played into any file (1.0 is full scale). */
        float peak = 0.0f;

        /** Samples above full scale, over every file. */
        std::int64_t clippedSamples = 0;

        /** Each file with such samples, relative to the capture folder (the bus folder, the
            platform's separator and the file name), in the order they were written. */
        juce::StringArray clippedFiles;

        bool hasClipped() const noexcept { return clippedSamples > 0; }

        /** Adds one file's levels. */
        void add (const WrittenLevels& levels, const juce::String& relativePath);

        /** The peak in dBFS, or nothing for silence. */
        std::optional<double> peakDecibels() const;
    };

    /** A peak in dBFS with its sign and two decimals: "+1.49 dBFS", "-0.50 dBFS". */
    juce::String formatPeakDecibels (double decibels);

    /** The sentence that tells of a sweep's clipping, or an empty string when nothing
        clipped: "67 samples in 15 files went above full scale (peak +1.49 dBFS) and were
        clipped. Turn the plug-in's output down and capture again." */
    juce::String formatClippingWarning (const CaptureClipping& clipping);
} // namespace kalvor::pluginhost
