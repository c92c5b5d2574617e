#pragma once

#include "pluginhost/engine/CaptureRequest.h"

#include <cstdint>
#include <optional>

namespace kalvor::pluginhost
{
    /** The silence-stop rule of one render: a peak envelope follower over the watched
        buses that ends the render once the sound has stayed at or below the threshold for
        the hold time, never before the timeline's last MIDI event (plus the plug-in's
        latency) and the policy's minimum. A render that never heard anything stops as soon
        as that point is reached. */
    class SilenceStopDetector
    {
    public:
        /** lastEventEnd is the last MIDI event's position + 1 (0 without events). */
        SilenceStopDetector (const SilenceStopPolicy& policy,
                             double sampleRate,
                             int sampleCount,
                             std::int64_t lastEventEnd,
                             int latencySamples);

        /** Follows the per-sample peaks of the samples from start on. Returns the number of
            samples the render keeps when it stops within them. */
        std::optional<int> follow (const float* peaks, int start, int count) noexcept;

        int getStopNotBefore() const noexcept { return stopNotBefore; }
        int getHoldSamples() const noexcept { return holdSamples; }
        float getThreshold() const noexcept { return threshold; }

    private:
        int stopNotBefore = 0;
        int holdSamples = 1;
        float threshold = 0.0f;
        float releaseCoefficient = 0.0f;

        float envelope = 0.0f;
        int quietSamples = 0;
        bool heard = false;
    };
} // namespace kalvor::pluginhost
