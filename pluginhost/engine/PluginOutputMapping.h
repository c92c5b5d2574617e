#pragma once

#include "pluginhost/engine/OutputBusMapping.h"
#include "pluginhost/engine/OutputBuses.h"
#include "pluginhost/engine/PluginIdentity.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kalvor::pluginhost
{
    /** The mapping of one plug-in's output buses to module tracks and mixer inputs. */
    struct PluginOutputMapping
    {
        int schemaVersion = 1;
        juce::String presetName;
        PluginIdentity plugin;

        /** One row per output bus, in display order (the user may reorder them). */
        std::vector<OutputBusMapping> outputs;

        /** The first row of this bus, or null. */
        OutputBusMapping* findOutput (int busIndex);
        const OutputBusMapping* findOutput (int busIndex) const;
    };

    /** Which cell of the mapping table shows a problem. Stored as a 32-bit int. */
    enum class OutputMappingField : std::int32_t
    {
        general = 0,
        mixerInput = 1,
        trackName = 2,
        roundRobinReference = 3
    };

    /** One validation finding of a mapping. */
    struct OutputMappingProblem
    {
        juce::String message;
        OutputMappingField field = OutputMappingField::general;

        /** The bus the finding concerns, or -1 for the whole mapping. */
        int busIndex = -1;
    };

    /** The mapping of a freshly hosted plug-in: one row per listed bus, none captured,
        each named after its bus, one-channel buses already known to be mono. */
    PluginOutputMapping makeDefaultOutputMapping (const juce::PluginDescription& description,
                                                  const std::vector<OutputBusInfo>& buses);

    /** Every problem of a mapping, in row order, followed by the mapping-wide ones. */
    std::vector<OutputMappingProblem> validateOutputMapping (const PluginOutputMapping& mapping);

    /** The first problem's message, or an empty string for a valid mapping. */
    juce::String firstOutputMappingProblem (const PluginOutputMapping& mapping);

    /** Takes the user's choices of the previous mapping over into a fresh one, bus by bus,
        and restores the previous row order (buses the previous mapping lacks go last).
        Returns how many rows were carried over; with none, nothing changes. */
    int carryOverOutputMapping (const PluginOutputMapping& previous, PluginOutputMapping& fresh);

    /** Copies the detected channel mode and largest stereo difference of every bus of the
        previous mapping onto the fresh bus of the same index, while it keeps its channel
        count: a measured layout stays valid until the bus changes. */
    void keepDetectedLayouts (const PluginOutputMapping& previous, PluginOutputMapping& fresh);
} // namespace kalvor::pluginhost
