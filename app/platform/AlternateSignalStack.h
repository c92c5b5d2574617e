#pragma once

#include <cstddef>

namespace kalvor::studio::platform
{
    /** A signal stack of the calling thread, so that a crash handler still runs after a
        stack overflow. It is its own mapping with inaccessible guard pages around it,
        which also keeps dump writers from mistaking neighbouring memory for stack.

        Install and destroy it on the same thread.
    */
    class AlternateSignalStack
    {
    public:
        AlternateSignalStack() = default;
        ~AlternateSignalStack();

        AlternateSignalStack (const AlternateSignalStack&) = delete;
        AlternateSignalStack& operator= (const AlternateSignalStack&) = delete;

        /** Makes a stack of at least `size` bytes the calling thread's signal stack.
            Returns 0 or an error number. */
        int install (std::size_t size) noexcept;

        /** Switches the stack off again (where it is still this thread's) and frees it. */
        void remove() noexcept;

    private:
        void* mapping = nullptr;
        std::size_t mappingSize = 0;
        std::size_t stackSize = 0;
        char* stackBase = nullptr;
    };
} // namespace kalvor::studio::platform
