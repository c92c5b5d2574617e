#include "app/platform/CrashHandlers.h"
#include "app/platform/linux/CrashSignalRecord.h"

#include <atomic>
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
        bool havePrevious[NSIG] {};
        std::atomic<CrashHandler> installedHandler { nullptr };

        static_assert (std::atomic<CrashHandler>::is_always_lock_free, "the signal handler reads it");

        /** Restores the disposition that was installed before ours for this signal and
            queues the same signal again to the calling thread, so that when the handler
            returns the signal reaches that disposition (the default one ends the process). */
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

            if (info == nullptr || ::syscall (SYS_rt_tgsigqueueinfo, pid, tid, signal, info) != 0)
                ::syscall (SYS_tgkill, pid, tid, signal);
        }

        /** The signal handler itself. Only async-signal-safe calls from here on. */
        void handleCrashSignal (int signal, siginfo_t* info, void* context)
        {
            const int savedErrno = errno;

            // On this thread's stack: it lives until the studio's handler has returned, and
            // so for as long as the helper may read it.
            CrashSignalRecord record;
            record.info = info;
            record.context = context;

            if (auto* handler = installedHandler.load())
                handler ({ static_cast<std::uint32_t> (signal), reinterpret_cast<std::uint64_t> (&record) });

            errno = savedErrno;
            passToPreviousSignalHandler (signal, info);
        }

        bool isOurs (const struct sigaction& action) noexcept
        {
            return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == handleCrashSignal;
        }
    } // namespace

    int installCrashHandler (CrashHandler handler) noexcept
    {
        installedHandler.store (handler);

        struct sigaction action
        {
        };
        action.sa_sigaction = handleCrashSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset (&action.sa_mask);

        for (auto signal : crashSignals)
        {
            if (::sigaction (signal, &action, &previousActions[signal]) != 0)
            {
                const int error = errno;
                restoreCrashHandler();
                return error;
            }

            havePrevious[signal] = true;
        }

        return 0;
    }

    void restoreCrashHandler() noexcept
    {
        for (auto signal : crashSignals)
        {
            if (! havePrevious[signal])
                continue;

            struct sigaction replaced
            {
            };
            ::sigaction (signal, &previousActions[signal], &replaced);

            if (! isOurs (replaced))
                ::sigaction (signal, &replaced, nullptr);

            havePrevious[signal] = false;
        }
    }
} // namespace kalvor::studio::platform
