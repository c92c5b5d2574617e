#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvor::pluginhost
{
    /** The plug-in host's own folder: "kalvor/kalvorstudio/plugin-host" in the user's
        application-data folder. Not created here. */
    juce::File pluginHostDataDirectory();

    /** The user's bulk-capture presets: "bulk-capture-presets" in the plug-in host folder. */
    juce::File userBulkCapturePresetDirectory();

    /** The read-only factory preset folders: "BulkCapturePresets" beside the program. */
    std::vector<juce::File> factoryBulkCapturePresetDirectories();
} // namespace kalvor::pluginhost
