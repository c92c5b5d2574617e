#pragma once

#include <cstdint>

/** Catching the crashes of this process for crash collection: on Linux the fatal signals
    (abort() and std::terminate among them, through SIGABRT), on Windows unhandled
    exceptions and the C runtime's own ways of ending a program (abort(), std::terminate,
    invalid parameters, pure virtual calls), which raise none. A crash is handed to one
    handler of the studio's and then on to whatever was installed before, which usually
    ends the process. */
namespace kalvor::studio::platform
{
    /** One crash, as the handler sees it. */
    struct CrashEvent
    {
        /** The signal number on Linux, the exception code on Windows (for the runtime's
            endings, app/platform/windows/RuntimeEndings.h names theirs). */
        std::uint32_t code = 0;

        /** Where, in this process, the system's description of the crash lies while the
            handler runs: a dump writer in another process reads it from there (see
            CrashDumpRequest::recordAddress). On Windows an EXCEPTION_POINTERS record, made
            on the crashing thread's stack where the runtime ended the program itself. */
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
