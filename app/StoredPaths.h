#pragma once

#include <filesystem>
#include <string_view>

namespace kitdocument
{
    /** A path as stored in a kit or sound project file. Files written on Windows may use
    "\" separators; they are read as "/" so that such kits resolve on every system. */
    std::filesystem::path pathFromStoredText (std::string_view text);

    /** The stored path resolved against the folder of the file that holds it: an absolute
    path stays as it is, a relative one is joined to `folder`. */
    std::filesystem::path resolveStoredPath (std::string_view text, const std::filesystem::path& folder);
} // namespace kitdocument
