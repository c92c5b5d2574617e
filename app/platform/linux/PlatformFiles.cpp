/*
 * Linux file operations: a rename that never overwrites its target, a plain rename that may,
 * lstat-based existence and link checks that do not follow links, and fsync of a file or folder.
 * renameWithoutReplacing first refuses a folder that has any descriptor of this process open
 * inside it, then tries renameat2 with RENAME_NOREPLACE, and where the kernel or file system
 * cannot do that, moves a plain file by link followed by unlink. openEntriesInside finds open
 * entries by reading the links in /proc/self/fd.
 */
#include "app/platform/PlatformFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
    // The kernel's flag bit, for headers that do not define it.
    #define RENAME_NOREPLACE (1 << 0)
#endif

namespace kalvor::studio::platform
{
    namespace
    {
        // Returns 0, or -1 with errno set; ENOSYS when the build has no renameat2, which leads to
        // the link fallback.
        int renameNoReplace (const char* from, const char* to)
        {
#ifdef SYS_renameat2
            return static_cast<int> (::syscall (SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#else
            errno = ENOSYS;
            return -1;
#endif
        }

        [[noreturn]] void throwError (int error, const std::filesystem::path& from, const std::filesystem::path& to)
        {
            throw std::filesystem::filesystem_error ("rename without replacing", from, to, std::error_code (error, std::generic_category()));
        }

        /** What Windows refuses: a folder with something open inside it. */
        void refuseFolderWithOpenEntries (const std::filesystem::path& from)
        {
            struct stat info
            {
            };

            // A missing source or a non-folder passes, so the rename reports its own error.
            if (::lstat (from.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
                return;

            // Fails with EBUSY, naming the first entry found.
            if (const auto open = openEntriesInside (from); ! open.empty())
                throw std::filesystem::filesystem_error ("rename of a folder with an entry open inside", from, open.front(), std::make_error_code (std::errc::device_or_resource_busy));
        }
    } // namespace

    std::vector<std::filesystem::path> openEntriesInside (const std::filesystem::path& folder)
    {
        std::error_code error;
        // Canonical, to compare against /proc link targets, which are resolved absolute paths.
        const auto canonicalFolder = std::filesystem::canonical (folder, error);

        if (error)
            return {};

        // Each descriptor is a link to the path of what it has open.
        const auto prefix = canonicalFolder == canonicalFolder.root_path() ? canonicalFolder.native() : canonicalFolder.native() + "/";
        std::vector<std::filesystem::path> open;

        // Stops at the first iteration error, returning what was found so far.
        for (std::filesystem::directory_iterator descriptor ("/proc/self/fd", error), end; ! error && descriptor != end; descriptor.increment (error))
        {
            std::error_code unreadable;
            // A descriptor closed between listing and reading is skipped.
            auto target = std::filesystem::read_symlink (descriptor->path(), unreadable);

            // For folder /a/b the prefix is "/a/b/", so the folder itself and a sibling such as
            // /a/bc do not count; only entries below it do.
            if (! unreadable && target.native().size() > prefix.size() && target.native().starts_with (prefix))
                open.push_back (std::move (target));
        }

        return open;
    }

    void renameWithoutReplacing (const std::filesystem::path& from, const std::filesystem::path& to)
    {
        refuseFolderWithOpenEntries (from);

        if (renameNoReplace (from.c_str(), to.c_str()) == 0)
            return;

        // Kept before lstat or link can overwrite errno.
        const int error = errno;

        // Some file systems cannot do an exclusive rename. For a plain file, a hard link
        // followed by removing the old name gives the same guarantee: link() never replaces.
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
            throwError (error, from, to);

        struct stat info
        {
        };
        if (::lstat (from.c_str(), &info) != 0)
            throwError (errno, from, to);

        // Folders cannot be hard-linked, so the rename's own error is reported.
        if (S_ISDIR (info.st_mode))
            throwError (error, from, to);

        // link fails with EEXIST when the target exists, so nothing is overwritten.
        if (::link (from.c_str(), to.c_str()) != 0)
            throwError (errno, from, to);

        if (::unlink (from.c_str()) != 0)
        {
            // The new name is removed again so that only the original remains.
            const int unlinkError = errno;
            ::unlink (to.c_str());
            throwError (unlinkError, from, to);
        }
    }

    bool renameReplacing (const std::filesystem::path& from, const std::filesystem::path& to) noexcept
    {
        // Replaces an existing target in one step; false on any failure, with errno left set.
        return ::rename (from.c_str(), to.c_str()) == 0;
    }

    bool entryExists (const std::filesystem::path& path) noexcept
    {
        struct stat info
        {
        };
        // A dangling link still counts as existing.
        return ::lstat (path.c_str(), &info) == 0;
    }

    namespace
    {
        bool syncEntry (const std::filesystem::path& path, int extraFlags) noexcept
        {
            const int descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags);
            if (descriptor < 0)
                return false;

            const bool synced = ::fsync (descriptor) == 0;
            // An error reported by close also counts as a failed sync.
            return ::close (descriptor) == 0 && synced;
        }
    } // namespace

    bool syncFile (const std::filesystem::path& file) noexcept
    {
        // Non-blocking, so a FIFO at the path cannot hang the open.
        return syncEntry (file, O_NONBLOCK);
    }

    bool syncFolder (const std::filesystem::path& folder) noexcept
    {
        // Syncing a folder makes changes to its entries, such as a rename, durable; O_DIRECTORY
        // fails on anything else.
        return syncEntry (folder, O_DIRECTORY);
    }

    bool isSymbolicLink (const std::filesystem::path& path) noexcept
    {
        struct stat info
        {
        };
        return ::lstat (path.c_str(), &info) == 0 && S_ISLNK (info.st_mode);
    }
} // namespace kalvor::studio::platform
