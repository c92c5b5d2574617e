#include "pluginhost/bulk/PresetPaths.h"

#include "app/Utf8Text.h"
#include "app/platform/PlatformFiles.h"
#include "kit/KitFileUtilities.h"

namespace kalvor::pluginhost
{
    std::filesystem::path canonicalPathOf (const juce::File& file)
    {
        // The system's own resolution: on Windows it also gives the letter case the disk
        // holds, so a factory folder typed in other letters is still found.
        return studio::platform::weaklyCanonicalPath (studio::pathOf (file));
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
