#pragma once

#include "app/platform/SystemHandle.h"

#include <cstddef>

namespace kalvor::studio::platform
{
    /** A block of memory that a parent and a child process share through one inheritable
        handle (an anonymous memfd on Linux, a file mapping on Windows). Creating the block and mapping it are separate
        steps so that callers can tell which one failed.

        Moving is allowed; the destructor unmaps the block and closes the handle.
    */
    class SharedMemoryBlock
    {
    public:
        SharedMemoryBlock() = default;
        ~SharedMemoryBlock();

        SharedMemoryBlock (SharedMemoryBlock&&) noexcept;
        SharedMemoryBlock& operator= (SharedMemoryBlock&&) noexcept;
        SharedMemoryBlock (const SharedMemoryBlock&) = delete;
        SharedMemoryBlock& operator= (const SharedMemoryBlock&) = delete;

        /** Creates a zero-filled block of the given size, not yet mapped, that child
            processes inherit only when given it. Throws std::system_error. */
        static SharedMemoryBlock create (std::size_t size);

        /** Takes over a handle received from the parent. Throws std::system_error (and
            closes nothing) when it is not a block of at least `size` bytes, since mapping a
            shorter one would fault on access. */
        static SharedMemoryBlock adopt (SystemHandle handle, std::size_t size);

        /** Maps the whole block for reading and writing; throws std::system_error. */
        void map();

        /** The mapped bytes, or nullptr before map(). */
        void* data() const noexcept { return address; }

        std::size_t size() const noexcept { return length; }
        SystemHandle handle() const noexcept { return systemHandle; }

        /** Unmaps the block and closes its handle. */
        void close() noexcept;

    private:
        SystemHandle systemHandle = noSystemHandle;
        std::size_t length = 0;
        void* address = nullptr;
    };
} // namespace kalvor::studio::platform
