#include "app/platform/ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvor::studio::platform
{
    namespace
    {
        std::error_code errorOf (int error) noexcept
        {
            return { error, std::generic_category() };
        }

        /** Errors that say the path leads to no file that could be read: nothing there, a
            link where none may be, a socket, a device without its driver. */
        bool meansNoRegularFile (int error) noexcept
        {
            return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENXIO || error == ENODEV || error == EISDIR;
        }
    } // namespace

    ReadOnlyFile ReadOnlyFile::open (const std::filesystem::path& path, FinalLink finalLink, std::uint64_t sizeLimit) noexcept
    {
        ReadOnlyFile file;
        file.why = Refusal::notARegularFile;

        if (path.empty())
            return file;

        // A look first, so that a device or a FIFO that stands there is never opened at all
        // (opening some devices does something). The verdict that counts is the one on the
        // open descriptor below: the path may lead elsewhere by the time it is opened.
        struct stat info
        {
        };

        const int looked = finalLink == FinalLink::follow ? ::stat (path.c_str(), &info) : ::lstat (path.c_str(), &info);
        if (looked == 0 && ! S_ISREG (info.st_mode))
            return file;

        detail::runBeforeOpenHook (path);

        // Non-blocking: opening a FIFO would otherwise wait for a writer. No controlling
        // terminal: a terminal put in the file's place must not become the studio's.
        const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (finalLink == FinalLink::refuse ? O_NOFOLLOW : 0);
        const int descriptor = ::open (path.c_str(), flags);

        if (descriptor < 0)
        {
            const int error = errno;
            file.systemError = errorOf (error);
            file.why = meansNoRegularFile (error) ? Refusal::notARegularFile : Refusal::cannotOpen;
            return file;
        }

        if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (descriptor);
            return file;
        }

        const auto size = static_cast<std::uint64_t> (info.st_size);
        if (size > sizeLimit)
        {
            ::close (descriptor);
            file.why = Refusal::tooLarge;
            file.length = size;
            return file;
        }

        // A regular file: reads may wait for the disk like any other.
        const int status = ::fcntl (descriptor, F_GETFL);
        if (status == -1 || ::fcntl (descriptor, F_SETFL, status & ~O_NONBLOCK) == -1)
        {
            file.systemError = errorOf (errno);
            file.why = Refusal::cannotOpen;
            ::close (descriptor);
            return file;
        }

        file.systemHandle = descriptor;
        file.why = Refusal::none;
        file.length = size;
        file.fileIdentity = { static_cast<std::uint64_t> (info.st_dev), static_cast<std::uint64_t> (info.st_ino) };
        return file;
    }

    std::int64_t ReadOnlyFile::readAt (std::uint64_t offset, void* destination, std::size_t count) noexcept
    {
        if (! isOpen())
            return -1;

        for (;;)
        {
            const auto got = ::pread (static_cast<int> (systemHandle), destination, count, static_cast<off_t> (offset));

            if (got >= 0)
                return static_cast<std::int64_t> (got);

            if (errno != EINTR)
                return -1;
        }
    }

    void ReadOnlyFile::close() noexcept
    {
        if (systemHandle >= 0)
            ::close (static_cast<int> (systemHandle));

        systemHandle = noSystemHandle;
    }
} // namespace kalvor::studio::platform
