#pragma once

#include <cstdint>

/** Catching the crashes of this process for crash collection: on Linux the fatal signals,
    on Windows unhandled exceptions. A crash is handed to one handler of the studio's and
    then on to whatever was installed before, which usually ends the process. */
namespace kalvor::studio::platform
{
    /** One crash, as the handler sees it. */
    struct CrashEvent
    {
        /** The signal number on Linux, the exception code on Windows. */
        std::uint32_t code = 0;

        /** Where, in this process, the system's description of the crash lies while the
            handler runs: a dump writer in another process reads it from there (see
            CrashDumpRequest::recordAddress). */
        std::uint64_t recordAddress = 0;
    };

    /** Runs on the crashing thread (on Linux on the crash handler stack, with only calls
        that are safe in a signal handler); when it returns, the crash goes on to the
        handler installed before. */
    using CrashHandler = void (*) (const CrashEvent&);

    /** Installs the handler for every kind of crash, remembering what was installed before.
        Returns 0 or an error number; on failure nothing stays changed. */
    int installCrashHandler (CrashHandler handler) noexcept;

    /** Puts back what installCrashHandler replaced. Where someone installed another handler
        after ours, that one stays active. */
    void restoreCrashHandler() noexcept;
} // namespace kalvor::studio::platform
