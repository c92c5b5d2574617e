/*
 * Turns a short probe render into per-row channel counts and mono/stereo verdicts. Each captured
 * bus is matched to its mapping row, the row is reset and checked for activity after the latency,
 * and active two-channel buses go through detectMonoCompatibleStereo. The counts of active, mono
 * and stereo buses come back in the summary.
 */
#include "pluginhost/engine/OutputProbe.h"

#include "pluginhost/engine/StereoDetection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kalvor::pluginhost
{
    OutputProbeSummary applyOutputProbe (const CaptureResult& probe, PluginOutputMapping& mapping, const OutputProbeSettings& settings)
    {
        if (! std::isfinite (settings.activityThresholdDb))
            throw std::invalid_argument ("Probe activity threshold must be finite");

        // The dB threshold becomes a linear gain, which is compared with the range's peak
        // magnitude.
        const auto activityThreshold = decibelsToGainWithSilenceFloor (settings.activityThresholdDb);
        const MonoDetectionSettings detection { settings.monoDifferenceThreshold, settings.signalFloorDb };
        OutputProbeSummary summary;

        for (const auto& bus : probe.buses)
        {
            auto* row = mapping.findOutput (bus.busIndex);

            if (row == nullptr)
                continue;

            const auto channels = bus.audio.getNumChannels();
            // Only samples that lie both inside the request and inside the buffer are judged, and
            // the first latencySamples are skipped. With length 4800 and latency 64, for example,
            // samples 64..4799 are judged, a rangeLength of 4736. A latency beyond the length
            // clamps start to the length and leaves nothing.
            const auto length = std::min (probe.sampleCount, bus.audio.getNumSamples());
            const auto start = std::clamp (probe.latencySamples, 0, std::max (length, 0));
            const auto rangeLength = length - start;

            row->sourceChannelCount = channels;
            row->largestStereoDifference.reset();
            // Every matched row is reset before the activity test, so a silent bus keeps no
            // earlier difference; a single channel is mono by nature.
            row->stereoVerdict = channels == 1 ? OutputChannelMode::mono : OutputChannelMode::automatic;

            if (rangeLength <= 0 || bus.audio.getMagnitude (start, rangeLength) <= activityThreshold)
                continue;

            ++summary.activeBuses;

            // A bus with more than two channels counts only as active.
            if (channels == 1)
            {
                ++summary.monoBuses;
            }
            else if (channels == 2)
            {
                const auto measured = detectMonoCompatibleStereo (bus.audio, start, rangeLength, detection);
                row->stereoVerdict = static_cast<OutputChannelMode> (measured.verdict);

                // When detection counted no samples, the difference stays absent.
                if (measured.sampleCount > 0)
                    row->largestStereoDifference = measured.difference;

                // Verdict 1 counts as mono and 2 as stereo; any other value counts in neither.
                if (measured.verdict == 1)
                    ++summary.monoBuses;
                else if (measured.verdict == 2)
                    ++summary.stereoBuses;
            }
        }

        return summary;
    }
} // namespace kalvor::pluginhost
