/*
 * Builds the plug-in host's per-user data and preset folder paths and the factory preset folder
 * beside the executable; none of them is created here.
 */
#include "pluginhost/engine/PluginHostFolders.h"

#include "app/Utf8Text.h"
#include "app/platform/PlatformFolders.h"

namespace kalvor::pluginhost
{
    juce::File pluginHostDataDirectory()
    {
        const auto folder = studio::platform::applicationDataFolder() / "kalvor" / "kalvorstudio" / "plugin-host";
        return studio::fileOf (folder);
    }

    juce::File userBulkCapturePresetDirectory()
    {
        return pluginHostDataDirectory().getChildFile ("bulk-capture-presets");
    }

    std::vector<juce::File> factoryBulkCapturePresetDirectories()
    {
        // Always a single folder, the sibling of the running executable.
        return { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("BulkCapturePresets") };
    }
} // namespace kalvor::pluginhost
