// The Linux side of ThreadWaits.h: the thread's current system call, read from /proc.

#include "testsupport/ThreadWaits.h"

#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace kalvor::testsupport
{
    std::int64_t currentSystemThreadId()
    {
        // This is the kernel's id for the thread, which names its folder under /proc/self/task; it
        // is not std::thread::id.
        return static_cast<std::int64_t> (::syscall (SYS_gettid));
    }

    bool waitUntilThreadWaits (std::int64_t threadId, std::chrono::milliseconds timeout)
    {
        // The first field of this file is the number of the system call the thread is blocked in,
        // or a word such as "running".
        const auto path = "/proc/self/task/" + std::to_string (threadId) + "/syscall";
        const auto end = deadlineAfter (timeout);

        while (std::chrono::steady_clock::now() < end)
        {
            std::ifstream file (path);
            std::string number;
            file >> number;

            // A thread blocked on a mutex or condition variable sits in futex. An unreadable file
            // reads as empty and is simply polled again.
            if (number == std::to_string (SYS_futex))
                return true;

            std::this_thread::yield();
        }

        return false;
    }
} // namespace kalvor::testsupport
