#pragma once

#include "app/platform/SystemHandle.h"

#include <filesystem>

namespace kalvor::studio::platform
{
    /** An exclusive, advisory lock on a file or folder, held for as long as this object
        (or the process) lives, taken on the entry itself, so no lock file is left anywhere
        and two locks of the same entry exclude each other even within one process. The
        system frees it when the process ends, however it ends. It keeps nobody from
        reading, writing, renaming or listing the entry.

        On Linux it is flock() on the entry. On Windows a file is locked by a byte-range
        lock far beyond its data, a folder by an open handle that allows every other use
        but a second such handle.

        Crash collection holds one on the session folder of its run. Writers hold one on
        their temporary file or folder while they write, so that a later writer can tell
        a temporary left behind by a killed writer (nobody holds it) from one being
        written right now.
    */
    class EntryLock
    {
    public:
        EntryLock() = default;
        ~EntryLock();

        EntryLock (const EntryLock&) = delete;
        EntryLock& operator= (const EntryLock&) = delete;
        EntryLock (EntryLock&& other) noexcept;
        EntryLock& operator= (EntryLock&& other) noexcept;

        /** Tries to take the lock without waiting. True when this object now holds it;
            false when another holder has it, or the path is no regular file or folder
            (a symbolic link is never followed, nothing else is ever opened). */
        bool tryLock (const std::filesystem::path& entry);

        /** Creates a new, empty file (never one that exists, never through a link, never
            its folder) and takes its lock, without a moment in which the file exists
            unlocked. False when the file cannot be created. */
        bool createFileAndLock (const std::filesystem::path& file);

        bool isHeld() const noexcept { return systemHandle != noSystemHandle; }

        void release() noexcept;

    private:
        SystemHandle systemHandle = noSystemHandle;
    };
} // namespace kalvor::studio::platform
