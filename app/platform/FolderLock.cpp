/*
 * Takes an exclusive, non-blocking flock on a folder and holds it through an open descriptor until
 * release() or destruction closes it.
 */
#include "app/platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kalvor::studio::platform
{
    FolderLock::~FolderLock() { release(); }

    bool FolderLock::tryLock (const std::filesystem::path& folder)
    {
        // Drops any earlier lock, so a failed retry leaves this object holding nothing.
        release();

        const int descriptor = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
            return false;

        if (::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (descriptor);
            return false;
        }

        fd = descriptor;
        return true;
    }

    void FolderLock::release() noexcept
    {
        if (fd >= 0)
            ::close (fd);

        fd = -1;
    }
} // namespace kalvor::studio::platform
