#pragma once

#include <string>

namespace kalvor::studio
{
    /** The text without the given characters at either end (by default blanks, tabs,
        carriage returns and line feeds). */
    inline std::string trimmedText (const std::string& text, const char* characters = " \t\r\n")
    {
        const auto first = text.find_first_not_of (characters);
        if (first == std::string::npos)
            return {};

        return text.substr (first, text.find_last_not_of (characters) - first + 1);
    }
} // namespace kalvor::studio
