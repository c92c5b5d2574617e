/*
 * Folds one probe capture into a mapping that gathers evidence over several hits. The analysis
 * runs on a copy, so its own verdicts never overwrite what earlier hits settled. Only the channel
 * count and the measured stereo difference of each captured bus are carried back.
 */
#include "pluginhost/bulk/OutputProbeMerge.h"

namespace kalvor::pluginhost
{
    void mergeOutputProbe (PluginOutputMapping& evidence, const CaptureResult& probe, const OutputProbeSettings& settings)
    {
        auto probed = evidence;
        applyOutputProbe (probe, probed, settings);

        for (const auto& bus : probe.buses)
        {
            const auto* found = probed.findOutput (bus.busIndex);
            auto* merged = evidence.findOutput (bus.busIndex);

            // A captured bus that either mapping lacks is skipped.
            if (found == nullptr || merged == nullptr)
                continue;

            merged->sourceChannelCount = found->sourceChannelCount;

            if (! found->largestStereoDifference.has_value())
            {
                // Nothing measured on a one-channel bus still settles it as mono. A wider bus with
                // no measurement keeps its earlier verdict.
                if (merged->sourceChannelCount == 1)
                    merged->stereoVerdict = OutputChannelMode::mono;
            }
            else
            {
                merged->observeStereoDifference (*found->largestStereoDifference, settings.monoDifferenceThreshold);
            }
        }
    }
} // namespace kalvor::pluginhost
