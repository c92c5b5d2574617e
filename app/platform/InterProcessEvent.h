#pragma once

#include "app/platform/SystemHandle.h"

#include <initializer_list>

namespace kalvor::studio::platform
{
    /** A manual-reset event that another process can wait on, and that stays signalled
        for every waiter once signalled (an eventfd on Linux, an event object on Windows).

        signal(), isSignalled() and waitForAny() are safe in a crash handler.
    */
    class InterProcessEvent
    {
    public:
        InterProcessEvent() = default;
        ~InterProcessEvent();

        InterProcessEvent (InterProcessEvent&&) noexcept;
        InterProcessEvent& operator= (InterProcessEvent&&) noexcept;
        InterProcessEvent (const InterProcessEvent&) = delete;
        InterProcessEvent& operator= (const InterProcessEvent&) = delete;

        /** A new, unsignalled event that child processes inherit only when given it.
            Throws std::system_error. */
        static InterProcessEvent create();

        /** Takes over a handle received from the parent; the result is invalid (and the
            handle left open) when it is not an event. */
        static InterProcessEvent adopt (SystemHandle handle) noexcept;

        bool isValid() const noexcept { return systemHandle != noSystemHandle; }
        SystemHandle handle() const noexcept { return systemHandle; }

        void signal() const noexcept;
        bool isSignalled() const noexcept;

        void close() noexcept;

    private:
        SystemHandle systemHandle = noSystemHandle;
    };

    /** Waits until one of the handles is signalled (an event, a process that has ended).
        Returns the index of the first signalled one in the list, -1 on time-out and -2 on
        error. A negative time-out waits for ever. Safe in a crash handler. */
    int waitForAny (std::initializer_list<SystemHandle> handles, int timeoutMs) noexcept;
} // namespace kalvor::studio::platform
