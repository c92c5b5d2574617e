#pragma once

#include <filesystem>
#include <system_error>

/** The studio's link questions, answered alike on every system: what stands at a path
    when a link there is not followed, and where a path leads when every link on it is.

    The standard library cannot be asked on Windows: the mingw C++ library's
    symlink_status follows every link (it calls stat), and its canonical forms resolve
    none. So a junction or a directory link passes there for a plain folder, and a folder
    walk goes through it. */
namespace kalvor::studio::platform
{
    /** What stands at a path. */
    enum class EntryKind
    {
        missing, ///< nothing stands there
        file, ///< a regular file
        folder, ///< a folder that is no link
        link, ///< a link of any kind, dangling or not, whatever it leads to
        other ///< a named pipe, a device, a socket
    };

    /** What stands at the path itself; a link there is never followed.

        On Windows a reparse point that stands for another name (a symbolic link, a
        junction or another mount point, a link of the Linux subsystem) is a link, and so
        is a reparse point whose kind cannot be read (Wine shows a Unix link so). A reparse
        point that keeps the data of its own file or folder (a cloud file placeholder, a
        deduplicated or compressed file) is the file or folder it holds.

        The form with an error code answers `missing` and sets the code when the path's
        kind cannot be read for another reason than that nothing is there; the other form
        throws std::filesystem::filesystem_error then. */
    EntryKind entryKind (const std::filesystem::path& path, std::error_code& error) noexcept;
    EntryKind entryKind (const std::filesystem::path& path);

    /** The path with every link in the part of it that exists resolved and the rest
        appended, lexically normal: std::filesystem::weakly_canonical as it behaves on
        Linux. On Windows, where a path is made absolute first, junctions and directory
        and file links are resolved too, and a path on a drive comes without the "\\?\"
        prefix that the system's final path names carry. Throws
        std::filesystem::filesystem_error when an existing part cannot be resolved. */
    std::filesystem::path weaklyCanonical (const std::filesystem::path& path);

    /** Removes the one entry at the path: a file, an empty folder, or a link itself
        (never what it leads to, a dangling link too). False, with the error set, when it
        could not; true when it was removed or nothing was there. */
    bool removeEntry (const std::filesystem::path& path, std::error_code& error) noexcept;
} // namespace kalvor::studio::platform
