#pragma once

#include "testsupport/TestTimeouts.h"

#include <chrono>
#include <cstdint>

namespace kalvor::testsupport
{
    /** The system's id of the calling thread (gettid on Linux, GetCurrentThreadId on
        Windows): what waitUntilThreadWaits takes. */
    std::int64_t currentSystemThreadId();

    /** Waits until a thread of this process sits blocked in a wait of its own, so that a
        test can wake it there rather than before it got there. False when the deadline
        (scaled by timeoutFactor()) passes first.

        On Linux the thread is seen in a futex wait (a condition variable) through /proc.
        On Windows a blocked thread is one whose processor time stands still: the system
        keeps a thread's wait state, but Wine does not report it, while it does keep the
        times. A thread that is only not scheduled looks blocked too; the test then wakes
        it early, which it must survive anyway. */
    bool waitUntilThreadWaits (std::int64_t threadId, std::chrono::milliseconds timeout = defaultTimeout);
} // namespace kalvor::testsupport
