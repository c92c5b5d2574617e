#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kalvor::pluginhost
{
    /** One left/right difference measurement. */
    struct StereoDifference
    {
        /** RMS of the difference over the louder channel's RMS: 0 for identical channels,
            1 with one channel silent, 2 for opposite channels. */
        double value = 0.0;

        /** Samples that took part; 0 means nothing was measured. */
        int sampleCount = 0;
    };

    /** The settings of a mono/stereo verdict. */
    struct MonoDetectionSettings
    {
        /** A difference below this is mono content (finite, not negative). */
        double monoDifferenceThreshold = 0.0;

        /** Samples quieter than this on both channels are left out (finite). */
        float signalFloorDb = 0.0f;
    };

    /** A mono/stereo verdict of two channels. */
    struct MonoDetection
    {
        /** 0 nothing measured, 1 mono, 2 stereo. */
        int verdict = 0;
        double difference = 0.0;
        int sampleCount = 0;
    };

    /** Measures how much two channels differ over the samples where either is louder than
        the floor (linear). No result for null channels, no samples or a floor that is not
        finite or is negative, or when the measured samples carry no energy. */
    StereoDifference measureStereoDifference (const float* left, const float* right, int sampleCount, float signalFloor);

    /** measureStereoDifference of two pairs of channels of the same length, A then B: the
        same results, bit for bit, found in one pass in which the additions of one pair
        overlap the other's. Audio thread: no allocation, no lock. */
    std::array<StereoDifference, 2> measureStereoDifferences (const float* leftA,
                                                              const float* rightA,
                                                              const float* leftB,
                                                              const float* rightB,
                                                              int sampleCount,
                                                              float signalFloor) noexcept;

    /** Whether the first two channels of a buffer carry mono content over a range (cut to
        the buffer). Throws std::invalid_argument for fewer than two channels or bad settings. */
    MonoDetection detectMonoCompatibleStereo (const juce::AudioBuffer<float>& buffer,
                                              int startSample,
                                              int sampleCount,
                                              const MonoDetectionSettings& settings);

    /** A level in dB as linear amplitude, with -200 dB and below as 0. */
    float decibelsToGainWithSilenceFloor (float decibels);
} // namespace kalvor::pluginhost
