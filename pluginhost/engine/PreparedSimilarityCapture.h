#pragma once

#include "pluginhost/engine/SampleSimilarityRecords.h"

#include <algorithm>
#include <vector>

namespace kalvor::pluginhost
{
    /** One bus window ready for comparison: the channels it compares, how many of their
        samples take part, and the cumulative energy that gives any stretch's energy at once.
        The channel samples belong to the capture it was made from. */
    struct PreparedSimilarityBusWindow
    {
        int busIndex = 0;
        std::vector<const float*> channels;
        int length = 0;

        /** length + 1 sums: energy[k] is the energy of samples 0..k-1 over all channels. */
        std::vector<double> energy;

        int numChannels() const noexcept { return static_cast<int> (channels.size()); }

        /** Energy of samples start..end-1 over all channels; never negative. */
        double energyBetween (int start, int end) const noexcept
        {
            return std::max (energy[static_cast<size_t> (end)] - energy[static_cast<size_t> (start)], 0.0);
        }

        double totalEnergy() const noexcept { return energyBetween (0, length); }
    };

    /** A capture ready for comparison, with its bus windows in ascending bus order. */
    struct PreparedSimilarityCapture
    {
        int captureIndex = 0;
        int velocity = 0;
        std::int64_t fullSampleCount = 0;
        std::vector<PreparedSimilarityBusWindow> buses;
    };

    /** Prepares the first min(sample count, analysisSamples) samples of the given channels
        of one bus window. */
    PreparedSimilarityBusWindow prepareSimilarityBusWindow (const SampleSimilarityBusWindow& window,
                                                            std::vector<int> channelIndices,
                                                            int analysisSamples);

    /** Prepares every channel of every bus window of a capture, buses in ascending order. */
    PreparedSimilarityCapture prepareSimilarityCapture (const SampleSimilarityCapture& capture, int analysisSamples);
} // namespace kalvor::pluginhost
