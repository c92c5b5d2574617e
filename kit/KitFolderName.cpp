#include "kit/KitFolderName.h"

#include <stdexcept>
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

        return stem.size() == 4
               && (stem.compare (0, 3, "COM") == 0 || stem.compare (0, 3, "LPT") == 0)
               && stem[3] >= '1' && stem[3] <= '9';
    }

    void validateKitFolderName (std::string_view name)
    {
        const auto hasForbiddenByte = [name]
        {
            for (const char c : name)
                if (static_cast<unsigned char> (c) < 0x20 || std::string_view ("/\\:<>\"|?*").find (c) != std::string_view::npos)
                    return true;

            return false;
        };

        if (name.empty() || name == "." || name == ".." || name.back() == ' ' || name.back() == '.' || hasForbiddenByte())
            throw std::runtime_error ("Choose a kit name without path separators or reserved filename characters.");

        if (isReservedDeviceName (name))
            throw std::runtime_error ("Choose a kit name that is not a reserved filename.");
    }
} // namespace kalvor::studio
