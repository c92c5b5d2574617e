/*
 * Works out a render's stop limits once, from the policy, sample rate, length, last MIDI event and
 * latency, then follows peaks block by block. The envelope, quiet count and heard flag carry
 * across follow calls, so blocks must come in order, with start equal to the number of samples
 * already followed.
 */
#include "pluginhost/engine/SilenceStopDetector.h"

#include "pluginhost/engine/StereoDetection.h"

#include <algorithm>
#include <cmath>

namespace kalvor::pluginhost
{
    SilenceStopDetector::SilenceStopDetector (const SilenceStopPolicy& policy,
                                              double sampleRate,
                                              int sampleCount,
                                              std::int64_t lastEventEnd,
                                              int latencySamples)
    {
        // Example: minimumSamples 1000, lastEventEnd 4800 and latency 64 give 4864. A negative
        // latency adds nothing, and the cap at sampleCount lets a short render still stop at its
        // end.
        const auto earliest = std::max<std::int64_t> (policy.minimumSamples, lastEventEnd) + std::max (latencySamples, 0);
        stopNotBefore = static_cast<int> (std::min<std::int64_t> (sampleCount, earliest));

        const auto hold = std::ceil (sampleRate * policy.holdSeconds);
        holdSamples = std::max (1, static_cast<int> (std::min (hold, static_cast<double> (sampleCount))));

        threshold = decibelsToGainWithSilenceFloor (policy.thresholdDb);

        // The envelope falls by 60 dB over the release time.
        releaseCoefficient = static_cast<float> (std::pow (0.001, 1.0 / (sampleRate * policy.releaseSeconds)));
    }

    std::optional<int> SilenceStopDetector::follow (const float* peaks, int start, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            envelope = std::max (envelope * releaseCoefficient, peaks[i]);
            const auto rendered = start + i + 1;

            // A louder sample resets the quiet run, so the hold must pass without a break.
            if (envelope > threshold)
            {
                heard = true;
                quietSamples = 0;
            }
            else if (heard)
            {
                if (++quietSamples >= holdSamples && rendered >= stopNotBefore)
                    return rendered;
            }
            else if (rendered >= stopNotBefore)
            {
                return rendered;
            }
        }

        return std::nullopt;
    }
} // namespace kalvor::pluginhost
