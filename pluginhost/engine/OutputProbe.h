#pragma once

#include "pluginhost/engine/CaptureResult.h"
#include "pluginhost/engine/PluginOutputMapping.h"

namespace kalvor::pluginhost
{
    /** How a probe capture is judged. */
    struct OutputProbeSettings
    {
        /** A bus whose peak is above this level carries audio. */
        float activityThresholdDb = -90.0f;

        /** A two-channel difference below this is mono content. */
        double monoDifferenceThreshold = 0.001;

        /** Samples quieter than this on both channels are left out of the difference. */
        float signalFloorDb = -90.0f;
    };

    /** What a probe found. */
    struct OutputProbeSummary
    {
        int activeBuses = 0;
        int monoBuses = 0;
        int stereoBuses = 0;
    };

    /** Updates the mapping's rows from a short probe capture: each captured bus's channel
        count and, for the buses that carried audio after the plug-in's latency, its
        mono/stereo verdict. Throws std::invalid_argument for a threshold that is not finite. */
    OutputProbeSummary applyOutputProbe (const CaptureResult& probe, PluginOutputMapping& mapping, const OutputProbeSettings& settings);
} // namespace kalvor::pluginhost
