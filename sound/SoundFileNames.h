#pragma once

#include <filesystem>
#include <string>

/** How a sound's names become the names of the files an export writes. A sound's name
    comes from its project file, so it must never be able to point a file elsewhere. */
namespace soundfilenames
{
    /** The name as one file-name component inside a folder: path separators ("/" and
    "\") become "_", as does a drive colon where the platform has drives; "", "." and
    ".." become `fallback`. Every other character is kept. */
    std::string fileComponent (const std::string& name, const std::string& fallback);

    /** The ".sound-zip" archive for an export target: the extension is appended, so a
    name such as "Snare 1.5" keeps its ".5"; a target that already ends in ".sound-zip"
    is used as it is. */
    std::filesystem::path archivePathFor (const std::filesystem::path& target);
} // namespace soundfilenames
