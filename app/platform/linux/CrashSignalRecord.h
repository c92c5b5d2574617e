#pragma once

#include <csignal>

namespace kalvor::studio::platform
{
    /** Where the crash signal handler leaves the addresses of the siginfo and the
        interrupted context (a ucontext_t) of a crash, on its own stack; CrashEvent's
        recordAddress points here, so that the dump writer in the helper process finds
        both in the crashed process's memory. */
    struct CrashSignalRecord
    {
        siginfo_t* info = nullptr;
        void* context = nullptr;
    };

    /** The signals that mean a crash. */
    inline constexpr int crashSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP };
} // namespace kalvor::studio::platform
