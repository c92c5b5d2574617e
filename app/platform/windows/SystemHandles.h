#pragma once

#include "app/platform/SystemHandle.h"

#include <windows.h>

namespace kalvor::studio::platform::windows
{
    inline HANDLE handleOf (SystemHandle handle) noexcept
    {
        return reinterpret_cast<HANDLE> (handle);
    }

    /** A handle as the studio keeps it; the failures of the calls that create handles
        (null or INVALID_HANDLE_VALUE) become noSystemHandle. */
    inline SystemHandle systemHandleOf (HANDLE handle) noexcept
    {
        return handle == nullptr || handle == INVALID_HANDLE_VALUE ? noSystemHandle : reinterpret_cast<SystemHandle> (handle);
    }
} // namespace kalvor::studio::platform::windows
