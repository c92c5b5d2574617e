/*
 * Provides a block of shared memory backed by an anonymous memory file. create makes and sizes the
 * file, while adopt accepts a received descriptor after checking it is a regular file of at least
 * the requested size. map maps the block lazily as shared read/write memory, and close unmaps it
 * and closes the descriptor.
 */
#include "app/platform/SharedMemoryBlock.h"

#include <cerrno>
#include <climits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kalvor::studio::platform
{
    namespace
    {
        [[noreturn]] void throwErrno (int error, const char* what)
        {
            throw std::system_error (error, std::generic_category(), what);
        }
    } // namespace

    SharedMemoryBlock SharedMemoryBlock::create (std::size_t size)
    {
        SharedMemoryBlock block;
        // Close-on-exec: the block reaches another process only when its descriptor is passed
        // explicitly.
        const int descriptor = ::memfd_create ("kalvor-shared-block", MFD_CLOEXEC);

        if (descriptor < 0)
            throwErrno (errno, "memfd_create");

        block.systemHandle = descriptor;

        // The new size reads as zeros.
        if (::ftruncate (descriptor, static_cast<off_t> (size)) != 0)
            throwErrno (errno, "ftruncate");

        block.length = size;
        return block;
    }

    SharedMemoryBlock SharedMemoryBlock::adopt (SystemHandle handle, std::size_t size)
    {
        struct stat info
        {
        };

        // A negative handle, one beyond INT_MAX or one fstat rejects throws EBADF. A file larger
        // than size is accepted, and only size bytes are used.
        if (handle < 0 || handle > INT_MAX || ::fstat (static_cast<int> (handle), &info) != 0)
            throwErrno (EBADF, "fstat");

        if (! S_ISREG (info.st_mode) || info.st_size < static_cast<off_t> (size))
            throwErrno (EINVAL, "shared block");

        SharedMemoryBlock block;
        block.systemHandle = handle;
        block.length = size;
        return block;
    }

    void SharedMemoryBlock::map()
    {
        if (address != nullptr)
            return;

        // MAP_SHARED lets every process mapping the same file see the writes.
        auto* mapped = ::mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int> (systemHandle), 0);

        if (mapped == MAP_FAILED)
            throwErrno (errno, "mmap");

        address = mapped;
    }

    void SharedMemoryBlock::close() noexcept
    {
        if (address != nullptr)
            ::munmap (address, length);

        if (systemHandle >= 0)
            ::close (static_cast<int> (systemHandle));

        // After the reset, a second close does nothing.
        address = nullptr;
        systemHandle = noSystemHandle;
        length = 0;
    }
} // namespace kalvor::studio::platform
