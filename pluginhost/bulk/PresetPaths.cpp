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

    bool isRegularFile (const juce::File& file)
    {
        std::error_code error;
        const auto status = std::filesystem::symlink_status (studio::pathOf (file), error);
        return ! error && std::filesystem::is_regular_file (status);
    }
} // namespace kalvor::pluginhost
