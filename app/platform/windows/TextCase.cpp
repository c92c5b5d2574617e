#include "app/platform/TextCase.h"

#include <windows.h>

namespace kalvor::studio::platform
{
    namespace
    {
        /** The character mapped by LCMapStringEx in the invariant locale (LCMAP_LOWERCASE or
            LCMAP_UPPERCASE); unchanged where the mapping fails or changes its length. */
        char32_t mapped (char32_t character, DWORD mapping) noexcept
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

            wchar_t result[2] {};

            if (::LCMapStringEx (LOCALE_NAME_INVARIANT, mapping, units, count, result, 2, nullptr, nullptr, 0) != count)
                return character;

            if (count == 1)
                return static_cast<char32_t> (result[0]);

            return 0x10000 + ((static_cast<char32_t> (result[0]) - 0xd800) << 10) + (static_cast<char32_t> (result[1]) - 0xdc00);
        }
    } // namespace

    char32_t lowerCase (char32_t character) noexcept
    {
        return mapped (character, LCMAP_LOWERCASE);
    }

    char32_t upperCase (char32_t character) noexcept
    {
        return mapped (character, LCMAP_UPPERCASE);
    }
} // namespace kalvor::studio::platform
