#include "app/platform/EntryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvor::studio::platform
{
    bool EntryLock::tryLock (const std::filesystem::path& entry)
    {
        release();

        // Non-blocking, so that a FIFO put in an entry's place cannot hang the opener.
        const int descriptor = ::open (entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            return false;

        struct stat info
        {
        };

        const bool lockable = ::fstat (descriptor, &info) == 0 && (S_ISREG (info.st_mode) || S_ISDIR (info.st_mode));

        if (! lockable || ::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (descriptor);
            return false;
        }

        systemHandle = descriptor;
        return true;
    }

    bool EntryLock::createFileAndLock (const std::filesystem::path& file)
    {
        release();

        const int descriptor = ::open (file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return false;

        // The file is new: only another process clearing leftovers of the same target in
        // this very instant could have taken the lock first.
        ::flock (descriptor, LOCK_EX | LOCK_NB);
        systemHandle = descriptor;
        return true;
    }

    void EntryLock::release() noexcept
    {
        if (systemHandle >= 0)
            ::close (static_cast<int> (systemHandle));

        systemHandle = noSystemHandle;
    }
} // namespace kalvor::studio::platform
