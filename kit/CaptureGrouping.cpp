/*
 * Turns captured controller values into consecutive percent ranges covering 0..100, one per value
 * in ascending order, with a user-facing message for out-of-range, repeated or crowded values. It
 * also holds the fixed list of standard articulation names.
 */
#include "kit/CaptureGrouping.h"

#include <algorithm>
#include <stdexcept>

namespace kalvor::pluginhost::capturegrouping
{
    std::vector<kitdocument::CtrlRange> controllerRangesFromValues (std::vector<int> values)
    {
        // The vector is taken by value, so sorting the copy orders the ranges by value and puts
        // any duplicates next to each other for the check below.
        std::sort (values.begin(), values.end());

        for (size_t i = 0; i < values.size(); ++i)
        {
            if (values[i] < 0 || values[i] > 127)
                throw std::runtime_error ("Captured controller values must be between 0 and 127.");

            if (i > 0 && values[i] == values[i - 1])
                throw std::runtime_error ("Sounds sharing an articulation mapping need different captured CC values.");
        }

        std::vector<kitdocument::CtrlRange> ranges;
        ranges.reserve (values.size());
        int lower = 0;

        for (size_t i = 0; i < values.size(); ++i)
        {
            // The midpoint of two neighbouring values on the 0..127 scale, in whole percent,
            // rounded to nearest.
            const int upper = i + 1 == values.size() ? 100 : ((values[i] + values[i + 1]) * 50 + 63) / 127;

            // Values 0 and 1 make a first upper of (50 + 63) / 127 = 0, a zero-width range, so
            // this throws.
            if (upper - lower < 2)
                throw std::runtime_error ("Captured CC positions create a controller range narrower than 2%. Space the CC values farther apart before capturing.");

            ranges.push_back ({ lower, upper });
            lower = upper;
        }

        return ranges;
    }

    const std::vector<juce::String>& standardArticulationNames()
    {
        // Built on the first call and returned by reference afterwards.
        static const std::vector<juce::String> names {
            "crash-1-bow",
            "crash-1-edge",
            "crash-2-bow",
            "crash-2-edge",
            "hihat chick",
            "hihat bow",
            "hihat edge",
            "hihat bow open",
            "hihat edge open",
            "ride ping",
            "ride edge",
            "ride bell",
            "kick",
            "snare",
            "snare rimshot",
            "snare rim",
            "tom 1",
            "tom 1 rimshot",
            "tom 2",
            "tom 2 rimshot",
            "tom 3",
            "tom 3 rimshot",
            "floor tom",
            "floor tom rimshot",
        };

        return names;
    }
} // namespace kalvor::pluginhost::capturegrouping
