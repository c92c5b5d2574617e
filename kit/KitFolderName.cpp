/*
 * Checks a kit name byte by byte against control bytes and characters Windows forbids in file
 * names, then against reserved device names, with a separate message for each.
 */
#include "kit/KitFolderName.h"

#include <stdexcept>
#include <string>

namespace kalvor::studio
{
    void validateKitFolderName (std::string_view name)
    {
        const auto hasForbiddenByte = [name]
        {
            for (const char c : name)
                if (static_cast<unsigned char> (c) < 0x20 || std::string_view ("/\\:<>\"|?*").find (c) != std::string_view::npos)
                    return true;

            return false;
        };

        // Example: "Rock." and "Rock " are refused here, before the device-name check.
        if (name.empty() || name == "." || name == ".." || name.back() == ' ' || name.back() == '.' || hasForbiddenByte())
            throw std::runtime_error ("Choose a kit name without path separators or reserved filename characters.");

        if (isReservedDeviceName (name))
            throw std::runtime_error ("Choose a kit name that is not a reserved filename.");
    }
} // namespace kalvor::studio
