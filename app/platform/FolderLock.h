#pragma once

#include <filesystem>

namespace kalvor::studio::platform
{
    /** An exclusive, advisory lock on a folder held for as long as this object (or the
        process) lives: flock() on the folder itself, so no lock file is left anywhere and
        two locks of the same folder exclude each other even within one process. The kernel
        frees it when the process ends, however it ends.
    */
    class FolderLock
    {
    public:
        FolderLock() = default;
        ~FolderLock();

        FolderLock (const FolderLock&) = delete;
        FolderLock& operator= (const FolderLock&) = delete;

        /** Tries to take the lock without waiting. True when this object now holds it;
            false when another holder has it or the folder cannot be opened (a symbolic
            link is never followed). */
        bool tryLock (const std::filesystem::path& folder);

        bool isHeld() const noexcept { return fd >= 0; }

        void release() noexcept;

    private:
        int fd = -1;
    };
} // namespace kalvor::studio::platform
