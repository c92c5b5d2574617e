/*
 * Converts a single code point's case using a C.UTF-8 locale created once, falling back to the
 * current locale's towlower and towupper when that locale is unavailable.
 */
#include "app/platform/TextCase.h"

#include <locale.h>
#include <wctype.h>

namespace kalvor::studio::platform
{
    namespace
    {
        locale_t unicodeLocale()
        {
            // Created once on first use and never freed; newlocale gives a null locale on failure.
            static const locale_t unicode = newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (nullptr));
            return unicode;
        }
    } // namespace

    char32_t lowerCase (char32_t character) noexcept
    {
        const auto unicode = unicodeLocale();
        const auto wide = static_cast<wint_t> (character);
        // For example U+00C4 gives U+00E4; characters without a mapping come back unchanged.
        return static_cast<char32_t> (unicode != static_cast<locale_t> (nullptr) ? towlower_l (wide, unicode) : towlower (wide));
    }

    char32_t upperCase (char32_t character) noexcept
    {
        const auto unicode = unicodeLocale();
        const auto wide = static_cast<wint_t> (character);
        return static_cast<char32_t> (unicode != static_cast<locale_t> (nullptr) ? towupper_l (wide, unicode) : towupper (wide));
    }
} // namespace kalvor::studio::platform
