#include "app/platform/FileEntries.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace kalvor::studio::platform
{
    EntryKind entryKind (const std::filesystem::path& path, std::error_code& error) noexcept
    {
        error.clear();

        struct stat info
        {
        };

        if (::lstat (path.c_str(), &info) != 0)
        {
            // A missing folder on the way (ENOTDIR: a file where a folder was expected)
            // also means nothing is there, as symlink_status answers.
            if (errno != ENOENT && errno != ENOTDIR)
                error.assign (errno, std::generic_category());

            return EntryKind::missing;
        }

        if (S_ISLNK (info.st_mode))
            return EntryKind::link;

        if (S_ISDIR (info.st_mode))
            return EntryKind::folder;

        return S_ISREG (info.st_mode) ? EntryKind::file : EntryKind::other;
    }

    std::filesystem::path weaklyCanonical (const std::filesystem::path& path)
    {
        return std::filesystem::weakly_canonical (path);
    }

    bool removeEntry (const std::filesystem::path& path, std::error_code& error) noexcept
    {
        error.clear();

        // unlink() and rmdir() remove a link itself.
        if (std::remove (path.c_str()) == 0 || errno == ENOENT)
            return true;

        error.assign (errno, std::generic_category());
        return false;
    }
} // namespace kalvor::studio::platform
