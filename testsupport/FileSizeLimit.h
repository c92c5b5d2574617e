#pragma once

#include <cstdint>
#include <sys/resource.h>

namespace kalvor::testsupport
{
    /** Caps the size of any file this process writes (RLIMIT_FSIZE) while the object
        lives. A write past the cap stops short or fails with EFBIG, as on a full disk;
        SIGXFSZ is ignored meanwhile so the process is not killed.

        Tests run as root, and root ignores permission bits, so a read-only folder cannot
        make a write fail; the size cap binds root as well. */
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit (std::uint64_t maximumBytes);
        ~ScopedFileSizeLimit();

        ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
        ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

    private:
        rlimit previousLimit {};
        void (*previousHandler) (int) = nullptr;
    };
} // namespace kalvor::testsupport
