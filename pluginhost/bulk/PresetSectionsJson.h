#pragma once

// The two objects a bulk-capture preset shares with the rest of the plug-in host: the
// sweep settings ("settings") and the output mapping ("mapping").

#include "pluginhost/engine/AutomaticSamplingSettings.h"
#include "pluginhost/engine/PluginOutputMapping.h"

namespace kalvor::pluginhost
{
    /** The "settings" object, keys in their fixed order; the controller value is not
        stored (each row carries its own). */
    juce::var writeSamplingSettingsJson (const AutomaticSamplingSettings& settings);

    /** Reads a "settings" object of the given file schema version (1 lets
        "controllerNumber" default to 4), key by key in the written order; throws the
        preset reader's std::invalid_argument at the first bad key. */
    AutomaticSamplingSettings readSamplingSettingsJson (const juce::var& value, int schemaVersion);

    /** The "mapping" object, with blank track names filled in; measurement results are
        not stored. */
    juce::var writeOutputMappingJson (const PluginOutputMapping& mapping);

    /** Reads a "mapping" object; a one-channel bus is known to be mono, any other is not
        measured yet. Throws as readSamplingSettingsJson. */
    PluginOutputMapping readOutputMappingJson (const juce::var& value);
} // namespace kalvor::pluginhost
