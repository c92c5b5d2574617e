#pragma once

#include "pluginhost/bulk/BulkCaptureConfiguration.h"

#include <initializer_list>

namespace kalvor::pluginhost::bulkfixtures
{
    /** An enabled row of the table. */
    inline BulkCaptureInstrument row (const juce::String& name,
                                      int note = 36,
                                      std::optional<int> controllerValue = std::nullopt,
                                      const juce::String& articulation = {},
                                      const juce::String& mappingGroup = {},
                                      const juce::String& mappingGroupName = {})
    {
        return { true, name, note, controllerValue, articulation, mappingGroup, mappingGroupName };
    }

    /** Rows of one pad and articulation with these controller values. */
    inline std::vector<BulkCaptureInstrument> sharedRows (const juce::String& pad,
                                                          const juce::String& articulation,
                                                          std::initializer_list<std::optional<int>> values)
    {
        std::vector<BulkCaptureInstrument> rows;

        for (const auto value : values)
            rows.push_back (row (pad, 42, value, articulation));

        return rows;
    }

    /** A configuration that passes even the strict check: one two-channel bus captured on
        a mixer input as the round-robin reference, and one row. */
    inline BulkCaptureConfiguration validConfiguration()
    {
        BulkCaptureConfiguration configuration;
        configuration.name = "Studio Drums";

        auto& mapping = configuration.mapping;
        mapping.presetName = "Studio Drums";
        mapping.plugin = { "VST3-Drums-1234", "Drums", "Kalvor Test", "VST3", "1.0", 1234 };

        OutputBusMapping output;
        output.busIndex = 0;
        output.busIdentifier = "output-bus:0";
        output.pluginBusName = "Main";
        output.sourceChannelCount = 2;
        output.enabled = true;
        output.roundRobinReference = true;
        output.trackName = "Kick";
        output.mixerInput = "kick-in";
        mapping.outputs.push_back (output);

        configuration.instruments = { row ("Kick") };
        return configuration;
    }
} // namespace kalvor::pluginhost::bulkfixtures
