#pragma once

#include "pluginhost/bulk/BulkCaptureInstrument.h"
#include "pluginhost/engine/AutomaticSamplingSettings.h"
#include "pluginhost/engine/OutputBuses.h"
#include "pluginhost/engine/PluginOutputMapping.h"

#include <cstdint>
#include <vector>

namespace kalvor::pluginhost
{
    /** Everything a bulk capture runs with, and what a bulk-capture preset stores: the
        plug-in's output mapping, the sweep settings every row shares, and the rows. */
    struct BulkCaptureConfiguration
    {
        /** The preset name. */
        juce::String name;

        PluginOutputMapping mapping;
        AutomaticSamplingSettings settings;

        /** The table rows, in table order. */
        std::vector<BulkCaptureInstrument> instruments;

        /** Step of the table's controller-value controls, 1 to 127. */
        std::int32_t controllerStepSize = 10;
    };

    /** The configuration of a freshly loaded plug-in: every default, named after the
        plug-in with " bulk capture", with its default output mapping and track names. */
    BulkCaptureConfiguration makeDefaultBulkCaptureConfiguration (const juce::PluginDescription& description,
                                                                  const std::vector<OutputBusInfo>& buses);

    /** A copy of the mapping in which every track name is trimmed, and a blank one takes
        the bus's own name (trimmed) or else "Output " and the bus number. */
    PluginOutputMapping withDefaultTrackNames (PluginOutputMapping mapping);

    /** The sweep settings of one row: the shared settings with the row's note and
        controller value (none when the row has none). */
    AutomaticSamplingSettings samplingSettingsForInstrument (const BulkCaptureConfiguration& configuration,
                                                             const BulkCaptureInstrument& instrument);
} // namespace kalvor::pluginhost
