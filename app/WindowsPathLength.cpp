/*
 * Measures a path in the UTF-16 units Windows counts, and throws for any path that would reach the
 * limit once its reserve is added.
 */
#include "app/WindowsPathLength.h"

#include "app/Utf8Paths.h"

#include <stdexcept>

namespace kalvor::studio::windowspaths
{
    std::size_t unitsOf (const std::filesystem::path& path)
    {
        if constexpr (sizeof (std::filesystem::path::value_type) == 2)
        {
            return path.native().size();
        }
        else
        {
            // Every UTF-8 sequence is one unit, except the four-byte ones (above U+FFFF),
            // which are two.
            std::size_t units = 0;

            for (const auto byte : utf8Of (path))
            {
                const auto value = static_cast<unsigned char> (byte);

                // Continuation bytes (10xxxxxx) add nothing, and a lead byte of 0xf0 or more
                // starts a four-byte character: "é" counts one unit, an emoji two.
                if ((value & 0xc0) != 0x80)
                    units += value >= 0xf0 ? 2 : 1;
            }

            return units;
        }
    }

    void requireWithinLimit (const std::filesystem::path& path, std::size_t reserve, const std::string& tooLongSentence)
    {
        // Example: 247 units plus the 13 of temporaryFileReserve makes 260, the limit itself, so
        // this throws.
        if (unitsOf (path) + reserve >= limit)
            throw std::runtime_error (tooLongSentence + utf8Of (path));
    }
} // namespace kalvor::studio::windowspaths
