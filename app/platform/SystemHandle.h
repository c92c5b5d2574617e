#pragma once

#include <cstdint>

namespace kalvor::studio::platform
{
    /** A handle of the operating system that a child process can inherit, as a number: a
        file descriptor on Linux, a HANDLE on Windows. The crash helper receives its handles
        as such numbers on its command line. */
    using SystemHandle = std::intptr_t;

    /** No handle: -1 is neither a valid descriptor nor a valid HANDLE to inherit. */
    inline constexpr SystemHandle noSystemHandle = -1;
} // namespace kalvor::studio::platform
