#pragma once

/** Letter case of Unicode characters, the same whatever the process's locale. */
namespace kalvor::studio::platform
{
    /** The character's lower-case form by the system's full Unicode tables (on Linux the
        C.UTF-8 locale's, or the C library's default where that locale is missing; on
        Windows the invariant locale's). Characters without one come back unchanged. */
    char32_t lowerCase (char32_t character) noexcept;

    /** The character's upper-case form, by the same tables as lowerCase. */
    char32_t upperCase (char32_t character) noexcept;
} // namespace kalvor::studio::platform
