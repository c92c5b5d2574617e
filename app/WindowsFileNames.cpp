/*
 * Tells whether a name's stem, up to its first dot (the whole name when it has none), is a
 * reserved Windows device name, upper-casing ASCII letters only.
 */
#include "app/WindowsFileNames.h"

#include <string>

namespace kalvor::studio
{
    bool isReservedDeviceName (std::string_view name)
    {
        std::string stem (name.substr (0, name.find ('.')));

        for (auto& c : stem)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char> (c - 'a' + 'A');

        if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
            return true;

        // Only COM1 to COM9 and LPT1 to LPT9 match, so "com0" and "COM10" both give false.
        return stem.size() == 4
               && (stem.compare (0, 3, "COM") == 0 || stem.compare (0, 3, "LPT") == 0)
               && stem[3] >= '1' && stem[3] <= '9';
    }
} // namespace kalvor::studio
