#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

/** Answers "what is the largest excursion in this sample range" without rescanning the
    audio: per channel (the first two), level 0 keeps the signed extreme of every block of
    64 samples and each further level keeps the larger of each pair below it.

    Of two values the one of larger magnitude wins, the positive one when the magnitudes
    are equal, so a pyramid query gives exactly what a direct scan gives. */
class PeakPyramid
{
public:
    /** Samples per entry of level 0. */
    static constexpr int blockSize = 64;

    PeakPyramid() = default;

    /** Builds the levels for the first two channels of the buffer, replacing what was there. */
    void build (const juce::AudioBuffer<float>& buffer);

    /** Forgets everything; queries then scan directly. */
    void clear();

    /** The signed extreme of larger magnitude among the samples [firstSample,
        firstSample + numSamples) of one channel, the range limited to the buffer; 0 for an
        empty range or a missing channel. Uses the levels when they were built from this
        very buffer and the range spans a whole block; otherwise scans the samples. */
    float getPeak (const juce::AudioBuffer<float>& buffer, int channel, int firstSample, int numSamples) const;

    /** getPeak of each of the consecutive ranges [edges[i], edges[i + 1]) of one channel,
        i < numRanges, into peaks: the same values, found faster when the ranges sweep the
        buffer from left to right, as the pixels of a view do. The edges must not decrease;
        they are limited to the buffer. */
    void getPeaks (const juce::AudioBuffer<float>& buffer, int channel, const int* edges, int numRanges, float* peaks) const;

    /** The signed extreme of larger magnitude among the samples, scanned directly. */
    static float measurePeak (const juce::AudioBuffer<float>& buffer, int channel, int firstSample, int numSamples);

    /** Number of levels built for a channel (0 when none). */
    int getNumLevels (int channel) const;

    /** Of two peaks, the one of larger magnitude; the larger value when the magnitudes are equal. */
    static float strongerOf (float a, float b) noexcept
    {
        const auto magnitudeA = std::abs (a);
        const auto magnitudeB = std::abs (b);

        if (magnitudeA != magnitudeB)
            return magnitudeA > magnitudeB ? a : b;

        return std::max (a, b);
    }

private:
    struct ChannelLevels
    {
        const float* data = nullptr;
        std::vector<std::vector<float>> levels;
    };

    bool isBuiltFrom (const juce::AudioBuffer<float>& buffer, int channel) const;
    static float combineLevels (const ChannelLevels& channelLevels, int firstBlock, int endBlock, float peak);

    std::array<ChannelLevels, 2> channels;
    int numSamples = 0;
    int numChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakPyramid)
};
