/*
 * Lowers the process's soft file-size limit for the object's lifetime and restores the earlier
 * limits and SIGXFSZ handler when it is destroyed. On Windows the constructor always throws.
 */
#include "testsupport/FileSizeLimit.h"

#include <csignal>
#include <stdexcept>

#if ! defined(_WIN32)
    #include <sys/resource.h>
#endif

namespace kalvor::testsupport
{
#if defined(_WIN32)
    ScopedFileSizeLimit::ScopedFileSizeLimit (std::uint64_t)
    {
        throw std::runtime_error ("Windows has no per-process cap on file sizes");
    }

    ScopedFileSizeLimit::~ScopedFileSizeLimit() = default;
#else
    ScopedFileSizeLimit::ScopedFileSizeLimit (std::uint64_t maximumBytes)
    {
        rlimit previousLimit {};
        if (::getrlimit (RLIMIT_FSIZE, &previousLimit) != 0)
            throw std::runtime_error ("cannot read the file size limit");

        previousSoftLimit = previousLimit.rlim_cur;
        previousHardLimit = previousLimit.rlim_max;
        // SIGXFSZ is ignored before the cap is set, so a write past the cap fails instead of
        // ending the process.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);

        rlimit capped = previousLimit;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft limit back.
        capped.rlim_cur = static_cast<rlim_t> (maximumBytes);
        if (::setrlimit (RLIMIT_FSIZE, &capped) != 0)
        {
            // The handler is restored here because a constructor that throws never reaches the
            // destructor.
            std::signal (SIGXFSZ, previousHandler);
            throw std::runtime_error ("cannot cap the file size");
        }
    }

    ScopedFileSizeLimit::~ScopedFileSizeLimit()
    {
        // The saved soft and hard limits are restored first, then the earlier signal handler.
        const rlimit previousLimit { static_cast<rlim_t> (previousSoftLimit), static_cast<rlim_t> (previousHardLimit) };
        ::setrlimit (RLIMIT_FSIZE, &previousLimit);
        std::signal (SIGXFSZ, previousHandler);
    }
#endif
} // namespace kalvor::testsupport
