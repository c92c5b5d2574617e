#pragma once

#include "app/platform/SystemHandle.h"

namespace kalvor::studio::platform
{
    /** A process held through a handle (a pidfd on Linux, a process handle on Windows) that
        can be passed to a child, waited on together with events, and that always names the
        same process (no reuse of ids).

        A handle made by ProcessLauncher for its own child also reaps the child once it has
        ended, so no zombie is left behind.
    */
    class ProcessHandle
    {
    public:
        ProcessHandle() = default;
        ~ProcessHandle();

        ProcessHandle (ProcessHandle&&) noexcept;
        ProcessHandle& operator= (ProcessHandle&&) noexcept;
        ProcessHandle (const ProcessHandle&) = delete;
        ProcessHandle& operator= (const ProcessHandle&) = delete;

        /** A new handle of the calling process, which child processes inherit only when
            given it; on Windows it may only wait for the process, query it and read its
            memory. Throws std::system_error. */
        static ProcessHandle forCurrentProcess();

        /** A handle of a child just started by this process. Throws std::system_error. */
        static ProcessHandle forChild (int processId);

        /** Takes over a handle received from the parent; the result is invalid (and the
            handle left open) when it is not a process handle. */
        static ProcessHandle adopt (SystemHandle handle) noexcept;

        bool isValid() const noexcept { return systemHandle != noSystemHandle; }
        SystemHandle handle() const noexcept { return systemHandle; }

        /** The id of the process the handle refers to, or -1. */
        int processId() const noexcept { return pid; }

        /** True once the process has ended. */
        bool hasEnded() const noexcept;

        /** Waits up to the time-out for the process to end; true when it has. */
        bool waitForEnd (int timeoutMs) const noexcept;

        /** Ends the process at once (on Windows with exit code 1460, ERROR_TIMEOUT: a wait
            for it ran out). */
        void terminate() const noexcept;

        /** Reaps an ended child and closes the handle. */
        void close() noexcept;

    private:
        SystemHandle systemHandle = noSystemHandle;
        int pid = -1;
        bool isChild = false;
    };
} // namespace kalvor::studio::platform
