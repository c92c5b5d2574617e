/*
 * Orders listed presets for display and finds a factory preset for a plug-in description. Both
 * compare text with textcase::compareIgnoringCase. The list order checks the name first, then puts
 * factory presets first, then compares the full path. The lookup checks the mapping's plug-in name
 * and manufacturer and scans in the given order, so the earliest matching factory preset wins.
 */
#include "pluginhost/bulk/BulkPresetList.h"
#include "app/TextCase.h"

namespace kalvor::pluginhost
{
    bool comparePresetsForList (const BulkCapturePresetStore::ListedPreset& a, const BulkCapturePresetStore::ListedPreset& b)
    {
        // juce::String::compareIgnoreCase compares upper-cased code points, the shorter
        // text first when one begins the other.
        if (const auto byName = textcase::compareIgnoringCase (a.configuration.name, b.configuration.name); byName != 0)
            return byName < 0;

        // This is reached only when the names are equal ignoring case. Returning a.isFactory puts
        // the factory preset first, and it returns false when b is the factory preset.
        if (a.isFactory != b.isFactory)
            return a.isFactory;

        // The full path breaks the remaining tie, so two user presets with the same name still
        // sort in a fixed order.
        return textcase::compareIgnoringCase (a.file.getFullPathName(), b.file.getFullPathName()) < 0;
    }

    std::optional<BulkCapturePresetStore::ListedPreset> findFactoryPresetForPlugin (const std::vector<BulkCapturePresetStore::ListedPreset>& presets,
                                                                                    const juce::PluginDescription& description)
    {
        for (const auto& preset : presets)
        {
            const auto& plugin = preset.configuration.mapping.plugin;

            if (preset.isFactory
                && plugin.name.trim().isNotEmpty()
                && plugin.manufacturer.trim().isNotEmpty()
                && textcase::compareIgnoringCase (plugin.name, description.name) == 0
                && textcase::compareIgnoringCase (plugin.manufacturer, description.manufacturerName) == 0)
                return preset;
        }

        return std::nullopt;
    }
} // namespace kalvor::pluginhost
