#pragma once

#include <string>
#include <windows.h>

namespace kalvor::studio::platform::windows
{
    /** The name the system gives what the handle has open (GetFinalPathNameByHandleW,
        normalised, with its drive letter): "\\?\C:\x" or "\\?\UNC\host\share\x". Empty
        when it has none, with GetLastError set. */
    std::wstring finalPathOf (HANDLE handle);
} // namespace kalvor::studio::platform::windows
