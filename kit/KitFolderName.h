#pragma once

#include "app/WindowsFileNames.h"

#include <string_view>

namespace kalvor::studio
{
    /** Throws std::runtime_error unless the UTF-8 kit name can serve as a folder and file
        name on Windows: no separators, reserved characters or control bytes, no trailing
        space or dot, not "." or "..", and not a reserved device name such as CON or COM1. */
    void validateKitFolderName (std::string_view name);
} // namespace kalvor::studio
