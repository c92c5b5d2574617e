#pragma once

// Mapping a capture page's output buses as a user would in its table.

#include "app/MixerInputs.h"
#include "pluginhost/screens/PluginOutputMappingComponent.h"

#include <algorithm>
#include <vector>

namespace capturetest
{
    /** Assigns these buses to the first mixer inputs (the first one the round-robin
        reference), marks every other bus Unused, and tells the table's owner as a user
        edit would. */
    inline void assignBuses (kalvor::pluginhost::PluginOutputMappingComponent& table, const std::vector<int>& busIndices)
    {
        auto mapping = table.getMapping();

        for (auto& bus : mapping.outputs)
        {
            const auto position = std::find (busIndices.begin(), busIndices.end(), bus.busIndex);

            if (position == busIndices.end())
            {
                bus.markUnused();
                continue;
            }

            const auto slot = static_cast<std::size_t> (position - busIndices.begin());
            bus.setMixerInput (juce::String (std::string (mixerInputNames[slot])));
            bus.roundRobinReference = slot == 0;
        }

        table.setMapping (std::move (mapping));
        table.onChange();
    }
} // namespace capturetest
