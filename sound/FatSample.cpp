/*
 * Collects the layers of one hit, one per track, each cut from a source buffer with an optional
 * linear fade-out. cutLayer copies the span into shared LayerAudio. appendLayer then records that
 * audio with its level, span and a buffer view over its channels, so that parallel vectors share
 * one index per layer. The addLayer overload that takes a shared source reuses an earlier sample's
 * LayerAudio when the source, span, fade and rate are unchanged. StreamLayer computes the same
 * kind of linear fade for block-wise playback. loadLayerFile reads one file of a job into that
 * job's result slot.
 */
#include "sound/FatSample.h"
#include "app/Utf8Text.h"

#include "app/Utf8Text.h"
#include "sound/AudioFileReading.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <stdexcept>

// Gain falls linearly from 1 at fadeStart to 0 at fadeStart+fadeLength. For example, with
// fadeStart 100, fadeLength 50 and position 125: (150-125)/50 = 0.5.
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
    // Gives the gain just past the block's last sample; a zero or negative length uses the
    // position itself.
    return fadeGainAt (length > 0 ? position + length : position);
}

void FatSample::StreamLayer::applyFadeOut (juce::AudioBuffer<float>& block, juce::int64 position, int length) const
{
    if (fadeLength <= 0 || length <= 0)
        return;

    // Ramps only where the block overlaps the fade. For block 120..170 and fade 100..150, the
    // overlap is 120..150: 30 samples at offset 0, ramping 0.6 to 0.
    const auto overlapStart = std::max (position, static_cast<juce::int64> (fadeStart));
    const auto overlapEnd = std::min (position + length, static_cast<juce::int64> (fadeStart) + fadeLength);

    if (overlapEnd <= overlapStart)
        return;

    block.applyGainRamp (static_cast<int> (overlapStart - position),
                         static_cast<int> (overlapEnd - overlapStart),
                         fadeGainAt (overlapStart),
                         fadeGainAt (overlapEnd));
}

// A non-positive rate falls back to 44100. The formats are registered for loadLayerFile.
FatSample::FatSample (double sampleRateToUse)
    : sampleRate (sampleRateToUse > 0.0 ? sampleRateToUse : 44100.0)
{
    formatManager.registerBasicFormats();
}

std::shared_ptr<const FatSample::LayerAudio> FatSample::cutLayer (const juce::AudioBuffer<float>& source,
                                                                  int startSample,
                                                                  int endSample,
                                                                  int fadeOutMs,
                                                                  double rate,
                                                                  std::weak_ptr<juce::AudioBuffer<float>> origin)
{
    const auto length = endSample - startSample;
    const auto numChannels = source.getNumChannels();
    auto cut = std::make_shared<LayerAudio>();
    auto& layer = cut->audio;
    // The buffer is left uninitialised because every sample is then either copied or cleared.
    layer.setSize (numChannels, length, false, false, false);
    cut->source = std::move (origin);
    cut->sourceStart = startSample;
    cut->sourceEnd = endSample;
    cut->fadeOutMs = fadeOutMs;
    cut->sampleRate = rate;

    if (source.hasBeenCleared())
        layer.clear();
    else
        for (int channel = 0; channel < numChannels; ++channel)
            layer.copyFrom (channel, 0, source, channel, startSample, length);

    if (fadeOutMs != 0)
    {
        int fadeLength = 0;

        if (rate > 0.0 && fadeOutMs > 0 && length > 0)
        {
            // Converts milliseconds to samples, truncated: 10 ms at 48000 Hz gives 480. A
            // non-finite result, or one at least as long as the cut, fades the whole cut.
            const auto samples = static_cast<double> (fadeOutMs) * rate / 1000.0;
            fadeLength = (! std::isfinite (samples) || samples >= length) ? length : static_cast<int> (samples);
        }

        // The last sample keeps 1/fadeLength of its level rather than falling to 0.
        if (fadeLength > 0 && ! layer.hasBeenCleared())
            for (int channel = 0; channel < numChannels; ++channel)
            {
                auto* samples = layer.getWritePointer (channel, length - fadeLength);
                const auto step = 1.0f / static_cast<float> (fadeLength);

                // With fadeLength 4, the gains are 1, 0.75, 0.5 and 0.25.
                for (int i = 0; i < fadeLength; ++i)
                    samples[i] *= 1.0f - static_cast<float> (i) * step;
            }
    }

    // These pointers address cut->audio; the buffer view built in appendLayer reads through them.
    for (int channel = 0; channel < numChannels; ++channel)
        cut->channels.push_back (layer.getWritePointer (channel));

    return cut;
}

