#pragma once

#include <filesystem>

/** File-system calls whose exact semantics matter and differ between platforms. */
namespace kalvor::studio::platform
{
    /** Moves a file or folder to a new name, failing rather than replacing anything
        that already stands there (a file, a folder, even an empty one, or a dangling
        symbolic link). Both paths must be on one file system.

        Returns normally when the move happened; throws std::filesystem::filesystem_error
        otherwise, with std::errc::file_exists when the target was taken.
    */
    void renameWithoutReplacing (const std::filesystem::path& from, const std::filesystem::path& to);

    /** True when something (file, folder or symbolic link, even a dangling one) is at the path. */
    bool entryExists (const std::filesystem::path& path) noexcept;

    /** True when the path itself is a symbolic link (not followed). */
    bool isSymbolicLink (const std::filesystem::path& path) noexcept;
} // namespace kalvor::studio::platform
