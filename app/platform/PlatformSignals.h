#pragma once

#include <csignal>

/** Fatal-signal handling for crash collection: installing handlers for the signals that
    mean a crash, and handing a caught signal on to whatever was installed before. */
namespace kalvor::studio::platform
{
    /** A crash signal handler, called on the alternate signal stack with the signal, its
        siginfo and the interrupted context (a ucontext_t). */
    using CrashSignalHandler = void (*) (int, siginfo_t*, void*);

    /** Where a crash handler leaves the addresses of the siginfo and the interrupted
        context of a crash, so that a dump writer in another process can find them in
        this process's memory. */
    struct CrashSignalRecord
    {
        siginfo_t* info = nullptr;
        void* context = nullptr;
    };

    /** The signals that mean a crash: SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP. */
    inline constexpr int crashSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP };

    /** Installs the handler for every crash signal (on the alternate stack, with siginfo),
        remembering the handlers installed before. Returns 0 or an error number; on
        failure nothing stays changed. */
    int installCrashSignalHandlers (CrashSignalHandler handler) noexcept;

    /** Puts back the handlers that installCrashSignalHandlers replaced. Where someone
        installed another handler after ours, that one stays active. */
    void restoreCrashSignalHandlers (CrashSignalHandler handler) noexcept;

    /** Called at the end of a crash handler: restores the disposition that was installed
        before ours for this signal and queues the same signal again to the calling
        thread, so that when the handler returns the signal reaches that disposition (the
        default one ends the process). Async-signal-safe. */
    void passToPreviousSignalHandler (int signal, siginfo_t* info) noexcept;
} // namespace kalvor::studio::platform
