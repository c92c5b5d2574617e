#pragma once

#include "app/platform/FileEntries.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

/** Walks through folders and removes them without ever going through a link.

    The standard library's recursive walks cannot be used for that on Windows: there they
    go into junctions and directory links (their symlink_status follows links), so a walk
    takes in files from wherever a link leads, a loop of links runs until the path grows
    too long, and remove_all empties the folder a link leads to. */
namespace kalvor::studio::platform
{
    /** One entry met on a walk: its path, and what stands there itself (a link is a link). */
    struct WalkEntry
    {
        std::filesystem::path path;
        EntryKind kind;
    };

    /** What a walk's visitor answers for a folder it was shown. */
    enum class WalkInto
    {
        yes,
        no
    };

    /** Shows `visit` every entry below the folder (not the folder itself), each folder
        before what it holds, and goes into each folder for which it answers yes (its
        answer for anything else does not matter). It never goes into a link, whatever the
        link leads to. The order within a folder is the system's.

        Throws std::filesystem::filesystem_error when a folder cannot be listed or an
        entry cannot be looked at; whatever `visit` throws ends the walk too. */
    void walkFolder (const std::filesystem::path& folder, const std::function<WalkInto (const WalkEntry& entry)>& visit);

    /** Removes the entry at the path and, when it is a folder (not a link to one),
        everything in it: each link inside is removed itself, never what it leads to.
        Returns how many entries went; on a failure it stops, sets the error and returns
        static_cast<std::uintmax_t> (-1), as std::filesystem::remove_all does. Nothing at
        the path is no failure. */
    std::uintmax_t removeAll (const std::filesystem::path& path, std::error_code& error) noexcept;

    /** removeAll, throwing std::filesystem::filesystem_error on a failure. */
    std::uintmax_t removeAll (const std::filesystem::path& path);
} // namespace kalvor::studio::platform
