#include "pluginhost/bulk/PresetPaths.h"

#include "app/Utf8Text.h"
#include "kit/KitFileUtilities.h"

namespace kalvor::pluginhost
{
    std::filesystem::path filesystemPathOf (const juce::File& file)
    {
        return studio::pathOf (file);
    }

    std::filesystem::path canonicalPathOf (const juce::File& file)
    {
        return std::filesystem::weakly_canonical (filesystemPathOf (file));
    }

    bool isWithinDirectory (const std::filesystem::path& path, const std::filesystem::path& folder)
    {
        return studio::isWithinFolder (path, folder);
    }

    bool isRegularFile (const juce::File& file)
    {
        std::error_code error;
        const auto status = std::filesystem::symlink_status (filesystemPathOf (file), error);
        return ! error && std::filesystem::is_regular_file (status);
    }
} // namespace kalvor::pluginhost
