#pragma once

#include <filesystem>
#include <string_view>

namespace kitdocument
{
    /** A path as stored in a kit or sound project file (UTF-8). Files written on Windows
    may use "\" separators; they are read as "/" so that such kits resolve on every system. */
    std::filesystem::path pathFromStoredText (std::string_view text);

    /** The text a kit, sound project or preset stores for a path: UTF-8 with "/" separators
    on every system, since these files move between machines. */
    std::string storedPathText (const std::filesystem::path& path);

    /** The stored path resolved against the folder of the file that holds it: an absolute
    path stays as it is, a relative one is joined to `folder`. */
    std::filesystem::path resolveStoredPath (std::string_view text, const std::filesystem::path& folder);
} // namespace kitdocument
