/*
 * Measures a range of audio before it is written to a WAV file, counting each sample above full
 * scale on every channel and keeping the overall peak. CaptureClipping::add folds these per-file
 * levels into a sweep-wide total, listing only files that clipped. The formatting functions turn
 * the total into a dBFS figure and a warning sentence.
 */
#include "pluginhost/engine/CaptureClipping.h"

#include <algorithm>
#include <cmath>

namespace kalvor::pluginhost
{
    // The caller must keep startSample and sampleCount within the buffer; the range is read
    // unchecked on every channel.
    WrittenLevels measureWrittenLevels (const juce::AudioBuffer<float>& audio, int startSample, int sampleCount)
    {
        WrittenLevels levels;

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto* samples = audio.getReadPointer (channel, startSample);

            for (int i = 0; i < sampleCount; ++i)
            {
                const auto magnitude = std::abs (samples[i]);
                levels.peak = std::max (levels.peak, magnitude);

                // Full scale itself fits the file; only what lies beyond it is cut.
                if (magnitude > 1.0f)
                    ++levels.clippedSamples;
            }
        }

        return levels;
    }

    void CaptureClipping::add (const WrittenLevels& levels, const juce::String& relativePath)
    {
        peak = std::max (peak, levels.peak);

        // A file without clipped samples still raises the peak but is not listed.
        if (levels.clippedSamples > 0)
        {
            clippedSamples += levels.clippedSamples;
            clippedFiles.add (relativePath);
        }
    }

    std::optional<double> CaptureClipping::peakDecibels() const
    {
        // Zero, negative and NaN peaks all give nothing, which keeps log10 away from zero and
        // negative input.
        if (! (peak > 0.0f))
            return std::nullopt;

        // Example: a peak of 1.187 gives about +1.49 dBFS, and a peak of 0.5 gives about -6.02
        // dBFS.
        return 20.0 * std::log10 (static_cast<double> (peak));
    }

    juce::String formatPeakDecibels (double decibels)
    {
        // Zero also gets the plus sign: 0.0 becomes "+0.00 dBFS".
        return (decibels >= 0.0 ? "+" : "") + juce::String (decibels, 2) + " dBFS";
    }

    juce::String formatClippingWarning (const CaptureClipping& clipping)
    {
        if (! clipping.hasClipped())
            return {};

        const auto files = clipping.clippedFiles.size();
        juce::String text;
        text << clipping.clippedSamples << (clipping.clippedSamples == 1 ? " sample in " : " samples in ")
             << files << (files == 1 ? " file" : " files") << " went above full scale";

        // The peak part is left out when the peak gives no dBFS value.
        if (const auto decibels = clipping.peakDecibels())
            text << " (peak " << formatPeakDecibels (*decibels) << ")";

        text << " and " << (clipping.clippedSamples == 1 ? "was" : "were") << " clipped. Turn the plug-in's output down and capture again.";
        return text;
    }
} // namespace kalvor::pluginhost
