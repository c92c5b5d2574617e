#include "pluginhost/bulk/PresetPaths.h"

#include "app/Utf8Text.h"
#include "kit/KitFileUtilities.h"

namespace kalvor::pluginhost
{
    std::filesystem::path canonicalPathOf (const juce::File& file)
    {
        return std::filesystem::weakly_canonical (studio::pathOf (file));
    }

    bool isWithinDirectory (const std::filesystem::path& path, const std::filesystem::path& folder)
    {
        return studio::isWithinFolder (path, folder);
    }
} // namespace kalvor::pluginhost
