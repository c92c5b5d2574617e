#pragma once

#include <filesystem>
#include <vector>

/** File-system calls whose exact semantics matter and differ between platforms.

    On Windows a move that meets a file another program holds for a moment (a virus
    scanner, the search indexer) is tried a few more times, 100 ms apart, before it counts
    as failed. */
namespace kalvor::studio::platform
{
    /** Moves a file or folder to a new name, failing rather than replacing anything
        that already stands there (a file, a folder, even an empty one, or a dangling
        symbolic link). Both paths must be on one file system.

        Windows refuses to move a folder while a file or folder inside it is open. So that
        a handle the studio forgot inside a folder it publishes fails everywhere, not only
        on a user's Windows, a folder is moved on every system only while this process
        holds nothing open inside it (openEntriesInside), whether or not the system would
        refuse it (Linux and Wine would not).

        Returns normally when the move happened; throws std::filesystem::filesystem_error
        otherwise, with std::errc::file_exists when the target was taken and
        std::errc::device_or_resource_busy, naming the first open entry, when this process
        holds something open inside the folder.
    */
    void renameWithoutReplacing (const std::filesystem::path& from, const std::filesystem::path& to);

    /** The files and folders inside the folder, at any depth, that this process holds
        open now (the folder itself not included), by the names the system gives their
        handles; empty when the folder cannot be found. Linux reads /proc/self/fd; Windows
        reads the process's own handle table. */
    std::vector<std::filesystem::path> openEntriesInside (const std::filesystem::path& folder);

    /** Moves a file to a new name in one step, replacing the file that stands there (it is
        either the old file or the new one at every moment). Both paths must be on one file
        system. Works while the moved file is held open by handles that allow it, as an
        EntryLock's do: on Windows, the system's ReplaceFileW refuses a file that is open
        anywhere. False when the move did not happen. */
    bool renameReplacing (const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

    /** True when something (file, folder or symbolic link, even a dangling one) is at the path. */
    bool entryExists (const std::filesystem::path& path) noexcept;

    /** True when the path itself is a link (not followed): entryKind (FileEntries.h)
        answers link, which on Windows takes in junctions and other name surrogates. */
    bool isSymbolicLink (const std::filesystem::path& path) noexcept;

    /** Waits until the file's content has reached the disk (fsync). A writer calls it
        before the rename that publishes the file: otherwise a power cut soon after the
        rename can leave the published name with an empty or partial file. False when the
        file cannot be opened or the system reports a write error. */
    bool syncFile (const std::filesystem::path& file) noexcept;

    /** Waits until the folder's entries (names created, renamed or removed in it) have
        reached the disk. A writer calls it on the folder after a rename that published a
        file or folder there, so the new name survives a power cut. False when the folder
        cannot be opened or synced. */
    bool syncFolder (const std::filesystem::path& folder) noexcept;
} // namespace kalvor::studio::platform
