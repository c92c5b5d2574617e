/*
 * Turns captured bus audio into windows ready for comparison: read pointers to the chosen
 * channels, the analysed length, and a running sum of squared samples across those channels, so
 * any stretch's energy takes one subtraction. A capture is prepared one bus window at a time, each
 * with all its channels, and the windows are then sorted by bus index.
 */
#include "pluginhost/engine/PreparedSimilarityCapture.h"

#include <numeric>

namespace kalvor::pluginhost
{
    PreparedSimilarityBusWindow prepareSimilarityBusWindow (const SampleSimilarityBusWindow& window,
                                                            std::vector<int> channelIndices,
                                                            int analysisSamples)
    {
        PreparedSimilarityBusWindow prepared;
        prepared.busIndex = window.busIndex;
        // Clamped to the window's sample count and never negative, so a negative analysisSamples
        // gives an empty window whose energy holds just 0.
        prepared.length = std::max (0, std::min (window.audio.getNumSamples(), analysisSamples));

        for (const auto channel : channelIndices)
            prepared.channels.push_back (window.audio.getReadPointer (channel));

        prepared.energy.resize (static_cast<size_t> (prepared.length) + 1);
        prepared.energy[0] = 0.0;

        for (int k = 0; k < prepared.length; ++k)
        {
            double sum = 0.0;

            for (const auto* samples : prepared.channels)
            {
                const auto value = static_cast<double> (samples[k]);
                sum += value * value;
            }

            // A running sum: one channel holding 0.5 and -0.5 gives energy 0, 0.25, 0.5, so
            // energyBetween(1, 2) is 0.25.
            prepared.energy[static_cast<size_t> (k) + 1] = prepared.energy[static_cast<size_t> (k)] + sum;
        }

        return prepared;
    }

    PreparedSimilarityCapture prepareSimilarityCapture (const SampleSimilarityCapture& capture, int analysisSamples)
    {
        PreparedSimilarityCapture prepared;
        prepared.captureIndex = capture.captureIndex;
        prepared.velocity = capture.velocity;
        prepared.fullSampleCount = capture.fullSampleCount;

        for (const auto& window : capture.busWindows)
        {
            std::vector<int> channels (static_cast<size_t> (window.audio.getNumChannels()));
            std::iota (channels.begin(), channels.end(), 0);
            prepared.buses.push_back (prepareSimilarityBusWindow (window, std::move (channels), analysisSamples));
        }

        // stable_sort keeps windows with the same bus index in capture order.
        std::stable_sort (prepared.buses.begin(), prepared.buses.end(), [] (const auto& a, const auto& b)
                          { return a.busIndex < b.busIndex; });
        return prepared;
    }
} // namespace kalvor::pluginhost
