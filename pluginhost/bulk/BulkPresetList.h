#pragma once

#include "pluginhost/bulk/BulkCapturePresetStore.h"

#include <optional>

namespace kalvor::pluginhost
{
    /** The order of the preset list: by name ignoring case (upper-cased code points, so
        "_" sorts after every letter), a factory preset before a user preset of the same
        name, then by full path ignoring case. True when `a` goes before `b`. */
    bool comparePresetsForList (const BulkCapturePresetStore::ListedPreset& a, const BulkCapturePresetStore::ListedPreset& b);

    /** The first factory preset of the list whose mapping names the plug-in and its
        manufacturer as the description does, ignoring case; presets whose stored name or
        manufacturer is blank never fit, and user presets are never chosen. */
    std::optional<BulkCapturePresetStore::ListedPreset> findFactoryPresetForPlugin (const std::vector<BulkCapturePresetStore::ListedPreset>& presets,
                                                                                    const juce::PluginDescription& description);
} // namespace kalvor::pluginhost
