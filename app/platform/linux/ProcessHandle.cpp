/*
 * Represents a process as a Linux pidfd together with its pid, so that waiting and killing address
 * exactly that process. The factories open a pidfd for the current process or a spawned child, or
 * adopt an inherited descriptor after reading its pid from /proc/self/fdinfo. Ending is detected
 * through waitForAny on the descriptor, and terminate sends SIGKILL through it. Close reaps a
 * child that has already ended, then closes the descriptor and resets every field.
 */
#include "app/platform/ProcessHandle.h"

#include "app/platform/InterProcessEvent.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#ifndef SYS_pidfd_open
    // Supplies the syscall number when the system headers do not define it.
    #define SYS_pidfd_open 434
#endif

#ifndef SYS_pidfd_send_signal
    #define SYS_pidfd_send_signal 424
#endif

namespace kalvor::studio::platform
{
    namespace
    {
        // Returns a new descriptor owned by the caller; a failing syscall becomes a
        // std::system_error carrying errno.
        int openPidfd (int processId)
        {
            const auto result = static_cast<int> (::syscall (SYS_pidfd_open, processId, 0));

            if (result < 0)
                throw std::system_error (errno, std::generic_category(), "pidfd_open");

            // pidfd_open sets close-on-exec by itself; make sure of it on older kernels too.
            ::fcntl (result, F_SETFD, FD_CLOEXEC);
            return result;
        }

        // Only pidfds list a "Pid:" line in their fdinfo, so any other descriptor, an unreadable
        // file or an empty read yields -1.
        int pidFromInfo (int descriptor) noexcept
        {
            char path[64];
            std::snprintf (path, sizeof (path), "/proc/self/fdinfo/%d", descriptor);

            const int info = ::open (path, O_RDONLY | O_CLOEXEC);
            if (info < 0)
                return -1;

            char text[1024];
            const auto length = ::read (info, text, sizeof (text) - 1);
            ::close (info);

            if (length <= 0)
                return -1;

            text[length] = '\0';

            // Walks the text line by line; strchr returns null after the last line, which ends the
            // loop.
            for (const char* line = text; line != nullptr && *line != '\0';)
            {
                if (std::strncmp (line, "Pid:", 4) == 0)
                    return static_cast<int> (std::strtol (line + 4, nullptr, 10));

                line = std::strchr (line, '\n');
                if (line != nullptr)
                    ++line;
            }

            return -1;
        }
    } // namespace

    ProcessHandle ProcessHandle::forCurrentProcess()
    {
        ProcessHandle handle;
        handle.systemHandle = openPidfd (::getpid());
        handle.pid = ::getpid();
        return handle;
    }

    ProcessHandle ProcessHandle::forChild (int processId)
    {
        ProcessHandle handle;
        handle.systemHandle = openPidfd (processId);
        handle.pid = processId;
        handle.isChild = true;
        return handle;
    }

    ProcessHandle ProcessHandle::adopt (SystemHandle inherited) noexcept
    {
        ProcessHandle handle;

        // The handle is cast to int below, so negative values and values beyond INT_MAX are
        // refused.
        if (inherited >= 0 && inherited <= INT_MAX)
        {
            // When the descriptor is no pidfd, the returned handle stays empty and the descriptor
            // is neither owned nor closed here.
            if (const auto processId = pidFromInfo (static_cast<int> (inherited)); processId > 0)
            {
                handle.systemHandle = inherited;
                handle.pid = processId;
            }
        }

        return handle;
    }

    bool ProcessHandle::hasEnded() const noexcept
    {
        // A zero timeout polls once without blocking.
        return waitForEnd (0);
    }

    bool ProcessHandle::waitForEnd (int timeoutMs) const noexcept
    {
        // A handle without a descriptor is never reported as ended.
        return systemHandle >= 0 && waitForAny ({ systemHandle }, timeoutMs) == 0;
    }

    void ProcessHandle::terminate() const noexcept
    {
        if (systemHandle >= 0)
            ::syscall (SYS_pidfd_send_signal, static_cast<int> (systemHandle), SIGKILL, nullptr, 0);
    }

    void ProcessHandle::close() noexcept
    {
        // A child is reaped only once it has ended, so close never blocks; waitpid removes the
        // zombie.
        if (isChild && pid > 0 && hasEnded())
        {
            int status = 0;
            while (::waitpid (pid, &status, WNOHANG) < 0 && errno == EINTR)
            {
            }
        }

        if (systemHandle >= 0)
            ::close (static_cast<int> (systemHandle));

        // After the reset, a second close does nothing.
        systemHandle = noSystemHandle;
        pid = -1;
        isChild = false;
    }
} // namespace kalvor::studio::platform
