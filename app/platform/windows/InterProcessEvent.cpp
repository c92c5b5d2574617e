#include "app/platform/InterProcessEvent.h"
#include "app/platform/windows/SystemHandles.h"
#include "app/platform/windows/WindowsText.h"

#include <system_error>

namespace kalvor::studio::platform
{
    using windows::handleOf;

    InterProcessEvent InterProcessEvent::create()
    {
        // Manual reset: once signalled it stays so for every waiter. Not inheritable by
        // itself; the launcher hands it on to the one child that gets it.
        InterProcessEvent event;
        event.systemHandle = windows::systemHandleOf (::CreateEventW (nullptr, TRUE, FALSE, nullptr));

        if (! event.isValid())
            throw windows::lastSystemError ("CreateEvent");

        return event;
    }

    InterProcessEvent InterProcessEvent::adopt (SystemHandle handle) noexcept
    {
        // An event answers a wait without a time-out; a handle of another kind (or none)
        // that cannot be waited on fails it.
        InterProcessEvent event;

        if (handle != noSystemHandle && handle != 0 && ::WaitForSingleObject (handleOf (handle), 0) != WAIT_FAILED)
            event.systemHandle = handle;

        return event;
    }

    void InterProcessEvent::signal() const noexcept
    {
        if (isValid())
            ::SetEvent (handleOf (systemHandle));
    }

    bool InterProcessEvent::isSignalled() const noexcept
    {
        return isValid() && ::WaitForSingleObject (handleOf (systemHandle), 0) == WAIT_OBJECT_0;
    }

    void InterProcessEvent::close() noexcept
    {
        if (isValid())
            ::CloseHandle (handleOf (systemHandle));

        systemHandle = noSystemHandle;
    }

    int waitForAny (std::initializer_list<SystemHandle> handles, int timeoutMs) noexcept
    {
        constexpr std::size_t maximum = 8;
        HANDLE entries[maximum] {};
        DWORD count = 0;

        for (auto handle : handles)
        {
            if (count == maximum)
                return -2;

            entries[count++] = handleOf (handle);
        }

        const auto result = ::WaitForMultipleObjects (count, entries, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD> (timeoutMs));

        if (result == WAIT_TIMEOUT)
            return -1;

        if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count)
            return static_cast<int> (result - WAIT_OBJECT_0);

        // An abandoned mutex or a failure: nothing this layer waits on.
        return -2;
    }
} // namespace kalvor::studio::platform
