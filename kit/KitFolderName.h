#pragma once

#include <string_view>

namespace kalvor::studio
{
    /** Throws std::runtime_error unless the UTF-8 kit name can serve as a folder and file
        name on Windows: no separators, reserved characters or control bytes, no trailing
        space or dot, not "." or "..", and not a reserved device name such as CON or COM1. */
    void validateKitFolderName (std::string_view name);

    /** True when the part of the name before its first "." is a Windows device name (CON,
        PRN, AUX, NUL, or COM/LPT with one digit 1 to 9), in any letter case. */
    bool isReservedDeviceName (std::string_view name);
} // namespace kalvor::studio
