#pragma once

#include <cstddef>

namespace kalvor::studio::platform
{
    /** Stack space of the calling thread kept for the crash handler, so that it still runs
        after a stack overflow. On Linux a signal stack in a mapping of its own with
        inaccessible guard pages around it, which also keeps dump writers from mistaking
        neighbouring memory for stack; on Windows the thread's stack guarantee.

        Install and destroy it on the same thread.
    */
    class CrashHandlerStack
    {
    public:
        CrashHandlerStack() = default;
        ~CrashHandlerStack();

        CrashHandlerStack (const CrashHandlerStack&) = delete;
        CrashHandlerStack& operator= (const CrashHandlerStack&) = delete;

        /** Keeps at least `size` bytes for the crash handler of the calling thread.
            Returns 0 or an error number. */
        int install (std::size_t size) noexcept;

        /** Gives the space back (on Linux, where the stack is still this thread's). */
        void remove() noexcept;

    private:
        void* mapping = nullptr;
        std::size_t mappingSize = 0;
        std::size_t stackSize = 0;
        char* stackBase = nullptr;
    };
} // namespace kalvor::studio::platform
