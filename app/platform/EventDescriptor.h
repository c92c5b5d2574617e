#pragma once

#include <initializer_list>

namespace kalvor::studio::platform
{
    /** A manual-reset event that another process can wait on: an eventfd that is signalled
        by writing to it and never read, so it stays signalled for every waiter.

        signal(), isSignalled() and waitForAny() are async-signal-safe: crash handlers use them.
    */
    class EventDescriptor
    {
    public:
        EventDescriptor() = default;
        ~EventDescriptor();

        EventDescriptor (EventDescriptor&&) noexcept;
        EventDescriptor& operator= (EventDescriptor&&) noexcept;
        EventDescriptor (const EventDescriptor&) = delete;
        EventDescriptor& operator= (const EventDescriptor&) = delete;

        /** A new, unsignalled, close-on-exec event. Throws std::system_error. */
        static EventDescriptor create();

        /** Takes over a descriptor received from the parent; the result is invalid (and the
            descriptor left open) when it is not an eventfd. */
        static EventDescriptor adopt (int descriptor) noexcept;

        bool isValid() const noexcept { return fd >= 0; }
        int descriptor() const noexcept { return fd; }

        void signal() const noexcept;
        bool isSignalled() const noexcept;

        void close() noexcept;

    private:
        int fd = -1;
    };

    /** Waits until one of the descriptors becomes readable (a signalled event, an ended
        process's pidfd). Returns the index of the first readable one in the list, -1 on
        time-out and -2 on error. A negative time-out waits for ever. Async-signal-safe. */
    int waitForAny (std::initializer_list<int> descriptors, int timeoutMs) noexcept;

    /** True when the descriptor's /proc/self/fdinfo entry has a line starting with the key
        (for example "eventfd-count:" or "Pid:"); used to check inherited descriptors. */
    bool descriptorHasInfo (int descriptor, const char* key) noexcept;
} // namespace kalvor::studio::platform
