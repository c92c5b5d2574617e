#include "sound/FatSample.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <stdexcept>

float FatSample::StreamLayer::fadeGainAt (juce::int64 position) const
{
    if (fadeLength <= 0 || position < fadeStart)
        return 1.0f;

    const auto fadeEnd = static_cast<juce::int64> (fadeStart) + fadeLength;

    if (position >= fadeEnd)
        return 0.0f;

    return static_cast<float> (fadeEnd - position) / static_cast<float> (fadeLength);
}

float FatSample::StreamLayer::fadeGainAtBlockEnd (juce::int64 position, int length) const
{
    return fadeGainAt (length > 0 ? position + length : position);
}

void FatSample::StreamLayer::applyFadeOut (juce::AudioBuffer<float>& block, juce::int64 position, int length) const
{
    if (fadeLength <= 0 || length <= 0)
        return;

    const auto overlapStart = std::max (position, static_cast<juce::int64> (fadeStart));
    const auto overlapEnd = std::min (position + length, static_cast<juce::int64> (fadeStart) + fadeLength);

    if (overlapEnd <= overlapStart)
        return;

    block.applyGainRamp (static_cast<int> (overlapStart - position),
                         static_cast<int> (overlapEnd - overlapStart),
                         fadeGainAt (overlapStart),
                         fadeGainAt (overlapEnd));
}

FatSample::FatSample (double sampleRateToUse)
    : sampleRate (sampleRateToUse > 0.0 ? sampleRateToUse : 44100.0)
{
    formatManager.registerBasicFormats();
}

void FatSample::addLayer (const juce::AudioBuffer<float>& source, int startSample, int endSample, int fadeOutMs, float levelDb)
{
    const auto length = endSample - startSample;
    const auto numChannels = source.getNumChannels();
    juce::AudioBuffer<float> layer (numChannels, length);

    if (source.hasBeenCleared())
        layer.clear();
    else
        for (int channel = 0; channel < numChannels; ++channel)
            layer.copyFrom (channel, 0, source, channel, startSample, length);

    if (fadeOutMs != 0)
    {
        int fadeLength = 0;

        if (sampleRate > 0.0 && fadeOutMs > 0 && length > 0)
        {
            const auto samples = static_cast<double> (fadeOutMs) * sampleRate / 1000.0;
            fadeLength = (! std::isfinite (samples) || samples >= length) ? length : static_cast<int> (samples);
        }

        // The last sample keeps 1/fadeLength of its level rather than falling to 0.
        if (fadeLength > 0 && ! layer.hasBeenCleared())
            for (int channel = 0; channel < numChannels; ++channel)
            {
                auto* samples = layer.getWritePointer (channel, length - fadeLength);
                const auto step = 1.0f / static_cast<float> (fadeLength);

                for (int i = 0; i < fadeLength; ++i)
                    samples[i] *= 1.0f - static_cast<float> (i) * step;
            }
    }

    maxLayerLength = std::max (maxLayerLength, static_cast<juce::int64> (length));

    float level = levelDb;

    if (! (levelDb > -100.0f))
    {
        const auto peak = length > 0 ? layer.getMagnitude (0, length) : 0.0f;
        level = peak > 0.0f ? std::max (20.0f * std::log10 (peak), -100.0f) : -100.0f;
    }

    if (layers.empty())
        start = startSample;

    levels.push_back (level);
    layers.push_back (std::move (layer));
    streamLayers.push_back ({});
    spans.emplace_back (startSample, endSample);
}

void FatSample::loadLayerFile (LayerFileJob& job, int index)
{
    const auto& fileName = job.fileNames.at (static_cast<std::size_t> (index));
    const auto path = job.folder / std::filesystem::path (fileName);
    const juce::File file (juce::String (path.string()));

    if (! file.existsAsFile())
        throw std::runtime_error (fmt::format ("{} does not exist", fileName));

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr)
        throw std::runtime_error (fmt::format ("{} is not an audio file Studio can read", fileName));

    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        throw std::runtime_error ("file length too big");

    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), length);
    reader->read (&audio, 0, length, 0, true, true);

    const std::lock_guard lock (job.mutex);
    job.results.at (static_cast<std::size_t> (index)) = std::move (audio);
}
