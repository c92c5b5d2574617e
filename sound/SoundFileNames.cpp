/*
 * Maps sound names to single file-name components and export targets to archive paths; both
 * functions compute only from their arguments and share no state.
 */
#include "sound/SoundFileNames.h"

#include <algorithm>

namespace soundfilenames
{
    std::string fileComponent (const std::string& name, const std::string& fallback)
    {
        auto component = name;
        std::replace (component.begin(), component.end(), '/', '_');
        std::replace (component.begin(), component.end(), '\\', '_');

        // Where paths have drive letters, "C:name" would be read relative to that drive.
        if (std::filesystem::path (component).has_root_path())
            std::replace (component.begin(), component.end(), ':', '_');

        // Checked after the replacements, so a name such as "a/.." survives as "a_.." while "." or
        // ".." alone falls back.
        if (component.empty() || component == "." || component == "..")
            return fallback;

        return component;
    }

    std::filesystem::path archivePathFor (const std::filesystem::path& target)
    {
        static const std::string extension = ".sound-zip";

        // The comparison is case-sensitive, so "x.SOUND-ZIP" gets a second extension.
        if (target.extension() == extension)
            return target;

        auto archive = target;
        archive += extension;
        return archive;
    }
} // namespace soundfilenames
