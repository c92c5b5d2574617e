/*
 * Builds and derives bulk capture configurations. It creates the default configuration for a
 * freshly loaded plug-in, whose output mapping gets its track names filled in. It also derives the
 * sweep settings of one row by laying the row's note and controller value over the shared
 * settings.
 */
#include "pluginhost/bulk/BulkCaptureConfiguration.h"

namespace kalvor::pluginhost
{
    BulkCaptureConfiguration makeDefaultBulkCaptureConfiguration (const juce::PluginDescription& description,
                                                                  const std::vector<OutputBusInfo>& buses)
    {
        BulkCaptureConfiguration configuration;
        configuration.name = description.name + " bulk capture";
        configuration.mapping = withDefaultTrackNames (makeDefaultOutputMapping (description, buses));
        return configuration;
    }

    PluginOutputMapping withDefaultTrackNames (PluginOutputMapping mapping)
    {
        for (auto& row : mapping.outputs)
        {
            // Trimming first means a name made only of spaces counts as blank and falls back to
            // the bus name.
            row.trackName = row.trackName.trim();

            if (row.trackName.isEmpty())
                row.trackName = row.pluginBusName.trim();

            if (row.trackName.isEmpty())
                row.trackName = "Output " + juce::String (row.busIndex + 1);
        }

        return mapping;
    }

    AutomaticSamplingSettings samplingSettingsForInstrument (const BulkCaptureConfiguration& configuration,
                                                             const BulkCaptureInstrument& instrument)
    {
        auto settings = configuration.settings;
        settings.noteNumber = instrument.midiNote;
        // Assigned even when the row has no value, so the row's empty value replaces any
        // controller value in the shared settings.
        settings.controllerValue = instrument.controllerValue;
        return settings;
    }
} // namespace kalvor::pluginhost
