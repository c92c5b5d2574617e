#pragma once

#include <cstddef>

namespace kalvor::studio::platform
{
    /** A block of memory that a parent and a child process share through one inheritable
        descriptor (an anonymous memfd). Creating the block and mapping it are separate
        steps so that callers can tell which one failed.

        Moving is allowed; the destructor unmaps the block and closes the descriptor.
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

        /** Creates a zero-filled block of the given size, not yet mapped. The descriptor is
            close-on-exec. Throws std::system_error. */
        static SharedMemoryBlock create (std::size_t size);

        /** Takes over a descriptor received from the parent. Throws std::system_error (and
            closes nothing) when it is not a regular file or memfd of at least `size` bytes,
            since mapping a shorter file would fault on access. */
        static SharedMemoryBlock adopt (int descriptor, std::size_t size);

        /** Maps the whole block for reading and writing; throws std::system_error. */
        void map();

        /** The mapped bytes, or nullptr before map(). */
        void* data() const noexcept { return address; }

        std::size_t size() const noexcept { return length; }
        int descriptor() const noexcept { return fd; }

        /** Unmaps the block and closes the descriptor. */
        void close() noexcept;

    private:
        int fd = -1;
        std::size_t length = 0;
        void* address = nullptr;
    };
} // namespace kalvor::studio::platform
