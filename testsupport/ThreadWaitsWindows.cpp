// The Windows side of ThreadWaits.h: the thread's processor time, read with GetThreadTimes.

#include "testsupport/ThreadWaits.h"

#include <optional>
#include <thread>
#include <windows.h>

namespace kalvor::testsupport
{
    namespace
    {
        std::optional<ULONGLONG> processorTimeOf (HANDLE thread)
        {
            FILETIME created {}, ended {}, kernel {}, user {};

            if (! ::GetThreadTimes (thread, &created, &ended, &kernel, &user))
                return std::nullopt;

            const auto ticks = [] (const FILETIME& time)
            { return (static_cast<ULONGLONG> (time.dwHighDateTime) << 32) | time.dwLowDateTime; };

            return ticks (kernel) + ticks (user);
        }
    } // namespace

    std::int64_t currentSystemThreadId()
    {
        return static_cast<std::int64_t> (::GetCurrentThreadId());
    }

    bool waitUntilThreadWaits (std::int64_t threadId, std::chrono::milliseconds timeout)
    {
        const auto thread = ::OpenThread (THREAD_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD> (threadId));

        if (thread == nullptr)
            return false;

        // The times advance in clock ticks (15.6 ms on Windows, 10 ms under Wine): a thread
        // that runs shows it within a few of them.
        constexpr auto poll = std::chrono::milliseconds (20);
        constexpr int stillPollsNeeded = 10;

        const auto end = deadlineAfter (timeout);
        auto last = processorTimeOf (thread);
        int stillPolls = 0;

        while (last.has_value() && stillPolls < stillPollsNeeded && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for (poll);
            const auto now = processorTimeOf (thread);
            stillPolls = now == last ? stillPolls + 1 : 0;
            last = now;
        }

        ::CloseHandle (thread);
        return stillPolls >= stillPollsNeeded;
    }
} // namespace kalvor::testsupport
