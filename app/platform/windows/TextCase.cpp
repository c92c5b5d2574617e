#include "app/platform/TextCase.h"

#include <windows.h>

namespace kalvor::studio::platform
{
    char32_t lowerCase (char32_t character) noexcept
    {
        if (character > 0x10ffff || (character >= 0xd800 && character <= 0xdfff))
            return character;

        // UTF-16: one unit, or a surrogate pair above the basic plane.
        wchar_t units[2] {};
        int count = 1;

        if (character < 0x10000)
        {
            units[0] = static_cast<wchar_t> (character);
        }
        else
        {
            const auto offset = character - 0x10000;
            units[0] = static_cast<wchar_t> (0xd800 + (offset >> 10));
            units[1] = static_cast<wchar_t> (0xdc00 + (offset & 0x3ff));
            count = 2;
        }

        wchar_t lower[2] {};

        if (::LCMapStringEx (LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, units, count, lower, 2, nullptr, nullptr, 0) != count)
            return character;

        if (count == 1)
            return static_cast<char32_t> (lower[0]);

        return 0x10000 + ((static_cast<char32_t> (lower[0]) - 0xd800) << 10) + (static_cast<char32_t> (lower[1]) - 0xdc00);
    }
} // namespace kalvor::studio::platform
