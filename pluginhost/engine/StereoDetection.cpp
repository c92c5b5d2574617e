#include "pluginhost/engine/StereoDetection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kalvor::pluginhost
{
    StereoDifference measureStereoDifference (const float* left, const float* right, int sampleCount, float signalFloor)
    {
        if (left == nullptr || right == nullptr || sampleCount <= 0 || ! std::isfinite (signalFloor) || signalFloor < 0.0f)
            return {};

        double leftSum = 0.0, rightSum = 0.0, differenceSum = 0.0;
        int counted = 0;

        for (int i = 0; i < sampleCount; ++i)
        {
            const auto l = left[i];
            const auto r = right[i];

            if (std::max (std::abs (l), std::abs (r)) <= signalFloor)
                continue;

            const auto d = static_cast<double> (l) - static_cast<double> (r);
            leftSum += static_cast<double> (l) * l;
            rightSum += static_cast<double> (r) * r;
            differenceSum += d * d;
            ++counted;
        }

        if (counted == 0)
            return {};

        const auto louder = std::max (std::sqrt (leftSum / counted), std::sqrt (rightSum / counted));

        if (! (louder > 0.0))
            return {};

        return { std::sqrt (differenceSum / counted) / louder, counted };
    }

    MonoDetection detectMonoCompatibleStereo (const juce::AudioBuffer<float>& buffer,
                                              int startSample,
                                              int sampleCount,
                                              const MonoDetectionSettings& settings)
    {
        if (buffer.getNumChannels() < 2)
            throw std::invalid_argument ("Stereo difference detection needs two channels");

        if (! std::isfinite (settings.monoDifferenceThreshold) || settings.monoDifferenceThreshold < 0.0)
            throw std::invalid_argument ("Mono difference threshold must be finite and non-negative");

        if (! std::isfinite (settings.signalFloorDb))
            throw std::invalid_argument ("Meaningful signal floor must be finite");

        const auto length = buffer.getNumSamples();
        const auto start = std::clamp (startSample, 0, length);
        const auto count = sampleCount > 0 ? std::min (sampleCount, length - start) : 0;

        const auto measured = measureStereoDifference (buffer.getReadPointer (0) + start,
                                                       buffer.getReadPointer (1) + start,
                                                       count,
                                                       decibelsToGainWithSilenceFloor (settings.signalFloorDb));

        if (measured.sampleCount == 0)
            return { 0, measured.value, 0 };

        return { measured.value < settings.monoDifferenceThreshold ? 1 : 2, measured.value, measured.sampleCount };
    }

    float decibelsToGainWithSilenceFloor (float decibels)
    {
        return decibels > -200.0f ? static_cast<float> (std::pow (10.0, static_cast<double> (decibels) * 0.05)) : 0.0f;
    }
} // namespace kalvor::pluginhost