void FatSample::appendLayer (std::shared_ptr<const LayerAudio> cut, bool silent, int startSample, int endSample, float levelDb)
{
    const auto length = endSample - startSample;
    // Makes a non-owning view over the cut's channels; layerAudio below keeps the cut alive for as
    // long as the view exists.
    juce::AudioBuffer<float> layer (const_cast<float* const*> (cut->channels.data()), static_cast<int> (cut->channels.size()), length);

    if (silent)
        layer.clear(); // marks it silent; its samples are zero already

    maxLayerLength = std::max (maxLayerLength, static_cast<juce::int64> (length));

    float level = levelDb;

    // A level not above -100, including NaN, is measured from the peak instead: a peak of 0.5
    // gives about -6.02 dB, and silence gives -100.
    if (! (levelDb > -100.0f))
    {
        const auto peak = length > 0 ? layer.getMagnitude (0, length) : 0.0f;
        level = peak > 0.0f ? std::max (20.0f * std::log10 (peak), -100.0f) : -100.0f;
    }

    // The sample's start is the start of its first layer.
    if (layers.empty())
        start = startSample;

    levels.push_back (level);
    layers.push_back (std::move (layer));
    layerAudio.push_back (std::move (cut));
    streamLayers.push_back ({});
    spans.emplace_back (startSample, endSample);
}

void FatSample::addLayer (const juce::AudioBuffer<float>& source, int startSample, int endSample, int fadeOutMs, float levelDb)
{
    appendLayer (cutLayer (source, startSample, endSample, fadeOutMs, sampleRate, {}), source.hasBeenCleared(), startSample, endSample, levelDb);
}

void FatSample::addLayer (const std::shared_ptr<juce::AudioBuffer<float>>& source,
                          int startSample,
                          int endSample,
                          int fadeOutMs,
                          float levelDb,
                          const FatSample* previous,
                          std::size_t layerIndex)
{
    const bool silent = source->hasBeenCleared();

    // Reuse requires a non-silent source, an earlier layer at this index, the same live source
    // buffer, and equal span, fade, rate and channel count. Otherwise a new cut is made that keeps
    // a weak reference to the source for the next comparison.
    if (! silent && previous != nullptr && layerIndex < previous->layerAudio.size())
    {
        const auto& earlier = previous->layerAudio[layerIndex];

        if (earlier->source.lock() == source && earlier->sourceStart == startSample && earlier->sourceEnd == endSample
            && earlier->fadeOutMs == fadeOutMs && earlier->sampleRate == sampleRate
            && static_cast<int> (earlier->channels.size()) == source->getNumChannels())
        {
            appendLayer (earlier, false, startSample, endSample, levelDb);
            return;
        }
    }

    appendLayer (cutLayer (*source, startSample, endSample, fadeOutMs, sampleRate, source), silent, startSample, endSample, levelDb);
}

void FatSample::loadLayerFile (LayerFileJob& job, int index)
{
    // at() throws when the index is beyond the job's file names.
    const auto& fileName = job.fileNames.at (static_cast<std::size_t> (index));
    const auto path = job.folder / kalvor::studio::pathFromUtf8 (fileName);
    const juce::File file (kalvor::studio::fileOf (path));

    if (! file.existsAsFile())
        throw std::runtime_error (fmt::format ("{} does not exist", fileName));

    const auto opened = audiofiles::OpenedAudioFile::open (file, formatManager);

    if (opened == nullptr)
        throw std::runtime_error (audiofiles::cannotRead (kalvor::studio::juceText (fileName)));

    // The file is read before the lock is taken; only the store into job.results happens under
    // job.mutex.
    auto audio = opened->readAll (static_cast<int> (opened->getReader().numChannels));

    const std::lock_guard lock (job.mutex);
    job.results.at (static_cast<std::size_t> (index)) = std::move (audio);
}
