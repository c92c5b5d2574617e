#pragma once

#include "app/platform/EntryLock.h"

#include <filesystem>

namespace kalvor::studio
{
    /** A folder this process has just created to assemble files in, removed again with
        everything inside unless it is released. New kit folders and drafts are built in
        one, so that a failure half-way leaves nothing behind. Until then it holds the
        folder's EntryLock: a folder that a killed process left half-made has no holder,
        which is how later writers tell it from one being filled right now. */
    class TemporaryFolder
    {
    public:
        /** Creates exactly this folder (not its parents) and takes charge of it. Throws
            "Cannot create the temporary kit folder." when it already exists, so that a
            folder someone else made is never taken over (or removed). */
        explicit TemporaryFolder (std::filesystem::path folder);

        /** Removes the folder and its contents unless released; errors are ignored. */
        ~TemporaryFolder();

        TemporaryFolder (TemporaryFolder&& other) noexcept;
        TemporaryFolder& operator= (TemporaryFolder&& other) noexcept;
        TemporaryFolder (const TemporaryFolder&) = delete;
        TemporaryFolder& operator= (const TemporaryFolder&) = delete;

        /** The folder; empty once released. */
        const std::filesystem::path& path() const noexcept { return folder; }

        /** Keeps the folder: it is no longer removed. */
        void release() noexcept;

    private:
        void removeFolder() noexcept;

        std::filesystem::path folder;
        platform::EntryLock lock;
    };
} // namespace kalvor::studio
