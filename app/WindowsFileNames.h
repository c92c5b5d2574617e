#pragma once

#include <string_view>

namespace kalvor::studio
{
    /** True when the part of the name before its first "." is a Windows device name (CON,
        PRN, AUX, NUL, or COM/LPT with one digit 1 to 9), in any letter case. Files and
        folders the studio names must never be such names, since the kits and captures
        it writes are also opened on Windows. */
    bool isReservedDeviceName (std::string_view name);
} // namespace kalvor::studio
