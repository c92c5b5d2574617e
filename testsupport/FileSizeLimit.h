#pragma once

#include <cstdint>

namespace kalvor::testsupport
{
    /** Caps the size of any file this process writes (RLIMIT_FSIZE) while the object
        lives. A write past the cap stops short or fails with EFBIG, as on a full disk;
        SIGXFSZ is ignored meanwhile so the process is not killed.

        Tests run as root, and root ignores permission bits, so a read-only folder cannot
        make a write fail; the size cap binds root as well.

        Linux only: Windows has no per-process cap on file sizes, and the constructor throws
        there (the tests that use it are left out of the Windows run). */
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit (std::uint64_t maximumBytes);
        ~ScopedFileSizeLimit();

        ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
        ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

    private:
        std::uint64_t previousSoftLimit = 0, previousHardLimit = 0;
        void (*previousHandler) (int) = nullptr;
    };
} // namespace kalvor::testsupport
