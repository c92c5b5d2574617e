#include "pluginhost/bulk/PresetPaths.h"

#include "app/Utf8Text.h"
#include "app/platform/FileEntries.h"
#include "kit/KitFileUtilities.h"

namespace kalvor::pluginhost
{
    std::filesystem::path canonicalPathOf (const juce::File& file)
    {
        // The system's own resolution: on Windows it also gives the letter case the disk
        // holds, so a factory folder typed in other letters is still found.
        return studio::platform::weaklyCanonical (studio::pathOf (file));
    }

    bool isWithinDirectory (const std::filesystem::path& path, const std::filesystem::path& folder)
    {
        return studio::isWithinFolder (path, folder);
    }
} // namespace kalvor::pluginhost
