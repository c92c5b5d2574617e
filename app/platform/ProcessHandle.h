#pragma once

namespace kalvor::studio::platform
{
    /** A process held through a pidfd: a descriptor that can be passed to a child, waited
        on together with events, and that always names the same process (no reuse of ids).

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

        /** A new close-on-exec pidfd of the calling process. Throws std::system_error. */
        static ProcessHandle forCurrentProcess();

        /** A handle of a child just started by this process. Throws std::system_error. */
        static ProcessHandle forChild (int processId);

        /** Takes over a descriptor received from the parent; the result is invalid (and the
            descriptor left open) when it is not a pidfd. */
        static ProcessHandle adopt (int descriptor) noexcept;

        bool isValid() const noexcept { return fd >= 0; }
        int descriptor() const noexcept { return fd; }

        /** The process id the pidfd refers to (read from fdinfo), or -1. */
        int processId() const noexcept { return pid; }

        /** True once the process has ended. */
        bool hasEnded() const noexcept;

        /** Waits up to the time-out for the process to end; true when it has. */
        bool waitForEnd (int timeoutMs) const noexcept;

        /** Kills the process (SIGKILL). */
        void terminate() const noexcept;

        /** Reaps an ended child and closes the descriptor. */
        void close() noexcept;

    private:
        int fd = -1;
        int pid = -1;
        bool isChild = false;
    };
} // namespace kalvor::studio::platform
