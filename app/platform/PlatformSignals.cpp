/*
 * Installs one handler for every crash signal while saving the dispositions it replaced, and later
 * puts those back or hands a caught signal on to them. The saved actions sit in arrays indexed by
 * signal number. installCrashSignalHandlers fills them; restore and passToPreviousSignalHandler
 * read them, the latter from inside the handler. For a signal with no saved action, passing on
 * falls back to the default disposition.
 */
#include "app/platform/PlatformSignals.h"

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace kalvor::studio::platform
{
    namespace
    {
        // Written only by install/restore on one thread; read by handlers.
        struct sigaction previousActions[NSIG]
        {
        };
        // Marks which slots hold a saved action; restore clears them, so a second restore changes
        // nothing.
        bool havePrevious[NSIG] {};

        bool sameHandler (const struct sigaction& action, CrashSignalHandler handler) noexcept
        {
            // Only an SA_SIGINFO action uses sa_sigaction, so a plain sa_handler is never mistaken
            // for ours.
            return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == handler;
        }
    } // namespace

    int installCrashSignalHandlers (CrashSignalHandler handler) noexcept
    {
        struct sigaction action
        {
        };
        action.sa_sigaction = handler;
        // SA_ONSTACK lets the handler run even after a fault from an exhausted stack, provided an
        // alternate stack exists.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset (&action.sa_mask);

        for (auto signal : crashSignals)
        {
            if (::sigaction (signal, &action, &previousActions[signal]) != 0)
            {
                const int error = errno;
                // Rolls back the signals already changed, so a failure on the fourth leaves the
                // first three as they were.
                restoreCrashSignalHandlers (handler);
                return error;
            }

            havePrevious[signal] = true;
        }

        return 0;
    }

    void restoreCrashSignalHandlers (CrashSignalHandler handler) noexcept
    {
        for (auto signal : crashSignals)
        {
            if (! havePrevious[signal])
                continue;

            struct sigaction replaced
            {
            };
            ::sigaction (signal, &previousActions[signal], &replaced);

            // A handler other than ours was installed after us, so it is put back and stays
            // active.
            if (! sameHandler (replaced, handler))
                ::sigaction (signal, &replaced, nullptr);

            havePrevious[signal] = false;
        }
    }

    void passToPreviousSignalHandler (int signal, siginfo_t* info) noexcept
    {
        if (signal <= 0 || signal >= NSIG)
            return;

        if (havePrevious[signal])
        {
            ::sigaction (signal, &previousActions[signal], nullptr);
        }
        else
        {
            struct sigaction defaults
            {
            };
            defaults.sa_handler = SIG_DFL;
            ::sigaction (signal, &defaults, nullptr);
        }

        // The signal stays blocked until this handler returns, so the queued copy is
        // delivered right after it, whether the crash was a fault, abort() or kill().
        const auto pid = ::getpid();
        const auto tid = static_cast<pid_t> (::syscall (SYS_gettid));

        // Queueing the original siginfo lets the previous handler see the fault's details; without
        // it, or on failure, tgkill sends a bare signal to the same thread.
        if (info == nullptr || ::syscall (SYS_rt_tgsigqueueinfo, pid, tid, signal, info) != 0)
            ::syscall (SYS_tgkill, pid, tid, signal);
    }
} // namespace kalvor::studio::platform
