#pragma once

#include "pluginhost/engine/CaptureResult.h"
#include "pluginhost/engine/HiHatDiscoverySettings.h"

#include <optional>
#include <vector>

namespace kalvor::pluginhost
{
    /** One output bus of one hi-hat hit. */
    struct HiHatBusObservation
    {
        int busIndex = 0;
        juce::String busName;

        /** Largest absolute sample over the bus's channels. */
        float peak = 0.0f;

        /** The bus was above its floor long enough to count as sounding. */
        bool audioDetected = false;

        /** The bus stayed below its floor long enough before the capture ended. */
        bool tailComplete = false;

        /** First sample above the threshold, and one past the last; -1 when not sounding. */
        int firstActiveSample = -1;
        int activeEndSample = -1;

        /** The ring time, present when the bus sounded. */
        std::optional<double> tailDurationSeconds;
    };

    /** One hit: the controller value it was played at and its buses in capture order. */
    struct HiHatObservation
    {
        int ccValue = 0;
        std::vector<HiHatBusObservation> buses;
    };

    /** One opening: inclusive controller values. */
    struct HiHatOpeningRange
    {
        int firstCc = 0;
        int lastCc = 0;
    };

    /** What the analysis found. */
    struct HiHatDiscoveryResult
    {
        /** Ascending, covering 0..127 without gaps when not empty. */
        std::vector<HiHatOpeningRange> ranges;

        /** Controller values that need (after the sweep) or failed (after confirmation)
            confirmation: ascending, no repeats. */
        std::vector<int> edgeValues;

        /** Explanations, in the order they arose. */
        juce::StringArray notes;

        /** The ranges come from confirmed ring-time changes. */
        bool rangesConfirmed = false;
    };

    /** Measures each captured bus's ring time of one hit. Throws std::invalid_argument for
        invalid settings or a malformed capture. Any thread. */
    HiHatObservation measureHiHatObservation (const HiHatDiscoverySettings& settings, int ccValue, const CaptureResult& capture);

    /** Infers opening ranges from every hit so far. Without final, changes that need
        confirmation are returned as edge values; with it, only changes that stand out of
        the round-robin spread become boundaries. Throws std::invalid_argument for invalid
        settings or observations. */
    HiHatDiscoveryResult analyseHiHatObservations (const HiHatDiscoverySettings& settings,
                                                   const std::vector<HiHatObservation>& observations,
                                                   bool final);

    /** The result as the text shown to the user. */
    juce::String formatHiHatDiscoveryReport (const HiHatDiscoveryResult& result);
} // namespace kalvor::pluginhost
