#pragma once

#include <string>
#include <vector>

namespace kalvor::studio::platform::windows
{
    /** The command line that CreateProcessW takes for this argument vector (its first
        entry the program's path, UTF-8 like the rest), written so that the child's C
        runtime reads back exactly these arguments: the program's path in quotes, as the
        system itself writes it; every other argument as it is, or in quotes when it is
        empty or holds a blank, a tab or a quote, with each quote, and the backslashes
        before a quote or the closing quote, escaped. */
    std::wstring commandLineOf (const std::vector<std::string>& arguments);
} // namespace kalvor::studio::platform::windows
