#include "testsupport/FileSizeLimit.h"

#include <csignal>
#include <stdexcept>

namespace kalvor::testsupport
{
    ScopedFileSizeLimit::ScopedFileSizeLimit (std::uint64_t maximumBytes)
    {
        if (::getrlimit (RLIMIT_FSIZE, &previousLimit) != 0)
            throw std::runtime_error ("cannot read the file size limit");

        previousHandler = std::signal (SIGXFSZ, SIG_IGN);

        rlimit capped = previousLimit;
        capped.rlim_cur = static_cast<rlim_t> (maximumBytes);
        if (::setrlimit (RLIMIT_FSIZE, &capped) != 0)
        {
            std::signal (SIGXFSZ, previousHandler);
            throw std::runtime_error ("cannot cap the file size");
        }
    }

    ScopedFileSizeLimit::~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previousLimit);
        std::signal (SIGXFSZ, previousHandler);
    }
} // namespace kalvor::testsupport
